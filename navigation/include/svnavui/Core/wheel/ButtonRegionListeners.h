#pragma once

#include "svnavui/Core/wheel/RegionListener.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class Gyrodial;

// The Menu region: a click opens the wheel's context menu.
class SVNAVUI_EXPORT MenuRegionListener : public RegionListener {
public:
    MenuRegionListener(TrackMenu* owner, Gyrodial* gyrodial)
        : RegionListener(owner), wheel(gyrodial) {}
    ~MenuRegionListener() override;
    void ButtonDown(int x, int y) override;
    void ButtonUp(int x, int y) override;

    Gyrodial* wheel;
};

// The Close region: a click closes the wheel.
class SVNAVUI_EXPORT CloseRegionListener : public RegionListener {
public:
    CloseRegionListener(TrackMenu* owner, Gyrodial* gyrodial)
        : RegionListener(owner), wheel(gyrodial) {}
    ~CloseRegionListener() override;
    void ButtonDown(int x, int y) override;
    void ButtonUp(int x, int y) override;

    Gyrodial* wheel;
};

} // namespace Orbitra
