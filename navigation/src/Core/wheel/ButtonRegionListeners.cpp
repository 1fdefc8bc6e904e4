/*
 * Handles the press and release of the two wheel regions that act as buttons, one opening the
 * context menu and one closing the wheel. Both lock the menu on press and unlock it on release,
 * and act only on release.
 */
#include "svnavui/Core/wheel/ButtonRegionListeners.h"

#include "svnavui/Core/wheel/Gyrodial.h"
#include "svnavui/Core/wheel/TrackMenu.h"

namespace Orbitra {

MenuRegionListener::~MenuRegionListener() = default;

// While a button region is pressed the menu neither follows the pointer nor changes region.
void MenuRegionListener::ButtonDown(int x, int y) {
    RegionListener::ButtonDown(x, y);
    if (menu)
        menu->locked = true;
}

void MenuRegionListener::ButtonUp(int x, int y) {
    RegionListener::ButtonUp(x, y);
    if (!menu)
        return;
    // Unlocking comes first, so the menu is no longer held when its context menu opens.
    menu->locked = false;
    menu->ShowContextMenu();
}

CloseRegionListener::~CloseRegionListener() = default;

void CloseRegionListener::ButtonDown(int x, int y) {
    RegionListener::ButtonDown(x, y);
    if (menu)
        menu->locked = true;
}

void CloseRegionListener::ButtonUp(int x, int y) {
    RegionListener::ButtonUp(x, y);
    if (menu)
        menu->locked = false;
    if (wheel)
        wheel->ShowWheel(Gyrodial::kClosed);
}

} // namespace Orbitra
