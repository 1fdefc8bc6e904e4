// Terrain: grid and TIN surfaces clipped to regions, the heights instances stand on (from the
// ground hierarchy of a tile or from the model), and terrain textures draped over it.

#if defined(__SANITIZE_ADDRESS__) || defined(SV_ASAN_RUNTIME)
#include <sanitizer/lsan_interface.h>
#endif

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "TestSupport.h"
#include "TownModel.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/images/ImageUtil.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/LODGenerationConfig.h"
#include "svmeshbase/TextureCache.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "townweave/DefaultStyles.h"
#include "townweave/FileClock.h"

namespace terrain_test {

using namespace twtest;

namespace {

// The plane's unit normal.
const Vec3d kUp = Vec3d(-0.01, -0.02, 1.0) * (1.0 / std::sqrt(1.0 + 0.0001 + 0.0004));

bool Inside(const Vec3d& p, const Box2d& box) {
    return p[0] >= box.minimum()[0] && p[0] <= box.maximum()[0] && p[1] >= box.minimum()[1] &&
           p[1] <= box.maximum()[1];
}

RecordingProcessor Generate(TownModel& town, const Box2d& region,
                            const std::vector<const wchar_t*>& classes, int lod = 1,
                            const std::function<void(TownweaveGenerator::Settings&)>& adjust = {}) {
    RecordingProcessor p;
    auto s = TileSettings(town.db, lod);
    if (adjust)
        adjust(s);
    std::vector<short> ids;
    for (const wchar_t* c : classes)
        ids.push_back(town.classId(c));
    TownweaveGenerator::generate(p, s, region, L"", ids);
    EXPECT_TRUE(p.complete());
    return p;
}

std::vector<Box2d> Quadrants(const Box2d& box) {
    const Vec2d lo = box.minimum(), hi = box.maximum(), mid = box.center();
    return {Box2d(lo, mid), Box2d(Vec2d(mid[0], lo[1]), Vec2d(hi[0], mid[1])),
            Box2d(Vec2d(lo[0], mid[1]), Vec2d(mid[0], hi[1])), Box2d(mid, hi)};
}

// Positions of every instance, by feature.
std::map<std::int64_t, std::vector<Vec3d>> Placed(const RecordingProcessor& p) {
    std::map<std::int64_t, std::vector<Vec3d>> out;
    for (const auto& o : p.objects)
        for (const auto& i : o.instances)
            out[o.id].push_back(i.position());
    return out;
}

} // namespace

TEST(TerrainTest, GridSurfaceClippedToTheRegionWithNormalsAndDrapeCoordinates) {
    TownModel town;
    const Box2d region(Vec2d(kX0 + 33.3, kY0 + 12.7), Vec2d(kX0 + 187.1, kY0 + 96.4));
    const auto p = Generate(town, region, {L"TerrainSurfaces"});
    ASSERT_EQ(p.objects.size(), 1u);
    ASSERT_EQ(p.objects[0].meshes.size(), 1u);
    const auto& m = p.objects[0].meshes[0];
    EXPECT_TRUE(orv::BuiltInStyles::IsTerrainEffect(m.effect.effectID));
    EXPECT_TRUE(m.effect.textures.empty());
    EXPECT_EQ(m.effect.diffuseColor, Townweave::DefaultStyles::TerrainColor());
    const orv::TriangleMesh& mesh = *m.mesh;
    EXPECT_NEAR(MeshArea2D(mesh), region.size()[0] * region.size()[1], 1e-6);
    for (std::uint32_t i = 0; i < mesh.positions.size(); ++i) {
        const Vec3d& v = mesh.positions[i];
        ASSERT_TRUE(Inside(v, region)) << v[0] << " " << v[1];
        EXPECT_NEAR(v[2], Plane(v[0], v[1]), 1e-4);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(mesh.normals[i][a], kUp[a], 1e-5);
        EXPECT_NEAR(mesh.texCoords[0][i][0], (v[0] - region.minimum()[0]) / region.size()[0],
                    1e-12);
        EXPECT_NEAR(mesh.texCoords[0][i][1], (region.maximum()[1] - v[1]) / region.size()[1],
                    1e-12);
    }
    // Counter-clockwise from above.
    for (std::uint32_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const Vec3d &a = mesh.positions[mesh.indices[t]], &b = mesh.positions[mesh.indices[t + 1]],
                    &c = mesh.positions[mesh.indices[t + 2]];
        EXPECT_GT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 0);
    }
}

TEST(TerrainTest, QuadrantsShareTheTerrainOutWithoutGapOrOverlap) {
    TownModel town;
    double total = 0;
    for (const Box2d& q : Quadrants(TownModel::extent())) {
        const auto p = Generate(town, q, {L"TerrainSurfaces"});
        ASSERT_EQ(p.objects.size(), 1u);
        const auto& mesh = *p.objects[0].meshes.at(0).mesh;
        for (std::uint32_t i = 0; i < mesh.positions.size(); ++i)
            ASSERT_TRUE(Inside(mesh.positions[i], q));
        total += MeshArea2D(mesh);
    }
    EXPECT_NEAR(total, kSide * kSide, 1e-6);
}

namespace {

// The generator's file clock, running `ahead` nanoseconds ahead of the system's while installed.
struct FileClockAhead {
    static inline std::atomic<long long> ahead{0};
    static timespec Now() {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const long long ns = now.tv_nsec + ahead.load();
        now.tv_sec += static_cast<time_t>(ns / 1000000000);
        now.tv_nsec = static_cast<long>(ns % 1000000000);
        return now;
    }
    FileClockAhead() : previous(Townweave::FileClock::Install(&Now)) {}
    ~FileClockAhead() {
        Townweave::FileClock::Install(previous);
        ahead = 0;
    }
    Townweave::FileClock::Function previous;
};

// A file's modification and change times, in nanoseconds.
std::pair<long long, long long> FileTimes(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return {-1, -1};
    return {st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

} // namespace

// Terrain files stay open from one run to the next on a thread, and close with it; a file
// written anew in between, at once or after a while, and with the same size, gives its new
// heights.
TEST(TerrainTest, AGridWrittenAnewBetweenRunsGivesItsNewHeights) {
    TownModel town;
    std::string file;
    town.resource("plane.asc", &file);
    // Rather than wait seconds for a written file to settle, the test moves the generator's
    // file clock ahead; it is back with the system's whenever the file is written, so that the
    // file's new times are the clock's present.
    const FileClockAhead clock;
    // The town's grid again, with heights of one width, so that the file keeps its size.
    auto write = [&](double lift) {
        FileClockAhead::ahead = 0;
        std::ofstream out(file);
        out << std::fixed;
        out.precision(6);
        out << "ncols 42\nnrows 42\nxllcorner " << kX0 - 10 << "\nyllcorner " << kY0 - 10
            << "\ncellsize 10\nNODATA_value -9999\n";
        for (int r = 41; r >= 0; --r)
            for (int c = 0; c < 42; ++c)
                out << (c ? " " : "")
                    << Plane(kX0 - 10 + (c + 0.5) * 10, kY0 - 10 + (r + 0.5) * 10) + lift
                    << (c == 41 ? "\n" : "");
    };
    write(1.0);
    // The grid's own coordinate system, the model's: the dataset keeps it while it is open.
    std::ofstream(file.substr(0, file.size() - 4) + ".prj")
        << "PROJCS[\"WGS_1984_UTM_Zone_32N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\","
           "SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],"
           "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
           "PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",0.0],"
           "PARAMETER[\"Central_Meridian\",9.0],PARAMETER[\"Scale_Factor\",0.9996],"
           "PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";
    const Box2d region(Vec2d(kX0 + 50, kY0 + 50), Vec2d(kX0 + 250, kY0 + 150));
    // The highest and lowest vertex heights above the plane.
    auto above = [&]() {
        const auto p = Generate(town, region, {L"TerrainSurfaces"});
        double lo = 1e9, hi = -1e9;
        if (p.objects.size() != 1 || p.objects[0].meshes.empty()) {
            ADD_FAILURE() << "no terrain";
            return std::make_pair(lo, hi);
        }
        const orv::TriangleMesh& mesh = *p.objects[0].meshes[0].mesh;
        for (std::uint32_t i = 0; i < mesh.positions.size(); ++i) {
            const Vec3d& v = mesh.positions[i];
            lo = std::min(lo, v[2] - Plane(v[0], v[1]));
            hi = std::max(hi, v[2] - Plane(v[0], v[1]));
        }
        return std::make_pair(lo, hi);
    };
    auto settle = [] { FileClockAhead::ahead = 2100LL * 1000 * 1000; };
    auto near = [](std::pair<double, double> range, double expected) {
        return std::abs(range.first - expected) < 1e-4 && std::abs(range.second - expected) < 1e-4;
    };
    settle();
    // A worker whose first use of GDAL is a kept file, as a generation thread's often is: when
    // it ends, the file goes with nothing of it left behind (its coordinate system once made
    // GDAL a new PROJ context at the thread's end, which nothing freed).
    std::thread([&] { EXPECT_TRUE(near(above(), 1.0)); }).join();
#if defined(__SANITIZE_ADDRESS__) || defined(SV_ASAN_RUNTIME)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
    EXPECT_TRUE(near(above(), 1.0));
    EXPECT_TRUE(near(above(), 1.0)); // from the file kept open
    const auto before = std::filesystem::file_size(file);
    const auto firstTimes = FileTimes(file);
    write(6.0);
    // Written again at once: where file times are coarser than that, real time has to pass
    // before the new version carries times of its own, as it would have after the wait.
    for (int i = 0; i < 30 && FileTimes(file) == firstTimes; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        write(6.0);
    }
    ASSERT_NE(FileTimes(file), firstTimes);
    ASSERT_EQ(std::filesystem::file_size(file), before);
    EXPECT_TRUE(near(above(), 6.0));
    settle();
    EXPECT_TRUE(near(above(), 6.0));
    EXPECT_TRUE(near(above(), 6.0));
}

TEST(TerrainTest, TinSurfacesFromVectorFiles) {
    TownModel town(false);
    // A TIN of two triangles over the west half and a lone triangle over the east half, all
    // on the plane.
    auto P = [](double x, double y) {
        char t[128];
        std::snprintf(t, sizeof t, "%.17g %.17g %.17g", kX0 + x, kY0 + y, Plane(kX0 + x, kY0 + y));
        return std::string(t);
    };
    std::string file;
    const std::wstring stored = town.resource("surface.csv", &file);
    {
        std::ofstream csv(file);
        csv << "WKT,name\n\"TIN Z (((" << P(0, 0) << "," << P(200, 0) << "," << P(200, 400) << ","
            << P(0, 0) << ")),((" << P(0, 0) << "," << P(200, 400) << "," << P(0, 400) << ","
            << P(0, 0) << ")))\",west\n"
            << "\"POLYGON Z ((" << P(200, 0) << "," << P(400, 0) << "," << P(200, 400) << ","
            << P(200, 0) << "))\",east\n";
    }
    const auto surface =
        town.add(L"TerrainSurfaces", orv::FgfWriter::Rectangle(TownModel::extent()),
                 [&](orv::DatabaseObject& o) {
                     o.setValue(orv::TerrainSurface::_SurfaceFile, stored);
                     o.setValue(orv::TerrainBase::_CoordSysCode, L"UTM84-32N");
                 });
    const auto tree = town.addPoint(L"Forests", kX0 + 123.4, kY0 + 321.5);
    const Box2d region(Vec2d(kX0 + 50, kY0 + 50), Vec2d(kX0 + 350, kY0 + 150));
    const auto p = Generate(town, region, {L"TerrainSurfaces", L"Forests"});
    ASSERT_EQ(p.objects.size(), 1u); // the tree lies outside the region
    EXPECT_EQ(p.objects[0].id, surface);
    const auto& mesh = *p.objects[0].meshes.at(0).mesh;
    // West of x = 200 the region is covered whole (150 by 100); east of it the triangle's
    // edge from (400, 0) to (200, 400) cuts the corner above y = 100: 50 * 150, plus the
    // integral of 200 - y / 2 from 100 to 150 (6875).
    const double expected = 150.0 * 100 + 50.0 * 150 + 6875.0;
    EXPECT_NEAR(MeshArea2D(mesh), expected, 1e-3);
    for (std::uint32_t i = 0; i < mesh.positions.size(); ++i) {
        const Vec3d& v = mesh.positions[i];
        ASSERT_TRUE(Inside(v, region));
        EXPECT_NEAR(v[2], Plane(v[0], v[1]), 1e-9);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(mesh.normals[i][a], kUp[a], 1e-6);
    }
    // Instances stand on the TIN.
    const auto q = Generate(town, TownModel::extent(), {L"Forests"});
    const auto placed = Placed(q);
    ASSERT_EQ(placed.at(tree).size(), 1u);
    EXPECT_NEAR(placed.at(tree)[0][2], Plane(kX0 + 123.4, kY0 + 321.5), 1e-9);
}

TEST(TerrainTest, InstancesStandOnTheModelsTerrain) {
    TownModel town;
    const auto tree = town.addPoint(L"Forests", kX0 + 12.3, kY0 + 45.6);
    const auto lamp =
        town.addPoint(L"CityFurniture", kX0 + 333.3, kY0 + 222.2, [](orv::DatabaseObject& o) {
            o.setValue(orv::CityObject::_ElevationOffset, 0.25);
        });
    // A connector given in 3D below the ground is put on the ground.
    const auto valve =
        town.add(L"PipeConnectors", orv::FgfWriter::Point(Vec3d(kX0 + 200, kY0 + 100, 50), true));
    // (Ids are per class: each class is made on its own.)
    auto at = [&](const wchar_t* cls, std::int64_t id) {
        return Placed(Generate(town, TownModel::extent(), {cls})).at(id).at(0);
    };
    EXPECT_NEAR(at(L"Forests", tree)[2], Plane(kX0 + 12.3, kY0 + 45.6), 1e-4);
    EXPECT_NEAR(at(L"CityFurniture", lamp)[2], Plane(kX0 + 333.3, kY0 + 222.2) + 0.25, 1e-4);
    EXPECT_NEAR(at(L"PipeConnectors", valve)[2], Plane(kX0 + 200, kY0 + 100), 1e-4);

    // Without any terrain, points keep their own height.
    TownModel bare(false);
    const auto v2 =
        bare.add(L"PipeConnectors", orv::FgfWriter::Point(Vec3d(kX0 + 200, kY0 + 100, 50), true));
    const auto t2 = bare.addPoint(L"Forests", kX0 + 10, kY0 + 10);
    EXPECT_EQ(Placed(Generate(bare, TownModel::extent(), {L"PipeConnectors"})).at(v2).at(0)[2],
              50.0);
    EXPECT_EQ(Placed(Generate(bare, TownModel::extent(), {L"Forests"})).at(t2).at(0)[2], 0.0);
}

// What tile generation does: the ground tile is generated first, its file read back into a
// hierarchy, and the other tile sets of the tile stand on that.
TEST(TerrainTest, InstancesStandOnTheGroundTileTheSettingsGive) {
    TownModel town;
    std::vector<std::int64_t> trees;
    for (int i = 0; i < 8; ++i)
        trees.push_back(town.addPoint(L"Forests", kX0 + 7.7 + 23.1 * i, kY0 + 3.3 + 21.9 * i));
    const Box2d tile(Vec2d(kX0, kY0), Vec2d(kX0 + 200, kY0 + 200));
    const Vec3d origin(kX0 + 200, kY0 + 200, 0);
    const auto ground = Generate(town, tile, {L"TerrainSurfaces"});
    const auto sff = GroundFromMeshes({ground.objects.at(0).meshes.at(0).mesh.get()}, origin,
                                      town.dir.sub("ground.sff"));
    ASSERT_TRUE(sff && sff->valid());
    const auto p = Generate(town, tile, {L"Forests"}, 1, [&](TownweaveGenerator::Settings& s) {
        s.groundBVH = sff->getBVH();
        s.groundIntersector = sff->getIntersector();
        s.origin = origin;
    });
    const auto placed = Placed(p);
    ASSERT_EQ(placed.size(), trees.size());
    for (const auto& [id, at] : placed)
        EXPECT_NEAR(at.at(0)[2], Plane(at[0][0], at[0][1]), 2e-3) << "tree " << id;

    // The hierarchy wins over the model's terrain where it has ground: a flat ground at 42
    // under the south-west quarter of the tile.
    orv::TriangleMesh flat;
    for (const Vec3d& v : {Vec3d(kX0, kY0, 42), Vec3d(kX0 + 100, kY0, 42),
                           Vec3d(kX0 + 100, kY0 + 100, 42), Vec3d(kX0, kY0 + 100, 42)})
        flat.positions.push_back(v);
    for (unsigned i : {0u, 1u, 2u, 0u, 2u, 3u})
        flat.indices.push_back(i);
    const auto flatSff = GroundFromMeshes({&flat}, origin, town.dir.sub("flat.sff"));
    ASSERT_TRUE(flatSff && flatSff->valid());
    const auto q =
        Placed(Generate(town, tile, {L"Forests"}, 1, [&](TownweaveGenerator::Settings& s) {
            s.groundBVH = flatSff->getBVH();
            s.groundIntersector = flatSff->getIntersector();
            s.origin = origin;
        }));
    for (const auto& [id, at] : q) {
        const Vec3d& v = at.at(0);
        if (v[0] < kX0 + 100 && v[1] < kY0 + 100)
            EXPECT_NEAR(v[2], 42.0, 1e-4) << "tree " << id;
        else
            EXPECT_NEAR(v[2], Plane(v[0], v[1]), 1e-4) << "tree " << id;
    }
}

TEST(TerrainTest, HigherPrioritySurfacesCarryInstancesUnreadableOnesAreSkipped) {
    TownModel town;
    // A surface 10 m above the plane over the east half, of higher priority.
    town.addGridTerrain(
        L"raised.asc", [](double x, double y) { return Plane(x, y) + 10; }, 10.0, kX0 + 200, kY0,
        20, 40, 1);
    // A missing file, and a path that steps out of the model's folder to a real grid.
    TownModel::Extra missing = [](orv::DatabaseObject& o) {
        o.setValue(orv::TerrainSurface::_SurfaceFile, L"/Resources/test/missing.asc");
    };
    WriteGrid(town.dir.sub("outside.asc"), kX0, kY0, 10, 40, 40,
              [](double, double) { return 999.0; });
    TownModel::Extra escaping = [](orv::DatabaseObject& o) {
        o.setValue(orv::TerrainSurface::_SurfaceFile, L"/Resources/../../outside.asc");
        o.setValue(orv::TerrainBase::_Priority, 5);
    };
    const auto bad1 =
        town.add(L"TerrainSurfaces", orv::FgfWriter::Rectangle(TownModel::extent()), missing);
    const auto bad2 =
        town.add(L"TerrainSurfaces", orv::FgfWriter::Rectangle(TownModel::extent()), escaping);
    const auto west = town.addPoint(L"Forests", kX0 + 100, kY0 + 100);
    const auto east = town.addPoint(L"Forests", kX0 + 300, kY0 + 100);
    const auto p = Generate(town, TownModel::extent(), {L"TerrainSurfaces", L"Forests"});
    std::set<std::int64_t> surfaces;
    for (const auto& o : p.objects)
        if (!o.meshes.empty())
            surfaces.insert(o.id);
    EXPECT_EQ(surfaces.size(), 2u);
    EXPECT_EQ(surfaces.count(bad1) + surfaces.count(bad2), 0u);
    const auto placed = Placed(p);
    EXPECT_NEAR(placed.at(west).at(0)[2], Plane(kX0 + 100, kY0 + 100), 1e-4);
    EXPECT_NEAR(placed.at(east).at(0)[2], Plane(kX0 + 300, kY0 + 100) + 10, 1e-4);
}

// A model's stored grids and pictures are read in the raster import's formats only: a virtual
// raster named ".tif" in the model's Rasters folder, whose band is a file outside the model, is
// refused with its reason, and the file it names is never opened.
TEST(TerrainTest, AVirtualRasterInTheModelIsRefusedAndWhatItNamesIsNeverOpened) {
    TownModel town;
    const std::string secret = town.dir.sub("secret.bin");
    std::string bytes;
    for (int i = 0; i < 64; ++i)
        bytes.push_back(static_cast<char>(200 + (i % 50)));
    ASSERT_TRUE(svtest::WriteText(secret, bytes));
    const std::wstring stored = L"/Rasters/received/terrain.tif";
    const std::string file = orv::W2A_SLOW(town.db->ResolveInternalResourcePath(stored));
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    char placement[128];
    std::snprintf(placement, sizeof placement, "%.1f, 50, 0, %.1f, 0, -50", kX0, kY0 + kSide);
    std::string vrt = "<VRTDataset rasterXSize=\"8\" rasterYSize=\"8\">\n"
                      "  <SRS>EPSG:32632</SRS>\n  <GeoTransform>" +
                      std::string(placement) + "</GeoTransform>\n";
    for (int band = 1; band <= 3; ++band)
        vrt += "  <VRTRasterBand dataType=\"Byte\" band=\"" + std::to_string(band) +
               "\" subClass=\"VRTRawRasterBand\">\n"
               "    <SourceFilename relativeToVRT=\"0\">" +
               secret + "</SourceFilename>\n  </VRTRasterBand>\n";
    vrt += "</VRTDataset>\n";
    ASSERT_TRUE(svtest::WriteText(file, vrt));
    // GDAL itself, given every driver, reads it as a virtual raster over the outside file.
    ASSERT_NE(svtest::RunProcess({"gdalinfo", file}).out.find("Driver: VRT"), std::string::npos);

    const auto surface = town.add(
        L"TerrainSurfaces", orv::FgfWriter::Rectangle(TownModel::extent()),
        [&](orv::DatabaseObject& o) { o.setValue(orv::TerrainSurface::_SurfaceFile, stored); });
    town.add(
        L"TerrainTextures", orv::FgfWriter::Rectangle(TownModel::extent()),
        [&](orv::DatabaseObject& o) { o.setValue(orv::TerrainTexture::_TextureFile, stored); });

    // Every opening of the outside file from here on is seen.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, secret.c_str(), IN_OPEN | IN_ACCESS), 0);
    svtest::LogCapture log;
    const auto p = Generate(town, TownModel::extent(), {L"TerrainSurfaces", L"TerrainTextures"});
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the outside file was opened";
    ::close(watch);

    EXPECT_TRUE(p.textures.empty());
    for (const auto& o : p.objects)
        EXPECT_NE(o.id, surface);
    int refused = 0;
    for (const std::string& warning : log.warnings())
        if (warning.find(orv::W2A_SLOW(stored)) != std::string::npos &&
            warning.find("takes its cells from other files") != std::string::npos)
            ++refused;
    EXPECT_EQ(refused, 2) << ::testing::PrintToString(log.warnings());
}

// Terrain textures: a 4 by 4 picture over the town (100 m a pixel, no placement of its own)
// and a 1 by 1 picture of higher priority over the square (300, 300)-(400, 400).
class TerrainTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 16; ++i) {
            rgb.push_back(static_cast<unsigned char>(16 * i));
            rgb.push_back(static_cast<unsigned char>(255 - 16 * i));
            rgb.push_back(static_cast<unsigned char>(40 + i));
        }
        std::string file;
        const std::wstring stored = town.resource("colours.ppm", &file);
        WritePpm(file, 4, 4, rgb);
        texture = town.add(
            L"TerrainTextures", orv::FgfWriter::Rectangle(TownModel::extent()),
            [&](orv::DatabaseObject& o) { o.setValue(orv::TerrainTexture::_TextureFile, stored); });
        const std::wstring top = town.resource("top.ppm", &file);
        WritePpm(file, 1, 1, {9, 8, 7});
        town.add(L"TerrainTextures",
                 orv::FgfWriter::Rectangle(
                     Box2d(Vec2d(kX0 + 300, kY0 + 300), Vec2d(kX0 + 400, kY0 + 400))),
                 [&](orv::DatabaseObject& o) {
                     o.setValue(orv::TerrainTexture::_TextureFile, top);
                     o.setValue(orv::TerrainBase::_Priority, 1);
                 });
    }
    // The picture's colour at a column and row (row 0 at the north).
    std::vector<unsigned char> colour(int column, int row) const {
        const int k = 3 * (4 * row + column);
        return {rgb[k], rgb[k + 1], rgb[k + 2], 255};
    }
    static std::vector<unsigned char> pixel(const orv::IImage& image, int x, int y) {
        const unsigned char* p = image.lineData(static_cast<std::uint32_t>(y), 0) + 4 * x;
        return {p[0], p[1], p[2], p[3]};
    }
    TownModel town;
    std::vector<unsigned char> rgb;
    std::int64_t texture = 0;
};

TEST_F(TerrainTextureTest, OneTextureOfTheRegionDrapesTheTerrain) {
    const auto p = Generate(town, TownModel::extent(), {L"TerrainTextures", L"TerrainSurfaces"});
    ASSERT_EQ(p.textures.size(), 1u);
    EXPECT_EQ(p.textures[0].name, L"terrain");
    EXPECT_EQ(p.textures[0].kind, IModelProcessor::TerrainTexture);
    const orv::IImage& image = *p.textures[0].image;
    ASSERT_EQ(image.width(), 4u);
    ASSERT_EQ(image.height(), 4u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(image, x, y),
                      (x == 3 && y == 0 ? std::vector<unsigned char>{9, 8, 7, 255} : colour(x, y)))
                << x << "," << y;
    // Only the surface is an object; its material shows the texture.
    ASSERT_EQ(p.objects.size(), 1u);
    const auto& effect = p.objects[0].meshes.at(0).effect;
    EXPECT_TRUE(orv::BuiltInStyles::IsTerrainEffect(effect.effectID));
    ASSERT_EQ(effect.textures.size(), 1u);
    EXPECT_EQ(effect.textures[0].fileLink, L"terrain_kept.dds");
    EXPECT_EQ(effect.textures[0].sampler.addressU, orv::EffectDefinition::AddressClamp);
}

TEST_F(TerrainTextureTest, AQuadrantGetsItsOwnPartOfThePicture) {
    const Box2d south(Vec2d(kX0, kY0), Vec2d(kX0 + 200, kY0 + 200));
    const auto p = Generate(town, south, {L"TerrainSurfaces", L"TerrainTextures"});
    ASSERT_EQ(p.textures.size(), 1u);
    const orv::IImage& image = *p.textures[0].image;
    ASSERT_EQ(image.width(), 2u);
    ASSERT_EQ(image.height(), 2u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(pixel(image, x, y), colour(x, y + 2)) << x << "," << y;
}

TEST_F(TerrainTextureTest, InnerTilesCarryNoMoreTexelsThanAllowed) {
    const int before = orv::LODGenerationConfig::FacadeTextureDataPerTile();
    orv::LODGenerationConfig::SetFacadeTextureDataPerTile(5);
    const auto p = Generate(town, TownModel::extent(), {L"TerrainSurfaces", L"TerrainTextures"}, 4);
    orv::LODGenerationConfig::SetFacadeTextureDataPerTile(before);
    ASSERT_EQ(p.textures.size(), 1u);
    EXPECT_LE(p.textures[0].image->width() * p.textures[0].image->height(), 5u);
    EXPECT_GE(p.textures[0].image->width(), 1u);
}

TEST_F(TerrainTextureTest, WithoutSurfacesTheTextureLiesOnTheGround) {
    const auto p = Generate(town, TownModel::extent(), {L"TerrainTextures"});
    // Both textures are objects of their own, on the plane of the model's terrain.
    ASSERT_EQ(p.objects.size(), 2u);
    EXPECT_EQ(p.objects[0].id, texture);
    const auto& mesh = *p.objects[0].meshes.at(0).mesh;
    EXPECT_NEAR(MeshArea2D(mesh), kSide * kSide, 1e-6);
    for (std::uint32_t i = 0; i < mesh.positions.size(); ++i)
        EXPECT_NEAR(mesh.positions[i][2], Plane(mesh.positions[i][0], mesh.positions[i][1]), 1e-4);
    ASSERT_EQ(p.textures.size(), 1u);
}

// Textures stored as DDS files, in each format the system writes, with their mip levels: an
// 8 by 8 picture of four single-coloured quarters (red, blue over green, white), each over a
// square of its own; a file that is no DDS is passed over with a warning.
TEST(TerrainTest, DdsTexturesOfEveryStoredFormatDrapeTheTerrain) {
    const std::array<unsigned char, 4> red{255, 0, 0, 255}, blue{0, 0, 255, 255},
        green{0, 255, 0, 255}, white{255, 255, 255, 255};
    auto quarter = [&](int x, int y) {
        return y < 4 ? (x < 4 ? red : blue) : (x < 4 ? green : white);
    };
    orv::ImageUtil::ImagePtr picture = orv::ImageUtil::CreateImage(8, 8, orv::IImage::RGBA, 1);
    ASSERT_TRUE(picture);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            std::memcpy(picture->lineData(std::uint32_t(y), 0) + 4 * x, quarter(x, y).data(), 4);

    TownModel town;
    const orv::IImage::Format formats[] = {orv::IImage::RGBA, orv::IImage::BGRA, orv::IImage::DXT1,
                                           orv::IImage::DXT5};
    std::vector<Box2d> squares;
    for (int k = 0; k < 4; ++k) {
        std::string file;
        const std::wstring stored = town.resource("tile" + std::to_string(k) + ".dds", &file);
        const auto chain = orv::ImageUtil::CreateMipmaps(picture, formats[k], false, nullptr);
        ASSERT_TRUE(chain);
        ASSERT_GT(chain->mipLevels(), 1u);
        orv::DDSFileUtil::SaveTexture(chain, orv::A2W_SLOW(file.c_str()));
        squares.emplace_back(Vec2d(kX0 + 100 * k, kY0), Vec2d(kX0 + 100 * k + 100, kY0 + 100));
        town.add(
            L"TerrainTextures", orv::FgfWriter::Rectangle(squares.back()),
            [&](orv::DatabaseObject& o) { o.setValue(orv::TerrainTexture::_TextureFile, stored); });
    }
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        svtest::LogCapture log;
        const auto p = Generate(town, squares[k], {L"TerrainSurfaces", L"TerrainTextures"});
        EXPECT_TRUE(log.warnings().empty()) << log.warnings().front();
        ASSERT_EQ(p.textures.size(), 1u);
        const orv::IImage& image = *p.textures[0].image;
        ASSERT_EQ(image.width(), 8u);
        ASSERT_EQ(image.height(), 8u);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const unsigned char* px = image.lineData(std::uint32_t(y), 0) + 4 * x;
                EXPECT_EQ((std::array<unsigned char, 4>{px[0], px[1], px[2], px[3]}), quarter(x, y))
                    << x << "," << y;
            }
    }

    // A file that is no DDS, and a DDS file cut short after its header: the first gives no
    // texture, the second (found out only when it is painted) leaves the bare ground colour.
    std::string whole;
    town.resource("tile0.dds", &whole);
    std::string head(200, '\0');
    std::ifstream(whole, std::ios::binary).read(&head[0], 200);
    const std::pair<const char*, std::string> broken[] = {{"text.dds", "not a texture at all"},
                                                          {"short.dds", head}};
    double west = kX0;
    for (const auto& [name, bytes] : broken) {
        SCOPED_TRACE(name);
        std::string file;
        const std::wstring stored = town.resource(name, &file);
        std::ofstream(file, std::ios::binary) << bytes;
        const Box2d north(Vec2d(west, kY0 + 300), Vec2d(west + 100, kY0 + 400));
        west += 100;
        const auto id = town.add(
            L"TerrainTextures", orv::FgfWriter::Rectangle(north),
            [&](orv::DatabaseObject& o) { o.setValue(orv::TerrainTexture::_TextureFile, stored); });
        svtest::LogCapture log;
        const auto p = Generate(town, north, {L"TerrainSurfaces", L"TerrainTextures"});
        const orv::Color4B soil = Townweave::DefaultStyles::TerrainColor();
        for (const auto& texture : p.textures)
            for (std::uint32_t y = 0; y < texture.image->height(); ++y)
                for (std::uint32_t x = 0; x < texture.image->width(); ++x) {
                    const unsigned char* px = texture.image->lineData(y, 0) + 4 * x;
                    EXPECT_EQ((std::array<int, 3>{px[0], px[1], px[2]}),
                              (std::array<int, 3>{soil[0], soil[1], soil[2]}));
                }
        const std::vector<std::string> warnings = log.warnings();
        ASSERT_FALSE(warnings.empty());
        EXPECT_EQ(warnings.back(), "Terrain texture " + std::to_string(id) +
                                       ": cannot read the image /Resources/test/" + name);
    }
}

TEST(FacadeTest, AssetsReplaceTheDrawnFacade) {
    TownModel town;
    town.addBuilding(kX0 + 50, kY0 + 50, 20, 10, 12, 0, L"flat",
                     [](orv::DatabaseObject& o) { o.setValue(L"_Usage", L"office"); });
    const std::string assets = town.dir.sub("resources/assets");
    std::filesystem::create_directories(assets);
    std::vector<unsigned char> rgba(8 * 4 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<unsigned char>(i * 7);
    WritePng(assets + "/facade_office.png", 8, 4, rgba);
    orv::PathResolver resolver;
    resolver.push(svtest::WidenUtf8(assets));
    const auto p = Generate(
        town, TownModel::extent(), {L"Buildings"}, 2, [&](TownweaveGenerator::Settings& s) {
            s.textureCache = std::make_shared<orv::TextureCache>(resolver, 1u << 20);
        });
    ASSERT_EQ(p.textures.size(), 1u);
    EXPECT_EQ(p.textures[0].name, L"facade_office");
    const orv::IImage& image = *p.textures[0].image;
    ASSERT_EQ(image.width(), 8u);
    ASSERT_EQ(image.height(), 4u);
    for (std::uint32_t y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(image.lineData(y, 0), rgba.data() + 32 * y, 32), 0);
}

} // namespace terrain_test
