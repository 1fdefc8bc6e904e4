// Lines and areas: water and parcels draped on the ground, roads and railways as ribbons of
// their width, barriers as walls, pipelines as tubes, and markups made from records or from
// the model.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "TestSupport.h"
#include "TownModel.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svmeshbase/BuiltInStyles.h"
#include "townweave/GenerationContext.h"
#include "townweave/MarkupGenerator.h"

namespace line_area_test {

using namespace twtest;

namespace {

double Cross2(const Vec2d& a, const Vec2d& b) {
    return a[0] * b[1] - a[1] * b[0];
}

// The 2D distance from p to the segment a-b.
double SegmentDistance(const Vec3d& p, const Vec3d& a, const Vec3d& b) {
    const Vec2d ab(b[0] - a[0], b[1] - a[1]), ap(p[0] - a[0], p[1] - a[1]);
    const double t = std::clamp(ap.dot(ab) / ab.dot(ab), 0.0, 1.0);
    return std::hypot(ap[0] - t * ab[0], ap[1] - t * ab[1]);
}

double LineDistance(const Vec3d& p, const std::vector<Vec3d>& line) {
    double d = 1e300;
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        d = std::min(d, SegmentDistance(p, line[i], line[i + 1]));
    return d;
}

// The 3D distance from p to the infinite line through a and b.
double AxisDistance(const Vec3d& p, const Vec3d& a, const Vec3d& b) {
    const Vec3d ab = b - a, ap = p - a;
    return orv::cross(ab, ap).length() / ab.length();
}

double LongestEdge2D(const orv::TriangleMesh& m) {
    double longest = 0;
    for (std::uint32_t t = 0; t + 2 < m.indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const Vec3d& a = m.positions[m.indices[t + k]];
            const Vec3d& b = m.positions[m.indices[t + (k + 1) % 3]];
            longest = std::max(longest, std::hypot(a[0] - b[0], a[1] - b[1]));
        }
    return longest;
}

RecordingProcessor Generate(TownModel& town, const Box2d& region,
                            const std::vector<const wchar_t*>& classes) {
    RecordingProcessor p;
    std::vector<short> ids;
    for (const wchar_t* c : classes)
        ids.push_back(town.classId(c));
    TownweaveGenerator::generate(p, TileSettings(town.db, 1), region, L"", ids);
    EXPECT_TRUE(p.complete());
    return p;
}

RecordedMesh OnlyMesh(const RecordingProcessor& p) {
    EXPECT_EQ(p.objects.size(), 1u);
    if (p.objects.size() != 1 || p.objects[0].meshes.size() != 1) {
        ADD_FAILURE() << "one object with one mesh expected";
        return RecordedMesh();
    }
    return p.objects[0].meshes[0];
}

// Water: the feature's object holds one part, whose identity level carries the water's
// material hint (1, in bits 32 to 47 of the part level, as the tile readers take it), with the
// one mesh.
RecordedMesh OnlyWaterMesh(const RecordingProcessor& p) {
    EXPECT_EQ(p.objects.size(), 2u);
    if (p.objects.size() != 2 || !p.objects[0].meshes.empty() || p.objects[1].meshes.size() != 1) {
        ADD_FAILURE() << "one feature with one hinted part of one mesh expected";
        return RecordedMesh();
    }
    EXPECT_EQ(p.objects[1].id, std::int64_t(1) << 32);
    return p.objects[1].meshes[0];
}

std::vector<Vec3d> Line(std::initializer_list<Vec2d> points, double z = 0) {
    std::vector<Vec3d> out;
    for (const Vec2d& p : points)
        out.emplace_back(kX0 + p[0], kY0 + p[1], z);
    return out;
}

std::vector<unsigned char> Ring(std::initializer_list<Vec2d> points) {
    auto ring = Line(points);
    ring.push_back(ring.front());
    return orv::FgfWriter::Polygon({ring}, false);
}

} // namespace

// Roads and railways: every corner within half the width of the centre line, the width
// reached, the ground's height plus the layer's lift, cut finely enough to follow the ground.
TEST(RibbonTest, RoadsAndRailwaysKeepTheirWidthAndLieOnTheTerrain) {
    struct Case {
        const wchar_t* cls;
        std::vector<Vec3d> line;
        double width;  // stored, 0 for none
        double expect; // the ribbon's width
        double lift;   // above the ground
        double area;   // 0: not checked
    };
    const Case cases[] = {
        {L"Roads", Line({Vec2d(50, 100), Vec2d(250, 100)}), 0, 6.0, 0.06, 1200.0},
        {L"Roads", Line({Vec2d(50, 50), Vec2d(150, 50), Vec2d(150, 150)}), 9.0, 9.0, 0.06, 0},
        {L"Railways", Line({Vec2d(20, 300), Vec2d(320, 330)}), 0, 3.0, 0.08, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(orv::W2A_SLOW(c.cls) + " " + std::to_string(c.width));
        TownModel town;
        town.add(c.cls, orv::FgfWriter::LineString(c.line, false), [&](orv::DatabaseObject& o) {
            if (c.width > 0)
                o.setValue(orv::TransportationBase::_Width, c.width);
        });
        const auto p = Generate(town, TownModel::extent(), {c.cls});
        const RecordedMesh m = OnlyMesh(p);
        ASSERT_TRUE(m.mesh);
        EXPECT_TRUE(orv::BuiltInStyles::IsLitUntexturedEffect(m.effect.effectID));
        double widest = 0;
        for (std::uint32_t i = 0; i < m.mesh->positions.size(); ++i) {
            const Vec3d& v = m.mesh->positions[i];
            const double d = LineDistance(v, c.line);
            ASSERT_LE(d, c.expect / 2 + 1e-7);
            widest = std::max(widest, d);
            EXPECT_NEAR(v[2], Plane(v[0], v[1]) + c.lift, 1e-4);
            EXPECT_GT(m.mesh->normals[i][2], 0.99f);
        }
        EXPECT_NEAR(widest, c.expect / 2, 1e-7);
        // Cut every 6.25 units (a 64th of the region).
        EXPECT_LT(LongestEdge2D(*m.mesh), 6.25 * std::sqrt(2.0) + 1e-6);
        if (c.area > 0)
            EXPECT_NEAR(MeshArea2D(*m.mesh), c.area, 1e-6);
    }
}

// A road through four tiles: each gets the part inside it, together the whole road once.
TEST(RibbonTest, TilesGetTheirPartOfTheRoad) {
    TownModel town;
    const auto line = Line({Vec2d(20, 40), Vec2d(380, 360)});
    town.add(L"Roads", orv::FgfWriter::LineString(line, false));
    const double whole =
        MeshArea2D(*OnlyMesh(Generate(town, TownModel::extent(), {L"Roads"})).mesh);
    EXPECT_NEAR(whole, std::hypot(360.0, 320.0) * 6.0 + 0.0, 1e-6);
    const Box2d e = TownModel::extent();
    const Vec2d lo = e.minimum(), hi = e.maximum(), mid = e.center();
    double sum = 0;
    for (const Box2d& q : {Box2d(lo, mid), Box2d(Vec2d(mid[0], lo[1]), Vec2d(hi[0], mid[1])),
                           Box2d(Vec2d(lo[0], mid[1]), Vec2d(mid[0], hi[1])), Box2d(mid, hi)}) {
        const auto p = Generate(town, q, {L"Roads"});
        for (const auto& o : p.objects)
            for (const auto& m : o.meshes) {
                for (std::uint32_t i = 0; i < m.mesh->positions.size(); ++i) {
                    const Vec3d& v = m.mesh->positions[i];
                    ASSERT_TRUE(v[0] >= q.minimum()[0] && v[0] <= q.maximum()[0] &&
                                v[1] >= q.minimum()[1] && v[1] <= q.maximum()[1]);
                }
                sum += MeshArea2D(*m.mesh);
            }
    }
    EXPECT_NEAR(sum, whole, 1e-6);
}

// Water and parcels: the polygon's area less its holes, on the ground; water with the
// built-in water effect, parcels lit in their colour.
TEST(AreaTest, WaterAndParcelsAreDrapedPolygons) {
    TownModel town;
    std::vector<Vec3d> outer =
        Line({Vec2d(10, 10), Vec2d(210, 10), Vec2d(210, 110), Vec2d(10, 110)});
    outer.push_back(outer.front());
    std::vector<Vec3d> hole = Line({Vec2d(50, 30), Vec2d(50, 60), Vec2d(80, 60), Vec2d(80, 30)});
    hole.push_back(hole.front());
    const auto lake = town.add(L"Water", orv::FgfWriter::Polygon({outer, hole}, false));
    // An L-shaped parcel.
    const auto parcel =
        town.add(L"Coverages", Ring({Vec2d(250, 200), Vec2d(350, 200), Vec2d(350, 250),
                                     Vec2d(300, 250), Vec2d(300, 300), Vec2d(250, 300)}));

    const auto water = Generate(town, TownModel::extent(), {L"Water"});
    const RecordedMesh w = OnlyWaterMesh(water);
    ASSERT_TRUE(w.mesh);
    EXPECT_EQ(water.objects[0].id, lake);
    EXPECT_TRUE(orv::BuiltInStyles::IsWaterEffect(w.effect.effectID));
    EXPECT_NEAR(MeshArea2D(*w.mesh), 200.0 * 100.0 - 30.0 * 30.0, 1e-6);
    for (std::uint32_t i = 0; i < w.mesh->positions.size(); ++i) {
        const Vec3d& v = w.mesh->positions[i];
        EXPECT_NEAR(v[2], Plane(v[0], v[1]) + 0.04, 1e-4);
        EXPECT_FALSE(v[0] > kX0 + 50 + 1e-9 && v[0] < kX0 + 80 - 1e-9 && v[1] > kY0 + 30 + 1e-9 &&
                     v[1] < kY0 + 60 - 1e-9)
            << "a corner inside the hole";
    }

    const auto cover = Generate(town, TownModel::extent(), {L"Coverages"});
    const RecordedMesh c = OnlyMesh(cover);
    ASSERT_TRUE(c.mesh);
    EXPECT_EQ(cover.objects[0].id, parcel);
    EXPECT_TRUE(orv::BuiltInStyles::IsLitUntexturedEffect(c.effect.effectID));
    EXPECT_NEAR(MeshArea2D(*c.mesh), 100.0 * 50.0 + 50.0 * 50.0, 1e-6);
    for (std::uint32_t i = 0; i < c.mesh->positions.size(); ++i)
        EXPECT_NEAR(c.mesh->positions[i][2],
                    Plane(c.mesh->positions[i][0], c.mesh->positions[i][1]) + 0.02, 1e-4);

    // A tile over part of the lake gets that part.
    const Box2d tile(Vec2d(kX0, kY0), Vec2d(kX0 + 100, kY0 + 100));
    const RecordedMesh part = OnlyWaterMesh(Generate(town, tile, {L"Water"}));
    ASSERT_TRUE(part.mesh);
    EXPECT_NEAR(MeshArea2D(*part.mesh), 90.0 * 90.0 - 30.0 * 30.0, 1e-6);
}

// Water given as a line: a stream four units wide, draped like water areas and drawn with the
// water effect (positions only).
TEST(AreaTest, WaterGivenAsALineIsAStream) {
    TownModel town;
    const std::vector<Vec3d> line = Line({Vec2d(40, 200), Vec2d(240, 200)});
    const auto stream = town.add(L"Water", orv::FgfWriter::LineString(line, false));
    const auto p = Generate(town, TownModel::extent(), {L"Water"});
    const RecordedMesh w = OnlyWaterMesh(p);
    ASSERT_TRUE(w.mesh);
    EXPECT_EQ(p.objects[0].id, stream);
    EXPECT_TRUE(orv::BuiltInStyles::IsWaterEffect(w.effect.effectID));
    EXPECT_NEAR(MeshArea2D(*w.mesh), 200.0 * 4.0, 1e-6);
    EXPECT_TRUE(w.mesh->normals.empty());
    for (std::uint32_t i = 0; i < w.mesh->positions.size(); ++i) {
        const Vec3d& v = w.mesh->positions[i];
        EXPECT_LE(LineDistance(v, line), 2.0 + 1e-7);
        EXPECT_NEAR(v[2], Plane(v[0], v[1]) + 0.04, 1e-4);
    }
}

// Barriers: walls from the ground to their height, as thick as the style says, cut at the
// region's edge.
TEST(WallTest, BarriersAreWallsOnTheGround) {
    TownModel town;
    const auto line = Line({Vec2d(-30, 200), Vec2d(30, 200), Vec2d(30, 240)});
    town.add(L"Barriers", orv::FgfWriter::LineString(line, false),
             [](orv::DatabaseObject& o) { o.setValue(L"_Height", 2.0); });
    const RecordedMesh m = OnlyMesh(Generate(town, TownModel::extent(), {L"Barriers"}));
    ASSERT_TRUE(m.mesh);
    bool top = false, bottom = false;
    for (std::uint32_t i = 0; i < m.mesh->positions.size(); ++i) {
        const Vec3d& v = m.mesh->positions[i];
        ASSERT_GE(v[0], kX0);
        EXPECT_LE(LineDistance(v, line), 0.15 + 1e-7);
        // The base follows the ground of the centre line: on this slope (at most 0.02) the
        // wall's sides lie within 0.003 of the ground under them.
        const double ground = Plane(v[0], v[1]);
        const bool atBottom = std::fabs(v[2] - ground) < 0.0031;
        const bool atTop = std::fabs(v[2] - ground - 2.0) < 0.0031;
        EXPECT_TRUE(atBottom || atTop) << v[2] - ground;
        top = top || atTop;
        bottom = bottom || atBottom;
    }
    EXPECT_TRUE(top && bottom);
}

// Pipelines: tubes of their diameter around the line given in 3D, or lying on the ground
// when the line has no heights.
TEST(TubeTest, PipelinesAreTubesOfTheirDiameter) {
    struct Case {
        bool is3d;
        double diameter; // stored, 0 for none
        double expect;
    };
    for (const Case& c : {Case{true, 0.5, 0.5}, Case{false, 0, 0.3}}) {
        SCOPED_TRACE(c.is3d);
        TownModel town;
        const auto line = Line({Vec2d(100, 100), Vec2d(160, 100)}, 90.0);
        town.add(L"Pipelines", orv::FgfWriter::LineString(line, c.is3d),
                 [&](orv::DatabaseObject& o) {
                     if (c.diameter > 0)
                         o.setValue(orv::Pipeline::_Diameter, c.diameter);
                 });
        const RecordedMesh m = OnlyMesh(Generate(town, TownModel::extent(), {L"Pipelines"}));
        ASSERT_TRUE(m.mesh);
        const double r = c.expect / 2;
        Vec3d a = line[0], b = line[1];
        if (!c.is3d) {
            a[2] = Plane(a[0], a[1]) + r;
            b[2] = Plane(b[0], b[1]) + r;
        }
        int onSurface = 0;
        for (std::uint32_t i = 0; i < m.mesh->positions.size(); ++i) {
            const double d = AxisDistance(m.mesh->positions[i], a, b);
            EXPECT_TRUE(std::fabs(d - r) < 1e-4 || d < 1e-4) << d;
            onSurface += std::fabs(d - r) < 1e-4;
        }
        EXPECT_GT(onSurface, 0);
    }
}

namespace {

class MarkupTest : public ::testing::Test {
protected:
    MarkupTest() {
        context.settings = TileSettings(town.db, 1);
        context.processor = &processor;
    }

    std::shared_ptr<orv::GeometryBuffer> Square(double x, double y, double side) {
        auto g = std::make_shared<orv::GeometryBuffer>(
            Box2d(Vec2d(kX0 + x, kY0 + y), Vec2d(kX0 + x + side, kY0 + y + side)));
        g->SetGeometryType(FdoGeometryType_Polygon);
        return g;
    }

    void Make() {
        processor.BeginModel();
        Townweave::MarkupGenerator::CreateMarkups(context);
        processor.EndModel();
        ASSERT_TRUE(processor.complete());
    }

    TownModel town;
    // The sketch display's markups are no tile: their objects have no class level.
    RecordingProcessor processor{false};
    Townweave::GenerationContext context;
};

} // namespace

TEST_F(MarkupTest, AnEmptyFillFileGivesAnUntexturedFill) {
    Townweave::MarkupRecord plain;
    plain.id = 7;
    plain.geometry = Square(100, 100, 20);
    plain.style.color = 0x80ff2010; // ARGB
    plain.style.heightOffset = 0.5;
    Townweave::MarkupRecord textured = plain;
    textured.id = 8;
    textured.style.fillFile = L"grass.png";
    textured.style.fillScale = 4.0;
    context.markups = {plain, textured};
    Make();
    ASSERT_EQ(processor.objects.size(), 2u);
    const RecordedMesh& p = processor.objects[0].meshes.at(0);
    EXPECT_EQ(processor.objects[0].id, 7);
    EXPECT_TRUE(orv::BuiltInStyles::IsLitUntexturedEffect(p.effect.effectID));
    EXPECT_TRUE(p.effect.textures.empty());
    EXPECT_EQ(p.effect.diffuseColor, orv::Color4B(255, 32, 16, 128));
    EXPECT_TRUE(p.mesh->texCoords[0].empty());
    EXPECT_NEAR(MeshArea2D(*p.mesh), 400.0, 1e-6);
    for (std::uint32_t i = 0; i < p.mesh->positions.size(); ++i)
        EXPECT_NEAR(p.mesh->positions[i][2],
                    Plane(p.mesh->positions[i][0], p.mesh->positions[i][1]) + 0.5, 1e-4);

    const RecordedMesh& t = processor.objects[1].meshes.at(0);
    EXPECT_EQ(t.effect.effectID, L"grass.png");
    ASSERT_EQ(t.effect.textures.size(), 1u);
    EXPECT_EQ(t.effect.textures[0].fileLink, L"grass.png");
    ASSERT_EQ(t.mesh->texCoords[0].size(), t.mesh->positions.size());
    // One repeat of the image every 4 units.
    EXPECT_NEAR(t.mesh->texCoords[0][0][0] * 4.0, t.mesh->positions[0][0], 1e-6);
}

TEST_F(MarkupTest, SketchesAreStyledLikeTheirClass) {
    Townweave::MarkupRecord lake;
    lake.id = 1;
    lake.geometry = Square(10, 10, 30);
    lake.style.classType = 201;
    Townweave::MarkupRecord path;
    path.id = 2;
    path.geometry = std::make_shared<orv::GeometryBuffer>();
    path.geometry->MoveTo(Vec2d(kX0 + 100, kY0 + 200));
    path.geometry->LineTo(Vec2d(kX0 + 160, kY0 + 200));
    path.geometry->SetGeometryType(FdoGeometryType_LineString);
    path.style.scaleX = 4.0;
    Townweave::MarkupRecord fence = path;
    fence.id = 3;
    fence.style.classType = 207;
    fence.style.heightOffset = 0;
    context.markups = {lake, path, fence};
    Make();
    ASSERT_EQ(processor.objects.size(), 3u);
    EXPECT_TRUE(
        orv::BuiltInStyles::IsWaterEffect(processor.objects[0].meshes.at(0).effect.effectID));
    // A markup line is half a unit wide, times the scale.
    const auto& ribbon = *processor.objects[1].meshes.at(0).mesh;
    EXPECT_NEAR(MeshArea2D(ribbon), 60.0 * 2.0, 1e-6);
    // The fence stands as high as a barrier.
    const auto& wall = *processor.objects[2].meshes.at(0).mesh;
    double highest = -1e300;
    for (std::uint32_t i = 0; i < wall.positions.size(); ++i)
        highest = std::max(highest, wall.positions[i][2] -
                                        Plane(wall.positions[i][0], wall.positions[i][1]));
    EXPECT_NEAR(highest, 1.5, 0.0031); // the sides stand on the centre line's ground
}

// A water sketch drawn as a line is a stream of water, the class's four units times the scale.
TEST_F(MarkupTest, WaterSketchedAsALineIsAStream) {
    Townweave::MarkupRecord stream;
    stream.id = 4;
    stream.geometry = std::make_shared<orv::GeometryBuffer>();
    stream.geometry->MoveTo(Vec2d(kX0 + 100, kY0 + 200));
    stream.geometry->LineTo(Vec2d(kX0 + 160, kY0 + 200));
    stream.geometry->SetGeometryType(FdoGeometryType_LineString);
    stream.style.classType = 201;
    stream.style.scaleX = 1.5;
    context.markups = {stream};
    Make();
    ASSERT_EQ(processor.objects.size(), 1u);
    const RecordedMesh& m = processor.objects[0].meshes.at(0);
    EXPECT_TRUE(orv::BuiltInStyles::IsWaterEffect(m.effect.effectID));
    EXPECT_NEAR(MeshArea2D(*m.mesh), 60.0 * 6.0, 1e-6);
}

// Smoothing cuts the given fraction of every side at both ends and rounds the corner between
// with a parabola: a 20-unit square at 0.25 loses 4 * (12.5 - 2/3 * 12.5) = 50/3 of its 400
// (a little more where the curve is cut into chords, less than cutting the corners straight,
// 50), and nothing comes near its corners.
// Lines keep their ends. Without smoothing the square stays whole.
TEST_F(MarkupTest, SmoothedSketchesHaveRoundedCorners) {
    Townweave::MarkupRecord square;
    square.id = 5;
    square.geometry = Square(100, 100, 20);
    square.style.smoothParam = 0.25;
    Townweave::MarkupRecord sharp = square;
    sharp.id = 6;
    sharp.geometry = Square(200, 100, 20);
    sharp.style.smoothParam = 0.0;
    Townweave::MarkupRecord bend;
    bend.id = 7;
    bend.geometry = std::make_shared<orv::GeometryBuffer>();
    bend.geometry->MoveTo(Vec2d(kX0 + 100, kY0 + 200));
    bend.geometry->LineTo(Vec2d(kX0 + 160, kY0 + 200));
    bend.geometry->LineTo(Vec2d(kX0 + 160, kY0 + 260));
    bend.geometry->SetGeometryType(FdoGeometryType_LineString);
    bend.style.smoothParam = 0.25;
    context.markups = {square, sharp, bend};
    Make();
    ASSERT_EQ(processor.objects.size(), 3u);
    const orv::TriangleMesh& round = *processor.objects[0].meshes.at(0).mesh;
    const double area = MeshArea2D(round);
    EXPECT_LT(area, 400.0 - 50.0 / 3.0 + 1e-6);
    EXPECT_GT(area, 400.0 - 50.0); // the corners cut straight
    const Vec2d corners[] = {Vec2d(100, 100), Vec2d(120, 100), Vec2d(120, 120), Vec2d(100, 120)};
    bool bulges = false; // past the straight cut x + y = 5 at the first corner: a curve
    for (std::uint32_t i = 0; i < round.positions.size(); ++i) {
        const double x = round.positions[i][0] - kX0, y = round.positions[i][1] - kY0;
        bulges = bulges || (x - 100) + (y - 100) < 4.5;
        for (const Vec2d& c : corners)
            EXPECT_GT(std::hypot(x - c[0], y - c[1]), 1.0);
    }
    EXPECT_TRUE(bulges);
    EXPECT_NEAR(MeshArea2D(*processor.objects[1].meshes.at(0).mesh), 400.0, 1e-6);

    // The half-unit ribbon no longer reaches the bend's outer corner, yet runs to both ends.
    const orv::TriangleMesh& ribbon = *processor.objects[2].meshes.at(0).mesh;
    double nearStart = 1e300, nearEnd = 1e300, nearCorner = 1e300;
    for (std::uint32_t i = 0; i < ribbon.positions.size(); ++i) {
        const double x = ribbon.positions[i][0] - kX0, y = ribbon.positions[i][1] - kY0;
        nearStart = std::min(nearStart, std::hypot(x - 100, y - 200));
        nearEnd = std::min(nearEnd, std::hypot(x - 160, y - 260));
        nearCorner = std::min(nearCorner, std::hypot(x - 160, y - 200));
    }
    EXPECT_LT(nearStart, 0.5);
    EXPECT_LT(nearEnd, 0.5);
    EXPECT_GT(nearCorner, 4.5);
}

TEST_F(MarkupTest, ClippedToTheClipRegionAndWithoutAModelAtTheirOffset) {
    Townweave::MarkupRecord square;
    square.geometry = Square(0, 0, 100);
    square.style.heightOffset = 0.25;
    context.markups = {square};
    context.clipRegion = Box2d(Vec2d(kX0 + 50, kY0 + 50), Vec2d(kX0 + 200, kY0 + 200));
    // Markups outside the region are not made.
    Townweave::MarkupRecord far = square;
    far.geometry = Square(300, 300, 10);
    context.markups.push_back(far);
    context.region = Box2d(Vec2d(kX0, kY0), Vec2d(kX0 + 200, kY0 + 200));
    Make();
    ASSERT_EQ(processor.objects.size(), 1u);
    EXPECT_NEAR(MeshArea2D(*processor.objects[0].meshes.at(0).mesh), 2500.0, 1e-6);

    // No model: the sketch lies at its offset.
    RecordingProcessor bare(false);
    Townweave::GenerationContext alone;
    alone.processor = &bare;
    alone.markups = {square};
    bare.BeginModel();
    Townweave::MarkupGenerator::CreateMarkups(alone);
    bare.EndModel();
    ASSERT_TRUE(bare.complete());
    ASSERT_EQ(bare.objects.size(), 1u);
    const auto& mesh = *bare.objects[0].meshes.at(0).mesh;
    for (std::uint32_t i = 0; i < mesh.positions.size(); ++i)
        EXPECT_DOUBLE_EQ(mesh.positions[i][2], 0.25);

    Townweave::GenerationContext none;
    EXPECT_THROW(Townweave::MarkupGenerator::CreateMarkups(none), std::invalid_argument);
}

// Stored markups are made in the tiles of their layer, styled by their columns.
TEST(StoredMarkupTest, MarkupsOfTheModelInTiles) {
    TownModel town;
    const auto id = town.add(
        L"Markups", Ring({Vec2d(100, 100), Vec2d(150, 100), Vec2d(150, 150), Vec2d(100, 150)}),
        [](orv::DatabaseObject& o) {
            o.setValue(orv::Markup::_AssetType, std::wstring(L"Water"));
        });
    const auto p = Generate(town, TownModel::extent(), {L"Markups"});
    const RecordedMesh m = OnlyMesh(p);
    ASSERT_TRUE(m.mesh);
    EXPECT_EQ(p.objects[0].id, id);
    EXPECT_TRUE(orv::BuiltInStyles::IsWaterEffect(m.effect.effectID));
    EXPECT_NEAR(MeshArea2D(*m.mesh), 2500.0, 1e-6);
}

} // namespace line_area_test
