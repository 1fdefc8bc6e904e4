// Imports of shapefiles made by GDAL's own tool, mapped through scripts: the configuration's
// own script and the one made from its mapping table, compared with the importer's built-in
// table mapper, and the user setting that decides whether scripts stored in models run.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QFutureInterface>
#include <QSettings>

#include <gtest/gtest.h>

#include "../../coreapi/tests/ImportRun.h"
#include "ScriptTestApp.h"
#include "svcoreapi/Data/CoreCityModel.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svcoreapi/Import/FdoToJsTranslator.h"
#include "svcoreapi/Import/PropertyMappingRegistry.h"
#include "svdata/CityObject.h"
#include "svframework/Utils/Async.h"
#include "svframework/Widgets/BalloonInfo.h"
#include "svscript/Initialize.h"
#include "svscript/ModelScripts.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"
#include "svtest/Threads.h"

namespace property_mapping_test {

using apitest::LogCapture;
using orv::api::FdoDataImportConfig;
using velm::js::ModelScripts;

// Five houses around 9 E 48 N; "height" in feet, "storeys" a whole number.
const char* const kHouses = "WKT,name,height,storeys\n"
                            "\"POLYGON((9.000 48.000,9.001 48.000,9.001 48.001,9.000 48.001,"
                            "9.000 48.000))\",House 0,10,1\n"
                            "\"POLYGON((9.002 48.000,9.003 48.000,9.003 48.001,9.002 48.001,"
                            "9.002 48.000))\",House 1,20.5,2\n"
                            "\"POLYGON((9.004 48.000,9.005 48.000,9.005 48.001,9.004 48.001,"
                            "9.004 48.000))\",House 2,30,3\n"
                            "\"POLYGON((9.006 48.000,9.007 48.000,9.007 48.001,9.006 48.001,"
                            "9.006 48.000))\",House 3,,4\n"
                            "\"POLYGON((9.008 48.000,9.009 48.000,9.009 48.001,9.008 48.001,"
                            "9.008 48.000))\",House 4,50,5\n";

constexpr const char* kIdentity = "ProductRegistryRootKey\\Stratavo\\ScriptTests\n";

// The houses' shapefile as ogr2ogr writes it, made once per test program (a run of the tool
// takes most of a second under load, and a case may make several models); each model's folder
// gets a copy of its files. Empty when it could not be made.
const std::string& HousesShapefile() {
    static const svtest::TempDir folder("svscripthouses");
    static const std::string shp =
        apitest::MakeShapefile(folder.sub("houses.shp"), kHouses, {"-a_srs", "EPSG:4326"})
            ? folder.sub("houses.shp")
            : std::string();
    return shp;
}

// Copies the files of the shapefile `from` (every "<name>.*" beside it) to the shapefile `to`.
bool CopyShapefile(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    const fs::path source(from), target(to);
    std::error_code error;
    bool copied = false;
    for (const fs::directory_entry& entry : fs::directory_iterator(source.parent_path(), error)) {
        if (entry.path().stem() != source.stem())
            continue;
        fs::copy_file(entry.path(),
                      target.parent_path() /
                          (target.stem().string() + entry.path().extension().string()),
                      fs::copy_options::overwrite_existing, error);
        if (error)
            return false;
        copied = true;
    }
    return copied && !error;
}

// A new model (UTM zone 32N) of the test application, in a folder of its own, with a shapefile
// of the five houses beside it.
class Model {
public:
    Model() : m_dir("svscriptmap") {
        m_dir.mkdir("resources/assets");
        m_dir.mkdir("resources/styles");
        scripttest::App().setResourceDataFolder(m_dir.wsub("resources").c_str());
        orv::api::NewCityModelConfig config;
        config.name = L"Mapped";
        config.coordSys = L"UTM84-32N";
        model =
            scripttest::App().newCityModel(config, m_dir.wsub("mapped.sqlite").c_str(), nullptr);
        if (!model)
            ADD_FAILURE() << "the model could not be made";
        if (HousesShapefile().empty() || !CopyShapefile(HousesShapefile(), shp()))
            ADD_FAILURE() << "the shapefile could not be made";
    }

    std::string shp() const { return m_dir.sub("houses.shp"); }
    std::string path(const std::string& name) const { return m_dir.sub(name); }
    std::string file() const { return m_dir.sub("mapped.sqlite"); }

    // A configuration of a shapefile's one class into the buildings.
    std::unique_ptr<FdoDataImportConfig> config(const std::string& shp = std::string(),
                                                const std::wstring& cls = L"houses") const {
        auto c = std::make_unique<FdoDataImportConfig>(model.get());
        c->name = L"Houses";
        c->sourceFdoProviderName = L"OSGeo.SHP";
        c->connectionString =
            L"DefaultFileLocation=\"" + svtest::WidenUtf8(shp.empty() ? this->shp() : shp) + L"\";";
        c->sourceFdoFeatureClassName = L"Default:" + cls;
        c->srcCSCode = L"LL84";
        c->targetClassName = L"Buildings";
        return c;
    }

    std::string sql(const std::string& query) const {
        return svtest::RunProcess({"sqlite3", "-readonly", file(), query}).out;
    }
    // Every table's rows as SQL text: equal texts, equal models.
    std::string dump() const { return sql(".dump"); }
    std::string history() const {
        return svtest::RunProcess(
                   {"git", "-C", orv::W2A_SLOW(model->Db()->FilesPath()), "log", "--format=%s"},
                   svtest::ProcessOptions().QuietStderr())
            .out;
    }
    // The buildings as "name|height|external id" lines in id order.
    std::string buildings() const {
        return sql("SELECT _Name, _Height, _ExternalID FROM Buildings ORDER BY _ID;");
    }

    std::shared_ptr<orv::api::CoreCityModel> model;

private:
    svtest::TempDir m_dir;
};

// The scripting library started as the program starts it, with the setting for scripts stored
// in models at "Always" unless a test says otherwise; the importer's own mapper afterwards.
class PropertyMappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        scripttest::App();
        svtest::WidgetEnvironment::Get().writeIdentity(kIdentity);
        ASSERT_TRUE(scripttest::App().LoadSettings());
        setSetting(ModelScripts::kAlways);
        velm::js::Initialize();
    }
    void TearDown() override {
        orv::api::PropertyMappingRegistry::RegisterMapper(
            &orv::api::PropertyMappingRegistry::CreateTableMapper);
        orv::FdoToJsTranslator::SetMaker(nullptr);
        scripttest::App().UserSettings()->remove(ModelScripts::kSetting);
    }
    static void setSetting(const QString& value) {
        scripttest::App().UserSettings()->setValue(ModelScripts::kSetting, value);
    }

    apitest::InstalledUpdater updater;
};

TEST_F(PropertyMappingTest, WhatProcessReturnsDecides) {
    struct Case {
        const char* name;
        const wchar_t* script;
        std::string rows; // the buildings afterwards
    } cases[] = {
        {"no return value",
         L"function Process(src, trg) { trg._Name = src.name; trg._ExternalID = src.FeatId; }",
         "House 0||0\nHouse 1||1\nHouse 2||2\nHouse 3||3\nHouse 4||4\n"},
        {"0, \"\" and null still write",
         L"var r = [0, '', null, undefined, true];\n"
         L"function Process(src, trg) { trg._Name = src.name; return r[src.FeatId]; }",
         "House 0||\nHouse 1||\nHouse 2||\nHouse 3||\nHouse 4||\n"},
        {"false writes none", L"function Process(src, trg) { trg._Name = src.name; return false; }",
         ""},
        {"only a boolean false skips",
         L"function Process(src, trg) { trg._Name = src.name; return src.FeatId % 2 == 0; }",
         "House 0||\nHouse 2||\nHouse 4||\n"},
        {"a global counter of this import",
         L"var n = 0;\nfunction Process(src, trg) { n++; trg._Name = 'seen ' + n; }",
         "seen 1||\nseen 2||\nseen 3||\nseen 4||\nseen 5||\n"},
        {"writes to src change nothing",
         L"function Process(src, trg) { src.name = 'changed'; src.height = 1;\n"
         L"  trg._Name = src.name; trg._Height = src.height; }",
         "House 0|10.0|\nHouse 1|20.5|\nHouse 2|30.0|\nHouse 3||\nHouse 4|50.0|\n"},
    };
    // One model for all cases (making one is most of a case's time): each case's first import
    // replaces the features the case before left, as its second replaces its first.
    Model m;
    auto config = m.config();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->propertyMappingJavaScript = c.script;
        // Twice: the second import starts a new engine, and replaces the first one's features.
        for (int run = 0; run < 2; ++run) {
            LogCapture log;
            ASSERT_TRUE(config->import(nullptr, nullptr, nullptr, nullptr));
            EXPECT_EQ(m.buildings(), c.rows);
            EXPECT_TRUE(log.lines().empty()) << log.lines().front();
        }
    }
}

TEST_F(PropertyMappingTest, SkippingEverythingRemovesTheEarlierImport) {
    Model m;
    auto config = m.config();
    config->propertyMappingJavaScript = L"function Process(src, trg) { trg._Name = src.name; }";
    ASSERT_TRUE(config->import(nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(m.sql("SELECT count(*) FROM Buildings;"), "5\n");
    config->propertyMappingJavaScript = L"function Process(src, trg) { return false; }";
    std::uint64_t inserted = 9, removed = 0;
    ASSERT_TRUE(config->import(nullptr, &inserted, nullptr, &removed));
    EXPECT_EQ(inserted, 0u);
    EXPECT_EQ(removed, 5u);
    EXPECT_EQ(m.sql("SELECT count(*) FROM Buildings;"), "0\n");
}

TEST_F(PropertyMappingTest, AFailingScriptFailsTheImportAndKeepsTheModel) {
    Model m;
    auto config = m.config();
    config->propertyMappingJavaScript =
        L"function Process(src, trg) { trg._Name = src.name + ' first'; }";
    ASSERT_TRUE(config->import(nullptr, nullptr, nullptr, nullptr));
    const std::string model = m.dump(), history = m.history();
    ASSERT_NE(model.find("House 4 first"), std::string::npos);

    struct Case {
        const char* name;
        const wchar_t* script;
        const char* message;
    } cases[] = {
        {"a throw on the third feature",
         L"var n = 0;\nfunction Process(src, trg) {\n  trg._Name = src.name + ' second';\n"
         L"  if (++n == 3) throw new Error('third');\n}",
         "ERROR Failed to run mapping script: line 4: Error: third"},
        {"an error in the top-level code", L"function Process(src, trg) {}\nnosuchthing();",
         "ERROR error duing initialization of import script:\nfunction Process"},
        {"a syntax error", L"function Process(src, trg) {", "ERROR error duing initialization"},
        {"Process is a number", L"var Process = 3;",
         "ERROR no Process(src, trg) function found in script:\nvar Process = 3;"},
        {"an empty script", L"   ", "ERROR the import of Houses has no mapping script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->propertyMappingJavaScript = c.script;
        const int resumes = updater.updater->resumes;
        LogCapture log;
        EXPECT_FALSE(config->import(nullptr, nullptr, nullptr, nullptr));
        EXPECT_TRUE(log.contains(c.message))
            << (log.lines().empty() ? std::string() : log.lines().front());
        // The model and its history as they were, no feature left marked, the tile updates
        // running again.
        EXPECT_EQ(m.dump(), model);
        EXPECT_EQ(m.history(), history);
        EXPECT_EQ(m.sql("SELECT count(*) FROM Buildings WHERE _DataSourceID = 'INVALID';"), "0\n");
        EXPECT_EQ(updater.updater->resumes, resumes + 1);
        EXPECT_EQ(updater.updater->depth, 0);
    }
}

TEST_F(PropertyMappingTest, GeneratedScriptMapsAsTheTableMapper) {
    // Mapping expressions, with and without length units, through the built-in mapper into one
    // model and through the script made from the same table into another.
    auto configure = [](FdoDataImportConfig& c) {
        c.propertyMappings[orv::CityObject::_ExternalID].setAttribute(L"FeatId");
        c.propertyMappings[orv::DatabaseObject::_Name].expression = L"name";
        c.propertyMappings[orv::Building::_Height].expression = L"height * 2";
        c.propertyMappings[orv::Building::_Height].unit = orv::Centimeters;
        c.propertyMappings[orv::Building::_RoofHeight].expression = L"height";
        c.propertyMappings[orv::Building::_RoofHeight].unit = orv::Feet;
        c.propertyMappings[orv::Building::_Storeys].expression = L"storeys";
        c.propertyMappings[orv::CityObject::_ModifiedDateTime].expression =
            L"'2001-02-03 04:05:06'";
    };
    const std::string columns = "SELECT _ExternalID, _Name, quote(_Height), quote(_RoofHeight), "
                                "quote(_Storeys), _ModifiedDateTime, hex(_Geometry) "
                                "FROM Buildings ORDER BY _ID;";
    Model builtIn;
    {
        orv::api::PropertyMappingRegistry::RegisterMapper(
            &orv::api::PropertyMappingRegistry::CreateTableMapper);
        auto config = builtIn.config();
        configure(*config);
        ASSERT_TRUE(config->import(nullptr, nullptr, nullptr, nullptr));
        velm::js::Initialize();
    }
    Model scripted;
    auto config = scripted.config();
    configure(*config);
    std::wstring script;
    ASSERT_TRUE(config->getScript(script));
    EXPECT_NE(script.find(L"function Process(src, trg)"), std::wstring::npos) << script;
    EXPECT_NE(script.find(L"src[\"name\"]"), std::wstring::npos) << script;
    ASSERT_TRUE(config->import(nullptr, nullptr, nullptr, nullptr));
    const std::string rows = scripted.sql(columns);
    EXPECT_EQ(rows, builtIn.sql(columns));
    EXPECT_NE(rows.find("0|House 0|0.2|3.048|1|2001-02-03 04:05:06|"), std::string::npos) << rows;
}

TEST_F(PropertyMappingTest, GeneratedScriptTakesHostileColumnNames) {
    Model m;
    const std::string odd = m.path("odd.shp");
    // Field names no CSV file carries through to a shapefile: written into the table's header
    // in place of two names of the same lengths.
    ASSERT_TRUE(apitest::MakeShapefile(odd, "WKT,aaaaaaa,bb\n\"POINT(9 48)\",first,second\n",
                                       {"-a_srs", "EPSG:4326"}));
    {
        const std::string dbf = m.path("odd.dbf");
        const std::string header = svtest::ReadText(dbf);
        const std::size_t a = header.find("aaaaaaa"), b = header.find(std::string("bb\0", 3));
        ASSERT_NE(a, std::string::npos);
        ASSERT_NE(b, std::string::npos);
        std::fstream file(dbf, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(a));
        file.write("a\"];x[\"", 7);
        file.seekp(static_cast<std::streamoff>(b));
        file.write("b\\", 2);
    }
    auto config = m.config(odd, L"odd");
    config->propertyMappings[orv::DatabaseObject::_Name].setAttribute(L"a\"];x[\"");
    config->propertyMappings[orv::CityObject::_ExternalID].setAttribute(L"b\\");
    ASSERT_TRUE(config->import(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(m.sql("SELECT _Name, _ExternalID FROM Buildings;"), "first|second\n");
}

// A mapping script stored in a model's configuration.
const wchar_t* const kOwnScript = L"function Process(src, trg) { trg._Name = 'own ' + src.name; }";

// The setting for scripts stored in models, one value a case (each makes models of its own and
// imports into them).
TEST_F(PropertyMappingTest, ScriptsStoredInModelsNeverRunWhenTheSettingSaysNever) {
    const wchar_t* own = kOwnScript;
    {
        SCOPED_TRACE("Never: the model's own script is refused, a generated one runs");
        setSetting(ModelScripts::kNever);
        Model m;
        auto config = m.config();
        config->propertyMappingJavaScript = own;
        const std::string before = m.buildings() + m.history();
        svtest::ScopedPrompt prompt;
        LogCapture log;
        EXPECT_FALSE(config->import(nullptr, nullptr, nullptr, nullptr));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("ERROR the mapping script stored in the model for Houses "
                                      "is not run, as the setting \"Run scripts stored in "
                                      "models\" says"),
                  std::string::npos);
        EXPECT_EQ(m.buildings() + m.history(), before);
        config->propertyMappingJavaScript.clear();
        config->propertyMappings[orv::DatabaseObject::_Name].expression = L"name";
        EXPECT_TRUE(config->import(nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(m.sql("SELECT count(*) FROM Buildings;"), "5\n");
        EXPECT_TRUE(prompt->requests().empty());
    }
}

TEST_F(PropertyMappingTest, ScriptsStoredInModelsRunAsTheSettingSays) {
    const wchar_t* own = kOwnScript;
    {
        SCOPED_TRACE("Ask: once per model, on the GUI thread also for imports of other threads");
        setSetting(ModelScripts::kAsk);
        Model yes, no;
        auto allowed = yes.config();
        allowed->propertyMappingJavaScript = own;
        auto refused = no.config();
        refused->propertyMappingJavaScript = own;
        // The versions object keeps the pooled connection of the thread that first asks for it
        // until the model closes: made here, on the thread that closes the models.
        ASSERT_TRUE(yes.model->Db()->Versions());
        ASSERT_TRUE(no.model->Db()->Versions());
        svtest::ScopedPrompt prompt;
        prompt->answerMessage(orv::UiPrompt::Yes);
        prompt->answerMessage(orv::UiPrompt::No);
        EXPECT_TRUE(allowed->import(nullptr, nullptr, nullptr, nullptr));
        EXPECT_FALSE(refused->import(nullptr, nullptr, nullptr, nullptr));
        // Asked no more: the second import of each model runs on a thread of its own while
        // this one, the GUI thread, handles events.
        std::atomic<bool> done{false};
        bool second = false;
        std::thread worker([&] {
            second = allowed->import(nullptr, nullptr, nullptr, nullptr) &&
                     !refused->import(nullptr, nullptr, nullptr, nullptr);
            done = true;
        });
        while (!svtest::Eventually([&] {
            QCoreApplication::processEvents();
            return done.load();
        })) {
        }
        worker.join();
        EXPECT_TRUE(second);
        const auto requests = prompt->requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].kind, orv::UiPrompt::Kind::Message);
        EXPECT_NE(requests[0].text.find(L"script stored in the model"), std::wstring::npos);
        EXPECT_EQ(requests[0].defaultButton, orv::UiPrompt::No);
        EXPECT_EQ(yes.sql("SELECT _Name FROM Buildings ORDER BY _ID LIMIT 1;"), "own House 0\n");
        EXPECT_EQ(no.sql("SELECT count(*) FROM Buildings;"), "0\n");

        SCOPED_TRACE("Asked on another thread: the question still comes on the GUI thread");
        Model third;
        ASSERT_TRUE(third.model->Db()->Versions());
        auto fresh = third.config();
        fresh->propertyMappingJavaScript = own;
        prompt->answerMessage(orv::UiPrompt::Yes);
        done.store(false);
        bool imported = false;
        std::thread asking([&] {
            imported = fresh->import(nullptr, nullptr, nullptr, nullptr);
            done = true;
        });
        while (!svtest::Eventually([&] {
            QCoreApplication::processEvents();
            return done.load();
        })) {
        }
        asking.join();
        EXPECT_TRUE(imported);
        EXPECT_EQ(prompt->requests().size(), 3u);

        SCOPED_TRACE("Asked from a worker that the GUI thread waits for with its events blocked");
        Model fourth;
        ASSERT_TRUE(fourth.model->Db()->Versions());
        auto waitedFor = fourth.config();
        waitedFor->propertyMappingJavaScript = own;
        prompt->answerMessage(orv::UiPrompt::Yes);
        // The future only says when the work ends; its result comes back through the join.
        // A result stored in the future would be handed over under the future's own mutex,
        // which Qt locks inside its library, where ThreadSanitizer does not see it.
        QFutureInterface<void> work;
        work.reportStarted();
        bool ran = false;
        std::thread importing([&] {
            ran = waitedFor->import(nullptr, nullptr, nullptr, nullptr);
            work.reportFinished();
        });
        // Left to the event loop, the question would never come and both threads would wait
        // for each other: after a few seconds the rescuer takes the posted calls away, which
        // lets a worker that waits for one go on, refused.
        std::mutex rescue;
        std::condition_variable waited;
        bool over = false;
        std::thread rescuer([&] {
            std::unique_lock<std::mutex> lock(rescue);
            if (!waited.wait_for(lock, std::chrono::seconds(4), [&] { return over; }))
                QCoreApplication::removePostedEvents(qApp, QEvent::MetaCall);
        });
        orv::Async::WatchFuture<void>(work.future(), 0, false, QString());
        {
            std::lock_guard<std::mutex> lock(rescue);
            over = true;
        }
        waited.notify_all();
        rescuer.join();
        importing.join();
        EXPECT_TRUE(ran);
        EXPECT_EQ(prompt->requests().size(), 4u);
        EXPECT_EQ(fourth.sql("SELECT _Name FROM Buildings ORDER BY _ID LIMIT 1;"), "own House 0\n");
    }
}

TEST_F(PropertyMappingTest, ScriptsStoredInModelsRunForThisSessionOnly) {
    const wchar_t* own = kOwnScript;
    {
        SCOPED_TRACE("For this session: runs, until the next start of the program");
        setSetting(ModelScripts::kForThisSession);
        Model m;
        auto config = m.config();
        config->propertyMappingJavaScript = own;
        svtest::ScopedPrompt prompt;
        EXPECT_TRUE(config->import(nullptr, nullptr, nullptr, nullptr));
        velm::js::Initialize();
        EXPECT_EQ(scripttest::App().UserSettings()->value(ModelScripts::kSetting).toString(),
                  ModelScripts::kAsk);
        setSetting(ModelScripts::kAlways);
        velm::js::Initialize();
        EXPECT_EQ(scripttest::App().UserSettings()->value(ModelScripts::kSetting).toString(),
                  ModelScripts::kAlways);
        EXPECT_TRUE(prompt->requests().empty());
    }
}

TEST_F(PropertyMappingTest, BalloonPagesRunScriptsAsTheDecisionStandsAndNeverAsk) {
    svtest::ScopedPrompt prompt;
    const std::wstring answered = L"/models/answered.sqlite";
    const std::wstring other = L"/models/other.sqlite";
    const struct {
        const QString& setting;
        bool allowed;
    } settings[] = {
        {ModelScripts::kAlways, true},
        {ModelScripts::kForThisSession, true},
        {ModelScripts::kNever, false},
        {ModelScripts::kAsk, false},
    };
    for (const auto& c : settings) {
        setSetting(c.setting);
        EXPECT_EQ(ModelScripts::AllowedWithoutAsking(answered), c.allowed)
            << c.setting.toStdString();
        // Installed by the start-up: no model is open here.
        EXPECT_EQ(orv::BalloonInfo::PageScriptsAllowed(), c.allowed) << c.setting.toStdString();
    }
    EXPECT_TRUE(prompt->requests().empty());

    // "Ask": a model whose scripts the user allowed runs its pages' scripts too, others not.
    prompt->answerMessage(orv::UiPrompt::Yes);
    EXPECT_TRUE(ModelScripts::MayRunFromModel(answered, L"A tooltip runs a script."));
    EXPECT_TRUE(ModelScripts::AllowedWithoutAsking(answered));
    EXPECT_FALSE(ModelScripts::AllowedWithoutAsking(other));
    EXPECT_FALSE(orv::BalloonInfo::PageScriptsAllowed());
    EXPECT_EQ(prompt->requests().size(), 1u);
}

} // namespace property_mapping_test
