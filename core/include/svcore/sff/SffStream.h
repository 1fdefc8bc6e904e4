#pragma once

#include <cstdint>
#include <cstdio>

#include "svcore/SvCoreExport.h"

// Byte sources and sinks of SFF files. Every reader and writer of SFF data in
// the program goes through these, so that files, memory blocks and compressed
// bodies are handled by one implementation.

// Abstract byte source.
class SVCORE_EXPORT sff_input_stream {
public:
    virtual ~sff_input_stream();
    // Restarts delivery at the first byte.
    virtual void rewind() = 0;
    // Copies up to size bytes into buffer; returns how many were delivered, 0 at the end.
    virtual int read(void* buffer, unsigned size) = 0;
    // Bytes still to come, or -1 when the source cannot tell. The reader uses it
    // to reject a record that claims more bytes than the data holds before it
    // gathers them.
    virtual int64_t remaining() const { return -1; }

protected:
    sff_input_stream() = default;
    sff_input_stream(const sff_input_stream&) = delete;
    sff_input_stream& operator=(const sff_input_stream&) = delete;
};

// Abstract byte sink.
class SVCORE_EXPORT sff_output_stream {
public:
    virtual ~sff_output_stream();
    // Accepts size bytes.
    virtual void write(const void* data, unsigned size) = 0;

protected:
    sff_output_stream() = default;
    sff_output_stream(const sff_output_stream&) = delete;
    sff_output_stream& operator=(const sff_output_stream&) = delete;
};

// A file opened for binary reading; throws "Failed to open SFF file." when it
// cannot be opened.
class SVCORE_EXPORT sff_file_is : public sff_input_stream {
public:
    explicit sff_file_is(const char* utf8Path);
    ~sff_file_is() override;
    void rewind() override;
    int read(void* buffer, unsigned size) override;
    int64_t remaining() const override;

private:
    std::FILE* m_file = nullptr;
    int64_t m_size = -1;
};

// A block of memory the stream does not own.
class SVCORE_EXPORT sff_buff_is : public sff_input_stream {
public:
    sff_buff_is(const void* data, int size);
    void rewind() override;
    int read(void* buffer, unsigned size) override;
    int64_t remaining() const override;

private:
    const unsigned char* m_data;
    int m_size;
    int m_pos = 0;
};

// A file opened for binary writing (created or truncated); throws "Failed to
// create SFF file." for a null or empty path or when it cannot be created.
class SVCORE_EXPORT sff_file_os : public sff_output_stream {
public:
    explicit sff_file_os(const char* utf8Path);
    ~sff_file_os() override;
    // Throws "Failed to write SFF file." when the bytes do not all reach the file
    // (a full disk must not leave a silently truncated tile behind).
    void write(const void* data, unsigned size) override;
    // Flushes and closes the file; throws "Failed to write SFF file." when the
    // buffered bytes do not reach it. The destructor closes a file not closed yet.
    void close();

private:
    std::FILE* m_file = nullptr;
};
