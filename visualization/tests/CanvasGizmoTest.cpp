// Canvas gizmos on a context of the GL device: toolbar layout, activation, fading, tooltips,
// docking by dragging, flyouts and the animated image. Each test runs in a process of its own
// (ctest), with the process's one Qt application for the texts.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Vesk/RenderList.h"
#include "VisualGL.h"
#include "svcore/images/ImageUtil.h"
#include "svtest/LogCapture.h"
#include "svvisual/GraphicsContext/CanvasButtonGizmo.h"
#include "svvisual/GraphicsContext/GizmoImageCreator.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace canvas_gizmo_test {

using orv::ButtonGizmo;
using orv::ButtonGroupGizmo;
using orv::FlyoutButton;
using orv::MouseEvent;
using orv::VeskGraphicsContext;
using Vec3 = orv::Vec<3, float>;
namespace vg = Vesk::Graphics;
namespace vd = Vesk::Devices;

namespace {

// Drives toolbar groups, buttons, flyouts, labels and an animated image with made-up mouse events
// and clock times against a 200 by 150 window. The fixture builds a graphics context on this
// window, MakeGroup fills a group, and the tests then call Update with a mouse position and an
// absolute time in seconds, which does the layout, advances the fades and picks the tooltip. Mouse
// events use view coordinates, while button, tooltip and flyout positions are relative to their
// group. The group owns its buttons and works on the context, so it has to be deleted before the
// context.
struct TestWindow : orv::IContextWindow {
    int width = 200, height = 150;
    void ClientSize(int& w, int& h) const override {
        w = width;
        h = height;
    }
    void RequestRepaint() override {}
    void* Surface() const override { return nullptr; }
};

// Qt allows one application object per process and keeps using argc and argv for as long as it
// lives, so all of them are static. Later calls find the object already made and do nothing.
void MakeQtApplication() {
    static int argc = 1;
    static char name[] = "svvisual_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

// Red is the lowest byte here, so 0xFF0000FF is opaque red; the drawing test relies on this when
// it expects 255 in channel 0 and 0 in channels 1 and 2.
std::shared_ptr<orv::IImage> RedIcon(int size = 32) {
    auto icon = orv::ImageUtil::CreateImage(size, size, orv::IImage::RGBA, 1);
    orv::ImageUtil::Clear(icon, 0xFF0000FFu);
    return icon;
}

// Button 1 is the left button and 2 the right. The fields not set here stay zero.
MouseEvent Mouse(float x, float y, int button = 1) {
    MouseEvent e{};
    e.x = x;
    e.y = y;
    e.button = button;
    e.buttons = button;
    return e;
}

// A button that counts its clicks.
struct CountingButton : ButtonGizmo {
    // The layout and fade numbers in the tests follow from these arguments: one 32 pixel button
    // with a 3 pixel margin on both sides gives a group 38 wide, and 0.6 is the opacity a button
    // rests at.
    explicit CountingButton(VeskGraphicsContext* gc, bool toggle = true)
        : ButtonGizmo(gc, 32, 32, RedIcon(), false, 0.6f), toggle(toggle) {}
    void OnClick(const MouseEvent&) override { ++clicks; }
    bool IsToggle() override { return toggle; }
    int clicks = 0;
    bool toggle;
};

// Looks for the node by address in the group's world. A null group or one without a world counts
// as not containing it, and index is written only when the node is found.
bool InWorld(vg::GroupNode* group, vg::ARenderNode* node, int* index = nullptr) {
    Vesk::Objects::IWorld* world = group ? group->World() : nullptr;
    if (!world)
        return false;
    for (unsigned i = 0; i < world->Count(); ++i)
        if (world->Node(i) == node) {
            if (index)
                *index = int(i);
            return true;
        }
    return false;
}

// Gives each test a fresh context. The group stays null until a test makes one, and gizmos take
// the context as a plain pointer without owning it.
class CanvasGL : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before anything that draws text, because Qt needs its application object before
        // fonts can be used.
        MakeQtApplication();
        visualtest::RestoreShaderPaths();
        orv::GizmoImageCreator::Initialize(L"en");
        context.reset(new VeskGraphicsContext);
        context->Initialize(&window, SV_BIN_DIR L"", 1.0, false);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use the context
        // without checking it again. TearDown still runs.
        ASSERT_NE(context->Device(), nullptr);
    }
    void TearDown() override {
        // The group and its buttons hold a plain pointer to the context, so they have to go first.
        group.reset();
        context.reset();
    }
    // Clicks at a view position: press and release, both offered to the group.
    void Click(float x, float y) {
        group->OnMouseButtonDown(Mouse(x, y));
        group->OnMouseButtonUp(Mouse(x, y));
    }
    // Replaces the group of an earlier call and deletes its buttons with it, so button pointers
    // taken before are no longer valid. The buttons are added inactive: even with a default index
    // no button is active at first. The returned pointer remains owned by the fixture.
    ButtonGroupGizmo* MakeGroup(float x, float y, bool horizontal, bool draggable, int defaultIndex,
                                int buttons) {
        group.reset(new ButtonGroupGizmo(nullptr, context.get(), x, y, horizontal, draggable,
                                         defaultIndex));
        for (int i = 0; i < buttons; ++i)
            group->AddButton(new CountingButton(context.get()), false);
        return group.get();
    }

    // Members are destroyed in reverse order, so this order keeps the window alive longer than the
    // context, and the context longer than the group.
    TestWindow window;
    std::unique_ptr<VeskGraphicsContext> context;
    std::unique_ptr<ButtonGroupGizmo> group;
};

} // namespace

TEST_F(CanvasGL, GroupLayoutTable) {
    // Along its direction a group takes 32 per button, 3 between buttons and 3 at both ends; a
    // drag grip adds 7 in front. Three buttons give 96 + 6 + 6 = 108, and two with a grip 64 + 3 +
    // 6 + 7 = 80. The first button starts at 3, or at 10 after a grip, and the next one 35 further
    // on. The zeros for a second button in the one-button row are not read.
    const struct {
        bool horizontal, draggable;
        int buttons;
        float width, height;
        float firstX, firstY, secondX, secondY;
    } cases[] = {
        {true, false, 1, 38, 38, 3, 3, 0, 0},    {true, false, 3, 108, 38, 3, 3, 38, 3},
        {true, true, 2, 80, 38, 10, 3, 45, 3},   {false, false, 2, 38, 73, 3, 3, 3, 38},
        {false, true, 3, 38, 115, 3, 10, 3, 45},
    };
    for (const auto& c : cases) {
        MakeGroup(10, 20, c.horizontal, c.draggable, -1, c.buttons);
        EXPECT_TRUE(group->LayoutNeeded());
        // Layout waits for Update. The mouse is far outside the view, so nothing is hovered.
        group->Update(-100, -100, 0.0);
        EXPECT_FALSE(group->LayoutNeeded());
        EXPECT_FLOAT_EQ(group->Width(), c.width) << c.buttons;
        EXPECT_FLOAT_EQ(group->Height(), c.height) << c.buttons;
        EXPECT_FLOAT_EQ(group->DockWidth(), c.width);
        EXPECT_FLOAT_EQ(group->DockHeight(), c.height);
        EXPECT_EQ(group->Button(0)->Position(), Vec3(c.firstX, c.firstY, 0));
        if (c.buttons > 1) {
            EXPECT_EQ(group->Button(1)->Position(), Vec3(c.secondX, c.secondY, 0));
        }
        ASSERT_NE(group->Background(), nullptr);
        EXPECT_EQ(group->Background()->Size(), Vec3(c.width, c.height, 1));
        EXPECT_EQ(group->Background()->Position(), Vec3(0, 0, 0));
        EXPECT_FLOAT_EQ(group->Background()->MinOpacity(), 0.6f);
        EXPECT_TRUE(InWorld(group->GetGroupNode(), group->Background()->GetRenderNode()));
        // A button's active region reaches over the whole group, not just its own 32 pixels; this
        // is why entering the group anywhere fades all buttons in.
        const auto& region = group->Button(0)->ActiveRegion();
        EXPECT_FLOAT_EQ(region.maximum()[0], c.width);
        EXPECT_FLOAT_EQ(region.maximum()[1], c.height);
        EXPECT_EQ(group->Position(), Vec3(10, 20, 0));
    }
}

// With no buttons even the grip takes no room, so the group's own corner at 10, 10 is not inside
// it.
TEST_F(CanvasGL, AnEmptyGroupHasNoSizeNoBackgroundAndTakesNoPress) {
    MakeGroup(10, 10, true, true, -1, 0);
    group->Update(15, 15, 0.0);
    EXPECT_FLOAT_EQ(group->Width(), 0);
    EXPECT_FLOAT_EQ(group->Height(), 0);
    EXPECT_EQ(group->Background(), nullptr);
    EXPECT_EQ(group->Button(0), nullptr);
    EXPECT_FALSE(group->OnMouseButtonDown(Mouse(10, 10)));
    EXPECT_FALSE(group->IsMouseOver(Mouse(10, 10)));
}

TEST_F(CanvasGL, AddingButtonsAndActivation) {
    group.reset(new ButtonGroupGizmo(nullptr, context.get(), 0, 0, true, false, -1));
    auto* first = new CountingButton(context.get());
    auto* second = new CountingButton(context.get());
    group->AddButton(first, true);
    // Asking for activation does not displace a button that is already active: the first one keeps
    // it.
    group->AddButton(second, true);
    EXPECT_TRUE(first->IsActive());
    EXPECT_FALSE(second->IsActive());
    EXPECT_EQ(group->ActiveIndex(), 0);
    EXPECT_EQ(group->ActiveButton(), first);

    // Capturing starts after the two regular additions, so the single entry expected below belongs
    // to the third button.
    svtest::LogCapture log(log4cplus::ERROR_LOG_LEVEL);
    auto* third = new CountingButton(context.get());
    third->Activate(true);
    group->AddButton(third, false);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, log4cplus::ERROR_LOG_LEVEL);
    EXPECT_EQ(log.entries()[0].message, "Button was active when it shouldn't have been");
    EXPECT_TRUE(third->IsActive()) << "added anyway, as it was";
    EXPECT_EQ(group->ButtonCount(), 3);
    EXPECT_EQ(group->Button(2), third);
    // An index outside the group names no button.
    for (int outside : {3, 4, 1000, -1, -1000})
        EXPECT_EQ(group->Button(outside), nullptr) << outside;

    // Also clears the third button, which was made active before it joined the group.
    group->DeactivateAll();
    EXPECT_EQ(group->ActiveIndex(), -1);
    EXPECT_FALSE(first->IsActive() || second->IsActive() || third->IsActive());
}

TEST_F(CanvasGL, ClicksActivateAndTheDefaultComesBack) {
    // Buttons of a horizontal group at 0, 0 start at x = 3, 38, 73 and y = 3.
    MakeGroup(0, 0, true, false, 0, 3);
    group->Update(-100, -100, 0.0);
    // The cast holds because MakeGroup adds CountingButton objects and nothing else.
    auto* third = static_cast<CountingButton*>(group->Button(2));
    Click(80, 10);
    EXPECT_EQ(third->clicks, 1);
    EXPECT_EQ(group->ActiveIndex(), 2);
    EXPECT_TRUE(third->IsActive());
    // The second click still reaches OnClick, but then the active button gives way to the default,
    // index 0.
    Click(80, 10);
    EXPECT_EQ(third->clicks, 2);
    EXPECT_EQ(group->ActiveIndex(), 0);
    EXPECT_TRUE(group->Button(0)->IsActive());
    EXPECT_FALSE(third->IsActive());

    // Without a default, clicking the active button leaves it active.
    MakeGroup(0, 0, true, false, -1, 3);
    // The new group still needs its layout; after it, x = 45 falls in the second button, 38 to 70.
    group->Update(-100, -100, 0.0);
    Click(45, 10);
    Click(45, 10);
    EXPECT_EQ(group->ActiveIndex(), 1);
    EXPECT_TRUE(group->Button(1)->IsActive());

    // A release that no button takes is still consumed after a press on a button.
    auto* first = static_cast<CountingButton*>(group->Button(0));
    EXPECT_TRUE(group->OnMouseButtonDown(Mouse(10, 10)));
    EXPECT_TRUE(first->IsPressed());
    // The release is of button 2 and far from the pressed button: it is consumed, yet no click is
    // counted.
    EXPECT_TRUE(group->OnMouseButtonUp(Mouse(150, 140, 2)));
    EXPECT_EQ(first->clicks, 0);
    // The button still holds its press; the group no longer counts it as a click.
    EXPECT_TRUE(group->OnMouseButtonUp(Mouse(150, 140)));
    EXPECT_EQ(first->clicks, 0);
    // Nothing is held any more, so this release is left to others.
    EXPECT_FALSE(group->OnMouseButtonUp(Mouse(150, 140)));
    // Right presses are left to others.
    EXPECT_FALSE(group->OnMouseButtonDown(Mouse(10, 10, 2)));
    EXPECT_TRUE(group->OnMouseButtonDoubleClick(Mouse(10, 10)));
}

TEST_F(CanvasGL, EnteringTheGroupFadesButtonsAndBackgroundIn) {
    MakeGroup(0, 0, true, false, -1, 2);
    group->Update(1, 1, 0.0); // inside the group, over no button
    ButtonGizmo* button = group->Button(1);
    ButtonGizmo* background = group->Background();
    EXPECT_FLOAT_EQ(button->NormalOpacity(), 0.6f);
    EXPECT_FLOAT_EQ(background->NormalOpacity(), 0.6f);
    // (1 - 0.6) / 0.15 per second: 0.08 in 30 ms.
    group->Update(1, 1, 0.03);
    EXPECT_NEAR(button->NormalOpacity(), 0.68f, 1e-5);
    EXPECT_NEAR(background->NormalOpacity(), 0.68f, 1e-5);
    EXPECT_FLOAT_EQ(button->HoverOpacity(), 0.0f);
    // Another 0.27 s would add 0.72 to the 0.68 reached so far, so the value has to be clamped.
    group->Update(1, 1, 0.30);
    EXPECT_FLOAT_EQ(button->NormalOpacity(), 1.0f) << "clamped at full opacity";
    // Leaving: back towards the minimum at the same rate, never below it.
    group->Update(150, 140, 0.33);
    // 0.03 s after the last update, 1 - 0.08 = 0.92.
    EXPECT_NEAR(button->NormalOpacity(), 0.92f, 1e-5);
    group->Update(150, 140, 1.0);
    EXPECT_FLOAT_EQ(button->NormalOpacity(), 0.6f);
    EXPECT_FLOAT_EQ(background->NormalOpacity(), 0.6f);
    // Hovering a button moves its fade to the hover layer.
    group->Update(45, 10, 1.03);
    // The layers take turns: the hover layer carries on from 0.6 and adds 0.08, while the normal
    // layer drops to 0 at once.
    EXPECT_FLOAT_EQ(button->NormalOpacity(), 0.0f);
    EXPECT_NEAR(button->HoverOpacity(), 0.68f, 1e-5);
    // An active button shows its active layer alone.
    group->ActivateItem(button);
    group->Update(45, 10, 1.06);
    EXPECT_FLOAT_EQ(button->ActiveOpacity(), 1.0f);
    EXPECT_FLOAT_EQ(button->NormalOpacity(), 0.0f);
    EXPECT_FLOAT_EQ(button->HoverOpacity(), 0.0f);
    group->DeactivateAll();
    // Deactivating takes effect without an Update and starts the normal layer at full opacity
    // rather than at the minimum.
    EXPECT_FLOAT_EQ(button->NormalOpacity(), 1.0f);
    EXPECT_FLOAT_EQ(button->ActiveOpacity(), 0.0f);
}

TEST_F(CanvasGL, TooltipsSitEightPixelsFromTheirButton) {
    MakeGroup(20, 500, true, false, -1, 2);
    // y = 500 lies below the view, so the group is moved up until it fits and docks at the bottom,
    // code 8. This call comes before the first Update, yet the position already uses the group's
    // height of 38.
    group->SetPositionAndDock(Vec3(20, 500, 0));
    EXPECT_EQ(group->Dock(), 8);
    EXPECT_EQ(group->Position(), Vec3(20, 112, 0)); // 150 - 38
    ButtonGizmo* button = group->Button(1);
    button->SetTooltip(L"Zoom to extent");
    orv::LabelGizmo* label = button->Tooltip();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Parent(), button);
    // The width depends on the font Qt finds, so the expected position below is computed from it
    // instead of being a fixed number.
    const Vec3 size = label->Size();
    EXPECT_FLOAT_EQ(size[1], 23.0f);
    // A point inside the label does not count as over it, so a shown tooltip does not take the
    // mouse from its button.
    EXPECT_FALSE(label->IsMouseOver(Mouse(label->Position()[0] + 1, label->Position()[1] + 1)));

    // Over the second button (local 38..70, 3..35): shown above it, centred, whole pixels.
    group->Update(20 + 50, 112 + 10, 0.0);
    ASSERT_EQ(group->ShownTooltip(), label);
    int index = -1;
    EXPECT_TRUE(InWorld(group->GetGroupNode(), label->GetRenderNode(), &index));
    EXPECT_EQ(index, 0);
    // Adding 0.5 before the floor rounds to a whole pixel: a label 91 wide gives 38 - 29.5 + 0.5 =
    // 9. The y of 3 - 23 - 8 = -28 is negative because the tooltip of a group docked at the bottom
    // stands above the bar.
    EXPECT_EQ(label->Position(),
              Vec3(std::floor(38 + (32 - size[0]) * 0.5f + 0.5f), 3 - 23 - 8, 0));
    // Away from it: removed.
    group->Update(20 + 5, 112 + 10, 0.1);
    EXPECT_EQ(group->ShownTooltip(), nullptr);
    EXPECT_FALSE(InWorld(group->GetGroupNode(), label->GetRenderNode()));

    // Undocked, the tooltip goes below the button.
    group->SetPositionAndDock(Vec3(20, 40, 0));
    EXPECT_EQ(group->Dock(), 0);
    group->Update(20 + 50, 40 + 10, 0.2);
    EXPECT_EQ(label->Position()[1], 3 + 32 + 8);
}

TEST_F(CanvasGL, DraggingToTheRightEdgeDocksVerticallyAndTheTopCornerMakesItHorizontal) {
    MakeGroup(10, 10, true, true, -1, 2);
    group->Update(-100, -100, 0.0);
    EXPECT_FLOAT_EQ(group->Width(), 80);
    // A press on the grip starts a drag; the anchor is the local press position.
    EXPECT_TRUE(group->OnMouseButtonDown(Mouse(12, 20)));
    EXPECT_TRUE(group->IsDragging());
    EXPECT_TRUE(group->OnMousePosition(Mouse(100, 60)));
    EXPECT_EQ(group->Position(), Vec3(98, 50, 0));
    EXPECT_TRUE(group->IsHorizontal());

    // The group would start at 195 - 2 = 193 and reach past 200, so it docks right, code 2, and
    // turns vertical. Its position uses the new width of 38, so x is 162.
    EXPECT_TRUE(group->OnMousePosition(Mouse(195, 60)));
    EXPECT_FALSE(group->IsHorizontal());
    EXPECT_EQ(group->Dock(), 2);
    EXPECT_FLOAT_EQ(group->Width(), 38);
    EXPECT_FLOAT_EQ(group->Height(), 80);
    EXPECT_EQ(group->Position(), Vec3(200 - 38, 50, 0));

    // Into the top-right corner: horizontal again and still docked right.
    EXPECT_TRUE(group->OnMousePosition(Mouse(199, 2)));
    EXPECT_TRUE(group->IsHorizontal());
    EXPECT_EQ(group->Dock(), 2);
    EXPECT_FLOAT_EQ(group->Width(), 80);
    EXPECT_EQ(group->Position(), Vec3(200 - 80, 0, 0));

    EXPECT_TRUE(group->OnMouseButtonUp(Mouse(199, 2)));
    EXPECT_FALSE(group->IsDragging());
    // After the release, mouse moves are no longer consumed.
    EXPECT_FALSE(group->OnMousePosition(Mouse(50, 50)));

    // The left edge turns a horizontal group vertical without docking it.
    group->SetPositionAndDock(Vec3(-20, 50, 0));
    EXPECT_FALSE(group->IsHorizontal());
    EXPECT_EQ(group->Dock(), 0);
    EXPECT_EQ(group->Position(), Vec3(0, 50, 0));
}

TEST_F(CanvasGL, FlyoutOpensOnAClickAndClosesOnAChoice) {
    MakeGroup(0, 0, true, false, -1, 1);
    auto* owner = new FlyoutButton(context.get(), 32, 32, RedIcon(), false, 0.6f);
    group->AddButton(owner, false); // second button: local x 38..70
    auto* flyout = new ButtonGroupGizmo(nullptr, context.get(), 0, 0, true, false, -1);
    auto* a = new CountingButton(context.get());
    auto* b = new CountingButton(context.get());
    // The item active in the flyout decides which mini icon the owner shows at first.
    flyout->AddButton(a, true);
    flyout->AddButton(b, false);
    // Hands the flyout over to the button, which deletes it along with itself.
    owner->SetFlyout(flyout);
    EXPECT_EQ(flyout->Parent(), owner);
    ASSERT_NE(owner->MiniIcon(a), nullptr);
    ASSERT_NE(owner->MiniIcon(b), nullptr);
    EXPECT_EQ(owner->CurrentMiniIcon(), owner->MiniIcon(a));
    // Mini icons are measured in parts of their 32 pixel button: 0.4 is 12.8 pixels, and a start
    // at 0.6 - 4/32 = 0.475 is 15.2 pixels, which leaves 4 pixels to the right edge.
    EXPECT_EQ(owner->MiniIcon(a)->Size(), Vec3(0.4f, 0.4f, 1));
    EXPECT_NEAR(owner->MiniIcon(a)->Position()[0], 0.6f - 4.0f / 32, 1e-6);
    group->Update(-100, -100, 0.0);

    // The first click activates the flyout button (which clicks the flyout's active item);
    // the second opens the flyout.
    Click(45, 10);
    EXPECT_TRUE(owner->IsActive());
    EXPECT_EQ(a->clicks, 1);
    EXPECT_FALSE(owner->IsFlyoutOpen());
    Click(45, 10);
    EXPECT_TRUE(owner->IsFlyoutOpen());
    EXPECT_EQ(group->OpenFlyout(), flyout);
    EXPECT_TRUE(InWorld(group->GetGroupNode(), flyout->GetRenderNode()));
    // Below the owner, from its middle: x = 38 + 16, y = 3 + 32 + 8.
    EXPECT_EQ(flyout->Position(), Vec3(54, 43, 0));
    EXPECT_FLOAT_EQ(flyout->Width(), 73);

    // Choosing the second item (flyout-local 38..70) closes the flyout and shows its mini icon.
    Click(54 + 45, 43 + 10);
    EXPECT_EQ(b->clicks, 1);
    EXPECT_EQ(flyout->ActiveButton(), b);
    EXPECT_FALSE(owner->IsFlyoutOpen());
    EXPECT_EQ(group->OpenFlyout(), nullptr);
    EXPECT_FALSE(InWorld(group->GetGroupNode(), flyout->GetRenderNode()));
    EXPECT_EQ(owner->CurrentMiniIcon(), owner->MiniIcon(b));
    int index = -1;
    // Only the current mini icon is in the owner's world; the one for the earlier choice has been
    // taken out.
    EXPECT_TRUE(InWorld(owner->GetGroupNode(), owner->MiniIcon(b)->GetRenderNode(), &index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(InWorld(owner->GetGroupNode(), owner->MiniIcon(a)->GetRenderNode()));

    // Opened again, deactivating the owner closes it.
    Click(45, 10);
    EXPECT_TRUE(owner->IsFlyoutOpen());
    group->ActivateItem(group->Button(0));
    EXPECT_FALSE(owner->IsActive());
    EXPECT_FALSE(owner->IsFlyoutOpen());
    EXPECT_EQ(group->OpenFlyout(), nullptr);
}

TEST_F(CanvasGL, AFlyoutNearTheRightEdgeStaysInTheView) {
    MakeGroup(120, 10, true, false, -1, 2);
    auto* owner = new FlyoutButton(context.get(), 32, 32, RedIcon(), false, 0.6f);
    group->AddButton(owner, false); // third button: local x 73..105
    auto* flyout = new ButtonGroupGizmo(nullptr, context.get(), 0, 0, true, false, -1);
    flyout->AddButton(new CountingButton(context.get()), true);
    flyout->AddButton(new CountingButton(context.get()), false);
    owner->SetFlyout(flyout);
    // Opening the flyout places it relative to the owner's position, so the layout has to be done
    // first.
    group->Update(-100, -100, 0.0);
    group->ActivateItem(owner);
    owner->ToggleFlyout(true);
    // 120 + 89 + 73 > 200: x = W - fw - gx = 200 - 73 - 120.
    EXPECT_EQ(flyout->Position(), Vec3(7, 43, 0));
}

TEST_F(CanvasGL, AnimatedImageAdvancesFramesAndFades) {
    // Declared before the gizmo and therefore destroyed after it, so the image files exist as long
    // as the gizmo does.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<std::wstring> files;
    for (int i = 0; i < 3; ++i) {
        QImage frame(8, 8, QImage::Format_ARGB32);
        frame.fill(QColor(40 * i, 0, 0));
        const QString path = dir.filePath(QString("frame%1.png").arg(i));
        ASSERT_TRUE(frame.save(path, "PNG"));
        files.push_back(path.toStdWString());
    }
    orv::AnimatedImageGizmo busy(context.get(), 10, 20, 30, 40, files);
    EXPECT_EQ(busy.FrameCount(), 3);
    EXPECT_EQ(busy.Position(), Vec3(10, 20, 0));
    EXPECT_FLOAT_EQ(busy.width(), 30);
    EXPECT_FLOAT_EQ(busy.height(), 40);
    EXPECT_FLOAT_EQ(busy.animateDelay(), 0.025f);
    // A delay of zero is ignored and the earlier value stays.
    busy.setAnimateDelay(0);
    EXPECT_FLOAT_EQ(busy.animateDelay(), 0.025f);
    // A full second is longer than the single steps of the fade checks, so the first frame stays
    // current while its opacity is measured.
    busy.setAnimateDelay(1.0f);
    EXPECT_TRUE(busy.HitTest(10, 20));
    // The far edges belong to the image: 10 + 30 = 40 and 20 + 40 = 60 still hit, one pixel
    // further does not.
    EXPECT_TRUE(busy.HitTest(40, 60));
    EXPECT_FALSE(busy.HitTest(41, 60));
    EXPECT_FALSE(busy.OnMouseButtonDown(Mouse(20, 30)));

    // Mouse over: towards 1 at 1 / 0.3 per second.
    busy.Update(20, 30, 0.15);
    // Each step covers dt / 0.3 of the distance still left to the target, not a fixed amount. From
    // 0 towards 1, 0.15 s covers half of it and gives 0.5.
    EXPECT_NEAR(busy.FrameOpacity(0), 0.5f, 1e-5);
    busy.Update(0, 0, 0.3); // away: towards 0.5
    EXPECT_NEAR(busy.FrameOpacity(0), 0.5f, 1e-5);
    busy.Update(20, 30, 0.54);
    // 0.24 s covers 0.8 of the remaining 0.5, so 0.5 + 0.4 = 0.9. The next step of 0.18 s covers
    // 0.6 of the remaining 0.1 and gives 0.96.
    EXPECT_NEAR(busy.FrameOpacity(0), 0.9f, 1e-5);
    busy.Update(20, 30, 0.72);
    EXPECT_FLOAT_EQ(busy.FrameOpacity(0), 1.0f) << "0.96 snaps to 1";
    EXPECT_EQ(busy.CurrentFrame(), 0);
    // A step longer than the delay moves to the next frame, which takes over the opacity.
    busy.Update(20, 30, 1.9);
    EXPECT_EQ(busy.CurrentFrame(), 1);
    EXPECT_FLOAT_EQ(busy.FrameOpacity(0), 0.0f);
    EXPECT_FLOAT_EQ(busy.FrameOpacity(1), 1.0f);

    // Invisible: fades to 0, snapping below 0.05, and stays there.
    busy.setVisible(false);
    double t = 1.9;
    // Each step of 0.15 s halves the opacity: 0.5, 0.25, 0.125, 0.0625, then 0.03125, which is
    // below 0.05 and becomes 0. The sixth step finds it at 0 already.
    for (int i = 0; i < 6; ++i)
        busy.Update(20, 30, t += 0.15);
    EXPECT_FLOAT_EQ(busy.FrameOpacity(busy.CurrentFrame()), 0.0f);
    busy.Update(20, 30, t += 0.15);
    EXPECT_FLOAT_EQ(busy.FrameOpacity(busy.CurrentFrame()), 0.0f);
    // Time going backwards counts as no time.
    busy.setVisible(true);
    // The image is visible and under the mouse, so any elapsed time would raise the opacity; the
    // clock going back to 0 leaves it unchanged.
    busy.Update(20, 30, 0.0);
    EXPECT_FLOAT_EQ(busy.FrameOpacity(busy.CurrentFrame()), 0.0f);
}

TEST_F(CanvasGL, LabelsTakeTheSizeOfTheirText) {
    orv::LabelGizmo label(nullptr, context.get());
    label.SetText(L"Ready", 13, 8);
    EXPECT_FLOAT_EQ(label.Size()[1], 23.0f);
    // The text width varies with the font, so it only has a lower bound here.
    EXPECT_GT(label.Size()[0], 14.0f);
    EXPECT_FLOAT_EQ(label.NormalOpacity(), 1.0f) << "minimum opacity 1";
    EXPECT_EQ(label.HoverOpacity(), -1.0f) << "single image";
}

TEST_F(CanvasGL, AShownButtonIsDrawnAtItsPixelPosition) {
    // The button stands on the canvas without a group. With a minimum opacity of 1 it is fully
    // opaque without the mouse, so its pixels can be compared with pure red.
    ButtonGizmo button(context.get(), 32, 32, RedIcon(), true, 1.0f);
    button.SetPosition(50, 40);
    button.Update(-100, -100, 0.0);
    EXPECT_FLOAT_EQ(button.NormalOpacity(), 1.0f);
    button.Show();
    context->Render();
    vd::ATarget* target = context->WindowColorTarget();
    ASSERT_NE(target, nullptr);
    const std::vector<std::uint32_t> px = visualtest::ReadPixels(target);
    // The lookup below computes y * 200 + x without a bounds check, so the size has to be
    // confirmed first.
    ASSERT_EQ(px.size(), std::size_t(200 * 150));
    auto at = [&](int x, int y) { return px[std::size_t(y) * 200 + std::size_t(x)]; };
    // Inside the icon (margin 1.5): red; outside the button: the clear colour.
    const std::uint32_t inside = at(66, 56);
    EXPECT_EQ(visualtest::Channel(inside, 0), 255);
    EXPECT_EQ(visualtest::Channel(inside, 1), 0);
    EXPECT_EQ(visualtest::Channel(inside, 2), 0);
    // Row 150 - 56 = 94 is the mirror of row 56 and lies below the button, which covers rows 40 to
    // 72, so an image drawn upside down would fail here.
    EXPECT_NE(at(66, 150 - 56), inside);
    EXPECT_NE(at(40, 56), inside);
    EXPECT_NE(at(84, 56), inside);
    EXPECT_EQ(at(52, 42), inside) << "near the top-left corner";
    // The button is destroyed at the end of this test while the context lives on until TearDown,
    // so it is taken off the canvas first.
    button.Hide();
}

TEST_F(CanvasGL, AGroupWithAnOpenFlyoutAndAShownTooltipIsTornDownCleanly) {
    MakeGroup(0, 0, true, false, -1, 1);
    auto* owner = new FlyoutButton(context.get(), 32, 32, RedIcon(), false, 0.6f);
    owner->SetTooltip(L"More tools");
    group->AddButton(owner, true);
    auto* flyout = new ButtonGroupGizmo(nullptr, context.get(), 0, 0, true, false, -1);
    flyout->AddButton(new CountingButton(context.get()), true);
    owner->SetFlyout(flyout);
    // This first Update also does the layout that places the owner, which ToggleFlyout needs next.
    group->Update(45, 10, 0.0); // over the owner: its tooltip shows
    owner->ToggleFlyout(true);
    group->Update(45, 10, 0.1); // mini icons are updated with the owner as their parent
    ASSERT_EQ(group->OpenFlyout(), flyout);
    ASSERT_EQ(group->ShownTooltip(), owner->Tooltip());
    group->Show();
    // A new tooltip replaces the shown one, which leaves the group first.
    owner->SetTooltip(L"Other tools");
    // The group lets go of the old label at once, not at the next Update, so it keeps no pointer
    // to a label that has been replaced. The Update that follows shows the new one.
    EXPECT_EQ(group->ShownTooltip(), nullptr);
    group->Update(45, 10, 0.2);
    EXPECT_EQ(group->ShownTooltip(), owner->Tooltip());
    // Deleting the group deletes the owner, its flyout, mini icons and tooltip (ASan watches).
    group.reset();
}

} // namespace canvas_gizmo_test
