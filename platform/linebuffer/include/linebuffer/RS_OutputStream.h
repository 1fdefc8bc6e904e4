#pragma once

#include <cstddef>
#include <vector>

#include "linebuffer/LineBufferExport.h"

// Byte sink that line buffers write FGF into.
class LINEBUFFER_EXPORT RS_OutputStream {
public:
    virtual ~RS_OutputStream();
    // Appends `size` bytes; returns the number written.
    virtual size_t write(const void* data, size_t size) = 0;
    size_t write(unsigned char byte) { return write(&byte, 1); }
};

// Output stream into memory. Its capacity starts at the given size and doubles whenever a
// write does not fit.
class LINEBUFFER_EXPORT RS_BufferOutputStream : public RS_OutputStream {
public:
    explicit RS_BufferOutputStream(size_t initialCapacity);
    ~RS_BufferOutputStream() override;

    size_t write(const void* data, size_t size) override;
    using RS_OutputStream::write;

    const unsigned char* data() const { return m_data.data(); }
    size_t length() const { return m_length; }
    size_t capacity() const { return m_data.size(); }
    void reset() { m_length = 0; }

private:
    std::vector<unsigned char> m_data;
    size_t m_length = 0;
};
