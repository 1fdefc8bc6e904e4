#pragma once
// Object model of the graphics system: counted objects, interned names, the
// class factory and the warning channel.

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>

#include "Vesk/VeskExport.h"

namespace Vesk {
namespace Objects {

// An interned wide string. Two Interns of equal text share one stored string,
// so comparison is a pointer comparison. Interned texts live until exit.
class VESK_EXPORT Intern {
public:
    Intern();
    Intern(const wchar_t* text);      // NOLINT: implicit by design, names are literals
    Intern(const std::wstring& text); // NOLINT
    const std::wstring& Str() const { return *m_text; }
    const wchar_t* c_str() const { return m_text->c_str(); }
    bool IsEmpty() const { return m_text->empty(); }
    bool operator==(const Intern& o) const { return m_text == o.m_text; }
    bool operator!=(const Intern& o) const { return m_text != o.m_text; }
    bool operator<(const Intern& o) const { return m_text < o.m_text; }
    const void* Identity() const { return m_text; }
    static std::size_t TableSize();

private:
    const std::wstring* m_text;
};

struct InternHash {
    std::size_t operator()(const Intern& i) const { return std::hash<const void*>()(i.Identity()); }
};

// Base of every counted graphics-system object. A new object has count 0; the
// first AutoPtr takes it to 1 and the last release deletes it.
class VESK_EXPORT IBaseInterface {
public:
    IBaseInterface() = default;
    IBaseInterface(const IBaseInterface&) {}
    IBaseInterface& operator=(const IBaseInterface&) { return *this; }
    virtual ~IBaseInterface();

    void AddRef() const { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void ReleaseRef() const;
    int RefCount() const { return m_refs.load(std::memory_order_acquire); }

    // The object itself (or the named facet of it) when it offers the interface
    // of that name, else null.
    virtual void* GetInterface(const Intern& name);
    virtual const Intern& ClassName() const;

private:
    mutable std::atomic<int> m_refs{0};
};

// Objects that can be copied through the factory.
class VESK_EXPORT IClone {
public:
    virtual ~IClone();
    virtual IBaseInterface* Clone() const = 0;
};

// Objects whose owner ends them explicitly rather than by count.
class VESK_EXPORT IDelete {
public:
    virtual ~IDelete();
    virtual void Delete() = 0;
};

template <class T> class AutoPtr {
public:
    AutoPtr() = default;
    AutoPtr(T* p) : m_p(p) { // NOLINT
        if (m_p)
            m_p->AddRef();
    }
    AutoPtr(const AutoPtr& o) : AutoPtr(o.m_p) {}
    AutoPtr(AutoPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    template <class U> AutoPtr(const AutoPtr<U>& o) : AutoPtr(o.Get()) {} // NOLINT
    ~AutoPtr() { Reset(); }
    AutoPtr& operator=(const AutoPtr& o) {
        if (o.m_p != m_p)
            AutoPtr(o).Swap(*this);
        return *this;
    }
    AutoPtr& operator=(AutoPtr&& o) noexcept {
        AutoPtr(std::move(o)).Swap(*this);
        return *this;
    }
    AutoPtr& operator=(T* p) {
        if (p != m_p)
            AutoPtr(p).Swap(*this);
        return *this;
    }
    void Reset() {
        T* p = m_p;
        m_p = nullptr;
        if (p)
            p->ReleaseRef();
    }
    void Swap(AutoPtr& o) noexcept { std::swap(m_p, o.m_p); }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const AutoPtr& o) const { return m_p == o.m_p; }
    bool operator!=(const AutoPtr& o) const { return m_p != o.m_p; }

private:
    T* m_p = nullptr;
};

// Receives errors and warnings: category, message and two detail texts.
class VESK_EXPORT IErrorHandler {
public:
    virtual ~IErrorHandler();
    virtual void Report(const std::wstring& category, const std::wstring& message,
                        const std::wstring& detail1, const std::wstring& detail2) = 0;
};

class ClassFactory;

class VESK_EXPORT ObjModel {
public:
    static ClassFactory& Factory();
    // Installs the handler (null restores the default, which writes UTF-8 to
    // stderr) and answers the one it replaces, so that a temporary handler can put it back.
    // The handler is not owned.
    static IErrorHandler* ErrorHandler(IErrorHandler* handler);
    static void Warning(const std::wstring& message, const std::wstring& detail = std::wstring());
    static void Error(const std::wstring& message, const std::wstring& detail = std::wstring());
    static unsigned WarningCount();
};

// Prototypes registered by name; creating by name clones the prototype.
class VESK_EXPORT ClassFactory {
public:
    // Registers prototype under name and returns the prototype it replaces.
    AutoPtr<IBaseInterface> ReplaceObject(const Intern& name,
                                          const AutoPtr<IBaseInterface>& prototype);
    bool RemoveObject(const Intern& name);
    AutoPtr<IBaseInterface> Prototype(const Intern& name) const;
    // A clone of the prototype, or null when none is registered or it cannot clone.
    AutoPtr<IBaseInterface> CreateObject(const Intern& name) const;
};

// Convenience: the interface T of obj through GetInterface under T's name.
template <class T> T* QueryInterface(IBaseInterface* obj, const Intern& name) {
    return obj ? static_cast<T*>(obj->GetInterface(name)) : nullptr;
}

// UTF-8 of wide text by the project's one set of rules (a surrogate pair is joined, lone
// surrogates and values above U+10FFFF become U+FFFD).
std::string VESK_EXPORT ToUtf8(const std::wstring& text);

} // namespace Objects
} // namespace Vesk
