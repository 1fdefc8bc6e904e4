// The sample city cut into the four tiles of the first level of its quadtree: every object
// once, terrain inside its tiles, instances on the terrain, the same tiles on threads, and
// the limits of an inner tile over the whole city.

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "TestSupport.h"
#include "svcore/sff/TileSetInfo.h"
#include "svcore/text/Utf8.h"
#include "svdata/DatabaseObject.h"
#include "svmeshbase/LODGenerationConfig.h"
#include "svtest/Threads.h"

namespace sample_city_test {

using namespace twtest;

namespace {

// The sample city's ground as its maker draws it; the grid file holds it at cell corners
// 50 m apart, which the grid reader places at the cell centres, 25 m north-east.
double SampleGround(double x, double y) {
    return 200 + 15 * std::sin((x - 500000.0) / 700.0) + 10 * std::cos((y - 5400000.0) / 500.0);
}

class SampleCityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The sample city made when the tests were built (seed 3).
        s_dir = new svtest::TempDir("twsample");
        const std::string path =
            CopyModel(std::string(SV_TOWNWEAVE_MODELS) + "/sample.svdb", s_dir->path(), "city");
        s_db = new std::shared_ptr<orv::Database>(std::make_shared<orv::Database>());
        ASSERT_TRUE((*s_db)->Open(svtest::WidenUtf8(path)));
    }
    static void TearDownTestSuite() {
        if (s_db)
            (*s_db)->Close();
        delete s_db;
        s_db = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }

    static const std::shared_ptr<orv::Database>& db() { return *s_db; }
    static short id(const wchar_t* name) { return db()->GetClassID(name); }
    static Box2d extent() {
        orv::City city(db());
        return city.getExtent(true);
    }
    // The tiles of a level (four of level 1): the tiling's origin is the city's south-west
    // corner and its root tile as large as the city's longer side; tiles are clipped to the
    // city.
    static std::vector<Box2d> tiles(int level = 1) {
        const Box2d e = extent();
        const double root = std::max(e.size()[0], e.size()[1]);
        const Vec3d origin(e.minimum()[0], e.minimum()[1], 0);
        std::vector<Box2d> out;
        for (int row = 0; row < (1 << level); ++row)
            for (int column = 0; column < (1 << level); ++column) {
                Box2d r = orv::TileSetInfo::GetTileRegion(orv::TileCoords(level, row, column), root,
                                                          origin);
                for (int a = 0; a < 2; ++a) {
                    r.minimum()[a] = std::max(r.minimum()[a], e.minimum()[a]);
                    r.maximum()[a] = std::min(r.maximum()[a], e.maximum()[a]);
                }
                if (r.size()[0] > 0 && r.size()[1] > 0)
                    out.push_back(r);
            }
        return out;
    }
    static std::set<std::int64_t> allIds(const wchar_t* cls) {
        std::set<std::int64_t> ids;
        orv::DatabaseObject o(db(), cls);
        o.querySequential();
        while (o.readNext())
            ids.insert(o.getID());
        return ids;
    }
    // Features whose geometry is a polygon (FGF type 3 or 6).
    static std::set<std::int64_t> areaIds(const wchar_t* cls) {
        std::set<std::int64_t> ids;
        orv::DatabaseObject o(db(), cls);
        o.querySequential();
        while (o.readNext()) {
            const auto fgf = o.getGeometry();
            std::int32_t type = 0;
            if (fgf.size() >= 4)
                std::memcpy(&type, fgf.data(), 4);
            if (type == 3 || type == 6)
                ids.insert(o.getID());
        }
        return ids;
    }
    static RecordingProcessor
    generate(const Box2d& region, const std::vector<const wchar_t*>& classes, int lod,
             const std::function<void(TownweaveGenerator::Settings&)>& adjust = {}) {
        RecordingProcessor p;
        auto s = TileSettings(db(), lod);
        if (adjust)
            adjust(s);
        std::vector<short> ids;
        for (const wchar_t* c : classes)
            ids.push_back(id(c));
        TownweaveGenerator::generate(p, s, region, L"", ids);
        EXPECT_TRUE(p.complete());
        return p;
    }

    static svtest::TempDir* s_dir;
    static std::shared_ptr<orv::Database>* s_db;
};

svtest::TempDir* SampleCityTest::s_dir = nullptr;
std::shared_ptr<orv::Database>* SampleCityTest::s_db = nullptr;

// FNV-1a over raw bytes: a change of a single bit anywhere in what the generator hands over
// changes the digest.
class Digest {
public:
    void add(const void* data, std::size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i) {
            m_value ^= p[i];
            m_value *= 1099511628211ull;
        }
    }
    template <class T> void add(const T& value) { add(&value, sizeof(T)); }
    template <class Buffer> void addBuffer(const Buffer& b) {
        add(b.size());
        if (!b.empty())
            add(b.data(), sizeof(*b.data()) * b.size());
    }
    void add(const std::wstring& text) { add(text.data(), text.size() * sizeof(wchar_t)); }
    std::uint64_t value() const { return m_value; }

private:
    std::uint64_t m_value = 14695981039346656037ull;
};

// Everything of every object: ids, levels, each mesh's components bit for bit, each
// instance's placement and model, and the textures handed over.
void AddToDigest(Digest& d, const RecordingProcessor& p) {
    d.add(p.objects.size());
    for (const auto& o : p.objects) {
        d.add(o.id);
        for (const auto& m : o.meshes) {
            const orv::TriangleMesh& mesh = *m.mesh;
            d.add(m.lod);
            d.addBuffer(mesh.positions);
            d.addBuffer(mesh.normals);
            d.addBuffer(mesh.colors);
            for (const auto& channel : mesh.texCoords)
                d.addBuffer(channel);
            d.addBuffer(mesh.indices);
            d.addBuffer(mesh.ids);
        }
        for (const auto& i : o.instances) {
            d.add(i.lod);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    d.add(i.placement(r, c));
            d.add(i.model);
        }
    }
    for (const auto& t : p.textures) {
        d.add(t.name);
        d.add(t.kind);
    }
}

bool Inside(const Vec3d& p, const Box2d& box) {
    return p[0] >= box.minimum()[0] && p[0] <= box.maximum()[0] && p[1] >= box.minimum()[1] &&
           p[1] <= box.maximum()[1];
}

} // namespace

TEST_F(SampleCityTest, FourTilesShareOutEveryObjectExactlyOnce) {
    const auto quads = tiles();
    ASSERT_EQ(quads.size(), 4u);
    for (const wchar_t* cls : {L"Buildings", L"CityFurniture", L"PipeConnectors"}) {
        std::multiset<std::int64_t> seen;
        for (const Box2d& q : quads)
            for (const auto& o : generate(q, {cls}, 2).objects) {
                seen.insert(o.id);
                ASSERT_TRUE(!o.meshes.empty() || !o.instances.empty());
            }
        const auto all = allIds(cls);
        EXPECT_EQ(seen, std::multiset<std::int64_t>(all.begin(), all.end())) << orv::W2A_SLOW(cls);
        EXPECT_GT(all.size(), 20u);
    }
    // Trees: points once each; the park, an area, in every tile it reaches, its trees once
    // and as many as the whole city holds.
    const std::set<std::int64_t> areas = areaIds(L"Forests");
    std::multiset<std::int64_t> points;
    std::vector<std::pair<double, double>> parkTrees;
    std::set<std::int64_t> areasSeen;
    for (const Box2d& q : quads)
        for (const auto& o : generate(q, {L"Forests"}, 2).objects) {
            if (!areas.count(o.id)) {
                EXPECT_EQ(o.instances.size(), 1u);
                points.insert(o.id);
                continue;
            }
            areasSeen.insert(o.id);
            for (const auto& i : o.instances) {
                ASSERT_TRUE(Inside(i.position(), q));
                parkTrees.emplace_back(i.position()[0], i.position()[1]);
            }
        }
    std::vector<std::pair<double, double>> whole;
    for (const auto& o : generate(extent(), {L"Forests"}, 2).objects)
        if (areas.count(o.id))
            for (const auto& i : o.instances)
                whole.emplace_back(i.position()[0], i.position()[1]);
    EXPECT_EQ(areas.size(), 1u);
    EXPECT_EQ(areasSeen, areas);
    EXPECT_GT(parkTrees.size(), 100u);
    std::sort(parkTrees.begin(), parkTrees.end());
    std::sort(whole.begin(), whole.end());
    EXPECT_EQ(parkTrees, whole);
    auto treeIds = allIds(L"Forests");
    for (std::int64_t a : areas)
        treeIds.erase(a);
    EXPECT_EQ(points, std::multiset<std::int64_t>(treeIds.begin(), treeIds.end()));
}

TEST_F(SampleCityTest, TerrainStaysInsideItsTilesAndCoversTheCityOnce) {
    const Box2d e = extent();
    double area = 0;
    for (const Box2d& q : tiles()) {
        const auto p = generate(q, {L"TerrainTextures", L"TerrainSurfaces"}, 2);
        ASSERT_EQ(p.textures.size(), 1u);
        EXPECT_EQ(p.textures[0].kind, IModelProcessor::TerrainTexture);
        for (const auto& o : p.objects)
            for (const auto& m : o.meshes) {
                EXPECT_EQ(m.effect.textures.at(0).fileLink, L"terrain_kept.dds");
                for (std::uint32_t i = 0; i < m.mesh->positions.size(); ++i)
                    ASSERT_TRUE(Inside(m.mesh->positions[i], q));
                area += MeshArea2D(*m.mesh);
            }
    }
    EXPECT_NEAR(area, e.size()[0] * e.size()[1], 1e-3);
}

TEST_F(SampleCityTest, InstancesStandOnTheGroundTileTerrain) {
    const Box2d e = extent();
    int checked = 0;
    for (const Box2d& q : tiles()) {
        const Vec3d origin(e.minimum()[0], e.minimum()[1], 0);
        const auto ground = generate(q, {L"TerrainTextures", L"TerrainSurfaces"}, 2);
        std::vector<const orv::TriangleMesh*> meshes;
        for (const auto& o : ground.objects)
            for (const auto& m : o.meshes)
                meshes.push_back(m.mesh.get());
        const auto sff = GroundFromMeshes(meshes, origin, s_dir->sub("ground.sff"));
        ASSERT_TRUE(sff && sff->valid());
        for (const wchar_t* cls : {L"Forests", L"CityFurniture", L"PipeConnectors"}) {
            const auto onTile = generate(q, {cls}, 2, [&](TownweaveGenerator::Settings& s) {
                s.groundBVH = sff->getBVH();
                s.groundIntersector = sff->getIntersector();
                s.origin = origin;
            });
            const auto fromModel = generate(q, {cls}, 2);
            ASSERT_EQ(onTile.objects.size(), fromModel.objects.size());
            for (std::size_t k = 0; k < onTile.objects.size(); ++k) {
                const auto& a = onTile.objects[k].instances;
                const auto& b = fromModel.objects[k].instances;
                ASSERT_EQ(a.size(), b.size());
                for (std::size_t i = 0; i < a.size(); ++i) {
                    const Vec3d p = a[i].position();
                    // The tile's ground and the model's terrain are the same triangles.
                    EXPECT_NEAR(p[2], b[i].position()[2], 2e-3);
                    EXPECT_NEAR(p[2], SampleGround(p[0] - 25, p[1] - 25), 0.05);
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 500);
}

TEST_F(SampleCityTest, TilesOnThreadsComeOutAsTilesOneByOne) {
    const auto quads = tiles();
    const std::vector<const wchar_t*> classes = {
        L"TerrainTextures", L"TerrainSurfaces", L"Buildings", L"Forests", L"CityFurniture",
        L"PipeConnectors",  L"Water",           L"Coverages", L"Roads",   L"Railways",
        L"Barriers",        L"Pipelines",       L"Markups"};
    auto digest = [](const RecordingProcessor& p) {
        std::ostringstream out;
        out.precision(17);
        for (const auto& o : p.objects) {
            out << o.id << ':';
            for (const auto& m : o.meshes)
                for (std::uint32_t i = 0; i < m.mesh->positions.size(); ++i)
                    out << m.mesh->positions[i][0] << ',' << m.mesh->positions[i][1] << ','
                        << m.mesh->positions[i][2] << ';';
            for (const auto& i : o.instances)
                out << i.position()[0] << ',' << i.position()[1] << ',' << i.position()[2] << ';';
        }
        out << p.textures.size();
        return out.str();
    };
    std::vector<std::string> alone;
    for (const Box2d& q : quads)
        alone.push_back(digest(generate(q, classes, 2)));
    std::vector<std::string> together(quads.size());
    svtest::OnThreads(static_cast<int>(quads.size()), [&](int t) {
        RecordingProcessor p;
        auto s = TileSettings(db(), 2);
        std::vector<short> ids;
        for (const wchar_t* c : classes)
            ids.push_back(id(c));
        TownweaveGenerator::generate(p, s, quads[static_cast<std::size_t>(t)], L"", ids);
        together[static_cast<std::size_t>(t)] = p.complete() ? digest(p) : "incomplete";
    });
    for (std::size_t t = 0; t < quads.size(); ++t)
        EXPECT_EQ(together[t], alone[t]) << "tile " << t;
}

// Areas and lines are cut at the tiles' edges: four tiles hold what the whole city holds,
// each only inside itself.
TEST_F(SampleCityTest, LinesAndAreasAreSharedOutByArea) {
    const auto quads = tiles();
    for (const wchar_t* cls : {L"Water", L"Coverages", L"Roads", L"Railways"}) {
        SCOPED_TRACE(orv::W2A_SLOW(cls));
        double whole = 0;
        for (const auto& o : generate(extent(), {cls}, 2).objects)
            for (const auto& m : o.meshes)
                whole += MeshArea2D(*m.mesh);
        double parts = 0;
        for (const Box2d& q : quads)
            for (const auto& o : generate(q, {cls}, 2).objects)
                for (const auto& m : o.meshes) {
                    for (std::uint32_t i = 0; i < m.mesh->positions.size(); ++i)
                        ASSERT_TRUE(Inside(m.mesh->positions[i], q));
                    parts += MeshArea2D(*m.mesh);
                }
        EXPECT_GT(whole, 100.0);
        EXPECT_NEAR(parts, whole, whole * 1e-9);
    }
}

TEST_F(SampleCityTest, AnInnerTileOverTheCityStaysWithinTheLimits) {
    ASSERT_EQ(orv::LODGenerationConfig::MaxTexturedBuildingsPerTile(), 200);
    ASSERT_EQ(orv::LODGenerationConfig::FacadeTextureDataPerTile(), 375000);
    const auto p = generate(extent(), {L"TerrainTextures", L"TerrainSurfaces", L"Buildings"}, 4);
    int textured = 0, buildings = 0;
    double facadeTexels = 0, terrainTexels = 0;
    for (const auto& t : p.textures)
        (t.kind == IModelProcessor::FacadeTexture ? facadeTexels : terrainTexels) +=
            double(t.image->width()) * t.image->height();
    for (const auto& o : p.objects) {
        bool walls = false;
        for (const auto& m : o.meshes) {
            EXPECT_EQ(m.lod, 4);
            if (!m.effect.textures.empty() &&
                m.effect.textures[0].fileLink.rfind(L"facade_", 0) == 0)
                walls = true;
        }
        if (o.meshes.size() == 2) {
            ++buildings;
            textured += walls ? 1 : 0;
        }
    }
    EXPECT_EQ(buildings, static_cast<int>(allIds(L"Buildings").size()));
    EXPECT_GT(buildings, 200);
    EXPECT_EQ(textured, 200);
    EXPECT_GT(facadeTexels, 0);
    EXPECT_LE(facadeTexels, 375000);
    EXPECT_GT(terrainTexels, 0);
    EXPECT_LE(terrainTexels, 375000);

    // Level 3: blocks, no facade textures.
    const auto blocks = generate(extent(), {L"Buildings"}, 3);
    EXPECT_TRUE(blocks.textures.empty());
    for (const auto& o : blocks.objects)
        EXPECT_EQ(o.meshes.size(), 1u);
}

// The sixteen tiles of level 2 with every class, bit for bit as the generator made them when
// this digest was recorded: speeding up the clipping, draping and triangulation must not move
// a single vertex. When the sample city itself changes, the digest is recorded anew from a
// build whose output is known to be right.
TEST_F(SampleCityTest, LevelTwoTilesComeOutBitForBitAsRecorded) {
    const std::vector<const wchar_t*> classes = {
        L"TerrainTextures", L"TerrainSurfaces", L"Buildings", L"Forests", L"CityFurniture",
        L"PipeConnectors",  L"Water",           L"Coverages", L"Roads",   L"Railways",
        L"Barriers",        L"Pipelines",       L"Markups"};
    const auto level2 = tiles(2);
    ASSERT_EQ(level2.size(), 16u);
    Digest d;
    std::size_t objects = 0;
    for (const Box2d& t : level2) {
        const auto p = generate(t, classes, orv::TileSetInfo::LOD_High);
        AddToDigest(d, p);
        objects += p.objects.size();
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(d.value()));
    // 1942 features' objects and the 8 parts of the water pieces that carry its material hint.
    EXPECT_EQ(objects, 1950u);
    EXPECT_STREQ(hex, "c427f26007110161");
}

} // namespace sample_city_test
