// The grips and vertex handles of the editing tools in an offscreen document view over a
// ground plane at height 0, driven by an owner of the test's own: drags, their thresholds,
// labels, cursors, the mover's cancel and the vertex handles' height cones.

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCursor>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "OrvViewSupport.h"
#include "ViewScene.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Tools/DrawTools/DrawToolSettings.h"
#include "svframework/Tools/DrawTools/Gizmos/GripOwner.h"
#include "svframework/Tools/DrawTools/Gizmos/Grips.h"
#include "svframework/Tools/NavToolBase.h"
#include "svframework/Tools/ToolManager.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace grips_test {

using V3f = orv::Vec<3, float>;
using V3d = orv::Vec<3, double>;
using orv::MouseEvent;

// Button and held buttons get the same value, so one helper serves presses, moves and releases.
// Modifiers travel in `reserved`, where the vertex drags below put Control and Shift.
MouseEvent Mouse(float x, float y, int button = Qt::LeftButton, int modifiers = 0) {
    MouseEvent e;
    e.x = x;
    e.y = y;
    e.button = button;
    e.buttons = button;
    e.reserved = modifiers;
    return e;
}

// A missing label reads as "(none)", so a comparison fails with a readable text instead of going
// through a null pointer.
QString Text(orv::MeasureLabelGizmo* label) {
    return label ? QString::fromStdWString(label->Text()) : QString("(none)");
}

// The owner: terrain from the view's plane, heights from the mouse row (100 - y), snapping
// recorded (and moving the point to `snapTo` when set), a polar angle of the test's choice.
struct Owner : orv::IGripOwner {
    orv::VeskView* GripView() const override { return view; }
    orv::VeskGraphicsContext* GripContext() const override { return gc; }
    bool HitTestTerrain(float x, float y, V3d& out) override {
        V3f hit;
        // The pixel is cut to whole numbers before the ray is cast. A point projected to pixel
        // 83.7 is therefore looked up at 83, and expected ground points have to come through this
        // same function to match exactly.
        if (!gc->RayIntersectBVH(hit, orv::Vec<2, int>(int(x), int(y))))
            return false;
        // The hit arrives in float scene coordinates; callers get double tile coordinates, which
        // include the scene's origin.
        gc->SceneToTile(out, hit);
        return true;
    }
    V3f ComputeVertexElevation(const V3f& scene, float, float y) override {
        // Row 90 gives height 10, row 80 gives 20 and row 105 gives -5, which lets a test pick a
        // height by choosing a mouse row. The point keeps its x and y.
        return V3f(scene[0], scene[1], 100.0f - y);
    }
    std::shared_ptr<orv::DrawToolSettings> GetDrawSettings(int classType) override {
        // Each request is recorded, so a test can tell which class was asked for and that an
        // unsnapped drag asked for nothing.
        asked.push_back(classType);
        return settings;
    }
    void SnapGeom(orv::GeometryBuffer* g, const orv::DrawToolSettings&) override {
        // Calls are counted even while `snap` is off. With it on, the last point of the passed
        // geometry is overwritten, which is the point the caller reads back.
        ++snaps;
        if (snap)
            g->SetPoint(g->point_count() - 1, snapTo);
    }
    float Cam_Phi() const override { return phi; }

    orv::VeskView* view = nullptr;
    orv::VeskGraphicsContext* gc = nullptr;
    std::shared_ptr<orv::DrawToolSettings> settings = std::make_shared<orv::DrawToolSettings>(
        orv::MarkupStyle(), L"", FdoGeometryType_Polygon, 4, 1.0);
    std::vector<int> asked;
    int snaps = 0;
    bool snap = false;
    V3d snapTo{2.0, 2.0, 0.0};
    float phi = 1.0f;
};

// A document view with the navigation tool over a new model, looking down obliquely at the
// plane at height 0.
struct Scene {
    Scene() : document(orv_view_support::OpenDocument(setup.path)) {
        view.startTool = &tool;
        view.resize(160, 120);
        view.winId();
        EXPECT_TRUE(document->AddView(&view));
        view.stopAnimateTimer();
        gc = view.GetGC();
        // Stands in for the tiles' ray test with the plane z = 0: from height 30 with a direction
        // z of -0.5, t is 60. Level and rising rays are refused first, which also keeps the
        // division away from zero.
        fwscene::LastTiles()->ray = [](Vesk::vec3<float>& hit, const orv::Ray<3, float>& r) {
            if (r.direction[2] >= 0)
                return false;
            const float t = -r.origin[2] / r.direction[2];
            hit = Vesk::vec3<float>(r.origin[0] + t * r.direction[0],
                                    r.origin[1] + t * r.direction[1], 0.0f);
            return true;
        };
        // The eye lies in the plane x = 0 with z up, so a pixel row on screen is a line of
        // constant y on the ground. The mover test relies on this when it drags sideways.
        gc->Camera()->SetViewPoint(
            orv::ViewPoint<float>(V3f(0, -20, 30), V3f(0, 0, 0), V3f(0, 0, 1)));
        gc->Render();
        owner.view = &view;
        owner.gc = gc;
    }
    // The view is declared after the document and would be destroyed first, so it is taken out of
    // the document while both still exist. The ray function is reset while `scope` is still alive.
    ~Scene() {
        document->RemoveView(&view);
        fwscene::LastTiles()->ray = nullptr;
    }
    // The pixel of a scene point, and a tile point by its offset from the scene's origin.
    QPointF at(const V3f& scene) {
        V3f screen;
        gc->SceneToScreen(scene, screen);
        return QPointF(screen[0], screen[1]);
    }
    // Takes the offset as scene coordinates and adds no origin, unlike `tile`: at(V3d(3, 4, 0)) is
    // the pixel of the place that tile(3, 4) names.
    QPointF at(const V3d& offset) {
        return at(V3f(float(offset[0]), float(offset[1]), float(offset[2])));
    }
    V3d tile(double x, double y, double z = 0.0) {
        const V3d o = gc->SceneOrigin();
        return V3d(o[0] + x, o[1] + y, o[2] + z);
    }
    // Asks the owner's own hit test, so the result carries the same rounding to whole pixels as
    // the points the grips receive.
    V3d ground(float x, float y) {
        V3d out;
        EXPECT_TRUE(owner.HitTestTerrain(x, y, out));
        return out;
    }

    // Members are built in this order and destroyed in reverse: the scope and the fixture must
    // exist before the document opens `setup.path`, and they outlast the view and the document.
    fwscene::TilesScope scope;
    orv_view_support::ViewFixture setup;
    std::unique_ptr<orv::OrvDocument> document;
    orv::NavToolBase tool;
    orv_view_support::TestView view;
    orv::VeskGraphicsContext* gc = nullptr;
    Owner owner;
};

TEST(Grips, RotationAndScalingDragsWithTheirLabels) {
    fwtest::RunIsolated([] {
        Scene s;
        struct Axis {
            V3f direction;
            int index;
        };
        // The second case has equal x and y parts and still expects index 1, so a tie between them
        // goes to y.
        for (const Axis& a : {Axis{V3f(0, 1, 0), 1}, Axis{V3f(1, 1, 0), 1}, Axis{V3f(0, 0, 1), 2},
                              Axis{V3f(1, 0, 0), 0}}) {
            orv::RotationAxis axis;
            axis.direction = a.direction;
            EXPECT_EQ(orv::RotationGrip(&s.owner, axis, V3f(0, 0, 0), 0.0f).AxisIndex(), a.index);
        }
        orv::RotationGrip rotation(&s.owner, orv::RotationAxis(), V3f(1, 2, 3), 0.5f);
        EXPECT_TRUE(rotation.IsHit(rotation.SelectionID()));
        EXPECT_EQ(rotation.SelectionID().classID(), -42);
        // The same feature id under another class is no hit; both parts of the id have to match.
        EXPECT_FALSE(rotation.IsHit(orv::ObjectInfo(5, rotation.SelectionID().featureID())));

        // A refused press starts no drag, so the move after it is refused as well.
        EXPECT_FALSE(rotation.OnMouseButtonDown(Mouse(20, 30, Qt::RightButton)));
        EXPECT_FALSE(rotation.OnMousePosition(Mouse(40, 30, Qt::RightButton)));
        ASSERT_TRUE(rotation.OnMouseButtonDown(Mouse(20, 30)));
        ASSERT_TRUE(rotation.OnMousePosition(Mouse(177, 30)));
        // The mouse went 177 - 20 = 157 pixels to the right, a hundredth of a radian for each, and
        // the 0.5 given to the constructor is not added. In degrees 1.57 is 89.954, shown as
        // 89.95.
        EXPECT_FLOAT_EQ(rotation.Angle(), 1.57f);
        EXPECT_EQ(Text(rotation.Label()), QString::fromUtf8("Angle: 89.95\u00B0"));
        // The label sits 10 pixels right of and 5 below the mouse: 177 + 10 and 30 + 5.
        EXPECT_EQ(rotation.Label()->Position()[0], 187.0f);
        EXPECT_EQ(rotation.Label()->Position()[1], 35.0f);
        // The release keeps the angle but drops the label and ends the drag, so the next move is
        // refused.
        EXPECT_TRUE(rotation.OnMouseButtonUp(Mouse(177, 30)));
        EXPECT_FLOAT_EQ(rotation.Angle(), 1.57f);
        EXPECT_EQ(rotation.Label(), nullptr);
        EXPECT_FALSE(rotation.OnMousePosition(Mouse(200, 30)));

        // The grip on top of a box 10 high; the owner's height is 100 - the mouse row.
        orv::ScalingGrip scaling(&s.owner, V3f(0, 0, 10), V3f(0, 0, 0));
        EXPECT_FALSE(scaling.OnMousePosition(Mouse(50, 80)));
        // Row 90 means height 10, the grip's own height, so the press itself changes nothing.
        ASSERT_TRUE(scaling.OnMouseButtonDown(Mouse(50, 90)));
        EXPECT_EQ(Text(scaling.Label()), "Height: 10.00 m");
        ASSERT_TRUE(scaling.OnMousePosition(Mouse(50, 80)));
        EXPECT_EQ(scaling.Position()[2], 20.0f);
        // The ratio compares the new height above the bottom with the first one: 20 / 10.
        EXPECT_FLOAT_EQ(scaling.HeightRatio(), 2.0f);
        EXPECT_NE(s.view.cursor().shape(), Qt::ForbiddenCursor);
        // Below the bottom of the box the last height stays and the cursor forbids.
        ASSERT_TRUE(scaling.OnMousePosition(Mouse(50, 105)));
        EXPECT_EQ(scaling.Position()[2], 20.0f);
        EXPECT_EQ(s.view.cursor().shape(), Qt::ForbiddenCursor);
        EXPECT_EQ(Text(scaling.Label()), "Height: 20.00 m");
        // The unit belongs to the application, not to the grip, and the label picks it up at the
        // next move. Row 90 brings the height back to 10 m, which is 32.81 ft. Metres are restored
        // before the release.
        orv::OrvApplication::Instance()->SetLengthUnit(orv::Feet);
        ASSERT_TRUE(scaling.OnMousePosition(Mouse(50, 90)));
        EXPECT_EQ(Text(scaling.Label()), "Height: 32.81 ft");
        orv::OrvApplication::Instance()->SetLengthUnit(orv::Meters);
        EXPECT_TRUE(scaling.OnMouseButtonUp(Mouse(50, 90)));
        EXPECT_EQ(scaling.Label(), nullptr);
        EXPECT_NE(s.view.cursor().shape(), Qt::ForbiddenCursor);
        EXPECT_FALSE(scaling.OnMousePosition(Mouse(50, 70)));
    });
}

TEST(Grips, TriadMoverDragsCancelsAndStopsAtTheRelease) {
    fwtest::RunIsolated([] {
        Scene s;
        orv::TriadGizmoMover mover(&s.owner, V3f(0, 0, 0));
        mover.SetSize(V3f(4, 4, 4));
        // The mover is added and drawn once before the first press, so that its handle is on
        // screen where the test aims.
        s.gc->AddGizmo(static_cast<orv::AGizmo3D*>(&mover));
        s.gc->Render();
        // The centre of the plane handle, which lies beside the mover's origin.
        const QPointF handle = s.at(V3d(-3.5, -3.5, 0.5));
        const float x = float(handle.x()), y = float(handle.y());
        EXPECT_FALSE(mover.OnMouseButtonDown(Mouse(x, y, Qt::RightButton)));
        ASSERT_TRUE(mover.OnMouseButtonDown(Mouse(x, y))) << x << "," << y;
        EXPECT_EQ(mover.HitPart(), orv::TriadGizmo::PlaneHandlePart);
        const V3d start = mover.StartPoint();
        // The start is the ground point under the mouse, not the mover's origin or the handle's
        // centre. Both sides come from the same hit test at the same pixel, hence the exact
        // comparison.
        EXPECT_EQ(start[0], s.ground(x, y)[0]);
        EXPECT_EQ(Text(mover.Label()), "dx: 0.00 dy: 0.00 dz: 0.00 (m)");

        // Three pixels move nothing.
        EXPECT_FALSE(mover.OnMousePosition(Mouse(x + 2, y + 1)));
        EXPECT_EQ(mover.CurrentPoint()[0], start[0]);
        ASSERT_TRUE(mover.OnMousePosition(Mouse(x + 20, y)));
        const V3d to = s.ground(x + 20, y);
        EXPECT_NEAR(mover.CurrentPoint()[0], to[0], 1e-9);
        EXPECT_NEAR(mover.CurrentPoint()[1], to[1], 1e-9);
        // The mover shifts by the difference of the two ground points and does not jump to the
        // mouse. It began at 0, so its position equals that difference, within float precision.
        EXPECT_NEAR(mover.Position()[0], float(to[0] - start[0]), 1e-4);

        // Escape, then the release: back at the start.
        EXPECT_FALSE(mover.KeyTest(Qt::Key_Escape));
        EXPECT_EQ(mover.Label(), nullptr);
        EXPECT_FALSE(mover.OnMousePosition(Mouse(x + 30, y)));
        EXPECT_TRUE(mover.OnMouseButtonUp(Mouse(x + 30, y)));
        EXPECT_EQ(mover.CurrentPoint()[0], start[0]);
        EXPECT_FALSE(mover.IsDragging());

        // After a release, moves do not move the mover.
        s.gc->Render();
        // The handle is looked up from wherever the mover stands now. Adding x is enough, since
        // the drag ran along one pixel row and so kept y.
        const QPointF again = s.at(V3d(-3.5 + mover.Position()[0], -3.5, 0.5));
        ASSERT_TRUE(mover.OnMouseButtonDown(Mouse(float(again.x()), float(again.y()))));
        ASSERT_TRUE(mover.OnMousePosition(Mouse(float(again.x()) + 15, float(again.y()))));
        EXPECT_TRUE(mover.OnMouseButtonUp(Mouse(float(again.x()) + 15, float(again.y()))));
        const V3d done = mover.CurrentPoint();
        EXPECT_FALSE(mover.OnMousePosition(Mouse(float(again.x()) + 40, float(again.y()))));
        EXPECT_EQ(mover.CurrentPoint()[0], done[0]);
        // The mover is destroyed before the scene, so the context has to let go of its pointer
        // here.
        s.gc->RemoveGizmo(static_cast<orv::AGizmo3D*>(&mover));
    });
}

TEST(Grips, VertexHandlesMoveTheirVertexOverTheTerrainOrUpAndDown) {
    fwtest::RunIsolated([] {
        Scene s;
        orv::GeometryBuffer square(8, FdoDimensionality_XY, true);
        square.SetGeometryType(FdoGeometryType_Polygon);
        // The first call passes true, the other three false, so the four corners form one ring.
        // Closing it repeats corner 0 as point 4, which the drags below check.
        for (const V3d& p : {s.tile(0, 0), s.tile(10, 0), s.tile(10, 10), s.tile(0, 10)})
            square.AddPoint(square.point_count() == 0, p);
        const V3d o = s.gc->SceneOrigin();
        // The snap target is a full tile position, so it has to be set from the scene's origin;
        // the owner's default would be an offset without it.
        s.owner.snapTo = s.tile(2, 2);
        square.Close();
        square.RecomputeBBox();

        // Height cones: roads, railways, coverages; hidden looking straight down.
        orv::VertexHandleGizmo building(&s.owner, 208, &square, 1);
        EXPECT_FALSE(building.HeightConeShown());
        // A handle without a cone has no valid height id either, so nothing can be hit as one.
        EXPECT_FALSE(building.HeightID().valid());
        orv::VertexHandleGizmo handle(&s.owner, 205, &square, 0);
        EXPECT_TRUE(handle.HeightConeShown());
        // The limit of 0.1 is inclusive: 0.1 shows the cone, 0.0999 does not. `Update` reads the
        // owner's angle anew. The last value, 1.0, leaves the cone shown for the height drag at
        // the end.
        for (const auto& c : {std::make_pair(0.05f, false), std::make_pair(0.1f, true),
                              std::make_pair(0.0999f, false), std::make_pair(1.0f, true)}) {
            s.owner.phi = c.first;
            EXPECT_TRUE(handle.Update(0, 0, 0));
            EXPECT_EQ(handle.HeightConeShown(), c.second) << c.first;
        }
        // A successful `IsHit` also remembers which part was hit, and the next press drags that
        // part. The order matters: the last hit here is the handle, so the following drags run
        // over the ground.
        EXPECT_TRUE(handle.IsHit(handle.HeightID()));
        EXPECT_TRUE(handle.IsHeightDrag());
        EXPECT_TRUE(handle.IsHit(handle.HandleID()));
        EXPECT_FALSE(handle.IsHeightDrag());
        EXPECT_FALSE(building.IsHit(handle.HandleID()));

        // A click of three pixels or less: nothing moves, the box stays as it was.
        const QPointF v0 = s.at(V3d(0, 0, 0));
        const float x = float(v0.x()), y = float(v0.y());
        // The corner moves out to 30 without a new box. Had the click recomputed it, the maximum
        // would become 30; staying at 10 proves that it did not.
        square.SetPoint(2, s.tile(30, 30)); // not yet in the box
        ASSERT_TRUE(handle.OnMouseButtonDown(Mouse(x, y)));
        EXPECT_EQ(s.view.cursor().shape(), Qt::ClosedHandCursor);
        EXPECT_FALSE(handle.OnMousePosition(Mouse(x + 3, y)));
        EXPECT_FALSE(handle.OnMouseButtonUp(Mouse(x + 3, y)));
        EXPECT_EQ(square.GetPoint(0)[0], o[0]);
        EXPECT_EQ(square.GetBBox2d().maximum()[0], o[0] + 10.0);
        EXPECT_NE(s.view.cursor().shape(), Qt::ClosedHandCursor);
        square.SetPoint(2, s.tile(10, 10));

        // Snapped unless exactly Control is held; vertex 0 moves the closing point too.
        s.owner.snap = true;
        const QPointF target = s.at(V3d(3, 4, 0));
        struct Drag {
            const char* what;
            int modifiers;
            bool snapped;
        };
        // The modifiers are compared as a whole: Control alone turns snapping off, while Control
        // with Shift snaps like a plain drag.
        for (const Drag& d :
             {Drag{"plain", 0, true}, Drag{"Control", int(Qt::ControlModifier), false},
              Drag{"Control and Shift", int(Qt::ControlModifier | Qt::ShiftModifier), true}}) {
            SCOPED_TRACE(d.what);
            const int snaps = s.owner.snaps;
            // The press is at the first pixel each time, though the vertex has moved since. The
            // handle goes by the part hit earlier, not by the vertex's present place.
            ASSERT_TRUE(handle.OnMouseButtonDown(Mouse(x, y)));
            ASSERT_TRUE(handle.OnMousePosition(
                Mouse(float(target.x()), float(target.y()), Qt::LeftButton, d.modifiers)));
            // An unsnapped vertex lands on the ground point of the whole pixel, which need not be
            // exactly (3, 4), so that point is asked for rather than written down.
            const V3d expected =
                d.snapped ? s.owner.snapTo : s.ground(float(target.x()), float(target.y()));
            EXPECT_EQ(s.owner.snaps, snaps + (d.snapped ? 1 : 0));
            EXPECT_EQ(square.GetPoint(0)[0], expected[0]);
            EXPECT_EQ(square.GetPoint(0)[1], expected[1]);
            EXPECT_EQ(square.GetPoint(4)[0], expected[0]);
            EXPECT_EQ(square.GetPoint(4)[1], expected[1]);
            EXPECT_TRUE(handle.OnMouseButtonUp(Mouse(float(target.x()), float(target.y()))));
            // The release has recomputed the box. Corner 3 still lies at x = 0, so an inward drag
            // to 2 leaves the minimum at the origin.
            EXPECT_EQ(square.GetBBox2d().minimum()[0], std::min(o[0], expected[0]));
            EXPECT_EQ(handle.Label(), nullptr);
        }
        // Two requests for three drags: the Control drag and the earlier click asked for no
        // settings.
        EXPECT_EQ(s.owner.asked, (std::vector<int>{205, 205}));

        // Up and down: the height follows the owner, the label shows the change since the
        // press, 10 pixels right of and 5 below the mouse.
        ASSERT_TRUE(handle.IsHit(handle.HeightID()));
        const V3d before = square.GetPoint(0);
        ASSERT_TRUE(handle.OnMouseButtonDown(Mouse(50, 50)));
        ASSERT_TRUE(handle.OnMousePosition(Mouse(50, 40)));
        EXPECT_EQ(square.GetPoint(0)[0], before[0]);
        EXPECT_EQ(square.GetPoint(0)[1], before[1]);
        // Row 40 means height 60, taken as it is: the ten rows between press and move do not
        // count. The last drag left the vertex at height 0, so the change shown is 60 too.
        EXPECT_NEAR(handle.CurrentHeight(), o[2] + 60.0, 1e-4);
        EXPECT_EQ(Text(handle.Label()), "dz: 60.00 (m)");
        EXPECT_EQ(handle.Label()->Position()[0], 60.0f);
        EXPECT_EQ(handle.Label()->Position()[1], 45.0f);
        EXPECT_TRUE(handle.OnMouseButtonUp(Mouse(50, 40)));
    });
}

} // namespace grips_test
