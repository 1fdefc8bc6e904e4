/*
 * Splits a byte stream into lines, read up to 65536 bytes at a time. ReadLine returns a line that
 * lies whole in the chunk as a pointer into it, and gathers one that crosses chunks in m_line,
 * calling Fill for more; ReadWideLine converts the result into m_wide. The returned text holds
 * only until the next call, as these buffers are reused.
 */
#include "svversions/LineReader.h"

#include "svcore/text/Utf8.h"

#include <cstring>

namespace orv {

namespace {
constexpr std::size_t kChunk = 65536;
}

LineReader::LineReader(IReadStream* stream) : m_stream(stream) {
    m_line.reserve(1024);
}

bool LineReader::Fill() {
    if (m_atEnd || !m_stream)
        return false;
    if (m_chunk.size() < kChunk)
        m_chunk.resize(kChunk);
    m_chunkPos = 0;
    m_chunkEnd = m_stream->Read(&m_chunk[0], m_chunk.size());
    // A read of no bytes is taken as the end for good: m_atEnd keeps later calls off the stream.
    if (m_chunkEnd == 0)
        m_atEnd = true;
    return m_chunkEnd > 0;
}

const char* LineReader::ReadLine() {
    // A line that lies whole in the chunk is handed out where it lies.
    if (m_chunkPos < m_chunkEnd) {
        char* begin = &m_chunk[m_chunkPos];
        const std::size_t avail = m_chunkEnd - m_chunkPos;
        if (void* lf = std::memchr(begin, '\n', avail)) {
            const std::size_t take = static_cast<std::size_t>(static_cast<char*>(lf) - begin);
            *static_cast<char*>(lf) = '\0';
            m_chunkPos += take + 1;
            // The text stops at the first carriage return, so "ab\r\n" gives length 2.
            const void* cr = std::memchr(begin, '\r', take);
            m_lineLength =
                cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - begin) : take;
            begin[m_lineLength] = '\0';
            return begin;
        }
    }
    m_line.clear();
    std::size_t textEnd = std::string::npos;
    for (;;) {
        if (m_chunkPos >= m_chunkEnd && !Fill())
            return nullptr; // the stream ended before a line feed
        const char* begin = m_chunk.data() + m_chunkPos;
        std::size_t avail = m_chunkEnd - m_chunkPos;
        const void* lf = std::memchr(begin, '\n', avail);
        std::size_t take =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : avail;
        m_line.append(begin, take);
        m_chunkPos += take;
        if (lf) {
            ++m_chunkPos;
            break;
        }
    }
    // Searched only once the line is complete, as the carriage return and its line feed may fall
    // in different chunks.
    textEnd = m_line.find('\r');
    if (textEnd != std::string::npos)
        m_line.resize(textEnd);
    m_lineLength = m_line.size();
    return m_line.c_str();
}

const wchar_t* LineReader::ReadWideLine() {
    const char* line = ReadLine();
    if (!line)
        return nullptr;
    m_wide = A2W_SLOW(line);
    return m_wide.c_str();
}

} // namespace orv
