/*
 * Adds a tool button to a line edit, inside or beside the frame, on the left or the right.
 * setButtonPosition is the central step: it gets the size from buttonSize, reserves room through
 * margins or padding, and lets updateButtonGeometry place the button. Changes to the corner radius
 * or the actions run through it again, while a resize only places the button anew. Actions added
 * to the line edit go to the button, which offers them in its drop-down.
 */
#include "svframework/Widgets/LineEditButton.h"

#include <algorithm>

#include <QActionEvent>
#include <QMargins>
#include <QResizeEvent>
#include <QToolButton>

namespace orv {

namespace {

// Room the button needs beside its icon for the drop-down arrow of its actions.
constexpr int kArrowRoom = 8;

} // namespace

struct LineEditButton::Private {
    int cornerRadius = 0;
    QToolButton* button = nullptr;
    ButtonPosition position = RightInside;
    bool buttonVisible = true;
    QMargins margins;
};

LineEditButton::LineEditButton(QWidget* parent) : QLineEdit(parent), d(new Private) {
    init();
}

LineEditButton::LineEditButton(const QString& text, QWidget* parent)
    : QLineEdit(text, parent), d(new Private) {
    init();
}

LineEditButton::~LineEditButton() = default;

void LineEditButton::init() {
    d->button = new QToolButton(this);
    d->button->setCursor(Qt::ArrowCursor);
    d->button->setAutoRaise(true);
    d->button->setPopupMode(QToolButton::MenuButtonPopup);
    d->margins = d->button->contentsMargins();
    // This needs both the button and the stored margins, so it comes after them. Every position is
    // worked out from those margins, so repeated calls do not add up.
    setButtonPosition(RightInside);
    connect(d->button, &QToolButton::clicked, this, &LineEditButton::buttonClicked);
}

int LineEditButton::roundedCornerRadius() const {
    return d->cornerRadius;
}

void LineEditButton::setRoundedCornerRadius(int radius) {
    if (radius < 0 || radius == d->cornerRadius)
        return;
    d->cornerRadius = radius;
    // The radius takes effect only through the style sheet, which setButtonPosition rebuilds. A
    // radius of 0 drops the border rule again.
    setButtonPosition(d->position);
}

QToolButton* LineEditButton::button() const {
    return d->button;
}

QIcon LineEditButton::buttonIcon() const {
    return d->button->icon();
}

void LineEditButton::setButtonIcon(const QIcon& icon) {
    d->button->setIcon(icon);
}

bool LineEditButton::isButtonAutoRaise() const {
    return d->button->autoRaise();
}

void LineEditButton::setButtonAutoRaise(bool autoRaise) {
    d->button->setAutoRaise(autoRaise);
}

LineEditButton::ButtonPosition LineEditButton::buttonPosition() const {
    return d->position;
}

bool LineEditButton::isButtonVisible() const {
    return d->buttonVisible;
}

void LineEditButton::setButtonVisible(bool visible) {
    d->buttonVisible = visible;
    // Position None wins over the flag, so the button stays hidden until a position is set. The
    // room reserved for it does not change here.
    d->button->setVisible(visible && d->position != None);
}

void LineEditButton::setMenu(QMenu* menu) {
    d->button->setMenu(menu);
}

QMenu* LineEditButton::menu() const {
    return d->button->menu();
}

void LineEditButton::buttonSize(int& w, int& s) const {
    // Before the first explicit resize the widget's height is not yet its own.
    const int h = testAttribute(Qt::WA_Resized) ? height() : sizeHint().height();
    // The button is a square that is never higher than the line edit, widened only when it has
    // actions. With a hint of 24 and a height of 20, s is 20 and w is 20, or 28 with actions.
    s = std::min(d->button->sizeHint().width(), h);
    w = d->button->actions().isEmpty() ? s : s + kArrowRoom;
}

void LineEditButton::setButtonPosition(ButtonPosition position) {
    d->position = position;
    int w = 0;
    int s = 0;
    buttonSize(w, s);
    const QMargins& m = d->margins;
    QString sheet = QStringLiteral(" QLineEdit {");
    // Outside positions shrink the contents rectangle, so the frame ends before the button. Inside
    // positions leave the frame at full width and use padding to keep the text from running under
    // the button.
    switch (position) {
    case None:
        setContentsMargins(m);
        break;
    case RightOutside:
        setContentsMargins(m.left(), m.top(), m.right() + w + 4, m.bottom());
        break;
    case RightInside:
        setContentsMargins(m);
        sheet += QStringLiteral(" padding: 2px %1px 2px 2px;").arg(w);
        break;
    case LeftOutside:
        setContentsMargins(m.left() + w + 3, m.top(), m.right(), m.bottom());
        break;
    case LeftInside:
        setContentsMargins(m);
        sheet += QStringLiteral(" padding: 2px 2px 2px %1px;").arg(w);
        break;
    }
    if (d->cornerRadius > 0)
        sheet +=
            QStringLiteral(" border: 1px solid gray; border-radius: %1px;").arg(d->cornerRadius);
    sheet += QStringLiteral(" }");
    // This replaces the whole style sheet of the widget, so rules set on it from elsewhere are
    // lost at the next call.
    setStyleSheet(sheet);
    updateButtonGeometry(w, s);
    update();
}

void LineEditButton::updateButtonGeometry(int w, int h) {
    if (d->position == None) {
        d->button->hide();
        return;
    }
    if (!d->buttonVisible)
        return;
    d->button->show();
    const QRect r = rect();
    switch (d->position) {
    case RightOutside:
        // QRect::right() is the last pixel inside, not the width. At a width of 200 with w at 28,
        // the button covers 169 to 196; the margin of w + 4 ends the frame at 167, if the base
        // margins are 0.
        d->button->setGeometry(r.right() - (w + 2), r.top(), w, h);
        break;
    case RightInside:
        // One pixel is left free above and below, so that the button does not cover the frame.
        d->button->setGeometry(r.right() - w - 1, r.top() + 1, w, h - 2);
        break;
    case LeftOutside:
        d->button->setGeometry(r.left() + 2, r.top(), w, h);
        break;
    case LeftInside:
        d->button->setGeometry(r.left() + 1, r.top() + 1, w, h - 2);
        break;
    case None:
        break;
    }
}

void LineEditButton::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    int w = 0;
    int s = 0;
    buttonSize(w, s);
    updateButtonGeometry(w, s);
}

void LineEditButton::actionEvent(QActionEvent* event) {
    switch (event->type()) {
    case QEvent::ActionAdded:
        // A null before() appends the action, so the button keeps the order of the line edit.
        d->button->insertAction(event->before(), event->action());
        break;
    case QEvent::ActionRemoved:
        d->button->removeAction(event->action());
        break;
    default:
        QLineEdit::actionEvent(event);
        return;
    }
    // The first action widens the button by kArrowRoom and removing the last one narrows it, so
    // the reserved room has to be worked out again.
    setButtonPosition(d->position);
}

} // namespace orv
