/*
 * Supplies the raw bytes behind SFF reading and writing: a file reader, a reader over a caller's
 * memory block, and a file writer. The readers return a short count at the end of the data, while
 * the writer throws on a short write. Only close() reports a failed final flush; the destructor
 * closes silently.
 */
#include "svcore/sff/SffStream.h"

#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

sff_input_stream::~sff_input_stream() = default;
sff_output_stream::~sff_output_stream() = default;

sff_file_is::sff_file_is(const char* utf8Path) {
    // Paths are UTF-8 on this platform, so the narrow file API takes them as they are.
    if (utf8Path && *utf8Path)
        m_file = std::fopen(utf8Path, "rb");
    // Throwing here means a constructed reader has an open m_file, which the other methods use
    // without checking.
    if (!m_file)
        throw std::runtime_error("Failed to open SFF file.");
    struct stat st;
    if (fstat(fileno(m_file), &st) == 0 && S_ISREG(st.st_mode))
        m_size = static_cast<int64_t>(st.st_size);
}

sff_file_is::~sff_file_is() {
    std::fclose(m_file);
}

void sff_file_is::rewind() {
    std::fseek(m_file, 0, SEEK_SET);
}

int sff_file_is::read(void* buffer, unsigned size) {
    // The result is an int: never deliver more than it can express.
    if (size > 0x7fffffffu)
        size = 0x7fffffffu;
    return static_cast<int>(std::fread(buffer, 1, size, m_file));
}

// Gives -1 when the size or position is unknown, and 0 once the position is past the size recorded
// at opening.
int64_t sff_file_is::remaining() const {
    if (m_size < 0)
        return -1;
    const off_t pos = ftello(m_file);
    if (pos < 0)
        return -1;
    return pos >= m_size ? 0 : m_size - static_cast<int64_t>(pos);
}

// Keeps the pointer without copying, so the block must outlive the stream.
sff_buff_is::sff_buff_is(const void* data, int size)
    : m_data(static_cast<const unsigned char*>(data)), m_size(data && size > 0 ? size : 0) {}

void sff_buff_is::rewind() {
    m_pos = 0;
}

int sff_buff_is::read(void* buffer, unsigned size) {
    // With 10 bytes and m_pos at 8, a request for 4 delivers 2, and the next one 0.
    const unsigned left = static_cast<unsigned>(m_size - m_pos);
    const unsigned n = size < left ? size : left;
    if (n) {
        std::memcpy(buffer, m_data + m_pos, n);
        m_pos += static_cast<int>(n);
    }
    return static_cast<int>(n);
}

int64_t sff_buff_is::remaining() const {
    return m_size - m_pos;
}

sff_file_os::sff_file_os(const char* utf8Path) {
    if (utf8Path && *utf8Path)
        m_file = std::fopen(utf8Path, "wb");
    if (!m_file)
        throw std::runtime_error("Failed to create SFF file.");
}

sff_file_os::~sff_file_os() {
    if (m_file)
        std::fclose(m_file);
}

void sff_file_os::close() {
    if (!m_file)
        return;
    std::FILE* f = m_file;
    // Cleared before anything can throw, so the destructor does not close the file again.
    m_file = nullptr;
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    if (std::fclose(f) != 0 || !flushed)
        throw std::runtime_error("Failed to write SFF file.");
}

void sff_file_os::write(const void* data, unsigned size) {
    if (!m_file)
        throw std::runtime_error("Failed to write SFF file.");
    if (size && std::fwrite(data, 1, size, m_file) != size)
        throw std::runtime_error("Failed to write SFF file.");
}
