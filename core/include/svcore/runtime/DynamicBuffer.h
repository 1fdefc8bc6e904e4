#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "svcore/runtime/DataArray.h"
#include "svcore/runtime/MemLog.h"

namespace orv {

// Growable array of trivially copyable elements with 16-byte aligned storage, for raw
// byte, float and integer blocks and the components of triangle meshes. Elements are
// copied and moved as raw memory. The storage grows to the larger of twice the capacity and
// the request, and never shrinks: clearing keeps it, so a reused buffer does not reallocate.
template <typename T> class DynamicBuffer {
    static_assert(std::is_trivially_copyable<T>::value,
                  "DynamicBuffer moves its elements as raw memory");

public:
    explicit DynamicBuffer(std::uint32_t capacity = 0) {
        if (capacity > 0)
            grow(capacity);
    }

    virtual ~DynamicBuffer() {
        if (m_data) {
            MemLog::Dealloc(m_data);
            std::free(m_data);
        }
    }

    DynamicBuffer(const DynamicBuffer&) = delete;
    DynamicBuffer& operator=(const DynamicBuffer&) = delete;

    // Makes room for at least n elements; the capacity at least doubles when it grows.
    void reserve(std::uint32_t n) {
        if (m_capacity < n)
            grow(n);
    }

    // Appends n copies of value.
    void append(std::uint32_t n, const T& value) {
        const T copy = value; // may live in this buffer
        std::uint32_t first = makeRoom(n);
        std::fill(m_data + first, m_data + first + n, copy);
        m_size = first + n;
    }

    // Appends n elements copied from data (a view of n elements).
    void append(const T* data, std::uint32_t n) {
        if (n == 0)
            return;
        // A view of this buffer's own elements survives the storage moving.
        const auto from = reinterpret_cast<std::uintptr_t>(data);
        const auto own = reinterpret_cast<std::uintptr_t>(m_data);
        if (m_data && from >= own && from < own + std::uintptr_t(m_size) * sizeof(T)) {
            const std::size_t offset = (from - own) / sizeof(T);
            std::uint32_t first = makeRoom(n);
            std::memcpy(static_cast<void*>(m_data + first), m_data + offset,
                        std::size_t(n) * sizeof(T));
            m_size = first + n;
            return;
        }
        std::uint32_t first = makeRoom(n);
        std::memcpy(static_cast<void*>(m_data + first), data, std::size_t(n) * sizeof(T));
        m_size = first + n;
    }
    void append(const IDataArray<const T>& view) { append(view.data(), view.size()); }

    void push_back(const T& value) {
        // The value may live in this buffer: copy it before the storage moves.
        const T copy = value;
        std::uint32_t first = makeRoom(1);
        m_data[first] = copy;
        m_size = first + 1;
    }

    // Appends n elements left for the caller to write through the returned pointer.
    T* appendUninitialized(std::uint32_t n) {
        std::uint32_t first = makeRoom(n);
        m_size = first + n;
        return m_data + first;
    }

    // Replaces the contents by a copy of the view's elements.
    void assign(const IDataArray<const T>& view) {
        m_size = 0;
        append(view.data(), view.size());
    }

    // Grows to n elements filled with value, or lowers the size to n.
    void resize(std::uint32_t n, const T& value = T()) {
        if (n > m_size) {
            const T copy = value;
            reserve(n);
            std::fill(m_data + m_size, m_data + n, copy);
        }
        m_size = n;
    }

    void clear() { m_size = 0; }

    std::uint32_t size() const { return m_size; }
    std::uint32_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T* begin() { return m_data; }
    const T* begin() const { return m_data; }
    T* end() { return m_data + m_size; }
    const T* end() const { return m_data + m_size; }
    const T& operator[](std::uint32_t i) const { return m_data[i]; }
    // Writing at or past the size makes the element the last one; past the capacity the
    // storage grows first (by the same rule as reserve), so no write leaves the allocation.
    T& operator[](std::uint32_t i) {
        if (i >= m_size) {
            if (i >= m_capacity) {
                if (i == std::numeric_limits<std::uint32_t>::max())
                    throw std::bad_alloc();
                grow(i + 1);
            }
            m_size = i + 1;
        }
        return m_data[i];
    }

    // Read-only view of the elements in use; null data when the buffer is empty.
    IDataArray<const T> view() const { return IDataArray<const T>(m_data, m_size); }
    operator IDataArray<const T>() const { return view(); }

private:
    // Grows the storage for n more elements and returns the index of the first new one.
    std::uint32_t makeRoom(std::uint32_t n) {
        std::uint64_t wanted = std::uint64_t(m_size) + n;
        if (wanted > std::numeric_limits<std::uint32_t>::max())
            throw std::bad_alloc();
        reserve(static_cast<std::uint32_t>(wanted));
        return m_size;
    }

    void grow(std::uint32_t n) {
        std::uint64_t newCapacity = std::max<std::uint64_t>(2 * std::uint64_t(m_capacity), n);
        newCapacity =
            std::min<std::uint64_t>(newCapacity, std::numeric_limits<std::uint32_t>::max());
        std::uint64_t bytes = newCapacity * sizeof(T);
        // aligned_alloc wants a multiple of the alignment.
        std::uint64_t allocBytes = (bytes + 15) & ~std::uint64_t(15);
        if (allocBytes > std::numeric_limits<std::size_t>::max() / 2)
            throw std::bad_alloc();
        void* block = std::aligned_alloc(16, static_cast<std::size_t>(allocBytes));
        if (!block)
            throw std::bad_alloc();
        if (m_data) {
            std::memcpy(block, m_data, std::size_t(m_size) * sizeof(T));
        }
        T* old = m_data;
        m_data = static_cast<T*>(block);
        m_capacity = static_cast<std::uint32_t>(newCapacity);
        MemLog::Realloc(m_data, old,
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu)));
        std::free(old);
    }

    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 0;
    T* m_data = nullptr;
};

} // namespace orv
