#pragma once

#include <string>
#include <vector>

#include "svnavui/Core/math/Box2.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/ResourceIds.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// One entry of the on-screen toolbar: a resource icon with its cell, layout boxes and state.
// Copied by value inside vectors; a copy carries its flyout alternatives deeply.
class SVNAVUI_EXPORT ToolbarItem {
public:
    ToolbarItem() = default;

    // A fresh visible icon of that texture, width by height, centred at the origin.
    void SetIcon(TextureID texture, int iconWidth, int iconHeight);
    // Takes the flag, box, opacity and texture of another icon.
    void SetIcon(const ResourceIcon2D& other);

    bool IsEnabled() const { return enabled; }
    void SetEnabled(bool on) { enabled = on; }
    bool IsChecked() const { return checked; }
    void SetChecked(bool on) { checked = on; }
    int State() const { return state; }
    void SetState(int value) { state = value; }
    int Tag() const { return tag; }
    void SetTag(int value) { tag = value; }
    int Type() const { return type; }

    int width = 0;
    int height = 0;
    int arrowWidth = 0;
    ResourceIcon2D icon;
    bool enabled = true;
    bool checked = false;
    bool hidden = false;
    bool overflowed = false;
    // 0 button, 1 flyout, 2 button, 3 close, 4 customize, 5 grip, 6 more, 7 separator.
    int type = 0;
    // 0 disabled, 1 normal, 2 checked, 3 hover, 4 hover on the arrow, 5 pressed, 6 pressed on
    // the arrow.
    int state = 1;
    int id = 0;
    std::wstring tooltip;
    int tag = 0;
    Box2 itemBox;
    Box2 arrowBox;
    Box2 mainBox;
    std::vector<ToolbarItem> subItems;
};

} // namespace Orbitra
