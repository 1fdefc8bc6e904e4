#pragma once

#include <memory>

#include "svcore/SvCoreExport.h"
#include "svcore/sff/SffReadCallback.h"
#include "svcore/sff/SffStream.h"

// Reads an SFF stream ("SFF0" plain or "SFZ0" compressed body) and reports
// every record to a callback. Failures throw std::runtime_error:
// "Invalid SFF file" for a missing or unknown magic, "Invalid SFF stream!" for
// data that ends inside a record, an unbalanced group end, or lengths and
// nesting beyond what any SFF file holds, and the zlib texts of the compressed
// body. A stream past the budget of one tile or model (records, array elements
// and bytes of record data as a whole) is refused with an ERROR in the log and
// "SFF stream beyond the budget of one tile.".
class SVCORE_EXPORT sff_reader {
public:
    // The source is not owned and must outlive the reader.
    explicit sff_reader(sff_input_stream* source);
    ~sff_reader();
    sff_reader(const sff_reader&) = delete;
    sff_reader& operator=(const sff_reader&) = delete;

    // Reads the whole source from its first byte; may be called again.
    void read(sff_read_callback& callback);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
