// The rich tooltip window of the navigation component: content pages, placement beside the
// pointer on the screen, paging and hiding driven by timer events the test delivers itself.

#include <memory>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimerEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "NavSupport.h"
#include "svnavui/OrvTipFrame.h"
#include "svnavui/OrvToolTipContent.h"

using orv::OrvTipFrame;
using orv::OrvToolTipContent;

namespace tip_frame_test {

TEST(ToolTipContent, PagesTextAndImages) {
    OrvToolTipContent content;
    EXPECT_TRUE(content.setPage(0, "<p>a</p>"));
    EXPECT_TRUE(content.setPage(1, "<p>b</p>"));
    // An index equal to the page count appends and a lower one replaces. A negative index, or one
    // that would leave a gap, is refused and the count stays as it was.
    EXPECT_FALSE(content.setPage(3, "<p>gap</p>"));
    EXPECT_EQ(content.pageCount(), 2);
    EXPECT_TRUE(content.setPage(2, "<p>c</p>")); // appends
    EXPECT_TRUE(content.setPage(1, "<p>B</p>")); // replaces
    EXPECT_FALSE(content.setPage(-1, "x"));
    EXPECT_EQ(content.pageCount(), 3);
    EXPECT_TRUE(content.hasPage(2));
    EXPECT_FALSE(content.hasPage(3));
    content.setHeader("<h>");
    content.setFooter("</h>");
    EXPECT_EQ(content.text(0), "<h><p>a</p></h>");
    // Pages add up: text(1) is the header, pages 0 and 1, and the footer. An index past the end
    // gives the pages there are.
    EXPECT_EQ(content.text(1), "<h><p>a</p><p>B</p></h>");
    EXPECT_EQ(content.text(9), "<h><p>a</p><p>B</p><p>c</p></h>");

    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QUrl url("tip:picture");
    content.addImage(url, red);
    EXPECT_EQ(content.image(url), red);
    EXPECT_TRUE(content.image(QUrl("tip:none")).isNull());
    QTextDocument document;
    // Registers the image with the document under its URL, so that an img tag naming tip:picture
    // can find it.
    content.addResources(&document);
    EXPECT_EQ(document.resource(QTextDocument::ImageResource, url).value<QImage>(), red);
    content.clear();
    EXPECT_EQ(content.pageCount(), 0);
    // After clear not even the header and footer are left in the text.
    EXPECT_EQ(content.text(0), "");
    EXPECT_TRUE(content.image(url).isNull());
}

// TearDown runs before the members are destroyed, so the frame goes while the fixture's contents
// and widget still exist, and the next test starts without a frame.
class TipFrame : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object has to exist before the screen is asked for and the widget is
        // built.
        navtest::App();
        screen = QGuiApplication::primaryScreen()->geometry();
        one.setPage(0, "<b>Pan</b><p>Moves the view.</p>");
        two.setPage(0, "<b>Orbit</b><p>Turns the view.</p>");
        two.setPage(1, "<p>The expanded text that appears after a pause.</p>");
        widget = std::make_unique<QWidget>();
        widget->setGeometry(0, 0, 200, 200);
    }
    void TearDown() override {
        // Deleting null is a no-op, for tests whose frame is already gone. The check after it
        // shows that a deleted frame no longer counts as the instance.
        delete OrvTipFrame::instance();
        EXPECT_EQ(OrvTipFrame::instance(), nullptr);
    }
    // Sends the timer event straight to the frame, so no test waits for the real 3000 or 300 ms. A
    // failed ASSERT leaves just this helper, not the calling test.
    static void Fire(int timerId) {
        ASSERT_GE(timerId, 0);
        QTimerEvent event(timerId);
        QCoreApplication::sendEvent(OrvTipFrame::instance(), &event);
    }

    // A screen need not begin at (0, 0), so positions near its edges are built from screen.x() and
    // screen.y().
    QRect screen;
    OrvToolTipContent one, two;
    std::unique_ptr<QWidget> widget;
};

TEST_F(TipFrame, OnePageNeverPagesTwoPagesExpandOnce) {
    OrvTipFrame::showText(QPoint(100, 100), &one, widget.get());
    ASSERT_NE(OrvTipFrame::instance(), nullptr);
    EXPECT_TRUE(OrvTipFrame::isTipVisible());
    EXPECT_EQ(OrvTipFrame::content(), &one);
    EXPECT_FALSE(OrvTipFrame::instance()->isPageTimerActive());

    OrvTipFrame::showText(QPoint(100, 100), &two, widget.get());
    OrvTipFrame* frame = OrvTipFrame::instance();
    EXPECT_EQ(OrvTipFrame::content(), &two);
    ASSERT_TRUE(frame->isPageTimerActive());
    EXPECT_EQ(OrvTipFrame::kPageDelayMs, 3000);
    EXPECT_EQ(frame->currentPage(), 0);
    EXPECT_FALSE(frame->browser()->toPlainText().contains("expanded"));
    const int shortHeight = frame->height();
    Fire(frame->pageTimerId());
    EXPECT_EQ(frame->currentPage(), 1);
    // Page 1 is the last, so the timer stops. The browser shows both pages because text(1)
    // includes page 0, and the frame grows accordingly.
    EXPECT_FALSE(frame->isPageTimerActive());
    EXPECT_TRUE(frame->browser()->toPlainText().contains("expanded"));
    EXPECT_TRUE(frame->browser()->toPlainText().contains("Turns the view"));
    EXPECT_GT(frame->height(), shortHeight);
}

TEST_F(TipFrame, NearTheRightAndBottomEdgesItOpensLeftAndAbove) {
    OrvTipFrame::showText(QPoint(100, 100), &one, widget.get());
    OrvTipFrame* frame = OrvTipFrame::instance();
    EXPECT_EQ(frame->pos(), QPoint(102, 121));
    const int w = frame->width();
    const int h = frame->height();
    ASSERT_LT(w + 20, screen.width());

    const QPoint right(screen.x() + screen.width() - 10, screen.y() + 50);
    frame->placeTip(right, widget.get());
    // Ten pixels from the edge there is no room on the right, so x goes back by the width plus 4.
    // A tip 200 wide starts 202 left of the point and ends 2 short of it.
    EXPECT_EQ(frame->x(), right.x() + 2 - (w + 4));
    EXPECT_EQ(frame->y(), right.y() + 21);

    const QPoint bottom(screen.x() + 50, screen.y() + screen.height() - 10);
    frame->placeTip(bottom, widget.get());
    EXPECT_EQ(frame->x(), bottom.x() + 2);
    // Here y goes back by the height plus 24, which puts the tip's lower end 3 pixels above the
    // point.
    EXPECT_EQ(frame->y(), bottom.y() + 21 - (h + 24));
}

TEST_F(TipFrame, OpeningAboveIsClampedToTheTop) {
    // A tip taller than half the screen opened above a point near the middle would leave it.
    OrvToolTipContent tall;
    QString text;
    OrvTipFrame::showText(QPoint(10, 10), &tall, widget.get());
    // Text height depends on the fonts, so lines are added until the frame is more than 40 pixels
    // taller than half the screen. The ASSERTs below catch a loop that ran out or overshot.
    for (int lines = 1; lines < 200; ++lines) {
        text += "<p>line</p>";
        tall.setPage(0, text);
        OrvTipFrame::instance()->showPage(0);
        OrvTipFrame::instance()->adjustSize();
        if (OrvTipFrame::instance()->height() > screen.height() / 2 + 40)
            break;
    }
    OrvTipFrame* frame = OrvTipFrame::instance();
    const int h = frame->height();
    ASSERT_GT(h, screen.height() / 2 + 40);
    ASSERT_LT(h, screen.height());
    const QPoint middle(screen.x() + 50, screen.y() + screen.height() / 2);
    frame->placeTip(middle, widget.get());
    // On a screen 800 high with h = 450 this is 400 + 21 - 474 = -53, above the top, so y is
    // clamped to the screen's start.
    ASSERT_LT(middle.y() + 21 - (h + 24), screen.y()); // would leave the screen
    EXPECT_EQ(frame->y(), screen.y());
}

TEST_F(TipFrame, SameContentInsideTheRectangleChangesNothing) {
    widget->move(0, 0);
    const QRect active(0, 0, 50, 50);
    OrvTipFrame::showText(widget->mapToGlobal(QPoint(10, 10)), &two, widget.get(), active);
    OrvTipFrame* frame = OrvTipFrame::instance();
    const QPoint placed = frame->pos();
    // Turning to page 1 first makes a rebuild noticeable, since a rebuilt frame is back on page 0
    // with its timer running.
    Fire(frame->pageTimerId());
    ASSERT_EQ(frame->currentPage(), 1);

    // The rectangle is in the widget's coordinates while the point is global: (40, 40) lies inside
    // it, (120, 120) below does not.
    OrvTipFrame::showText(widget->mapToGlobal(QPoint(40, 40)), &two, widget.get(), active);
    EXPECT_EQ(OrvTipFrame::instance(), frame);
    EXPECT_EQ(frame->pos(), placed);
    EXPECT_EQ(frame->currentPage(), 1);
    EXPECT_FALSE(frame->isPageTimerActive());

    // Outside the rectangle the same window is rebuilt from page 0.
    OrvTipFrame::showText(widget->mapToGlobal(QPoint(120, 120)), &two, widget.get(), active);
    EXPECT_EQ(OrvTipFrame::instance(), frame);
    EXPECT_EQ(frame->currentPage(), 0);
    EXPECT_TRUE(frame->isPageTimerActive());
    EXPECT_NE(frame->pos(), placed);
}

TEST_F(TipFrame, DestroyedContentLeavesAnEmptyFrame) {
    auto doomed = std::make_unique<OrvToolTipContent>();
    doomed->setPage(0, "<p>first</p>");
    doomed->setPage(1, "<p>second</p>");
    OrvTipFrame::showText(QPoint(100, 100), doomed.get(), widget.get());
    OrvTipFrame* frame = OrvTipFrame::instance();
    // Read before the content dies, so that firing it afterwards plays a timer event that arrives
    // late.
    const int pageTimer = frame->pageTimerId();
    doomed.reset();
    EXPECT_EQ(OrvTipFrame::content(), nullptr);
    Fire(pageTimer);
    EXPECT_FALSE(frame->browser()->toPlainText().contains("second"));
    // With nothing to compare against, new content replaces it in the same window.
    OrvTipFrame::showText(QPoint(100, 100), &one, widget.get());
    EXPECT_EQ(OrvTipFrame::instance(), frame);
    EXPECT_EQ(OrvTipFrame::content(), &one);
}

TEST_F(TipFrame, LeavingOrNullContentHidesAfterThePause) {
    OrvTipFrame::showText(QPoint(100, 100), &one, widget.get());
    OrvTipFrame* frame = OrvTipFrame::instance();
    EXPECT_FALSE(frame->isHideTimerActive());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget.get(), &leave);
    // Leaving the widget just starts the countdown; the tip stays up until the timer fires.
    EXPECT_TRUE(frame->isHideTimerActive());
    EXPECT_EQ(OrvTipFrame::kHideDelayMs, 300);
    EXPECT_TRUE(OrvTipFrame::isTipVisible());
    Fire(frame->hideTimerId());
    EXPECT_FALSE(OrvTipFrame::isTipVisible());
    // Hiding leaves the deletion to a DeferredDelete event. No event loop runs here, so the test
    // delivers it by hand before it expects the instance to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OrvTipFrame::instance(), nullptr);

    // Null content without a frame does nothing; with one it starts the countdown.
    OrvTipFrame::showText(QPoint(100, 100), nullptr, widget.get());
    EXPECT_EQ(OrvTipFrame::instance(), nullptr);
    OrvTipFrame::showText(QPoint(100, 100), &one, widget.get());
    OrvTipFrame::showText(QPoint(100, 100), nullptr, widget.get());
    EXPECT_TRUE(OrvTipFrame::instance()->isHideTimerActive());
    EXPECT_TRUE(OrvTipFrame::isTipVisible());
}

TEST_F(TipFrame, HidingImmediatelyDeletesTheFrame) {
    OrvTipFrame::showText(QPoint(100, 100), &one, widget.get());
    // No timer is fired here: the tip is invisible at once, though the object again waits for its
    // deferred deletion.
    OrvTipFrame::hideTipImmediately();
    EXPECT_FALSE(OrvTipFrame::isTipVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OrvTipFrame::instance(), nullptr);
}

} // namespace tip_frame_test
