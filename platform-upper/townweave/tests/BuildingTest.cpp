// Buildings: blocks, walls and roofs at each level of detail, facade textures, instanced
// models, 3D faces and the limits of inner tiles.

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "TestSupport.h"
#include "TownModel.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/LODGenerationConfig.h"

namespace building_test {

using namespace twtest;

namespace {

struct ZRange {
    double lo = 1e300, hi = -1e300;
};

ZRange Heights(const orv::TriangleMesh& m) {
    ZRange r;
    for (std::uint32_t i = 0; i < m.positions.size(); ++i) {
        r.lo = std::min(r.lo, m.positions[i][2]);
        r.hi = std::max(r.hi, m.positions[i][2]);
    }
    return r;
}

// Area seen from above of the triangles lying flat at height z.
double FlatAreaAt(const orv::TriangleMesh& m, double z) {
    double area = 0;
    for (std::uint32_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const Vec3d &a = m.positions[m.indices[t]], &b = m.positions[m.indices[t + 1]],
                    &c = m.positions[m.indices[t + 2]];
        if (std::fabs(a[2] - z) < 1e-9 && std::fabs(b[2] - z) < 1e-9 && std::fabs(c[2] - z) < 1e-9)
            area += TriangleArea2D(a, b, c);
    }
    return area;
}

RecordingProcessor Generate(TownModel& town, int lod, const wchar_t* cls = L"Buildings") {
    RecordingProcessor p;
    TownweaveGenerator::generate(p, TileSettings(town.db, lod), TownModel::extent(), L"",
                                 {town.classId(cls)});
    EXPECT_TRUE(p.complete());
    return p;
}

bool Colored(const orv::EffectDefinition& e, const orv::Color4B& c) {
    return orv::BuiltInStyles::IsLitUntexturedEffect(e.effectID) && e.textures.empty() &&
           e.diffuseColor == c;
}

const orv::Color4B kResidential(226, 214, 190, 255);
const orv::Color4B kSlate(78, 84, 92, 255);

auto Attributes(const wchar_t* usage, const wchar_t* material) {
    return [=](orv::DatabaseObject& o) {
        o.setValue(L"_Usage", usage);
        o.setValue(orv::Building::_RoofMaterial, material);
    };
}

} // namespace

// A 20 by 10 building, 12 high with a 4 m gable roof, on the plane.
class GableBuildingTest : public ::testing::Test {
protected:
    void SetUp() override {
        id = town.addBuilding(kX0 + 50, kY0 + 50, 20, 10, 12, 4, L"gable",
                              Attributes(L"residential", L"slate"));
    }
    TownModel town;
    std::int64_t id = 0;
    // The lowest corner of the footprint on the rising plane.
    const double base = Plane(kX0 + 50, kY0 + 50);
};

TEST_F(GableBuildingTest, LevelZeroIsOneBlockUpToTheRidge) {
    const auto p = Generate(town, 0);
    ASSERT_EQ(p.objects.size(), 1u);
    ASSERT_EQ(p.objects[0].meshes.size(), 1u);
    const auto& m = p.objects[0].meshes[0];
    EXPECT_TRUE(Colored(m.effect, kResidential));
    EXPECT_NEAR(Heights(*m.mesh).lo, base, 1e-9);
    EXPECT_NEAR(Heights(*m.mesh).hi, base + 16, 1e-9);
    EXPECT_NEAR(FlatAreaAt(*m.mesh, base + 16), 200, 1e-9);
    EXPECT_TRUE(p.textures.empty());
}

TEST_F(GableBuildingTest, LevelOneHasWallsAndAColouredGableRoofAlongTheLongSide) {
    const auto p = Generate(town, 1);
    ASSERT_EQ(p.objects.size(), 1u);
    ASSERT_EQ(p.objects[0].meshes.size(), 2u);
    const auto& walls = p.objects[0].meshes[0];
    const auto& roof = p.objects[0].meshes[1];
    // The walls carry the facade texture, as the inner tile above shows them.
    EXPECT_TRUE(orv::BuiltInStyles::IsLitTexturedEffect(walls.effect.effectID));
    ASSERT_EQ(walls.effect.textures.size(), 1u);
    EXPECT_EQ(walls.effect.textures[0].fileLink, L"facade_residential_kept.dds");
    EXPECT_TRUE(Colored(roof.effect, kSlate));
    // The gable ends reach the ridge.
    EXPECT_NEAR(Heights(*walls.mesh).hi, base + 16, 1e-9);
    EXPECT_NEAR(Heights(*roof.mesh).lo, base + 12, 1e-9);
    EXPECT_NEAR(Heights(*roof.mesh).hi, base + 16, 1e-9);
    std::set<std::pair<double, double>> ridge;
    for (std::uint32_t i = 0; i < roof.mesh->positions.size(); ++i) {
        const Vec3d& v = roof.mesh->positions[i];
        if (std::fabs(v[2] - (base + 16)) < 1e-9)
            ridge.insert({v[0], v[1]});
    }
    EXPECT_EQ(ridge,
              (std::set<std::pair<double, double>>{{kX0 + 50, kY0 + 55}, {kX0 + 70, kY0 + 55}}));
    // Roof normals point up and away from the ridge.
    for (std::uint32_t i = 0; i < roof.mesh->normals.size(); ++i) {
        const auto& n = roof.mesh->normals[i];
        EXPECT_GT(n[2], 0.5f);
        EXPECT_NEAR(n[0], 0.0f, 1e-6f);
        EXPECT_NEAR(std::hypot(n[1], n[2]), 1.0f, 1e-5f);
    }
    ASSERT_EQ(p.textures.size(), 1u);
    EXPECT_EQ(p.textures[0].name, L"facade_residential");
}

TEST_F(GableBuildingTest, LevelTwoTexturesTheFacadesOnce) {
    town.addBuilding(kX0 + 150, kY0 + 50, 10, 10, 6, 0, L"flat",
                     Attributes(L"Residential", L"tiles"));
    const auto p = Generate(town, 2);
    ASSERT_EQ(p.objects.size(), 2u);
    // One texture for both buildings of the same use, handed over once.
    ASSERT_EQ(p.textures.size(), 1u);
    EXPECT_EQ(p.textures[0].name, L"facade_residential");
    EXPECT_EQ(p.textures[0].kind, IModelProcessor::FacadeTexture);
    ASSERT_TRUE(p.textures[0].image);
    for (const auto& o : p.objects) {
        const auto& walls = o.meshes.at(0);
        EXPECT_TRUE(orv::BuiltInStyles::IsLitTexturedEffect(walls.effect.effectID));
        ASSERT_EQ(walls.effect.textures.size(), 1u);
        EXPECT_EQ(walls.effect.textures[0].fileLink, L"facade_residential_kept.dds");
        EXPECT_FALSE(walls.effect.textures[0].image);
        EXPECT_EQ(walls.effect.textures[0].sampler.addressU, orv::EffectDefinition::AddressWrap);
    }
    // The texture runs upward from the base: one repeat every 6.4 m.
    const auto& walls = *p.objects[0].meshes[0].mesh;
    for (std::uint32_t i = 0; i < walls.positions.size(); ++i) {
        const double z = walls.positions[i][2];
        EXPECT_NEAR(walls.texCoords[0][i][1], 1 - (z - base) / 6.4, 1e-9);
    }
}

TEST_F(GableBuildingTest, AProcessorKeepingNoFilesGetsThePixelsWithTheMaterial) {
    RecordingProcessor p;
    p.keepsTextures = false;
    TownweaveGenerator::generate(p, TileSettings(town.db, 2), TownModel::extent(), L"",
                                 {town.classId(L"Buildings")});
    ASSERT_TRUE(p.complete());
    const auto& walls = p.objects.at(0).meshes.at(0);
    ASSERT_EQ(walls.effect.textures.size(), 1u);
    EXPECT_TRUE(walls.effect.textures[0].fileLink.empty());
    EXPECT_EQ(walls.effect.textures[0].image, p.textures.at(0).image);
}

TEST(BuildingTest, RoofShapesAndHeights) {
    TownModel town;
    // Hip: the ridge is shortened by half the short side at each end.
    const auto hip = town.addBuilding(kX0 + 50, kY0 + 50, 20, 10, 10, 5, L"hip");
    // Flat with a roof height: the walls take it.
    const auto flat = town.addBuilding(kX0 + 100, kY0 + 50, 10, 10, 10, 3, L"flat");
    // No height given: the default of the class.
    const auto plain = town.addBuilding(kX0 + 150, kY0 + 50, 10, 10, 0, 0, L"");
    const auto p = Generate(town, 1);
    std::map<std::int64_t, const RecordedObject*> byId;
    for (const auto& o : p.objects)
        byId[o.id] = &o;
    ASSERT_EQ(byId.size(), 3u);

    const auto& hipRoof = *byId[hip]->meshes.at(1).mesh;
    const double hipBase = Plane(kX0 + 50, kY0 + 50);
    std::set<std::pair<double, double>> ridge;
    for (std::uint32_t i = 0; i < hipRoof.positions.size(); ++i)
        if (std::fabs(hipRoof.positions[i][2] - (hipBase + 15)) < 1e-9)
            ridge.insert({hipRoof.positions[i][0], hipRoof.positions[i][1]});
    EXPECT_EQ(ridge,
              (std::set<std::pair<double, double>>{{kX0 + 55, kY0 + 55}, {kX0 + 65, kY0 + 55}}));
    // Hip walls stop at the eaves.
    EXPECT_NEAR(Heights(*byId[hip]->meshes.at(0).mesh).hi, hipBase + 10, 1e-9);

    const double flatBase = Plane(kX0 + 100, kY0 + 50);
    EXPECT_NEAR(Heights(*byId[flat]->meshes.at(0).mesh).hi, flatBase + 13, 1e-9);
    EXPECT_NEAR(FlatAreaAt(*byId[flat]->meshes.at(1).mesh, flatBase + 13), 100, 1e-9);

    const double plainBase = Plane(kX0 + 150, kY0 + 50);
    EXPECT_NEAR(Heights(*byId[plain]->meshes.at(0).mesh).hi, plainBase + 10, 1e-9);
}

TEST(BuildingTest, CourtyardsAndOtherShapes) {
    TownModel town;
    const double x = kX0 + 100, y = kY0 + 100;
    // A 20 by 20 block round a 10 by 10 courtyard.
    const auto yard =
        town.add(L"Buildings",
                 orv::FgfWriter::Polygon({{Vec3d(x, y, 0), Vec3d(x + 20, y, 0),
                                           Vec3d(x + 20, y + 20, 0), Vec3d(x, y + 20, 0)},
                                          {Vec3d(x + 5, y + 5, 0), Vec3d(x + 15, y + 5, 0),
                                           Vec3d(x + 15, y + 15, 0), Vec3d(x + 5, y + 15, 0)}},
                                         false),
                 [](orv::DatabaseObject& o) { o.setValue(orv::Building::_Height, 9.0); });
    // An L with a gable roof asked for: no gable fits, it gets a flat roof at the eaves.
    const auto ell =
        town.add(L"Buildings",
                 orv::FgfWriter::Polygon({{Vec3d(x + 50, y, 0), Vec3d(x + 70, y, 0),
                                           Vec3d(x + 70, y + 10, 0), Vec3d(x + 60, y + 10, 0),
                                           Vec3d(x + 60, y + 20, 0), Vec3d(x + 50, y + 20, 0)}},
                                         false),
                 [](orv::DatabaseObject& o) {
                     o.setValue(orv::Building::_Height, 8.0);
                     o.setValue(orv::Building::_RoofHeight, 3.0);
                     o.setValue(orv::Building::_RoofType, L"gable");
                 });
    // A convex pentagon with a hip roof gets a tent over its centre.
    const auto tent =
        town.add(L"Buildings",
                 orv::FgfWriter::Polygon(
                     {{Vec3d(x + 100, y, 0), Vec3d(x + 110, y, 0), Vec3d(x + 110, y + 10, 0),
                       Vec3d(x + 105, y + 15, 0), Vec3d(x + 100, y + 10, 0)}},
                     false),
                 [](orv::DatabaseObject& o) {
                     o.setValue(orv::Building::_Height, 6.0);
                     o.setValue(orv::Building::_RoofHeight, 2.0);
                     o.setValue(orv::Building::_RoofType, L"hip");
                 });
    const auto p = Generate(town, 1);
    std::map<std::int64_t, const RecordedObject*> byId;
    for (const auto& o : p.objects)
        byId[o.id] = &o;
    ASSERT_EQ(byId.size(), 3u);

    const double yardBase = Plane(x, y);
    EXPECT_NEAR(FlatAreaAt(*byId[yard]->meshes.at(1).mesh, yardBase + 9), 300, 1e-6);
    // Walls outside and round the courtyard: 80 m + 40 m of wall, 9 m high.
    EXPECT_EQ(byId[yard]->meshes.at(0).mesh->indices.size(), 8u * 6u);

    const double ellBase = Plane(x + 50, y);
    EXPECT_NEAR(FlatAreaAt(*byId[ell]->meshes.at(1).mesh, ellBase + 8), 300, 1e-6);
    EXPECT_NEAR(Heights(*byId[ell]->meshes.at(1).mesh).hi, ellBase + 8, 1e-9);

    const auto& tentRoof = *byId[tent]->meshes.at(1).mesh;
    const double tentBase = Plane(x + 100, y);
    EXPECT_EQ(tentRoof.indices.size(), 15u);
    // The apex lies over the pentagon's centroid: a 10 by 10 square and a triangle of 25.
    bool apex = false;
    for (std::uint32_t i = 0; i < tentRoof.positions.size(); ++i) {
        const Vec3d& v = tentRoof.positions[i];
        if (std::fabs(v[2] - (tentBase + 8)) < 1e-9) {
            apex = true;
            EXPECT_NEAR(v[0], x + 105, 1e-9);
            EXPECT_NEAR(v[1], y + (100 * 5 + 25 * (10 + 5.0 / 3)) / 125, 1e-9);
        }
    }
    EXPECT_TRUE(apex);
}

TEST(BuildingTest, VisibleModelsAreInstancesAndHiddenOnesAreBuilt) {
    TownModel town;
    auto model = [](bool visible) {
        return [visible](orv::DatabaseObject& o) {
            o.setValue(orv::CityFeature::_ModelUri, L"/Resources/x/house.sff");
            o.setValue(orv::CityFeature::_ModelVisible, visible);
            o.setValue(orv::CityFeature::_ModelRotation, 90.0);
            o.setValue(orv::CityFeature::_ModelScaleX, 2.0);
            o.setValue(orv::CityFeature::_ModelTranslateZ, 0.5);
        };
    };
    const auto shown = town.addBuilding(kX0 + 50, kY0 + 50, 20, 10, 12, 0, L"flat", model(true));
    const auto hidden = town.addBuilding(kX0 + 150, kY0 + 50, 20, 10, 12, 0, L"flat", model(false));
    const auto p = Generate(town, 2);
    ASSERT_EQ(p.objects.size(), 2u);
    for (const auto& o : p.objects) {
        if (o.id == shown) {
            ASSERT_EQ(o.instances.size(), 1u);
            EXPECT_TRUE(o.meshes.empty());
            const auto& i = o.instances[0];
            EXPECT_EQ(i.model, L"/Resources/x/house.sff");
            EXPECT_EQ(i.lod, 2);
            // On the ground at the centre of its box, lifted by its height offset.
            EXPECT_NEAR(i.position()[0], kX0 + 60, 1e-9);
            EXPECT_NEAR(i.position()[1], kY0 + 55, 1e-9);
            // (The grid file holds single-precision heights.)
            EXPECT_NEAR(i.position()[2], Plane(kX0 + 60, kY0 + 55) + 0.5, 1e-4);
            // Turned a quarter counter-clockwise and twice as long: x goes to 2 y.
            EXPECT_NEAR(i.placement(0, 0), 0.0, 1e-12);
            EXPECT_NEAR(i.placement(0, 1), 2.0, 1e-12);
            EXPECT_NEAR(i.placement(1, 0), -1.0, 1e-12);
            EXPECT_NEAR(i.placement(2, 2), 1.0, 1e-12);
        } else {
            EXPECT_EQ(o.id, hidden);
            EXPECT_TRUE(o.instances.empty());
            EXPECT_EQ(o.meshes.size(), 2u);
        }
    }
}

TEST(BuildingTest, ThreeDimensionalFacesAreDrawnAsGiven) {
    TownModel town;
    // An upright wall face given in 3D, 0.5 m off the plane by its elevation offset.
    const auto wall = town.add(
        L"Buildings",
        orv::FgfWriter::Polygon({{Vec3d(kX0 + 10, kY0 + 10, 200), Vec3d(kX0 + 20, kY0 + 10, 200),
                                  Vec3d(kX0 + 20, kY0 + 10, 210), Vec3d(kX0 + 10, kY0 + 10, 210)}},
                                true),
        [](orv::DatabaseObject& o) { o.setValue(orv::CityObject::_ElevationOffset, 0.5); });
    const auto p = Generate(town, 1);
    ASSERT_EQ(p.objects.size(), 1u);
    EXPECT_EQ(p.objects[0].id, wall);
    const auto& m = *p.objects[0].meshes.at(0).mesh;
    EXPECT_EQ(m.indices.size(), 6u);
    EXPECT_NEAR(Heights(m).lo, 200.5, 1e-9);
    EXPECT_NEAR(Heights(m).hi, 210.5, 1e-9);
    // Counter-clockwise as given, seen from -y: the normal points to -y.
    for (std::uint32_t i = 0; i < m.normals.size(); ++i)
        EXPECT_NEAR(m.normals[i][1], -1.0f, 1e-6f);
}

// Inner tiles: blocks at level 3; at level 4 textures for the buildings with the most wall
// area, as many and as large as the configuration lets a tile carry.
class InnerTileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_buildings = orv::LODGenerationConfig::MaxTexturedBuildingsPerTile();
        m_texels = orv::LODGenerationConfig::FacadeTextureDataPerTile();
        const wchar_t* uses[] = {L"residential", L"office", L"public", L"commercial"};
        for (int i = 0; i < 6; ++i)
            ids.push_back(town.addBuilding(kX0 + 20 + 60 * i, kY0 + 100, 10 + 4 * i, 10, 10, 0,
                                           L"flat", Attributes(uses[i % 4], L"tiles")));
    }
    void TearDown() override {
        orv::LODGenerationConfig::SetMaxTextureBuildingsPerTile(m_buildings);
        orv::LODGenerationConfig::SetFacadeTextureDataPerTile(m_texels);
    }
    std::set<std::int64_t> Textured(const RecordingProcessor& p) const {
        std::set<std::int64_t> out;
        for (const auto& o : p.objects)
            for (const auto& m : o.meshes)
                if (!m.effect.textures.empty())
                    out.insert(o.id);
        return out;
    }
    double Texels(const RecordingProcessor& p) const {
        double t = 0;
        for (const auto& tex : p.textures)
            t += double(tex.image->width()) * tex.image->height();
        return t;
    }
    TownModel town;
    std::vector<std::int64_t> ids;
    int m_buildings = 0, m_texels = 0;
};

TEST_F(InnerTileTest, LevelThreeIsBlocksOnly) {
    const auto p = Generate(town, 3);
    ASSERT_EQ(p.objects.size(), 6u);
    EXPECT_TRUE(p.textures.empty());
    for (const auto& o : p.objects) {
        ASSERT_EQ(o.meshes.size(), 1u);
        EXPECT_EQ(o.meshes[0].lod, 3);
    }
}

TEST_F(InnerTileTest, LevelFourTexturesTheLargestWithinTheLimits) {
    // With the defaults every building and texture fits.
    auto p = Generate(town, 4);
    ASSERT_EQ(p.objects.size(), 6u);
    EXPECT_EQ(Textured(p).size(), 6u);
    EXPECT_EQ(p.textures.size(), 4u);
    EXPECT_EQ(Texels(p), 4 * 128.0 * 128.0);

    // Two buildings at most: the two longest (the last two); their two textures, halved
    // until both fit into 10000 texels.
    orv::LODGenerationConfig::SetMaxTextureBuildingsPerTile(2);
    orv::LODGenerationConfig::SetFacadeTextureDataPerTile(10000);
    p = Generate(town, 4);
    ASSERT_EQ(p.objects.size(), 6u);
    EXPECT_EQ(Textured(p), (std::set<std::int64_t>{ids[4], ids[5]}));
    ASSERT_EQ(p.textures.size(), 2u);
    EXPECT_LE(Texels(p), 10000.0);
    EXPECT_EQ(p.textures[0].image->width(), 64u);
    for (const auto& o : p.objects)
        for (const auto& m : o.meshes)
            EXPECT_EQ(m.lod, 4);

    // Not even one texel: no textures at all.
    orv::LODGenerationConfig::SetFacadeTextureDataPerTile(0);
    p = Generate(town, 4);
    EXPECT_TRUE(Textured(p).empty());
    EXPECT_TRUE(p.textures.empty());
}

// A quarter of a town's tile of 1600 m, as the level-1 tile of a 3200 m town holds it: a
// hundred buildings of 10 by 12 m with 3 m gable roofs, 6 m apart in rows and columns, 10 to
// 21 m high; and three buildings standing apart. The tile's pixel is 1600 / 1024 m.
class CoarseTileTest : public ::testing::Test {
protected:
    struct Footprint {
        double x, y, w, d, top;
    };

    void SetUp() override {
        const wchar_t* materials[] = {L"tiles", L"slate", L"metal", L"gravel"};
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) {
                const double x = kX0 + 40 + 16 * i, y = kY0 + 40 + 18 * j;
                const double height = 10 + (i * 7 + j * 3) % 12;
                town.addBuilding(x, y, 10, 12, height, 3, L"gable",
                                 Attributes(L"residential", materials[(i + j) % 4]));
                grid.push_back({x, y, 10, 12, height + 1.5});
            }
        large = town.addBuilding(kX0 + 250, kY0 + 40, 60, 30, 20, 14, L"gable",
                                 Attributes(L"office", L"slate"));
        lowRoof = town.addBuilding(kX0 + 250, kY0 + 140, 60, 30, 20, 3, L"gable",
                                   Attributes(L"office", L"tiles"));
        single = town.addBuilding(kX0 + 250, kY0 + 240, 10, 12, 15, 3, L"hip",
                                  Attributes(L"public", L"metal"));
    }

    RecordingProcessor Generate(int lod, double tileEdge) {
        RecordingProcessor p;
        TownweaveGenerator::Settings settings = TileSettings(town.db, lod);
        settings.tileEdge = tileEdge;
        TownweaveGenerator::generate(p, settings, TownModel::extent(), L"",
                                     {town.classId(L"Buildings")});
        EXPECT_TRUE(p.complete());
        return p;
    }

    static std::size_t Triangles(const RecordedObject& o) {
        std::size_t n = 0;
        for (const auto& m : o.meshes)
            n += m.mesh->indices.size() / 3;
        return n;
    }
    // Of the grid's buildings.
    std::size_t GridTriangles(const RecordingProcessor& p) const {
        std::size_t n = 0;
        for (const auto& o : p.objects)
            if (o.id != large && o.id != lowRoof && o.id != single)
                n += Triangles(o);
        return n;
    }
    static const RecordedObject* Find(const RecordingProcessor& p, std::int64_t id) {
        for (const auto& o : p.objects)
            if (o.id == id)
                return &o;
        return nullptr;
    }

    // The height of the highest face looking up that holds the point seen from above, or
    // -infinity when none does.
    static double TopAt(const RecordingProcessor& p, double x, double y) {
        double top = -std::numeric_limits<double>::infinity();
        const auto side = [](const Vec3d& a, const Vec3d& b, double px, double py) {
            return (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
        };
        for (const auto& o : p.objects)
            for (const auto& m : o.meshes)
                for (std::uint32_t t = 0; t + 2 < m.mesh->indices.size(); t += 3) {
                    const Vec3d& a = m.mesh->positions[m.mesh->indices[t]];
                    const Vec3d& b = m.mesh->positions[m.mesh->indices[t + 1]];
                    const Vec3d& c = m.mesh->positions[m.mesh->indices[t + 2]];
                    const double area = side(a, b, c[0], c[1]);
                    if (!(area > 1e-9))
                        continue; // upright, or looking down
                    if (side(a, b, x, y) >= 0 && side(b, c, x, y) >= 0 && side(c, a, x, y) >= 0)
                        top = std::max(top, (a[2] + b[2] + c[2]) / 3);
                }
        return top;
    }

    TownModel town;
    std::vector<Footprint> grid;
    std::int64_t large = 0, lowRoof = 0, single = 0;
};

// A leaf draws each of the hundred buildings whole: four walls of two triangles, two roof
// planes of two and two gable ends, 14 triangles. The tile above them, at both inner levels,
// draws the neighbours together in fewer than a third of that.
TEST_F(CoarseTileTest, TheInnerTileOfManySmallBuildingsDrawsFewerTriangles) {
    const RecordingProcessor leaf = Generate(1, 0.0);
    EXPECT_EQ(GridTriangles(leaf), 100u * 14u);
    for (int lod : {3, 4}) {
        const RecordingProcessor inner = Generate(lod, 1600.0);
        EXPECT_LT(GridTriangles(inner), 100u * 14u / 3) << "level " << lod;
        EXPECT_LT(inner.objects.size(), leaf.objects.size()) << "level " << lod;
        if (lod == 3) {
            for (const auto& o : inner.objects)
                EXPECT_EQ(o.meshes.size(), 1u) << "level 3 draws blocks in one colour";
        }
    }
    // The same tile at a finer level (a tile of 400 m) draws each building on its own.
    const RecordingProcessor fine = Generate(4, 400.0);
    EXPECT_EQ(fine.objects.size(), leaf.objects.size());
}

// Where a leaf has a building, the inner tile has a roof over it, at a height between the
// lowest and the highest of the tops of the buildings' blocks (halfway up their roofs).
TEST_F(CoarseTileTest, TheInnerTileCoversEveryBuildingOfItsLeaves) {
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    for (const Footprint& f : grid) {
        lowest = std::min(lowest, Plane(f.x, f.y) + f.top);
        highest = std::max(highest, Plane(f.x + f.w, f.y + f.d) + f.top);
    }
    for (int lod : {3, 4}) {
        const RecordingProcessor inner = Generate(lod, 1600.0);
        for (const Footprint& f : grid) {
            const double inset = 0.01;
            for (const Vec2d& at :
                 {Vec2d(f.x + f.w / 2, f.y + f.d / 2), Vec2d(f.x + inset, f.y + inset),
                  Vec2d(f.x + f.w - inset, f.y + inset),
                  Vec2d(f.x + f.w - inset, f.y + f.d - inset),
                  Vec2d(f.x + inset, f.y + f.d - inset)}) {
                const double top = TopAt(inner, at[0], at[1]);
                EXPECT_GE(top, lowest - 1e-6)
                    << "level " << lod << " at " << at[0] - kX0 << ", " << at[1] - kY0;
                EXPECT_LE(top, highest + 1e-6) << "level " << lod;
            }
        }
    }
}

// Buildings that a coarse tile still shows large keep their roofs when those are high
// enough to be seen (14 triangles); a low roof becomes the top of a block halfway up it (10),
// and so does a small building standing alone.
TEST_F(CoarseTileTest, LargeBuildingsKeepTheirRoofsAndLowRoofsAreFlattened) {
    const RecordingProcessor inner = Generate(4, 1600.0);
    const struct {
        std::int64_t id;
        std::size_t triangles;
        double top; // above the lowest ground under the footprint; 0 for a pitched roof
        double x, y;
    } cases[] = {
        {large, 14, 0, 250, 40}, {lowRoof, 10, 21.5, 250, 140}, {single, 10, 16.5, 250, 240}};
    for (const auto& c : cases) {
        const RecordedObject* o = Find(inner, c.id);
        ASSERT_NE(o, nullptr) << c.id;
        EXPECT_EQ(Triangles(*o), c.triangles) << c.id;
        if (c.top > 0) {
            ZRange z;
            for (const auto& m : o->meshes) {
                const ZRange r = Heights(*m.mesh);
                z.lo = std::min(z.lo, r.lo);
                z.hi = std::max(z.hi, r.hi);
            }
            EXPECT_NEAR(z.hi, Plane(kX0 + c.x, kY0 + c.y) + c.top, 1e-6) << c.id;
        }
    }
}

} // namespace building_test
