#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Townweave {

// An ordered list that owns what it points to: whatever is pushed is destroyed (as a T) when
// it is erased, when the list is cleared and when the list dies. Not copyable; swapping two
// lists moves the objects without touching them, so a list can be built aside and swapped in.
template <class T> class PtrVector {
public:
    using const_iterator = typename std::vector<T*>::const_iterator;

    PtrVector() = default;
    PtrVector(const PtrVector&) = delete;
    PtrVector& operator=(const PtrVector&) = delete;
    ~PtrVector() { clear(); }

    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    T* operator[](std::size_t i) const { return m_items[i]; }
    T* at(std::size_t i) const { return m_items.at(i); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

    // Takes the object.
    void push_back(T* item) { m_items.push_back(item); }

    // Takes the object, placed before position index (at most size()).
    void insert(std::size_t index, T* item) {
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), item);
    }

    // Hands the object back to the caller without destroying it; false when it is not held.
    bool release(const T* item) {
        auto it = std::find(m_items.begin(), m_items.end(), item);
        if (it == m_items.end())
            return false;
        m_items.erase(it);
        return true;
    }
    // Destroys the object; false when it is not held.
    bool erase(const T* item) {
        auto it = std::find(m_items.begin(), m_items.end(), item);
        if (it == m_items.end())
            return false;
        T* owned = *it;
        m_items.erase(it);
        delete owned;
        return true;
    }
    // Puts a new object in the place of an old one, which is destroyed.
    bool replace(const T* old, T* item) {
        auto it = std::find(m_items.begin(), m_items.end(), old);
        if (it == m_items.end())
            return false;
        T* owned = *it;
        *it = item;
        delete owned;
        return true;
    }
    void clear() {
        std::vector<T*> items;
        items.swap(m_items);
        for (T* item : items)
            delete item;
    }
    void swap(PtrVector& other) noexcept { m_items.swap(other.m_items); }

private:
    std::vector<T*> m_items;
};

} // namespace Townweave
