#pragma once

#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class TrackMenu;

// The behaviour of one region of a wheel menu: it receives the pointer and key events while its
// region is hovered or pressed. The base only keeps the pointer and press state.
class SVNAVUI_EXPORT RegionListener {
public:
    explicit RegionListener(TrackMenu* owner) : menu(owner) {}
    RegionListener(const RegionListener&) = delete;
    RegionListener& operator=(const RegionListener&) = delete;
    virtual ~RegionListener();

    virtual void MouseMove(int x, int y);
    virtual void ButtonDown(int x, int y);
    virtual void ButtonUp(int x, int y);
    virtual void KeyDown(int key);
    virtual void KeyUp(int key);
    virtual void Render();
    // Subclasses take (true) or give back (false) their renderer resources.
    virtual void SetActive(bool active);
    // True while the behaviour keeps the press when the pointer leaves its region.
    virtual bool IsCapturing();

    TrackMenu* menu;
    bool pressed = false;
    bool dragged = false;
    int positionX = 0, positionY = 0;
    int pressX = 0, pressY = 0;
};

// Marks the default region and the inert regions of the wheel layouts.
class SVNAVUI_EXPORT NullRegionListener : public RegionListener {
public:
    using RegionListener::RegionListener;
    ~NullRegionListener() override;
};

} // namespace Orbitra
