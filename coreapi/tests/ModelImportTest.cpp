// 3D model files: connecting a file (with and without its model-settings file) and importing
// it as one feature with its SFF model file.
#include "ImportRun.h"

#include "svcoreapi/Import/FbxDataImportConfig.h"
#include "svcoreapi/Import/FbxDataProvider.h"

#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/text/Utf8.h"
#include "svdata/CityObject.h"
#include "svvisual/VisualizationUtils/FBXLoaderVis.h"

#include "Vesk/Device.h"
#include "Vesk/StockEffects.h"

#include "svtest/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace model_import_test {

using namespace apitest;
using orv::api::FbxDataImportConfig;
using orv::api::FbxDataProvider;

namespace {

namespace vd = Vesk::Devices;

// A box 10 wide, 6 high and 20 deep, written y-up as OBJ files are: it stands on z 0 with
// the footprint (0, 0)-(10, 20) once the file's up axis is the model's.
const char* kBox = "v 0 0 0\nv 10 0 0\nv 10 0 -20\nv 0 0 -20\n"
                   "v 0 6 0\nv 10 6 0\nv 10 6 -20\nv 0 6 -20\n"
                   "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
                   "f 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n";

// Collects what fileConnect hands out. A config of another type is stored as a null pointer by the
// cast, so got.size() counts every config delivered, whatever its type.
struct Configs : orv::IEnumerate<std::shared_ptr<orv::api::DataImportConfig>> {
    std::vector<std::shared_ptr<FbxDataImportConfig>> got;
    bool Enumerate(const std::shared_ptr<orv::api::DataImportConfig>& c) override {
        got.push_back(std::dynamic_pointer_cast<FbxDataImportConfig>(c));
        // The tests want the full list, so this never returns false.
        return true;
    }
};

class ModelImportTest : public ::testing::Test {
protected:
    // The order matters: the device comes from the initialized system, the effect from the
    // device's cache, and the loader gets raw pointers to both. The fixture's members keep the two
    // objects for the length of the test. house.obj is written here, so a test that needs other
    // content overwrites it.
    void SetUp() override {
        vd::Sys::Initialize();
        device = vd::Sys::CreateNullDevice();
        effect = device->Caches()
                     .Effects()
                     .AcquireStock(Vesk::Objects::Intern(L"Stock_Solid"))
                     ->NewInstance();
        orv::FBXLoaderVis::Initialize(device.Get(), effect.Get());
        svtest::WriteText(fresh.path("house.obj"), kBox);
    }
    // Runs before the fixture's members are destroyed, so the loader is given null pointers in
    // place of the device and effect while both still exist.
    void TearDown() override {
        orv::FBXLoaderVis::Uninitialize();
        orv::FBXLoaderVis::Initialize(nullptr, nullptr);
    }
    // Sets what the import tests have in common. It also sets connectionString, so a test with
    // another source file must change that after this call.
    void Configure(FbxDataImportConfig& config, const wchar_t* target) {
        config.connectionString = fresh.wpath("house.obj");
        config.name = L"house";
        config.srcCSCode = L"XY-M";
        config.posCSCode = L"UTM84-32N";
        // NaN as Z stands for no height given, which is what keeps the stored footprint 2D. X and
        // Y are where the box is to be placed.
        config.position = orv::Vec3d(500000, 5000000, std::nan(""));
        // Only Z is stretched, so the box's height of 6 becomes a roof height of 12 while the
        // footprint stays 10 by 20.
        config.scaling = orv::Vec3d(1, 1, 2);
        config.targetClassName = target;
    }
    // The stored geometry read back as points.
    static std::vector<orv::Vec3d> Points(const std::vector<unsigned char>& fgf, bool* is3d) {
        orv::GeometryBuffer g(8);
        g.LoadFromAgf(fgf.data(), static_cast<unsigned>(fgf.size()));
        // The FGF dimensionality word follows the type word: 0 for XY.
        std::int32_t dim = -1;
        // A blob under eight bytes leaves dim at -1, which reads as 3D, so an empty geometry can't
        // pass a check for 2D. memcpy avoids an unaligned read from the byte buffer.
        if (fgf.size() >= 8)
            std::memcpy(&dim, fgf.data() + 4, 4);
        *is3d = dim != 0;
        std::vector<orv::Vec3d> out;
        for (int i = 0; i < g.point_count(); ++i)
            out.emplace_back(g.x_coord(i), g.y_coord(i), g.z_coord(i));
        return out;
    }

    FreshModel fresh;
    InstalledUpdater updater;
    // Declared before the effect, so that by reverse destruction order the effect goes first and
    // the device it came from after it.
    Vesk::Objects::AutoPtr<vd::AVirtualDevice> device;
    Vesk::Objects::AutoPtr<vd::EffectInstance> effect;
};

} // namespace

// Connects the same model file three times while only house.pos beside it changes: absent, present
// without the header line, then with it. Each block has its own Configs, so the size check counts
// one connect only.
TEST_F(ModelImportTest, ConnectTakesTheModelSettingsFileBesideTheModel) {
    FbxDataProvider provider;
    {
        Configs configs;
        provider.fileConnect(fresh.model.get(), configs, fresh.wpath("house.obj"));
        ASSERT_EQ(configs.got.size(), 1u);
        const FbxDataImportConfig& c = *configs.got[0];
        EXPECT_EQ(c.connectionString, fresh.wpath("house.obj"));
        EXPECT_EQ(c.name, L"house");
        EXPECT_EQ(c.srcCSCode, L"XY-M");
        EXPECT_EQ(c.offset, orv::Vec3d(0, 0, 0));
        // The model connected to places the file, with no active model needed.
        EXPECT_EQ(c.posCSCode, L"UTM84-32N");
    }
    // A file without the header is no model-settings file.
    svtest::WriteText(fresh.path("house.pos"), "Offset = 1, 2, 3\nSRS = LL84\n");
    {
        Configs configs;
        provider.fileConnect(fresh.model.get(), configs, fresh.wpath("house.obj"));
        ASSERT_EQ(configs.got.size(), 1u);
        EXPECT_EQ(configs.got[0]->srcCSCode, L"XY-M");
    }
    // Replaces the file written above. Now its SRS takes the place of the default XY-M, and its
    // offset that of the zero offset seen in the first block.
    svtest::WriteText(fresh.path("house.pos"),
                      "#ZTV_ModelSettings_V1.0\nOffset = 1, 2, 3\nSRS = UTM84-32N\n");
    {
        Configs configs;
        provider.fileConnect(fresh.model.get(), configs, fresh.wpath("house.obj"));
        ASSERT_EQ(configs.got.size(), 1u);
        EXPECT_EQ(configs.got[0]->srcCSCode, L"UTM84-32N");
        EXPECT_EQ(configs.got[0]->offset, orv::Vec3d(1, 2, 3));
    }
}

// Imports the same config twice: the first run must insert the feature and the second must find
// and update it. The row is then checked both as a plain feature and as a Building.
TEST_F(ModelImportTest, BuildingGetsFootprintRoofHeightAndIsUpdatedOnReimport) {
    FbxDataImportConfig config(fresh.model.get());
    Configure(config, orv::Building::ClassName());
    std::uint64_t inserted = 0, updated = 0;
    ASSERT_TRUE(config.import(nullptr, &inserted, &updated, nullptr));
    EXPECT_EQ(inserted, 1u);
    // The resource path ends with its separator, since the file name is appended directly.
    const std::string folder = orv::W2A_SLOW(config.getAbsResourcePath());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "house.sff"));

    // The same counters are passed again, and inserted must drop from 1 to 0, so import sets the
    // counts for its own run and doesn't add to them.
    ASSERT_TRUE(config.import(nullptr, &inserted, &updated, nullptr));
    EXPECT_EQ(inserted, 0u);
    EXPECT_EQ(updated, 1u);
    const std::vector<Feature> rows = fresh.features(orv::Building::ClassName());
    // A single row after two runs shows that the second made no duplicate.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, L"house.sff");
    EXPECT_EQ(rows[0].external, L"house.sff");

    orv::Building building(fresh.db());
    ASSERT_TRUE(building.queryAndRead(rows[0].id));
    EXPECT_DOUBLE_EQ(building.getRoofHeight(), 12.0);
    EXPECT_EQ(building.getModelUri(), std::wstring(config.getResourcePath()) + L"house.sff");
    EXPECT_TRUE(building.isModelVisible());
    bool is3d = true;
    const std::vector<orv::Vec3d> points = Points(rows[0].geometry, &is3d);
    // No Z position or offset: the feature stays 2D.
    EXPECT_FALSE(is3d);
    // A rectangle's ring has four corners plus the first one repeated to close it.
    ASSERT_EQ(points.size(), 5u);
    // The limits start far outside the coordinates in use, so the first point replaces all four.
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (const orv::Vec3d& p : points) {
        minX = std::min(minX, p[0]), maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]), maxY = std::max(maxY, p[1]);
    }
    // Placed at the position by its footprint: 10 by 20 metres.
    EXPECT_NEAR(maxX - minX, 10, 1e-6);
    EXPECT_NEAR(maxY - minY, 20, 1e-6);
    // The box's lowest corner is (0, 0) in the file, so it lands exactly on the configured
    // position.
    EXPECT_NEAR(minX, 500000, 1e-6);
    EXPECT_NEAR(minY, 5000000, 1e-6);
}

// A class other than Building gets a point in the middle of the placed footprint: 500000 + 10 / 2
// = 500005 and 5000000 + 20 / 2 = 5000010.
TEST_F(ModelImportTest, OtherClassGetsOnePointAtTheCentre) {
    FbxDataImportConfig config(fresh.model.get());
    Configure(config, L"CityFurniture");
    ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
    const std::vector<Feature> rows = fresh.features(L"CityFurniture");
    ASSERT_EQ(rows.size(), 1u);
    bool is3d = true;
    const std::vector<orv::Vec3d> points = Points(rows[0].geometry, &is3d);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0][0], 500005, 1e-6);
    EXPECT_NEAR(points[0][1], 5000010, 1e-6);
}

// Uses a source name whose stem is a single dot, a case where a side file name built from the stem
// could turn into a path step. The test leaves the resulting name open and only requires that it
// sits directly in the resource folder.
TEST_F(ModelImportTest, SideFileNameStaysInTheResourceFolder) {
    svtest::WriteText(fresh.path("..obj"), kBox);
    FbxDataImportConfig config(fresh.model.get());
    Configure(config, orv::Building::ClassName());
    // Must follow Configure, which points the config at house.obj.
    config.connectionString = fresh.wpath("..obj");
    ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
    const std::vector<Feature> rows = fresh.features(orv::Building::ClassName());
    ASSERT_EQ(rows.size(), 1u);
    orv::Building building(fresh.db());
    ASSERT_TRUE(building.queryAndRead(rows[0].id));
    const std::wstring uri = building.getModelUri();
    const std::wstring prefix = config.getResourcePath();
    // An ASSERT, because the search for a further slash below starts at the prefix's length and
    // means nothing unless the URI begins with that prefix.
    ASSERT_EQ(uri.compare(0, prefix.size(), prefix), 0) << orv::W2A_SLOW(uri);
    EXPECT_EQ(uri.find(L'/', prefix.size()), std::wstring::npos);
}

// Overwrites the box from SetUp with text that holds no geometry. The import must report failure
// through its return value and leave no half-made row behind.
TEST_F(ModelImportTest, UnreadableModelFailsAndAddsNothing) {
    svtest::WriteText(fresh.path("house.obj"), "this is no model\n");
    FbxDataImportConfig config(fresh.model.get());
    Configure(config, orv::Building::ClassName());
    EXPECT_FALSE(config.import(nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(fresh.features(orv::Building::ClassName()).empty());
}

} // namespace model_import_test
