/*
 * Keeps the press point, the latest position and the pressed and dragged flags for the region
 * listeners, whose overrides call the base method first and then read them.
 */
#include "svnavui/Core/wheel/RegionListener.h"

namespace Orbitra {

RegionListener::~RegionListener() = default;

void RegionListener::MouseMove(int x, int y) {
    positionX = x;
    positionY = y;
    if (pressed)
        dragged = true;
}

void RegionListener::ButtonDown(int x, int y) {
    positionX = pressX = x;
    positionY = pressY = y;
    pressed = true;
    dragged = false;
}

// dragged stays set until the next press, so overrides can still tell a drag from a click.
void RegionListener::ButtonUp(int x, int y) {
    positionX = x;
    positionY = y;
    pressed = false;
}

void RegionListener::KeyDown(int) {}

void RegionListener::KeyUp(int) {}

void RegionListener::Render() {}

void RegionListener::SetActive(bool) {}

bool RegionListener::IsCapturing() {
    return false;
}

NullRegionListener::~NullRegionListener() = default;

} // namespace Orbitra
