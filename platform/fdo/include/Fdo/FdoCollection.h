/*
 * Keeps objects in order in a vector of raw pointers and does their reference counting by hand as
 * items enter and leave. Methods that take an index go through Check first, which throws an EXC
 * when it is out of range, and lookup by value goes through IndexOf.
 */
#pragma once
#include "Fdo/FdoException.h"

#include <vector>

/// Ordered collection of reference-counted objects. It holds one reference
/// per item; GetItem hands the caller a new one.
template <class OBJ, class EXC = FdoException> class FdoCollection : public FdoIDisposable {
public:
    static FdoCollection* Create() { return new FdoCollection(); }

    virtual FdoInt32 GetCount() const { return static_cast<FdoInt32>(m_items.size()); }
    virtual OBJ* GetItem(FdoInt32 index) const {
        Check(index, false);
        return FdoSafeAddRef(m_items[static_cast<size_t>(index)]);
    }
    virtual void SetItem(FdoInt32 index, OBJ* value) {
        Check(index, false);
        OBJ*& slot = m_items[static_cast<size_t>(index)];
        OBJ* old = slot;
        // The new reference is taken before the old one is released, so putting an item back into
        // its own slot cannot destroy it.
        slot = FdoSafeAddRef(value);
        if (old)
            old->Release();
    }
    virtual FdoInt32 Add(OBJ* value) {
        m_items.push_back(FdoSafeAddRef(value));
        return GetCount() - 1;
    }
    virtual void Insert(FdoInt32 index, OBJ* value) {
        Check(index, true);
        m_items.insert(m_items.begin() + index, FdoSafeAddRef(value));
    }
    virtual void Clear() {
        for (OBJ* o : m_items)
            if (o)
                o->Release();
        m_items.clear();
    }
    // Removes just the first match; a value that is not held is ignored.
    virtual void Remove(const OBJ* value) {
        FdoInt32 i = IndexOf(value);
        if (i >= 0)
            RemoveAt(i);
    }
    virtual void RemoveAt(FdoInt32 index) {
        Check(index, false);
        OBJ* old = m_items[static_cast<size_t>(index)];
        m_items.erase(m_items.begin() + index);
        if (old)
            old->Release();
    }
    virtual bool Contains(const OBJ* value) const { return IndexOf(value) >= 0; }
    // Compares addresses, so an equal but separate object is not found.
    virtual FdoInt32 IndexOf(const OBJ* value) const {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i] == value)
                return static_cast<FdoInt32>(i);
        return -1;
    }

protected:
    FdoCollection() = default;
    // Inside a destructor the virtual call runs this class's Clear, not an override in a derived
    // class.
    ~FdoCollection() override { Clear(); }

    void Check(FdoInt32 index, bool allowEnd) const {
        // With 3 items, indexes 0 to 2 pass, and 3 passes too when Insert sets allowEnd.
        FdoInt32 limit = GetCount() + (allowEnd ? 1 : 0);
        if (index < 0 || index >= limit)
            throw EXC::Create(L"Item index out of range.");
    }

    std::vector<OBJ*> m_items;
};
