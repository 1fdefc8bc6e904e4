// Drawing contours on the terrain of an offscreen document view over a new model: the polygon
// selection against GEOS's "within" over the same rows, the keys, suspension, the coordinate
// label of the circle, and the axis-aligned region picker.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QString>

#include <geos_c.h>
#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "NavToolTown.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svframework/Tools/SpatialSelectionManipulator.h"
#include "svframework/Utils/CRSHelper.h"
#include "svvisual/Gizmos/ExtrudedPolygonGizmo.h"
#include "svvisual/GraphicsContext/CanvasButtonGizmo.h"
#include "svvisual/GraphicsContext/FixedRenderList.h"

namespace spatial_selection_test {

using namespace navtown;
using orv::SelectionUtil::SpatialShape;
using V2f = orv::Vec<2, float>;

template <class Base> class Exposed : public Base {
public:
    using Base::m_coordinateLabel;
    using Base::m_gizmo;
    std::vector<std::string> seen;
    Exposed() {
        QObject::connect(this, &Base::beginSelection, [this] { seen.push_back("begin"); });
        QObject::connect(this, &Base::endSelection, [this] { seen.push_back("end"); });
        QObject::connect(this, &orv::Tool::actionFinished,
                         [this](orv::Tool*) { seen.push_back("finished"); });
        QObject::connect(this, &orv::Tool::actionCanceled,
                         [this](orv::Tool*) { seen.push_back("canceled"); });
    }
    unsigned points() const { return m_gizmo ? m_gizmo->ControlPointCount() : 0u; }
};
using SpatialTool = Exposed<orv::SpatialSelectionManipulator>;
using RegionTool = Exposed<orv::AxisAlignedRect>;

bool InList(const Vesk::Objects::IWorld* list, const Vesk::Graphics::ARenderNode* node) {
    for (unsigned i = 0; list && i < list->Count(); ++i)
        if (list->Node(i) == node)
            return true;
    return false;
}

void Press(orv::NavToolBase& tool, QPoint at) {
    QMouseEvent e = navtown::Press(at, Qt::LeftButton);
    tool.OnMouseButtonDown(&e);
}
void Hover(orv::NavToolBase& tool, QPoint at) {
    QMouseEvent e = Move(at, Qt::NoButton);
    tool.OnMousePosition(&e);
}
bool Up(orv::NavToolBase& tool, QPoint at) {
    QMouseEvent e = navtown::Release(at, Qt::LeftButton);
    return tool.OnMouseButtonUp(&e);
}
void ClickAt(orv::NavToolBase& tool, QPoint at) {
    Hover(tool, at);
    Press(tool, at);
    EXPECT_FALSE(Up(tool, at)) << "a release is never consumed";
}
// Qt's order: press, release, double click, release.
bool DoubleClickAt(orv::NavToolBase& tool, QPoint at) {
    ClickAt(tool, at);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    const bool taken = tool.OnMouseButtonDoubleClick(&twice);
    Up(tool, at);
    return taken;
}
bool KeyDown(orv::NavToolBase& tool, int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    return tool.OnKeyDown(&e);
}

// Every row of the test's classes with its footprint in database coordinates.
struct Row {
    ObjectInfo id;
    double x0, y0, x1, y1;
};

std::string Wkt(const Row& r) {
    return "POLYGON((" + std::to_string(r.x0) + " " + std::to_string(r.y0) + "," +
           std::to_string(r.x1) + " " + std::to_string(r.y0) + "," + std::to_string(r.x1) + " " +
           std::to_string(r.y1) + "," + std::to_string(r.x0) + " " + std::to_string(r.y1) + "," +
           std::to_string(r.x0) + " " + std::to_string(r.y0) + "))";
}

// GEOS's answer: the rows within the closed contour, and those that only cross it.
void Peer(const std::vector<Row>& rows, const orv::SpatialSelectionManipulator::Contour& contour,
          Ids& within, Ids& crossing) {
    GEOSContextHandle_t ctx = GEOS_init_r();
    GEOSWKTReader* reader = GEOSWKTReader_create_r(ctx);
    std::string ring = "POLYGON((";
    for (std::size_t i = 0; i <= contour.size(); ++i) {
        const auto& p = contour[i % contour.size()];
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%s%.17g %.17g", i ? "," : "", p[0], p[1]);
        ring += buffer;
    }
    ring += "))";
    GEOSGeometry* polygon = GEOSWKTReader_read_r(ctx, reader, ring.c_str());
    ASSERT_NE(polygon, nullptr) << ring;
    for (const Row& row : rows) {
        GEOSGeometry* g = GEOSWKTReader_read_r(ctx, reader, Wkt(row).c_str());
        ASSERT_NE(g, nullptr);
        if (GEOSWithin_r(ctx, g, polygon) == 1)
            within.insert(row.id.classFeatureID());
        else if (GEOSIntersects_r(ctx, g, polygon) == 1)
            crossing.insert(row.id.classFeatureID());
        GEOSGeom_destroy_r(ctx, g);
    }
    GEOSGeom_destroy_r(ctx, polygon);
    GEOSWKTReader_destroy_r(ctx, reader);
    GEOS_finish_r(ctx);
}

TEST(SpatialSelection, APolygonSelectsWhatLiesWithinIt) {
    fwtest::RunIsolated([] {
        SpatialTool tool;
        tool.SetShape(orv::SelectionUtil::Polygon);
        Scene scene(tool);
        Town& town = scene.town;
        Ground ground;
        EXPECT_EQ(tool.objectName(), QStringLiteral("SpatialSelectionManipulator"));
        EXPECT_FALSE(tool.isOneShot());

        // Rows: the town's own (unit squares from the origin along x) and a grid of 2 x 2
        // squares over the triangle, some inside, some across its edges, some outside.
        std::vector<Row> rows;
        for (int i = 0; i < 7; ++i)
            rows.push_back(
                {ObjectInfo(town.buildings, town.A.featureID() + i), double(i), 0.0, i + 1.0, 1.0});
        for (int i = 0; i < 5; ++i)
            rows.push_back({ObjectInfo(town.markups, town.M.featureID() - 4 + i), double(i), 0.0,
                            i + 1.0, 1.0});
        {
            orv::CityObject buildings(town.db, L"Buildings");
            const orv::Vec<3, double> origin = scene.db(V3f(0, 0, 0));
            for (int gx = -28; gx <= 26; gx += 5)
                for (int gy = -22; gy <= 24; gy += 5) {
                    const double x = origin[0] + gx, y = origin[1] + gy;
                    buildings.clearValues();
                    buildings.setGeometry(orv::FgfWriter::Rectangle(
                        orv::BBox<2, double>(orv::Vec2d(x, y), orv::Vec2d(x + 2, y + 2))));
                    std::int64_t id = 0;
                    ASSERT_TRUE(buildings.insert(&id));
                    rows.push_back({ObjectInfo(town.buildings, id), x, y, x + 2, y + 2});
                }
        }

        // A, B, then a double click at C.
        const QPoint a = scene.at(-15, -12), b = scene.at(15, -12), c = scene.at(0, 16);
        town.select({town.B});
        ClickAt(tool, a);
        EXPECT_EQ(tool.seen, std::vector<std::string>{"begin"});
        EXPECT_EQ(tool.points(), 2u) << "a fixed point and the one that follows the pointer";
        EXPECT_TRUE(InList(town.gc->GizmoRenderList(), tool.m_gizmo->GetRenderNode()));
        EXPECT_EQ(tool.m_gizmo->FillColor(), (orv::Vec<4, float>(0, 0, 1, 0.4f)));
        Hover(tool, b);
        ClickAt(tool, b);
        Hover(tool, c);
        EXPECT_TRUE(DoubleClickAt(tool, c));
        EXPECT_EQ(tool.seen, std::vector<std::string>({"begin", "finished", "end"}));
        EXPECT_EQ(tool.points(), 0u);
        EXPECT_FALSE(InList(town.gc->GizmoRenderList(), tool.m_gizmo->GetRenderNode()));
        EXPECT_EQ(tool.m_coordinateLabel, nullptr) << "the label goes with the shape";
        orv::SpatialSelectionManipulator::Contour contour;
        tool.GetContour(contour);
        ASSERT_EQ(contour.size(), 3u);
        const orv::Vec<3, double> dbC = scene.db(ground.last);
        EXPECT_NEAR(contour[2][0], dbC[0], 1e-6);
        EXPECT_NEAR(contour[2][1], dbC[1], 1e-6);
        Ids within, crossing;
        Peer(rows, contour, within, crossing);
        EXPECT_GE(within.size(), 10u);
        EXPECT_GE(crossing.size(), 5u) << "the grid must test the edges";
        EXPECT_EQ(town.selected(), within);

        // One click and a double click: two vertices; the request runs, the double click is
        // not taken and the shape stays on screen.
        tool.seen.clear();
        ClickAt(tool, a);
        Hover(tool, b);
        EXPECT_FALSE(DoubleClickAt(tool, b));
        // The release that ends the gesture adds b as the next fixed point.
        EXPECT_EQ(tool.points(), 3u);
        EXPECT_TRUE(InList(town.gc->GizmoRenderList(), tool.m_gizmo->GetRenderNode()));
        EXPECT_EQ(town.selected(), Ids()) << "nothing lies within two points";
        EXPECT_EQ(tool.seen, std::vector<std::string>{"begin"});

        // Return never completes; Backspace takes the last point back, and with one point
        // left it discards the shape as Escape does.
        EXPECT_TRUE(KeyDown(tool, Qt::Key_Return));
        EXPECT_TRUE(KeyDown(tool, Qt::Key_Enter));
        EXPECT_EQ(tool.points(), 3u);
        EXPECT_TRUE(KeyDown(tool, Qt::Key_Backspace));
        EXPECT_EQ(tool.points(), 2u);
        EXPECT_TRUE(KeyDown(tool, Qt::Key_Backspace));
        EXPECT_EQ(tool.points(), 1u);
        EXPECT_TRUE(KeyDown(tool, Qt::Key_Backspace));
        EXPECT_EQ(tool.points(), 0u);
        EXPECT_EQ(tool.seen, std::vector<std::string>({"begin", "end"}));
        // With nothing drawn a selection tool passes Escape on to the navigation, which clears
        // the selection.
        town.select({town.A});
        EXPECT_TRUE(KeyDown(tool, Qt::Key_Escape));
        EXPECT_EQ(town.selected(), Ids());
        EXPECT_EQ(tool.seen, std::vector<std::string>({"begin", "end"}));

        // Suspension hides the shape and the label; resuming shows the shape in blue again.
        ClickAt(tool, a);
        Hover(tool, b);
        ASSERT_NE(tool.m_coordinateLabel, nullptr);
        const auto* overlay = town.gc->OverlayRenderList();
        EXPECT_TRUE(InList(overlay, tool.m_coordinateLabel->GetRenderNode()));
        tool.setSuspended(true);
        EXPECT_FALSE(InList(town.gc->GizmoRenderList(), tool.m_gizmo->GetRenderNode()));
        EXPECT_FALSE(InList(overlay, tool.m_coordinateLabel->GetRenderNode()));
        tool.setSuspended(false);
        EXPECT_TRUE(InList(town.gc->GizmoRenderList(), tool.m_gizmo->GetRenderNode()));
        EXPECT_EQ(tool.m_gizmo->FillColor(), (orv::Vec<4, float>(0, 0, 1, 0.4f)));

        // The sky under the pointer neither moves nor adds points and hides the label.
        Hover(tool, b);
        EXPECT_TRUE(InList(overlay, tool.m_coordinateLabel->GetRenderNode()));
        const std::vector<V2f> before = tool.m_gizmo->Polygon();
        ground.sky = true;
        Hover(tool, c);
        ClickAt(tool, c);
        EXPECT_EQ(tool.m_gizmo->Polygon(), before);
        EXPECT_FALSE(InList(overlay, tool.m_coordinateLabel->GetRenderNode()));
        ground.sky = false;
    });
}

TEST(SpatialSelection, TheCircleLabelAndTheContourPickers) {
    fwtest::RunIsolated([] {
        SpatialTool tool;
        tool.SetShape(orv::SelectionUtil::Circle);
        Scene scene(tool);
        Town& town = scene.town;
        Ground ground;
        scene.app.SetLengthUnit(orv::Feet);

        // The label: the centre in the user system with the user system's decimals (metres:
        // two), the radius in feet with two decimals.
        ClickAt(tool, scene.at(0, 0));
        const V3f centre = ground.last;
        // One move: the label tells the radius under the pointer, not the one before it.
        Hover(tool, scene.at(6, 3));
        const V3f rim = ground.last;
        ASSERT_NE(tool.m_coordinateLabel, nullptr);
        orv::Vec<3, double> user;
        orv::CRSHelper(&scene.view).TransformWorld2User(centre, user);
        const double radius = std::hypot(double(rim[0] - centre[0]), double(rim[1] - centre[1]));
        const QString expected = QStringLiteral("%1, %2, Dist=%3")
                                     .arg(QString::number(user[0], 'f', 2))
                                     .arg(QString::number(user[1], 'f', 2))
                                     .arg(QString::number(radius / 0.3048, 'f', 2));
        EXPECT_EQ(QString::fromStdWString(tool.m_coordinateLabel->Text()), expected);
        // A double click completes the circle; the contour approximates it.
        EXPECT_TRUE(DoubleClickAt(tool, scene.at(6, 3)));
        orv::SpatialSelectionManipulator::Contour contour;
        tool.GetContour(contour);
        ASSERT_GE(contour.size(), 16u);
        const orv::Vec<3, double> dbCentre = scene.db(centre);
        for (const auto& p : contour)
            EXPECT_NEAR(std::hypot(p[0] - dbCentre[0], p[1] - dbCentre[1]), radius, 1e-3);

        // A contour picker: Escape with nothing drawn cancels and is not taken.
        tool.SetAllowSelectionSetChange(false);
        tool.seen.clear();
        EXPECT_FALSE(KeyDown(tool, Qt::Key_Escape));
        EXPECT_EQ(tool.seen, std::vector<std::string>{"canceled"});
        scene.view.EmptyToolManager();

        // The region picker: its hint in the middle of the view, Return finishes at once with
        // an empty box, a double click fills four corners, and the selection is never touched.
        RegionTool region;
        region.hint = QStringLiteral("Please define a region.");
        region.SetShape(orv::SelectionUtil::Circle);
        region.SetAllowSelectionSetChange(true);
        EXPECT_EQ(region.Shape(), orv::SelectionUtil::Polygon);
        EXPECT_FALSE(region.AllowSelectionSetChange());
        ASSERT_TRUE(scene.view.GetToolManager()->PushTool(&region, false));
        town.select({town.A});
        EXPECT_TRUE(KeyDown(region, Qt::Key_Return));
        EXPECT_EQ(region.seen, std::vector<std::string>{"finished"});
        EXPECT_FALSE(region.GetBBox().isValid());
        ClickAt(region, scene.at(-8, -6));
        const V3f first = ground.last;
        EXPECT_EQ(region.points(), 4u);
        Hover(region, scene.at(10, 8));
        const V3f second = ground.last;
        const std::vector<V2f> corners = region.m_gizmo->Polygon();
        ASSERT_EQ(corners.size(), 4u);
        EXPECT_EQ(corners[0], V2f(first[0], first[1]));
        EXPECT_EQ(corners[1], V2f(first[0], second[1]));
        EXPECT_EQ(corners[2], V2f(second[0], second[1]));
        EXPECT_EQ(corners[3], V2f(second[0], first[1]));
        EXPECT_TRUE(DoubleClickAt(region, scene.at(10, 8)));
        const orv::BBox<2, double> box = region.GetBBox();
        const orv::Vec<3, double> lo = scene.db(first), hi = scene.db(second);
        EXPECT_NEAR(box.minimum()[0], std::min(lo[0], hi[0]), 1e-6);
        EXPECT_NEAR(box.minimum()[1], std::min(lo[1], hi[1]), 1e-6);
        EXPECT_NEAR(box.maximum()[0], std::max(lo[0], hi[0]), 1e-6);
        EXPECT_NEAR(box.maximum()[1], std::max(lo[1], hi[1]), 1e-6);
        EXPECT_EQ(town.selected(), town.ids({town.A}));
        EXPECT_TRUE(KeyDown(region, Qt::Key_Escape));
        EXPECT_EQ(region.seen,
                  std::vector<std::string>({"finished", "finished", "end", "canceled"}));
        // Only a contour of exactly four points has a box.
        region.FinishContour({{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}});
        EXPECT_FALSE(region.GetBBox().isValid());
        region.FinishContour({{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}, {{0, 0, 0}}});
        EXPECT_FALSE(region.GetBBox().isValid());
        scene.view.EmptyToolManager();
    });
}

// The region picker as a user draws it: a click at one corner, a click at the other, then
// Return. The second click fixes the corner, so the pointer moving on to the keyboard does not
// change the region, and Return gives the rectangle on screen.
TEST(SpatialSelection, TheRegionPickerTakesTheRectangleOfTwoClicksOnReturn) {
    fwtest::RunIsolated([] {
        RegionTool region;
        Scene scene(region);
        Ground ground;
        ClickAt(region, scene.at(-8, -6));
        const V3f first = ground.last;
        Hover(region, scene.at(10, 8));
        ClickAt(region, scene.at(10, 8));
        const V3f second = ground.last;
        Hover(region, scene.at(2, -2));
        ClickAt(region, scene.at(2, -2)); // later clicks add nothing
        const std::vector<V2f> corners = region.m_gizmo->Polygon();
        ASSERT_EQ(corners.size(), 4u);
        EXPECT_EQ(corners[2], V2f(second[0], second[1]));

        EXPECT_TRUE(KeyDown(region, Qt::Key_Return));
        EXPECT_EQ(region.seen, std::vector<std::string>{"finished"});
        const orv::BBox<2, double> box = region.GetBBox();
        ASSERT_TRUE(box.isValid());
        const orv::Vec<3, double> lo = scene.db(first), hi = scene.db(second);
        EXPECT_NEAR(box.minimum()[0], std::min(lo[0], hi[0]), 1e-6);
        EXPECT_NEAR(box.minimum()[1], std::min(lo[1], hi[1]), 1e-6);
        EXPECT_NEAR(box.maximum()[0], std::max(lo[0], hi[0]), 1e-6);
        EXPECT_NEAR(box.maximum()[1], std::max(lo[1], hi[1]), 1e-6);
        EXPECT_EQ(region.points(), 0u) << "the drawn shape goes once it is taken";

        // Anchored only, the pointer gives the other corner when Return comes.
        ClickAt(region, scene.at(-4, -4));
        const V3f anchor = ground.last;
        Hover(region, scene.at(6, 5));
        const V3f pointer = ground.last;
        EXPECT_TRUE(KeyDown(region, Qt::Key_Enter));
        const orv::BBox<2, double> second2 = region.GetBBox();
        const orv::Vec<3, double> a = scene.db(anchor), b = scene.db(pointer);
        EXPECT_NEAR(second2.minimum()[0], std::min(a[0], b[0]), 1e-6);
        EXPECT_NEAR(second2.maximum()[1], std::max(a[1], b[1]), 1e-6);
        scene.view.EmptyToolManager();
    });
}

} // namespace spatial_selection_test
