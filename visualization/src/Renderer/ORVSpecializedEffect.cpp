#include "svvisual/Renderer/ORVSpecializedEffect.h"

#include "Vesk/DrawContext.h"
#include "svvisual/VeskHelpers/SpecializedEffectTable.h"

namespace orv {

namespace vd = Vesk::Devices;

ORVSpecializedEffect::ORVSpecializedEffect(vd::AVirtualDevice* device,
                                           const Vesk::Objects::Intern& name)
    : vd::ARenderEffect(device, name) {}

ORVSpecializedEffect::~ORVSpecializedEffect() = default;

const std::wstring& ORVSpecializedEffect::EffectFile() const {
    return m_table->EffectFile();
}

bool ORVSpecializedEffect::Activate(vd::ADrawContext& ctx, bool flag) {
    if (IsActivated())
        return true;
    vd::ARenderEffect::Activate(ctx, flag);
    if (m_current)
        m_current->effect->Activate(ctx, true);
    return true;
}

void ORVSpecializedEffect::Terminate() {
    if (m_current)
        m_current->effect->Terminate();
    vd::ARenderEffect::Terminate();
}

unsigned ORVSpecializedEffect::GetPassCount(const vd::ADrawContext& ctx) const {
    vd::ARenderEffect::GetPassCount(ctx);
    return m_current ? m_current->effect->GetPassCount(ctx) : 0;
}

bool ORVSpecializedEffect::ActivatePass(vd::ADrawContext& ctx, unsigned pass) {
    vd::ARenderEffect::ActivatePass(ctx, pass);
    return m_current && m_current->effect->ActivatePass(ctx, pass);
}

void ORVSpecializedEffect::PassesFinished(vd::ADrawContext& ctx) {
    if (m_current)
        m_current->effect->PassesFinished(ctx);
}

} // namespace orv
