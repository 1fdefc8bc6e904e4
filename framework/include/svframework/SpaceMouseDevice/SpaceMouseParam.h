#pragma once

#include "svframework/SvFrameworkExport.h"

namespace orv {

// How the 3D mouse's axes are read: which of them move the view and how fast.
class SVFRAMEWORK_EXPORT SpaceMouseSensor {
public:
    virtual ~SpaceMouseSensor();
    // Whether the translation axes are used.
    virtual bool IsPanZoom() const = 0;
    virtual void SetIsPanZoom(bool on) = 0;
    // Whether the rotation axes are used.
    virtual bool IsRotate() const = 0;
    virtual void SetIsRotate(bool on) = 0;
    // 0 to 4: the motion is scaled by 0.25, 0.5, 1, 2 or 4.
    virtual int SpeedLevel() const = 0;
    virtual void SetSpeedLevel(int level) = 0;
};

// What the 3D mouse moves: 0 the object, 1 the camera (every axis reversed).
class SVFRAMEWORK_EXPORT SpaceMouseNavigation {
public:
    virtual ~SpaceMouseNavigation();
    virtual int NavigationMode() const = 0;
    virtual void SetNavigationMode(int mode) = 0;
};

// Both sides of the 3D mouse's settings.
class SVFRAMEWORK_EXPORT SpaceMouseParam : public SpaceMouseSensor, public SpaceMouseNavigation {
public:
    ~SpaceMouseParam() override;
};

} // namespace orv
