/*
 * Checks the storyboard's data and its editing commands: names, defaults for new shots, durations,
 * list order, and undo and redo. Tests on the fixture work through the rig's storyboard, which is
 * wired to a renderer, camera operations and a shot editor; the others build a Story or Sequence
 * by hand. When an undo queue is installed, an edit becomes a command that keeps removed objects
 * alive, so an undo brings back the same pointer. Queues here are locals that die before the
 * fixture, so they are cleared and detached at the end of a test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "StoryboardSupport.h"
#include "svnavui/Core/animation/CameraPath.h"
#include "svnavui/Core/animation/UndoQueue.h"

namespace storyboard_model_test {

using namespace Orbitra;
using navtest::StillShot;

namespace {

class StoryboardModel : public ::testing::Test {
protected:
    Story* First() { return rig.storyboard.FirstStory(); }
    navtest::StoryboardRig rig;
};

// A renderer whose name patterns are hostile.
class HostileStrings : public navtest::FakeRenderer {
public:
    // Returns the same text for any resource id. Passed to printf as a format, it would read
    // arguments that were not given, and %n would write through one of them.
    std::wstring LoadStringResource(int) override { return L"%s%s%n %d"; }
};

} // namespace

TEST_F(StoryboardModel, DefaultNames) {
    Sequence* one = rig.storyboard.NewSequence();
    Sequence* two = rig.storyboard.NewSequence();
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->name, L"Sequence #1");
    EXPECT_EQ(two->name, L"Sequence #2");
    EXPECT_EQ(one->FirstShot()->name, L"Shot #1");
    EXPECT_EQ(two->FirstShot()->name, L"Shot #1"); // names are per sequence
    ShotData* second = rig.storyboard.NewShot(one, false);
    EXPECT_EQ(second->name, L"Shot #2");
    rig.storyboard.DeleteSequence(two);
    EXPECT_EQ(First()->SequenceCount(), 1u);
    // The number freed by the deletion is used again, so names do not come from a counter that
    // only goes up.
    Sequence* again = rig.storyboard.NewSequence();
    EXPECT_EQ(again->name, L"Sequence #2");
}

TEST_F(StoryboardModel, NamePatternsFromTheCatalogueAreNotPrintfFormats) {
    HostileStrings strings;
    rig.storyboard.SetRenderer(&strings);
    Sequence* sequence = rig.storyboard.NewSequence();
    ASSERT_NE(sequence, nullptr);
    // The unusable pattern gives way to the built-in name, with the number still filled in.
    EXPECT_EQ(sequence->name, L"Sequence #1");
    EXPECT_EQ(sequence->FirstShot()->name, L"Shot #1");
    rig.storyboard.Clear();
    // The local renderer is destroyed before the fixture, so the storyboard must be pointed back
    // at the rig's own one.
    rig.storyboard.SetRenderer(&rig.renderer);
}

TEST_F(StoryboardModel, NewShotKindFollowsTheProjection) {
    Sequence* sequence = rig.storyboard.NewSequence();
    // NewSequence also creates the first shot, selects it and opens it in the editor, which the
    // checks below rely on.
    ShotData* zoom = sequence->FirstShot();
    EXPECT_EQ(zoom->type, ShotZoomIn);
    EXPECT_EQ(zoom->targetCameraPosition, 2);
    EXPECT_EQ(zoom->inOutDistance, 8.0); // ceil(0.75 x 10)
    EXPECT_EQ(rig.storyboard.SelectedShot(sequence), zoom);
    EXPECT_EQ(rig.editor.GetShot(), zoom);
    EXPECT_TRUE(rig.editor.shown);
    EXPECT_NE(rig.storyboard.ShotThumbnail(zoom), nullptr);
    rig.ops.appCamera.projection = 1;
    rig.ops.appCamera.autoOrthographic = true;
    ShotData* pan = rig.storyboard.NewShot(sequence, false);
    EXPECT_EQ(pan->type, ShotPanZoom);
    EXPECT_EQ(pan->inOutDistance, 0.5);
    // The shot stores its own copy of the camera with the automatic switch turned off, although it
    // is on in the camera it came from.
    EXPECT_FALSE(pan->camera.autoOrthographic);
    // Refused in presentation mode and without an editor.
    rig.storyboard.SetPresentationMode(1);
    EXPECT_EQ(rig.storyboard.NewShot(sequence, false), nullptr);
    rig.storyboard.SetPresentationMode(0);
    rig.storyboard.SetShotEditor(nullptr);
    EXPECT_EQ(rig.storyboard.NewShot(sequence, false), nullptr);
    // The editor is put back so that the rig is whole again when the fixture is torn down.
    rig.storyboard.SetShotEditor(&rig.editor);
}

TEST_F(StoryboardModel, ShotTypeDefaults) {
    // The sizes keep the expected values apart: the width 4.2 rounds up to 5, the height 3.1
    // rounds up to 4, and 0.75 x the eye distance of 8 is 6.
    ShotData shot(navtest::MakeCamera(Vector3(0, -8, 0), Vector3(0, 0, 0), Vector3(0, 0, 1)));
    shot.camera.orthoWidth = 4.2;
    shot.camera.orthoHeight = 3.1;
    struct Case {
        int type;
        int position;
        double leftRight, upDown, inOut, angle;
        bool lookAtCenter;
    } cases[] = {
        {0, 1, 5, 0, 0, 0, false},  {1, 1, 5, 0, 0, 0, false},  {2, 2, 0, 0, 6, 0, false},
        {3, 0, 0, 0, 6, 0, false},  {4, 0, 0, 4, 2, 0, true},   {5, 2, 0, 4, 2, 0, true},
        {6, 0, 0, 0, 0, 45, false}, {7, 0, 0, 0, 0, 45, false}, {8, 0, 0, 0, 0.5, 0, false},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps the values set for one type from showing up in the next.
        ShotData s = shot;
        s.type = c.type;
        ASSERT_TRUE(rig.storyboard.ApplyShotTypeDefaults(&s));
        EXPECT_EQ(s.targetCameraPosition, c.position) << c.type;
        EXPECT_EQ(s.leftRightDistance, c.leftRight) << c.type;
        EXPECT_EQ(s.upDownDistance, c.upDown) << c.type;
        EXPECT_EQ(s.inOutDistance, c.inOut) << c.type;
        EXPECT_EQ(s.leftRightAngle, c.angle) << c.type;
        EXPECT_EQ(s.lookAtCenter, c.lookAtCenter) << c.type;
    }
    ShotData path = shot;
    path.type = 11;
    // These three start away from zero, so the checks below prove that the defaults reset them and
    // did not just leave them alone.
    path.speedControl = 2;
    path.waitingTime = 3;
    path.viewTransition = 1;
    rig.storyboard.ApplyShotTypeDefaults(&path);
    EXPECT_EQ(path.speedControl, 0);
    EXPECT_EQ(path.waitingTime, 0.0);
    EXPECT_EQ(path.viewTransition, 0);
    ShotData bad = shot;
    // Type 12 is not accepted, and neither is a null shot; both are reported through the return
    // value.
    bad.type = 12;
    EXPECT_FALSE(rig.storyboard.ApplyShotTypeDefaults(&bad));
    EXPECT_FALSE(rig.storyboard.ApplyShotTypeDefaults(nullptr));
}

TEST(StoryboardContent, NewShotDefaults) {
    // Built without a storyboard, so these are the constructor's own values, before any defaults
    // by shot type are applied.
    const ShotData s;
    EXPECT_EQ(s.targetCameraPosition, 0);
    EXPECT_EQ(s.duration, 3.0);
    EXPECT_EQ(s.type, 9);
    EXPECT_EQ(s.transitionType, 0);
    EXPECT_EQ(s.transitionDuration, 1.0);
    EXPECT_EQ(s.speed, -1.0);
    EXPECT_EQ(s.speedControl, 0);
    EXPECT_EQ(s.viewTransition, 0);
    EXPECT_EQ(s.waitingTime, 0.0);
    EXPECT_FALSE(s.lookAtCenter);
    EXPECT_TRUE(s.recordedElements.empty());
    const Sequence sequence;
    EXPECT_EQ(sequence.type, 0);
    EXPECT_EQ(sequence.path, nullptr);
}

TEST(StoryboardContent, PathSequencesTurnShotsIntoKeyframes) {
    Sequence path;
    path.type = 1;
    ShotData* a = StillShot(0, 3.0);
    a->type = ShotZoomOut;
    a->speedControl = 1;
    a->duration = 4.0;
    // Appending to a path sequence changes the shot's type and ties it to the path that the
    // sequence builds from its shots.
    path.AddShot(a);
    EXPECT_EQ(a->type, ShotPathKeyframe);
    ShotData* b = StillShot(12, 3.0);
    b->speedControl = 2;
    b->speed = 2.0;
    path.AddShot(b);
    ShotData* c = StillShot(24, 3.0);
    path.AddShot(c);
    ASSERT_TRUE(path.path);
    EXPECT_EQ(a->path, path.path);
    EXPECT_EQ(c->pathKeyframe, 2);
    // Control 1 keeps its duration and receives the speed; 2 keeps its speed and receives
    // the duration; 0 receives both.
    EXPECT_EQ(a->duration, 4.0);
    EXPECT_GT(a->speed, 0.0);
    EXPECT_EQ(b->speed, 2.0);
    EXPECT_NEAR(b->duration, path.path->KeyframeTime(1, false), 1e-12);
    EXPECT_EQ(c->duration, 3.0);
    EXPECT_EQ(c->speed, path.path->KeyframeSpeed(2));
    // A path sequence takes its length from the path and not from adding up the shots' durations.
    EXPECT_NEAR(path.Duration(), path.path->TotalDuration(), 1e-12);
    // Inserting before an existing shot keeps the new shot's kind.
    ShotData* d = StillShot(6, 1.0);
    d->type = ShotCraneUp;
    // InsertShot leaves the type alone, unlike AddShot above, so a path sequence can hold other
    // kinds of shots.
    path.InsertShot(1, d);
    EXPECT_EQ(d->type, ShotCraneUp);
    EXPECT_EQ(path.IndexOf(d), 1);
}

TEST(StoryboardContent, DurationsAndScaling) {
    Sequence sequence;
    ShotData* a = StillShot(0, 3.0);
    a->waitingTime = 1.0;
    ShotData* b = StillShot(1, 3.0);
    sequence.AddShot(a);
    sequence.AddShot(b);
    // 3 + 1 of waiting + 3 = 7; the transition durations are not part of the sum.
    EXPECT_EQ(sequence.Duration(), 7.0);
    Sequence ten;
    ShotData* s = StillShot(0, 4.0);
    s->waitingTime = 1.0;
    s->transitionDuration = 0.5;
    ten.AddShot(s);
    ten.AddShot(StillShot(1, 5.0));
    // The sequence lasts 4 + 1 + 5 = 10, so the factor is 2. Times are multiplied by it and the
    // speed is divided: -1 / 2 = -0.5.
    ten.ScaleDuration(20.0);
    EXPECT_EQ(s->duration, 8.0);
    EXPECT_EQ(s->waitingTime, 2.0);
    EXPECT_EQ(s->transitionDuration, 1.0);
    EXPECT_EQ(s->speed, -0.5);
    EXPECT_EQ(ten.Duration(), 20.0);
    Sequence empty;
    // A length of zero gives no factor to scale by, so the call must leave the sequence as it is.
    empty.ScaleDuration(5.0);
    EXPECT_EQ(empty.Duration(), 0.0);
}

TEST(StoryboardContent, StoryAndSequenceLists) {
    Story story;
    auto* a = new Sequence;
    auto* b = new Sequence;
    auto* c = new Sequence;
    a->name = L"a";
    b->name = L"b";
    c->name = L"c";
    EXPECT_EQ(story.AddSequence(a), 0u);
    story.AddSequence(b);
    // The order is now c, a, b. Moving c with no successor makes it a, b, c, and moving it before
    // a restores c, a, b.
    story.InsertSequence(0, c);
    EXPECT_EQ(story.SequenceAt(0), c);
    EXPECT_EQ(story.FindSequence(L"b"), b);
    EXPECT_EQ(story.SequenceAt(9), nullptr);
    story.MoveSequence(c, nullptr);
    EXPECT_EQ(story.SequenceAt(2), c);
    story.MoveSequence(c, a);
    EXPECT_EQ(story.SequenceAt(0), c);
    // RemoveSequence hands ownership back to the caller, hence the delete below. DeleteSequence
    // destroys the object itself.
    EXPECT_EQ(story.RemoveSequence(b), b);
    EXPECT_EQ(story.IndexOf(b), -1);
    delete b;
    EXPECT_TRUE(story.DeleteSequence(a));
    // The object is gone by now, so the story has to look it up by comparing addresses, without
    // reading through the pointer.
    EXPECT_FALSE(story.DeleteSequence(a));
    EXPECT_EQ(story.SequenceCount(), 1u);
}

TEST_F(StoryboardModel, DeletingTheOnlyShotDeletesTheSequence) {
    Sequence* sequence = rig.storyboard.NewSequence();
    // The storyboard does not keep a sequence whose last shot is deleted, and the editor must let
    // go of the shot as well.
    rig.storyboard.DeleteShot(sequence->FirstShot());
    EXPECT_EQ(First()->SequenceCount(), 0u);
    EXPECT_EQ(rig.editor.GetShot(), nullptr);
}

TEST_F(StoryboardModel, EditsUndoAndRedoThroughTheQueue) {
    UndoQueue queue;
    rig.storyboard.SetUndoQueue(&queue);
    EXPECT_FALSE(queue.CanUndo());
    EXPECT_FALSE(queue.CanRedo());
    Sequence* sequence = rig.storyboard.NewSequence(); // one command for sequence and shot
    EXPECT_EQ(queue.Count(), 1u);
    EXPECT_TRUE(queue.CanUndo());
    EXPECT_FALSE(queue.CanRedo());
    ShotData* first = sequence->FirstShot();
    ShotData* second = rig.storyboard.NewShot(sequence, false);
    ShotData* third = rig.storyboard.NewShot(sequence, false);
    EXPECT_EQ(queue.Count(), 3u);

    // Delete the middle shot, undo: it returns at its index.
    rig.storyboard.DeleteShot(second);
    EXPECT_EQ(sequence->ShotCount(), 2u);
    queue.Undo();
    EXPECT_EQ(sequence->IndexOf(second), 1);

    // Move the first shot to the end, add a shot, undo the add and the move: it is back
    // before its former successor.
    rig.storyboard.MoveShot(first, nullptr);
    // With the first shot at the end the order is second, third, first.
    EXPECT_EQ(sequence->IndexOf(first), 2);
    ShotData* fourth = rig.storyboard.NewShot(sequence, false);
    queue.Undo(); // the add
    EXPECT_FALSE(sequence->Contains(fourth));
    queue.Undo(); // the move
    EXPECT_EQ(sequence->IndexOf(first), 0);
    EXPECT_EQ(sequence->IndexOf(second), 1);

    // Redo of the add opens the added shot in the editor again.
    rig.storyboard.CloseShotEditor();
    queue.Redo(); // move
    queue.Redo(); // add
    EXPECT_TRUE(sequence->Contains(fourth));
    EXPECT_EQ(rig.editor.GetShot(), fourth);

    // Undo then push: the undone add (and its shot) goes with the new command.
    queue.Undo();
    // After the undo the order is second, third, first; moving third before second puts it at
    // index 0. Pushing this command discards the redo branch, so fourth must not be used from here
    // on.
    rig.storyboard.MoveShot(third, second);
    EXPECT_FALSE(queue.CanRedo());
    EXPECT_EQ(sequence->IndexOf(third), 0);
    // Clearing comes first, while the storyboard whose objects the commands refer to still exists.
    // Detaching then keeps the storyboard from holding a pointer to a queue that is about to go
    // out of scope.
    queue.Clear();
    rig.storyboard.SetUndoQueue(nullptr);
}

TEST_F(StoryboardModel, UndoingTheDeleteOfTheOnlyShotBringsTheSequenceBack) {
    UndoQueue queue;
    rig.storyboard.SetUndoQueue(&queue);
    Sequence* a = rig.storyboard.NewSequence();
    Sequence* b = rig.storyboard.NewSequence();
    rig.storyboard.NewSequence();
    // Deleting the only shot also takes out sequence b, the middle one of three. A single undo has
    // to bring back both, with b at index 1 again.
    rig.storyboard.DeleteShot(b->FirstShot());
    EXPECT_EQ(First()->SequenceCount(), 2u);
    EXPECT_EQ(First()->IndexOf(b), -1);
    queue.Undo();
    EXPECT_EQ(First()->IndexOf(b), 1);
    EXPECT_EQ(b->ShotCount(), 1u);
    // Moving a sequence and undoing it.
    rig.storyboard.MoveSequence(a, nullptr);
    EXPECT_EQ(First()->IndexOf(a), 2);
    queue.Undo();
    EXPECT_EQ(First()->IndexOf(a), 0);
    // The storyboard does not clear an installed queue itself.
    queue.Clear();
    rig.storyboard.SetUndoQueue(nullptr);
}

namespace {

// Writes its calls and its own destruction to a shared log, which shows both the order of calls
// and the moment the queue destroys a command. The log is held by reference and must outlive the
// queue.
class Probe : public UndoCommand {
public:
    explicit Probe(std::vector<std::string>& log, const char* name) : m_log(log), m_name(name) {}
    ~Probe() override { m_log.push_back(std::string("destroy ") + m_name); }
    void Redo() override { m_log.push_back(std::string("redo ") + m_name); }
    void Undo() override { m_log.push_back(std::string("undo ") + m_name); }

private:
    std::vector<std::string>& m_log;
    const char* m_name;
};

} // namespace

TEST(UndoQueue, CursorAndOwnership) {
    std::vector<std::string> log;
    {
        // The inner scope destroys the queue before the log is compared, so the commands still in
        // it add their destroy entries too.
        UndoQueue queue;
        // With true, Push runs the command's Redo at once; with false it just records an action
        // already carried out, which is why the log has no "redo b".
        queue.Push(new Probe(log, "a"), true);
        queue.Push(new Probe(log, "b"), false);
        EXPECT_TRUE(queue.Undo());
        EXPECT_TRUE(queue.Undo());
        // Both commands are undone by now, so this call finds nothing, returns false and adds no
        // entry to the log.
        EXPECT_FALSE(queue.Undo());
        EXPECT_TRUE(queue.Redo());
        queue.Push(new Probe(log, "c"), true); // drops the undone b
        EXPECT_FALSE(queue.CanRedo());
        EXPECT_EQ(queue.Count(), 2u);
    }
    // The undone b is destroyed before c runs, and the commands left over, a and c, go in the
    // order they were pushed.
    const std::vector<std::string> expected = {"redo a",    "undo b", "undo a",    "redo a",
                                               "destroy b", "redo c", "destroy a", "destroy c"};
    EXPECT_EQ(log, expected);
}

} // namespace storyboard_model_test
