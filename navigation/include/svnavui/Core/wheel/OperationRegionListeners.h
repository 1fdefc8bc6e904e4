#pragma once

#include "svnavui/Core/math/Vector.h"
#include "svnavui/Core/parameters/ApplicationParameters.h"
#include "svnavui/Core/wheel/ToolRegionListeners.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// Wheel regions that run a camera operation themselves and draw their own display.

// Up/Down: the height operation with its slider.
class SVNAVUI_EXPORT HeightRegionListener : public ToolRegionListener {
public:
    using ToolRegionListener::ToolRegionListener;
    ~HeightRegionListener() override;
    void MouseMove(int x, int y) override;
    void ButtonDown(int x, int y) override;
    void ButtonUp(int x, int y) override;
    void Render() override;
    void SetActive(bool active) override;
    // Where the slider and its two handles were last drawn (x, y centres).
    Vector2 sliderAt, startHandleAt, currentHandleAt;

    double startHeight = 0.0;
};

// Pivot picking: the pivot follows the model under the pointer while pressed.
class SVNAVUI_EXPORT PivotPickRegionListener : public ToolRegionListener {
public:
    using ToolRegionListener::ToolRegionListener;
    ~PivotPickRegionListener() override;
    void MouseMove(int x, int y) override;
    void ButtonDown(int x, int y) override;
    void ButtonUp(int x, int y) override;
    void Render() override;

    bool hit = false;
    Vector3 savedPivot;

private:
    void PickAt(int x, int y);
};

// Roll: the roll operation with its dial around the pivot.
class SVNAVUI_EXPORT RollRegionListener : public ToolRegionListener {
public:
    using ToolRegionListener::ToolRegionListener;
    ~RollRegionListener() override;
    void MouseMove(int x, int y) override;
    void ButtonDown(int x, int y) override;
    void ButtonUp(int x, int y) override;
    void Render() override;
    void SetActive(bool active) override;
    // Where the dial was last drawn and the tick's direction on it.
    Vector2 dialAt, tickDirection;
};

// Forward: zooms towards a point picked on the model; a click goes a third of the way.
class SVNAVUI_EXPORT ForwardRegionListener : public ToolRegionListener {
public:
    using ToolRegionListener::ToolRegionListener;
    ~ForwardRegionListener() override;
    void MouseMove(int x, int y) override;
    void ButtonDown(int x, int y) override;
    void ButtonUp(int x, int y) override;
    void Render() override;
    void SetActive(bool active) override;

    DynamicIcon2D* targetHint = nullptr; // string 32
    bool hit = false;
    bool shotPending = false;
    ApplicationParameters saved;
};

} // namespace Orbitra
