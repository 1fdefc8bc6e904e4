#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "svcore/MemLog.h"

namespace orv {

// Growable array of trivially copyable elements with 16-byte aligned storage, for raw
// byte, float and integer blocks. Elements are moved as raw memory when the storage grows.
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
        std::uint32_t first = makeRoom(n);
        std::fill(m_data + first, m_data + first + n, value);
        m_size = first + n;
    }

    // Appends n elements copied from data (a view of n elements).
    void append(const T* data, std::uint32_t n) {
        if (n == 0)
            return;
        std::uint32_t first = makeRoom(n);
        std::memcpy(static_cast<void*>(m_data + first), data, std::size_t(n) * sizeof(T));
        m_size = first + n;
    }

    std::uint32_t size() const { return m_size; }
    std::uint32_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](std::uint32_t i) { return m_data[i]; }
    const T& operator[](std::uint32_t i) const { return m_data[i]; }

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
