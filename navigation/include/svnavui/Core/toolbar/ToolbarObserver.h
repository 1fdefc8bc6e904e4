#pragma once

#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class Toolbar;
class ToolbarItem;

// Told of every user action on an on-screen toolbar. The operations that return bool
// answer whether the observer handled the event.
class SVNAVUI_EXPORT ToolbarObserver {
public:
    explicit ToolbarObserver(Toolbar* toolbar) : m_toolbar(toolbar) {}
    ToolbarObserver(const ToolbarObserver&) = delete;
    ToolbarObserver& operator=(const ToolbarObserver&) = delete;
    virtual ~ToolbarObserver();

    virtual void OnItemClicked(ToolbarItem& item) = 0;
    virtual bool OnItemPressed(ToolbarItem& item) = 0;
    virtual void OnItemEntered(ToolbarItem& item) = 0;
    virtual void OnItemLeft(ToolbarItem& item) = 0;
    virtual bool OnFlyoutPressed(ToolbarItem& item) = 0;
    virtual bool OnItemContextMenu(ToolbarItem& item) = 0;
    virtual void OnItemOverflowChanged(ToolbarItem& item) = 0;
    virtual void OnDockStateChanged() = 0;
    virtual void OnDragFinished() = 0;

    Toolbar* GetToolbar() const { return m_toolbar; }

protected:
    Toolbar* m_toolbar;
};

} // namespace Orbitra
