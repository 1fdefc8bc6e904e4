#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Vesk/Device.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// One compiled variant of an effect file: the macro bit set it was compiled with, the variant and
// the variant's index of each parameter name of its table (negative: the variant lacks it).
struct SVVISUAL_EXPORT SpecializedEffect {
    std::uint32_t key = 0;
    Vesk::Objects::AutoPtr<Vesk::Devices::IRenderEffect> effect;
    std::vector<std::int32_t> parameterIndices; // empty when the table has no parameter names
};

// Variants of one effect file by macro bit set (bit i switches macro i on), compiled on first
// request and kept until the table goes. Entries never move or disappear before then, so a
// returned entry stays valid while the table lives.
class SVVISUAL_EXPORT SpecializedEffectTable {
public:
    // macroNames and parameterNames are the caller's and must outlive the table.
    SpecializedEffectTable(Vesk::Devices::AVirtualDevice* device, const std::wstring& effectFile,
                           const std::string* macroNames, unsigned macroCount,
                           const Vesk::Objects::Intern* parameterNames, int parameterCount);
    ~SpecializedEffectTable();
    SpecializedEffectTable(const SpecializedEffectTable&) = delete;
    SpecializedEffectTable& operator=(const SpecializedEffectTable&) = delete;

    // The variant of key, compiled now if needed; null when it does not compile (nothing is
    // kept, so the next request tries again). Bits at or above the macro count add no macro
    // but keep entries apart.
    SpecializedEffect* Acquire(std::uint32_t key);

    unsigned Count() const;
    unsigned Capacity() const;
    const std::wstring& EffectFile() const { return m_file; }

private:
    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> m_device;
    std::wstring m_file;
    const std::string* m_macroNames;
    unsigned m_macroCount;
    const Vesk::Objects::Intern* m_parameterNames;
    int m_parameterCount;
    std::vector<Vesk::Devices::ShaderMacro> m_scratch;
    std::vector<SpecializedEffect*> m_entries;
    mutable std::atomic_flag m_lock = ATOMIC_FLAG_INIT;
};

} // namespace orv
