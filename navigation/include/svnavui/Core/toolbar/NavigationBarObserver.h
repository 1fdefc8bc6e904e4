#pragma once

#include <vector>

#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class ToolbarItem;

// Carries out what the navigation bar's items mean. Menu anchors are view pixels, y up: the
// right side and the bottom of the item.
class SVNAVUI_EXPORT NavigationBarObserver {
public:
    virtual ~NavigationBarObserver();
    virtual void OnItemClicked(int id) = 0;
    virtual bool OnItemContextMenu(int id, int x, int y) = 0;
    // id is in and out: the observer may replace it by the alternative the user chose.
    virtual bool OnFlyoutMenu(int& id, int x, int y) = 0;
    virtual bool OnCustomizeMenu(int x, int y) = 0;
    virtual void OnItemsBuilt() = 0;
    // The id the user chose, 0 for none.
    virtual int OnMoreControlsMenu(int x, int y) = 0;
    virtual void OnMoreControlsShown(bool shown) = 0;
    virtual void OnAddItems(std::vector<ToolbarItem>& items) = 0;
    virtual void OnLocationChanged(bool byDrag) = 0;
};

} // namespace Orbitra
