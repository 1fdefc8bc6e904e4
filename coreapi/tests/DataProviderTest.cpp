// Data providers: the registry's built-in providers and its two lookups, the shared
// several-files loop, the usage record of a connected file, and the FDO providers turning
// shapefiles and SQLite files made by GDAL's own tool into import configurations.
#include "ImportRun.h"

#include "svcoreapi/Data/TellyLogger.h"
#include "svcoreapi/Data/TellyWaypoint.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svcoreapi/Import/DataProviderRegistry.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svcoreapi/Import/FdoFileDataProvider.h"
#include "svcoreapi/Import/FdoServerDataProvider.h"
#include "svcoreapi/Import/LandXmlDataImportConfig.h"
#include "svcoreapi/Import/LandXmlDataProvider.h"

#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Progress.h"

#include "featuredb/DbPool.h"

#include "svtest/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace data_provider_test {

using namespace apitest;
using orv::api::DataImportConfig;
using orv::api::DataProviderRegistry;
using orv::api::FdoDataImportConfig;
using orv::api::IDataProvider;

namespace {

using Providers = std::vector<std::shared_ptr<IDataProvider>>;
using Configs = std::vector<std::shared_ptr<DataImportConfig>>;

// Takes items until it has `limit` of them.
template <class T> class Take : public orv::IEnumerate<T> {
public:
    // The default of 1000 is more than any test here collects, so a sink made without a limit
    // answers true to each item it gets.
    explicit Take(size_t limit = 1000) : m_limit(limit) {}
    bool Enumerate(const T& item) override {
        // The item is stored before the limit is tested, so the one that reaches the limit is
        // kept: with a limit of 1 the first item is stored and answered with false. Even a limit
        // of 0 stores what it is handed.
        items.push_back(item);
        return items.size() < m_limit;
    }
    std::vector<T> items;

private:
    // The limit only decides the answer and does not cap the vector; a caller that ignores false
    // goes on adding items, which the LandXML test relies on.
    size_t m_limit;
};

std::vector<std::wstring> Names(const Providers& providers) {
    std::vector<std::wstring> out;
    for (const auto& p : providers)
        out.push_back(p->getName());
    // Sorted so that the comparisons do not depend on the order in which the registry or a
    // connection hands out its items.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::wstring> Extensions(const IDataProvider& provider) {
    std::vector<std::wstring> out;
    // Appends to `out` in the order the provider reports, without sorting or dropping repeats, so
    // callers can check both order and duplicates.
    orv::EnumerateIntoPushBackContainer<std::wstring, std::vector<std::wstring>> into(&out);
    provider.getExtensions(into);
    return out;
}

std::shared_ptr<IDataProvider> ByName(const DataProviderRegistry& registry, const wchar_t* name) {
    Take<std::shared_ptr<IDataProvider>> all;
    // Only providers listed as file sources are searched, and the name must match exactly, case
    // included. An unknown name gives null, which the caller has to check before using the result.
    registry.Enumerate(IDataProvider::FileSource, all);
    for (const auto& p : all.items)
        if (std::wstring(p->getName()) == name)
            return p;
    return nullptr;
}

const FdoDataImportConfig& Fdo(const std::shared_ptr<DataImportConfig>& config) {
    // Casting a reference throws std::bad_cast for another kind of configuration, so a wrong type
    // ends the test instead of being read as this one. The result refers into the shared object
    // and is valid only while something holds that object.
    return dynamic_cast<const FdoDataImportConfig&>(*config);
}

// The usage-data lines written while it lives, without their times.
class UsageLog {
public:
    UsageLog() {
        // The folder and the consent answer are set before the logger starts, so everything it
        // records goes to this object's own directory and no person has to be asked.
        orv::UsageDataStore::SetFolder(m_dir.wpath());
        orv::UsageDataStore::SetConsentPrompt([](void*) { return true; });
        orv::TellyLogger::Initialize(L"Stratavo 1.0", nullptr, L"", L"", L"", 1033, 1, 0, 0);
    }
    // The prompt is set through a static call and outlives this object unless it is taken back
    // here.
    ~UsageLog() { orv::UsageDataStore::SetConsentPrompt(nullptr); }
    std::vector<std::string> lines() {
        // The logger is shut down before its file is read. Call this once, after the last action
        // to be recorded; what happens later is not in the result.
        orv::TellyLogger::UnInitialize();
        std::vector<std::string> out;
        std::istringstream in(svtest::ReadText(m_dir.sub("usage-data.log")));
        // Each line is cut after its first tab, which ends the time: "time, tab, CommonFileInput,
        // tab, ..." becomes "CommonFileInput, tab, ...". In a line without a tab find gives npos,
        // npos + 1 wraps to 0, and the whole line is kept.
        for (std::string line; std::getline(in, line);)
            out.push_back(line.substr(line.find('\t') + 1));
        return out;
    }

private:
    // As a member it exists before the constructor's body asks for its path, and it goes only
    // after the destructor's body has run.
    svtest::TempDir m_dir{"usage"};
};

} // namespace

TEST(DataProviderRegistryTest, BuiltInProvidersAndLookups) {
    // Nothing is registered by hand: constructing the registry is enough to fill it with the
    // providers checked below.
    DataProviderRegistry registry;
    Take<std::shared_ptr<IDataProvider>> files, fdo;
    registry.Enumerate(IDataProvider::FileSource, files);
    registry.Enumerate(IDataProvider::FdoSource, fdo);
    EXPECT_EQ(Names(files.items),
              (std::vector<std::wstring>{L"3D Model", L"LandXML", L"OSGeo.SDF", L"OSGeo.SHP",
                                         L"OSGeo.SQLite", L"Raster", L"Velmora SVX",
                                         L"Velmora.DesignService"}));
    // These four are also in the list above, so a provider can count as a file source and an FDO
    // source at once, and a lookup by either kind finds it.
    EXPECT_EQ(Names(fdo.items),
              (std::vector<std::wstring>{L"OSGeo.SDF", L"OSGeo.SHP", L"OSGeo.SQLite",
                                         L"Velmora.DesignService"}));

    // The lookup compares the extension as it is written: it needs the leading dot and the lower
    // case, so "shp" and ".SHP" find nothing. One extension may belong to several providers, as
    // ".xml" does, and an empty one belongs to none.
    struct Case {
        const wchar_t* extension;
        std::vector<std::wstring> found;
    } cases[] = {{L".shp", {L"OSGeo.SHP"}},
                 {L".SHP", {}},
                 {L"shp", {}},
                 {L".db", {L"OSGeo.SQLite"}},
                 {L".dwg", {L"Velmora.DesignService"}},
                 {L".xml", {L"LandXML", L"Raster"}},
                 {L".svx", {L"Velmora SVX"}},
                 {L".hgt", {L"Raster"}},
                 {L".dxf", {L"3D Model"}},
                 {L"", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(orv::W2A_SLOW(c.extension));
        Take<std::shared_ptr<IDataProvider>> found;
        registry.Enumerate(std::wstring(c.extension), found);
        EXPECT_EQ(Names(found.items), c.found);
    }
    // Two providers list ".xml", so a single item shows that the registry stops as soon as the
    // sink answers false.
    Take<std::shared_ptr<IDataProvider>> first(1);
    registry.Enumerate(std::wstring(L".xml"), first);
    EXPECT_EQ(first.items.size(), 1u);

    // Names, friendly names, groups and extensions as the menus show them.
    struct Shown {
        const wchar_t* name;
        const wchar_t* friendly;
        const wchar_t* group;
        // The value 3 goes with the providers found under both kinds above, and 1 with those found
        // only as file sources.
        int type;
        std::vector<std::wstring> extensions;
    } shown[] = {
        {L"OSGeo.SQLite", L"SQLite", L"Vector", 3, {L".sdx", L".sqlite", L".db"}},
        {L"OSGeo.SDF", L"SDF", L"Vector", 3, {L".sdf"}},
        {L"OSGeo.SHP", L"SHP", L"Vector", 3, {L".shp"}},
        {L"Velmora.DesignService", L"Draftora DWG", L"Vector", 3, {L".dwg"}},
        {L"3D Model", L"3D Model", nullptr, 1, {L".fbx", L".3ds", L".obj", L".dae", L".dxf"}},
        {L"LandXML", L"LandXML", nullptr, 1, {L".xml", L".landxml"}},
        {L"Velmora SVX", L"Velmora SVX", nullptr, 1, {L".svx"}},
    };
    for (const Shown& s : shown) {
        SCOPED_TRACE(orv::W2A_SLOW(s.name));
        std::shared_ptr<IDataProvider> p = ByName(registry, s.name);
        // ByName gives null for a missing provider, so the test has to end here rather than go on
        // to the calls below.
        ASSERT_TRUE(p);
        EXPECT_STREQ(p->getFriendlyName(), s.friendly);
        // A provider without a group returns null, from which no std::wstring may be built. The
        // marker text also keeps a null group apart from an empty one.
        EXPECT_EQ(p->getGroup() ? std::wstring(p->getGroup()) : L"<null>",
                  s.group ? std::wstring(s.group) : L"<null>");
        EXPECT_EQ(p->getType(), s.type);
        // The order counts here: the extensions must come in the sequence the table gives.
        EXPECT_EQ(Extensions(*p), s.extensions);
    }
    // The raster provider's list is long, so only its length is checked; the lookups above cover
    // two of its entries, ".xml" and ".hgt".
    EXPECT_EQ(Extensions(*ByName(registry, L"Raster")).size(), 21u);

    // Each provider is held once.
    std::shared_ptr<IDataProvider> shp = ByName(registry, L"OSGeo.SHP");
    // Registering a provider the registry already holds is answered with false and adds no second
    // entry.
    EXPECT_FALSE(registry.Register(shp));
    // This provider was never registered, so removing it has to report false.
    auto stranger = std::make_shared<orv::api::FdoServerDataProvider>(L"OSGeo.WFS");
    EXPECT_FALSE(registry.Unregister(stranger));
    // `shp` still owns the provider after this, so the object lives on; what ends is only its
    // entry, and the lookup by ".shp" below finds nothing.
    EXPECT_TRUE(registry.Unregister(shp));
    Take<std::shared_ptr<IDataProvider>> none;
    registry.Enumerate(std::wstring(L".shp"), none);
    EXPECT_TRUE(none.items.empty());
}

// The friendly name is what follows the last dot, so "A.B.C" gives "C" and not "B.C". With no dot,
// or with nothing after it as in "Vendor.", the full name is used.
TEST(DataProviderRegistryTest, ProviderNamesAndExtensions) {
    struct Case {
        const wchar_t* provider;
        const wchar_t* friendly;
    } cases[] = {{L"OSGeo.SQLServerSpatial", L"SQLServerSpatial"},
                 {L"Vendor.", L"Vendor."},
                 {L"NoDot", L"NoDot"},
                 {L"A.B.C", L"C"}};
    for (const Case& c : cases) {
        orv::api::FdoServerDataProvider server(c.provider);
        EXPECT_STREQ(server.getFriendlyName(), c.friendly);
        EXPECT_STREQ(server.getName(), c.provider);
        EXPECT_EQ(server.getType(), IDataProvider::FdoSource);
        EXPECT_STREQ(server.getGroup(), L"Vector");
    }
    orv::api::GenericFdoDataProvider generic;
    EXPECT_STREQ(generic.getName(), L"Generic FDO Connection");
    EXPECT_STREQ(generic.getFriendlyName(), L"Generic FDO Connection");
    // With no extensions there is nothing by which a file lookup could match this provider; it is
    // used through a connection string instead.
    EXPECT_TRUE(Extensions(generic).empty());
    orv::api::FdoFileDataProvider file(L"OSGeo.SHP", nullptr);
    file.addExtension(L".shp");
    // Adding the same extension again is not filtered out: the list then holds it twice, so
    // whoever adds extensions must avoid repeats.
    file.addExtension(L".shp");
    EXPECT_EQ(Extensions(file), (std::vector<std::wstring>{L".shp", L".shp"}));
}

namespace {

// Records the files it is asked to connect; interrupts the loop's node after the first.
class RecordingProvider : public IDataProvider {
public:
    int getType() const override { return FileSource; }
    const wchar_t* getName() const override { return L"Recording"; }
    void fileConnect(orv::api::CoreCityModel*, ConfigSink&,
                     const std::wstring& path) const override {
        // The path is noted before any interruption, so the file during which the interrupt
        // arrives still counts as connected.
        connected.push_back(path);
        if (interruptAfterFirst && parent) {
            // LockProgressInfo can fail to get the lock, so it is tried until it succeeds; the
            // children may be walked and interrupted only while it is held, and it must be
            // released afterwards.
            while (!orv::Progress::LockProgressInfo())
                ;
            // The loop in filesConnect runs under a progress node of its own, a child of `parent`,
            // so the interrupt goes to the children and not to `parent` itself.
            for (orv::Progress* child : parent->children())
                child->interrupt();
            orv::Progress::UnlockProgressInfo();
        }
    }
    // Mutable because fileConnect is const in the interface and still has to record its calls.
    mutable std::vector<std::wstring> connected;
    bool interruptAfterFirst = false;
    // Not owned; the test's progress node has to outlive the calls. While it is null nothing is
    // interrupted, even with the flag set.
    orv::Progress* parent = nullptr;
};

} // namespace

TEST(DataProviderTest, SeveralFilesStopOnlyWhenInterrupted) {
    const std::vector<std::wstring> files{L"/a.shp", L"/b.shp", L"/c.shp"};
    Take<std::shared_ptr<DataImportConfig>> refusing(0);
    RecordingProvider all;
    // The null model does no harm here, since RecordingProvider looks at neither the model nor the
    // sink.
    all.filesConnect(nullptr, refusing, files);
    EXPECT_EQ(all.connected, files);

    // Becomes the parent of the loop's node. The provider interrupts that node while "/a.shp" is
    // being connected, and the loop must then end before it reaches "/b.shp".
    orv::Progress task(L"connect", 1, orv::Progress::AllowCancel, true);
    RecordingProvider first;
    first.interruptAfterFirst = true;
    first.parent = &task;
    first.filesConnect(nullptr, refusing, files);
    EXPECT_EQ(first.connected, std::vector<std::wstring>{L"/a.shp"});
}

TEST(DataProviderTest, ConnectedFilesAreRecordedInTheUsageData) {
    svtest::TempDir dir("files");
    // The upper-case extension and the known length of five bytes both show up in the record: "shp
    // 5".
    dir.write("TOWN.SHP", "12345");
    dir.write("noextension", "12");
    UsageLog usage;
    orv::TellyWaypoint waypoint(L"W");
    IDataProvider::LogFileConnect(dir.wsub("TOWN.SHP"), waypoint);
    IDataProvider::LogFileConnect(dir.wsub("noextension"), waypoint);
    // A file the provider cannot open is recorded as well.
    orv::api::FdoFileDataProvider shp(L"OSGeo.SHP", nullptr);
    Take<std::shared_ptr<DataImportConfig>> sink;
    shp.fileConnect(nullptr, sink, dir.wsub("missing.shp"));
    EXPECT_TRUE(sink.items.empty());
    // Reading the lines ends the logging, so this comes after the last connect.
    const std::vector<std::string> lines = usage.lines();
    // Guards the indexing below; further lines after the third are allowed.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "CommonFileInput\tshp 5 false -1 -1 -1 -1 -1 -1 -1 -1\tW");
    // Without an extension that field stays empty, so the tab is followed directly by the space
    // and the size of two bytes.
    EXPECT_EQ(lines[1], "CommonFileInput\t 2 false -1 -1 -1 -1 -1 -1 -1 -1\tW");
    // Twenty characters are the 15 of "CommonFileInput", the tab and "shp " with its space; the
    // rest of this record is not compared in full.
    EXPECT_EQ(lines[2].substr(0, 20), "CommonFileInput\tshp ");
    EXPECT_NE(lines[2].find("\tDummy\tQTK.FDO_State\tt:QTK.FDOProvider=OSGeo.SHP"),
              std::string::npos)
        << lines[2];
}

TEST(DataProviderTest, LandXmlFileGivesOneConfigurationPerKind) {
    svtest::TempDir dir("landxml");
    dir.write("site.xml",
              "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/"
              "LandXML-1.2\" version=\"1.2\"><Units><Metric linearUnit=\"meter\"/></Units>"
              "<Surfaces><Surface name=\"Ground\"/></Surfaces>"
              "<Parcels><Parcel name=\"Lot 1\"/></Parcels></LandXML>\n");
    // The elements are never closed, so this is not well-formed XML, and it must add neither a
    // configuration nor a record.
    dir.write("broken.xml", "<LandXML><Surfaces>");
    FreshModel fresh;
    UsageLog usage;
    orv::api::LandXmlDataProvider provider;
    // The sink's answer stops nothing.
    Take<std::shared_ptr<DataImportConfig>> sink(1);
    provider.fileConnect(fresh.model.get(), sink, dir.wsub("site.xml"));
    provider.fileConnect(fresh.model.get(), sink, dir.wsub("broken.xml"));
    ASSERT_EQ(sink.items.size(), 2u);
    // The cast gives null for any other kind of configuration, which the check below catches
    // before the names are read.
    auto surfaces = std::dynamic_pointer_cast<orv::api::LandXmlDataImportConfig>(sink.items[0]);
    auto parcels = std::dynamic_pointer_cast<orv::api::LandXmlDataImportConfig>(sink.items[1]);
    ASSERT_TRUE(surfaces && parcels);
    // The name is the file's base name, then " - " and the kind of content.
    EXPECT_EQ(surfaces->name, L"site - Surfaces");
    EXPECT_EQ(parcels->name, L"site - Parcels");
    // One record per configuration; the broken file gives none.
    int records = 0;
    // Finding the prefix at position 0 means the line starts with it; lines of other kinds may
    // stand in the log and are passed over.
    for (const std::string& line : usage.lines())
        if (line.rfind("CommonFileInput", 0) == 0) {
            ++records;
            EXPECT_EQ(line.substr(0, 20), "CommonFileInput\txml ") << line;
        }
    EXPECT_EQ(records, 2);
}

// Adding a file asks the providers of its extension in turn: a LandXML file that the raster
// provider (which also lists ".xml") cannot read is added without an error; only a file that no
// provider takes is one.
TEST(DataProviderTest, AddingAFileAsksItsProvidersWithoutFalseAlarms) {
    svtest::TempDir dir("adding");
    dir.write("site.xml",
              "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/"
              "LandXML-1.2\" version=\"1.2\"><Units><Metric linearUnit=\"meter\"/></Units>"
              "<Surfaces><Surface name=\"Ground\"/></Surfaces></LandXML>\n");
    // Well-formed XML, but neither land data nor a raster, so both providers of ".xml" have to
    // turn it down.
    dir.write("notes.xml", "<notes>nothing to import</notes>\n");
    FreshModel fresh;
    DataProviderRegistry registry;
    {
        // Each block has a capture of its own, so messages from one step cannot satisfy or spoil
        // the checks of the next.
        svtest::LogCapture log;
        Take<std::shared_ptr<DataImportConfig>> configs;
        EXPECT_TRUE(registry.connectFile(fresh.model.get(), configs, dir.wsub("site.xml")));
        ASSERT_EQ(configs.items.size(), 1u);
        EXPECT_EQ(configs.items[0]->name, L"site - Surfaces");
        EXPECT_EQ(log.errors(), std::vector<std::string>());
        EXPECT_EQ(log.warnings(), std::vector<std::string>());
    }
    {
        // The raster provider asked first, whatever the registry's order.
        svtest::LogCapture log;
        Take<std::shared_ptr<DataImportConfig>> configs;
        {
            // While this object lives, a provider's refusal is logged at debug level and not as an
            // error. The inner braces end it right after the call.
            const IDataProvider::Asking asking;
            ByName(registry, L"Raster")
                ->fileConnect(fresh.model.get(), configs, dir.wsub("site.xml"));
        }
        EXPECT_TRUE(configs.items.empty());
        EXPECT_EQ(log.errors(), std::vector<std::string>());
        EXPECT_EQ(log.messages(log4cplus::DEBUG_LOG_LEVEL),
                  (std::vector<std::string>{"Not a raster file: " + dir.sub("site.xml") + "."}));
    }
    // Neither the guard above nor the earlier connectFile may leave the asking state set, or later
    // refusals would be logged too quietly.
    EXPECT_FALSE(IDataProvider::IsAsking());
    {
        svtest::LogCapture log;
        Take<std::shared_ptr<DataImportConfig>> configs;
        EXPECT_FALSE(registry.connectFile(fresh.model.get(), configs, dir.wsub("notes.xml")));
        EXPECT_TRUE(configs.items.empty());
        EXPECT_EQ(log.errors(), (std::vector<std::string>{"No data provider reads the file " +
                                                          dir.sub("notes.xml") + "."}));
    }
}

namespace {

class FdoProviderTest : public ::testing::Test {
protected:
    // GoogleTest runs this before it destroys the fixture, so the pool's free connections are
    // closed before `fresh` goes away.
    void TearDown() override { fdo::DbPool::CloseAllFreeConnections(); }
    FreshModel fresh;
    InstalledUpdater updater;
};

const char* const kThree = "WKT,name\n"
                           "\"POINT(9.000 48.000)\",a\n"
                           "\"POINT(9.001 48.000)\",b\n"
                           "\"POINT(9.002 48.000)\",c\n";

} // namespace

TEST_F(FdoProviderTest, ShapefileConfigurationImportsAsItComes) {
    const std::string shp = fresh.path("town.shp");
    ASSERT_TRUE(MakeShapefile(shp, kThree, {"-a_srs", "EPSG:4326"}));
    DataProviderRegistry registry;
    Take<std::shared_ptr<IDataProvider>> found;
    registry.Enumerate(std::wstring(L".shp"), found);
    ASSERT_EQ(found.items.size(), 1u);
    Take<std::shared_ptr<DataImportConfig>> configs;
    const std::vector<std::wstring> files{svtest::WidenUtf8(shp)};
    found.items[0]->filesConnect(fresh.model.get(), configs, files);
    ASSERT_EQ(configs.items.size(), 1u);
    const FdoDataImportConfig& config = Fdo(configs.items[0]);
    // The connection string names the file itself, quoted and with its full path, not the
    // directory around it.
    EXPECT_EQ(config.connectionString, L"DefaultFileLocation=\"" + files[0] + L"\";");
    EXPECT_EQ(config.sourceFdoProviderName, L"OSGeo.SHP");
    EXPECT_EQ(config.sourceFdoConfigString, L"");
    EXPECT_EQ(config.name, L"town");
    // Only the part from the colon on is compared, which leaves the schema name before it open.
    // Without a colon, substr would throw and the test would fail.
    EXPECT_EQ(config.sourceFdoFeatureClassName.substr(config.sourceFdoFeatureClassName.find(L':')),
              L":town");
    EXPECT_FALSE(config.srcCSCode.empty());
    // The expected text is built with the same setAttribute call, so the test does not depend on
    // how an attribute is written in an expression.
    FdoDataImportConfig::SrcExpr external;
    external.setAttribute(L"FeatId");
    ASSERT_EQ(config.propertyMappings.count(orv::CityObject::_ExternalID), 1u);
    EXPECT_EQ(config.propertyMappings.at(orv::CityObject::_ExternalID).expression,
              external.expression);

    // The configuration as it came, with only a target class, imports the three points.
    auto ready = std::make_shared<FdoDataImportConfig>(config);
    ready->targetClassName = L"CityFurniture";
    std::uint64_t inserted = 0;
    ASSERT_TRUE(ready->import(nullptr, &inserted, nullptr, nullptr));
    EXPECT_EQ(inserted, 3u);
    const std::vector<Feature> stored = fresh.features(L"CityFurniture");
    ASSERT_EQ(stored.size(), 3u);
    // FeatId counts from 0, so the third point carries "2" as its external ID.
    EXPECT_EQ(stored[2].external, L"2");
}

TEST_F(FdoProviderTest, ClassesWithoutGeometryOrRowsAndStoppingSinks) {
    // One SQLite file: two classes with points, one empty, one table without geometry.
    const std::string db = fresh.path("source.sqlite");
    const std::string points = fresh.path("points.shp");
    ASSERT_TRUE(MakeShapefile(points, kThree, {"-a_srs", "EPSG:4326"}));
    // Puts the tool's name and the SQLite output format before the given arguments and returns the
    // exit code, 0 meaning success.
    auto ogr = [&](std::vector<std::string> args) {
        std::vector<std::string> all{"ogr2ogr", "-f", "SQLite"};
        all.insert(all.end(), args.begin(), args.end());
        return svtest::RunProcess(all, svtest::ProcessOptions().QuietStderr()).exitCode;
    };
    ASSERT_EQ(ogr({db, points, "-nln", "alpha"}), 0);
    // With -update the layer is added to the existing file; alpha has to be written first.
    ASSERT_EQ(ogr({"-update", db, points, "-nln", "beta"}), 0);
    // No row is named 'none', so the layer is created with its geometry column but holds no rows.
    ASSERT_EQ(ogr({"-update", db, points, "-nln", "empty", "-where", "name = 'none'"}), 0);
    // The table gets a row, so it is left out for its missing geometry and not for being empty.
    ASSERT_EQ(svtest::RunProcess({"sqlite3", db,
                                  "CREATE TABLE plain (id INTEGER PRIMARY KEY, "
                                  "label TEXT); INSERT INTO plain VALUES (1, 'x');"})
                  .exitCode,
              0);

    orv::api::FdoFileDataProvider sqlite(L"OSGeo.SQLite", nullptr);
    std::vector<std::wstring> names;
    {
        LogCapture log;
        Take<std::shared_ptr<DataImportConfig>> configs;
        sqlite.fileConnect(fresh.model.get(), configs, svtest::WidenUtf8(db));
        for (const auto& c : configs.items) {
            names.push_back(c->name);
            EXPECT_EQ(c->connectionString,
                      L"File=\"" + svtest::WidenUtf8(db) + L"\";UseFdoMetadata=TRUE");
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::wstring>{L"alpha", L"beta"}));
        EXPECT_TRUE(log.contains("WARN No geometry found for feature class plain"));
        // A class without rows is passed over silently, while the one without geometry gets a
        // warning.
        EXPECT_FALSE(log.contains("empty"));
    }
    Take<std::shared_ptr<DataImportConfig>> one(1);
    sqlite.fileConnect(fresh.model.get(), one, svtest::WidenUtf8(db));
    // Two classes could be offered, so one item shows that this provider heeds the sink's false,
    // unlike the LandXML provider.
    EXPECT_EQ(one.items.size(), 1u);

    // Through the generic provider, with the caller's connection string.
    orv::api::GenericFdoDataProvider generic;
    Take<std::shared_ptr<DataImportConfig>> configs;
    // The caller's string lacks the UseFdoMetadata part that the file provider adds, and the same
    // two classes are still found.
    const std::wstring connection = L"File=\"" + svtest::WidenUtf8(db) + L"\"";
    generic.connect(fresh.model.get(), configs, connection.c_str(), L"OSGeo.SQLite", nullptr);
    EXPECT_EQ(configs.items.size(), 2u);
}

TEST_F(FdoProviderTest, SourceSystemsTheModelCannotTake) {
    // A local engineering system has no way into the model's UTM zone.
    const std::string shp = fresh.path("local.shp");
    ASSERT_TRUE(MakeShapefile(shp, "WKT,name\n\"POINT(1 2)\",a\n",
                              {"-a_srs", "LOCAL_CS[\"Site grid\",UNIT[\"metre\",1],"
                                         "AXIS[\"X\",EAST],AXIS[\"Y\",NORTH]]"}));
    orv::api::FdoFileDataProvider provider(L"OSGeo.SHP", nullptr);
    LogCapture log;
    Take<std::shared_ptr<DataImportConfig>> configs;
    provider.fileConnect(fresh.model.get(), configs, svtest::WidenUtf8(shp));
    // The class is still offered although its system cannot be used: the configuration comes with
    // an empty source code, and a warning says why.
    ASSERT_EQ(configs.items.size(), 1u);
    EXPECT_TRUE(configs.items[0]->srcCSCode.empty());
    EXPECT_TRUE(log.contains("WARN Incompatible source CS found: "))
        << ::testing::PrintToString(log.lines());
}

} // namespace data_provider_test
