// The import execution common to every importer, driven by a stand-in importer that writes a
// list of features: matching by external ID, removal of what the source lost, the version
// commit, the pause of tile generation, placement, and runs that fail, throw, stop or are
// cancelled.
#include "ImportRun.h"

#include "svcoreapi/Import/DataImportConfig.h"
#include "svcoreapi/Import/DataImporter.h"

#include "svcore/coordsys/CompositeTransform.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/PropertyBag.h"
#include "svdata/FgfWriter.h"
#include "svversions/DbVersions.h"

#include "linebuffer/RS_OutputStream.h"

#include "svtest/Cs2cs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace import_execution_test {

using namespace apitest;
using orv::api::DataImportConfig;
using orv::api::DataImporter;

namespace {

// One feature of the stand-in source: its external ID as text, as a number or none.
struct Item {
    std::wstring name;
    std::optional<std::wstring> text;
    std::optional<std::int64_t> number;
    orv::BBox<2, double> box;
};

Item ByText(const std::wstring& name, const std::wstring& external, double x) {
    return Item{name, external, std::nullopt, Box(x, 0, x + 5, 5)};
}
Item ByNumber(const std::wstring& name, std::int64_t external, double x) {
    return Item{name, std::nullopt, external, Box(x, 0, x + 5, 5)};
}
Item Unnamed(const std::wstring& name, double x) {
    return Item{name, std::nullopt, std::nullopt, Box(x, 0, x + 5, 5)};
}

// How the stand-in run ends, before the item at `at`.
enum class Ending { Complete, Fail, Throw, Stop, Cancel };

struct ListConfig;

class ListImporter : public DataImporter {
public:
    explicit ListImporter(ListConfig* config);
    orv::BBox<3, double> srcExtent() const override;
    using DataImporter::geoTransform;
    using DataImporter::setup;

protected:
    bool impl() override;

private:
    ListConfig* m_list;
};

// A source kind of the tests: its features are a list, its target the buildings.
struct ListConfig : DataImportConfig {
    explicit ListConfig(const orv::api::CoreCityModel* model) : DataImportConfig(model) {
        connectionString = L"list";
        targetClassName = L"Buildings";
        srcCSCode = L"UTM84-32N";
    }
    std::vector<Item> items;
    Ending ending = Ending::Complete;
    size_t at = 0;
    bool available = true;
    orv::BBox<3, double> extent;
    // Imported by the run itself after its own features.
    ListConfig* nested = nullptr;

    const wchar_t* providerGuid() const override { return L"TEST_LIST_CFG"; }
    const char* sourceTypeName() const override { return "List"; }
    int getGeoLocationCapabilities() const override { return 511; }
    bool sourceAvailable() const override { return available; }
    bool isFileBased() const override { return false; }
    void getSourceFiles(orv::IEnumerate<const wchar_t*>&) const override {}
    void setSourceFiles(orv::IEnumeration<std::wstring>&) override {}
    std::shared_ptr<ListImporter> importer() { return std::make_shared<ListImporter>(this); }

protected:
    void potentialTargetClassesImpl(orv::IEnumerate<const wchar_t*>& sink) const override {
        sink.Enumerate(L"Buildings");
    }
    std::shared_ptr<DataImporter> createImporter() const override {
        return std::make_shared<ListImporter>(const_cast<ListConfig*>(this));
    }
    void encode(orv::PropertyBag&) const override {}
    bool decode(const orv::PropertyBag&) override { return true; }
};

ListImporter::ListImporter(ListConfig* config) : DataImporter(config), m_list(config) {}

orv::BBox<3, double> ListImporter::srcExtent() const {
    return m_list->extent;
}

bool ListImporter::impl() {
    orv::CityObject target(m_config->database, m_config->targetClassName);
    for (size_t i = 0; i < m_list->items.size(); ++i) {
        if (i == m_list->at) {
            switch (m_list->ending) {
            case Ending::Fail:
                return false;
            case Ending::Throw:
                throw std::runtime_error("the source broke");
            case Ending::Stop:
                runStopped();
                return true;
            case Ending::Cancel:
                runCancelled();
                return true;
            case Ending::Complete:
                break;
            }
        }
        const Item& item = m_list->items[i];
        target.clearValues();
        target.setValue(orv::DatabaseObject::_Name, item.name);
        if (item.text)
            target.setExternalID(*item.text);
        if (item.number)
            target.setValue(orv::CityObject::_ExternalID, *item.number);
        orv::GeometryBuffer geometry(item.box);
        geoTransform(geometry);
        RS_BufferOutputStream fgf(128);
        geometry.ToAgf(fgf);
        target.setGeometry(fgf.data(), static_cast<int>(fgf.length()));
        commit(target);
    }
    if (m_list->nested && !m_list->nested->import(nullptr, nullptr, nullptr, nullptr))
        return false;
    return true;
}

struct Counts {
    std::uint64_t inserted = 0, updated = 0, removed = 0;
    orv::BBox<2, double> area;
    bool ok = false;
};

Counts Import(ListConfig& config) {
    Counts c;
    c.ok = config.import(&c.area, &c.inserted, &c.updated, &c.removed);
    return c;
}

std::vector<std::int64_t> Ids(const std::vector<Feature>& features) {
    std::vector<std::int64_t> ids;
    for (const Feature& f : features)
        ids.push_back(f.id);
    return ids;
}

class ImportExecutionTest : public ::testing::Test {
protected:
    FreshModel fresh;
    InstalledUpdater updater;
    CountingUpdater& counts() { return *updater.updater; }
};

} // namespace

TEST_F(ImportExecutionTest, MatchesByExternalIdAndRemovesWhatTheSourceLost) {
    ListConfig config(fresh.model.get());
    config.items = {ByText(L"A", L"a", 0), ByText(L"B", L"b", 10), ByText(L"C", L"42", 20)};
    Counts first = Import(config);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.inserted, 3u);
    EXPECT_EQ(first.updated, 0u);
    EXPECT_EQ(first.removed, 0u);
    EXPECT_EQ(first.area, Box(0, 0, 25, 5));
    const std::vector<Feature> before = fresh.features();
    ASSERT_EQ(before.size(), 3u);
    for (const Feature& f : before)
        EXPECT_EQ(f.source, config.guid);
    ASSERT_FALSE(fresh.history().empty());
    EXPECT_EQ(fresh.history().front(), "Commit imported data.");

    // The same source again: every feature updated in place.
    Counts again = Import(config);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.inserted, 0u);
    EXPECT_EQ(again.updated, 3u);
    EXPECT_EQ(again.removed, 0u);
    EXPECT_EQ(Ids(fresh.features()), Ids(before));

    // B is gone, C comes with its external ID as a number and a new name and place.
    config.items = {ByText(L"A", L"a", 0), ByNumber(L"C2", 42, 100)};
    Counts lost = Import(config);
    ASSERT_TRUE(lost.ok);
    EXPECT_EQ(lost.inserted, 0u);
    EXPECT_EQ(lost.updated, 2u);
    EXPECT_EQ(lost.removed, 1u);
    // The old and the new extents: B's and C's old boxes and C's new one.
    EXPECT_EQ(lost.area, Box(0, 0, 105, 5));
    const std::vector<Feature> after = fresh.features();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].id, before[0].id);
    EXPECT_EQ(after[1].id, before[2].id);
    EXPECT_EQ(after[1].name, L"C2");
    EXPECT_EQ(after[1].external, L"42");
    EXPECT_EQ(after[1].source, config.guid);

    EXPECT_EQ(fresh.history()[0], "Commit imported data.");
    EXPECT_EQ(fresh.history()[1], "Commit imported data.");
    EXPECT_EQ(fresh.history()[2], "Commit imported data.");
    // One pause per import, waiting for running tile tasks, each resumed.
    EXPECT_EQ(counts().pauses, 3);
    EXPECT_EQ(counts().joins, 3);
    EXPECT_EQ(counts().resumes, 3);
    EXPECT_EQ(counts().refreshes, 0);
}

TEST_F(ImportExecutionTest, MissingAndSharedExternalIds) {
    ListConfig config(fresh.model.get());
    config.items = {Unnamed(L"N", 0), ByText(L"D1", L"d", 10), ByText(L"D2", L"d", 20)};
    ASSERT_TRUE(Import(config).ok);
    const std::vector<Feature> before = fresh.features();
    ASSERT_EQ(before.size(), 3u);

    // A feature without external ID is always new (the old one goes); the first "d" takes
    // both old "d" features, the second finds none left and is new.
    config.items = {Unnamed(L"N", 0), ByText(L"D", L"d", 10), ByText(L"E", L"d", 30)};
    Counts c = Import(config);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.inserted, 2u);
    EXPECT_EQ(c.updated, 2u);
    EXPECT_EQ(c.removed, 1u);
    const std::vector<Feature> after = fresh.features();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0].id, before[1].id);
    EXPECT_EQ(after[0].name, L"D");
    EXPECT_EQ(after[1].id, before[2].id);
    EXPECT_EQ(after[1].name, L"D");
    EXPECT_GT(after[2].id, before[2].id);
    EXPECT_EQ(after[2].name, L"N");
    EXPECT_EQ(after[3].name, L"E");
}

TEST_F(ImportExecutionTest, FailedThrownAndCancelledRunsLeaveTheModelAsItWas) {
    ListConfig config(fresh.model.get());
    config.items = {ByText(L"A", L"a", 0), ByText(L"B", L"b", 10), ByText(L"C", L"c", 20)};
    ASSERT_TRUE(Import(config).ok);
    // A side file of the earlier import.
    const std::string resources = orv::W2A_SLOW(config.getAbsResourcePath());
    std::filesystem::create_directories(resources);
    svtest::WriteText(resources + "model.sff", "side file");
    const std::string model = fresh.dump();
    const size_t commits = fresh.history().size();
    const std::wstring date = config.dateOfImport;

    // Each run changes A and adds D before it ends.
    config.items = {ByText(L"A2", L"a", 50), ByText(L"D", L"d", 60), ByText(L"B", L"b", 10)};
    config.at = 2;
    for (Ending ending : {Ending::Fail, Ending::Throw, Ending::Cancel}) {
        SCOPED_TRACE(static_cast<int>(ending));
        config.ending = ending;
        auto importer = config.importer();
        if (ending == Ending::Throw)
            EXPECT_THROW(importer->execute(), std::runtime_error);
        else
            EXPECT_FALSE(importer->execute());
        EXPECT_EQ(importer->cancelled(), ending == Ending::Cancel);
        EXPECT_EQ(importer->inserted(), 0u);
        EXPECT_EQ(importer->updated(), 0u);
        EXPECT_EQ(fresh.dump(), model);
        EXPECT_EQ(fresh.history().size(), commits);
        EXPECT_EQ(svtest::ReadText(resources + "model.sff"), "side file");
        EXPECT_EQ(counts().depth, 0);
    }
    // Through the configuration: no date of import is stored.
    config.ending = Ending::Fail;
    EXPECT_FALSE(Import(config).ok);
    EXPECT_EQ(config.dateOfImport, date);
    EXPECT_EQ(counts().pauses, counts().resumes);

    // A run that is kept starts without the side files of the one before.
    config.ending = Ending::Complete;
    ASSERT_TRUE(Import(config).ok);
    EXPECT_FALSE(std::filesystem::exists(resources + "model.sff"));
    EXPECT_FALSE(std::filesystem::exists(resources.substr(0, resources.size() - 1) + ".previous"));
}

TEST_F(ImportExecutionTest, StoppedRunKeepsTheFeaturesItDidNotReach) {
    ListConfig config(fresh.model.get());
    config.items = {ByText(L"A", L"a", 0), ByText(L"B", L"b", 10), ByText(L"C", L"c", 20)};
    ASSERT_TRUE(Import(config).ok);
    const size_t commits = fresh.history().size();

    config.items = {ByText(L"A2", L"a", 0), ByText(L"B2", L"b", 10), ByText(L"C2", L"c", 20)};
    config.ending = Ending::Stop;
    config.at = 1;
    Counts c = Import(config);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.updated, 1u);
    EXPECT_EQ(c.removed, 0u);
    const std::vector<Feature> after = fresh.features();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].name, L"A2");
    EXPECT_EQ(after[1].name, L"B");
    EXPECT_EQ(after[2].name, L"C");
    for (const Feature& f : after)
        EXPECT_EQ(f.source, config.guid);
    EXPECT_EQ(fresh.history().size(), commits + 1);

    // Another source's import into the same class later removes none of them.
    ListConfig other(fresh.model.get());
    other.items = {ByText(L"X", L"x", 40)};
    ASSERT_TRUE(Import(other).ok);
    EXPECT_EQ(fresh.features().size(), 4u);
}

TEST_F(ImportExecutionTest, RefusedRunsTouchNothing) {
    ListConfig config(fresh.model.get());
    config.items = {ByText(L"A", L"a", 0)};
    config.save();
    const std::string model = fresh.dump();
    {
        LogCapture log;
        config.available = false;
        EXPECT_FALSE(config.importer()->execute());
        EXPECT_TRUE(log.contains("ERROR Failed to access source data. Aborting import."));
        config.available = true;
    }
    {
        // An anchor with an empty source extent: no placement, no message.
        LogCapture log;
        config.srcCSCode = L"XY-M";
        config.posCSCode = L"UTM84-32N";
        config.position = orv::Vec3d(1000, 2000, NAN);
        config.anchorType = orv::Center2D;
        EXPECT_FALSE(config.importer()->execute());
        EXPECT_TRUE(log.lines().empty());
    }
    EXPECT_EQ(counts().pauses, 0);
    EXPECT_EQ(fresh.dump(), model);
}

TEST_F(ImportExecutionTest, ModelWithoutVersionsFailsCleanly) {
    // A model opened while no versioning is installed has no versions object.
    const std::wstring path = fresh.wpath("fresh.sqlite");
    fresh.model.reset();
    orv::Database::SetVersionsFactory(nullptr);
    std::shared_ptr<orv::api::CoreCityModel> reopened =
        fresh.installation.app->openCityModel(path.c_str(), nullptr);
    ASSERT_TRUE(reopened);
    ListConfig config(reopened.get());
    config.items = {ByText(L"A", L"a", 0)};
    config.save();
    const std::string model = fresh.dump();
    LogCapture log;
    EXPECT_FALSE(Import(config).ok);
    orv::RegisterDatabaseVersions();
    EXPECT_TRUE(log.contains("ERROR the model has no versions"));
    EXPECT_EQ(fresh.dump(), model);
    EXPECT_EQ(counts().pauses, counts().resumes);
}

// A version commit that fails (here: another git holds the repository's index) fails the import
// with the reason; the imported rows stay in the model, and the next commit records them.
TEST_F(ImportExecutionTest, AFailedVersionCommitFailsTheImport) {
    ListConfig config(fresh.model.get());
    config.name = L"houses";
    config.items = {ByText(L"A", L"a", 0), ByText(L"B", L"b", 10)};
    const std::vector<std::string> history = fresh.history();
    const std::string lock = fresh.filesFolder() + "/.git/index.lock";
    svtest::WriteText(lock, "");
    Counts run;
    {
        LogCapture log;
        run = Import(config);
        bool named = false;
        for (const std::string& line : log.lines())
            named = named || line.rfind("ERROR The data of houses was imported into the model, "
                                        "but its version could not be committed: Git ",
                                        0) == 0;
        EXPECT_TRUE(named) << ::testing::PrintToString(log.lines());
    }
    std::filesystem::remove(lock);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(config.getDateOfImport(), nullptr);
    EXPECT_EQ(fresh.history(), history);
    const std::vector<Feature> kept = fresh.features();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].source, config.guid);
    EXPECT_EQ(counts().pauses, counts().resumes);

    // The next commit carries the rows.
    ASSERT_TRUE(fresh.db()->Versions()->CommitChanges(false, L"Later."));
    ASSERT_EQ(fresh.history().size(), history.size() + 1);
    EXPECT_EQ(fresh.history().front(), "Later.");
    const std::string shown =
        svtest::RunProcess({"git", "-C", fresh.filesFolder(), "show", "--stat", "HEAD"}).out;
    EXPECT_NE(shown.find("Buildings"), std::string::npos) << shown;
}

// An import writes nothing to standard error: the version library's commands go to the log,
// at DEBUG.
TEST_F(ImportExecutionTest, AnImportWritesNothingToStandardError) {
    ListConfig config(fresh.model.get());
    config.items = {ByText(L"A", L"a", 0)};
    std::string written;
    bool ok = false;
    LogCapture log(log4cplus::DEBUG_LOG_LEVEL);
    {
        StderrCapture capture;
        ok = Import(config).ok;
        written = capture.text();
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(written, "");
    EXPECT_TRUE(log.contains("cmd: git")) << ::testing::PrintToString(log.lines());
}

TEST_F(ImportExecutionTest, ImportInsideAnImportOnOneThread) {
    ListConfig inner(fresh.model.get());
    inner.items = {ByText(L"I", L"i", 100)};
    ListConfig outer(fresh.model.get());
    outer.items = {ByText(L"O", L"o", 0)};
    outer.nested = &inner;
    const size_t commits = fresh.history().size();
    ASSERT_TRUE(Import(outer).ok);
    EXPECT_EQ(fresh.features().size(), 2u);
    EXPECT_EQ(fresh.history().size(), commits + 1);
    EXPECT_EQ(counts().deepest, 2);
    EXPECT_EQ(counts().depth, 0);
}

TEST_F(ImportExecutionTest, Placement) {
    const double nan = std::nan("");
    struct Case {
        const char* what;
        const wchar_t* source;
        orv::AnchorType anchor;
        orv::Vec3d position, offset, rotation, scaling, in, out;
    } cases[] = {
        // The 2D centre at the lowest Z goes to the position; no Z position: Z 0.
        {"centre 2D",
         L"XY-M",
         orv::Center2D,
         {1000, 2000, nan},
         {0, 0, 0},
         {0, 0, 0},
         {1, 1, 1},
         {5, 10, 0},
         {1000, 2000, 0}},
        {"centre 3D",
         L"XY-M",
         orv::Center3D,
         {1000, 2000, 7},
         {0, 0, 0},
         {0, 0, 0},
         {1, 1, 1},
         {5, 10, 2.5},
         {1000, 2000, 7}},
        {"lower left front, scaled",
         L"XY-M",
         orv::LowerLeftFront,
         {1000, 2000, 0},
         {1, 1, 0},
         {0, 0, 0},
         {2, 3, 1},
         {1, 1, 0},
         {1003, 2004, 0}},
        // Counter-clockwise seen from above.
        {"rotation 90",
         L"XY-M",
         orv::LocalOrigin,
         {0, 0, nan},
         {0, 0, 0},
         {0, 0, 90},
         {1, 1, 1},
         {1, 0, 0},
         {0, 1, 0}},
        // US survey feet (1200/3937 m) are scaled to metres.
        {"feet",
         L"XY-FT",
         orv::LocalOrigin,
         {500, 600, nan},
         {0, 0, 0},
         {0, 0, 0},
         {1, 1, 1},
         {10, 0, 0},
         {500 + 12000.0 / 3937.0, 600, 0}},
        // Georeferenced: offset first, then Z scaled.
        {"georeferenced",
         L"UTM84-32N",
         orv::LocalOrigin,
         {nan, nan, nan},
         {0, 0, 1},
         {0, 0, 0},
         {1, 1, 2},
         {0, 0, 3},
         {0, 0, 8}},
    };
    ListConfig config(fresh.model.get());
    config.extent = orv::BBox<3, double>(orv::Vec3d(0, 0, 0), orv::Vec3d(10, 20, 5));
    config.posCSCode = L"UTM84-32N";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        config.srcCSCode = c.source;
        config.anchorType = c.anchor;
        config.position = c.position;
        config.offset = c.offset;
        config.rotation = c.rotation;
        config.scaling = c.scaling;
        auto importer = config.importer();
        ASSERT_TRUE(importer->setup());
        orv::GeometryBuffer point(8, FdoDimensionality_Z, false);
        point.SetGeometryType(1);
        point.MoveTo(c.in);
        importer->geoTransform(point);
        const orv::Vec3d p = point.GetPoint(0);
        EXPECT_NEAR(p[0], c.out[0], 1e-6);
        EXPECT_NEAR(p[1], c.out[1], 1e-6);
        EXPECT_NEAR(p[2], c.out[2], 1e-6);
    }
}

TEST_F(ImportExecutionTest, PlacementAtAGeographicPosition) {
    // A local source placed at 9 E 48 N: the position goes through the best-fitting UTM zone
    // (32N, the model's), where the source's metres are laid out.
    ListConfig config(fresh.model.get());
    config.srcCSCode = L"XY-M";
    config.posCSCode = L"LL84";
    config.position = orv::Vec3d(9.0, 48.0, std::nan(""));
    auto importer = config.importer();
    ASSERT_TRUE(importer->setup());
    const std::vector<svtest::XY> reference =
        svtest::RunCs2cs("EPSG:4326", "EPSG:32632", {{9.0, 48.0}}, true);
    ASSERT_EQ(reference.size(), 1u);
    for (double dx : {0.0, 250.0}) {
        orv::GeometryBuffer point(8, FdoDimensionality_XY, false);
        point.SetGeometryType(1);
        point.MoveTo(dx, 100.0, 0.0);
        importer->geoTransform(point);
        EXPECT_NEAR(point.GetPoint(0)[0], reference[0].x + dx, 1e-3);
        EXPECT_NEAR(point.GetPoint(0)[1], reference[0].y + 100.0, 1e-3);
    }
}

} // namespace import_execution_test
