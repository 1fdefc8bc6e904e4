#include "svframework/Widgets/DropDownToolButton.h"

#include <QAction>
#include <QActionEvent>

namespace orv {

namespace {

// The drop-down menu's items: framed when checked, with a soft gradient when checked or under
// the mouse.
const char* const kMenuStyle =
    "QMenu::item { border: none; border-radius: 3px; padding: 5px 30px 5px 20px; "
    "border: 1px solid transparent; margin: 0px }\n"
    "QMenu::item::checked { border-color: palette(highlight); background: qlineargradient(x1: 0, "
    "y1: 0, x2: 0, y2: 1, stop: 0 palette(Light), stop: 1 #A9D3E7) }\n"
    "QMenu::item::selected { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 "
    "palette(Light), stop: 1 #A9D3E7) }";

} // namespace

DropDownToolButton::DropDownToolButton(const QString& caption, QWidget* parent)
    : QToolButton(parent), m_caption(caption) {
    setAutoRaise(true);
    setPopupMode(QToolButton::MenuButtonPopup);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMinimumWidth(50);
    setText(m_caption);
    setStyleSheet(QString::fromLatin1(kMenuStyle));
    connect(this, &QToolButton::triggered, this, &DropDownToolButton::onActionTriggered);
}

DropDownToolButton::~DropDownToolButton() = default;

void DropDownToolButton::onActionTriggered(QAction* action) {
    setDefaultAction(action);
    setText(m_caption);
}

void DropDownToolButton::actionEvent(QActionEvent* event) {
    QToolButton::actionEvent(event);
    if (event->type() == QEvent::ActionAdded && !defaultAction())
        setDefaultAction(event->action());
    // The base shows the default action's text whenever that action changes.
    setText(m_caption);
}

} // namespace orv
