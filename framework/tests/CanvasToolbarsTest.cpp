// The on-canvas toolbars of a view: which gizmo an event reaches and in what form, the gizmos'
// animation step with finished gizmos deleted, and the hint label's placement and lifetime.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svcore/runtime/TimingTool.h"
#include "svframework/CanvasToolbars.h"
#include "svvisual/GraphicsContext/AGizmo.h"
#include "svvisual/GraphicsContext/CanvasButtonGizmo.h"
#include "svvisual/GraphicsContext/GizmoImageCreator.h"

namespace canvas_toolbars_test {

using orv::CanvasToolbars;
using orv::MouseEvent;
using orv::TimingTool;

using Journal = std::vector<std::string>;

// A toolbar gizmo without a context that writes down what it is asked.
class Recorder : public orv::AGizmo2D {
public:
    // The journal is held by reference and has to outlive the recorder, because even the
    // destructor writes to it.
    Recorder(std::string name, Journal& journal)
        : AGizmo2D(nullptr), name(std::move(name)), journal(journal) {}
    // This entry is how a test sees that someone deleted the gizmo. Recorders on the stack write
    // it too when their scope ends, so it can land in the journal after a test's last check.
    ~Recorder() override { journal.push_back(name + ":deleted"); }

    bool OnMouseButtonDown(const MouseEvent& e) override { return mouse("down", e); }
    bool OnMouseButtonDoubleClick(const MouseEvent& e) override { return mouse("double", e); }
    bool OnMousePosition(const MouseEvent& e) override { return mouse("move", e); }
    bool OnMouseButtonUp(const MouseEvent& e) override { return mouse("up", e); }
    // Keys do not go through mouse(), so last keeps the latest mouse event; the code itself is
    // written into the journal entry.
    bool KeyTest(int key) override {
        journal.push_back(name + ":key " + std::to_string(key));
        return consumes;
    }
    // Coordinates are cut to whole numbers and std::to_string prints the time with six decimals,
    // so 30, 20 and 7.5 give "update 30,20 at 7.500000".
    bool Update(float x, float y, double time) override {
        journal.push_back(name + ":update " + std::to_string(int(x)) + "," +
                          std::to_string(int(y)) + " at " + std::to_string(time));
        // False tells the animation step that this gizmo has finished.
        return alive;
    }
    void Show() override { journal.push_back(name + ":show"); }
    void Hide() override { journal.push_back(name + ":hide"); }

    std::string name;
    Journal& journal;
    // One switch for both kinds of input: the mouse handlers and KeyTest all return it.
    bool consumes = false;
    bool alive = true;
    // A copy of the event, so it can still be examined after the journal is cleared.
    MouseEvent last;

private:
    // The event is stored before the answer is given, so last is also filled for a gizmo that
    // declines it.
    bool mouse(const char* what, const MouseEvent& e) {
        last = e;
        journal.push_back(name + ":" + what);
        return consumes;
    }
};

// Keeps the process clock as the test found it.
class CanvasToolbarsTest : public ::testing::Test {
protected:
    // The clock is a static shared by the whole process, and the tests set it to fixed values.
    // Without the restore, a later test would start at one of those times.
    void SetUp() override { savedTime = TimingTool::s_time; }
    void TearDown() override { TimingTool::s_time = savedTime; }

    double savedTime = 0.0;
    Journal journal;
};

// One point serves as local, window and screen position, so the expected cursor holds whichever of
// them is read.
QMouseEvent Mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return QMouseEvent(type, at, at, at, button, held, modifiers);
}

// Ties the word the recorder writes for a handler to the Qt event type and the toolbar method that
// should lead to it. The name is both the trace text and the ending of the expected journal
// entries.
struct MouseCase {
    const char* name;
    QEvent::Type type;
    std::function<bool(CanvasToolbars&, QMouseEvent*)> offer;
};

TEST_F(CanvasToolbarsTest, MouseEventsStopAtTheFirstGizmoThatConsumes) {
    const std::vector<MouseCase> cases = {
        {"down", QEvent::MouseButtonPress,
         [](CanvasToolbars& t, QMouseEvent* e) { return t.OnMouseButtonDown(e); }},
        {"double", QEvent::MouseButtonDblClick,
         [](CanvasToolbars& t, QMouseEvent* e) { return t.OnMouseButtonDoubleClick(e); }},
        {"move", QEvent::MouseMove,
         [](CanvasToolbars& t, QMouseEvent* e) { return t.OnMousePosition(e); }},
        {"up", QEvent::MouseButtonRelease,
         [](CanvasToolbars& t, QMouseEvent* e) { return t.OnMouseButtonUp(e); }},
    };
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorders of the previous round wrote their deletion entries here when they went out
        // of scope.
        journal.clear();
        CanvasToolbars toolbars(nullptr);
        Recorder a("A", journal), b("B", journal), d("C", journal);
        toolbars.AddGizmo(&a);
        toolbars.AddGizmo(&b);
        toolbars.AddGizmo(&d);
        // Drops the three "show" entries that AddGizmo caused.
        journal.clear();
        const std::string what = c.name;

        // None consumes: all are asked, in list order.
        QMouseEvent first = Mouse(c.type, QPointF(12.5, 40.25), Qt::RightButton,
                                  Qt::RightButton | Qt::MiddleButton, Qt::ShiftModifier);
        EXPECT_FALSE(c.offer(toolbars, &first));
        EXPECT_EQ(journal, (Journal{"A:" + what, "B:" + what, "C:" + what}));
        // 12.5 and 40.25 are exact in binary, so a cursor rounded to whole pixels would fail here.
        EXPECT_FLOAT_EQ(toolbars.CursorX(), 12.5f);
        EXPECT_FLOAT_EQ(toolbars.CursorY(), 40.25f);
        EXPECT_FLOAT_EQ(a.last.x, 12.5f);
        EXPECT_FLOAT_EQ(a.last.y, 40.25f);
        // Qt's own bit values arrive: right is 2 and middle is 4, so the held buttons give 6.
        EXPECT_EQ(a.last.button, 2);
        EXPECT_EQ(a.last.buttons, 2 | 4);
        EXPECT_EQ(a.last.reserved, 0) << "no modifiers reach the gizmos";

        // The second and third both consume: only the second sees it.
        journal.clear();
        // With C ready to consume as well, its absence from the journal shows that the walk ended
        // at B.
        b.consumes = d.consumes = true;
        QMouseEvent second = Mouse(c.type, QPointF(3, 4), Qt::LeftButton, Qt::LeftButton);
        EXPECT_TRUE(c.offer(toolbars, &second));
        EXPECT_EQ(journal, (Journal{"A:" + what, "B:" + what}));
        EXPECT_EQ(b.last.button, 1);
        // The cursor follows the event even when a gizmo consumes it.
        EXPECT_FLOAT_EQ(toolbars.CursorX(), 3.0f);
        // The recorders are declared after the toolbars and die first, so they are taken out while
        // they still exist.
        toolbars.RemoveGizmo(&a);
        toolbars.RemoveGizmo(&b);
        toolbars.RemoveGizmo(&d);
    }
}

TEST_F(CanvasToolbarsTest, TheWheelAndKeyPressesNeverReachTheGizmosKeyReleasesDoAsKeyCodes) {
    CanvasToolbars toolbars(nullptr);
    Recorder a("A", journal), b("B", journal), c("C", journal);
    // Every gizmo would consume, so a forwarded wheel or key press would show both in the return
    // value and in the journal.
    b.consumes = c.consumes = true;
    a.consumes = true;
    toolbars.AddGizmo(&a);
    toolbars.AddGizmo(&b);
    toolbars.AddGizmo(&c);
    journal.clear();

    // The wheel event below is placed at 50, 60, so a cursor still at 7 shows that its position
    // was not taken over.
    toolbars.SetCursorPosition(7, 8);
    QWheelEvent wheel(QPointF(50, 60), QPointF(50, 60), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    EXPECT_FALSE(toolbars.OnMouseWheel(&wheel));
    EXPECT_FLOAT_EQ(toolbars.CursorX(), 7.0f) << "the wheel leaves the cursor";
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(toolbars.OnKeyDown(&press));
    EXPECT_TRUE(journal.empty());

    a.consumes = false;
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(toolbars.OnKeyUp(&release));
    // 16777216 is 0x01000000, the value of Qt::Key_Escape. A declines and B consumes, so C is not
    // asked.
    EXPECT_EQ(journal, (Journal{"A:key 16777216", "B:key 16777216"}));

    journal.clear();
    b.consumes = c.consumes = false;
    QKeyEvent other(QEvent::KeyRelease, Qt::Key_H, Qt::NoModifier);
    EXPECT_FALSE(toolbars.OnKeyUp(&other));
    // Qt::Key_H is 72, the code of the capital letter, whether or not Shift is held.
    EXPECT_EQ(journal, (Journal{"A:key 72", "B:key 72", "C:key 72"}));
    for (Recorder* r : {&a, &b, &c})
        toolbars.RemoveGizmo(r);
}

TEST_F(CanvasToolbarsTest, AddShowsRemoveHidesAndTakesTheLastEntry) {
    CanvasToolbars toolbars(nullptr);
    Recorder a("A", journal), b("B", journal), stranger("S", journal);
    toolbars.AddGizmo(&a);
    toolbars.AddGizmo(&b);
    toolbars.AddGizmo(&a);
    EXPECT_EQ(journal, (Journal{"A:show", "B:show", "A:show"}));
    // Duplicates are kept: adding a again appends a second entry and shows it once more.
    EXPECT_EQ(toolbars.Gizmos(), (std::vector<orv::AGizmo2D*>{&a, &b, &a}));

    journal.clear();
    // Hide is called even on a gizmo that is not listed, so the argument must point to a live
    // object; the list stays as it is.
    toolbars.RemoveGizmo(&stranger);
    EXPECT_EQ(journal, (Journal{"S:hide"}));
    EXPECT_EQ(toolbars.Gizmos().size(), 3u);

    journal.clear();
    toolbars.RemoveGizmo(&a);
    EXPECT_EQ(journal, (Journal{"A:hide"}));
    // From {a, b, a} the last a goes. Dropping the first one would have left {b, a}.
    EXPECT_EQ(toolbars.Gizmos(), (std::vector<orv::AGizmo2D*>{&a, &b}));
    toolbars.RemoveGizmo(&a);
    toolbars.RemoveGizmo(&b);
    EXPECT_TRUE(toolbars.Gizmos().empty());
}

TEST_F(CanvasToolbarsTest, AnimationUpdatesFromLastToFirstAndDeletesFinishedGizmos) {
    CanvasToolbars toolbars(nullptr);
    // Owned by the list once added: a finished one is deleted by the step.
    auto* a = new Recorder("A", journal);
    auto* b = new Recorder("B", journal);
    auto* c = new Recorder("C", journal);
    toolbars.AddGizmo(a);
    toolbars.AddGizmo(b);
    toolbars.AddGizmo(c);
    // Sets the cursor that each update receives; the entries this move itself causes are cleared
    // below.
    QMouseEvent move = Mouse(QEvent::MouseMove, QPointF(30, 20), Qt::NoButton, Qt::NoButton);
    toolbars.OnMousePosition(&move);
    journal.clear();

    TimingTool::s_time = 7.5;
    b->alive = false;
    // The time passed to the gizmos is the clock's 7.5, not the argument; the later call with
    // 123.0 confirms it.
    toolbars.animate(0.02);
    EXPECT_DOUBLE_EQ(toolbars.CurrentTime(), 7.5);
    // B is hidden before it is deleted, and A still gets its turn. Going from the end, removing
    // index 1 does not move index 0, which is yet to come. From here on b points to a deleted
    // object.
    EXPECT_EQ(journal, (Journal{"C:update 30,20 at 7.500000", "B:update 30,20 at 7.500000",
                                "B:hide", "B:deleted", "A:update 30,20 at 7.500000"}));
    EXPECT_EQ(toolbars.Gizmos(), (std::vector<orv::AGizmo2D*>{a, c}));

    // The cursor left the view.
    journal.clear();
    toolbars.SetCursorPosition(-1, -1);
    TimingTool::s_time = 8.0;
    toolbars.animate(123.0);
    EXPECT_EQ(journal, (Journal{"C:update -1,-1 at 8.000000", "A:update -1,-1 at 8.000000"}));

    // An empty list does nothing, not even read the clock.
    toolbars.RemoveGizmo(a);
    toolbars.RemoveGizmo(c);
    TimingTool::s_time = 20.0;
    toolbars.animate(0.02);
    // The clock says 20, yet the time of the last step with gizmos remains.
    EXPECT_DOUBLE_EQ(toolbars.CurrentTime(), 8.0);
    // RemoveGizmo only unlists, so the two survivors are the test's to delete.
    delete a;
    delete c;
}

TEST_F(CanvasToolbarsTest, TheToolbarsDoNotDeleteTheGizmosStillListed) {
    Recorder kept("K", journal);
    {
        CanvasToolbars toolbars(nullptr);
        toolbars.AddGizmo(&kept);
    }
    // Read while kept is still alive: the toolbars' destructor neither hid nor deleted it.
    EXPECT_EQ(journal, (Journal{"K:show"}));
}

TEST_F(CanvasToolbarsTest, TheHintLabelSitsAboveThePointAndGoesAfterThreeSeconds) {
    fwtest::RunIsolated([] {
        fwtest::App();
        orv::GizmoImageCreator::Initialize(L"en");
        // The lambda captures nothing, so it needs a journal of its own instead of the fixture's.
        Journal journal;
        CanvasToolbars toolbars(nullptr);
        Recorder toolbar("T", journal);
        toolbars.AddGizmo(&toolbar);
        // Brings the clock and the toolbars' current time both to 10, the moment the hint is
        // shown.
        TimingTool::s_time = 10.0;
        toolbars.animate(0.0);

        toolbars.ShowTooltip(100, 50, L"Ready");
        orv::LabelGizmo* label = toolbars.HintLabel();
        ASSERT_NE(label, nullptr);
        // Text size 13: the label is 23 pixels high, its bottom at the given point.
        EXPECT_FLOAT_EQ(label->Height(), 23.0f);
        EXPECT_FLOAT_EQ(label->Position()[0], 100.0f);
        // 50 - 23 = 27; the second hint at 200 gives 177 in the same way.
        EXPECT_FLOAT_EQ(label->Position()[1], 27.0f);

        // A second hint replaces the first.
        toolbars.ShowTooltip(10, 200, L"Ready");
        ASSERT_NE(toolbars.HintLabel(), nullptr);
        EXPECT_FLOAT_EQ(toolbars.HintLabel()->Position()[1], 177.0f);

        // 13 - 10 is exactly 3, which still counts as shown; 3.25 is past the limit.
        TimingTool::s_time = 13.0;
        toolbars.animate(0.0);
        EXPECT_NE(toolbars.HintLabel(), nullptr) << "shown exactly 3 s ago";
        TimingTool::s_time = 13.25;
        toolbars.animate(0.0);
        EXPECT_EQ(toolbars.HintLabel(), nullptr);

        // Without gizmos the steps do not retire it.
        toolbars.ShowTooltip(1, 30, L"Ready");
        // The list is now empty, so animate does not take up the time 100 and the label stays
        // although far more than three seconds have passed.
        toolbars.RemoveGizmo(&toolbar);
        TimingTool::s_time = 100.0;
        toolbars.animate(0.0);
        EXPECT_NE(toolbars.HintLabel(), nullptr);
        toolbars.HideTooltip();
        EXPECT_EQ(toolbars.HintLabel(), nullptr);
        // Hiding with no label present has to be accepted.
        toolbars.HideTooltip();
        // The toolbars delete a label still shown.
        toolbars.ShowTooltip(1, 30, L"Ready");
    });
}

} // namespace canvas_toolbars_test
