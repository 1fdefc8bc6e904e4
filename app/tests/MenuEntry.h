#pragma once

#include <QAction>
#include <QMenu>
#include <QString>

namespace apptest {

// An entry of a menu by its text, searched through the submenus.
inline QAction* MenuEntry(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction* found = MenuEntry(action->menu(), text))
                return found;
    }
    return nullptr;
}

} // namespace apptest
