#pragma once

#include "svframework/SpaceMouseDevice/SpaceMouseParam.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

// The 3D mouse's settings, held in memory for the life of the device (never stored).
class SVFRAMEWORK_EXPORT SpaceMouseParameters : public SpaceMouseParam {
public:
    static constexpr int kObjectMode = 0;
    static constexpr int kCameraMode = 1;

    bool IsPanZoom() const override;
    void SetIsPanZoom(bool on) override;
    bool IsRotate() const override;
    void SetIsRotate(bool on) override;
    int SpeedLevel() const override;
    void SetSpeedLevel(int level) override;
    int NavigationMode() const override;
    void SetNavigationMode(int mode) override;

private:
    bool m_panZoom = true;
    bool m_rotate = true;
    int m_speed = 2;
    int m_mode = kCameraMode;
};

} // namespace orv
