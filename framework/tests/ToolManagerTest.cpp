// The tool stack of a view: pushing, popping, the default tool, one-shot tools, the refused
// pushes with their log lines, and the input the current tool gets.

#include <memory>
#include <string>
#include <vector>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "svframework/IView.h"
#include "svframework/Tools/Tool.h"
#include "svframework/Tools/ToolManager.h"
#include "svtest/LogCapture.h"

namespace tool_manager_test {

// A view that is nothing but an address.
class NoView : public orv::IView {
public:
    void SetFocus(bool) override {}
    bool HasFocus() const override { return false; }
    void SetVisible(bool) override {}
    bool IsVisible() const override { return true; }
    void Update(int, int, int, int) override {}
    void Update() override {}
    orv::ToolManager* GetToolManager() const override { return nullptr; }
    orv::VeskGraphicsContext* GetGC() const override { return nullptr; }
    void FlyTo(const orv::Vec<3, float>&, const orv::Vec<3, float>&) override {}
};

// Writes its suspensions, views and input into a journal shared by all tools of a test.
class RecordingTool : public orv::Tool {
public:
    RecordingTool(std::string n, std::vector<std::string>* j, bool oneShot = false)
        : name(std::move(n)), journal(j), m_oneShot(oneShot) {
        connect(this, &orv::Tool::viewDetached, [this] { note("detached"); });
    }
    void setSuspended(bool s) override {
        Tool::setSuspended(s);
        note(s ? "suspend" : "resume");
    }
    bool isOneShot() override { return m_oneShot; }
    bool OnMouseButtonDown(QMouseEvent*) override {
        note("press");
        return consumes;
    }
    bool OnKeyDown(QKeyEvent*) override {
        note("key");
        return consumes;
    }
    void OnViewShown() override { note("shown"); }
    void note(const std::string& what) { journal->push_back(name + " " + what); }

    std::string name;
    std::vector<std::string>* journal;
    bool consumes = true;

private:
    bool m_oneShot;
};

class ToolStack : public ::testing::Test {
protected:
    std::vector<std::string> journal;
    NoView view;
    orv::ToolManager tools{&view};
    RecordingTool a{"A", &journal}, b{"B", &journal}, c{"C", &journal};
    RecordingTool shot{"S", &journal, true};

    // The stack from the bottom, by name.
    std::string stack() {
        std::string out;
        for (int i = 0; i < tools.StackCount(); ++i)
            out += static_cast<RecordingTool*>(tools.ToolAt(i))->name;
        return out;
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(journal);
        return out;
    }
};

using Journal = std::vector<std::string>;

TEST_F(ToolStack, ANewToolIsSuspendedWithoutAViewAndPushingAttachesAndResumesIt) {
    EXPECT_TRUE(a.suspended());
    EXPECT_EQ(a.view(), nullptr);
    EXPECT_EQ(a.beginDragButton(), Qt::LeftButton);
    EXPECT_EQ(a.beginDragModifiers(), Qt::NoModifier);
    EXPECT_FALSE(a.isOneShot());
    ASSERT_TRUE(tools.PushTool(&a, false));
    EXPECT_EQ(a.view(), &view);
    EXPECT_FALSE(a.suspended());
    ASSERT_TRUE(tools.PushTool(&b, false));
    // Only the current tool runs.
    EXPECT_TRUE(a.suspended());
    EXPECT_FALSE(b.suspended());
    EXPECT_EQ(take(), (Journal{"A resume", "A suspend", "B resume"}));
    EXPECT_EQ(tools.PopTool(), &b);
    EXPECT_EQ(b.view(), nullptr);
    EXPECT_TRUE(b.suspended());
    EXPECT_FALSE(a.suspended());
    EXPECT_EQ(take(), (Journal{"B suspend", "B detached", "A resume"}));
    // A popped tool can be pushed again.
    EXPECT_TRUE(tools.PushTool(&b, false));
    EXPECT_EQ(stack(), "AB");
}

TEST_F(ToolStack, AttachingTheSameViewChangesNothingAndNullIsRefused) {
    NoView other;
    EXPECT_FALSE(a.attachView(nullptr));
    EXPECT_TRUE(a.attachView(&view));
    take();
    EXPECT_TRUE(a.attachView(&view));
    EXPECT_EQ(take(), Journal{});
    // Another view: detached from the first, then resumed on the second.
    EXPECT_TRUE(a.attachView(&other));
    EXPECT_EQ(a.view(), &other);
    EXPECT_EQ(take(), (Journal{"A suspend", "A detached", "A resume"}));
    // Detaching without a view does nothing.
    a.detachView();
    take();
    a.detachView();
    EXPECT_EQ(take(), Journal{});
}

TEST_F(ToolStack, ThePositionsOfTheStackCountFromTheBottom) {
    tools.PushTool(&a, false);
    tools.PushTool(&b, false);
    EXPECT_EQ(tools.ToolAt(0), &a);
    EXPECT_EQ(tools.ToolAt(1), &b);
    EXPECT_EQ(tools.ToolAt(-1), nullptr);
    EXPECT_EQ(tools.ToolAt(tools.StackCount()), nullptr);
    EXPECT_EQ(tools.CurrentTool(), &b);
    EXPECT_TRUE(tools.ContainsTool(&a));
    EXPECT_FALSE(tools.ContainsTool(&c));
    EXPECT_EQ(tools.View(), &view);
}

TEST_F(ToolStack, RefusedPushesLogTheirErrorAndChangeNothing) {
    const std::string onStack =
        "ToolManager::PushTool : Pushing tool already on stack not allowed.";
    const std::string defaultOver =
        "ToolManager::PushTool : Pushing default tool onto non-empty tool stack not allowed.";
    {
        // The current tool again.
        svtest::LogCapture log;
        tools.PushTool(&a, false);
        tools.PushTool(&b, false);
        take();
        EXPECT_FALSE(tools.PushTool(&b, false));
        // A tool buried under others.
        EXPECT_FALSE(tools.PushTool(&a, false));
        EXPECT_EQ(log.errors(), (std::vector<std::string>{onStack, onStack}));
        EXPECT_EQ(stack(), "AB");
        EXPECT_EQ(take(), Journal{});
    }
    {
        // The default tool over other tools; onto an empty stack it goes.
        svtest::LogCapture log;
        tools.PopAllTools();
        EXPECT_EQ(tools.StackCount(), 0);
        tools.SetDefaultTool(&c);
        EXPECT_EQ(stack(), "C");
        tools.PushTool(&a, false);
        take();
        EXPECT_FALSE(tools.PushTool(&c, false));
        EXPECT_EQ(log.errors(), std::vector<std::string>{defaultOver});
        EXPECT_EQ(stack(), "CA");
        EXPECT_EQ(take(), Journal{});
    }
    // Null, or a manager without a view.
    EXPECT_FALSE(tools.PushTool(nullptr, false));
    orv::ToolManager viewless(nullptr);
    EXPECT_FALSE(viewless.PushTool(&b, false));
    EXPECT_EQ(viewless.StackCount(), 0);
}

TEST_F(ToolStack, TheDefaultToolStaysWhenEverythingAboveIsPopped) {
    tools.SetDefaultTool(&a);
    EXPECT_EQ(stack(), "A");
    EXPECT_EQ(tools.DefaultTool(), &a);
    // Alone it is never popped.
    EXPECT_EQ(tools.PopTool(), nullptr);
    tools.PopAllTools();
    EXPECT_EQ(stack(), "A");
    EXPECT_EQ(tools.StackCount(), 1);
    tools.PushTool(&b, false);
    tools.PushTool(&c, false);
    take();
    tools.PopAllTools();
    EXPECT_EQ(stack(), "A");
    EXPECT_FALSE(a.suspended());
    EXPECT_EQ(take(), (Journal{"C suspend", "C detached", "B resume", "B suspend", "B detached",
                               "A resume"}));
}

TEST_F(ToolStack, ActivatingLeavesTheToolOverTheDefaultTool) {
    tools.SetDefaultTool(&a);
    tools.PushTool(&b, false);
    tools.ActivateTool(&c);
    EXPECT_EQ(stack(), "AC");
    // The current tool again changes nothing.
    take();
    tools.ActivateTool(&c);
    EXPECT_EQ(take(), Journal{});
    tools.ActivateTool(nullptr);
    EXPECT_EQ(stack(), "AC");
    // The default tool pops every other.
    tools.ActivateTool(&a);
    EXPECT_EQ(stack(), "A");
    EXPECT_FALSE(a.suspended());
    // A one-shot tool is pushed as one.
    tools.ActivateTool(&shot);
    EXPECT_EQ(stack(), "AS");
    emit shot.actionFinished(&shot);
    EXPECT_EQ(stack(), "A");
}

TEST_F(ToolStack, ActivatingTheCurrentOneShotToolKeepsItsConnections) {
    tools.SetDefaultTool(&a);
    tools.ActivateTool(&shot);
    tools.ActivateTool(&shot);
    EXPECT_EQ(stack(), "AS");
    emit shot.actionCanceled(&shot);
    EXPECT_EQ(stack(), "A");
}

TEST_F(ToolStack, AFinishedOneShotToolReturnsTheViewToTheToolBelowOrTheDefault) {
    tools.SetDefaultTool(&a);
    tools.PushTool(&b, false);
    tools.PushTool(&shot, true);
    take();
    emit shot.actionCanceled(&shot);
    EXPECT_EQ(stack(), "AB");
    EXPECT_FALSE(b.suspended());
    EXPECT_EQ(take(), (Journal{"S suspend", "S detached", "B resume"}));
    // Alone on the stack: popping it brings the default tool back.
    RecordingTool lone("L", &journal, true);
    orv::ToolManager fresh(&view);
    fresh.PushTool(&lone, true);
    RecordingTool d("D", &journal);
    fresh.SetDefaultTool(&d);
    EXPECT_EQ(fresh.StackCount(), 1) << "the stack was not empty: the default waits";
    emit lone.actionFinished(&lone);
    EXPECT_EQ(fresh.CurrentTool(), &d);
    EXPECT_FALSE(d.suspended());
    // The protected pop takes the default tool away for good.
    struct Opened : orv::ToolManager {
        using ToolManager::PopTool;
        using ToolManager::ToolManager;
    } opened(&view);
    opened.SetDefaultTool(&c);
    EXPECT_EQ(opened.PopTool(false), &c);
    EXPECT_EQ(opened.StackCount(), 0);
    opened.PushTool(&lone, true);
    emit lone.actionFinished(&lone);
    EXPECT_EQ(opened.CurrentTool(), &c) << "the public pop pushes the default again";
}

TEST_F(ToolStack, AOneShotToolThatIsNoLongerCurrentIsLoggedAndLeftOnTheStack) {
    svtest::LogCapture log;
    tools.PushTool(&shot, true);
    tools.PushTool(&b, false);
    emit shot.actionFinished(&shot);
    EXPECT_EQ(stack(), "SB");
    EXPECT_EQ(log.warnings(),
              std::vector<std::string>{"ToolManager::OneShotToolFinished : One-shot tool finished "
                                       "but is no longer the current tool."});
    // A tool pushed as an ordinary one is not popped by its signals.
    tools.PopTool();
    tools.PushTool(&c, false);
    emit c.actionFinished(&c);
    EXPECT_EQ(stack(), "SC");
}

TEST_F(ToolStack, ChangingTheDefaultTool) {
    tools.SetDefaultTool(&a);
    take();
    // The old default is current: it leaves, the new one comes.
    QSignalSpy detached(&a, &orv::Tool::viewDetached);
    EXPECT_TRUE(tools.SetDefaultTool(&b));
    EXPECT_EQ(stack(), "B");
    EXPECT_EQ(detached.count(), 1);
    EXPECT_EQ(a.view(), nullptr);
    EXPECT_EQ(b.view(), &view);
    EXPECT_FALSE(b.suspended());
    EXPECT_EQ(take(), (Journal{"A suspend", "A detached", "B resume"}));
    // The same again: nothing.
    EXPECT_TRUE(tools.SetDefaultTool(&b));
    EXPECT_EQ(take(), Journal{});
    // A buried default stays as an ordinary tool; the new default waits for an empty stack.
    tools.PushTool(&c, false);
    EXPECT_TRUE(tools.SetDefaultTool(&a));
    EXPECT_EQ(stack(), "BC");
    tools.PopAllTools();
    EXPECT_EQ(stack(), "A");
    // Null while the default is alone: an empty stack, and handlers answer false.
    EXPECT_TRUE(tools.SetDefaultTool(nullptr));
    EXPECT_EQ(tools.StackCount(), 0);
    EXPECT_EQ(tools.CurrentTool(), nullptr);
    EXPECT_EQ(tools.DefaultTool(), nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    float axes[6] = {};
    EXPECT_FALSE(tools.OnMouseButtonDown(&press));
    EXPECT_FALSE(tools.OnKeyDown(&key));
    EXPECT_FALSE(tools.OnMove3D(axes));
    tools.OnViewShown();
}

TEST_F(ToolStack, InputGoesToTheCurrentToolWhichAnswersItselfEvenWhenSuspended) {
    tools.PushTool(&a, false);
    tools.PushTool(&b, false);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    take();
    EXPECT_TRUE(tools.OnMouseButtonDown(&press));
    b.consumes = false;
    EXPECT_FALSE(tools.OnKeyDown(&key));
    tools.OnViewShown();
    b.setSuspended(true);
    b.consumes = true;
    EXPECT_TRUE(tools.OnKeyDown(&key));
    EXPECT_EQ(take(), (Journal{"B press", "B key", "B shown", "B suspend", "B key"}));
    // The base tool takes nothing.
    orv::Tool plain;
    tools.PushTool(&plain, false);
    EXPECT_FALSE(tools.OnMouseButtonDown(&press));
    EXPECT_FALSE(tools.OnKeyDown(&key));
}

TEST_F(ToolStack, AToolDeletedOnTheStackLeavesIt) {
    tools.PushTool(&a, false);
    auto doomed = std::make_unique<RecordingTool>("X", &journal);
    tools.PushTool(doomed.get(), false);
    take();
    doomed.reset();
    EXPECT_EQ(stack(), "A");
    EXPECT_FALSE(a.suspended());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    EXPECT_TRUE(tools.OnKeyDown(&key));
}

} // namespace tool_manager_test
