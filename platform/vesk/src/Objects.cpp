/*
 * Interns names, counts references, reports messages and creates objects by cloning prototypes
 * registered under a name. A text becomes an Intern, which keys the prototype map; CreateObject
 * looks the prototype up there, asks it for IClone and returns the clone. The intern table and the
 * prototype map are process-wide, each behind its own mutex, while the message handler and warning
 * count are atomics. A name must be registered with ReplaceObject before CreateObject can make
 * anything from it.
 */
#include "Vesk/Objects.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <unordered_set>

#include "svutf8/Utf8Engine.h"

namespace Vesk {
namespace Objects {

namespace {

struct InternTable {
    std::mutex lock;
    std::unordered_set<std::wstring> texts; // node-based: element addresses are stable
};

InternTable& Table() {
    static InternTable* t = new InternTable; // lives to exit: Interns may outlive statics
    return *t;
}

// Inserting a text that is already present yields the existing element, so equal texts give the
// same address. Nothing is erased from the table, which keeps each returned pointer valid.
const std::wstring* InternText(const std::wstring& text) {
    InternTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    return &*t.texts.insert(text).first;
}

class StderrHandler : public IErrorHandler {
public:
    void Report(const std::wstring& category, const std::wstring& message, const std::wstring& d1,
                const std::wstring& d2) override {
        std::string line = "vesk " + ToUtf8(category) + ": " + ToUtf8(message);
        if (!d1.empty())
            line += " (" + ToUtf8(d1) + ")";
        if (!d2.empty())
            line += " (" + ToUtf8(d2) + ")";
        std::fprintf(stderr, "%s\n", line.c_str());
    }
};

// Null selects the stderr fallback in Emit.
std::atomic<IErrorHandler*> g_handler{nullptr};
std::atomic<unsigned> g_warnings{0};

struct FactoryData {
    mutable std::mutex lock;
    std::map<Intern, AutoPtr<IBaseInterface>> prototypes;
};

FactoryData& Factories() {
    static FactoryData* f = new FactoryData;
    return *f;
}

void Emit(const wchar_t* category, const std::wstring& message, const std::wstring& detail) {
    static StderrHandler fallback;
    // Loaded once, so a handler swapped by another thread cannot turn null between the test and
    // the call.
    IErrorHandler* h = g_handler.load();
    (h ? h : &fallback)->Report(category, message, detail, std::wstring());
}

} // namespace

Intern::Intern() : m_text(InternText(std::wstring())) {}
Intern::Intern(const wchar_t* text) : m_text(InternText(text ? text : L"")) {}
Intern::Intern(const std::wstring& text) : m_text(InternText(text)) {}

std::size_t Intern::TableSize() {
    InternTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    return t.texts.size();
}

IBaseInterface::~IBaseInterface() = default;

void IBaseInterface::ReleaseRef() const {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before the delete.
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void* IBaseInterface::GetInterface(const Intern& name) {
    static const Intern base(L"IBaseInterface");
    if (name == base || name == ClassName())
        return this;
    return nullptr;
}

const Intern& IBaseInterface::ClassName() const {
    static const Intern name(L"IBaseInterface");
    return name;
}

IClone::~IClone() = default;
IDelete::~IDelete() = default;
IErrorHandler::~IErrorHandler() = default;

ClassFactory& ObjModel::Factory() {
    static ClassFactory f;
    return f;
}

// Returns the previous handler so that a caller can put it back later; null goes back to stderr.
IErrorHandler* ObjModel::ErrorHandler(IErrorHandler* handler) {
    return g_handler.exchange(handler);
}

void ObjModel::Warning(const std::wstring& message, const std::wstring& detail) {
    g_warnings.fetch_add(1);
    Emit(L"warning", message, detail);
}

void ObjModel::Error(const std::wstring& message, const std::wstring& detail) {
    Emit(L"error", message, detail);
}

unsigned ObjModel::WarningCount() {
    return g_warnings.load();
}

AutoPtr<IBaseInterface> ClassFactory::ReplaceObject(const Intern& name,
                                                    const AutoPtr<IBaseInterface>& prototype) {
    FactoryData& f = Factories();
    std::lock_guard<std::mutex> g(f.lock);
    AutoPtr<IBaseInterface>& slot = f.prototypes[name];
    // Holds the old prototype across the assignment, so it is not destroyed while the lock is
    // held.
    AutoPtr<IBaseInterface> old = slot;
    slot = prototype;
    if (!slot)
        f.prototypes.erase(name);
    return old;
}

bool ClassFactory::RemoveObject(const Intern& name) {
    FactoryData& f = Factories();
    AutoPtr<IBaseInterface> removed; // released outside the lock
    // Must stay declared after removed: locals die in reverse order, so the mutex is free before a
    // prototype's destructor runs and possibly calls the factory.
    std::lock_guard<std::mutex> g(f.lock);
    auto it = f.prototypes.find(name);
    if (it == f.prototypes.end())
        return false;
    removed = it->second;
    f.prototypes.erase(it);
    return true;
}

AutoPtr<IBaseInterface> ClassFactory::Prototype(const Intern& name) const {
    FactoryData& f = Factories();
    std::lock_guard<std::mutex> g(f.lock);
    auto it = f.prototypes.find(name);
    return it == f.prototypes.end() ? AutoPtr<IBaseInterface>() : it->second;
}

AutoPtr<IBaseInterface> ClassFactory::CreateObject(const Intern& name) const {
    // Prototype hands out a counted pointer and drops the lock, so cloning runs unlocked and
    // survives a replacement of the entry meanwhile. An unknown name gives an empty result without
    // a warning.
    AutoPtr<IBaseInterface> proto = Prototype(name);
    if (!proto)
        return {};
    static const Intern clone(L"IClone");
    auto* c = static_cast<IClone*>(proto->GetInterface(clone));
    if (!c) {
        ObjModel::Warning(L"prototype cannot be cloned", name.Str());
        return {};
    }
    return AutoPtr<IBaseInterface>(c->Clone());
}

std::string ToUtf8(const std::wstring& text) {
    return svutf8::ToUtf8(text.data(), text.data() + text.size());
}

} // namespace Objects
} // namespace Vesk
