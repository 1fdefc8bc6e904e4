#include "TestSupport.h"

#include "svdata/City.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"

#include "Fdo/FdoPtr.h"
#include "featuredb/Fgf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <system_error>

namespace sample_city_test {

using namespace orv;

namespace {

std::wstring A2W(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

const std::string kGenerator = std::string(SV_BIN_DIR) + "/make_sample_city";

// One sample town for every test of this file: a copy of the town the generator made with
// seed 7 when the tests were built.
class SampleCityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new svtest::TempDir();
        const std::string town = SV_SAMPLE_TOWN;
        std::error_code ec;
        std::filesystem::copy_file(town, s_dir->sub("town.svdb"), ec);
        const std::string files = town.substr(0, town.size() - 5) + ".files";
        if (!ec && std::filesystem::exists(files))
            std::filesystem::copy(files, s_dir->sub("town.files"),
                                  std::filesystem::copy_options::recursive, ec);
        s_copied = !ec;
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static svtest::TempDir* s_dir;
    static bool s_copied;
};

svtest::TempDir* SampleCityTest::s_dir = nullptr;
bool SampleCityTest::s_copied = false;

std::string Dump(const std::string& file) {
    return svtest::RunProcess({"sqlite3", "-batch", file, ".dump"}).out;
}

// The build made this file's town with seed 7 in a process of its own, so one more run with
// that seed shows that the seed alone fixes the content; the build made another with seed 8.
TEST_F(SampleCityTest, SameSeedSameContentOtherSeedOtherContent) {
    ASSERT_TRUE(s_copied);
    const svtest::ProcessResult run =
        svtest::RunProcess({kGenerator, s_dir->sub("first.svdb"), "--seed", "7"});
    ASSERT_EQ(run.exitCode, 0);
    const std::string first = Dump(s_dir->sub("first.svdb"));
    EXPECT_GT(first.size(), 100000u);
    EXPECT_EQ(Dump(s_dir->sub("town.svdb")), first);
    // What the run reports is what the same town holds.
    auto town = std::make_shared<Database>();
    ASSERT_TRUE(town->Open(A2W(s_dir->sub("town.svdb"))));
    for (const auto& [line, name] :
         std::vector<std::pair<std::string, const wchar_t*>>{{"buildings", L"Buildings"},
                                                             {"roads", L"Roads"},
                                                             {"railways", L"Railways"},
                                                             {"water", L"Water"},
                                                             {"pipes", L"Pipelines"},
                                                             {"connectors", L"PipeConnectors"}})
        EXPECT_NE(
            run.out.find(line + " " + std::to_string(CityObject(town, name).queryCount()) + "\n"),
            std::string::npos)
            << line << "\n"
            << run.out;
    town->Close();
    // The town the build made with seed 8, read from a copy as the other tests read theirs.
    std::error_code ec;
    std::filesystem::copy_file(SV_OTHER_SEED_TOWN, s_dir->sub("other.svdb"), ec);
    ASSERT_FALSE(ec) << ec.message();
    const std::string other = Dump(s_dir->sub("other.svdb"));
    EXPECT_GT(other.size(), 100000u);
    EXPECT_NE(other, first);
    // An existing model is never overwritten: its file keeps every byte (which its dump, made
    // of those bytes, would show no better).
    const std::string firstBytes = svtest::ReadText(s_dir->sub("first.svdb"));
    ASSERT_FALSE(firstBytes.empty());
    EXPECT_NE(svtest::RunProcess({kGenerator, s_dir->sub("first.svdb")}).exitCode, 0);
    EXPECT_TRUE(svtest::ReadText(s_dir->sub("first.svdb")) == firstBytes);
}

// The boxes of a class's features, by id.
std::vector<std::vector<double>> Boxes(const std::shared_ptr<Database>& db, const wchar_t* name) {
    std::vector<std::vector<double>> boxes;
    CityObject o(db, name);
    if (!o.querySequential())
        return boxes;
    while (o.readNext()) {
        const std::vector<unsigned char> g = o.getGeometry();
        std::vector<double> box(4);
        fdo::FgfBoundingBox(g.data(), static_cast<int>(g.size()), box.data());
        boxes.push_back(box);
    }
    return boxes;
}

// A town of 3 blocks of 250 m, which makes 3 x 3 in the sample's proportions of 12 to 10, with
// four buildings a parcel: its extent is its blocks with the sample's margins (100 m west,
// east and north, 200 m south for the railway), every building stands on a parcel, apart
// from the others, and the same seed and size give the same town again.
TEST_F(SampleCityTest, ASizedTownHasItsBlocksAndBuildingsAndTheSameSeedGivesItAgain) {
    ASSERT_TRUE(s_copied);
    const std::string file = s_dir->sub("sized.svdb");
    const svtest::ProcessResult run = svtest::RunProcess(
        {kGenerator, file, "--seed", "7", "--blocks", "3", "--buildings-per-parcel", "4"});
    ASSERT_EQ(run.exitCode, 0);
    auto db = std::make_shared<Database>();
    ASSERT_TRUE(db->Open(A2W(file)));
    const BBox<2, double> extent = City(db).getExtent(true);
    EXPECT_DOUBLE_EQ(extent.minimum()[0], 500000.0 - 100);
    EXPECT_DOUBLE_EQ(extent.minimum()[1], 5400000.0 - 200);
    EXPECT_DOUBLE_EQ(extent.maximum()[0], 500000.0 + 3 * 250 + 100);
    EXPECT_DOUBLE_EQ(extent.maximum()[1], 5400000.0 + 3 * 250 + 100);
    // Nine blocks of four parcels, but the three centred within 330 m of the lake's centre
    // (625, 625) are left to its shore, as in the sample.
    const std::vector<std::vector<double>> parcels = Boxes(db, L"Coverages");
    const std::vector<std::vector<double>> buildings = Boxes(db, L"Buildings");
    EXPECT_EQ(parcels.size(), 24u);
    // About one lot in twelve is left empty.
    EXPECT_GE(buildings.size(), parcels.size() * 4 * 3 / 4);
    EXPECT_LE(buildings.size(), parcels.size() * 4);
    EXPECT_NE(run.out.find("buildings " + std::to_string(buildings.size()) + "\n"),
              std::string::npos)
        << run.out;
    std::vector<int> onParcel(parcels.size(), 0);
    for (std::size_t i = 0; i < buildings.size(); ++i) {
        const std::vector<double>& b = buildings[i];
        int parcel = -1;
        for (std::size_t k = 0; k < parcels.size(); ++k)
            if (b[0] >= parcels[k][0] && b[2] <= parcels[k][2] && b[1] >= parcels[k][1] &&
                b[3] <= parcels[k][3])
                parcel = static_cast<int>(k);
        ASSERT_GE(parcel, 0) << "building " << i << " stands on no parcel";
        ++onParcel[std::size_t(parcel)];
        for (std::size_t j = 0; j < i; ++j) {
            const std::vector<double>& o = buildings[j];
            EXPECT_TRUE(b[2] <= o[0] || o[2] <= b[0] || b[3] <= o[1] || o[3] <= b[1])
                << "buildings " << j << " and " << i << " overlap";
        }
    }
    for (int n : onParcel)
        EXPECT_LE(n, 4);
    db->Close();

    const std::string again = s_dir->sub("sized-again.svdb");
    ASSERT_EQ(svtest::RunProcess({kGenerator, again, "--buildings-per-parcel", "4", "--seed", "7",
                                  "--blocks", "3x3"})
                  .exitCode,
              0);
    EXPECT_EQ(Dump(again), Dump(file));
}

TEST_F(SampleCityTest, SizesOutsideTheLimitsAreRefusedAndWriteNothing) {
    // Each run starts a sanitized program: a few cases of each kind.
    const std::vector<std::vector<std::string>> refused = {
        {"--blocks", "201"},
        {"--blocks", "3x"},
        {"--buildings-per-parcel", "0"},
    };
    for (const auto& options : refused) {
        const std::string file = s_dir->sub("refused.svdb");
        std::vector<std::string> args = {kGenerator, file};
        args.insert(args.end(), options.begin(), options.end());
        const svtest::ProcessResult run =
            svtest::RunProcess(args, svtest::ProcessOptions().QuietStderr());
        EXPECT_EQ(run.exitCode, 2) << options[0] << " " << options[1];
        EXPECT_FALSE(std::filesystem::exists(file)) << options[0] << " " << options[1];
    }
}

TEST_F(SampleCityTest, OpensWithItsContentAndLayers) {
    ASSERT_TRUE(s_copied);
    auto db = std::make_shared<Database>();
    ASSERT_TRUE(db->Open(A2W(s_dir->sub("town.svdb"))));
    City city(db);
    const BBox<2, double> extent = city.getExtent(true);
    EXPECT_EQ(city.getName(), L"Sample City");
    EXPECT_NEAR(extent.size()[0] * extent.size()[1], 3200.0 * 2800.0, 1.0);
    const std::int64_t buildings = Building(db).queryCount();
    EXPECT_GE(buildings, 200);
    EXPECT_LE(buildings, 500);
    for (const wchar_t* name :
         {L"Roads", L"Railways", L"Water", L"Coverages", L"Forests", L"CityFurniture", L"Pipelines",
          L"PipeConnectors", L"Markups", L"TerrainSurfaces", L"TerrainTextures"})
        EXPECT_GT(CityObject(db, name).queryCount(), 0) << name;

    Building b(db);
    ASSERT_TRUE(b.querySequential());
    while (b.readNext()) {
        EXPECT_GT(b.getHeight(), 0.0);
        EXPECT_GE(b.getRoofHeight(), 0.0);
        EXPECT_FALSE(b.getExternalID().empty());
    }

    // The ground layer comes first and holds the ground classes; every other class has its own.
    Layer layer(db);
    ASSERT_TRUE(layer.querySequential());
    ASSERT_TRUE(layer.readNext());
    EXPECT_EQ(layer.getNamePrefix(), L"Ground");
    EXPECT_TRUE(Layer::ContainsGround(db, layer.getClassIDs()));
    EXPECT_EQ(layer.getClassIDs().size(), 6u);
    int others = 0;
    while (layer.readNext()) {
        ++others;
        ASSERT_EQ(layer.getClassIDs().size(), 1u);
        EXPECT_FALSE(Layer::ContainsGround(db, layer.getClassIDs()));
    }
    EXPECT_EQ(others, 7); // markups, trees, furniture, barriers, buildings, pipes, connectors
    EXPECT_NE(Layer::GetMarkupLayerID(db), InvalidLayerID());
}

TEST_F(SampleCityTest, EnvelopeQueriesGiveExactlyTheBruteForceSet) {
    ASSERT_TRUE(s_copied);
    auto db = std::make_shared<Database>();
    ASSERT_TRUE(db->Open(A2W(s_dir->sub("town.svdb"))));
    const std::vector<BBox<2, double>> boxes = {
        BBox<2, double>(Vec2d(500100, 5400100), Vec2d(500600, 5400400)),
        BBox<2, double>(Vec2d(501000, 5401000), Vec2d(501000, 5401000)), // a point on a crossing
        BBox<2, double>(Vec2d(500250, 5400000), Vec2d(500250, 5402500)), // a line along a street
        BBox<2, double>(Vec2d(502000.5, 5401750.25), Vec2d(502512.75, 5402100)),
        BBox<2, double>(Vec2d(400000, 5000000), Vec2d(400001, 5000001)), // far away
        BBox<2, double>(Vec2d(499000, 5399000), Vec2d(504000, 5404000)), // everything
    };
    for (const wchar_t* name :
         {L"Buildings", L"Roads", L"Forests", L"Water", L"PipeConnectors", L"Pipelines"}) {
        CityObject all(db, name);
        std::vector<std::pair<std::int64_t, std::vector<double>>> rows;
        ASSERT_TRUE(all.querySequential());
        while (all.readNext()) {
            const std::vector<unsigned char> g = all.getGeometry();
            std::vector<double> box(4);
            fdo::FgfBoundingBox(g.data(), static_cast<int>(g.size()), box.data());
            rows.emplace_back(all.getID(), box);
        }
        for (const auto& query : boxes) {
            std::set<std::int64_t> expected, byBox, byFilter;
            for (const auto& r : rows)
                if (r.second[2] >= query.minimum()[0] && r.second[0] <= query.maximum()[0] &&
                    r.second[3] >= query.minimum()[1] && r.second[1] <= query.maximum()[1])
                    expected.insert(r.first);
            CityObject o(db, name);
            ASSERT_TRUE(o.querySequential(query));
            while (o.readNext())
                byBox.insert(o.getID());
            FdoPtr<FdoFilter> filter(CityObject::CreateFilter(query));
            ASSERT_TRUE(o.querySequential(filter));
            while (o.readNext())
                byFilter.insert(o.getID());
            EXPECT_EQ(byBox, expected) << name;
            EXPECT_EQ(byFilter, expected) << name;
        }
    }
}

TEST_F(SampleCityTest, OgrinfoListsTheClassesAndTheirCounts) {
    ASSERT_TRUE(s_copied);
    const std::string file = s_dir->sub("town.svdb");
    const std::string listing = svtest::RunProcess({"ogrinfo", "-ro", "-q", file}).out;
    auto db = std::make_shared<Database>();
    ASSERT_TRUE(db->Open(A2W(file)));
    for (const char* name :
         {"Buildings", "Roads", "Water", "Pipelines", "Markups", "TerrainSurfaces"}) {
        const size_t at = listing.find(std::string(": ") + name);
        ASSERT_NE(at, std::string::npos) << listing;
        const char after = listing[at + 2 + std::string(name).size()];
        EXPECT_TRUE(after == ' ' || after == '\n') << listing;
        const std::string summary = svtest::RunProcess({"ogrinfo", "-ro", "-so", file, name}).out;
        const std::int64_t count = CityObject(db, A2W(name)).queryCount();
        EXPECT_NE(summary.find("Feature Count: " + std::to_string(count) + "\n"), std::string::npos)
            << name << "\n"
            << summary;
    }
    const std::string building =
        svtest::RunProcess({"ogrinfo", "-ro", file, "Buildings", "-fid", "1"}).out;
    EXPECT_NE(building.find("POLYGON"), std::string::npos) << building;
}

} // namespace

} // namespace sample_city_test
