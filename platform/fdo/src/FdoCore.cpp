// Reference counting, exceptions, byte arrays and memory streams.
#include "Fdo/FdoByteArray.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoIDisposable.h"
#include "Fdo/FdoIoMemoryStream.h"

#include <algorithm>
#include <cstring>

FdoIDisposable::~FdoIDisposable() = default;

FdoInt32 FdoIDisposable::AddRef() {
    return ++m_refCount;
}

FdoInt32 FdoIDisposable::Release() {
    FdoInt32 left = --m_refCount;
    if (left == 0)
        Dispose();
    return left;
}

FdoInt32 FdoIDisposable::GetRefCount() {
    return m_refCount.load();
}

void FdoIDisposable::Dispose() {
    delete this;
}

// ---------------------------------------------------------------------------

FdoException::FdoException(FdoString* message, FdoException* cause)
    : m_message(message ? message : L""), m_cause(FdoSafeAddRef(cause)) {}

FdoException::~FdoException() {
    FDO_SAFE_RELEASE(m_cause);
}

FdoException* FdoException::Create() {
    return new FdoException(L"", nullptr);
}

FdoException* FdoException::Create(FdoString* message) {
    return new FdoException(message, nullptr);
}

FdoException* FdoException::Create(FdoString* message, FdoException* cause) {
    return new FdoException(message, cause);
}

FdoString* FdoException::GetExceptionMessage() {
    return m_message.c_str();
}

FdoException* FdoException::GetCause() {
    return FdoSafeAddRef(m_cause);
}

void FdoException::SetCause(FdoException* cause) {
    if (cause == m_cause)
        return;
    FdoException* old = m_cause;
    m_cause = FdoSafeAddRef(cause);
    if (old)
        old->Release();
}

FdoExpressionException* FdoExpressionException::Create(FdoString* message, FdoException* cause) {
    return new FdoExpressionException(message, cause);
}

FdoFilterException* FdoFilterException::Create(FdoString* message, FdoException* cause) {
    return new FdoFilterException(message, cause);
}

// ---------------------------------------------------------------------------

FdoByteArray* FdoByteArray::Create() {
    return new FdoByteArray();
}

FdoByteArray* FdoByteArray::Create(FdoInt32 initialCapacity) {
    FdoByteArray* a = new FdoByteArray();
    if (initialCapacity > 0)
        a->m_data.reserve(static_cast<size_t>(initialCapacity));
    return a;
}

FdoByteArray* FdoByteArray::Create(const FdoByte* data, FdoInt32 count) {
    if (count < 0 || (count > 0 && !data))
        throw FdoException::Create(L"Invalid byte array arguments.");
    FdoByteArray* a = new FdoByteArray();
    a->m_data.assign(data, data + count);
    return a;
}

FdoByteArray* FdoByteArray::Append(FdoByteArray* array, FdoByte value) {
    if (!array)
        array = Create();
    array->m_data.push_back(value);
    return array;
}

FdoByteArray* FdoByteArray::Append(FdoByteArray* array, FdoInt32 count, const FdoByte* data) {
    if (count < 0 || (count > 0 && !data))
        throw FdoException::Create(L"Invalid byte array arguments.");
    if (!array)
        array = Create();
    array->m_data.insert(array->m_data.end(), data, data + count);
    return array;
}

FdoByteArray* FdoByteArray::SetSize(FdoByteArray* array, FdoInt32 size) {
    if (size < 0)
        throw FdoException::Create(L"Invalid byte array arguments.");
    if (!array)
        array = Create();
    array->m_data.resize(static_cast<size_t>(size));
    return array;
}

// ---------------------------------------------------------------------------

void FdoIoStream::Write(FdoIoStream* stream, FdoSize count) {
    if (!stream)
        return;
    FdoByte buffer[4096];
    FdoSize left = count;
    for (;;) {
        FdoSize want = sizeof buffer;
        if (count > 0)
            want = std::min(want, left);
        if (want == 0)
            break;
        FdoSize got = stream->Read(buffer, want);
        if (got == 0)
            break;
        Write(buffer, got);
        if (count > 0)
            left -= got;
    }
}

FdoIoMemoryStream* FdoIoMemoryStream::Create(FdoSize bufferSize) {
    return new FdoIoMemoryStream(bufferSize);
}

FdoSize FdoIoMemoryStream::Read(FdoByte* buffer, FdoSize count) {
    if (!buffer || m_pos >= m_data.size())
        return 0;
    FdoSize n = std::min(count, m_data.size() - m_pos);
    std::memcpy(buffer, m_data.data() + m_pos, n);
    m_pos += n;
    return n;
}

void FdoIoMemoryStream::Write(const FdoByte* buffer, FdoSize count) {
    if (!buffer || count == 0)
        return;
    if (m_pos + count > m_data.size())
        m_data.resize(m_pos + count);
    std::memcpy(m_data.data() + m_pos, buffer, count);
    m_pos += count;
}

void FdoIoMemoryStream::SetLength(FdoInt64 length) {
    if (length < 0)
        throw FdoException::Create(L"Invalid stream length.");
    m_data.resize(static_cast<size_t>(length));
    m_pos = std::min(m_pos, m_data.size());
}

void FdoIoMemoryStream::Skip(FdoInt64 offset) {
    FdoInt64 p = static_cast<FdoInt64>(m_pos) + offset;
    p = std::max<FdoInt64>(0, std::min<FdoInt64>(p, static_cast<FdoInt64>(m_data.size())));
    m_pos = static_cast<size_t>(p);
}
