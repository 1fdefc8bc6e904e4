#pragma once

#include <QBasicTimer>
#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include "svnavui/OrvToolTipContent.h"
#include "svnavui/SvNavUiExport.h"

class QScreen;
class QTextBrowser;

namespace orv {

// The one window that shows rich navigation tooltips beside the pointer: the short form
// first, the expanded form after a pause, hidden shortly after the pointer leaves.
class SVNAVUI_EXPORT OrvTipFrame : public QFrame {
public:
    static constexpr int kPageDelayMs = 3000;
    static constexpr int kHideDelayMs = 300;
    static constexpr int kTextWidth = 420;

    OrvTipFrame(OrvToolTipContent* content, QWidget* parent);
    ~OrvTipFrame() override;

    // Shows, replaces or (null content) hides the tip at a global point. While the active
    // rectangle (widget coordinates) is not null the tip stays as long as the point is inside.
    static void showText(const QPoint& pos, OrvToolTipContent* content, QWidget* widget,
                         const QRect& rect);
    static void showText(const QPoint& pos, OrvToolTipContent* content, QWidget* widget);
    static void hideTip();
    static void hideTipImmediately();
    static OrvTipFrame* instance();
    static bool isTipVisible();
    static OrvToolTipContent* content();

    void showPage(int page);
    void placeTip(const QPoint& pos, QWidget* widget);
    bool tipChanged(const QPoint& pos, OrvToolTipContent* content, QWidget* widget) const;

    int currentPage() const { return m_currentPage; }
    bool isPageTimerActive() const { return m_pageTimer.isActive(); }
    bool isHideTimerActive() const { return m_hideTimer.isActive(); }
    int pageTimerId() const { return m_pageTimer.timerId(); }
    int hideTimerId() const { return m_hideTimer.timerId(); }
    QTextBrowser* browser() const { return m_browser; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    static QScreen* getTipScreen(const QPoint& pos, QWidget* widget);
    void reuseTip(OrvToolTipContent* content);
    void startPaging();
    void expand();

    QPointer<OrvToolTipContent> m_content;
    QPoint m_position;
    QWidget* m_widget = nullptr;
    QRect m_rect;
    QBasicTimer m_hideTimer;
    QBasicTimer m_pageTimer;
    int m_currentPage = 0;
    QTextBrowser* m_browser = nullptr;

    static OrvTipFrame* s_instance;
};

} // namespace orv
