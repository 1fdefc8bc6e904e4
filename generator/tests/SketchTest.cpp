// The sketch display: snapping to features and grids, inserting and removing sketch points,
// and stylised temporary polygons as scene nodes over the view's terrain.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "SketchFakes.h"
#include "Vesk/Mesh.h"
#include "Vesk/SceneNodes.h"
#include "Vesk/StockEffects.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/images/Image.h"
#include "svcore/text/Utf8.h"
#include "svdata/City.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svdata/Layer.h"
#include "svgenerator/PlaygroundGenerator.h"
#include "svgenerator/VeskModelProcessor.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/TriangleMesh.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"
#include "townweave/MarkupStyle.h"

namespace sketch_test {

namespace {

using orv::PlaygroundGenerator;
using orv::SnapPoint;
using Vec2d = orv::Vec<2, double>;
using Vec3d = orv::Vec<3, double>;
using Box2d = orv::BBox<2, double>;
using Vesk::Objects::AutoPtr;

// The origin of the test city, far from zero so that a mix-up of world and scene coordinates shows
// at once. Floats near 5400000 are 0.5 apart, so scene positions are exact enough only after this
// origin is subtracted.
constexpr double kX0 = 500000.0;
constexpr double kY0 = 5400000.0;

// The terrain of the fake view: a plane.
double Ground(double x, double y) {
    // The slopes in x and y differ, so swapped axes give another height. At the building's corner,
    // 100 units along both axes, the result is 50 + 1 + 2 = 53.
    return 50.0 + 0.01 * (x - kX0) + 0.02 * (y - kY0);
}

// Builds a flat geometry from the points: the first starts the figure, the others extend it.
// Closing repeats the first point, so three corners of a closed triangle count as four points.
orv::GeometryBuffer Line(std::initializer_list<Vec2d> points, int type, bool close = false) {
    orv::GeometryBuffer g(8, FdoDimensionality_XY, true);
    bool first = true;
    for (const Vec2d& p : points) {
        if (first)
            g.MoveTo(p[0], p[1]);
        else
            g.LineTo(p[0], p[1]);
        first = false;
    }
    if (close)
        g.Close();
    g.SetGeometryType(type);
    return g;
}

// Searches every warning captured since the log was created, as part of the text. A check that a
// warning is absent must therefore come before the call that provokes it.
bool HasWarning(svtest::LogCapture& log, const std::string& text) {
    for (const std::string& w : log.warnings())
        if (w.find(text) != std::string::npos)
            return true;
    return false;
}

// One model for the program: a city 400 units square, one layer record over it, a building
// to snap to.
class SketchModel {
public:
    // Built on first use and then shared by the tests of the program. A failed setup is not tried
    // again: the object stays, with a null srs, and only the test that first asked for it records
    // the failure.
    static SketchModel& Get() {
        if (!s_model)
            s_model = new SketchModel();
        return *s_model;
    }
    // Before the program's static objects go: the model database uses some of them.
    static void Release() {
        // Members are destroyed in reverse order of declaration, so the temporary directory would
        // go while db is still held. Dropping the reference first turns that order round for the
        // database file that lies in the directory.
        if (s_model)
            s_model->db.reset();
        delete s_model;
        s_model = nullptr;
    }
    std::shared_ptr<orv::Database> db;
    std::shared_ptr<orv::SRSCoordSys> srs;

private:
    SketchModel() {
        const std::string path = dir.path() + "/sketch.svdb";
        db = std::make_shared<orv::Database>();
        if (!db->Create(orv::A2W_SLOW(path.c_str()), L"UTM84-32N", L"")) {
            ADD_FAILURE() << "cannot make the model";
            return;
        }
        // The city covers 400 by 400 units from the origin. The instance tests rely on this extent
        // for their border case.
        const Box2d extent(Vec2d(kX0, kY0), Vec2d(kX0 + 400, kY0 + 400));
        orv::City city(db);
        city.setExtent(extent);
        city.update(orv::City::RecordID);
        // The record is read back after the update, because the coordinate system text used below
        // comes from the city object.
        city.queryAndRead(orv::City::RecordID);
        // Taken from the database's own text, so generators made with this system need no
        // conversion between tiling and database. The test across systems passes another one on
        // purpose.
        srs = orv::SRSCoordSys::Create(city.getCoordSysWkt());
        orv::Layer layer(db);
        layer.setNamePrefix(L"Ground");
        layer.setExtent(extent);
        layer.setOrigin(Vec3d(kX0, kY0, 0.0));
        // One tile is as wide as the whole extent.
        layer.setTile0Size(400.0);
        layer.setSrsWkt(city.getCoordSysWkt());
        layer.insert(nullptr);
        orv::Building building(db);
        // The ring is closed by hand: its fifth point repeats the first. The corners lie 100 and
        // 120 units from the origin, the positions the snapping tests count on.
        building.setGeometry(orv::FgfWriter::Polygon(
            {{Vec3d(kX0 + 100, kY0 + 100, 0), Vec3d(kX0 + 120, kY0 + 100, 0),
              Vec3d(kX0 + 120, kY0 + 120, 0), Vec3d(kX0 + 100, kY0 + 120, 0),
              Vec3d(kX0 + 100, kY0 + 100, 0)}},
            false));
        building.insert(nullptr);
    }
    svtest::TempDir dir;
    static SketchModel* s_model;
};

SketchModel* SketchModel::s_model = nullptr;

class ModelEnvironment : public ::testing::Environment {
public:
    // GoogleTest tears environments down after the last test but before RUN_ALL_TESTS returns,
    // which is still ahead of the destructors of static objects.
    void TearDown() override { SketchModel::Release(); }
};
::testing::Environment* const kModelEnvironment =
    ::testing::AddGlobalTestEnvironment(new ModelEnvironment);

class SketchTest : public ::testing::Test {
protected:
    // Gives the view a resource folder with an empty assets directory and terrain everywhere. A
    // test that needs missing terrain clears view.ground itself.
    SketchTest() {
        view.resources = orv::A2W_SLOW(resources.path().c_str());
        std::filesystem::create_directories(resources.path() + "/assets");
        view.ground = [](double x, double y, double& z) {
            z = Ground(x, y);
            return true;
        };
        // With this origin a world point (kX0 + 10, kY0 + 30) becomes (10, 30) in the scene.
        // Heights are unchanged because the origin's third coordinate is 0.
        view.sceneOrigin = Vec3d(kX0, kY0, 0.0);
    }

    // One byte is enough: the fake view and the recording image handler take only the path and do
    // not open the file. What counts is that the name exists in the folder.
    void Asset(const std::string& name) {
        std::ofstream(resources.path() + "/assets/" + name) << "x";
    }

    // Each call makes a new generator over the shared database and this fixture's view, so placed
    // instances are not carried from one test to the next.
    std::unique_ptr<PlaygroundGenerator> Generator() {
        return std::make_unique<PlaygroundGenerator>(SketchModel::Get().db, &view,
                                                     SketchModel::Get().srs);
    }

    svtest::TempDir resources;
    // Generators get the address of this view, so it has to outlive them. Locals of a test body
    // and members of derived fixtures are destroyed before it.
    fakes::FakeSketchView view;
};

} // namespace

// Snapping to a line: vertices beat edges, feet beyond the ends do not count, a point on an
// edge whose distance rounds below zero still snaps.
TEST(SnapTest, SnapTable) {
    // An L of two edges: edge 0 runs along y = 0 and edge 1 along x = 10. Vertex 1 is the corner
    // they share.
    const orv::GeometryBuffer line =
        Line({Vec2d(0, 0), Vec2d(10, 0), Vec2d(10, 10)}, FdoGeometryType_LineString);
    struct Case {
        Vec2d p;
        int flags;
        int kind;
        int index;
        double x, y, distance;
    };
    // Flag 2 asks for edges and 4 for vertices, and the kind found uses the same values. In the
    // fourth row the edges are 0.5 away and the vertex about 0.71, yet the vertex wins. An edge
    // reports the index of its first point.
    const Case cases[] = {
        {Vec2d(10, 0), 6, 4, 1, 10, 0, 0}, // on a vertex: the vertex, not an edge
        {Vec2d(4, 1), 6, 2, 0, 4, 0, 1},   // nearer an edge than any vertex
        {Vec2d(4, 1), 4, 0, -1, 0, 0, 3},  // vertices only: none within 3
        {Vec2d(9.5, 0.5), 6, 4, 1, 10, 0, std::sqrt(0.5)},
        {Vec2d(-1, -1), 2, 0, -1, 0, 0, 3}, // the foot lies before the first point
        {Vec2d(-1, -1), 6, 4, 0, 0, 0, std::sqrt(2.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.p[0]) + "," + std::to_string(c.p[1]) + " flags " +
                     std::to_string(c.flags));
        SnapPoint snap;
        // The distance goes in as the search limit and comes out as the distance found. Without a
        // snap it keeps the limit, hence the 3 in the rows of kind 0.
        snap.distance = 3;
        PlaygroundGenerator::SnapPolyline(snap, c.p, line, c.flags);
        EXPECT_EQ(snap.kind, c.kind);
        EXPECT_EQ(snap.index, c.index);
        EXPECT_NEAR(snap.distance, c.distance, 1e-12);
        // Without a snap the position has no meaning, so only kind, index and distance are
        // compared.
        if (c.kind != 0) {
            EXPECT_NEAR(snap.x, c.x, 1e-12);
            EXPECT_NEAR(snap.y, c.y, 1e-12);
        }
    }
    // 0.7 of the way along (0, 0)-(0.1, 0.3): the distance's radicand rounds to -2e-17.
    const orv::GeometryBuffer steep =
        Line({Vec2d(0, 0), Vec2d(0.1, 0.3)}, FdoGeometryType_LineString);
    SnapPoint snap;
    snap.distance = 1;
    PlaygroundGenerator::SnapPolyline(snap, Vec2d(0.7 * 0.1, 0.7 * 0.3), steep, 2);
    EXPECT_EQ(snap.kind, 2);
    // Compared exactly, because the square root of a negative radicand would be NaN, which equals
    // nothing. The result must come from a radicand held at zero.
    EXPECT_EQ(snap.distance, 0.0);
    EXPECT_EQ(snap.index, 0);
}

// Halves go up, not away from zero: 0.5 becomes 1 but -0.5 becomes 0. That matches floor(x + 0.5);
// std::round would turn -0.5 into -1.
TEST(SnapTest, GridRoundsToTheNearestStepHalfwayUp) {
    // A grid of step 2 along a line at 30 degrees from (5, 7).
    const double a = 3.14159265358979323846 / 6, c = std::cos(a), s = std::sin(a);
    const orv::GeometryBuffer ref =
        Line({Vec2d(5, 7), Vec2d(5 + 10 * c, 7 + 10 * s)}, FdoGeometryType_LineString);
    struct Case {
        double u, v;   // steps along and across the grid
        double su, sv; // the snapped steps
    };
    for (const Case& k : {Case{-1.4, 0.2, -1, 0}, Case{-1.6, 0.2, -2, 0}, Case{0.5, -0.5, 1, 0},
                          Case{2.49, 3.51, 2, 4}}) {
        SCOPED_TRACE(std::to_string(k.u) + " " + std::to_string(k.v));
        // Turns grid steps into world coordinates: u runs along the line (c, s), v across it (-s,
        // c), both scaled by the step of 2. The first case, (-1.4, 0.2), lands at about (2.375,
        // 5.946) and must snap to about (3.268, 6).
        const Vec2d p(5 + 2 * (k.u * c - k.v * s), 7 + 2 * (k.u * s + k.v * c));
        SnapPoint snap;
        // An arbitrary value that must survive, since a grid point belongs to no vertex or edge
        // and the index is left alone.
        snap.index = 17;
        snap.distance = 0.001; // the grid ignores the limit
        PlaygroundGenerator::SnapGrid(snap, p, ref, 2.0);
        EXPECT_EQ(snap.kind, 8);
        EXPECT_EQ(snap.index, 17);
        EXPECT_NEAR(snap.x, 5 + 2 * (k.su * c - k.sv * s), 1e-9);
        EXPECT_NEAR(snap.y, 7 + 2 * (k.su * s + k.sv * c), 1e-9);
        // The distance is in world units, not steps: for the first case 2 * hypot(-0.4, 0.2),
        // about 0.894.
        EXPECT_NEAR(snap.distance, 2 * std::hypot(k.u - k.su, k.v - k.sv), 1e-9);
    }
    const orv::GeometryBuffer single = Line({Vec2d(5, 7)}, FdoGeometryType_LineString);
    SnapPoint snap;
    snap.distance = 3;
    // A single point gives the grid no direction, so nothing is snapped and the kind stays 0.
    PlaygroundGenerator::SnapGrid(snap, Vec2d(5.4, 7.4), single, 1.0);
    EXPECT_EQ(snap.kind, 0);
}

TEST_F(SketchTest, SnapGeomToFeaturesThenToTheGridOnTheTerrain) {
    auto g = Generator();
    // Near the building's corner: snapped to it, on the ground.
    Vec3d p(kX0 + 101, kY0 + 99.5, 0);
    // The corner is sqrt(1 + 0.25), about 1.12, away and so within the limit of 2.
    EXPECT_TRUE(g->SnapGeom(p, nullptr, 208, 6, 2.0));
    EXPECT_NEAR(p[0], kX0 + 100, 1e-9);
    EXPECT_NEAR(p[1], kY0 + 100, 1e-9);
    EXPECT_NEAR(p[2], Ground(kX0 + 100, kY0 + 100), 1e-9);
    // Along its wall with edges only.
    p = Vec3d(kX0 + 110, kY0 + 101, 0);
    // The nearest corners are 10 units off and edges alone are asked for, so the point drops by 1
    // onto the wall at y = 100.
    EXPECT_TRUE(g->SnapGeom(p, nullptr, 208, 2, 2.0));
    EXPECT_NEAR(p[1], kY0 + 100, 1e-9);
    // Off or nothing near: the point stays.
    for (int flags : {0, 6}) {
        // The height of 7 differs from the terrain's, so the comparison below also shows that a
        // failed snap does not touch the height.
        Vec3d q(kX0 + 300, kY0 + 300, 7);
        EXPECT_FALSE(g->SnapGeom(q, nullptr, 208, flags, 2.0));
        EXPECT_EQ(q, Vec3d(kX0 + 300, kY0 + 300, 7));
    }
    // Nothing of the class near: the grid of the reference line, the distance its step.
    orv::GeometryBuffer ref = Line({Vec2d(kX0 + 300, kY0 + 300), Vec2d(kX0 + 310, kY0 + 300)},
                                   FdoGeometryType_LineString);
    Vec3d q(kX0 + 301.6, kY0 + 302.9, 0);
    // Vertices are asked for as well, but the building is far away, so the grid decides. Measured
    // from the start of the reference line the point is at (1.6, 2.9), which rounds to (2, 3).
    EXPECT_TRUE(g->SnapGeom(q, &ref, 208, 8 | 4, 1.0));
    EXPECT_NEAR(q[0], kX0 + 302, 1e-9);
    EXPECT_NEAR(q[1], kY0 + 303, 1e-9);
    EXPECT_NEAR(q[2], Ground(q[0], q[1]), 1e-9);
    // Where the view finds no terrain the height stays.
    view.ground = nullptr;
    Vec3d r(kX0 + 101, kY0 + 99.5, 7);
    // Position and height are independent: the corner is still found and reported as a success,
    // while the height stays 7 because the view returned false.
    EXPECT_TRUE(g->SnapGeom(r, nullptr, 208, 4, 2.0));
    EXPECT_EQ(r[2], 7.0);
}

// A model whose database system differs from the tiling's: the search box goes into the
// database's system and the features come back into the tiling's.
TEST_F(SketchTest, SnapGeomAcrossCoordinateSystems) {
    const auto zone33 = orv::SRSCoordSys::Create(L"UTM84-33N");
    ASSERT_TRUE(zone33);
    PlaygroundGenerator g(SketchModel::Get().db, &view, zone33);
    const auto toTarget = orv::SRSTransform::Create(zone33, SketchModel::Get().srs);
    ASSERT_TRUE(toTarget);
    Vec3d corner(kX0 + 100, kY0 + 100, 0);
    // Transform changes both coordinates in place, so from here on corner holds the building's
    // corner in the tiling's system.
    ASSERT_TRUE(toTarget->Transform(corner[0], corner[1]));
    Vec3d p(corner[0] + 0.5, corner[1] - 0.5, 0);
    ASSERT_TRUE(g.SnapGeom(p, nullptr, 208, 4, 2.0));
    // The tolerance is wider than in the test within one system, since these coordinates have
    // passed through the projection and back.
    EXPECT_NEAR(p[0], corner[0], 1e-6);
    EXPECT_NEAR(p[1], corner[1], 1e-6);
    // The same place in the database's own system holds nothing of the tiling's.
    Vec3d q(kX0 + 100.5, kY0 + 99.5, 0);
    // The same numbers read as zone 33 coordinates mean another place on the ground, far from the
    // building. A search that skipped the conversion would find the corner here and fail the test.
    EXPECT_FALSE(g.SnapGeom(q, nullptr, 208, 4, 2.0));
}

TEST_F(SketchTest, AddAndRemovePoints) {
    auto g = Generator();
    orv::GeometryBuffer result;
    // A point on a two-point line goes between the two.
    const orv::GeometryBuffer line = Line({Vec2d(0, 0), Vec2d(10, 0)}, FdoGeometryType_LineString);
    // The point is projected onto the line before it is inserted: (4, 3) has its foot at (4, 0),
    // between indices 0 and 1. The old end moves to index 2.
    ASSERT_TRUE(g->AddPoint(Vec3d(4, 3, 0), line, result));
    ASSERT_EQ(result.point_count(), 3);
    EXPECT_EQ(result.geom_type(), FdoGeometryType_LineString);
    EXPECT_EQ(result.GetPoint(1), Vec3d(4, 0, 0));
    EXPECT_EQ(result.GetPoint(2), Vec3d(10, 0, 0));
    // A point geometry has no edge to insert into, so the call is refused.
    EXPECT_FALSE(g->AddPoint(Vec3d(4, 3, 0), Line({Vec2d(1, 1)}, FdoGeometryType_Point), result));
    // A sketch with heights: the new point takes the terrain's.
    orv::GeometryBuffer raised(8, FdoDimensionality_Z);
    raised.MoveTo(kX0, kY0, 60.0);
    raised.LineTo(kX0 + 10, kY0, 61.0);
    raised.SetGeometryType(FdoGeometryType_LineString);
    ASSERT_TRUE(g->AddPoint(Vec3d(kX0 + 4, kY0 + 3, 0), raised, result));
    ASSERT_EQ(result.point_count(), 3);
    // The height is taken at the foot on the line, not at the point given: 50.04 rather than
    // 50.10. It is not interpolated from the neighbours either, which would give 60.4.
    EXPECT_NEAR(result.GetPoint(1)[2], Ground(kX0 + 4, kY0), 1e-9);
    EXPECT_EQ(result.GetPoint(2)[2], 61.0);

    const orv::GeometryBuffer triangle =
        Line({Vec2d(0, 0), Vec2d(10, 0), Vec2d(0, 10)}, FdoGeometryType_Polygon, true);
    ASSERT_EQ(triangle.point_count(), 4);
    // The position is exactly on a corner, so distance is not the reason for the refusal: two
    // corners would be left, too few for a polygon.
    EXPECT_FALSE(g->RemovePoint(Vec3d(0, 0, 0), triangle, result));
    const orv::GeometryBuffer quad = Line({Vec2d(0, 0), Vec2d(10, 0), Vec2d(10, 10), Vec2d(0, 10)},
                                          FdoGeometryType_Polygon, true);
    // The nearest corner is (10, 10), about 1.41 away. Three corners and the closing point remain.
    ASSERT_TRUE(g->RemovePoint(Vec3d(9, 9, 0), quad, result));
    ASSERT_EQ(result.point_count(), 4);
    EXPECT_EQ(result.geom_type(), FdoGeometryType_Polygon);
    EXPECT_EQ(result.GetPoint(2), Vec3d(0, 10, 0));
    EXPECT_EQ(result.GetPoint(3), result.GetPoint(0));
    // The first corner goes with the closing point.
    ASSERT_TRUE(g->RemovePoint(Vec3d(0.5, 0.5, 0), quad, result));
    ASSERT_EQ(result.point_count(), 4);
    EXPECT_EQ(result.GetPoint(0), Vec3d(10, 0, 0));
    EXPECT_EQ(result.GetPoint(3), Vec3d(10, 0, 0));
    // The limit is 5.0, exclusive.
    EXPECT_FALSE(g->RemovePoint(Vec3d(13, 14, 0), quad, result));
    EXPECT_TRUE(g->RemovePoint(Vec3d(13, 13.9, 0), quad, result));
    // A line of two points cannot lose one, even when the position is right on it.
    EXPECT_FALSE(g->RemovePoint(Vec3d(0, 0, 0), line, result));
}

TEST_F(SketchTest, TemporaryPolygonsHoverAboveTheTerrainWithoutFillTexture) {
    auto g = Generator();
    orv::GeometryBuffer square = Line({Vec2d(kX0 + 10, kY0 + 10), Vec2d(kX0 + 30, kY0 + 10),
                                       Vec2d(kX0 + 30, kY0 + 30), Vec2d(kX0 + 10, kY0 + 30)},
                                      FdoGeometryType_Polygon, true);
    orv::MarkupStyle style;
    // A fill file is named on purpose: the upload count below shows that a temporary polygon does
    // not use it.
    style.fillFile = L"grass.png";
    style.color = 0xff00ff00;
    AutoPtr<Vesk::Graphics::GroupNode> node = g->StylizeTemporaryPolygon2D(&square, &style);
    ASSERT_TRUE(node);
    ASSERT_EQ(node->ChildCount(), 1u);
    auto* geometry = dynamic_cast<Vesk::Graphics::GeometryNode*>(node->Child(0));
    ASSERT_TRUE(geometry);
    // An untextured fill: the built-in lit material, no image asked for.
    ASSERT_FALSE(view.builtIns.empty());
    EXPECT_EQ(view.builtIns.back(), orv::BuiltInStyles::LitUntexturedID());
    EXPECT_TRUE(geometry->EffectInst());
    EXPECT_EQ(view.uploads, 0);
    const Vesk::Devices::SimpleMesh* mesh = geometry->RenderGeometry();
    ASSERT_TRUE(mesh);
    ASSERT_GT(mesh->VertexCount(), 0u);
    for (unsigned i = 0; i < mesh->VertexCount(); ++i) {
        const Vesk::vec3<float> v = mesh->Position(i);
        // Mesh positions are scene coordinates, so the origin is added back before asking for the
        // terrain. At (10, 10) this is 50 + 0.1 + 0.2 + 0.5 = 50.8.
        EXPECT_NEAR(v.z, Ground(kX0 + v.x, kY0 + v.y) + 0.5, 1e-4);
        EXPECT_GE(v.x, 10.0f - 1e-4f);
        EXPECT_LE(v.x, 30.0f + 1e-4f);
    }
    // Each call hands out a node of its own; an empty polygon gives one without children.
    AutoPtr<Vesk::Graphics::GroupNode> again = g->StylizeTemporaryPolygon2D(&square, &style);
    EXPECT_NE(again.Get(), node.Get());
    orv::GeometryBuffer empty;
    AutoPtr<Vesk::Graphics::GroupNode> none = g->StylizeTemporaryPolygon2D(&empty, &style);
    // Callers get a group node even for an empty polygon, not null.
    ASSERT_TRUE(none);
    EXPECT_EQ(none->ChildCount(), 0u);
}

// An untextured fill keeps the style's colour, whether the view makes the built-in material
// itself or leaves it to be assembled from the mesh.
TEST_F(SketchTest, UntexturedFillKeepsTheStyleColour) {
    auto g = Generator();
    orv::GeometryBuffer square = Line({Vec2d(kX0 + 10, kY0 + 10), Vec2d(kX0 + 30, kY0 + 10),
                                       Vec2d(kX0 + 30, kY0 + 30), Vec2d(kX0 + 10, kY0 + 30)},
                                      FdoGeometryType_Polygon, true);
    orv::MarkupStyle style;
    style.color = 0xff33cc00; // (0.2, 0.8, 0)
    // In the first pass the fake view supplies a SolidEffect; in the second it returns null for
    // this id and the generator has to assemble the material itself.
    for (bool onlyWater : {false, true}) {
        SCOPED_TRACE(onlyWater);
        view.onlyWaterIsBuiltIn = onlyWater;
        AutoPtr<Vesk::Graphics::GroupNode> node = g->StylizeTemporaryPolygon2D(&square, &style);
        ASSERT_TRUE(node);
        ASSERT_EQ(node->ChildCount(), 1u);
        auto* geometry = dynamic_cast<Vesk::Graphics::GeometryNode*>(node->Child(0));
        ASSERT_TRUE(geometry);
        // Starts outside the valid range, so an effect of neither type cannot pass the colour
        // checks by accident.
        Vesk::vec3<float> color(-1.0f, -1.0f, -1.0f);
        // The two passes may give different effect classes, which name their colour differently. A
        // null effect fails both casts and ends in the failure branch.
        if (auto* solid = dynamic_cast<Vesk::Devices::SolidEffectInstance*>(geometry->EffectInst()))
            color = solid->Color();
        else if (auto* material = dynamic_cast<Vesk::Devices::BasicMaterialEffectInstance*>(
                     geometry->EffectInst()))
            color = material->DiffuseColor();
        else
            ADD_FAILURE() << "no coloured effect on the fill";
        EXPECT_NEAR(color.x, 0.2f, 1e-6f);
        EXPECT_NEAR(color.y, 0.8f, 1e-6f);
        EXPECT_NEAR(color.z, 0.0f, 1e-6f);
    }
    view.onlyWaterIsBuiltIn = false;
}

TEST_F(SketchTest, InstancesDoNotAccumulateBetweenCalls) {
    // The file must exist under this name, because a model reference that cannot be resolved is
    // not placed.
    Asset(orv::W2A_SLOW(orv::BuiltInStyles::InstanceModelID()));
    auto g = Generator();
    orv::GeometryBuffer point = Line({Vec2d(kX0 + 50, kY0 + 50)}, FdoGeometryType_Point);
    orv::MarkupStyle style;
    style.classType = 204;
    for (int call = 0; call < 3; ++call) {
        // The returned node is dropped at once; the instance lives in the view's world instead.
        // Each call must therefore take back the instance of the call before, or the count would
        // rise to 2 and 3.
        g->StylizeTemporaryPolygon2D(&point, &style);
        EXPECT_EQ(view.InstancesShown(), 1u) << "call " << call;
    }
    g.reset();
    // Destroying the generator also removes what it placed in the view's world.
    EXPECT_EQ(view.InstancesShown(), 0u);
}

namespace {

// Drives the processor of a generator directly.
class ProcessorTest : public SketchTest {
protected:
    ProcessorTest() : generator(Generator()) {
        processor =
            std::make_unique<orv::VeskModelProcessor>(generator.get(), L"", view.resources.c_str());
        processor->BeginModel();
    }

    // One mesh of one triangle with the components asked for.
    static std::unique_ptr<orv::TriangleMesh> Triangle(bool normals, bool uv, bool colors) {
        auto m = std::make_unique<orv::TriangleMesh>();
        // The heights 999, -5 and 0 are deliberately unrelated to the terrain, so a mesh that kept
        // its own heights would be noticed.
        for (const Vec3d& p : {Vec3d(kX0 + 1, kY0 + 1, 999), Vec3d(kX0 + 9, kY0 + 1, -5),
                               Vec3d(kX0 + 1, kY0 + 9, 0)}) {
            m->positions.push_back(p);
            if (normals)
                m->normals.push_back(orv::Vec<3, float>(0.0f, 0.0f, 1.0f));
            if (uv)
                m->texCoords[0].push_back(Vec2d(p[0] - kX0, p[1] - kY0));
            if (colors)
                m->colors.push_back(orv::Color4B(1, 2, 3, 4));
        }
        for (unsigned i : {0u, 1u, 2u})
            m->indices.push_back(i);
        return m;
    }

    // Runs one mesh through a fresh model and returns the effect of its only node. The node is
    // kept in the member, so the returned pointer is good until the next call replaces it. Null
    // without a recorded failure means the node has no effect.
    Vesk::Devices::EffectInstance* Add(const orv::TriangleMesh& mesh,
                                       const orv::EffectDefinition& effect) {
        processor->BeginModel();
        processor->AddMesh(Townweave::IModelProcessor::LOD1, &mesh, &effect);
        node = processor->DetachNode();
        if (!node || node->ChildCount() != 1) {
            ADD_FAILURE() << "one node expected";
            return nullptr;
        }
        return dynamic_cast<Vesk::Graphics::GeometryNode*>(node->Child(0))->EffectInst();
    }

    // The translation sits in the fourth row, as it does in the scene's world matrix. The height
    // of 3 is fixed so that the placement test can recognise it.
    orv::Mat<4, double> At(double x, double y) {
        orv::Mat<4, double> m;
        m(3, 0) = x;
        m(3, 1) = y;
        m(3, 2) = 3.0;
        return m;
    }

    // Declared before the processor, which holds a pointer to it: members are destroyed in reverse
    // order, so the processor goes first.
    std::unique_ptr<PlaygroundGenerator> generator;
    std::unique_ptr<orv::VeskModelProcessor> processor;
    AutoPtr<Vesk::Graphics::GroupNode> node;
};

} // namespace

TEST_F(ProcessorTest, MeshesHoverHalfAUnitAboveTheTerrain) {
    orv::EffectDefinition effect;
    effect.diffuseColor = orv::Color4B(255, 0, 51, 255);
    effect.specularColor = orv::Color4B(0, 255, 0, 255);
    effect.glossiness = 12.0f;
    // The triangle is a temporary that dies at the end of this statement. The checks below read
    // what the scene node holds, not the source mesh.
    auto* instance = Add(*Triangle(true, false, false), effect);
    auto* material = dynamic_cast<Vesk::Devices::BasicMaterialEffectInstance*>(instance);
    ASSERT_TRUE(material);
    EXPECT_FLOAT_EQ(material->DiffuseColor().x, 1.0f);
    EXPECT_FLOAT_EQ(material->DiffuseColor().z, 0.2f);
    EXPECT_FLOAT_EQ(material->SpecularColor().y, 1.0f);
    EXPECT_FLOAT_EQ(material->Glossiness(), 12.0f);
    const auto* mesh =
        dynamic_cast<Vesk::Graphics::GeometryNode*>(node->Child(0))->RenderGeometry();
    ASSERT_EQ(mesh->VertexCount(), 3u);
    const Vec2d corners[] = {Vec2d(1, 1), Vec2d(9, 1), Vec2d(1, 9)};
    for (unsigned i = 0; i < 3; ++i) {
        const Vesk::vec3<float> v = mesh->Position(i);
        EXPECT_FLOAT_EQ(v.x, static_cast<float>(corners[i][0]));
        EXPECT_FLOAT_EQ(v.y, static_cast<float>(corners[i][1]));
        // For the second corner, (9, 1), this is 50 + 0.09 + 0.02 + 0.5 = 50.61, whatever height
        // the source mesh had.
        EXPECT_NEAR(v.z, Ground(kX0 + corners[i][0], kY0 + corners[i][1]) + 0.5, 1e-4);
    }
    // An empty mesh adds nothing.
    orv::TriangleMesh empty;
    processor->BeginModel();
    processor->AddMesh(Townweave::IModelProcessor::LOD1, &empty, &effect);
    EXPECT_EQ(processor->DetachNode()->ChildCount(), 0u);
}

TEST_F(ProcessorTest, EffectsByMaterialAndMesh) {
    svtest::LogCapture log;
    fakes::RecordingImageHandler images;
    Vesk::Devices::Sys::ImageHandler(&images);
    Asset("tex.png");
    // This file really exists beside the assets folder, so a refusal of the names below is due to
    // the name and not to a missing file.
    std::ofstream(resources.path() + "/outside.png") << "x";

    orv::EffectDefinition water;
    water.effectID = orv::BuiltInStyles::WaterEffectID();
    EXPECT_TRUE(Add(*Triangle(false, false, false), water));
    ASSERT_EQ(view.builtIns.size(), 1u);
    EXPECT_EQ(view.builtIns[0], orv::BuiltInStyles::WaterEffectID());

    // Texture coordinates: the image in memory, else the asset the effect id names.
    orv::EffectDefinition withImage;
    withImage.effectID = L"tex.png";
    withImage.textures.resize(1);
    // The effect id also names an existing asset. One upload and no loaded path show that the
    // image in memory comes first.
    withImage.textures[0].image = std::make_shared<orv::Image>(2, 2, orv::IImage::RGBA, 1);
    auto* solid = dynamic_cast<Vesk::Devices::SolidEffectInstance*>(
        Add(*Triangle(true, true, false), withImage));
    ASSERT_TRUE(solid);
    EXPECT_TRUE(solid->Texture());
    EXPECT_EQ(view.uploads, 1);
    EXPECT_TRUE(images.loaded.empty());

    orv::EffectDefinition asset;
    asset.effectID = L"tex.png";
    solid =
        dynamic_cast<Vesk::Devices::SolidEffectInstance*>(Add(*Triangle(true, true, false), asset));
    ASSERT_TRUE(solid);
    EXPECT_TRUE(solid->Texture());
    ASSERT_EQ(images.loaded.size(), 1u);
    EXPECT_EQ(images.loaded[0], view.resources + L"/assets/tex.png");

    // A name that leaves the assets folder is not loaded: the solid colour instead.
    for (const wchar_t* bad : {L"../outside.png", L"sub/../../outside.png", L"..\\outside.png",
                               L"/etc/passwd", L"C:outside.png"}) {
        SCOPED_TRACE(orv::W2A_SLOW(bad));
        orv::EffectDefinition escape;
        escape.effectID = bad;
        escape.diffuseColor = orv::Color4B(255, 0, 0, 255);
        solid = dynamic_cast<Vesk::Devices::SolidEffectInstance*>(
            Add(*Triangle(true, true, false), escape));
        ASSERT_TRUE(solid);
        EXPECT_FALSE(solid->Texture());
        EXPECT_FLOAT_EQ(solid->Color().x, 1.0f);
    }
    // Still the one load from before: none of the five names reached the image handler.
    EXPECT_EQ(images.loaded.size(), 1u);
    EXPECT_TRUE(HasWarning(log, "not a plain file name"));

    orv::EffectDefinition plain;
    plain.diffuseColor = orv::Color4B(0, 0, 255, 255);
    solid = dynamic_cast<Vesk::Devices::SolidEffectInstance*>(
        Add(*Triangle(false, true, false), plain));
    ASSERT_TRUE(solid);
    EXPECT_FALSE(solid->Texture());
    EXPECT_FLOAT_EQ(solid->Color().z, 1.0f);

    // Vertex colours are enough to get an effect without normals. The absence of the warning is
    // checked now, since the next call logs it.
    EXPECT_TRUE(Add(*Triangle(false, false, true), plain));
    EXPECT_FALSE(HasWarning(log, "Mesh without normals"));
    EXPECT_FALSE(Add(*Triangle(false, false, false), plain));
    EXPECT_TRUE(HasWarning(log, "Mesh without normals, but with shaded material"));
    // The handler is a local of this test but registered for the whole process, so it is
    // unregistered before it goes out of scope.
    Vesk::Devices::Sys::ImageHandler(nullptr);
}

TEST_F(ProcessorTest, InstancesInsideTheCityExtentOnly) {
    svtest::LogCapture log;
    Asset("tree.sff");
    Asset("LAMP.SFF");
    Asset("bench.fbx");
    Asset("broken.sff");
    struct Case {
        const wchar_t* model;
        double x, y;
        bool placed;
        const char* warning; // or null
    };
    // The extent includes its border, and leaving it by 0.001 drops the instance silently. The
    // extension is matched without regard to case. An unexpected type is warned about but still
    // placed, whereas a missing file, a failed load and an empty name are warned about and
    // skipped.
    const Case cases[] = {
        {L"tree.sff", kX0 + 400, kY0 + 400, true, nullptr}, // on the border
        {L"tree.sff", kX0 + 400.001, kY0 + 10, false, nullptr},
        {L"LAMP.SFF", kX0 + 10, kY0 + 10, true, nullptr},
        {L"bench.fbx", kX0 + 10, kY0 + 10, true, "Unexpected type of model encoutered: bench.fbx"},
        {L"missing.sff", kX0 + 10, kY0 + 10, false,
         "Could not resolve instance reference missing.sff."},
        {L"broken.sff", kX0 + 10, kY0 + 10, false, "Failed to load instance model :broken.sff"},
        {L"", kX0 + 10, kY0 + 10, false, "Bad code. Want to load a file with empty file path"},
        {L"BUILTIN_HIDE_MODEL", kX0 + 10, kY0 + 10, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(orv::W2A_SLOW(c.model));
        // The log keeps growing over the cases, so each one compares against the count before it
        // and allows exactly one new warning.
        const std::size_t warnings = log.warnings().size();
        // Starting a new model withdraws the instances of the previous case, so the count is 0 or
        // 1 and not a running total.
        processor->BeginModel();
        processor->AddInstanceMesh(Townweave::IModelProcessor::LOD1, At(c.x, c.y), c.model);
        EXPECT_EQ(view.InstancesShown(), c.placed ? 1u : 0u);
        if (c.warning) {
            ASSERT_EQ(log.warnings().size(), warnings + 1);
            EXPECT_EQ(log.warnings().back(), c.warning);
        } else {
            EXPECT_EQ(log.warnings().size(), warnings);
        }
    }
    // The placement is moved by the city origin.
    processor->BeginModel();
    // Scene placement is the world position less the origin: (kX0 + 25, kY0 + 75, 3) becomes (25,
    // 75, 3).
    processor->AddInstanceMesh(Townweave::IModelProcessor::LOD1, At(kX0 + 25, kY0 + 75),
                               L"tree.sff");
    ASSERT_EQ(view.InstancesShown(), 1u);
    auto* placed = view.world->Node(0);
    ASSERT_TRUE(placed->WorldMatrix());
    EXPECT_FLOAT_EQ(placed->WorldMatrix()->Matrix()[3][0], 25.0f);
    EXPECT_FLOAT_EQ(placed->WorldMatrix()->Matrix()[3][1], 75.0f);
    EXPECT_FLOAT_EQ(placed->WorldMatrix()->Matrix()[3][2], 3.0f);
}

TEST_F(SketchTest, WithoutLayerRecordsNoInstanceIsPlaced) {
    Asset("tree.sff");
    PlaygroundGenerator bare(nullptr, &view, nullptr);
    // Without a database there is no extent, and an invalid extent contains no position. The asset
    // exists, so the instance is not left out for want of a file.
    EXPECT_FALSE(bare.CityExtent().isValid());
    orv::VeskModelProcessor processor(&bare, L"", view.resources.c_str());
    processor.BeginModel();
    orv::Mat<4, double> m;
    processor.AddInstanceMesh(Townweave::IModelProcessor::LOD1, m, L"tree.sff");
    EXPECT_EQ(view.InstancesShown(), 0u);
}

} // namespace sketch_test
