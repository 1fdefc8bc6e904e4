#pragma once

#include "Vesk/Camera.h"
#include "Vesk/Stages.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// The stage that draws a view's 2D overlay world over the finished frame with a camera mapping
// one unit to one pixel (y down, x and y from the top-left corner), clearing nothing.
class SVVISUAL_EXPORT OverlayRenderer : public Vesk::Graphics::Draw3dStage {
public:
    explicit OverlayRenderer(Vesk::Devices::AVirtualDevice* device);
    ~OverlayRenderer() override;

    void initialize();
    void resize(int width, int height);

    Vesk::Devices::ARenderCamera* camera() const { return m_camera.Get(); }

private:
    Vesk::Objects::AutoPtr<Vesk::Devices::ARenderCamera> m_camera;
};

} // namespace orv
