// Vector imports end to end: shapefiles made by GDAL's own tool, read through the "OSGeo.SHP"
// provider, mapped by the built-in mapper or by stand-in mappers, transformed into the model
// (checked against PROJ's cs2cs) and committed as versions.
#include "ImportRun.h"

#include "svcoreapi/Import/BaseFdoDataImporter.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svcoreapi/Import/IPropertyMapping.h"
#include "svcoreapi/Import/PropertyMappingRegistry.h"

#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Progress.h"
#include "svdata/CityObject.h"

#include "featuredb/Row.h"
#include "featuredb/Table.h"
#include "featuredb/TableDef.h"
#include "linebuffer/RS_OutputStream.h"

#include "svtest/Cs2cs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fdo_import_test {

using namespace apitest;
using orv::api::FdoDataImportConfig;

namespace {

// Five houses around 9 E 48 N; "height" in feet.
const char* const kHouses = "WKT,name,height\n"
                            "\"POLYGON((9.000 48.000,9.001 48.000,9.001 48.001,9.000 48.001,"
                            "9.000 48.000))\",House 0,10\n"
                            "\"POLYGON((9.002 48.000,9.003 48.000,9.003 48.001,9.002 48.001,"
                            "9.002 48.000))\",House 1,20\n"
                            "\"POLYGON((9.004 48.000,9.005 48.000,9.005 48.001,9.004 48.001,"
                            "9.004 48.000))\",House 2,30\n"
                            "\"POLYGON((9.006 48.000,9.007 48.000,9.007 48.001,9.006 48.001,"
                            "9.006 48.000))\",House 3,40\n"
                            "\"POLYGON((9.008 48.000,9.009 48.000,9.009 48.001,9.008 48.001,"
                            "9.008 48.000))\",House 4,50\n";

std::wstring Wide(const std::string& text) {
    return svtest::WidenUtf8(text);
}

// A configuration of the shapefile's one class into the buildings, mapped by the table.
void Configure(FdoDataImportConfig& config, const std::string& shp, const std::wstring& cls) {
    config.sourceFdoProviderName = L"OSGeo.SHP";
    config.connectionString = L"DefaultFileLocation=\"" + Wide(shp) + L"\";";
    config.sourceFdoFeatureClassName = L"Default:" + cls;
    config.srcCSCode = L"LL84";
    config.targetClassName = L"Buildings";
    config.propertyMappings[orv::CityObject::_ExternalID].setAttribute(L"FeatId");
    config.propertyMappings[orv::DatabaseObject::_Name].expression = L"name";
}

std::vector<orv::Vec3d> Points(const std::vector<unsigned char>& fgf) {
    orv::GeometryBuffer g(8);
    g.LoadFromAgf(fgf.data(), static_cast<unsigned>(fgf.size()));
    std::vector<orv::Vec3d> points;
    for (int i = 0; i < g.point_count(); ++i)
        points.push_back(g.GetPoint(i));
    return points;
}

double HeightOf(const FreshModel& fresh, std::int64_t id) {
    orv::Building b(fresh.db());
    b.queryAndRead(id);
    return b.isNull(orv::Building::_Height) ? std::nan("") : b.getHeight();
}

// What a stand-in mapper does; one behaviour at a time, installed by the test.
struct Behaviour {
    std::function<bool(int row, const fdo::Row* source, fdo::Row* target)> map;
    std::function<bool(int row)> stop;
    bool prepares = true;
    bool finishes = true;
    int prepared = 0, mapped = 0, finished = 0;
};
Behaviour* g_behaviour = nullptr;

class StandInMapper : public orv::api::IPropertyMapping {
public:
    bool prepare(const FdoDataImportConfig*, const orv::SchemaInfo&, fdo::Table*,
                 fdo::Row*) override {
        ++g_behaviour->prepared;
        return g_behaviour->prepares;
    }
    bool mapRow(const fdo::Row* source, fdo::Row* target) override {
        const int row = g_behaviour->mapped++;
        return !g_behaviour->map || g_behaviour->map(row, source, target);
    }
    bool stopRequested() override {
        return g_behaviour->stop && g_behaviour->stop(g_behaviour->mapped - 1);
    }
    bool finish(fdo::Table*, fdo::Row*) override {
        ++g_behaviour->finished;
        return g_behaviour->finishes;
    }
};

std::shared_ptr<orv::api::IPropertyMapping> MakeStandIn() {
    return std::make_shared<StandInMapper>();
}

// A stand-in mapper for the life of the object; the built-in one afterwards.
class InstalledMapper {
public:
    InstalledMapper() {
        g_behaviour = &behaviour;
        orv::api::PropertyMappingRegistry::RegisterMapper(&MakeStandIn);
    }
    ~InstalledMapper() {
        orv::api::PropertyMappingRegistry::RegisterMapper(
            &orv::api::PropertyMappingRegistry::CreateTableMapper);
        g_behaviour = nullptr;
    }
    Behaviour behaviour;
};

void SetText(fdo::Row* row, const wchar_t* column, const std::wstring& text) {
    (*row)[column].Reset(text.c_str(), true);
}

class FdoImportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(MakeShapefile(shp(), kHouses, {"-a_srs", "EPSG:4326"})); }
    std::string shp() const { return fresh.path("houses.shp"); }
    std::vector<Feature> ours(const FdoDataImportConfig& config) const {
        std::vector<Feature> out;
        for (const Feature& f : fresh.features())
            if (f.source == config.guid)
                out.push_back(f);
        return out;
    }

    FreshModel fresh;
    InstalledUpdater updater;
};

} // namespace

TEST_F(FdoImportTest, ShapefileImportsUpdatesAndLosesFeatures) {
    FdoDataImportConfig config(fresh.model.get());
    Configure(config, shp(), L"houses");
    config.propertyMappings[orv::Building::_Height].expression = L"height";
    config.propertyMappings[orv::Building::_Height].unit = orv::Feet;
    std::uint64_t inserted = 0, updated = 0, removed = 0;
    ASSERT_TRUE(config.import(nullptr, &inserted, &updated, &removed));
    EXPECT_EQ(inserted, 5u);
    const std::vector<Feature> first = fresh.features();
    ASSERT_EQ(first.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(first[i].name, L"House " + std::to_wstring(i));
        EXPECT_EQ(first[i].external, std::to_wstring(i));
        EXPECT_NEAR(HeightOf(fresh, first[i].id), 10.0 * (i + 1) * 0.3048, 1e-9);
    }
    // The corners in the model's UTM zone, as PROJ puts them.
    const std::vector<svtest::XY> corners = svtest::RunCs2cs(
        "EPSG:4326", "EPSG:32632",
        {{9.002, 48.000}, {9.003, 48.000}, {9.003, 48.001}, {9.002, 48.001}}, true);
    ASSERT_EQ(corners.size(), 4u);
    const std::vector<orv::Vec3d> stored = Points(first[1].geometry);
    ASSERT_EQ(stored.size(), 5u);
    for (const svtest::XY& corner : corners) {
        bool found = false;
        for (const orv::Vec3d& p : stored)
            found = found || (std::abs(p[0] - corner.x) < 1e-4 && std::abs(p[1] - corner.y) < 1e-4);
        EXPECT_TRUE(found) << corner.x << " " << corner.y;
    }

    // Again: the same five, with the same ids.
    ASSERT_TRUE(config.import(nullptr, &inserted, &updated, &removed));
    EXPECT_EQ(inserted, 0u);
    EXPECT_EQ(updated, 5u);
    EXPECT_EQ(removed, 0u);
    const std::vector<Feature> second = fresh.features();
    ASSERT_EQ(second.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(second[i].id, first[i].id);

    // The last house is gone from the source.
    std::string fewer = kHouses;
    fewer = fewer.substr(0, fewer.rfind("\"POLYGON"));
    ASSERT_TRUE(MakeShapefile(shp(), fewer, {"-a_srs", "EPSG:4326"}));
    ASSERT_TRUE(config.import(nullptr, &inserted, &updated, &removed));
    EXPECT_EQ(updated, 4u);
    EXPECT_EQ(removed, 1u);
    EXPECT_EQ(fresh.features().size(), 4u);

    const std::vector<std::string> history = fresh.history();
    ASSERT_GE(history.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(history[i], "Commit imported data.");
    EXPECT_EQ(updater.updater->pauses, 3);
    EXPECT_EQ(updater.updater->resumes, 3);
}

// The area a run reports holds the features it wrote and those of the previous run it
// replaced or removed, in the model's coordinates (as PROJ puts the corners there).
TEST_F(FdoImportTest, TheAffectedAreaHoldsWhatTheRunWroteAndWhatItReplaced) {
    auto box = [](const std::vector<svtest::XY>& lonLat) {
        const std::vector<svtest::XY> utm =
            svtest::RunCs2cs("EPSG:4326", "EPSG:32632", lonLat, true);
        orv::BBox<2, double> out;
        for (const svtest::XY& p : utm)
            out.extend(orv::Vec2d(p.x, p.y));
        return out;
    };
    auto expectBox = [](const orv::BBox<2, double>& got, const orv::BBox<2, double>& want) {
        ASSERT_TRUE(got.isValid());
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(got.minimum()[k], want.minimum()[k], 1e-4) << k;
            EXPECT_NEAR(got.maximum()[k], want.maximum()[k], 1e-4) << k;
        }
    };
    // The corners of the houses `first` to `last`, and of house 0 moved west and north.
    auto houses = [](int first, int last, std::vector<svtest::XY> more = {}) {
        for (int i = first; i <= last; ++i)
            for (double dx : {0.0, 0.001})
                for (double y : {48.000, 48.001})
                    more.push_back({9.000 + 0.002 * i + dx, y});
        return more;
    };
    const std::vector<svtest::XY> movedHouse = {
        {8.990, 48.002}, {8.991, 48.002}, {8.991, 48.003}, {8.990, 48.003}};
    FdoDataImportConfig config(fresh.model.get());
    Configure(config, shp(), L"houses");
    orv::BBox<2, double> affected;
    ASSERT_TRUE(config.import(&affected, nullptr, nullptr, nullptr));
    expectBox(affected, box(houses(0, 4)));

    // House 0 moves west and further north, house 4 is gone: the area covers where house 0 was
    // and is, and where house 4 was.
    std::string moved = kHouses;
    moved.replace(moved.find("9.000 48.000,9.001 48.000,9.001 48.001,9.000 48.001,9.000 48.000"),
                  64, "8.990 48.002,8.991 48.002,8.991 48.003,8.990 48.003,8.990 48.002");
    moved = moved.substr(0, moved.rfind("\"POLYGON"));
    ASSERT_TRUE(MakeShapefile(shp(), moved, {"-a_srs", "EPSG:4326"}));
    std::uint64_t updated = 0, removed = 0;
    ASSERT_TRUE(config.import(&affected, nullptr, &updated, &removed));
    EXPECT_EQ(updated, 4u);
    EXPECT_EQ(removed, 1u);
    expectBox(affected, box(houses(0, 4, movedHouse)));
    // The database's own measure of what this source holds now agrees.
    const orv::BBox<2, double> now = config.queryExtent();
    expectBox(now, box(houses(1, 3, movedHouse)));
}

// Every new feature carries the model's modification stamp: the text the model's own trigger
// writes (UTC to the second, stored as text), whether the trigger or the import wrote it. A
// model without that trigger keeps the stamp empty, and a stamp the mapping gives is kept.
TEST_F(FdoImportTest, NewFeaturesCarryTheModelsStamp) {
    // The time as the file's own SQL writes it, from the sqlite3 tool.
    auto utcNow = [] {
        std::string text =
            svtest::RunProcess(
                {"sqlite3", ":memory:", "SELECT strftime('%Y-%m-%d %H:%M:%S','now');"})
                .out;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    };
    const struct {
        const char* name;
        bool withoutTrigger;
        const wchar_t* mapped;
    } cases[] = {
        {"stamped", false, nullptr},
        {"model without the trigger", true, nullptr},
        {"mapped", false, L"'2001-02-03 04:05:06'"},
    };
    // The fixture's model and shapefile serve the first case; each further case has a fresh
    // model of its own and reads the same shapefile, which an import leaves as it was.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<FreshModel> own;
        if (&k != &cases[0])
            own = std::make_unique<FreshModel>();
        FreshModel& model = own ? *own : fresh;
        if (k.withoutTrigger) {
            ASSERT_EQ(svtest::RunProcess(
                          {"sqlite3", model.file(), "DROP TRIGGER \"__Buildings_stamp_insert\";"})
                          .exitCode,
                      0);
        }
        FdoDataImportConfig config(model.model.get());
        Configure(config, shp(), L"houses");
        if (k.mapped)
            config.propertyMappings[orv::CityObject::_ModifiedDateTime].expression = k.mapped;
        const std::string before = utcNow();
        std::uint64_t inserted = 0;
        ASSERT_TRUE(config.import(nullptr, &inserted, nullptr, nullptr));
        EXPECT_EQ(inserted, 5u);
        const std::string after = utcNow();
        std::istringstream out(
            svtest::RunProcess({"sqlite3", "-readonly", model.file(),
                                "SELECT typeof(_ModifiedDateTime), _ModifiedDateTime FROM "
                                "Buildings ORDER BY _ID;"})
                .out);
        std::vector<std::string> stamps;
        for (std::string line; std::getline(out, line);)
            stamps.push_back(line);
        ASSERT_EQ(stamps.size(), 5u);
        for (const std::string& line : stamps) {
            if (k.withoutTrigger) {
                EXPECT_EQ(line, "null|");
            } else if (k.mapped) {
                EXPECT_EQ(line, "text|2001-02-03 04:05:06");
            } else {
                ASSERT_EQ(line.size(), 24u) << line;
                EXPECT_EQ(line.substr(0, 5), "text|");
                const std::string stamp = line.substr(5);
                EXPECT_TRUE(stamp[4] == '-' && stamp[7] == '-' && stamp[10] == ' ' &&
                            stamp[13] == ':' && stamp[16] == ':')
                    << stamp;
                EXPECT_GE(stamp, before);
                EXPECT_LE(stamp, after);
            }
        }
    }
}

TEST_F(FdoImportTest, SourceTextArrivesAsUnicode) {
    const std::string names = "WKT,name\n"
                              "\"POINT(9 48)\",Müller Straße €\n"
                              "\"POINT(9.001 48)\",'); DROP TABLE Buildings; --\n";
    // Code page 1252 as a language driver id (0x03) and no .cpg beside the table.
    const std::string cp = fresh.path("cp.shp");
    ASSERT_TRUE(MakeShapefile(cp, names, {"-a_srs", "EPSG:4326", "-lco", "ENCODING=CP1252"}));
    std::remove(fresh.path("cp.cpg").c_str());
    {
        std::fstream dbf(fresh.path("cp.dbf"), std::ios::in | std::ios::out | std::ios::binary);
        dbf.seekp(29);
        dbf.put('\x03');
    }
    ASSERT_NE(svtest::ReadText(fresh.path("cp.dbf"))
                  .find("M\xfcller Stra\xdf"
                        "e \x80"),
              std::string::npos);
    // UTF-8 with a .cpg, and a character beyond the 16-bit range.
    const std::string utf8 = fresh.path("utf8.shp");
    ASSERT_TRUE(MakeShapefile(utf8, "WKT,name\n\"POINT(9 48)\",Kreuzung \xf0\x9d\x84\x9e\n",
                              {"-a_srs", "EPSG:4326", "-lco", "ENCODING=UTF-8"}));
    ASSERT_EQ(svtest::ReadText(fresh.path("utf8.cpg")).substr(0, 5), "UTF-8");

    struct Case {
        std::string shp;
        std::wstring cls;
        std::vector<std::wstring> names;
    } cases[] = {{cp, L"cp", {L"M\u00fcller Stra\u00dfe \u20ac", L"'); DROP TABLE Buildings; --"}},
                 {utf8, L"utf8", {L"Kreuzung \U0001D11E"}}};
    for (const Case& c : cases) {
        FdoDataImportConfig config(fresh.model.get());
        Configure(config, c.shp, c.cls);
        config.targetClassName = L"CityFurniture";
        ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
        std::vector<std::wstring> stored;
        for (const Feature& f : fresh.features(L"CityFurniture"))
            if (f.source == config.guid)
                stored.push_back(f.name);
        EXPECT_EQ(stored, c.names);
    }
    // The hostile text stayed text: the buildings are still there.
    EXPECT_TRUE(orv::Building(fresh.db()).isValid());
    EXPECT_NE(fresh.dump().find("\"Buildings\" (\"_ID\""), std::string::npos);
}

TEST_F(FdoImportTest, BuiltInMapperUnitsAndRefusals) {
    FdoDataImportConfig config(fresh.model.get());
    Configure(config, shp(), L"houses");
    // Texts that are numbers take the unit too; an attribute the class lacks is left out.
    config.propertyMappings[orv::Building::_Height] = {};
    config.propertyMappings[orv::Building::_Height].expression = L"height * 2";
    config.propertyMappings[orv::Building::_Height].unit = orv::Centimeters;
    config.propertyMappings[orv::Building::_RoofHeight].expression = L"height";
    config.propertyMappings[orv::Building::_RoofHeight].unit = orv::Kilometers;
    config.propertyMappings[L"_NoSuchAttribute"].expression = L"name";
    {
        LogCapture log;
        ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
        EXPECT_TRUE(log.contains("WARN the class Buildings has no attribute _NoSuchAttribute"));
    }
    const std::vector<Feature> houses = ours(config);
    ASSERT_EQ(houses.size(), 5u);
    EXPECT_NEAR(HeightOf(fresh, houses[2].id), 0.6, 1e-12);
    orv::Building b(fresh.db());
    b.queryAndRead(houses[2].id);
    EXPECT_DOUBLE_EQ(b.getRoofHeight(), 30000.0);

    // Expressions that do not parse or name no column, and configurations with a script of
    // their own: the import fails and changes nothing.
    const std::string model = fresh.dump();
    struct Case {
        const wchar_t* expression;
        const wchar_t* script;
        const char* message;
    } cases[] = {{L"height >>> 2", L"", "ERROR the mapping of _Height cannot be used"},
                 {L"nosuchcolumn", L"", "ERROR the mapping of _Height cannot be used"},
                 {L"height", L"function Process(src, trg) {}", "needs the script engine"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(orv::W2A_SLOW(c.expression));
        config.propertyMappings[orv::Building::_Height].expression = c.expression;
        config.propertyMappingJavaScript = c.script;
        LogCapture log;
        EXPECT_FALSE(config.import(nullptr, nullptr, nullptr, nullptr));
        EXPECT_TRUE(log.contains(c.message));
        EXPECT_EQ(fresh.dump(), model);
    }
}

TEST_F(FdoImportTest, StandInMappersAndTheTargetRow) {
    InstalledMapper mapper;
    FdoDataImportConfig config(fresh.model.get());
    Configure(config, shp(), L"houses");
    // House 0 writes a height, the others none; house 1 names itself by external ID; house 2
    // leaves the external ID null; house 3 is skipped; house 4 brings its own geometry.
    mapper.behaviour.map = [](int row, const fdo::Row* source, fdo::Row* target) {
        SetText(target, orv::DatabaseObject::_Name, (*source)[L"name"].AsString());
        if (row == 0)
            (*target)[orv::Building::_Height].Reset(7.0);
        if (row == 1)
            SetText(target, orv::CityObject::_ExternalID, L"own");
        if (row == 2)
            (*target)[orv::CityObject::_ExternalID].Reset();
        if (row == 4) {
            orv::GeometryBuffer square(
                orv::BBox<2, double>(orv::Vec2d(9.1, 48.1), orv::Vec2d(9.101, 48.101)));
            RS_BufferOutputStream fgf(128);
            square.ToAgf(fgf);
            (*target)[orv::DatabaseObject::_Geometry].Reset(fgf.data(),
                                                            static_cast<int>(fgf.length()), true);
        }
        return row != 3;
    };
    ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(mapper.behaviour.prepared, 1);
    EXPECT_EQ(mapper.behaviour.mapped, 5);
    EXPECT_EQ(mapper.behaviour.finished, 1);
    const std::vector<Feature> houses = ours(config);
    ASSERT_EQ(houses.size(), 4u);
    EXPECT_EQ(HeightOf(fresh, houses[0].id), 7.0);
    // No value of one row reaches the next.
    EXPECT_TRUE(std::isnan(HeightOf(fresh, houses[1].id)));
    EXPECT_EQ(houses[1].external, L"own");
    EXPECT_EQ(houses[2].external, L"2");
    EXPECT_TRUE(houses[0].external.empty()); // left undefined: no identity either
    EXPECT_EQ(houses[3].name, L"House 4");
    const std::vector<svtest::XY> corner =
        svtest::RunCs2cs("EPSG:4326", "EPSG:32632", {{9.1, 48.1}}, true);
    ASSERT_EQ(corner.size(), 1u);
    bool found = false;
    for (const orv::Vec3d& p : Points(houses[3].geometry))
        found =
            found || (std::abs(p[0] - corner[0].x) < 1e-4 && std::abs(p[1] - corner[0].y) < 1e-4);
    EXPECT_TRUE(found);

    // Skipping house 1 now removes its feature; the rest are updated in place.
    mapper.behaviour.mapped = 0;
    mapper.behaviour.map = [](int row, const fdo::Row*, fdo::Row* target) {
        if (row == 1)
            SetText(target, orv::CityObject::_ExternalID, L"own");
        if (row == 2)
            (*target)[orv::CityObject::_ExternalID].Reset();
        return row != 1;
    };
    std::uint64_t inserted = 0, updated = 0, removed = 0;
    ASSERT_TRUE(config.import(nullptr, &inserted, &updated, &removed));
    // Houses 0, 3 and 4 come without external ID: new each time, the old ones of 0 and 4 go;
    // house 1's feature goes since the run skipped it.
    EXPECT_EQ(updated, 1u);
    EXPECT_EQ(inserted, 3u);
    EXPECT_EQ(removed, 3u);
    const std::vector<Feature> again = ours(config);
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[0].id, houses[2].id);
}

TEST_F(FdoImportTest, StoppingAndRefusingMappers) {
    FdoDataImportConfig config(fresh.model.get());
    Configure(config, shp(), L"houses");
    ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
    const std::vector<Feature> before = ours(config);
    ASSERT_EQ(before.size(), 5u);

    // A mapper that stops after the second row: what it did not reach stays as it was.
    InstalledMapper mapper;
    mapper.behaviour.map = [](int, const fdo::Row*, fdo::Row* target) {
        SetText(target, orv::DatabaseObject::_Name, L"renamed");
        (*target)[orv::CityObject::_ExternalID].Reset();
        return true;
    };
    mapper.behaviour.stop = [](int row) { return row == 1; };
    std::uint64_t updated = 0, removed = 0;
    ASSERT_TRUE(config.import(nullptr, nullptr, &updated, &removed));
    EXPECT_EQ(updated, 2u);
    EXPECT_EQ(removed, 0u);
    std::vector<Feature> after = ours(config);
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[1].name, L"renamed");
    EXPECT_EQ(after[2].name, L"House 2");
    EXPECT_EQ(after[2].source, config.guid);
    EXPECT_EQ(after[2].id, before[2].id);

    // A mapper that fails during the run (its finish says so): nothing of the run is kept, the
    // features it did and did not reach keep their source, and the failure is logged.
    const std::string model = fresh.dump();
    {
        mapper.behaviour.map = [](int, const fdo::Row*, fdo::Row* target) {
            SetText(target, orv::DatabaseObject::_Name, L"failed run");
            return true;
        };
        mapper.behaviour.stop = [](int row) { return row == 2; };
        mapper.behaviour.finishes = false;
        LogCapture log;
        EXPECT_FALSE(config.import(nullptr, nullptr, nullptr, nullptr));
        EXPECT_TRUE(log.contains("ERROR the mapping of the features of"));
        EXPECT_EQ(fresh.dump(), model);
        EXPECT_EQ(updater.updater->depth, 0);
        mapper.behaviour.finishes = true;
        mapper.behaviour.stop = nullptr;
    }

    // A mapper that refuses to start, and no mapper at all: nothing is read or written.
    mapper.behaviour.prepares = false;
    mapper.behaviour.mapped = 0;
    EXPECT_FALSE(config.import(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(mapper.behaviour.mapped, 0);
    EXPECT_EQ(fresh.dump(), model);
    orv::api::PropertyMappingRegistry::RegisterMapper(nullptr);
    LogCapture log;
    EXPECT_FALSE(config.import(nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(log.contains("ERROR no property mapper is registered"));
    EXPECT_EQ(fresh.dump(), model);
    EXPECT_EQ(updater.updater->depth, 0);
}

TEST_F(FdoImportTest, CancelledFromAnotherThreadLeavesTheModelAsItWas) {
    FdoDataImportConfig config(fresh.model.get());
    Configure(config, shp(), L"houses");
    ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
    const std::string model = fresh.dump();
    const size_t commits = fresh.history().size();

    // The mapper holds the third row until the progress node has been interrupted, as a
    // progress window would do it.
    InstalledMapper mapper;
    std::mutex mutex;
    std::condition_variable signal;
    bool reached = false, interrupted = false;
    mapper.behaviour.map = [&](int row, const fdo::Row*, fdo::Row* target) {
        SetText(target, orv::DatabaseObject::_Name, L"changed");
        if (row == 2) {
            std::unique_lock<std::mutex> lock(mutex);
            reached = true;
            signal.notify_all();
            signal.wait(lock, [&] { return interrupted; });
        }
        return true;
    };
    orv::Progress task(L"refresh", 1, orv::Progress::AllowCancel, true);
    bool result = true;
    std::thread worker([&] {
        orv::Progress::ThreadContext context(task);
        result = config.import(nullptr, nullptr, nullptr, nullptr);
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(signal.wait_for(lock, std::chrono::seconds(60), [&] { return reached; }));
        while (!orv::Progress::LockProgressInfo())
            std::this_thread::yield();
        ASSERT_EQ(task.children().size(), 1u);
        orv::Progress* import = *task.children().begin();
        EXPECT_EQ(import->description(), L"Importing feature data...");
        EXPECT_EQ(import->totalValue(), 5);
        EXPECT_EQ(import->value(), 2);
        import->interrupt();
        orv::Progress::UnlockProgressInfo();
        interrupted = true;
        signal.notify_all();
    }
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(fresh.dump(), model);
    EXPECT_EQ(fresh.history().size(), commits);
    EXPECT_EQ(updater.updater->pauses, 2);
    EXPECT_EQ(updater.updater->resumes, 2);
}

// A source whose reading breaks off part-way must not read as a source that lost the features
// after the break: a .shp cut short still yields its records (without shapes past the cut) and
// the failure comes at the end of the read.
TEST_F(FdoImportTest, ASourceThatBreaksOffPartWayChangesNothing) {
    std::ostringstream csv;
    csv << "WKT,name\n";
    for (int i = 0; i < 600; ++i) {
        const double x = 9.0 + i * 1e-4;
        csv << "\"POLYGON((" << x << " 48," << x + 5e-5 << " 48," << x + 5e-5 << " 48.00005," << x
            << " 48.00005," << x << " 48))\",H" << i << "\n";
    }
    const std::string many = fresh.path("many.shp");
    ASSERT_TRUE(MakeShapefile(many, csv.str(), {"-a_srs", "EPSG:4326"}));
    FdoDataImportConfig config(fresh.model.get());
    Configure(config, many, L"many");
    ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(ours(config).size(), 600u);
    const std::string model = fresh.dump();
    const size_t commits = fresh.history().size();

    std::FILE* f = std::fopen(many.c_str(), "rb+");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
    const long size = std::ftell(f);
    std::fclose(f);
    ASSERT_EQ(::truncate(many.c_str(), size * 2 / 3), 0);

    std::uint64_t inserted = 0, updated = 0, removed = 0;
    LogCapture log;
    EXPECT_FALSE(config.import(nullptr, &inserted, &updated, &removed));
    EXPECT_TRUE(log.contains("ERROR Reading the source data failed"));
    EXPECT_EQ(removed, 0u);
    EXPECT_EQ(fresh.dump(), model);
    EXPECT_EQ(fresh.history().size(), commits);
    EXPECT_EQ(updater.updater->pauses, 2);
    EXPECT_EQ(updater.updater->resumes, 2);
}

TEST_F(FdoImportTest, ImportsOnTwoThreadsRunOneAfterTheOther) {
    const std::string other = fresh.path("other.shp");
    ASSERT_TRUE(MakeShapefile(other, kHouses, {"-a_srs", "EPSG:4326"}));
    FdoDataImportConfig first(fresh.model.get()), second(fresh.model.get());
    Configure(first, shp(), L"houses");
    Configure(second, other, L"other");
    // The versions object keeps a hold on the pooled connection of the thread that first asks
    // for it and gives it back when the model closes; made here, on the thread that closes
    // the model, as the application does when it opens one.
    ASSERT_TRUE(fresh.db()->Versions());
    bool results[2] = {false, false};
    std::thread a([&] { results[0] = first.import(nullptr, nullptr, nullptr, nullptr); });
    std::thread b([&] { results[1] = second.import(nullptr, nullptr, nullptr, nullptr); });
    a.join();
    b.join();

    EXPECT_TRUE(results[0]);
    EXPECT_TRUE(results[1]);
    EXPECT_EQ(ours(first).size(), 5u);
    EXPECT_EQ(ours(second).size(), 5u);
    EXPECT_EQ(updater.updater->pauses, 2);
    EXPECT_EQ(updater.updater->resumes, 2);
    EXPECT_EQ(updater.updater->depth, 0);
    const std::vector<std::string> history = fresh.history();
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[0], "Commit imported data.");
    EXPECT_EQ(history[1], "Commit imported data.");
}

// A mapper's own geometries are moved into the model on the importing thread while the
// reading thread moves the source geometries of the rows after them: both arrive transformed.
TEST_F(FdoImportTest, MappersGeometriesAreMovedBesideTheReading) {
    constexpr int kRows = 2000;
    std::ostringstream csv;
    csv << "WKT,name\n";
    for (int i = 0; i < kRows; ++i) {
        const double x = 9.0 + (i % 50) * 1e-3, y = 48.0 + (i / 50) * 1e-3;
        csv << "\"POINT(" << x << " " << y << ")\",P" << i << "\n";
    }
    const std::string many = fresh.path("many.shp");
    ASSERT_TRUE(MakeShapefile(many, csv.str(), {"-a_srs", "EPSG:4326"}));
    InstalledMapper mapper;
    FdoDataImportConfig config(fresh.model.get());
    Configure(config, many, L"many");
    // Odd rows bring a point of their own, 0.1 degrees north-east of the source's.
    auto own = [](int i) { return orv::Vec2d(9.1 + (i % 50) * 1e-3, 48.1 + (i / 50) * 1e-3); };
    mapper.behaviour.map = [&](int row, const fdo::Row*, fdo::Row* target) {
        SetText(target, orv::DatabaseObject::_Name, L"P" + std::to_wstring(row));
        if (row % 2 == 1) {
            orv::GeometryBuffer point(8, FdoDimensionality_XY);
            point.MoveTo(own(row));
            point.SetGeometryType(FdoGeometryType_Point);
            RS_BufferOutputStream fgf(64);
            point.ToAgf(fgf);
            (*target)[orv::DatabaseObject::_Geometry].Reset(fgf.data(),
                                                            static_cast<int>(fgf.length()), true);
        }
        return true;
    };
    ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
    const std::vector<Feature> points = ours(config);
    ASSERT_EQ(points.size(), static_cast<size_t>(kRows));
    std::vector<svtest::XY> lonLat;
    for (int i = 0; i < kRows; ++i)
        lonLat.push_back(i % 2 == 1 ? svtest::XY{own(i)[0], own(i)[1]}
                                    : svtest::XY{9.0 + (i % 50) * 1e-3, 48.0 + (i / 50) * 1e-3});
    const std::vector<svtest::XY> expected =
        svtest::RunCs2cs("EPSG:4326", "EPSG:32632", lonLat, true);
    ASSERT_EQ(expected.size(), static_cast<size_t>(kRows));
    for (int i = 0; i < kRows; ++i) {
        ASSERT_EQ(points[i].name, L"P" + std::to_wstring(i));
        const std::vector<orv::Vec3d> p = Points(points[i].geometry);
        ASSERT_EQ(p.size(), 1u) << i;
        EXPECT_NEAR(p[0][0], expected[i].x, 1e-4) << i;
        EXPECT_NEAR(p[0][1], expected[i].y, 1e-4) << i;
    }
}

} // namespace fdo_import_test
