#pragma once

#include "svversions/ReadStream.h"
#include "svversions/SvVersionsExport.h"

#include <string>

namespace orv {

// Reads the lines of a stream. A carriage return ends the text of its line (whatever
// follows it up to the line feed is dropped); a last line without a line feed is never
// returned. The returned pointers stay valid until the next read.
class SVVERSIONS_EXPORT LineReader {
public:
    explicit LineReader(IReadStream* stream);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its end, or null at the end of the stream.
    const char* ReadLine();
    // The next line converted from UTF-8, or null at the end of the stream.
    const wchar_t* ReadWideLine();
    // Length in bytes of the line ReadLine returned last (up to its first carriage return).
    std::size_t LineLength() const { return m_lineLength; }

private:
    bool Fill();

    IReadStream* m_stream;
    std::string m_chunk;
    std::size_t m_chunkPos = 0;
    std::size_t m_chunkEnd = 0;
    bool m_atEnd = false;
    std::string m_line;
    std::size_t m_lineLength = 0;
    std::wstring m_wide;
};

} // namespace orv
