// Waiting for pool work: what each mode lets the event loop do meanwhile, the cursor, the
// progress window and the result of a boolean task.

#include <atomic>
#include <thread>

#include <QApplication>
#include <QCursor>
#include <QFutureInterface>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svcore/runtime/Progress.h"
#include "svframework/ProgressDialogEx.h"
#include "svframework/Utils/Async.h"
#include "svtest/Threads.h"

namespace {

using orv::Async;

// What the GUI thread saw from inside a wait: a click on a button made by QtTest, the
// override cursor, and the progress windows that were shown.
struct Inside {
    int clicksSeen = -1;
    int cursorShape = -1;
};

class ShownProgressWindows : public QObject {
public:
    ShownProgressWindows() { qApp->installEventFilter(this); }
    ~ShownProgressWindows() override { qApp->removeEventFilter(this); }
    QList<QPointer<QWidget>> shown;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && object->inherits("orv::ProgressDialogEx"))
            shown.append(QPointer<QWidget>(static_cast<QWidget*>(object)));
        return false;
    }
};

int CurrentCursor() {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor ? cursor->shape() : -1;
}

// Clicks the button from inside the wait (a timer event, which every event-processing mode
// delivers) and then lets the work end: the work cannot end before the loop has turned.
void ClickInsideTheWait(int mode, QPushButton& button, int& clicks, Inside& inside) {
    svtest::Gate workMayEnd;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(&button, Qt::LeftButton);
        inside.clicksSeen = clicks;
        inside.cursorShape = CurrentCursor();
        workMayEnd.open();
    });
    const QFuture<void> work = QtConcurrent::run([&] { workMayEnd.pass(); });
    Async::WatchFuture(work, mode, false, QString());
    EXPECT_TRUE(work.isFinished());
}

TEST(Async, ModeZeroTurnsNoEventLoopWhileWaiting) {
    fwtest::RunIsolated([&] {
        fwtest::App();
        bool timerRan = false;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] { timerRan = true; });
        timer.start();
        std::atomic<bool> worked{false};
        const QFuture<void> work = QtConcurrent::run([&] { worked = true; });
        Async::WatchFuture(work, 0, false, QString());
        EXPECT_TRUE(worked);
        EXPECT_FALSE(timerRan);
        EXPECT_EQ(CurrentCursor(), -1);
        // The timer was due all along: only the wait kept it back.
        QCoreApplication::processEvents();
        EXPECT_TRUE(timerRan);
    });
}

struct ModeCase {
    const char* name;
    int mode;
    int clicksInside; // clicks the button had taken when the wait was still going on
    int cursorInside; // the override cursor during the wait
};

class AsyncModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(AsyncModes, ClickInsideTheWaitAndCursor) {
    fwtest::RunIsolated([&] {
        const ModeCase& c = GetParam();
        fwtest::App();
        QPushButton button(QStringLiteral("Stop"));
        button.show();
        int clicks = 0;
        QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
        Inside inside;
        ClickInsideTheWait(c.mode, button, clicks, inside);
        EXPECT_EQ(inside.clicksSeen, c.clicksInside);
        EXPECT_EQ(inside.cursorShape, c.cursorInside);
        EXPECT_EQ(CurrentCursor(), -1);
        // A click kept back during the wait is delivered afterwards, once.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(clicks, 1);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Async, AsyncModes,
    ::testing::Values(ModeCase{"Mode1KeepsTheClickQueued", 1, 0, Qt::WaitCursor},
                      ModeCase{"Mode3KeepsTheClickQueued", 3, 0, Qt::WaitCursor},
                      ModeCase{"Mode16HandlesTheClick", 16, 1, Qt::BusyCursor}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(Async, ModeOneKeepsClicksOnTheProgressWindowQueuedToo) {
    fwtest::RunIsolated([&] {
        fwtest::App();
        ShownProgressWindows windows;
        svtest::Gate workMayEnd;
        int interruptClicks = 0;
        int seenInside = -1;
        // A task the window shows with a Cancel button, once it has read the tree.
        orv::Progress task(L"Import roads", 10, orv::Progress::AllowCancel, true);
        QTimer::singleShot(0, [&] {
            ASSERT_EQ(windows.shown.size(), 1);
            auto* progress = qobject_cast<orv::ProgressDialogEx*>(windows.shown.front().data());
            ASSERT_NE(progress, nullptr);
            ASSERT_TRUE(QMetaObject::invokeMethod(progress, "updateProgress"));
            auto* cancel = progress->findChild<QToolButton*>(QStringLiteral("toolButtonInterrupt"));
            ASSERT_NE(cancel, nullptr);
            QObject::connect(cancel, &QToolButton::clicked, [&] { ++interruptClicks; });
            QTest::mouseClick(cancel, Qt::LeftButton);
            seenInside = interruptClicks;
            workMayEnd.open();
        });
        const QFuture<void> work = QtConcurrent::run([&] { workMayEnd.pass(); });
        Async::WatchFuture(work, 1, true, QStringLiteral("Importing"));
        EXPECT_EQ(seenInside, 0);
        // The window is gone with the wait, and the click with it.
        ASSERT_EQ(windows.shown.size(), 1);
        EXPECT_TRUE(windows.shown.front().isNull());
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(interruptClicks, 0);
    });
}

TEST(Async, AlreadyFinishedWorkStillMakesAndDropsTheProgressWindow) {
    fwtest::RunIsolated([&] {
        fwtest::App();
        ShownProgressWindows windows;
        QFuture<void> work = QtConcurrent::run([] {});
        work.waitForFinished();
        bool timerRan = false;
        QTimer::singleShot(0, [&] { timerRan = true; });
        Async::WatchFuture(work, 16, true, QStringLiteral("Refreshing"));
        ASSERT_EQ(windows.shown.size(), 1);
        EXPECT_TRUE(windows.shown.front().isNull());
        // Finished work ends the wait before the loop turns once.
        EXPECT_FALSE(timerRan);
        EXPECT_EQ(CurrentCursor(), -1);
        QCoreApplication::sendPostedEvents();
    });
}

TEST(Async, CancelledWorkTurnsNoLoopAndIsWaitedForToTheEnd) {
    fwtest::RunIsolated([&] {
        fwtest::App();
        QFutureInterface<bool> task;
        task.reportStarted();
        task.cancel();
        std::atomic<bool> reachedTheEnd{false};
        bool timerRan = false;
        QTimer::singleShot(0, [&] { timerRan = true; });
        std::thread worker([&] {
            reachedTheEnd = true;
            task.reportFinished();
        });
        // Cancelled before giving a result: false, never a read of a result that is not there.
        EXPECT_FALSE(Async::WatchFuture<bool>(task.future(), 16, false, QString()));
        EXPECT_TRUE(reachedTheEnd);
        EXPECT_FALSE(timerRan);
        worker.join();
        QCoreApplication::sendPostedEvents();
    });
}

struct ResultCase {
    const char* name;
    int mode;
    bool result;
};

class AsyncBoolResult : public ::testing::TestWithParam<ResultCase> {};

TEST_P(AsyncBoolResult, IsTheTasksResult) {
    fwtest::RunIsolated([&] {
        const ResultCase& c = GetParam();
        fwtest::App();
        const bool wanted = c.result;
        const QFuture<bool> work = QtConcurrent::run([wanted] { return wanted; });
        EXPECT_EQ(Async::WatchFuture<bool>(work, c.mode, false, QString()), c.result);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Async, AsyncBoolResult,
    ::testing::Values(ResultCase{"Mode0True", 0, true}, ResultCase{"Mode0False", 0, false},
                      ResultCase{"Mode1True", 1, true}, ResultCase{"Mode16False", 16, false}),
    [](const ::testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.name); });

} // namespace
