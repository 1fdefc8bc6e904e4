#pragma once

#include <memory>
#include <string>

#include "Vesk/Effect.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class SpecializedEffectTable;
struct SpecializedEffect;

// A front over the compiled variants of one effect file: the variant an instance's values and
// the drawing context select is current, and activation and passes go to it. The effect that
// derives fills the table and picks the variant in its Update.
class SVVISUAL_EXPORT ORVSpecializedEffect : public Vesk::Devices::ARenderEffect {
public:
    ~ORVSpecializedEffect() override;

    bool Activate(Vesk::Devices::ADrawContext& ctx, bool flag) override;
    void Terminate() override;
    unsigned GetPassCount(const Vesk::Devices::ADrawContext& ctx) const override;
    bool ActivatePass(Vesk::Devices::ADrawContext& ctx, unsigned pass) override;
    void PassesFinished(Vesk::Devices::ADrawContext& ctx) override;

    // The effect file chosen for the device (empty for an unknown kind of device).
    const std::wstring& EffectFile() const;
    // The current variant, or none.
    const SpecializedEffect* CurrentSpecialization() const { return m_current; }
    SpecializedEffectTable& Table() const { return *m_table; }

protected:
    ORVSpecializedEffect(Vesk::Devices::AVirtualDevice* device, const Vesk::Objects::Intern& name);

    std::unique_ptr<SpecializedEffectTable> m_table;
    SpecializedEffect* m_current = nullptr;
};

} // namespace orv
