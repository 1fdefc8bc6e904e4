#pragma once
#include "Fdo/FdoIoMemoryStream.h"

/// Writes wide text into a stream as UTF-8.
class FDOAPI_EXPORT FdoIoTextWriter : public FdoIDisposable {
public:
    /// Takes a reference to `stream`.
    static FdoIoTextWriter* Create(FdoIoStream* stream);
    void Write(FdoString* text);
    void WriteLine(FdoString* text);
    /// The stream with a reference.
    FdoIoStream* GetStream() const { return FdoSafeAddRef(m_stream); }

protected:
    explicit FdoIoTextWriter(FdoIoStream* stream) : m_stream(FdoSafeAddRef(stream)) {}
    ~FdoIoTextWriter() override;

private:
    FdoIoStream* m_stream = nullptr;
};
