#pragma once
#include "Fdo/FdoIDisposable.h"

#include <vector>

/// Stream of bytes. Reads and writes move one position; Reset returns to the start.
class FDOAPI_EXPORT FdoIoStream : public FdoIDisposable {
public:
    /// Reads at most `count` bytes; returns how many were read (0 at the end).
    virtual FdoSize Read(FdoByte* buffer, FdoSize count) = 0;
    virtual void Write(const FdoByte* buffer, FdoSize count) = 0;
    /// Copies the rest of `stream` (at most `count` bytes when count > 0).
    virtual void Write(FdoIoStream* stream, FdoSize count = 0);
    virtual void SetLength(FdoInt64 length) = 0;
    virtual FdoInt64 GetLength() = 0;
    virtual FdoInt64 GetIndex() = 0;
    virtual void Skip(FdoInt64 offset) = 0;
    virtual void Reset() = 0;
    virtual bool CanRead() { return true; }
    virtual bool CanWrite() { return true; }
    virtual bool HasContext() { return true; }
};

/// Stream held in memory; it grows as it is written.
class FDOAPI_EXPORT FdoIoMemoryStream : public FdoIoStream {
public:
    static FdoIoMemoryStream* Create(FdoSize bufferSize = 4096);

    FdoSize Read(FdoByte* buffer, FdoSize count) override;
    void Write(const FdoByte* buffer, FdoSize count) override;
    using FdoIoStream::Write;
    /// Truncates or extends with zero bytes; the position stays within the length.
    void SetLength(FdoInt64 length) override;
    FdoInt64 GetLength() override { return static_cast<FdoInt64>(m_data.size()); }
    FdoInt64 GetIndex() override { return static_cast<FdoInt64>(m_pos); }
    /// Moves the position by `offset`, clamped to the stream.
    void Skip(FdoInt64 offset) override;
    void Reset() override { m_pos = 0; }
    /// The bytes written so far.
    const FdoByte* GetData() const { return m_data.data(); }

protected:
    explicit FdoIoMemoryStream(FdoSize bufferSize) { m_data.reserve(bufferSize); }
    ~FdoIoMemoryStream() override = default;

private:
    std::vector<FdoByte> m_data;
    size_t m_pos = 0;
};
