// The progress window over the progress tree: what it shows, what its interrupt reaches, and
// the kind of window it is. Refreshes are called by hand; the timer is only checked.

#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svcore/runtime/Progress.h"
#include "svframework/Widgets/ProgressDialogEx.h"

namespace {

using orv::Progress;

TEST(ProgressDialogEx, ShowsTheTreeAndInterruptsWhatAllowsIt) {
    fwtest::RunIsolated([] {
        fwtest::App();
        orv::ProgressDialogEx dialog(QStringLiteral("Importing"), nullptr, false);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.Tree()->topLevelItemCount(), 0);
        EXPECT_FALSE(dialog.InterruptButton()->isEnabled());
        {
            Progress import(L"Import roads", 4, Progress::AllowCancel, true);
            Progress step(L"Read file", 10, Progress::AllowNone, false); // a child of import
            import.updateValue(1);
            step.updateValue(5);
            dialog.Refresh();
            ASSERT_EQ(dialog.Tree()->topLevelItemCount(), 1);
            const QTreeWidgetItem* top = dialog.Tree()->topLevelItem(0);
            EXPECT_EQ(top->text(0), "Import roads");
            EXPECT_EQ(top->text(1), "25 %");
            ASSERT_EQ(top->childCount(), 1);
            EXPECT_EQ(top->child(0)->text(0), "Read file");
            EXPECT_EQ(top->child(0)->text(1), "50 %");
            EXPECT_TRUE(dialog.InterruptButton()->isEnabled());
            QTest::mouseClick(dialog.InterruptButton(), Qt::LeftButton);
            EXPECT_TRUE(import.isInterrupted());
            EXPECT_FALSE(step.isInterrupted());
        }
        // The tasks have ended: the next reading shows nothing.
        dialog.Refresh();
        EXPECT_EQ(dialog.Tree()->topLevelItemCount(), 0);
        {
            Progress fixed(L"Write tiles", 2, Progress::AllowNone, false);
            dialog.Refresh();
            EXPECT_FALSE(dialog.InterruptButton()->isEnabled());
            dialog.Interrupt();
            EXPECT_FALSE(fixed.isInterrupted());
        }
    });
}

TEST(ProgressDialogEx, IsAModalFramelessHalfTransparentWindowOnA250msTimer) {
    fwtest::RunIsolated([] {
        fwtest::App();
        orv::ProgressDialogEx dialog(QStringLiteral("Saving"), nullptr, true);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.isModal());
        EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_NEAR(dialog.windowOpacity(), 0.75, 0.01);
        EXPECT_EQ(dialog.windowTitle(), "Saving");
        EXPECT_TRUE(dialog.RefreshTimer()->isActive());
        EXPECT_EQ(dialog.RefreshTimer()->interval(), 250);
        dialog.close();
        EXPECT_FALSE(dialog.isVisible());
    });
}

} // namespace
