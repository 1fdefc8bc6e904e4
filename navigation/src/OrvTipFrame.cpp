/*
 * Shows a tool tip as a frameless window around a text browser, first with page 0 and, after a
 * delay, with page 1 added. At most one frame is current, held in s_instance, and the static
 * methods work on it. showText creates or reuses that frame, fills it through showPage and
 * positions it through placeTip. Two timers drive the rest: one turns the page, the other closes
 * and deletes the frame.
 */
#include "svnavui/OrvTipFrame.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace orv {

OrvTipFrame* OrvTipFrame::s_instance = nullptr;

OrvTipFrame::OrvTipFrame(OrvToolTipContent* content, QWidget* parent)
    : QFrame(parent, Qt::ToolTip) {
    // The old frame goes first, and its destructor clears s_instance; only then may the new one
    // register itself.
    delete s_instance;
    s_instance = this;
    setFrameShape(QFrame::Box);

    m_browser = new QTextBrowser(this);
    m_browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_browser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_browser->setTextInteractionFlags(Qt::NoTextInteraction);
    m_browser->setLineWrapMode(QTextEdit::FixedPixelWidth);
    m_browser->setLineWrapColumnOrWidth(kTextWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    // The layout's minimum wins over this, so the frame is always exactly as tall as the text.
    setMaximumHeight(8);

    // Installed on the application, so that eventFilter sees Leave events of other widgets and not
    // just the frame's own.
    qApp->installEventFilter(this);
    if (content) {
        m_content = content;
        showPage(0);
        startPaging();
    }
}

OrvTipFrame::~OrvTipFrame() {
    if (s_instance == this)
        s_instance = nullptr;
}

OrvTipFrame* OrvTipFrame::instance() {
    return s_instance;
}

bool OrvTipFrame::isTipVisible() {
    return s_instance && s_instance->isVisible();
}

OrvToolTipContent* OrvTipFrame::content() {
    return s_instance ? s_instance->m_content.data() : nullptr;
}

void OrvTipFrame::startPaging() {
    if (m_content && m_content->pageCount() > 1)
        m_pageTimer.start(kPageDelayMs, this);
}

// Pages that do not exist are ignored and the present one stays.
void OrvTipFrame::showPage(int page) {
    if (!m_content || !m_content->hasPage(page))
        return;
    m_currentPage = page;
    m_browser->clear();
    // Has to stand between clear(), which drops the document's resources, and setHtml, whose
    // layout needs the image sizes.
    m_content->addResources(m_browser->document());
    m_browser->setHtml(m_content->text(page));
    const QSizeF size = m_browser->document()->size();
    const QSize fixed(int(size.width()), int(size.height()));
    m_browser->setMinimumSize(fixed);
    m_browser->setMaximumSize(fixed);
    // Applies the new browser size to the frame at once, because placeTip measures the frame right
    // afterwards.
    layout()->activate();
    updateGeometry();
}

QScreen* OrvTipFrame::getTipScreen(const QPoint& pos, QWidget* widget) {
    if (QScreen* screen = QGuiApplication::screenAt(pos))
        return screen;
    if (widget && widget->screen())
        return widget->screen();
    return QGuiApplication::primaryScreen();
}

void OrvTipFrame::placeTip(const QPoint& pos, QWidget* widget) {
    // Shown off every screen first so that the frame knows its size.
    move(32768, 32768);
    show();
    m_position = pos;
    QScreen* screen = getTipScreen(pos, widget);
    const QRect r = screen ? screen->geometry() : QRect(0, 0, 0, 0);
    // Normally the tip sits 2 right of and 21 below the point. If it would cross the right edge it
    // flips to the left: with x 1800, width 300 and a screen 1920 wide, 1802 becomes 1498. The
    // bottom edge works the same way with the height.
    QPoint q = pos + QPoint(2, 21);
    const int w = width();
    const int h = height();
    if (q.x() + w > r.x() + r.width())
        q.rx() -= w + 4;
    if (q.y() + h > r.y() + r.height())
        q.ry() -= h + 24;
    // The last clamp wins when the frame does not fit: one wider than the screen keeps its left
    // edge in view, one taller than it keeps its bottom edge.
    if (q.y() < r.y())
        q.setY(r.y());
    if (q.x() + w > r.x() + r.width())
        q.setX(r.x() + r.width() - w);
    if (q.x() < r.x())
        q.setX(r.x());
    if (q.y() + h > r.y() + r.height())
        q.setY(r.y() + r.height() - h);
    move(q);
}

// The position is in the widget's coordinates, or global without a widget. A null rectangle means
// that moving the mouse alone never counts as a change.
bool OrvTipFrame::tipChanged(const QPoint& pos, OrvToolTipContent* content, QWidget* widget) const {
    if (content != m_content.data() || widget != m_widget)
        return true;
    return !m_rect.isNull() && !m_rect.contains(pos);
}

void OrvTipFrame::reuseTip(OrvToolTipContent* content) {
    m_content = content;
    showPage(0);
    startPaging();
}

void OrvTipFrame::showText(const QPoint& pos, OrvToolTipContent* content, QWidget* widget) {
    showText(pos, content, widget, QRect());
}

void OrvTipFrame::showText(const QPoint& pos, OrvToolTipContent* content, QWidget* widget,
                           const QRect& rect) {
    OrvTipFrame* frame = s_instance;
    if (frame) {
        // Null content is the way to ask for the tip to go away, after the usual delay.
        if (!content) {
            hideTip();
            return;
        }
        const QPoint local = widget ? widget->mapFromGlobal(pos) : pos;
        if (!frame->tipChanged(local, content, widget))
            return;
        // Hidden while its content and size change, so that the user does not see the old place
        // with the new text.
        frame->hide();
        frame->reuseTip(content);
    } else {
        if (!content)
            return;
        // No desktop widget on this platform: a parentless tool-tip window is placed on the
        // screen of the point by placeTip.
        frame = new OrvTipFrame(content, nullptr);
    }
    frame->m_widget = widget;
    frame->m_rect = rect;
    frame->placeTip(pos, widget);
    frame->show();
}

void OrvTipFrame::hideTip() {
    if (s_instance)
        s_instance->m_hideTimer.start(kHideDelayMs, s_instance);
}

void OrvTipFrame::hideTipImmediately() {
    if (!s_instance)
        return;
    s_instance->close();
    s_instance->deleteLater();
}

// A Leave event starts the hide delay anew; the event itself is still passed on.
bool OrvTipFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Leave)
        m_hideTimer.start(kHideDelayMs, this);
    return QFrame::eventFilter(watched, event);
}

// Page 1 includes the text of page 0, so the tip grows and has to be placed again from the
// remembered point.
void OrvTipFrame::expand() {
    showPage(1);
    placeTip(m_position, m_widget);
}

// Both timers would repeat, so each is stopped when it fires. The frame is removed with
// deleteLater because it is still handling its own event here.
void OrvTipFrame::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_hideTimer.timerId()) {
        m_hideTimer.stop();
        close();
        deleteLater();
    } else if (event->timerId() == m_pageTimer.timerId()) {
        m_pageTimer.stop();
        if (m_currentPage == 0)
            expand();
    } else {
        QFrame::timerEvent(event);
    }
}

} // namespace orv
