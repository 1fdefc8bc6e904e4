#pragma once

#include <memory>

#include "svcore/SvCoreExport.h"
#include "svcore/sff/SffStream.h"

// Decompresses one zlib stream read from another source. The source is not
// owned and outlives this stream. The end of the zlib stream is the end of the
// data; a source that runs dry before it fails with "Inflate error.".
class SVCORE_EXPORT inflating_input_stream : public sff_input_stream {
public:
    explicit inflating_input_stream(sff_input_stream* source);
    ~inflating_input_stream() override;
    // Restarts the decompressor; the source is not rewound.
    void rewind() override;
    int read(void* buffer, unsigned size) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Compresses everything written to it into one zlib stream passed on to the
// sink (not owned). `finish` writes the tail of the stream and reports a sink
// that fails; the destructor writes it when `finish` was not called, and
// cannot report.
class SVCORE_EXPORT deflating_output_stream : public sff_output_stream {
public:
    explicit deflating_output_stream(sff_output_stream* sink);
    ~deflating_output_stream() override;
    void write(const void* data, unsigned size) override;
    // Ends the stream; throws what the sink throws. Nothing may be written after it.
    void finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
