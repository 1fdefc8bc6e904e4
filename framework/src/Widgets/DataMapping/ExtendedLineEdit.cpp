/*
 * A line edit that carries tool buttons inside its frame, on the left or the right. m_buttons
 * finds the button of an action and m_order keeps the order of registration; the two must hold the
 * same buttons. refresh() lays them out and reserves their room through the padding. It runs on
 * resize, on show and on a change of side; after other changes, such as a new button text, the
 * caller has to run it.
 */
#include "svframework/Widgets/DataMapping/ExtendedLineEdit.h"

#include <QAction>
#include <QStyleOptionToolButton>
#include <QStylePainter>

OrvToolButton::OrvToolButton(QWidget* parent) : QToolButton(parent) {}

OrvToolButton::~OrvToolButton() = default;

void OrvToolButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Without this flag the style draws no menu arrow; the menu still opens.
    option.features &= ~QStyleOptionToolButton::HasMenu;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

namespace orv {

ExtendedLineEdit::ExtendedLineEdit(QWidget* parent) : QLineEdit(parent) {}

ExtendedLineEdit::~ExtendedLineEdit() = default;

QToolButton* ExtendedLineEdit::registerButton(QAction* action) {
    if (QToolButton* existing = m_buttons.value(action))
        return existing;
    auto* button = new OrvToolButton(this);
    button->setDefaultAction(action);
    // The line edit's I-beam would otherwise show over the buttons.
    button->setCursor(Qt::ArrowCursor);
    button->setAutoRaise(true);
    m_buttons.insert(action, button);
    m_order.append(button);
    return button;
}

void ExtendedLineEdit::unregisterButton(QAction* action) {
    auto it = m_buttons.find(action);
    if (it == m_buttons.end())
        return;
    QToolButton* button = it.value();
    // The button leaves both containers before the delete, so that refresh() cannot reach a dead
    // one. The action is not deleted.
    m_buttons.erase(it);
    m_order.removeAll(button);
    delete button;
}

void ExtendedLineEdit::clearButtons() {
    while (!m_buttons.isEmpty())
        unregisterButton(m_buttons.firstKey());
}

void ExtendedLineEdit::setButtonVisible(QAction* action, bool visible) {
    if (QToolButton* button = m_buttons.value(action))
        button->setVisible(visible);
}

void ExtendedLineEdit::setButtonPosition(EButtonPosition position) {
    m_position = position;
    refresh();
}

void ExtendedLineEdit::refresh() {
    const QRect area = rect();
    int position = m_position == Right ? area.right() : area.x();
    int total = 0;
    // Starts with the button registered last, which gets the place at the edge. Example for Right
    // with a width of 200: area.right() is 199; buttons of 40 and 30 pixels shrink to 30 and 20,
    // so the second goes to x = 179, the first to 149, and the padding becomes 50.
    for (int i = m_order.size() - 1; i >= 0; --i) {
        QToolButton* button = m_order[i];
        // isHidden() is the button's own state; isVisible() would also be false while the line
        // edit is not on screen.
        if (button->isHidden())
            continue;
        button->adjustSize();
        // The tool button's own margins would leave the frame looking crowded.
        const int width = button->width() - 10;
        total += width;
        if (m_position == Right)
            position -= width;
        button->resize(width, area.height());
        button->move(position, area.y());
        if (m_position == Left)
            position += width;
    }
    setStyleSheet(m_position == Right
                      ? QString("QLineEdit { padding: 1px %1px 1px 1px; }").arg(total)
                      : QString("QLineEdit { padding: 1px 1px 1px %1px; }").arg(total));
}

void ExtendedLineEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    refresh();
}

void ExtendedLineEdit::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    refresh();
}

} // namespace orv
