#pragma once

#include "Vesk/RenderList.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// The world of 2D overlays: its bounds are those of its nodes, culled or not.
class SVVISUAL_EXPORT FixedRenderList : public Vesk::Graphics::ARenderList {
public:
    FixedRenderList() = default;
    Vesk::Objects::SBox3 WorldBounds(double time = 0.0) const override;
    Vesk::Objects::IBaseInterface* Clone() const override;
};

} // namespace orv
