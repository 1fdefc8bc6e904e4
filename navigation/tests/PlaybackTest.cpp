/*
 * Plays sequences, stories, single shots and camera paths on a storyboard whose time advances
 * frame by frame under the test's control. Each test builds its shots, starts playback, steps the
 * rig, and then looks at the camera, the current shot and the logs kept by the fake editor, the
 * renderer and an observer. Shots and sequences that are added to the storyboard are left to it.
 * Playback moves on only inside a frame, so effects of a start or stop are often checked after a
 * further step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StoryboardSupport.h"
#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/animation/Shot.h"

namespace playback_test {

using namespace Orbitra;
using navtest::StillShot;

namespace {

// Turns each callback into a word, so that a test can compare the whole order of events with one
// expected list.
class Notes : public StoryboardObserver {
public:
    void OnSequencePlaybackStarted(Sequence*) override { entries.push_back("sequence"); }
    void OnStoryPlaybackStarted(Story*) override { entries.push_back("story"); }
    void OnShotPreviewStarted(ShotData*, bool loop) override {
        entries.push_back(loop ? "preview loop" : "preview");
    }
    void OnPlaybackStopped(bool paused) override {
        entries.push_back(paused ? "paused" : "stopped");
    }
    void OnPlaybackResumed() override { entries.push_back("resumed"); }
    std::vector<std::string> entries;
};

class Playback : public ::testing::Test {
protected:
    void SetUp() override { rig.storyboard.AddObserver(&notes); }
    // notes is declared after rig and so is destroyed before it. Without this call the storyboard
    // would still hold a pointer to a dead observer.
    void TearDown() override { rig.storyboard.RemoveObserver(&notes); }
    // Type 0 plays the shots one after another, while type 1 joins them into a camera path. The
    // shots go in before the storyboard receives the sequence, and an empty list gives an empty
    // sequence.
    Sequence* AddSequence(std::initializer_list<ShotData*> shots, int type = 0) {
        auto* sequence = new Sequence;
        sequence->type = type;
        for (ShotData* shot : shots)
            sequence->AddShot(shot);
        rig.storyboard.AddSequence(sequence);
        return sequence;
    }
    // Frames of 0.1 s until playback stops; returns the seconds played.
    double PlayOut(double limit = 100.0) {
        double played = 0.0;
        // The limit ends the loop for playback that never stops by itself, such as a looping one.
        while (rig.storyboard.IsPlaying() && played < limit) {
            rig.Frame(0.1);
            played += 0.1;
        }
        return played;
    }
    navtest::StoryboardRig rig;
    Notes notes;
};

} // namespace

TEST_F(Playback, ASequenceOfThreeStillsPlaysNineSeconds) {
    Sequence* sequence = AddSequence({StillShot(0, 3), StillShot(1, 3), StillShot(2, 3)});
    ASSERT_TRUE(rig.storyboard.PlaySequence(sequence));
    EXPECT_EQ(rig.editor.calls.back(), "lock");
    const double played = PlayOut();
    // Up to one extra frame for each of three shots makes 0.3 s, so 0.6 leaves room to spare.
    EXPECT_NEAR(played, 9.0, 0.6); // each shot ends in the frame after its last
    EXPECT_FALSE(rig.ops.IsShotActive());
    EXPECT_EQ(rig.ops.appCamera.eye.x, 2.0);
    EXPECT_EQ(rig.editor.calls.back(), "unlock");
    const std::vector<std::string> expected = {"sequence", "stopped"};
    EXPECT_EQ(notes.entries, expected);
    // With loop on it comes back to the first shot.
    rig.storyboard.SetLoop(true);
    rig.storyboard.PlaySequence(sequence);
    // 9.5 s is past the end at about 9 s but well short of the second shot of the next round.
    PlayOut(9.5);
    EXPECT_TRUE(rig.storyboard.IsPlaying());
    EXPECT_EQ(rig.storyboard.CurrentShot(), sequence->FirstShot());
    rig.storyboard.StopPlayback();
}

TEST_F(Playback, AStoryContinuesIntoItsNextSequence) {
    Sequence* first = AddSequence({StillShot(0, 1)});
    Sequence* second = AddSequence({StillShot(5, 1), StillShot(6, 1)});
    ASSERT_TRUE(rig.storyboard.PlayFirstStory());
    // Steps only until the shot changes, with 30 frames, or 3 s, as a bound for a sequence of 1 s.
    // Running a fixed time could step past the shot that is to be checked.
    for (int i = 0; i < 30 && rig.storyboard.CurrentShot() == first->FirstShot(); ++i)
        rig.Frame(0.1);
    EXPECT_EQ(rig.storyboard.CurrentShot(), second->FirstShot());
    // Switched on while the story is already playing, and must still take effect at its end. The
    // second sequence lasts 2 s, so 25 frames are enough.
    rig.storyboard.SetLoop(true);
    for (int i = 0; i < 25 && rig.storyboard.CurrentShot() != first->FirstShot(); ++i)
        rig.Frame(0.1);
    EXPECT_EQ(rig.storyboard.CurrentShot(), first->FirstShot());
    rig.storyboard.StopPlayback();
}

TEST_F(Playback, FadesAtTheEndsOfShots) {
    ShotData* black = StillShot(0, 3, FadeFromBlack);
    black->transitionDuration = 1.0;
    ShotData* white = StillShot(1, 3, FadeFromWhite);
    white->transitionDuration = 4.0; // limited to the 2 s... of a 3 s shot: a 1.5 s fade
    Sequence* sequence = AddSequence({black, white});
    float length = 0, colour = 0;
    // Half the transition duration falls to this shot, but no more than half the shot's length.
    // For black that is min(0.5, 1.5) = 0.5, and for white min(2, 1.5) = 1.5. The colour is 0 for
    // black and 1 for white.
    rig.storyboard.GetTransitionFade(black, length, colour);
    EXPECT_EQ(length, 0.5f);
    EXPECT_EQ(colour, 0.0f);
    rig.storyboard.GetTransitionFade(white, length, colour);
    EXPECT_EQ(length, 1.5f);
    EXPECT_EQ(colour, 1.0f);
    ShotData* cut = StillShot(0, 3, Cut);
    rig.storyboard.GetTransitionFade(cut, length, colour);
    EXPECT_EQ(length, 0.0f);
    // Never added to a sequence, so the test has to delete it itself.
    delete cut;

    rig.storyboard.PlaySequence(sequence);
    rig.Frame(0.0);
    EXPECT_EQ(rig.storyboard.FadeOpacity(), 1.0); // starts fully black
    EXPECT_EQ(rig.renderer.lastMaterial.color[0], 0.0f);
    rig.Frame(0.25);
    // 0.25 s into a fade of 0.5 s leaves half the opacity.
    EXPECT_NEAR(rig.storyboard.FadeOpacity(), 0.5, 1e-9);
    rig.Frame(1.0);
    // At 1.25 s the fade from black is over and the one towards white has not yet begun.
    EXPECT_EQ(rig.storyboard.FadeOpacity(), 0.0);
    // Towards its end the first shot fades out into the white of the next.
    double strongest = 0.0;
    for (int i = 0; i < 40 && rig.storyboard.CurrentShot() == black; ++i) {
        rig.Frame(0.1);
        // The frame may just have switched to the white shot, which starts almost opaque. Without
        // this second check its opacity would be taken for the black shot's fade-out.
        if (rig.storyboard.CurrentShot() == black && rig.storyboard.FadeOpacity() > strongest) {
            strongest = rig.storyboard.FadeOpacity();
            EXPECT_EQ(rig.renderer.lastMaterial.color[0], 1.0f);
        }
    }
    EXPECT_GT(strongest, 0.5);
    EXPECT_EQ(rig.storyboard.CurrentShot(), white);
    // Not exactly 1, because the new shot may already be one frame old: 1 - 0.1 / 1.5 is about
    // 0.93.
    EXPECT_GT(rig.storyboard.FadeOpacity(), 0.9); // and the white shot starts faded
    rig.storyboard.StopPlayback();
}

TEST_F(Playback, PauseAndResumeAdvanceTheRestartedShot) {
    ShotData* shot = StillShot(0, 3);
    Sequence* sequence = AddSequence({shot});
    rig.ops.appCamera.eye = Vector3(10, -10, 0); // the still shot moves from here to x = 0
    rig.storyboard.PlaySequence(sequence);
    rig.Frame(0.0);
    rig.Frame(1.2);
    ASSERT_TRUE(rig.storyboard.PausePlayback());
    EXPECT_TRUE(rig.storyboard.IsPaused());
    // Pausing ends the running shot instead of freezing it. Resuming therefore starts the shot
    // anew and has to move it forward to the 1.2 s already played.
    EXPECT_FALSE(rig.ops.IsShotActive());
    ASSERT_TRUE(rig.storyboard.ResumePlayback());
    ASSERT_TRUE(rig.ops.GetShot());
    EXPECT_NEAR(rig.ops.GetShot()->ElapsedTime(), 1.2, 1e-12);
    // A pause is reported as "paused" and not as "stopped", and resuming does not announce the
    // sequence a second time.
    const std::vector<std::string> expected = {"sequence", "paused", "resumed"};
    EXPECT_EQ(notes.entries, expected);
    rig.storyboard.StopPlayback();
}

TEST_F(Playback, CameraPathEndsWithItsLastSection) {
    ShotData* a = StillShot(0, 2);
    ShotData* b = StillShot(4, 2);
    ShotData* c = StillShot(8, 2);
    for (ShotData* s : {a, b, c})
        s->speedControl = 1;
    Sequence* path = AddSequence({a, b, c}, 1);
    rig.storyboard.PlaySequence(path);
    PlayOut();
    EXPECT_EQ(rig.storyboard.CurrentShot(), nullptr);
    // A section shot ends within one frame of its key frame.
    EXPECT_NEAR(rig.ops.appCamera.eye.x, 8.0, 0.05);
    // Two sections were played: the last key frame is only an end point.
    EXPECT_EQ(rig.ops.beginShots, 2);
    c->waitingTime = 1.0;
    // The waiting time was changed on a shot already in the path, so the path is rebuilt before it
    // is played again.
    path->RebuildCameraPath();
    rig.ops.beginShots = 0;
    rig.storyboard.PlaySequence(path);
    PlayOut();
    // With a waiting time the last key frame is held as a shot of its own, after the two sections.
    EXPECT_EQ(rig.ops.beginShots, 3);
}

TEST_F(Playback, PreviewRestoresTheCamera) {
    ShotData* shot = StillShot(3, 1);
    AddSequence({shot});
    const CameraParameters before = rig.ops.appCamera;
    ASSERT_TRUE(rig.storyboard.PlayShot(shot, false));
    EXPECT_TRUE(rig.storyboard.IsPreviewing());
    EXPECT_EQ(rig.editor.calls.front(), "preview on");
    PlayOut();
    EXPECT_TRUE(IsSameCamera(&rig.ops.appCamera, &before));
    EXPECT_EQ(rig.editor.calls.back(), "preview off");
    // Stopped half-way, likewise.
    rig.storyboard.PlayShot(shot, true);
    rig.Frame(0.5);
    rig.storyboard.StopPlayback();
    EXPECT_TRUE(IsSameCamera(&rig.ops.appCamera, &before));
}

TEST_F(Playback, PresentationModeHidesTheCursorAndDrawsNoFade) {
    ShotData* shot = StillShot(0, 2, FadeFromBlack);
    Sequence* sequence = AddSequence({shot});
    rig.storyboard.SetPresentationMode(1);
    rig.storyboard.PlaySequence(sequence);
    // Drops what starting the playback may have logged, so the check below sees only the calls of
    // one frame. Without presentation mode that frame would draw a full black fade.
    rig.renderer.calls.clear();
    rig.Frame(0.0);
    EXPECT_EQ(rig.renderer.cursorsShown.back(), 0);
    EXPECT_TRUE(rig.renderer.calls.empty());
    rig.storyboard.StopPlayback();
    // The arrow is checked after another frame, since the cursor is updated as frames run.
    rig.Frame(0.1);
    EXPECT_EQ(rig.renderer.cursorsShown.back(), kArrowCursor);
}

TEST_F(Playback, AWholePlaybackIsOneRewindStep) {
    RewindShot history;
    history.SetCameraOperations(&rig.ops);
    rig.storyboard.SetRewindShot(&history);
    Sequence* sequence = AddSequence({StillShot(2, 1), StillShot(4, 1)});
    rig.ops.Update(0.0);
    rig.storyboard.PlaySequence(sequence);
    PlayOut();
    rig.Frame(0.1);
    // The starting view and one entry for the whole playback. An entry for each of the two shots
    // would give 3.
    EXPECT_EQ(history.Count(), 2);
    // Going to a shot is a step of its own.
    rig.storyboard.GoToShot(sequence->FirstShot());
    for (int i = 0; i < 5; ++i)
        rig.Frame(0.1);
    EXPECT_EQ(history.Count(), 3);
    EXPECT_EQ(rig.ops.appCamera.eye.x, 2.0);
    // history is local and goes away before the rig does, so the storyboard must let go of it
    // here.
    rig.storyboard.SetRewindShot(nullptr);
}

TEST_F(Playback, RefusalsWithoutContent) {
    EXPECT_FALSE(rig.storyboard.PlayFirstStory()); // no sequence
    EXPECT_FALSE(rig.storyboard.PlaySequence(nullptr));
    EXPECT_FALSE(rig.storyboard.StopPlayback());
    EXPECT_FALSE(rig.storyboard.PausePlayback());
    EXPECT_FALSE(rig.storyboard.ResumePlayback());
    Sequence* empty = AddSequence({});
    EXPECT_FALSE(rig.storyboard.PlaySequence(empty));
    ShotData* bad = StillShot(0, 1);
    // Stands for a kind the storyboard does not know. The final x of 1.0 can only come from the
    // second shot, which shows that playback went on past this one.
    bad->type = 12;
    Sequence* sequence = AddSequence({bad, StillShot(1, 1)});
    // A shot of an unknown kind starts nothing and is skipped.
    rig.storyboard.PlaySequence(sequence);
    PlayOut();
    EXPECT_EQ(rig.ops.appCamera.eye.x, 1.0);
}

TEST_F(Playback, ClearingTheStoryStopsItsPlayback) {
    Sequence* sequence = AddSequence({StillShot(0, 3), StillShot(1, 3)});
    rig.storyboard.PlaySequence(sequence);
    rig.Frame(0.1);
    rig.storyboard.ResetStory();
    EXPECT_FALSE(rig.storyboard.IsPlaying());
    rig.Frame(0.1);
    // A long step after the reset, which would reach the cleared shots if playback still held on
    // to them. The sequence pointer must not be used from the reset onwards.
    rig.Frame(5.0);
    // The first story itself survives the reset and is merely empty.
    EXPECT_EQ(rig.storyboard.FirstStory()->SequenceCount(), 0u);
}

} // namespace playback_test
