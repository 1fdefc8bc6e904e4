/*
 * Caches compiled variants of one effect file, one entry per 32-bit key whose bits switch macros
 * on. Acquire searches the entries in order and on a miss compiles the variant, looks up its
 * parameter indices and appends it. The byte lock guards the entry list and the shared macro
 * scratch array. Entries are allocated one by one, so a returned pointer survives growth of the
 * list but ends with the table.
 */
#include "svvisual/VeskHelpers/SpecializedEffectTable.h"

#include <thread>

namespace orv {

namespace {

// Byte spin lock with back-off: a few busy tries, then yielding.
class SpinGuard {
public:
    explicit SpinGuard(std::atomic_flag& flag) : m_flag(flag) {
        for (unsigned tries = 0; m_flag.test_and_set(std::memory_order_acquire); ++tries)
            if (tries > 16)
                std::this_thread::yield();
    }
    ~SpinGuard() { m_flag.clear(std::memory_order_release); }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

private:
    std::atomic_flag& m_flag;
};

} // namespace

// Names and count stand or fall together: if either is missing, both are cleared and Acquire skips
// the index lookup.
SpecializedEffectTable::SpecializedEffectTable(Vesk::Devices::AVirtualDevice* device,
                                               const std::wstring& effectFile,
                                               const std::string* macroNames, unsigned macroCount,
                                               const Vesk::Objects::Intern* parameterNames,
                                               int parameterCount)
    : m_device(device), m_file(effectFile), m_macroNames(macroNames), m_macroCount(macroCount),
      m_parameterNames(parameterNames && parameterCount ? parameterNames : nullptr),
      m_parameterCount(parameterNames && parameterCount ? parameterCount : 0),
      m_scratch(macroCount) {
    m_entries.reserve(32);
}

SpecializedEffectTable::~SpecializedEffectTable() {
    for (SpecializedEffect* e : m_entries)
        delete e;
}

unsigned SpecializedEffectTable::Count() const {
    SpinGuard g(m_lock);
    return unsigned(m_entries.size());
}

unsigned SpecializedEffectTable::Capacity() const {
    SpinGuard g(m_lock);
    return unsigned(m_entries.capacity());
}

SpecializedEffect* SpecializedEffectTable::Acquire(std::uint32_t key) {
    // Compiling takes the device's GL lock, which a drawing thread holds while it comes here:
    // taking it first keeps one lock order for everyone (GL lock, then the table's).
    if (!m_device)
        return nullptr;
    Vesk::Devices::AVirtualDevice::ScopedLock gl(m_device.Get());
    SpinGuard g(m_lock);
    for (SpecializedEffect* e : m_entries)
        if (e->key == key)
            return e;
    // Packs the chosen macros to the front of the scratch array: key 5 with three macros puts
    // macros 0 and 2 into slots 0 and 1, and c becomes 2. Stopping at 32 keeps the shift within
    // the key's width.
    unsigned c = 0;
    for (unsigned i = 0; i < m_macroCount && i < 32; ++i)
        if (key & (1u << i))
            m_scratch[c++] = {m_macroNames[i], std::string()};
    if (m_file.empty())
        return nullptr;
    Vesk::Objects::AutoPtr<Vesk::Devices::IRenderEffect> effect = Vesk::Devices::AcquireEffect(
        m_device.Get(), m_file, nullptr, c ? m_scratch.data() : nullptr, c);
    // A failed compile leaves no entry, so the next call with this key tries again.
    if (!effect)
        return nullptr;
    auto* entry = new SpecializedEffect;
    entry->key = key;
    entry->effect = effect;
    if (m_parameterNames) {
        Vesk::Devices::AParameterSet* set = effect->Parameters();
        entry->parameterIndices.resize(size_t(m_parameterCount));
        // Without a parameter set each index becomes -1.
        for (int i = 0; i < m_parameterCount; ++i)
            entry->parameterIndices[size_t(i)] = set ? set->IndexOf(m_parameterNames[i]) : -1;
    }
    if (m_entries.size() == m_entries.capacity())
        m_entries.reserve(m_entries.capacity() * 2);
    m_entries.push_back(entry);
    return entry;
}

} // namespace orv
