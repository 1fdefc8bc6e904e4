/*
 * Drives a storyboard's tile strip through mouse, key and render calls and checks the layout, draw
 * list, tooltips and command codes that come back. The Strip fixture joins a Storyboard to fake
 * camera operations, a recording renderer, a fake shot editor and an observer that logs codes. A
 * test adds sequences, makes the strip visible and then clicks at pixel positions worked out from
 * the tile grid, so a change to tile sizes or gaps shifts the numbers throughout. The draw list
 * grows until a test clears it, so it is emptied just before a Render that is to be inspected.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "StoryboardSupport.h"
#include "svnavui/Core/animation/StripItem.h"
#include "svnavui/Core/animation/UndoQueue.h"
#include "svnavui/OrvResources.h"

namespace strip_test {

using namespace Orbitra;

namespace {

// The fake renderer that also writes down each icon drawn (texture and centre), the
// screenshots asked for and the menus opened, and answers the strip's tooltip strings as the
// English catalogue does.
class StripRenderer : public navtest::FakeRenderer {
public:
    // Of the camera only the eye's x is kept, which tells shots apart because Add places their
    // cameras at different x with the same y and z.
    struct Screenshot {
        int width;
        int height;
        double eyeX;
    };
    // The draw is noted only while inPass is set, so an icon rendered outside a pass leaves no
    // entry. Texture 102 at (94, 94) becomes T102@94,94.
    bool Render(ResourceIcon2D* icon) override {
        if (inPass)
            draws.push_back("T" + std::to_string(icon->texture) + At(icon));
        return FakeRenderer::Render(icon);
    }
    bool Render(DynamicIcon2D* icon) override {
        if (inPass)
            draws.push_back("D" + At(icon));
        return FakeRenderer::Render(icon);
    }
    // An id missing from the table falls through to the base fake, so a test that expects one of
    // these texts fails if the strip asks for another id.
    std::wstring LoadStringResource(int id) override {
        static const std::map<int, std::wstring> english = {{76, L"Play Shot"},
                                                            {77, L"Play Sequence"},
                                                            {78, L"Play Story"},
                                                            {79, L"Pause"},
                                                            {80, L"Stop"},
                                                            {81, L"Turn on Looping"},
                                                            {82, L"Turn off Looping"},
                                                            {85, L"Close Flythread"},
                                                            {87, L"Go To Location"},
                                                            {89, L"Create new Sequence"},
                                                            {90, L"Create new Shot"}};
        const auto it = english.find(id);
        return it != english.end() ? it->second : FakeRenderer::LoadStringResource(id);
    }
    DynamicIcon2D* CreateSceneScreenshot(int width, int height,
                                         const CameraParameters& camera) override {
        screenshots.push_back({width, height, camera.eye.x});
        return FakeRenderer::CreateSceneScreenshot(width, height, camera);
    }
    bool OpenMenu(MenuID id) override {
        menus.push_back(id);
        return true;
    }
    // The %g format drops trailing zeros: 94.0 is written as 94 while 103.5 keeps its half.
    // Expected strings must use the same short form.
    static std::string At(const Icon2D* icon) {
        char text[64];
        std::snprintf(text, sizeof text, "@%g,%g", icon->Position().x, icon->Position().y);
        return text;
    }

    std::vector<std::string> draws;
    std::vector<Screenshot> screenshots;
    std::vector<int> menus;
};

class CommandLog : public StoryboardObserver {
public:
    void OnCommand(int code) override { codes.push_back(code); }
    std::vector<int> codes;
};

// A storyboard over a view 1000 x 600 with the panel at its default origin (15, 15): the
// sequence tiles sit on y 30..158 (centre 94) from x = 30 on, 134 apart; the shots of the open
// sequence on y 165..229 (centre 197) from centre x 63 on, 70 apart; the title-bar buttons at
// y 258 and x 115 (play), 136 (stop), 157 (loop), 182 (export), 203 (import), 230 (close).
class Strip : public ::testing::Test {
protected:
    // The collaborators, the editor's link back and the view size are in place before Initialize.
    // The observer joins last, so nothing raised during set-up reaches the log and a test can
    // compare the whole list of codes.
    Strip() {
        ApplicationParameters& p = ops.GetApplicationParameters();
        p.worldUp = p.localUp = Vector3(0, 0, 1);
        p.worldFront = p.localFront = Vector3(0, 1, 0);
        ops.appCamera = navtest::MakeCamera(Vector3(0, -10, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
        storyboard.SetCameraOperations(&ops);
        storyboard.SetRenderer(&renderer);
        storyboard.SetShotEditor(&editor);
        editor.SetStoryboard(&storyboard);
        storyboard.Resize(1000, 600);
        storyboard.Initialize();
        storyboard.AddObserver(&log);
    }
    // The log is declared after the storyboard and so is destroyed before it. Removing it here
    // keeps the storyboard from holding a pointer to a dead observer, and Shutdown runs while the
    // renderer and camera operations still exist.
    ~Strip() override {
        storyboard.RemoveObserver(&log);
        storyboard.Shutdown();
    }

    // A sequence of still shots whose cameras stand at x = first, first + 1, ...
    Sequence* Add(int shots, double first = 0.0) {
        // Names run S1, S2 and so on across calls within a test. Add(3, 5) gives three shots of 3
        // seconds with eyes at x 5, 6 and 7.
        auto* sequence = new Sequence;
        sequence->name = L"S" + std::to_wstring(++m_names);
        for (int i = 0; i < shots; ++i) {
            ShotData* shot = navtest::StillShot(first + i, 3.0);
            shot->name = L"shot " + std::to_wstring(i + 1);
            sequence->AddShot(shot);
        }
        storyboard.AddSequence(sequence);
        return sequence;
    }
    // The move comes first so that the pointer is on the tile before the button goes down. The
    // result is that of the release alone.
    bool Click(int x, int y) {
        storyboard.MouseMove(x, y);
        storyboard.MouseDown(x, y);
        return storyboard.MouseUp(x, y);
    }
    // Press at (x, y), move to (tx, ty) and release there.
    void Drag(int x, int y, int tx, int ty) {
        // The jump to the target must be longer than the click distance that
        // TwoPixelsIsAClickFourScroll checks, or the release counts as a click.
        storyboard.MouseMove(x, y);
        storyboard.MouseDown(x, y);
        storyboard.MouseMove(tx, ty);
        storyboard.MouseUp(tx, ty);
    }
    // Left edges of the sequence tiles (the new-sequence tile and a dragged copy left out).
    std::vector<double> SequenceLefts() const {
        // A tile is 128 wide, so 64 less than its centre gives the left edge: 94 becomes 30. The
        // new-sequence tile is known by its null sequence.
        std::vector<double> lefts;
        for (const StripItem& tile : storyboard.SequenceTiles())
            if (tile.sequence && !tile.dragged)
                lefts.push_back(tile.box.center.x - 64);
        return lefts;
    }
    std::vector<ShotData*> Shots(Sequence* sequence) const {
        std::vector<ShotData*> shots;
        for (unsigned i = 0; i < sequence->ShotCount(); ++i)
            shots.push_back(sequence->ShotAt(i));
        return shots;
    }
    bool Drawn(const std::string& draw) const {
        for (const std::string& d : renderer.draws)
            if (d == draw)
                return true;
        return false;
    }
    bool AnyMarker() const {
        for (const auto* row : {&storyboard.SequenceTiles(), &storyboard.ShotTiles()})
            for (const StripItem& tile : *row)
                if (tile.dropBefore || tile.dropAfter)
                    return true;
        return false;
    }

    navtest::FakeCameraOperations ops;
    StripRenderer renderer;
    navtest::FakeShotEditor editor;
    Storyboard storyboard;
    CommandLog log;

private:
    int m_names = 0;
};

} // namespace

// ---- layout and drawing ---------------------------------------------------------------------

TEST_F(Strip, TenSequencesStackAtTheRightAndScrollIntoTheLeftStack) {
    // Tiles are 134 apart, so tile 5 still stands at its natural 30 + 5 * 134 = 700. Tile 6 would
    // come to 834, but the right stack holds it at 820, and the later ones follow in steps of 5 up
    // to 835.
    for (int i = 0; i < 10; ++i)
        Add(1, i);
    storyboard.SetVisible(true);
    EXPECT_EQ(SequenceLefts(),
              (std::vector<double>{30, 164, 298, 432, 566, 700, 820, 825, 830, 835}));
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(storyboard.SequenceTiles()[i].stackedRight, i >= 6) << i;

    // Held 1000 pixels to the left: five tiles stack at ox + 15 ... ox + 35, the rest follow.
    storyboard.MouseMove(94, 94);
    storyboard.MouseDown(94, 94);
    storyboard.MouseMove(-906, 94);
    EXPECT_TRUE(storyboard.IsScrolling());
    // At offset -1000 tile 8 lies free at 30 + 8 * 134 - 1000 = 102. Tile 7 would lie at -32 and
    // is held at 50, the last step of the left stack, which tiles 4 to 7 share.
    EXPECT_EQ(SequenceLefts(), (std::vector<double>{30, 35, 40, 45, 50, 50, 50, 50, 102, 236}));
    storyboard.MouseUp(-906, 94);
    EXPECT_EQ(storyboard.SequenceScrollOffset(), -1000);
}

TEST_F(Strip, RowsSpringBackInsideTheirBoundsAtTheRelease) {
    for (int i = 0; i < 10; ++i)
        Add(1, i);
    storyboard.SetVisible(true);
    storyboard.MouseMove(94, 94);
    storyboard.MouseDown(94, 94);
    storyboard.MouseMove(2094, 94);
    EXPECT_EQ(storyboard.SequenceScrollOffset(), 2000); // free while held
    storyboard.MouseUp(2094, 94);
    // The offset springs from 2000 back to 786: the view's width less 160, and less 6 for each
    // sequence after the first.
    EXPECT_EQ(storyboard.SequenceScrollOffset(), 1000 - 160 - 6 * 9);
    // A whole offset of 786 puts the first tile at 816, past the right stack's edge at 815.
    EXPECT_EQ(SequenceLefts().front(), 815);

    const double first = SequenceLefts().front() + 64;
    storyboard.MouseMove(int(first), 94);
    storyboard.MouseDown(int(first), 94);
    storyboard.MouseMove(int(first) - 4000, 94);
    storyboard.MouseUp(int(first) - 4000, 94);
    // At the other bound 786 - 4000 = -3214 is brought back to 20 - 1206 = -1186. The last tile's
    // left edge is then 30 + 1206 - 1186 = 50, the last step of the left stack, so the row can't
    // be pushed out of sight.
    EXPECT_EQ(storyboard.SequenceScrollOffset(), 5 * 4 - 134 * 9);
}

TEST_F(Strip, EmptyStoryShowsOnlyTheNewSequenceTileAndNothingInPresentation) {
    storyboard.SetVisible(true);
    ASSERT_EQ(storyboard.SequenceTiles().size(), 1u);
    EXPECT_EQ(storyboard.SequenceTiles()[0].sequence, nullptr);
    EXPECT_EQ(storyboard.SequenceTiles()[0].box.center.x, 30 + 64);
    EXPECT_TRUE(storyboard.ShotTiles().empty());
    storyboard.SetPresentationMode(1);
    EXPECT_TRUE(storyboard.SequenceTiles().empty());
    EXPECT_TRUE(storyboard.ShotTiles().empty());
}

TEST_F(Strip, OnlyTheOpenSequenceShowsItsShots) {
    Sequence* a = Add(3);
    Sequence* b = Add(1, 10);
    storyboard.SetVisible(true);
    EXPECT_TRUE(storyboard.ShotTiles().empty());
    Click(94, 94);
    EXPECT_EQ(storyboard.OpenSequence(storyboard.FirstStory()), a);
    ASSERT_EQ(storyboard.ShotTiles().size(), 4u); // three shots and the new-shot tile
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(storyboard.ShotTiles()[i].shot, a->ShotAt(unsigned(i)));
        EXPECT_EQ(storyboard.ShotTiles()[i].box.center.x, 63 + 70 * double(i));
        EXPECT_EQ(storyboard.ShotTiles()[i].box.center.y, 197);
    }
    Click(94, 94);
    EXPECT_EQ(storyboard.OpenSequence(storyboard.FirstStory()), nullptr);
    EXPECT_TRUE(storyboard.ShotTiles().empty());
    Click(228, 94);
    ASSERT_EQ(storyboard.ShotTiles().size(), 2u);
    EXPECT_EQ(storyboard.ShotTiles()[0].shot, b->FirstShot());
    // Code 16 is sent on opening and 17 on closing. The click at 228, the second tile's centre,
    // adds no further 17 because the first sequence was already closed.
    EXPECT_EQ(log.codes, (std::vector<int>{16, 17, 16}));
}

TEST_F(Strip, PlayedSequenceShowsPauseWhileHovered) {
    Add(1);
    Sequence* b = Add(1, 10);
    storyboard.SetVisible(true);
    // The pointer stays on the second tile throughout. Only the play state changes between the two
    // renders, so the icon must be chosen from that state and not fixed when the hover begins.
    storyboard.MouseMove(228, 94);
    renderer.draws.clear();
    storyboard.Render(true);
    EXPECT_TRUE(Drawn("T129@228,94")); // play
    EXPECT_FALSE(Drawn("T127@228,94"));
    ASSERT_TRUE(storyboard.PlaySequence(b));
    renderer.draws.clear();
    storyboard.Render(true);
    EXPECT_TRUE(Drawn("T127@228,94")); // pause
    EXPECT_FALSE(Drawn("T129@228,94"));
}

TEST_F(Strip, HidingReleasesEachTextureOnceAndShowingTakesThemBack) {
    const int loads = renderer.loads;
    storyboard.SetVisible(true);
    EXPECT_EQ(renderer.loads - loads, 57);
    // A repeated show must load nothing more, or the single hide below would not balance the
    // loads.
    storyboard.SetVisible(true);
    EXPECT_EQ(renderer.loads - loads, 57);
    const int releases = renderer.releases;
    storyboard.SetVisible(false);
    EXPECT_EQ(renderer.releases - releases, 57);
    storyboard.SetVisible(true);
    EXPECT_EQ(renderer.loads - loads, 114);
}

TEST_F(Strip, LoopTooltipFollowsTheLoop) {
    storyboard.SetVisible(true);
    storyboard.MouseMove(157, 258);
    EXPECT_EQ(storyboard.GetTooltipText(), L"Turn on Looping");
    // The pointer doesn't move here, so the text has to follow the loop's state and not what held
    // at the last hover.
    storyboard.SetLoop(true);
    EXPECT_EQ(storyboard.GetTooltipText(), L"Turn off Looping");
    storyboard.MouseMove(115, 258);
    EXPECT_EQ(storyboard.GetTooltipText(), L"Play Story");
    storyboard.MouseMove(40, 94); // the new-sequence tile's left quarter (an empty story)
    EXPECT_EQ(storyboard.GetTooltipText(), L"Create new Sequence");
    storyboard.SetVisible(false);
    EXPECT_EQ(storyboard.GetTooltipText(), L"");
}

// With the program's own catalogue every button of the title bar and of the tiles has a text
// of its own: none falls back to its string key.
TEST(StripTexts, EveryButtonOfTheStripSaysWhatItDoes) {
    navtest::App();
    // Replaces the table in StripRenderer with the texts of OrvResources. The Strip fixture holds
    // a plain StripRenderer by value, so its set-up is repeated here by hand.
    class CatalogueRenderer : public StripRenderer {
    public:
        std::wstring LoadStringResource(int id) override {
            return resources.LoadStringResource(id);
        }
        orv::OrvResources resources;
    } renderer;
    navtest::FakeCameraOperations ops;
    ApplicationParameters& p = ops.GetApplicationParameters();
    p.worldUp = p.localUp = Vector3(0, 0, 1);
    p.worldFront = p.localFront = Vector3(0, 1, 0);
    ops.appCamera = navtest::MakeCamera(Vector3(0, -10, 0), Vector3(0, 0, 0), Vector3(0, 0, 1));
    navtest::FakeShotEditor editor;
    Storyboard storyboard;
    storyboard.SetCameraOperations(&ops);
    storyboard.SetRenderer(&renderer);
    storyboard.SetShotEditor(&editor);
    editor.SetStoryboard(&storyboard);
    storyboard.Resize(1000, 600);
    storyboard.Initialize();
    auto* sequence = new Sequence;
    sequence->name = L"Tour";
    sequence->AddShot(navtest::StillShot(0.0, 3.0));
    storyboard.AddSequence(sequence);
    storyboard.SetVisible(true);

    // The title bar's buttons, 16 pixels square at y 258 (the panel at its default origin).
    const struct {
        int x;
        const wchar_t* text;
    } title[] = {{115, L"Play Story"},
                 {136, L"Stop"},
                 {157, L"Turn on Looping"},
                 {182, L"Export the Flythread to Video..."},
                 {203, L"Import Flythread or Bookmarks..."},
                 {230, L"Close Flythread"}};
    for (const auto& button : title) {
        storyboard.MouseMove(button.x, 258);
        EXPECT_EQ(storyboard.GetTooltipText(), button.text) << button.x;
    }
    // The sequence tile's buttons (the tile's centre at 94, 94).
    storyboard.MouseMove(94 + 47, 94 + 20);
    EXPECT_EQ(storyboard.GetTooltipText(), L"Export Sequence to Video...");
    storyboard.MouseMove(94 + 47, 94 - 30);
    EXPECT_EQ(storyboard.GetTooltipText(), L"Go To Location");
    storyboard.SetVisible(false);
    storyboard.Shutdown();
}

TEST_F(Strip, SequenceThumbnailFollowsItsFirstShot) {
    Sequence* a = Add(3, 5);
    storyboard.SetVisible(true);
    ASSERT_FALSE(renderer.screenshots.empty());
    // Searches back from the newest request and takes only the size 126 x 109, so screenshots of
    // other sizes are passed over. The value -1 matches no camera of this test and means that none
    // was found.
    auto last = [&] {
        for (size_t i = renderer.screenshots.size(); i-- > 0;)
            if (renderer.screenshots[i].width == 126 && renderer.screenshots[i].height == 109)
                return renderer.screenshots[i].eyeX;
        return -1.0;
    };
    EXPECT_EQ(last(), 5.0);
    // The eyes stand at 5, 6 and 7. Moving the third shot before the first puts 7 in front, and
    // deleting it leaves 5 there again, so both changes must ask for a new picture.
    storyboard.MoveShot(a->ShotAt(2), a->ShotAt(0));
    EXPECT_EQ(last(), 7.0);
    storyboard.DeleteShot(a->ShotAt(0));
    EXPECT_EQ(last(), 5.0);
}

// Two sequences, the first open with three shots, nothing hovered.
TEST_F(Strip, GoldenDrawList) {
    Add(3);
    Add(1, 10);
    storyboard.SetVisible(true);
    Click(94, 94);
    // Takes the pointer off the tile just clicked, since a hovered tile draws buttons that the
    // expected list leaves out.
    storyboard.MouseMove(0, 0);
    renderer.draws.clear();
    renderer.calls.clear();
    storyboard.Render(true);
    const std::vector<std::string> expected = {
        // panel and title bar: play, stop, loop (off), export, import, close
        "T114@271,143", "T143@115,258", "T150@136,258", "T148@157,258", "T133@182,258",
        "T135@203,258", "T137@230,258",
        // the sequence row from the right end to the open sequence, which comes last
        "T106@362,94", "D@228,103.5", "T102@228,94", "D@228,38", "T116@154,152", "D@94,103.5",
        "T102@94,94", "D@94,38",
        // the shots and the new-shot tile
        "D@63,206.5", "T108@63,197", "D@63,173", "D@133,206.5", "T108@133,197", "D@133,173",
        "D@203,206.5", "T108@203,197", "D@203,173", "T112@273,197"};
    // The whole vector is compared, so an extra icon or two swapped ones fail as well. The
    // new-sequence tile stands at 94 + 2 * 134 = 362 and the new-shot tile at 63 + 3 * 70 = 273.
    EXPECT_EQ(renderer.draws, expected);
    EXPECT_EQ(renderer.calls.front(), "BeginRender 0");
    EXPECT_EQ(renderer.calls.back(), "EndRender");
}

// ---- input ----------------------------------------------------------------------------------

TEST_F(Strip, TwoPixelsIsAClickFourScroll) {
    Sequence* a = Add(1);
    storyboard.SetVisible(true);
    storyboard.MouseMove(94, 94);
    EXPECT_TRUE(storyboard.MouseDown(94, 94));
    EXPECT_FALSE(storyboard.MouseMove(96, 94));
    EXPECT_TRUE(storyboard.MouseUp(96, 94));
    EXPECT_EQ(storyboard.OpenSequence(storyboard.FirstStory()), a);
    EXPECT_EQ(storyboard.SequenceScrollOffset(), 0);

    storyboard.MouseMove(94, 94);
    storyboard.MouseDown(94, 94);
    // Four pixels turn the press into a scroll, and the release then leaves the sequence open, so
    // the log holds just the 16 of the first click. Three pixels are not tested.
    storyboard.MouseMove(98, 94);
    storyboard.MouseUp(98, 94);
    EXPECT_EQ(storyboard.OpenSequence(storyboard.FirstStory()), a); // not closed
    EXPECT_EQ(storyboard.SequenceScrollOffset(), 4);
    EXPECT_EQ(log.codes, (std::vector<int>{16}));
}

TEST_F(Strip, DroppingAShotOnItsOwnPlaceDoesNothing) {
    Orbitra::UndoQueue queue;
    storyboard.SetUndoQueue(&queue);
    Sequence* a = Add(3);
    storyboard.SetVisible(true);
    Click(94, 94);
    const std::vector<ShotData*> order = Shots(a);
    storyboard.KeyDown(1);
    // On its own place, then next to itself (before the following shot).
    for (const int x : {120, 170}) {
        storyboard.MouseMove(133, 197);
        storyboard.MouseDown(133, 197);
        // The move is taken as a drag but sets no marker: 120 lies in the middle shot's own tile,
        // 101 to 165, and 170 in the gap before the third, where the shot already stands.
        EXPECT_TRUE(storyboard.MouseMove(x, 197));
        EXPECT_FALSE(AnyMarker()) << x;
        renderer.draws.clear();
        storyboard.Render(true);
        for (const std::string& draw : renderer.draws)
            EXPECT_NE(draw.substr(0, 4), "T153") << x;
        storyboard.MouseUp(x, 197);
        EXPECT_EQ(Shots(a), order) << x;
    }
    // A drop without effect must not leave an entry, or a later undo would seem to do nothing.
    EXPECT_EQ(queue.Count(), 0u);
}

TEST_F(Strip, CtrlDragOfTheLastShotBeforeTheFirstIsOneUndoableMove) {
    Orbitra::UndoQueue queue;
    storyboard.SetUndoQueue(&queue);
    Sequence* a = Add(3);
    storyboard.SetVisible(true);
    Click(94, 94);
    const std::vector<ShotData*> order = Shots(a);
    storyboard.KeyDown(1);
    storyboard.MouseMove(203, 197);
    storyboard.MouseDown(203, 197);
    storyboard.MouseMove(20, 197);
    // The pointer at 20 is left of the first tile, whose edge is 63 - 32 = 31, so the marker goes
    // before that tile. It is drawn half a gap of 6 pixels away, at 31 - 3 = 28.
    ASSERT_TRUE(storyboard.ShotTiles()[0].dropBefore);
    renderer.draws.clear();
    storyboard.Render(true);
    EXPECT_TRUE(Drawn("T153@28,197"));
    storyboard.MouseUp(20, 197);
    storyboard.KeyUp(1);
    EXPECT_EQ(Shots(a), (std::vector<ShotData*>{order[2], order[0], order[1]}));
    EXPECT_EQ(queue.Count(), 1u);
    // The move is a single entry, so one Undo restores the old order with the same shot objects.
    ASSERT_TRUE(queue.Undo());
    EXPECT_EQ(Shots(a), order);
}

TEST_F(Strip, RefusedKeyframeCheckLeavesTheOrder) {
    Sequence* a = Add(3);
    storyboard.SetVisible(true);
    Click(94, 94);
    const std::vector<ShotData*> order = Shots(a);
    editor.allowMoves = false; // the editor's question answered with Cancel
    storyboard.KeyDown(1);
    // CtrlDragOfTheLastShotBeforeTheFirstIsOneUndoableMove shows this drag reordering the shots,
    // so here the editor's refusal alone keeps the order.
    Drag(203, 197, 20, 197);
    EXPECT_EQ(Shots(a), order);
}

TEST_F(Strip, SpaceStartsPausesAndResumesWithoutConsuming) {
    Add(1);
    storyboard.SetVisible(true);
    // Each press goes one state on: stopped to playing, playing to paused, paused to playing. The
    // key returns false although it acts, which leaves the caller free to handle it too.
    EXPECT_FALSE(storyboard.KeyDown(12));
    EXPECT_TRUE(storyboard.IsPlaying());
    EXPECT_FALSE(storyboard.KeyDown(12));
    EXPECT_TRUE(storyboard.IsPaused());
    EXPECT_FALSE(storyboard.KeyDown(12));
    EXPECT_TRUE(storyboard.IsPlaying());
    EXPECT_TRUE(storyboard.KeyDown(8)); // Escape stops and is taken
    EXPECT_FALSE(storyboard.IsPlaying());
    EXPECT_FALSE(storyboard.KeyDown(8));
}

TEST_F(Strip, DeleteRemovesTheSelectedShotAndTheSequenceWithItsLast) {
    Sequence* a = Add(2);
    storyboard.SetVisible(true);
    Click(94, 94);
    // Kept by pointer because deleting the first shot moves this one to index 0 and to x = 63,
    // where the second click finds it.
    ShotData* second = a->ShotAt(1);
    Click(63, 197);
    EXPECT_EQ(storyboard.SelectedShot(a), a->ShotAt(0));
    storyboard.KeyDown(7);
    ASSERT_EQ(a->ShotCount(), 1u);
    EXPECT_EQ(a->FirstShot(), second);
    Click(63, 197);
    storyboard.KeyDown(7);
    EXPECT_EQ(storyboard.FirstStory()->SequenceCount(), 0u);
}

TEST_F(Strip, EscapeDiscardsARecordingAndEnterKeepsIt) {
    Sequence* a = Add(1);
    ShotData* shot = a->FirstShot();
    editor.SetShot(a, shot, false, false);
    storyboard.SetVisible(true);
    ASSERT_TRUE(storyboard.StartRecording());
    storyboard.RecordCameraStep(
        0.1, navtest::MakeCamera(Vector3(3, -10, 0), Vector3(3, 0, 0), Vector3(0, 0, 1)));
    // Key 8 drops the recorded step and the shot stays a still one. It returns true, while key 13,
    // which keeps the recording, returns false.
    EXPECT_TRUE(storyboard.KeyDown(8));
    EXPECT_FALSE(storyboard.IsRecording());
    EXPECT_EQ(shot->type, ShotStill);

    ASSERT_TRUE(storyboard.StartRecording());
    storyboard.RecordCameraStep(
        0.1, navtest::MakeCamera(Vector3(3, -10, 0), Vector3(3, 0, 0), Vector3(0, 0, 1)));
    EXPECT_FALSE(storyboard.KeyDown(13));
    EXPECT_FALSE(storyboard.IsRecording());
    // Keeping the recording changes both the kind and the camera of the shot: Add put the eye at x
    // = 0 and the recorded step takes it to 3.
    EXPECT_EQ(shot->type, ShotRecordedWalk);
    EXPECT_EQ(shot->camera.eye.x, 3.0);
}

TEST_F(Strip, CommandCodesReachObserversInOrder) {
    Sequence* a = Add(2);
    Add(1, 10);
    storyboard.SetVisible(true);
    // One button serves three actions, and the code depends on the state: 0 starts, 1 pauses and 2
    // resumes.
    Click(115, 258); // play story
    Click(115, 258); // pause
    Click(115, 258); // resume
    Click(136, 258); // stop
    Click(157, 258); // loop on
    Click(157, 258); // loop off
    Click(182, 258); // export
    Click(203, 258); // import
    Click(94, 94);   // open the first sequence
    Click(94, 94);   // close it
    Click(94, 94);   // open it again
    Click(63, 197);  // select its first shot
    // With two shots the new-shot tile has its centre at 63 + 2 * 70 = 203 and spans 171 to 235,
    // so its left quarter ends at 187.
    Click(175, 197); // the new-shot tile's left quarter
    EXPECT_EQ(a->ShotCount(), 3u);
    // Playing a sequence has codes of its own, 10 to 12, while the stop button sends 3 whether a
    // story, a sequence or a shot was playing.
    Click(275, 140); // play the second sequence
    Click(275, 140); // pause
    Click(275, 140); // resume
    Click(136, 258); // stop
    Click(275, 64);  // go to the second sequence
    Click(275, 114); // export it
    Click(83, 217);  // play the first shot
    Click(83, 217);  // pause
    Click(83, 217);  // resume
    Click(136, 258); // stop
    Click(43, 217);  // edit the first shot
    Click(83, 193);  // go to it
    Click(310, 94);  // the new-sequence tile's left quarter
    EXPECT_EQ(storyboard.FirstStory()->SequenceCount(), 3u);
    EXPECT_TRUE(Click(230, 258)); // close the strip
    EXPECT_FALSE(storyboard.IsVisible());
    // The 27 clicks give 27 codes, one for one, so a click that sent none or two would shift the
    // rest of the list.
    EXPECT_EQ(log.codes, (std::vector<int>{0,  1,  2, 3,  4,  5,  6,  7,  16, 17, 16, 24, 18, 10,
                                           11, 12, 3, 14, 15, 19, 20, 21, 3,  22, 23, 9,  8}));
}

TEST_F(Strip, ContextMenusMarkTheirTile) {
    Sequence* a = Add(2);
    storyboard.SetVisible(true);
    Click(94, 94);
    storyboard.MouseMove(133, 197);
    EXPECT_TRUE(storyboard.OpenContextMenu());
    // The tile under the pointer decides the menu: 5 for a shot, 6 for a sequence.
    EXPECT_EQ(renderer.menus, (std::vector<int>{5}));
    EXPECT_EQ(storyboard.MenuShot(), a->ShotAt(1));
    storyboard.MouseMove(94, 94);
    EXPECT_TRUE(storyboard.OpenContextMenu());
    EXPECT_EQ(renderer.menus, (std::vector<int>{5, 6}));
    EXPECT_EQ(storyboard.MenuSequenceIndex(), 0);
    // The sequence's menu clears the marked shot, so the shot of the previous menu is no longer
    // reported.
    EXPECT_EQ(storyboard.MenuShot(), nullptr);
    storyboard.SetPresentationMode(1);
    EXPECT_FALSE(storyboard.OpenContextMenu());
}

} // namespace strip_test
