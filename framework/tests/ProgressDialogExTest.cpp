// The progress window over the progress tree: the rows it shows and drops at its refreshes,
// the details trees, interrupting by button and by Escape, the busy tree lock, the window's
// looks and its moving and widening by mouse, and a tree changed by worker threads while the
// window reads it. Refreshes are run by hand; the 250 ms timer is only checked.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svcore/runtime/Progress.h"
#include "svframework/ProgressDialogEx.h"
#include "svframework/Widgets/ProgressBarEx.h"
#include "svtest/LogCapture.h"
#include "svtest/Threads.h"

namespace progress_dialog_ex_test {

using orv::Progress;
using orv::ProgressBarEx;

class Window : public orv::ProgressDialogEx {
public:
    explicit Window(bool show = false, const QString& title = QStringLiteral("Importing"))
        : ProgressDialogEx(title, nullptr, show) {}
    using ProgressDialogEx::progressInterrupted;
    using ProgressDialogEx::updateProgress;

    // The rows as laid out, top first.
    std::vector<ProgressBarEx*> rows() const {
        std::vector<ProgressBarEx*> out;
        auto* layout = findChild<QVBoxLayout*>(QStringLiteral("layoutProgressItems"));
        for (int i = 0; layout && i < layout->count(); ++i)
            out.push_back(qobject_cast<ProgressBarEx*>(layout->itemAt(i)->widget()));
        return out;
    }
    QGroupBox* box() const { return findChild<QGroupBox*>(QStringLiteral("groupBoxProgress")); }
};

QTreeWidget* TreeOf(ProgressBarEx* row) {
    return qobject_cast<QTreeWidget*>(row->expandedWidget());
}

void PressKey(QWidget& widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
}

void SendMouse(QWidget& widget, QEvent::Type type, const QPoint& local, Qt::MouseButton button,
               Qt::MouseButtons held) {
    QMouseEvent event(type, local, widget.mapToGlobal(local), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

TEST(ProgressDialogEx, IsAModalFramelessHalfTransparentWindowOnA250msTimer) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Window dialog(true, QStringLiteral("Saving"));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.isModal());
        EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_NEAR(dialog.windowOpacity(), 0.75, 0.01);
        EXPECT_EQ(dialog.windowTitle(), "Progress...");
        EXPECT_EQ(dialog.progressTitle(), "Saving");
        EXPECT_EQ(dialog.findChild<QLabel*>("labelProgressTitle")->text(), "Saving");
        dialog.setProgressTitle(QStringLiteral("Saving tiles"));
        EXPECT_EQ(dialog.progressTitle(), "Saving tiles");
        auto* timer = dialog.findChild<QTimer*>();
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 250);
        EXPECT_TRUE(dialog.box()->isHidden());
        EXPECT_NE(dialog.findChild<QLabel*>("labelProgressMovie")->movie(), nullptr);

        // The mouse over the window makes it opaque.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(&dialog, &enter);
        EXPECT_NEAR(dialog.windowOpacity(), 1.0, 0.01);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&dialog, &leave);
        EXPECT_NEAR(dialog.windowOpacity(), 0.75, 0.01);

        // Rounded corners: the painted window masks its corners off.
        dialog.grab();
        EXPECT_FALSE(dialog.mask().contains(QPoint(0, 0)));
        EXPECT_TRUE(dialog.mask().contains(dialog.rect().center()));

        // Escape never closes it.
        PressKey(dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        dialog.close();
        EXPECT_FALSE(dialog.isVisible());
    });
}

struct TotalCase {
    int64_t total;
    int barMaximum;
    bool percentShown;
    int64_t value = 0; // work done, for totals of 2 or more
    int barValue = 0;
};

TEST(ProgressDialogEx, ARowPerUnfinishedTopLevelNodeWithABusyBarForTotalsBelowTwo) {
    // Totals beyond the bar's int are halved, both ends alike.
    const std::vector<TotalCase> cases = {{0, 0, false},
                                          {1, 0, false},
                                          {2, 2, true, 1, 1},
                                          {40, 40, true, 1, 1},
                                          {3000000000, 1500000000, true, 2000000000, 1000000000}};
    fwtest::RunIsolated([&] {
        fwtest::App();
        for (const TotalCase& c : cases) {
            SCOPED_TRACE(c.total);
            Window dialog;
            EXPECT_FALSE(dialog.isVisible());
            Progress task(L"Import roads", c.total, Progress::AllowNone, true);
            if (c.total >= 2)
                task.updateValue(c.value);
            dialog.updateProgress();
            // A hidden window shows itself at the first refresh that updates a row.
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_FALSE(dialog.box()->isHidden());
            ASSERT_EQ(dialog.rows().size(), 1u);
            ProgressBarEx* row = dialog.rows().front();
            EXPECT_EQ(row->minimum(), 0);
            EXPECT_EQ(row->maximum(), c.barMaximum);
            EXPECT_EQ(row->progressBar()->isTextVisible(), c.percentShown);
            EXPECT_EQ(row->description(), "Import roads");
            EXPECT_FALSE(row->isExpanderButtonVisible()); // no children
            if (c.total >= 2) {
                EXPECT_EQ(row->value(), c.barValue);
            }
        }
    });
}

TEST(ProgressDialogEx, DetailsShowPercentagesAndAMovingMarkerAndDropLeftNodes) {
    const std::vector<QString> markers = {"##      ", "  ##    ", "    ##  ", "      ##",
                                          "##      "};
    fwtest::RunIsolated([&] {
        fwtest::App();
        Window dialog;
        Progress task(L"Import", 10, Progress::AllowNone, true);
        auto* counted = new Progress(L"Read file", 3, Progress::AllowNone, true);
        counted->updateValue(1);
        Progress* open = new Progress(L"Parse", 0, Progress::AllowNone, true); // child of counted
        std::vector<QString> seen;
        for (size_t i = 0; i < markers.size(); ++i) {
            dialog.updateProgress();
            ASSERT_EQ(dialog.rows().size(), 1u);
            QTreeWidget* tree = TreeOf(dialog.rows().front());
            ASSERT_NE(tree, nullptr);
            ASSERT_EQ(tree->topLevelItemCount(), 1);
            QTreeWidgetItem* top = tree->topLevelItem(0);
            ASSERT_EQ(top->childCount(), 1);
            seen.push_back(top->child(0)->text(0));
            if (i == 0) {
                EXPECT_EQ(tree->objectName(), "ProgressTree");
                EXPECT_EQ(tree->columnCount(), 2);
                EXPECT_EQ(tree->headerItem()->text(0), "");
                EXPECT_EQ(tree->headerItem()->text(1), "Details");
                EXPECT_EQ(top->text(0), "      33%");
                EXPECT_EQ(top->text(1), "Read file");
                EXPECT_EQ(top->data(0, Qt::UserRole).value<Progress*>(), counted);
                EXPECT_EQ(top->child(0)->text(1), "Parse");
                EXPECT_STREQ(top->data(0, Qt::UserRole).typeName(), "orv::Progress*");
                EXPECT_TRUE(dialog.rows().front()->isExpanderButtonVisible());
            }
        }
        EXPECT_EQ(seen, markers);
        // The nodes leave in order; their tree rows follow at the next refresh.
        delete open;
        dialog.updateProgress();
        QTreeWidget* tree = TreeOf(dialog.rows().front());
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
        counted->updateValue(3);
        dialog.updateProgress();
        EXPECT_EQ(tree->topLevelItem(0)->text(0), "     100%");
        delete counted;
        dialog.updateProgress();
        EXPECT_EQ(tree->topLevelItemCount(), 0);
        EXPECT_FALSE(dialog.rows().front()->isExpanderButtonVisible());
    });
}

TEST(ProgressDialogEx, ADetailRowLeavesWithEverythingBeneathIt) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Window dialog;
        Progress task(L"Import", 10, Progress::AllowNone, true);
        Progress* middle = new Progress(L"Layer", 4, Progress::AllowNone, true);
        Progress* leaf = nullptr;
        {
            // A grandchild made on another thread under the middle node.
            svtest::OnThreads(1, [&](int) {
                Progress::ThreadContext under(*middle);
                leaf = new Progress(L"Tile", 2, Progress::AllowNone, true);
            });
        }
        dialog.updateProgress();
        QTreeWidget* tree = TreeOf(dialog.rows().front());
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
        // Out of order: the leaf moves up under the task, the middle row goes with its subtree.
        svtest::LogCapture log;
        delete middle;
        dialog.updateProgress();
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->text(1), "Tile");
        EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
        delete leaf;
    });
}

TEST(ProgressDialogEx, FinishedAndDestroyedNodesLeaveAtTheRefreshesThatSeeIt) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Window dialog;
        auto* first = new Progress(L"First", 5, Progress::AllowNone, true);
        delete first; // never shown
        Progress* older = nullptr;
        Progress* newer = nullptr;
        {
            // Two top-level nodes: made on two threads, so neither is the other's child.
            older = new Progress(L"Older", 5, Progress::AllowCancel, true);
            svtest::OnThreads(
                1, [&](int) { newer = new Progress(L"Newer", 5, Progress::AllowStop, true); });
        }
        dialog.updateProgress();
        auto rows = dialog.rows();
        ASSERT_EQ(rows.size(), 2u);
        // The set is ordered by address; the row made later sits on top.
        const bool olderFirst = older < newer;
        EXPECT_EQ(rows[0]->description(), olderFirst ? "Newer" : "Older");
        EXPECT_EQ(rows[1]->description(), olderFirst ? "Older" : "Newer");
        // Escape with two rows does nothing.
        PressKey(dialog, Qt::Key_Escape);
        EXPECT_FALSE(older->isInterrupted());
        EXPECT_FALSE(newer->isInterrupted());

        // Finished but alive: the row goes at the next refresh.
        older->finish();
        dialog.updateProgress();
        ASSERT_EQ(dialog.rows().size(), 1u);
        EXPECT_EQ(dialog.rows()[0]->description(), "Newer");

        // The last node goes: an empty root set leaves the rows as they are...
        delete older;
        delete newer;
        dialog.updateProgress();
        ASSERT_EQ(dialog.rows().size(), 1u);
        EXPECT_EQ(dialog.rows()[0]->description(), "Newer");
        // The row outlives its node: interrupting it must not reach the dead node.
        PressKey(dialog, Qt::Key_Escape);
        emit dialog.rows()[0]->interrupted();
        // ...until a refresh finds another top-level node.
        Progress next(L"Next", 5, Progress::AllowNone, true);
        dialog.updateProgress();
        ASSERT_EQ(dialog.rows().size(), 1u);
        EXPECT_EQ(dialog.rows()[0]->description(), "Next");
    });
}

struct InterruptCase {
    Progress::AllowedInterrupt mode;
    bool buttonShown;
    QString buttonText;
    bool connected;
    QString suffix;
};

TEST(ProgressDialogEx, EscapeAndTheRowButtonInterruptTheSubtreeWhereAllowed) {
    const std::vector<InterruptCase> cases = {
        {Progress::AllowNone, false, QString(), false, QString()},
        {Progress::AllowStop, true, QStringLiteral("Stop"), true, QStringLiteral(" (Stopping)")},
        {Progress::AllowCancel, true, QStringLiteral("Cancel"), true,
         QStringLiteral(" (Cancelling)")},
    };
    fwtest::RunIsolated([&] {
        fwtest::App();
        for (const InterruptCase& c : cases) {
            for (const bool byKey : {true, false}) {
                SCOPED_TRACE(std::to_string(c.mode) + (byKey ? " by Escape" : " by button"));
                Window dialog;
                Progress task(L"Import", 10, c.mode, true);
                Progress step(L"Read", 10, Progress::AllowCancel, true);
                Progress fixed(L"Write", 10, Progress::AllowNone, true);
                dialog.updateProgress();
                ASSERT_EQ(dialog.rows().size(), 1u);
                ProgressBarEx* row = dialog.rows().front();
                EXPECT_EQ(row->isInterruptButtonVisible(), c.buttonShown);
                if (c.buttonShown) {
                    EXPECT_EQ(row->interruptButtonText(), c.buttonText);
                }
                if (byKey) {
                    PressKey(dialog, Qt::Key_Escape);
                } else {
                    emit row->interrupted();
                }
                const bool allowed = c.mode != Progress::AllowNone;
                EXPECT_EQ(task.isInterrupted(), allowed);
                // Escape interrupts the one row's subtree whatever the row's own mode.
                EXPECT_EQ(step.isInterrupted(), byKey || allowed);
                EXPECT_FALSE(fixed.isInterrupted());
                dialog.updateProgress();
                EXPECT_EQ(row->description(), "Import" + c.suffix);
                EXPECT_EQ(row->isInterrupted(), allowed);
                // A row that cannot interrupt is not connected to the window at all.
                EXPECT_EQ(QObject::disconnect(row, &ProgressBarEx::interrupted, &dialog, nullptr),
                          c.connected);
            }
        }
    });
}

TEST(ProgressDialogEx, ABusyTreeLockIsLoggedAndTriedAgain) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Window dialog;
        Progress task(L"Import", 10, Progress::AllowCancel, true);
        svtest::LogCapture log;
        ASSERT_TRUE(Progress::LockProgressInfo());
        dialog.updateProgress();
        Progress::UnlockProgressInfo();
        EXPECT_TRUE(dialog.rows().empty());
        EXPECT_FALSE(dialog.isVisible());
        const std::vector<std::string> warnings = log.warnings();
        ASSERT_EQ(warnings.size(), 2u);
        EXPECT_EQ(warnings[0], "Progress info already locked");
        EXPECT_EQ(warnings[1], "ProgressDialogEx::updateProgress() : Unable to lock progress info");

        // The next tick tries again.
        dialog.updateProgress();
        ASSERT_EQ(dialog.rows().size(), 1u);
        ProgressBarEx* row = dialog.rows().front();

        // An interrupt that meets a busy lock is dropped; the button stays for another try.
        ASSERT_TRUE(Progress::LockProgressInfo());
        dialog.progressInterrupted(row);
        Progress::UnlockProgressInfo();
        EXPECT_FALSE(task.isInterrupted());
        EXPECT_EQ(log.errors(), std::vector<std::string>{
                                    "ProgressDialogEx::progressInterrupted() : Unable to lock "
                                    "progress info"});
        auto* button = row->findChild<QToolButton*>("toolButtonInterrupt");
        EXPECT_TRUE(button->isEnabled());
        button->click();
        EXPECT_TRUE(task.isInterrupted());
        dialog.updateProgress();
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(row->description(), "Import (Cancelling)");
    });
}

TEST(ProgressDialogEx, DraggingNearTheRightEdgeWidensElsewhereMoves) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Window dialog(true);
        dialog.move(100, 100);
        const QPoint start = dialog.pos();

        // Away from the edge: the window follows the mouse.
        const QPoint inside(20, 10);
        SendMouse(dialog, QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
        SendMouse(dialog, QEvent::MouseMove, inside + QPoint(30, 15), Qt::NoButton, Qt::LeftButton);
        SendMouse(dialog, QEvent::MouseButtonRelease, inside + QPoint(30, 15), Qt::LeftButton,
                  Qt::NoButton);
        EXPECT_EQ(dialog.pos(), start + QPoint(30, 15));

        // Within 8 pixels of the right edge: the width follows the mouse, at least 400.
        const int height = dialog.height();
        const QPoint edge(dialog.rect().right() - 3, 10);
        SendMouse(dialog, QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
        SendMouse(dialog, QEvent::MouseMove, QPoint(480, 10), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(dialog.width(), 480);
        SendMouse(dialog, QEvent::MouseMove, QPoint(100, 10), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(dialog.width(), 400);
        // Never wider than the form allows.
        SendMouse(dialog, QEvent::MouseMove, QPoint(900, 10), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(dialog.width(), 600);
        SendMouse(dialog, QEvent::MouseMove, QPoint(450, 10), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(dialog.width(), 450);
        EXPECT_EQ(dialog.height(), height);
        SendMouse(dialog, QEvent::MouseButtonRelease, QPoint(450, 10), Qt::LeftButton,
                  Qt::NoButton);
        // Released: moving does not drag any more.
        SendMouse(dialog, QEvent::MouseMove, QPoint(300, 10), Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(dialog.width(), 450);
        EXPECT_EQ(dialog.pos(), start + QPoint(30, 15));
        // The cursor tells the band at the edge from the rest.
        SendMouse(dialog, QEvent::MouseMove, QPoint(dialog.rect().right() - 2, 10), Qt::NoButton,
                  Qt::NoButton);
        EXPECT_EQ(dialog.cursor().shape(), Qt::SizeHorCursor);
        SendMouse(dialog, QEvent::MouseMove, QPoint(50, 10), Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(dialog.cursor().shape(), Qt::ArrowCursor);
    });
}

// Worker threads make, change, finish and drop nested nodes while the window reads and
// interrupts the tree; the sanitizers watch for a node touched after its end.
TEST(ProgressDialogEx, WorkerThreadsChangeTheTreeWhileTheWindowReadsIt) {
    constexpr int kWorkers = 4;
    constexpr int kRounds = 60;
    fwtest::RunIsolated([&] {
        fwtest::App();
        Window dialog;
        std::atomic<int> running{kWorkers};
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w) {
            workers.emplace_back([&running, w] {
                for (int round = 0; round < kRounds; ++round) {
                    Progress task(L"Task " + std::to_wstring(w), 6,
                                  w % 2 ? Progress::AllowCancel : Progress::AllowStop, true);
                    for (int step = 0; step < 3; ++step) {
                        Progress part(L"Part", step, Progress::AllowCancel, true);
                        {
                            Progress leaf(L"Leaf", 2, Progress::AllowNone, true);
                            leaf.updateValue(1);
                            task.updateDescription(L"Task " + std::to_wstring(w) + L" step " +
                                                   std::to_wstring(step));
                            leaf.finish();
                        }
                        if (!part.updateValue(step) || !task.updateValue(2 * step + 1))
                            break;
                    }
                    if (round % 3 == 0)
                        task.finish();
                }
                --running;
            });
        }
        int refreshes = 0;
        while (running.load() > 0 || refreshes < 10) {
            dialog.updateProgress();
            const auto rows = dialog.rows();
            if (rows.size() == 1)
                PressKey(dialog, Qt::Key_Escape);
            else if (!rows.empty() && refreshes % 5 == 0)
                dialog.progressInterrupted(rows.back());
            ++refreshes;
        }
        for (auto& worker : workers)
            worker.join();
        // Every node is gone; a refresh with an empty tree keeps what it showed, and one more
        // node clears the rest.
        Progress last(L"Last", 2, Progress::AllowNone, true);
        dialog.updateProgress();
        ASSERT_EQ(dialog.rows().size(), 1u);
        EXPECT_EQ(dialog.rows().front()->description(), "Last");
    });
}

} // namespace progress_dialog_ex_test
