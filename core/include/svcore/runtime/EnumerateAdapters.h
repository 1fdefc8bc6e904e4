#pragma once

#include <cstddef>
#include <string>

#include "svcore/runtime/Enumerate.h"

namespace orv {

// Sinks and iterators bound to containers. Each keeps a pointer to its target, which must
// outlive the adapter (normally both live on the caller's stack).

template <class T, class C> class EnumerateIntoPushBackContainer : public IEnumerate<T> {
public:
    explicit EnumerateIntoPushBackContainer(C* target) : m_target(target) {}
    bool Enumerate(const T& item) override {
        m_target->push_back(static_cast<typename C::value_type>(item));
        return true;
    }

private:
    C* m_target;
};

template <class T, class C> class EnumerateIntoInsertContainer : public IEnumerate<T> {
public:
    explicit EnumerateIntoInsertContainer(C* target) : m_target(target) {}
    bool Enumerate(const T& item) override {
        m_target->insert(static_cast<typename C::value_type>(item));
        return true;
    }

private:
    C* m_target;
};

template <class C>
class EnumerateIntoStdWStringPushBackContainer : public IEnumerate<const wchar_t*> {
public:
    explicit EnumerateIntoStdWStringPushBackContainer(C* target) : m_target(target) {}
    bool Enumerate(const wchar_t* const& text) override {
        m_target->push_back(text ? std::wstring(text) : std::wstring());
        return true;
    }

private:
    C* m_target;
};

template <class C>
class EnumerateIntoStdWStringInsertContainer : public IEnumerate<const wchar_t*> {
public:
    explicit EnumerateIntoStdWStringInsertContainer(C* target) : m_target(target) {}
    bool Enumerate(const wchar_t* const& text) override {
        m_target->insert(text ? std::wstring(text) : std::wstring());
        return true;
    }

private:
    C* m_target;
};

// For libraries that use Qt: C is a list of QString. Written against the container's
// element type so that this header needs no Qt include.
template <class C> class EnumerateIntoQStringPushBackContainer : public IEnumerate<const wchar_t*> {
public:
    explicit EnumerateIntoQStringPushBackContainer(C* target) : m_target(target) {}
    bool Enumerate(const wchar_t* const& text) override {
        using S = typename C::value_type;
        m_target->push_back(text ? S::fromWCharArray(text) : S());
        return true;
    }

private:
    C* m_target;
};

// Counts the items; set the counter to 0 before running the producer.
template <class T, class N> class EnumerateCounterImpl : public IEnumerate<T> {
public:
    explicit EnumerateCounterImpl(N* counter) : m_counter(counter) {}
    bool Enumerate(const T&) override {
        ++*m_counter;
        return true;
    }

private:
    N* m_counter;
};

// Set the flag to true, run the producer: the flag stays true only when nothing came.
// Returns false so that the producer stops at the first item.
template <class T> class EnumerateEmptyCheckerImpl : public IEnumerate<T> {
public:
    explicit EnumerateEmptyCheckerImpl(bool* isEmpty) : m_isEmpty(isEmpty) {}
    bool Enumerate(const T&) override {
        *m_isEmpty = false;
        return false;
    }

private:
    bool* m_isEmpty;
};

template <class T, class C> class FeedFromContainer : public IRestartableEnumeration<T> {
public:
    explicit FeedFromContainer(const C* source) : m_source(source), m_pos(source->begin()) {}
    bool Next(T& item) override {
        if (m_pos == m_source->end())
            return false;
        item = *m_pos;
        ++m_pos;
        return true;
    }
    bool Restart() override {
        m_pos = m_source->begin();
        return true;
    }
    bool IsEmpty() const override { return m_source->begin() == m_source->end(); }

private:
    const C* m_source;
    typename C::const_iterator m_pos;
};

template <class T> class FeedFromObject : public IRestartableEnumeration<T> {
public:
    explicit FeedFromObject(const T* object) : m_object(object) {}
    bool Next(T& item) override {
        if (m_delivered)
            return false;
        item = *m_object;
        m_delivered = true;
        return true;
    }
    bool Restart() override {
        m_delivered = false;
        return true;
    }
    bool IsEmpty() const override { return false; }

private:
    const T* m_object;
    bool m_delivered = false;
};

} // namespace orv
