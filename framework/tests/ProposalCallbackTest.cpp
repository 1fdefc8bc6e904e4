// The statistics and the feature selection of a proposal, read from the git history of a copy
// of the sample city. Expected measures come from SpatiaLite over the same coordinates, the
// ids of changed rows from the model file through sqlite3.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "featuredb/Utf8.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svframework/Widgets/ProposalCallback.h"
#include "svtest/FgfBytes.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"
#include "svversions/DbVersions.h"
#include "townweave/TownweaveGenerator.h"
#include "townweave/styles/CatalogueManager.h"

namespace proposal_callback_test {

// One shape given once, as FGF for the model and as WKT for SpatiaLite.
struct Shape {
    // The same coordinates as in wkt, in the binary form that DatabaseObject::setGeometry takes.
    // The helpers below fill both fields from one list, so a measure of the model and one of
    // SpatiaLite can be compared.
    std::vector<unsigned char> fgf;
    std::string wkt;
};

// Takes a flat x, y, x, y list and writes WKT pairs: {0, 0, 3, 4} becomes "0 0,3 4". A trailing x
// without its y is dropped by the i + 1 bound.
std::string Coords(const std::vector<double>& xy) {
    std::ostringstream s;
    // Seventeen significant digits carry a double through text unchanged. With the default six,
    // SpatiaLite would measure slightly different coordinates than the model does.
    s.precision(17);
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2)
        s << (i ? "," : "") << xy[i] << " " << xy[i + 1];
    return s.str();
}

// Writes the number of points, then the raw doubles. The list must hold whole pairs: the count is
// size / 2, and one value too many would shift whatever is read after it.
void AddPoints(svtest::Fgf& f, const std::vector<double>& xy) {
    f.I(static_cast<int>(xy.size() / 2));
    for (double v : xy)
        f.D(v);
}

// Polygons of one ring each (closed by the caller); one part is a plain polygon.
Shape Polygons(const std::vector<std::vector<double>>& parts) {
    svtest::Fgf f;
    std::string wkt;
    if (parts.size() == 1) {
        // In FGF 3 is the polygon type, 0 stands for plain XY coordinates and 1 is the number of
        // rings. The point count and the points follow from AddPoints.
        f.I(3).I(0).I(1);
        AddPoints(f, parts[0]);
        wkt = "POLYGON((" + Coords(parts[0]) + "))";
    } else {
        // Type 6 is the multi-polygon. After the number of parts, each part repeats a complete
        // polygon header of its own, which is why the loop writes 3, 0, 1 again.
        f.I(6).I(static_cast<int>(parts.size()));
        wkt = "MULTIPOLYGON(";
        for (std::size_t k = 0; k < parts.size(); ++k) {
            f.I(3).I(0).I(1);
            AddPoints(f, parts[k]);
            // Two parts come out as MULTIPOLYGON(((...)),((...))): the outer pair of brackets
            // belongs to the whole, the middle one to the part and the inner one to its ring.
            wkt += (k ? ",((" : "((") + Coords(parts[k]) + "))";
        }
        wkt += ")";
    }
    return {f.bytes(), wkt};
}

// The line counterpart of Polygons: one part gives a plain line string, several give a multi-line
// string whose parts carry their own headers. Lines have no ring count, so the points follow
// directly after the dimension.
Shape Lines(const std::vector<std::vector<double>>& parts) {
    svtest::Fgf f;
    std::string wkt;
    if (parts.size() == 1) {
        f.I(2).I(0);
        AddPoints(f, parts[0]);
        wkt = "LINESTRING(" + Coords(parts[0]) + ")";
    } else {
        // Type 5 is the multi-line string, and its parts are complete line strings of type 2.
        f.I(5).I(static_cast<int>(parts.size()));
        wkt = "MULTILINESTRING(";
        for (std::size_t k = 0; k < parts.size(); ++k) {
            f.I(2).I(0);
            AddPoints(f, parts[k]);
            wkt += (k ? ",(" : "(") + Coords(parts[k]) + ")";
        }
        wkt += ")";
    }
    return {f.bytes(), wkt};
}

std::string Output(const std::vector<std::string>& args) {
    const svtest::ProcessResult r = svtest::RunProcess(args);
    // An expectation, not an assertion, because the function has to return a value. After a failed
    // program the caller still gets whatever was printed and goes on to parse it.
    EXPECT_EQ(r.exitCode, 0) << args[0];
    return r.out;
}

// SpatiaLite's value of a function over a WKT geometry.
double Spatialite(const std::string& function, const std::string& wkt) {
    // An in-memory database is enough, since the geometry comes along as text. Loading the
    // extension may print a line of its own ahead of the result.
    const std::string out = Output({"sqlite3", ":memory:", "-cmd", ".load mod_spatialite",
                                    "SELECT " + function + "(GeomFromText('" + wkt + "'));"});
    // Takes the last line of the output. The search starts at size - 2 to step over the final
    // newline: in "1\n100.0\n" it starts at 6, finds the newline at 1 and reads from 2. With a
    // single line rfind gives npos, and npos + 1 is 0, the start of the text.
    return std::stod(out.substr(out.rfind('\n', out.size() - 2) + 1));
}

const char* const kCollection = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<collection version=\"1\">\n"
                                "  <catalog type=\"Road\" path=\"roads/Streets.xml\"/>\n"
                                "</collection>\n";
// The two widths, 8 and 5, are what turns a road's length into an area in the tests below. A road
// names its style as catalogue id and style id, as in "Streets:Wide".
const char* const kStreets = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<catalog version=\"1\" type=\"Road\" id=\"Streets\" name=\"S\">\n"
                             "  <style id=\"Wide\" name=\"Wide\">\n"
                             "    <param name=\"width\" type=\"real\" value=\"8\"/>\n"
                             "  </style>\n"
                             "  <style id=\"Narrow\" name=\"Narrow\">\n"
                             "    <param name=\"width\" type=\"real\" value=\"5\"/>\n"
                             "  </style>\n"
                             "</catalog>\n";

// A copy of the sample city with its first commit, on a new proposal "P1".
class ProposalCallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(SV_SAMPLE_CITY, file);
        // The folder beside the model file is where the git repository of the versions lives; the
        // tests run git on it directly.
        std::filesystem::create_directories(dir.sub("town.files"));
        // The catalogues live apart from the model's repository.
        dir.write("styles/styles/CatalogCollection.xml", kCollection);
        dir.write("styles/styles/roads/Streets.xml", kStreets);
        Townweave::TownweaveGenerator::Settings settings;
        settings.setCityPath(dir.wsub("styles/"));
        settings.setResourcePath(dir.wsub("resources/"));
        Townweave::CatalogueManager::GetInstance()->load(settings, true);

        // The versioning layer is registered ahead of opening the model and asking it for
        // Versions(), which must not come back null here.
        orv::RegisterDatabaseVersions();
        model = std::make_shared<orv::Database>();
        ASSERT_TRUE(model->Open(fdo::FromUtf8(file.c_str())));
        versions = model->Versions();
        ASSERT_TRUE(versions);
        // Puts the untouched city on "master". A proposal branches off from this commit, which
        // then is the merge base its changes are measured against.
        ASSERT_TRUE(versions->CommitChanges(false, L"Initial commit."));
    }
    // Runs after a failed SetUp too, hence the test for a null model. The versions are let go
    // before the model is closed, and the catalogue manager is a singleton, so its styles have to
    // be cleared or they would still be there for the next test.
    void TearDown() override {
        versions.reset();
        if (model)
            model->Close();
        Townweave::CatalogueManager::GetInstance()->clearCatalogs();
    }
    // The assertions return from this helper, not from the calling test, which goes on after a
    // failure here.
    void ToProposal() {
        ASSERT_TRUE(versions->CreateVersion(L"P1"));
        ASSERT_TRUE(versions->SwitchVersion(L"P1", nullptr));
    }
    // Inserts one object straight into the model, without committing. Values left out of the lists
    // stay unset, which the tests use for a building without a roof height or a road without a
    // style. The new row's id is returned, or 0 if the insert did not set one.
    std::int64_t Add(const wchar_t* cls, const Shape& shape,
                     const std::vector<std::pair<const wchar_t*, std::wstring>>& texts,
                     const std::vector<std::pair<const wchar_t*, double>>& reals) {
        orv::DatabaseObject o(model, cls);
        o.setGeometry(shape.fgf);
        for (const auto& t : texts)
            o.setValue(t.first, t.second);
        for (const auto& r : reals)
            o.setValue(r.first, r.second);
        std::int64_t id = 0;
        EXPECT_TRUE(o.insert(&id));
        return id;
    }
    // The model's class id: the place of the class among the registered classes.
    int ClassIndex(const std::string& name) {
        return std::stoi(
            Sql("SELECT count(*) FROM svdata_classes WHERE class_id < (SELECT class_id "
                "FROM svdata_classes WHERE name = '" +
                name + "');"));
    }
    // Reads the file from a separate process and read-only, so a check cannot change what it
    // checks. The result keeps its newline, at which std::stoi and std::stoll simply stop.
    std::string Sql(const std::string& sql) {
        return Output({"sqlite3", "-batch", "-readonly", file, sql});
    }

    // The order of these members matters: file is initialised from dir, and since members are
    // destroyed in reverse, the model and its versions are gone before the folder is.
    svtest::TempDir dir{"proposal-stats"};
    std::string file = dir.sub("town.sqlite");
    std::shared_ptr<orv::Database> model;
    std::shared_ptr<orv::DbVersions> versions;
};

void ExpectNear(double actual, double expected) {
    // The tolerance is one millionth of the expected value, but at least 1e-6: 900 may be off by
    // 0.0009, and an expected 0 still leaves room for rounding.
    EXPECT_NEAR(actual, expected, 1e-6 * std::max(1.0, std::fabs(expected)));
}

TEST_F(ProposalCallbackTest, OnMasterEverythingIsEmpty) {
    // Changes committed on "master" itself are no proposal's.
    EXPECT_EQ(orv::Building(model).remove(std::stoll(Sql("SELECT min(_ID) FROM Buildings;"))), 1);
    // The removal is committed, so there is real history to look at. With "master" checked out,
    // however, the merge base of HEAD and "master" is HEAD itself, and nothing differs from it.
    ASSERT_TRUE(versions->CommitChanges(false, L"Edit on master"));
    orv::StatComputer stats(versions.get(), nullptr);
    stats.Run();
    EXPECT_TRUE(stats.classStats.empty());
    EXPECT_TRUE(stats.buildingDetails.empty());
    EXPECT_TRUE(stats.roadDetails.empty());
    orv::FeatureSelector selector(model, versions.get(), nullptr);
    selector.Run();
    EXPECT_TRUE(selector.features.empty());
}

TEST_F(ProposalCallbackTest, AddedAndEditedFeaturesAreCountedAndMeasured) {
    ToProposal();
    const std::int64_t lastBuilding = std::stoll(Sql("SELECT max(_ID) FROM Buildings;"));
    const std::int64_t lastRoad = std::stoll(Sql("SELECT max(_ID) FROM Roads;"));
    // Cuts the geometry of road 1 out of ogrinfo's listing, from the word LINESTRING to the end of
    // that line. The later edit changes the style alone, so this one text serves for the road
    // before and after.
    const std::string editedRoadWkt = [&] {
        const std::string out = Output({"ogrinfo", "-ro", "-q", file, "Roads", "-fid", "1"});
        const std::size_t at = out.find("LINESTRING");
        return out.substr(at, out.find('\n', at) - at);
    }();

    const Shape hall = Polygons({{0, 0, 10, 0, 10, 10, 0, 10, 0, 0}});
    // A skewed outline whose area is no round number. Its ring also runs clockwise where the
    // hall's runs counter-clockwise, so the direction of a ring must not affect the sum.
    const Shape tower = Polygons({{100, 100, 100.5, 120, 121, 121.25, 120, 100, 100, 100}});
    // Only the first part of a multi-part building counts.
    const Shape twin = Polygons(
        {{200, 0, 230, 0, 230, 30, 200, 30, 200, 0}, {300, 0, 310, 0, 310, 10, 300, 10, 300, 0}});
    // A floor is reckoned for every 3.5 m of roof height. The hall covers 100 and at 7 m has two
    // floors, so 200 of floor space; the tower's 10.5 m makes three floors.
    const std::int64_t b1 = Add(L"Buildings", hall, {}, {{orv::Building::_RoofHeight, 7.0}});
    const std::int64_t b2 = Add(L"Buildings", tower, {}, {{orv::Building::_RoofHeight, 10.5}});
    const std::int64_t b3 = Add(L"Buildings", twin, {}, {});
    const Shape avenue = Lines({{0, 0, 30, 40, 30.5, 77.25}});
    // Every part of a multi-part road counts; the rule style applies without a manual one.
    const Shape lane = Lines({{0, 0, 3, 4}, {10, 10, 10, 20}});
    const std::int64_t r1 =
        Add(L"Roads", avenue, {{orv::CityFeature::_ManualStyle, L"Streets:Wide"}}, {});
    const std::int64_t r2 =
        Add(L"Roads", lane, {{orv::CityFeature::_RuleStyle, L"Streets:Narrow"}}, {});
    {
        orv::DatabaseObject road(model, L"Roads");
        // Touches a row that exists on "master". In the row-by-row comparison such an edit appears
        // as the old row removed and the new row added.
        road.setValue(orv::CityFeature::_ManualStyle, std::wstring(L"Streets:Wide"));
        EXPECT_EQ(road.update(std::int64_t(1)), 1);
    }
    // A sketch: not a city-object class, selected but not counted.
    const std::int64_t m1 = Add(L"Markups", hall, {}, {});
    ASSERT_TRUE(versions->CommitChanges(false, L"Edits"));
    EXPECT_GT(b1, lastBuilding);
    EXPECT_GT(r1, lastRoad);

    orv::StatComputer stats(versions.get(), nullptr);
    {
        // The merge base is a commit, not a branch: reading it fails nowhere.
        svtest::LogCapture log;
        stats.Run();
        // Checked as whole lists, so that a failure prints the messages that were logged.
        EXPECT_EQ(log.warnings(), std::vector<std::string>());
        EXPECT_EQ(log.errors(), std::vector<std::string>());
    }
    ASSERT_EQ(stats.classStats.size(), 2u);
    const auto& b = stats.classStats.at(L"Buildings");
    EXPECT_EQ(b.added, 3);
    EXPECT_EQ(b.removed, 0);
    const double hallArea = Spatialite("ST_Area", hall.wkt);
    const double towerArea = Spatialite("ST_Area", tower.wkt);
    const double twinFirst = Spatialite("ST_Area", "POLYGON((200 0,230 0,230 30,200 30,200 0))");
    ExpectNear(b.addedArea, hallArea + towerArea + twinFirst);
    // The twin is missing from this sum on purpose: without a roof height it adds plan area but no
    // floor space.
    ExpectNear(b.addedFloorSpace, hallArea * 7.0 * 2 / 7 + towerArea * 10.5 * 2 / 7);
    EXPECT_EQ(b.removedArea, 0.0);
    const auto& details = stats.buildingDetails.at(L"Buildings");
    ASSERT_EQ(details.size(), 3u);
    // The details are expected in the order of insertion; first is the plan area and second the
    // floor space.
    EXPECT_EQ(details[0].id, b1);
    ExpectNear(details[0].first, 100.0);
    ExpectNear(details[0].second, 200.0);
    EXPECT_EQ(details[2].id, b3);
    ExpectNear(details[2].first, 900.0);
    EXPECT_EQ(details[2].second, 0.0);

    const auto& r = stats.classStats.at(L"Roads");
    // Two inserted roads plus the new state of road 1 make three added; the old state of road 1 is
    // the one removed.
    EXPECT_EQ(r.added, 3);
    EXPECT_EQ(r.removed, 1);
    const double avenueLength = Spatialite("ST_Length", avenue.wkt);
    const double laneLength = Spatialite("ST_Length", lane.wkt);
    const double editedLength = Spatialite("ST_Length", editedRoadWkt);
    ExpectNear(r.addedLength, avenueLength + laneLength + editedLength);
    ExpectNear(r.removedLength, editedLength);
    // Length times the width of the style. The lane measures 5 + 10 = 15 over its two parts and
    // adds 5 * 15 = 75.
    ExpectNear(r.addedArea, 8 * avenueLength + 5 * laneLength + 8 * editedLength);
    // The road had no style before the edit.
    EXPECT_EQ(r.removedArea, 0.0);
    const auto& roads = stats.roadDetails.at(L"Roads");
    ASSERT_EQ(roads.size(), 3u);
    std::vector<std::int64_t> roadIds;
    for (const auto& d : roads)
        roadIds.push_back(d.id);
    // Sorted before comparing, so the test does not depend on the order in which the roads were
    // listed.
    std::sort(roadIds.begin(), roadIds.end());
    EXPECT_EQ(roadIds, (std::vector<std::int64_t>{1, r1, r2}));
    EXPECT_TRUE(stats.railwayDetails.empty());
    EXPECT_TRUE(stats.pipelineDetails.empty());

    orv::FeatureSelector selector(model, versions.get(), nullptr);
    selector.Run();
    std::map<short, std::vector<std::int64_t>> found = selector.features;
    for (auto& f : found)
        std::sort(f.second.begin(), f.second.end());
    const short buildings = static_cast<short>(ClassIndex("Buildings"));
    const short roadsId = static_cast<short>(ClassIndex("Roads"));
    const short markups = static_cast<short>(ClassIndex("Markups"));
    // Road 1 appears twice, once for its removed row and once for its added one: the selector's
    // lists may hold duplicates. The sketch is found here although the statistics above leave it
    // out.
    EXPECT_EQ(found, (std::map<short, std::vector<std::int64_t>>{
                         {buildings, {b1, b2, b3}},
                         {roadsId, {1, 1, r1, r2}},
                         {markups, {m1}},
                     }));
}

TEST_F(ProposalCallbackTest, EachCityClassByItsMeasure) {
    ToProposal();
    // Has to be read before the removal below, after which the row is no longer in the file.
    const std::string railWkt = [&] {
        const std::string out = Output({"ogrinfo", "-ro", "-q", file, "Railways", "-fid", "1"});
        const std::size_t at = out.find("LINESTRING");
        return out.substr(at, out.find('\n', at) - at);
    }();
    EXPECT_EQ(orv::DatabaseObject(model, L"Railways").remove(std::int64_t(1)), 1);
    const Shape track = Lines({{0, 0, 100, 0, 100, 33.5}});
    const Shape pipe = Lines({{5, 5, 8, 9}, {20, 20, 20, 27.5}});
    const Shape pond = Polygons({{0, 0, 40, 0, 40, 25, 0, 25, 0, 0}});
    // A triangle of area (12 * 19 - 7 * 3) / 2 = 103.5. It is given to a coverage, where the area
    // counts, and to a forest, where it must not.
    const Shape field = Polygons({{0, 0, 12, 3, 7, 19, 0, 0}});
    const std::int64_t t = Add(L"Railways", track, {}, {});
    const std::int64_t p = Add(L"Pipelines", pipe, {}, {});
    Add(L"Water", pond, {}, {});
    Add(L"Coverages", field, {}, {});
    Add(L"Forests", field, {}, {});
    Add(L"Barriers", track, {}, {});
    ASSERT_TRUE(versions->CommitChanges(false, L"Edits"));

    orv::StatComputer stats(versions.get(), nullptr);
    stats.Run();
    // One entry for each of the classes touched: railways, pipelines, water, coverages, forests
    // and barriers.
    ASSERT_EQ(stats.classStats.size(), 6u);
    const auto& rail = stats.classStats.at(L"Railways");
    EXPECT_EQ(rail.added, 1);
    EXPECT_EQ(rail.removed, 1);
    ExpectNear(rail.addedLength, Spatialite("ST_Length", track.wkt));
    ExpectNear(rail.removedLength, Spatialite("ST_Length", railWkt));
    EXPECT_EQ(rail.addedArea, 0.0);
    ASSERT_EQ(stats.railwayDetails.at(L"Railways").size(), 1u);
    EXPECT_EQ(stats.railwayDetails.at(L"Railways")[0].id, t);
    EXPECT_EQ(stats.railwayDetails.at(L"Railways")[0].first, 0.0);
    // The length goes into second, 100 + 33.5, while first stays at zero for a railway.
    ExpectNear(stats.railwayDetails.at(L"Railways")[0].second, 133.5);
    const auto& pipes = stats.classStats.at(L"Pipelines");
    ExpectNear(pipes.addedLength, Spatialite("ST_Length", pipe.wkt));
    ASSERT_EQ(stats.pipelineDetails.at(L"Pipelines").size(), 1u);
    EXPECT_EQ(stats.pipelineDetails.at(L"Pipelines")[0].id, p);
    ExpectNear(stats.classStats.at(L"Water").addedArea, Spatialite("ST_Area", pond.wkt));
    ExpectNear(stats.classStats.at(L"Coverages").addedArea, Spatialite("ST_Area", field.wkt));
    for (const wchar_t* counted : {L"Forests", L"Barriers"}) {
        const auto& c = stats.classStats.at(counted);
        EXPECT_EQ(c.added, 1);
        // Both objects have a shape that could be measured, so a zero sum shows that these classes
        // are counted and not measured.
        EXPECT_EQ(c.addedArea + c.addedLength + c.addedFloorSpace, 0.0);
    }
    EXPECT_TRUE(stats.buildingDetails.empty());
    EXPECT_TRUE(stats.roadDetails.empty());
}

TEST_F(ProposalCallbackTest, RowsBeforeALayoutChangeAreReadWithTheMergeBasesLayout) {
    ToProposal();
    {
        orv::DatabaseObject b(model, L"Buildings");
        b.setValue(orv::Building::_RoofHeight, 3.5);
        EXPECT_EQ(b.update(std::int64_t(std::stoll(Sql("SELECT min(_ID) FROM Buildings;")))), 1);
    }
    ASSERT_TRUE(versions->CommitChanges(false, L"Edit"));
    // The layout is changed while "master" is checked out. The versions are released and the model
    // closed first, because sqlite3 alters the file from outside and the model has to be opened
    // anew to see the added column.
    ASSERT_TRUE(versions->SwitchVersion(L"master", nullptr));
    versions.reset();
    model->Close();
    ASSERT_EQ(svtest::RunProcess(
                  {"sqlite3", file, "ALTER TABLE Buildings ADD COLUMN \"_Condition\" TEXT;"})
                  .exitCode,
              0);
    ASSERT_TRUE(model->Open(fdo::FromUtf8(file.c_str())));
    versions = model->Versions();
    ASSERT_TRUE(versions);
    bool upgraded = false;
    // The flag tells whether there was a layout change to take over. It must be true, or the rest
    // of the test would compare rows of one and the same layout.
    ASSERT_TRUE(versions->ApplySchemaChange(&upgraded));
    ASSERT_TRUE(upgraded);
    ASSERT_TRUE(versions->SwitchVersion(L"P1", nullptr));

    // The upgrade rewrote the buckets in the new layout: git's removed and added rows.
    const std::string folder = dir.sub("town.files");
    const std::string base = Output({"git", "-C", folder, "merge-base", "HEAD", "master"});
    // With -U0 git prints no context lines, so what remains is changed rows and headers. The first
    // 40 characters of the merge base are the commit id without its newline.
    const std::string diff = Output({"git", "-C", folder, "diff", "-U0", base.substr(0, 40), "HEAD",
                                     "--", "exploded/Buildings"});
    int removed = 0, added = 0;
    std::istringstream lines(diff);
    for (std::string line; std::getline(lines, line);) {
        // Rows start with a bracket, so "-[" and "+[" match rows but not the "---" and "+++" file
        // headers. The comparison yields 0 or 1, which is added to the count.
        removed += line.rfind("-[", 0) == 0;
        added += line.rfind("+[", 0) == 0;
    }
    // One building was edited, which alone would give a single removed row. More than one proves
    // that the change of layout really rewrote others.
    ASSERT_GT(removed, 1);
    orv::StatComputer stats(versions.get(), nullptr);
    stats.Run();
    EXPECT_EQ(stats.classStats.at(L"Buildings").removed, removed);
    EXPECT_EQ(stats.classStats.at(L"Buildings").added, added);
}

TEST_F(ProposalCallbackTest, NoMergeBaseReadsNothing) {
    ToProposal();
    Add(L"Buildings", Polygons({{0, 0, 10, 0, 10, 10, 0, 10, 0, 0}}), {}, {});
    ASSERT_TRUE(versions->CommitChanges(false, L"Edits"));
    // Without "master" there is no merge base: no statistic, no git diff.
    ASSERT_EQ(
        svtest::RunProcess({"git", "-C", dir.sub("town.files"), "branch", "-D", "master"}).exitCode,
        0);
    orv::StatComputer stats(versions.get(), nullptr);
    stats.Run();
    EXPECT_TRUE(stats.classStats.empty());
}

} // namespace proposal_callback_test
