#pragma once

#include <cstdint>
#include <vector>

namespace orv {

// Read-only view of consecutive elements owned by someone else; it neither owns nor copies
// them. An empty view has a null pointer and a count of 0.
template <class T> class IDataArray {
public:
    IDataArray() = default;
    IDataArray(T* first, uint32_t count)
        : m_data(count ? first : nullptr), m_count(first ? count : 0) {}
    // Built from a vector's first element and size; an empty vector gives the empty view.
    template <class E, class A>
    IDataArray(const std::vector<E, A>& v)
        : m_data(v.empty() ? nullptr : v.data()), m_count(static_cast<uint32_t>(v.size())) {}
    template <class E, class A>
    IDataArray(std::vector<E, A>& v)
        : m_data(v.empty() ? nullptr : v.data()), m_count(static_cast<uint32_t>(v.size())) {}

    T* data() const { return m_data; }
    uint32_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    T& operator[](uint32_t i) const { return m_data[i]; }
    T* begin() const { return m_data; }
    T* end() const { return m_data + m_count; }

private:
    T* m_data = nullptr;
    uint32_t m_count = 0;
};

} // namespace orv
