// The gizmo bases on a GL context (llvmpipe, 32x32 window): showing and hiding, docking, the
// node matrix, picking identities and the context's tear-down with gizmos still alive.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ContextTileFakes.h"
#include "Vesk/RenderList.h"
#include "VisualGL.h"
#include "svtest/LogCapture.h"
#include "svvisual/GraphicsContext/AGizmo.h"
#include "svvisual/GraphicsContext/FixedRenderList.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ContextTileRenderer.h"

namespace gizmo_base_test {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using orv::AGizmo2D;
using orv::AGizmo3D;
using orv::ObjectInfo;
using orv::VeskGraphicsContext;
using Vesk::Objects::AutoPtr;
using V3 = orv::Vec<3, float>;

namespace {

struct TestWindow : orv::IContextWindow {
    void ClientSize(int& w, int& h) const override { w = h = 32; }
    void RequestRepaint() override {}
    void* Surface() const override { return nullptr; }
};

// Reports a view of its own size for docking while it draws into the small test window.
struct SizedContext : VeskGraphicsContext {
    int DeviceWidth() const override { return width; }
    int DeviceHeight() const override { return height; }
    int width = 800, height = 600;
};

struct Flat : AGizmo2D {
    explicit Flat(VeskGraphicsContext* gc) : AGizmo2D(gc) {}
    using AGizmo2D::OnGeomChanged;
};

struct Solid : AGizmo3D {
    Solid(VeskGraphicsContext* gc, const V3& pos, bool pickable) : AGizmo3D(gc, pos, pickable) {}
    using AGizmo3D::GetGroupNode;
};

// The recording fake answers every renderer call; these tests only need its object-info manager.
struct Tiles : contexttest::RecordingTiles {};

std::shared_ptr<orv::ObjectInfoManager> g_manager;

std::shared_ptr<orv::IContextTileRenderer> MakeTiles(const AutoPtr<vd::AVirtualDevice>& device,
                                                     const std::shared_ptr<orv::EffectManager>&,
                                                     bool, const std::wstring&) {
    auto t = std::make_shared<Tiles>();
    t->manager = g_manager = std::make_shared<orv::ObjectInfoManager>(device.Get(), nullptr);
    return t;
}

V3 Placed(vg::ARenderNode* node, const V3& local) {
    const Vesk::vec3<float> p = node->WorldMatrix()->Matrix().TransformPoint(
        Vesk::vec3<float>(local[0], local[1], local[2]));
    return V3(p.x, p.y, p.z);
}

class GizmoGL : public ::testing::Test {
protected:
    void SetUp() override {
        visualtest::RestoreShaderPaths();
        context.reset(new SizedContext);
        context->Initialize(&window, SV_BIN_DIR L"", 1.0, false);
        ASSERT_NE(context->Device(), nullptr);
    }
    TestWindow window;
    std::unique_ptr<SizedContext> context;
};

} // namespace

// Hosts may show freely: one node per gizmo, the 2D gizmo shown last drawn first, one hide takes
// it out, hiding what is not shown is silent.
TEST_F(GizmoGL, ShowAndHideAreIdempotent) {
    svtest::LogCapture log;
    Flat a(context.get()), b(context.get());
    Solid s(context.get(), V3(0.0f), false);
    orv::FixedRenderList* overlay = context->OverlayRenderList();
    a.Show();
    a.Show();
    b.Show();
    s.Show();
    s.Show();
    ASSERT_EQ(overlay->Count(), 2u);
    EXPECT_EQ(overlay->Node(0), b.GetRenderNode());
    EXPECT_EQ(overlay->Node(1), a.GetRenderNode());
    EXPECT_EQ(context->GizmoRenderList()->Count(), 1u);
    a.Hide();
    s.Hide();
    EXPECT_EQ(overlay->Count(), 1u);
    EXPECT_EQ(context->GizmoRenderList()->Count(), 0u);
    a.Hide();
    s.Hide();
    Flat never(context.get());
    never.Hide();
    EXPECT_TRUE(log.messages(log4cplus::WARN_LOG_LEVEL).empty());
    s.Show(); // shown again after a hide
    EXPECT_EQ(context->GizmoRenderList()->Count(), 1u);
}

// A shown gizmo whose node someone else took out of the list still leaves the shown set, with a
// warning, and can be shown again.
TEST_F(GizmoGL, RemovingANodeThatLeftTheListWarnsAndForgetsTheGizmo) {
    Solid s(context.get(), V3(0.0f), false);
    s.Show();
    ASSERT_TRUE(context->GizmoRenderList()->Remove(s.GetRenderNode()));
    svtest::LogCapture log;
    s.Hide();
    const auto warnings = log.messages(log4cplus::WARN_LOG_LEVEL);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Attempted to remove a gizmo node that wasn't there."),
              std::string::npos);
    s.Show();
    EXPECT_EQ(context->GizmoRenderList()->Count(), 1u);
}

// Docking follows the view at the next geometry change; the same dock state changes nothing.
TEST_F(GizmoGL, DockedGizmoSitsInTheBottomRightCorner) {
    Flat f(context.get());
    f.SetSize(100.0f, 40.0f);
    f.SetDock(10);
    EXPECT_EQ(f.Dock(), 10);
    EXPECT_EQ(f.Position(), V3(700.0f, 560.0f, 0.0f));
    EXPECT_EQ(Placed(f.GetRenderNode(), V3(0.0f)), V3(700.0f, 560.0f, 0.0f));

    context->width = 900;
    f.SetDock(10); // unchanged state: not docked again
    EXPECT_EQ(f.Position(), V3(700.0f, 560.0f, 0.0f));
    f.SetDock(AGizmo2D::DockRight); // only x follows
    EXPECT_EQ(f.Position(), V3(800.0f, 560.0f, 0.0f));
    context->height = 500;
    f.SetDock(AGizmo2D::DockBottom);
    EXPECT_EQ(f.Position(), V3(800.0f, 460.0f, 0.0f));
    f.SetDock(0);
    f.SetPosition(5.0f, 6.0f);
    EXPECT_EQ(f.Position(), V3(5.0f, 6.0f, 0.0f));
}

// Scale, then rotate about Z, then move; the Z offset lifts the node, not the position.
TEST_F(GizmoGL, NodeMatrixScalesRotatesAndMoves) {
    struct Case {
        float rotation;
        V3 expected;
    } cases[] = {{0.0f, V3(12.0f, 23.0f, 0.0f)}, {180.0f, V3(8.0f, 17.0f, 0.0f)}};
    for (const Case& c : cases) {
        Flat f(context.get());
        f.SetPosition(V3(10.0f, 20.0f, 0.0f));
        f.SetSize(V3(2.0f, 3.0f, 1.0f));
        f.SetRotateZ(c.rotation);
        EXPECT_FLOAT_EQ(f.RotateZ(), c.rotation);
        const V3 p = Placed(f.GetRenderNode(), V3(1.0f, 1.0f, 0.0f));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(p[i], c.expected[i], 1e-5f) << "rotation " << c.rotation << " axis " << i;
        EXPECT_FALSE(f.GetRenderNode()->Flags() & vg::eNodeBoxValid);
    }

    Solid s(context.get(), V3(0.0f, 0.0f, 1.0f), false);
    s.SetOffsetZ(5.0f);
    EXPECT_FLOAT_EQ(s.OffsetZ(), 5.0f);
    EXPECT_EQ(s.Position(), V3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(Placed(s.GetRenderNode(), V3(0.0f)), V3(0.0f, 0.0f, 6.0f));
}

// What a new gizmo is before anything placed it, and the defaults hosts rely on.
TEST_F(GizmoGL, NewGizmosAndTheirDefaults) {
    Flat f(context.get());
    Solid s(context.get(), V3(1.0f, 2.0f, 3.0f), false);
    EXPECT_FALSE(f.Is3D());
    EXPECT_TRUE(s.Is3D());
    EXPECT_EQ(f.GC(), context.get());
    EXPECT_EQ(f.Position(), V3(0.0f));
    EXPECT_EQ(f.Size(), V3(1.0f));
    EXPECT_EQ(f.Dock(), AGizmo2D::NotDocked);
    EXPECT_EQ(s.Position(), V3(1.0f, 2.0f, 3.0f));
    // A 2D node is never culled, draws its children through a fixed list and has its matrix.
    EXPECT_TRUE(f.GetRenderNode()->Flags() & vg::eNodeNoCulling);
    EXPECT_NE(dynamic_cast<orv::FixedRenderList*>(f.GetGroupNode()->World()), nullptr);
    EXPECT_NE(f.GetRenderNode()->WorldMatrix(), nullptr);
    EXPECT_NE(s.GetGroupNode()->World(), nullptr);

    orv::MouseEvent e;
    e.x = 3;
    e.y = 4;
    e.button = e.buttons = 1;
    EXPECT_FALSE(f.OnMouseButtonDown(e));
    EXPECT_FALSE(f.OnMousePosition(e));
    EXPECT_FALSE(f.OnMouseButtonUp(e));
    EXPECT_FALSE(f.OnMouseButtonDoubleClick(e));
    EXPECT_FALSE(f.IsMouseOver(e));
    EXPECT_FALSE(f.KeyTest(65));
    EXPECT_TRUE(f.Update(3, 4, 1.0));
    EXPECT_FALSE(f.IsDone());
    f.SetDone();
    EXPECT_TRUE(f.IsDone());
}

// A copy shares the node (counted) and the identity but is a gizmo of its own: not shown, and
// its destruction leaves the original shown.
TEST_F(GizmoGL, CopiesShareTheNodeAndAreNotShown) {
    Solid s(context.get(), V3(1.0f, 1.0f, 1.0f), false);
    s.Show();
    const int refs = s.GetRenderNode()->RefCount();
    {
        Solid copy(s);
        EXPECT_EQ(copy.GetRenderNode(), s.GetRenderNode());
        EXPECT_EQ(s.GetRenderNode()->RefCount(), refs + 1);
        EXPECT_EQ(copy.Position(), s.Position());
        copy.Hide(); // not shown: nothing
        EXPECT_EQ(context->GizmoRenderList()->Count(), 1u);
    }
    EXPECT_EQ(s.GetRenderNode()->RefCount(), refs);
    EXPECT_EQ(context->GizmoRenderList()->Count(), 1u);
}

// Pickable gizmos carry a gizmo identity from the view's picking and give it back when they go.
TEST(GizmoPicking, PickableGizmosRegisterAndUnregister) {
    visualtest::RestoreShaderPaths();
    VeskGraphicsContext::SetTileRendererFactory(&MakeTiles);
    TestWindow window;
    auto context = std::make_unique<VeskGraphicsContext>();
    context->Initialize(&window, SV_BIN_DIR L"", 1.0, true);
    VeskGraphicsContext::SetTileRendererFactory(nullptr);
    ASSERT_TRUE(g_manager);

    auto plain = std::make_unique<Solid>(context.get(), V3(0.0f), false);
    EXPECT_FALSE(plain->SelectionID().valid());
    EXPECT_NE(plain->SelectionID().classID(), orv::ObjectInfoManager::GizmoClassID);
    ObjectInfo unknown;
    EXPECT_FALSE(g_manager->getGizmoID(unknown, plain->GetRenderNode()));

    auto picked = std::make_unique<Solid>(context.get(), V3(0.0f), true);
    vg::ARenderNode* node = picked->GetRenderNode();
    AutoPtr<vg::ARenderNode> keep(node); // to ask the manager after the gizmo is gone
    EXPECT_EQ(picked->SelectionID().classID(), orv::ObjectInfoManager::GizmoClassID);
    ObjectInfo id;
    ASSERT_TRUE(g_manager->getGizmoID(id, node));
    EXPECT_EQ(id, picked->SelectionID());
    picked.reset();
    EXPECT_FALSE(g_manager->getGizmoID(id, node));
    plain.reset();
    context.reset();
    g_manager.reset();
}

// The host may delete its gizmos after the view: shown or not, pickable or not, they neither
// free anything twice nor call into the dead context (sanitizers watch this).
TEST_F(GizmoGL, ContextTearDownLeavesGizmosSafeToDelete) {
    auto flat = std::make_unique<Flat>(context.get());
    auto solid = std::make_unique<Solid>(context.get(), V3(0.0f), true);
    auto unseen = std::make_unique<Solid>(context.get(), V3(0.0f), true);
    auto unseenFlat = std::make_unique<Flat>(context.get());
    flat->Show();
    solid->Show();
    context->Render();

    svtest::LogCapture log;
    context.reset();
    for (orv::AGizmo* g :
         {static_cast<orv::AGizmo*>(flat.get()), static_cast<orv::AGizmo*>(solid.get()),
          static_cast<orv::AGizmo*>(unseen.get()), static_cast<orv::AGizmo*>(unseenFlat.get())})
        EXPECT_EQ(g->GC(), nullptr);
    flat->Show();
    solid->SetPosition(V3(1.0f, 2.0f, 3.0f)); // still placeable on its own
    flat->SetDock(10);                        // no view to dock to: stays where it was
    EXPECT_EQ(flat->Position(), V3(0.0f));
    flat.reset();
    solid.reset();
    unseen.reset();
    unseenFlat.reset();
    EXPECT_TRUE(log.messages(log4cplus::WARN_LOG_LEVEL).empty());
}

} // namespace gizmo_base_test
