/*
 * Holds a set of shared objects behind a mutex and keeps them alive until they are unregistered or
 * the registry is destroyed. Registering an object twice, or removing an unknown one, returns
 * false.
 */
#include "svcore/runtime/Registry.h"

#include <mutex>
#include <set>

namespace orv {

struct RegistryImpl::Record {
    // owner_less compares ownership, not addresses: two pointers that share one control block
    // count as the same object.
    std::set<std::shared_ptr<void>, std::owner_less<std::shared_ptr<void>>> objects;
    mutable std::mutex mutex;
};

RegistryImpl::RegistryImpl() : m_record(new Record) {}

RegistryImpl::~RegistryImpl() {
    delete m_record;
}

bool RegistryImpl::Register(const std::shared_ptr<void>& object) {
    std::lock_guard<std::mutex> lock(m_record->mutex);
    return m_record->objects.insert(object).second;
}

bool RegistryImpl::Unregister(const std::shared_ptr<void>& object) {
    std::shared_ptr<void> released; // the object may die only after the mutex is free
    {
        std::lock_guard<std::mutex> lock(m_record->mutex);
        auto it = m_record->objects.find(object);
        if (it == m_record->objects.end())
            return false;
        released = *it;
        m_record->objects.erase(it);
    }
    return true;
}

bool RegistryImpl::IsRegistered(const std::shared_ptr<void>& object) const {
    std::lock_guard<std::mutex> lock(m_record->mutex);
    return m_record->objects.count(object) != 0;
}

bool RegistryImpl::IsEmpty() const {
    std::lock_guard<std::mutex> lock(m_record->mutex);
    return m_record->objects.empty();
}

void RegistryImpl::GetRegistered(IEnumerate<std::shared_ptr<void>>& sink) const {
    std::lock_guard<std::mutex> lock(m_record->mutex);
    // The sink runs with the mutex held, so it must not call back into this registry. Returning
    // false ends the walk.
    for (const std::shared_ptr<void>& p : m_record->objects)
        if (!sink.Enumerate(p))
            break;
}

} // namespace orv
