#pragma once
#include "Fdo/FdoIDisposable.h"

#include <utility>

/// Smart pointer over a reference-counted object. Assigning or constructing
/// from a raw pointer takes over the reference the pointer carries (the
/// result of a Create or Get call); copying from another FdoPtr adds one.
template <class T> class FdoPtr {
public:
    FdoPtr() = default;
    FdoPtr(T* p) : p(p) {}
    FdoPtr(const FdoPtr& other) : p(FdoSafeAddRef(other.p)) {}
    FdoPtr(FdoPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
    template <class U> FdoPtr(const FdoPtr<U>& other) : p(FdoSafeAddRef(other.p)) {}
    ~FdoPtr() {
        if (p)
            p->Release();
    }

    FdoPtr& operator=(T* other) {
        if (p != other) {
            T* old = p;
            p = other;
            if (old)
                old->Release();
        } else if (other) {
            // Same object handed over again: its extra reference is ours to drop.
            other->Release();
        }
        return *this;
    }
    FdoPtr& operator=(const FdoPtr& other) {
        if (p != other.p) {
            T* old = p;
            p = FdoSafeAddRef(other.p);
            if (old)
                old->Release();
        }
        return *this;
    }
    FdoPtr& operator=(FdoPtr&& other) noexcept {
        if (this != &other) {
            T* old = p;
            p = other.p;
            other.p = nullptr;
            if (old)
                old->Release();
        }
        return *this;
    }

    T* operator->() const { return p; }
    T& operator*() const { return *p; }
    operator T*() const { return p; }
    bool operator!() const { return p == nullptr; }
    /// The pointer without a new reference.
    T* Get() const { return p; }
    /// Hands the reference to the caller and empties this pointer.
    T* Detach() {
        T* r = p;
        p = nullptr;
        return r;
    }
    /// The pointer with a new reference for the caller.
    T* AddRefPtr() const { return FdoSafeAddRef(p); }

    T* p = nullptr;
};
