#pragma once
#include "Fdo/FdoApiExport.h"
#include "Fdo/FdoTypes.h"

#include <atomic>

/// Base of every reference-counted object. A new object starts with one
/// reference, owned by whoever created it; Release of the last reference
/// disposes of the object.
class FDOAPI_EXPORT FdoIDisposable {
public:
    virtual FdoInt32 AddRef();
    virtual FdoInt32 Release();
    virtual FdoInt32 GetRefCount();
    /// The count is always updated atomically; the switch is kept for callers
    /// that set it.
    virtual bool GetThreadLocking() { return m_threadLocking; }
    virtual void SetThreadLocking(bool enable) { m_threadLocking = enable; }

protected:
    FdoIDisposable() = default;
    FdoIDisposable(const FdoIDisposable&) : m_refCount(1) {}
    FdoIDisposable& operator=(const FdoIDisposable&) { return *this; }
    virtual ~FdoIDisposable();
    /// Destroys the object once its last reference is released.
    virtual void Dispose();

private:
    std::atomic<FdoInt32> m_refCount{1};
    bool m_threadLocking = true;
};

template <class T> inline T* FdoSafeAddRef(T* p) {
    if (p)
        p->AddRef();
    return p;
}

#define FDO_SAFE_ADDREF(p) FdoSafeAddRef(p)
#define FDO_SAFE_RELEASE(p)                                                                        \
    do {                                                                                           \
        if (p) {                                                                                   \
            (p)->Release();                                                                        \
            (p) = nullptr;                                                                         \
        }                                                                                          \
    } while (0)
