#pragma once

#include <memory>
#include <vector>

#include "svcore/SvCoreExport.h"
#include "svcore/runtime/Enumerate.h"

namespace orv {

// Thread-safe set of shared objects, ordered by ownership: two pointers sharing ownership
// are one entry, the same object under different ownership two; an empty pointer is a valid
// entry. The registry holds a reference to every registered object.
class SVCORE_EXPORT RegistryImpl {
public:
    RegistryImpl();
    ~RegistryImpl();
    RegistryImpl(const RegistryImpl&) = delete;
    RegistryImpl& operator=(const RegistryImpl&) = delete;

    // False when an entry with the same ownership exists.
    bool Register(const std::shared_ptr<void>& object);
    // True when an entry was removed.
    bool Unregister(const std::shared_ptr<void>& object);
    bool IsRegistered(const std::shared_ptr<void>& object) const;
    bool IsEmpty() const;
    // Calls the sink with each entry while holding the registry's mutex: the sink must not
    // call back into this registry.
    void GetRegistered(IEnumerate<std::shared_ptr<void>>& sink) const;

private:
    struct Record;
    Record* m_record;
};

template <class T> class Registry : public RegistryImpl {
public:
    bool Register(const std::shared_ptr<T>& object) { return RegistryImpl::Register(object); }
    bool Unregister(const std::shared_ptr<T>& object) { return RegistryImpl::Unregister(object); }
    bool IsRegistered(const std::shared_ptr<T>& object) const {
        return RegistryImpl::IsRegistered(object);
    }
    bool IsEmpty() const { return RegistryImpl::IsEmpty(); }
    // Copies the entries under the mutex, then calls the sink outside it, so the sink may use
    // the registry.
    void GetRegistered(IEnumerate<std::shared_ptr<T>>& sink) const {
        std::vector<std::shared_ptr<void>> entries;
        struct Copy : IEnumerate<std::shared_ptr<void>> {
            std::vector<std::shared_ptr<void>>* out;
            bool Enumerate(const std::shared_ptr<void>& p) override {
                out->push_back(p);
                return true;
            }
        } copy;
        copy.out = &entries;
        RegistryImpl::GetRegistered(copy);
        for (const std::shared_ptr<void>& p : entries)
            if (!sink.Enumerate(std::static_pointer_cast<T>(p)))
                break;
    }
};

} // namespace orv
