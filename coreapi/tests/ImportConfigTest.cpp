#include "ImportModel.h"

#include "svcoreapi/Data/SelectionSet.h"
#include "svcoreapi/Data/TellyLogger.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svcoreapi/Import/DataImporter.h"
#include "svcoreapi/Import/FbxDataImportConfig.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svcoreapi/Import/FdoToJsTranslator.h"
#include "svcoreapi/Import/LandXmlDataImportConfig.h"
#include "svcoreapi/Import/OrvicDataImportConfig.h"
#include "svcoreapi/Import/RasterDataImportConfig.h"

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/files/File.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/text/DateTime.h"
#include "svcore/text/Utf8.h"
#include "svdata/CityObject.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoConnectionString.h"
#include "featuredb/DbPool.h"

#include "svtest/Process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>

namespace import_config_test {

using namespace apitest;
using orv::api::DataImportConfig;
using orv::api::FbxDataImportConfig;
using orv::api::FdoDataImportConfig;
using orv::api::LandXmlDataImportConfig;
using orv::api::OrvicDataImportConfig;
using orv::api::RasterDataImportConfig;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

using Settings = std::map<std::wstring, std::wstring>;

std::vector<std::wstring> Keys(const Settings& settings) {
    std::vector<std::wstring> keys;
    for (const auto& entry : settings)
        keys.push_back(entry.first);
    return keys;
}

// A 3D-model configuration whose importer is a stand-in with fixed results.
class FakeImporter : public orv::api::DataImporter {
public:
    FakeImporter(DataImportConfig* config, bool ok) : DataImporter(config), m_ok(ok) {}
    orv::BBox<3, double> srcExtent() const override {
        return orv::BBox<3, double>(orv::Vec3d(0, 0, 0), orv::Vec3d(2, 4, 6));
    }

protected:
    bool impl() override {
        m_affectedArea = Box(1, 2, 3, 4);
        m_inserted = 7;
        m_updated = 2;
        m_removed = 1;
        return m_ok;
    }

private:
    bool m_ok;
};

struct TestModelConfig : FbxDataImportConfig {
    using FbxDataImportConfig::FbxDataImportConfig;
    bool importerSucceeds = true;

protected:
    std::shared_ptr<orv::api::DataImporter> createImporter() const override {
        return std::make_shared<FakeImporter>(const_cast<TestModelConfig*>(this), importerSucceeds);
    }
};

struct CredentialsProbe : FdoDataImportConfig {
    using DataImportConfig::ReplaceCredentials;
    using FdoDataImportConfig::FdoDataImportConfig;
};

class ImportConfigTest : public ::testing::Test {
protected:
    void SetUp() override { model().dataSourceChanges.clear(); }
    RecordingModel& model() { return ImportModel::Get().model(); }
    const std::shared_ptr<orv::Database>& db() { return ImportModel::Get().db(); }
    // An existing file to import.
    std::wstring sourceFile() {
        ImportModel::Get().installation().dir().write("house.obj", "v 0 0 0\n");
        return ImportModel::Get().installation().path("house.obj");
    }
    std::int64_t addFeature(const std::wstring& cls, const std::wstring& source,
                            const orv::BBox<2, double>& box) {
        orv::CityObject o(db(), cls);
        o.clearValues();
        o.setDataSourceID(source);
        o.setGeometry(orv::FgfWriter::Rectangle(box));
        std::int64_t id = 0;
        o.insert(&id);
        return id;
    }
};

} // namespace

TEST_F(ImportConfigTest, CreateByTypeId) {
    struct Case {
        const wchar_t* typeId;
        const char* typeName;
    } cases[] = {{L"ORV_FDO_CFG", "Vector"},
                 {L"ORV_FBX_CFG", "3D Model"},
                 {L"ORV_LANDXML_CFG", "LandXML"},
                 {L"ORV_RASTER_CFG", "Raster"},
                 {L"ORV_ORVIC_CFG", "Velmora SVX"}};
    for (const Case& c : cases) {
        auto config = DataImportConfig::Create(&model(), c.typeId);
        ASSERT_TRUE(config);
        EXPECT_STREQ(config->providerGuid(), c.typeId);
        EXPECT_STREQ(config->sourceTypeName(), c.typeName);
        EXPECT_EQ(config->cityModel(), &model());
        EXPECT_EQ(config->db(), db().get());
        EXPECT_EQ(config->id, 0);
        EXPECT_TRUE(DataImportConfig::IsCanonicalGuid(config->guid));
        EXPECT_TRUE(std::isnan(config->position[0]));
        EXPECT_EQ(config->scaling, orv::Vec3d(1.0));
    }
    EXPECT_TRUE(std::dynamic_pointer_cast<OrvicDataImportConfig>(
        DataImportConfig::Create(&model(), L"ORV_ORVIC_CFG")));
    EXPECT_FALSE(DataImportConfig::Create(&model(), L"orv_fdo_cfg"));
    EXPECT_FALSE(DataImportConfig::Create(&model(), L""));
    EXPECT_FALSE(DataImportConfig::Create(&model(), L"SampleCity"));
}

TEST_F(ImportConfigTest, GuidsThatNameFolders) {
    struct Case {
        const wchar_t* text;
        bool canonical;
    } cases[] = {
        {L"3F2504E0-4F89-11D3-9A0C-0305E82C3301", true},
        {L"3f2504e0-4f89-11d3-9a0c-0305e82c3301", true},
        {L"{5a3c0000-0000-4000-8000-000000000007}", true},
        {L"{3F2504E0-4F89-11D3-9A0C-0305E82C3301", false},
        {L"3F2504E0-4F89-11D3-9A0C-0305E82C330", false},
        {L"3F2504E0-4F89-11D3-9A0C-0305E82C33G1", false},
        {L"3F2504E0/4F89-11D3-9A0C-0305E82C3301", false},
        {L"../../x", false},
        {L"/etc", false},
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataImportConfig::IsCanonicalGuid(c.text), c.canonical)
            << std::string(c.text, c.text + wcslen(c.text));
}

TEST_F(ImportConfigTest, SaveAndReadBackPerKind) {
    // Vector: nine keys; the mappings a map of "expression;unit" texts.
    FdoDataImportConfig vector(&model());
    vector.name = L"Roads";
    vector.connectionString = L"File=\"/data/roads.shp\"";
    vector.targetClassName = L"Roads";
    vector.srcCSCode = L"UTM84-32N";
    vector.sourceFdoProviderName = L"OSGeo.SHP";
    vector.sourceFdoFeatureClassName = L"roads";
    vector.zHandling = FdoDataImportConfig::ReplaceZ;
    vector.closedLinesToPolygons = true;
    vector.propertyMappings[L"_Width"].expression = L"WIDTH";
    vector.propertyMappings[L"_Width"].unit = orv::Meters;
    vector.save();
    ASSERT_GT(vector.id, 0);
    EXPECT_EQ(model().dataSourceChanges,
              (std::vector<std::pair<std::int64_t, int>>{{vector.id, 0}}));
    vector.save();
    EXPECT_EQ(model().dataSourceChanges.back(), (std::pair<std::int64_t, int>{vector.id, 2}));
    const Settings stored = ImportModel::Get().storedSettings(vector.id);
    EXPECT_EQ(Keys(stored),
              (std::vector<std::wstring>{L"closedLinesToPolygons", L"propertyMappingJavaScript",
                                         L"propertyMappings", L"sourceFdoConfigString",
                                         L"sourceFdoFeatureClassName", L"sourceFdoFilterExpression",
                                         L"sourceFdoProviderName", L"sourceGeometryZFdoExpression",
                                         L"zHandling"}));
    EXPECT_EQ(stored.at(L"propertyMappings"), L"_Width=WIDTH;2");
    EXPECT_EQ(stored.at(L"zHandling"), L"2");
    EXPECT_EQ(stored.at(L"closedLinesToPolygons"), L"true");
    auto back = model().getDataImportConfig(vector.id);
    auto readVector = std::dynamic_pointer_cast<FdoDataImportConfig>(back);
    ASSERT_TRUE(readVector);
    EXPECT_EQ(readVector->guid, vector.guid);
    EXPECT_EQ(readVector->sourceFdoFeatureClassName, L"roads");
    EXPECT_EQ(readVector->zHandling, FdoDataImportConfig::ReplaceZ);
    EXPECT_TRUE(readVector->closedLinesToPolygons);
    EXPECT_EQ(readVector->propertyMappings.at(L"_Width").unit, orv::Meters);
    EXPECT_EQ(readVector->resourcePath, L"/Resources/" + vector.guid + L"/");

    // 3D model: four keys; LandXML: three; raster: eleven, and the no-data height as a twelfth
    // only when it is a number.
    FbxDataImportConfig model3d(&model());
    model3d.flipYZ = true;
    model3d.texBlendMode = 3;
    model3d.save();
    EXPECT_EQ(Keys(ImportModel::Get().storedSettings(model3d.id)),
              (std::vector<std::wstring>{L"flipYZ", L"invertAxisSign", L"invertOrientation",
                                         L"texBlendMode"}));
    auto readModel =
        std::dynamic_pointer_cast<FbxDataImportConfig>(model().getDataImportConfig(model3d.id));
    ASSERT_TRUE(readModel);
    EXPECT_TRUE(readModel->flipYZ);
    EXPECT_EQ(readModel->texBlendMode, 3);

    LandXmlDataImportConfig landxml(&model());
    landxml.sourceType = LandXmlDataImportConfig::Corridor;
    landxml.sourceIdentifiers = {L"Main Street", L"Ring road"};
    landxml.style = L"catalogue:road";
    landxml.save();
    EXPECT_EQ(Keys(ImportModel::Get().storedSettings(landxml.id)),
              (std::vector<std::wstring>{L"sourceIdentifiers", L"sourceType", L"style"}));
    auto readLandXml =
        std::dynamic_pointer_cast<LandXmlDataImportConfig>(model().getDataImportConfig(landxml.id));
    ASSERT_TRUE(readLandXml);
    EXPECT_EQ(readLandXml->sourceIdentifiers, landxml.sourceIdentifiers);
    EXPECT_EQ(readLandXml->sourceType, LandXmlDataImportConfig::Corridor);

    RasterDataImportConfig raster(&model());
    raster.colorMask = orv::Color4B(1, 2, 3, 4);
    raster.bandDescriptions = {L"red", L"green"};
    raster.save();
    Settings rasterKeys = ImportModel::Get().storedSettings(raster.id);
    EXPECT_EQ(Keys(rasterKeys),
              (std::vector<std::wstring>{L"alphaBand", L"bandDescriptions", L"blueBand",
                                         L"clipToModelExtent", L"colorMask", L"colorMode",
                                         L"grayBand", L"greenBand", L"heightBand",
                                         L"imageClassification", L"redBand"}));
    EXPECT_EQ(rasterKeys.at(L"colorMask"), L"x01020304");
    auto readRaster =
        std::dynamic_pointer_cast<RasterDataImportConfig>(model().getDataImportConfig(raster.id));
    ASSERT_TRUE(readRaster);
    EXPECT_TRUE(std::isnan(readRaster->noHeightValues));
    EXPECT_EQ(readRaster->colorMask, orv::Color4B(1, 2, 3, 4));
    EXPECT_EQ(readRaster->bandDescriptions, raster.bandDescriptions);
    raster.noHeightValues = -9999.5f;
    raster.save();
    EXPECT_EQ(ImportModel::Get().storedSettings(raster.id).size(), 12u);
    EXPECT_EQ(ImportModel::Get().storedSettings(raster.id).at(L"noHeightValues"), L"-9999.5");
    readRaster->read(0);
    EXPECT_FLOAT_EQ(readRaster->noHeightValues, -9999.5f);

    // Every configuration of a known kind comes back; the others are skipped.
    orv::DataSource foreign(db());
    foreign.setValue(orv::DataSource::DataProviderGUID, L"SampleCity");
    ASSERT_TRUE(foreign.insert(nullptr));
    Collect<std::shared_ptr<DataImportConfig>> all;
    model().getDataImportConfigs(all);
    std::set<std::int64_t> ids;
    for (const auto& config : all.items)
        ids.insert(config->id);
    for (std::int64_t id : {vector.id, model3d.id, landxml.id, raster.id})
        EXPECT_EQ(ids.count(id), 1u);
    EXPECT_EQ(ids.count(foreign.getID()), 0u);
    Collect<std::shared_ptr<DataImportConfig>> one(1);
    model().getDataImportConfigs(one);
    EXPECT_EQ(one.items.size(), 1u);
}

TEST_F(ImportConfigTest, RecordFieldsWithoutValues) {
    orv::DataSource ds(db());
    ds.setValue(orv::DataSource::DataProviderGUID, FbxDataImportConfig::PROVIDER_GUID);
    ds.setGUID(L"3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    ds.setValue(orv::DataSource::RenderPriority, std::int64_t(0));
    std::int64_t id = 0;
    ASSERT_TRUE(ds.insert(&id));
    auto config = model().getDataImportConfig(id);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->renderPriority, id);
    EXPECT_EQ(config->scaling, orv::Vec3d(1.0));
    EXPECT_TRUE(std::isnan(config->position[0]) && std::isnan(config->position[2]));
    EXPECT_EQ(config->offset, orv::Vec3d(0.0));
    EXPECT_TRUE(config->visible);
    EXPECT_EQ(config->getDateOfImport(), nullptr);
    // A missing record reads nothing; a null kind gives nothing.
    EXPECT_FALSE(model().getDataImportConfig(id + 1000));
}

TEST_F(ImportConfigTest, SourceExpressions) {
    struct Case {
        const wchar_t* text;
        const wchar_t* expression;
        int unit; // the unit before decoding is 5
    } cases[] = {
        {L"A;B;3", L"A;B", 3}, {L"A", L"A", 5},    {L"A;", L"A", 12}, {L"A;-4", L"A", 0},
        {L"A;99", L"A", 12},   {L"A;x", L"A", 12}, {L";7", L"", 7},
    };
    for (const auto& c : cases) {
        FdoDataImportConfig::SrcExpr e;
        e.unit = orv::Feet;
        e.decode(c.text);
        EXPECT_EQ(e.expression, c.expression);
        EXPECT_EQ(static_cast<int>(e.unit), c.unit);
    }
    FdoDataImportConfig::SrcExpr e;
    e.expression = L"A";
    EXPECT_EQ(e.encode(), L"A;12");
    e.setAttribute(L"HEIGHT");
    EXPECT_EQ(e.expression, L"HEIGHT");
    e.setAttribute(L"roof height");
    EXPECT_EQ(e.expression, L"\"roof height\"");
    EXPECT_EQ(e.unit, orv::Undefined);
}

TEST_F(ImportConfigTest, DecodingNeedsItsKeys) {
    FdoDataImportConfig vector(&model());
    vector.sourceFdoProviderName = L"OSGeo.SHP";
    vector.sourceFdoFeatureClassName = L"kept";
    orv::PropertyBag noMappings;
    noMappings.SetValue(L"sourceFdoProviderName", L"OSGeo.SQLite");
    struct Decoder : FdoDataImportConfig {
        using FdoDataImportConfig::decode;
        using FdoDataImportConfig::FdoDataImportConfig;
    };
    Decoder decoder(&model());
    decoder.sourceFdoProviderName = L"OSGeo.SHP";
    EXPECT_FALSE(decoder.decode(noMappings));
    EXPECT_EQ(decoder.sourceFdoProviderName, L"OSGeo.SHP");

    struct LandXmlDecoder : LandXmlDataImportConfig {
        using LandXmlDataImportConfig::decode;
        using LandXmlDataImportConfig::LandXmlDataImportConfig;
    } landxml(&model());
    landxml.sourceIdentifiers = {L"old"};
    EXPECT_FALSE(landxml.decode(orv::PropertyBag()));
    EXPECT_TRUE(landxml.sourceIdentifiers.empty());

    struct FbxDecoder : FbxDataImportConfig {
        using FbxDataImportConfig::decode;
        using FbxDataImportConfig::FbxDataImportConfig;
    } fbx(&model());
    EXPECT_TRUE(fbx.decode(orv::PropertyBag()));
    EXPECT_FALSE(fbx.flipYZ);

    struct RasterDecoder : RasterDataImportConfig {
        using RasterDataImportConfig::decode;
        using RasterDataImportConfig::RasterDataImportConfig;
    } raster(&model());
    orv::PropertyBag bag;
    bag.SetValue(L"clipToModelExtent", L"maybe");
    bag.SetValue(L"heightBand", 4);
    raster.clipToModelExtent = false;
    EXPECT_FALSE(raster.decode(bag));
    EXPECT_EQ(raster.heightBand, 0);
    EXPECT_EQ(raster.greenBand, 1);
    EXPECT_TRUE(std::isnan(raster.noHeightValues));
    orv::PropertyBag withoutClip;
    raster.clipToModelExtent = false;
    raster.decode(withoutClip);
    EXPECT_TRUE(raster.clipToModelExtent);
}

TEST_F(ImportConfigTest, TargetClassesAndCompleteness) {
    auto names = [&](const DataImportConfig& c) {
        return Names(
            [&](orv::IEnumerate<const wchar_t*>& sink) { c.potentialTargetClasses(sink); });
    };
    FdoDataImportConfig vector(&model());
    EXPECT_EQ(names(vector),
              (std::vector<std::wstring>{L"TerrainSurfaces", L"Water", L"Coverages", L"Forests",
                                         L"CityFurniture", L"Roads", L"Railways", L"Barriers",
                                         L"Buildings", L"Pipelines", L"PipeConnectors"}));
    vector.setupDefaults();
    EXPECT_EQ(vector.targetClassName, L"TerrainSurfaces");
    EXPECT_TRUE(vector.isContourData());

    FbxDataImportConfig model3d(&model());
    EXPECT_EQ(names(model3d), (std::vector<std::wstring>{L"Forests", L"CityFurniture", L"Roads",
                                                         L"Railways", L"Barriers", L"Buildings",
                                                         L"Pipelines", L"PipeConnectors"}));
    LandXmlDataImportConfig landxml(&model());
    landxml.sourceType = LandXmlDataImportConfig::Corridor;
    EXPECT_EQ(names(landxml), (std::vector<std::wstring>{L"Roads", L"Railways"}));
    landxml.sourceType = 7;
    EXPECT_TRUE(names(landxml).empty());
    OrvicDataImportConfig package(&model());
    package.sourceFdoFeatureClassName = L"SURFACES";
    EXPECT_EQ(names(package), (std::vector<std::wstring>{L"TerrainSurfaces"}));
    package.sourceFdoFeatureClassName = L"BRIDGES";
    EXPECT_TRUE(names(package).empty());
    RasterDataImportConfig raster(&model());
    raster.connectionString = L"/data/a.tif;/data/dem.asc";
    EXPECT_EQ(names(raster), (std::vector<std::wstring>{L"TerrainSurfaces"}));
    raster.connectionString = L"/data/dem.asc;/data/photo.tif";
    EXPECT_EQ(names(raster), (std::vector<std::wstring>{L"TerrainSurfaces", L"TerrainTextures"}));

    // A source in local coordinates needs a position in a real system.
    FbxDataImportConfig local(&model());
    local.connectionString = sourceFile();
    local.targetClassName = L"Buildings";
    local.srcCSCode = L"XY-M";
    EXPECT_FALSE(local.isComplete());
    local.posCSCode = L"LL84";
    local.position = orv::Vec3d(7.5, 47.0, std::nan(""));
    EXPECT_TRUE(local.isComplete());
    local.posCSCode = L"XY-M";
    EXPECT_FALSE(local.isComplete());
    local.srcCSCode = L"UTM84-32N";
    EXPECT_TRUE(local.isComplete());
    local.targetClassName = L"Markups"; // not a target of a 3D model
    EXPECT_FALSE(local.isComplete());
    EXPECT_FALSE(local.import(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(local.id, 0);
    EXPECT_TRUE(model().dataSourceChanges.empty());

    // Coordinate systems are made again only for a new code.
    local.srcCSCode = L"LL84";
    const orv::SRSCoordSys* first = local.srcCS().get();
    ASSERT_TRUE(first);
    EXPECT_EQ(local.srcCS().get(), first);
    local.srcCSCode = L"UTM84-32N";
    ASSERT_TRUE(local.srcCS());
    EXPECT_TRUE(local.srcCS()->IsSameAs(orv::SRSCoordSys::Create(L"EPSG:32632").get()));
    local.srcCSCode = L"NO SUCH SYSTEM";
    EXPECT_FALSE(local.srcCS());
    EXPECT_FALSE(local.isComplete());
}

// An incomplete configuration is not imported, and the one log line says what it lacks.
TEST_F(ImportConfigTest, AnIncompleteConfigurationSaysWhatItLacks) {
    const double nan = std::nan("");
    struct Case {
        const char* what;
        std::function<void(FbxDataImportConfig&)> change;
        std::string named;
    } cases[] = {
        {"no source", [](FbxDataImportConfig& c) { c.connectionString.clear(); },
         "no source is set"},
        {"no target class", [](FbxDataImportConfig& c) { c.targetClassName.clear(); },
         "no target class is set"},
        {"no source system", [](FbxDataImportConfig& c) { c.srcCSCode.clear(); },
         "no source coordinate system is set"},
        {"unknown source system", [](FbxDataImportConfig& c) { c.srcCSCode = L"NO SUCH CS"; },
         "the source coordinate system 'NO SUCH CS' is not known"},
        {"local source, no placement system", [](FbxDataImportConfig& c) { c.srcCSCode = L"XY-M"; },
         "the source coordinate system 'XY-M' is local and no placement coordinate system is "
         "set"},
        {"local source, local placement system",
         [](FbxDataImportConfig& c) {
             c.srcCSCode = L"XY-M";
             c.posCSCode = L"XY-FT";
         },
         "the placement coordinate system 'XY-FT' is local; a placement needs a real-world "
         "one"},
        {"local source, no placement position",
         [nan](FbxDataImportConfig& c) {
             c.srcCSCode = L"XY-M";
             c.posCSCode = L"LL84";
             c.position = orv::Vec3d(nan, 47.0, nan);
         },
         "the source coordinate system 'XY-M' is local and no placement position is set"},
        {"target class of another kind",
         [](FbxDataImportConfig& c) { c.targetClassName = L"Markups"; },
         "the target class 'Markups' cannot receive sources of this kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModelConfig config(&model());
        config.name = L"house";
        config.connectionString = sourceFile();
        config.targetClassName = L"Buildings";
        config.srcCSCode = L"UTM84-32N";
        config.position = orv::Vec3d(7.5, 47.0, nan);
        c.change(config);
        LogCapture log(log4cplus::TRACE_LOG_LEVEL);
        EXPECT_FALSE(config.import(nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{
                      "WARN The data source 'house' is not imported: " + c.named + "."}));
        EXPECT_EQ(config.id, 0); // nothing saved
        EXPECT_EQ(config.getDateOfImport(), nullptr);
    }

    // A local source of a kind that cannot be placed.
    struct Unplaceable : TestModelConfig {
        using TestModelConfig::TestModelConfig;
        int getGeoLocationCapabilities() const override { return GeoBasic; }
    } unplaceable(&model());
    unplaceable.name = L"fixed";
    unplaceable.connectionString = sourceFile();
    unplaceable.targetClassName = L"Buildings";
    unplaceable.srcCSCode = L"XY-M";
    {
        LogCapture log(log4cplus::TRACE_LOG_LEVEL);
        EXPECT_FALSE(unplaceable.import(nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{"WARN The data source 'fixed' is not imported: the "
                                            "source coordinate system 'XY-M' is local and sources "
                                            "of this kind cannot be given a placement."}));
    }

    // Vector sources also need their feature class and provider.
    FdoDataImportConfig vector(&model());
    vector.name = L"parcels";
    vector.connectionString = L"File=\"/data/parcels.shp\"";
    vector.targetClassName = L"Buildings";
    vector.srcCSCode = L"UTM84-32N";
    vector.sourceFdoProviderName = L"OSGeo.SHP";
    {
        LogCapture log(log4cplus::TRACE_LOG_LEVEL);
        EXPECT_FALSE(vector.isComplete());
        EXPECT_FALSE(vector.import(nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "WARN The data source 'parcels' is not imported: no source "
                                   "feature class is set."}));
    }
    vector.sourceFdoFeatureClassName = L"parcels";
    vector.sourceFdoProviderName.clear();
    {
        LogCapture log(log4cplus::TRACE_LOG_LEVEL);
        EXPECT_FALSE(vector.import(nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "WARN The data source 'parcels' is not imported: no source "
                                   "FDO provider is set."}));
    }
    vector.sourceFdoProviderName = L"OSGeo.SHP";
    EXPECT_TRUE(vector.isComplete());
}

TEST_F(ImportConfigTest, ImportSavesDatesAndReportsUsage) {
    svtest::TempDir usage;
    orv::UsageDataStore::SetFolder(usage.wpath());
    orv::UsageDataStore::SetConsentPrompt([](void*) { return true; });
    orv::TellyLogger::Initialize(L"test", nullptr, L"", L"", L"", 0, 0, 0, 0);

    TestModelConfig config(&model());
    config.connectionString = sourceFile();
    config.targetClassName = L"Buildings";
    config.srcCSCode = L"UTM84-32N";
    orv::BBox<2, double> area;
    std::uint64_t inserted = 0, updated = 0, removed = 99;
    config.importerSucceeds = false;
    EXPECT_FALSE(config.import(&area, &inserted, &updated, &removed));
    EXPECT_GT(config.id, 0); // saved before the run
    EXPECT_EQ(config.getDateOfImport(), nullptr);
    EXPECT_EQ(removed, 99u);
    config.importerSucceeds = true;
    ASSERT_TRUE(config.import(&area, &inserted, &updated, &removed));
    EXPECT_EQ(area, Box(1, 2, 3, 4));
    EXPECT_EQ(inserted, 7u);
    EXPECT_EQ(updated, 2u);
    EXPECT_EQ(removed, 1u);
    ASSERT_NE(config.getDateOfImport(), nullptr);
    EXPECT_TRUE(config.hasBeenImported());
    EXPECT_EQ(ImportModel::Get().storedText(config.id, orv::DataSource::DateOfImport),
              config.dateOfImport);
    // Imported: the target is fixed.
    EXPECT_EQ(Names([&](orv::IEnumerate<const wchar_t*>& s) { config.potentialTargetClasses(s); }),
              (std::vector<std::wstring>{L"Buildings"}));
    // A second import an hour after the first.
    std::int64_t now = 0;
    orv::DateTime::ParseISO8601(config.dateOfImport.c_str(), now);
    config.dateOfImport = orv::DateTime::ToISO8601(now - 3600, false);
    ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
    orv::TellyLogger::UnInitialize();
    orv::UsageDataStore::SetConsentPrompt(nullptr);

    std::istringstream log(svtest::ReadText(usage.sub("usage-data.log")));
    std::vector<std::string> imports;
    for (std::string line; std::getline(log, line);)
        if (line.find("QTK.DataImported") != std::string::npos)
            imports.push_back(line.substr(line.find("QTK.DataImported\t")));
    ASSERT_EQ(imports.size(), 2u);
    EXPECT_EQ(imports[0], "QTK.DataImported\tQTK.DataImported_State\tt:QTK.ClassName=Buildings"
                          "\ti:QTK.ClassType=208\tt:QTK.SourceCoordSystem=UTM84-32N"
                          "\tt:QTK.BBox={ 1, 2 - 3, 4 }\ti:QTK.InsertedFeatureCount=7"
                          "\ti:QTK.UpdatedFeatureCount=2\ti:QTK.RemovedFeatureCount=1");
    const std::string since = "\ti:QTK.TimeSinceLastImport=";
    ASSERT_NE(imports[1].find(since), std::string::npos);
    const long seconds = std::stol(imports[1].substr(imports[1].find(since) + since.size()));
    EXPECT_GE(seconds, 3600);
    EXPECT_LE(seconds, 3602);

    // The source extent in metres: the importer's box times the unit scale.
    const orv::BBox<3, double> expected(orv::Vec3d(0, 0, 0), orv::Vec3d(2, 4, 6));
    EXPECT_EQ(config.srcExtent(), expected);
    config.srcCSCode = L"LL84";
    EXPECT_EQ(config.srcExtent().maximum()[1], 4 * 111325.0);
}

TEST_F(ImportConfigTest, RemovingFeaturesAndRecords) {
    FbxDataImportConfig config(&model());
    config.connectionString = sourceFile();
    config.targetClassName = L"Buildings";
    config.srcCSCode = L"UTM84-32N";
    config.dateOfImport = L"2024-01-01T00:00:00Z";
    config.save();
    for (int i = 0; i < 3; ++i)
        addFeature(L"Buildings", config.guid, Box(100 + i, 100, 101 + i, 101));
    addFeature(L"Buildings", L"other", Box(0, 0, 1, 1));
    EXPECT_EQ(config.queryExtent(), Box(100, 100, 103, 101));
    orv::api::SelectionSet selection(db(), nullptr);
    config.addFeaturesTo(&selection);
    EXPECT_EQ(selection.queryCount(-1, -1), 3);

    ImportModel::Get().installation().dir().write(
        "imports.files/Resources/" + std::string(config.guid.begin(), config.guid.end()) +
            "/mesh.sff",
        "x");
    orv::BBox<2, double> area;
    std::uint64_t removed = 5;
    config.removeFeatures(&area, &removed);
    EXPECT_EQ(removed, 8u);
    EXPECT_EQ(area, Box(100, 100, 103, 101));
    EXPECT_EQ(config.getDateOfImport(), nullptr);
    EXPECT_TRUE(ImportModel::Get().storedText(config.id, orv::DataSource::DateOfImport).empty());
    EXPECT_FALSE(orv::File::Exists(config.getAbsResourcePath()));
    EXPECT_TRUE(orv::File::IsDir(ImportModel::Get().installation().path("imports.files/")));
    EXPECT_TRUE(config.queryExtent().isValid() == false);

    // Removing the configuration removes its record too.
    const std::int64_t id = config.id;
    model().dataSourceChanges.clear();
    config.remove(nullptr, nullptr);
    EXPECT_EQ(model().dataSourceChanges,
              (std::vector<std::pair<std::int64_t, int>>{{id, 2}, {id, 1}}));
    EXPECT_FALSE(model().getDataImportConfig(id));
    EXPECT_EQ(config.id, id);
}

// GUIDs come from stored records: one that is a path names no folder, and nothing outside the
// model's files folder is deleted, also through a link inside it.
TEST_F(ImportConfigTest, HostileGuidsTouchNothingOutside) {
    Installation& inst = ImportModel::Get().installation();
    inst.dir().write("outside/keep.txt", "keep");
    inst.dir().write("imports.files/x/keep.txt", "keep");
    for (const wchar_t* guid : {L"../../x", L"../outside", L"/etc", L""}) {
        orv::DataSource ds(db());
        ds.setValue(orv::DataSource::DataProviderGUID, RasterDataImportConfig::PROVIDER_GUID);
        ds.setGUID(guid);
        ds.setValue(orv::DataSource::TargetClassName, L"TerrainTextures");
        std::int64_t id = 0;
        ASSERT_TRUE(ds.insert(&id));
        LogCapture log;
        auto config =
            std::dynamic_pointer_cast<RasterDataImportConfig>(model().getDataImportConfig(id));
        ASSERT_TRUE(config);
        EXPECT_STREQ(config->getResourcePath(), L"");
        EXPECT_STREQ(config->getAbsResourcePath(), L"");
        EXPECT_EQ(config->rasterFolder(true), L"");
        config->remove(nullptr, nullptr);
        if (*guid) {
            EXPECT_TRUE(log.contains("ERROR the data source's GUID is no UUID"));
        }
    }
    EXPECT_EQ(svtest::ReadText(inst.dir().sub("outside/keep.txt")), "keep");
    EXPECT_EQ(svtest::ReadText(inst.dir().sub("imports.files/x/keep.txt")), "keep");

    // A well-formed GUID whose folder is reached through a link out of the model.
    RasterDataImportConfig linked(&model());
    linked.targetClassName = L"TerrainTextures";
    std::filesystem::create_directories(inst.dir().sub("imports.files/Rasters"));
    std::filesystem::create_directory_symlink(inst.dir().sub("outside"),
                                              inst.dir().sub("imports.files/Rasters/Textures"));
    inst.dir().write("outside/" + std::string(linked.guid.begin(), linked.guid.end()) + "/t.tif",
                     "tile");
    linked.save();
    LogCapture log;
    linked.removeFeatures(nullptr, nullptr);
    EXPECT_TRUE(
        log.contains("ERROR a side folder outside the model's files folder is not deleted"));
    EXPECT_EQ(svtest::ReadText(inst.dir().sub(
                  "outside/" + std::string(linked.guid.begin(), linked.guid.end()) + "/t.tif")),
              "tile");
    std::filesystem::remove(inst.dir().sub("imports.files/Rasters/Textures"));

    // A raster of its own: both side folders go.
    RasterDataImportConfig raster(&model());
    raster.targetClassName = L"TerrainSurfaces";
    raster.save();
    const std::string g(raster.guid.begin(), raster.guid.end());
    EXPECT_EQ(raster.rasterFolder(false), L"Rasters/Surfaces/" + raster.guid + L"/");
    inst.dir().write("imports.files/Rasters/Surfaces/" + g + "/dem.tif", "d");
    inst.dir().write("imports.files/Resources/" + g + "/tin.bin", "t");
    raster.removeFeatures(nullptr, nullptr);
    EXPECT_FALSE(orv::File::Exists(inst.path("imports.files/Rasters/Surfaces/" + g)));
    EXPECT_FALSE(orv::File::Exists(inst.path("imports.files/Resources/" + g)));
    EXPECT_TRUE(orv::File::IsDir(inst.path("imports.files/Rasters/Surfaces")));
}

TEST_F(ImportConfigTest, PasswordsNeverReachTheModelFile) {
    const std::wstring server = L"Service=db.example;Username=alice;Password=\"s3cr;et\"";
    FdoDataImportConfig config(&model());
    config.connectionString = server;
    config.sourceFdoProviderName = L"OSGeo.PostgreSQL";
    config.save();
    const std::wstring stored =
        ImportModel::Get().storedText(config.id, orv::DataSource::ConnectionString);
    EXPECT_EQ(stored, L"Service=db.example;Username=alice;Password=*****");
    EXPECT_EQ(ImportModel::Get().fileBytes().find("s3cr"), std::string::npos);
    // Read again in the same run: the full string comes back from the cache.
    auto again = model().getDataImportConfig(config.id);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->connectionString, server);
    std::wstring user;
    EXPECT_FALSE(again->needsConnectionCredentials(user));

    // A record of an earlier run holds only the placeholder: the user is asked.
    orv::DataSource ds(db());
    ds.setValue(orv::DataSource::DataProviderGUID, FdoDataImportConfig::PROVIDER_GUID);
    ds.setValue(orv::DataSource::ConnectionString, L"Service=other.example;UID=bob;PWD=*****");
    std::int64_t id = 0;
    ASSERT_TRUE(ds.insert(&id));
    auto earlier = model().getDataImportConfig(id);
    ASSERT_TRUE(earlier);
    EXPECT_TRUE(earlier->needsConnectionCredentials(user));
    EXPECT_EQ(user, L"bob");
    // Saving it again keeps the placeholder, and so does every password key of the masker.
    earlier->connectionString = L"Service=other.example;UID=bob;Passwd=topsecret";
    earlier->save();
    EXPECT_EQ(ImportModel::Get().storedText(id, orv::DataSource::ConnectionString),
              L"Service=other.example;UID=bob;Passwd=*****");
    EXPECT_EQ(ImportModel::Get().fileBytes().find("topsecret"), std::string::npos);
}

// GDAL's own data-source names carry passwords in their own syntax: none reaches the record,
// the model file with its write-ahead log, or the lines a failed connection prints and logs.
// In the same run the full name comes back from the cache; a record of an earlier run asks
// for the password and takes it where the placeholder stands.
TEST_F(ImportConfigTest, PasswordsOfGdalDataSourceNamesNeverReachTheModelFileOrTheLog) {
    const struct {
        const wchar_t* provider;
        const wchar_t* name;
        const wchar_t* stored;
        const char* password;
    } cases[] = {
        {L"OSGeo.ODBC", L"ODBC:alice/odbc_pw9@no_such_dsn_146", L"ODBC:alice/*****@no_such_dsn_146",
         "odbc_pw9"},
        // A URL after a prefix of GDAL's virtual file systems.
        {L"OSGeo.SHP", L"DefaultFileLocation=/vsicurl/http://alice:vsi_pw9@127.0.0.1:1/a.shp",
         L"DefaultFileLocation=/vsicurl/http://alice:*****@127.0.0.1:1/a.shp", "vsi_pw9"},
        {L"OSGeo.PostgreSQL", L"PG:dbname=d host=127.0.0.1 port=1 user=alice password=pg_pw9",
         L"PG:dbname=d host=127.0.0.1 port=1 user=alice password=*****", "pg_pw9"},
        {L"OSGeo.MySQL", L"MySQL:d,host=127.0.0.1,port=1,user=alice,password=my_pw9",
         L"MySQL:d,host=127.0.0.1,port=1,user=alice,password=*****", "my_pw9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(orv::W2A_SLOW(c.name));
        FdoDataImportConfig config(&model());
        config.connectionString = c.name;
        config.sourceFdoProviderName = c.provider;
        config.save();
        EXPECT_EQ(ImportModel::Get().storedText(config.id, orv::DataSource::ConnectionString),
                  c.stored);
        EXPECT_EQ(ImportModel::Get().fileBytes().find(c.password), std::string::npos);

        auto again = model().getDataImportConfig(config.id);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->connectionString, c.name);
        std::wstring user;
        EXPECT_FALSE(again->needsConnectionCredentials(user));

        // A connection that fails prints its "ConnStr" line and logs what GDAL said.
        std::string printed;
        {
            LogCapture log(log4cplus::TRACE_LOG_LEVEL);
            CaptureStderr();
            fdo::Database* db = nullptr;
            try {
                db = config.srcDb();
            } catch (FdoException* e) {
                FdoCaught caught(e);
            }
            printed = GetCapturedStderr();
            EXPECT_EQ(db, nullptr);
            if (db)
                fdo::DbPool::ReleaseConnection(db, false);
            for (const std::string& line : log.lines())
                printed += line + "\n";
        }
        EXPECT_NE(printed.find("ConnStr: "), std::string::npos) << printed;
        EXPECT_EQ(printed.find(c.password), std::string::npos) << printed;

        // An earlier run's record (of another user: this run has no password for it): the
        // password goes where the placeholder stands.
        auto bob = [](std::wstring text) { return text.replace(text.find(L"alice"), 5, L"bob"); };
        orv::DataSource ds(db());
        ds.setValue(orv::DataSource::DataProviderGUID, FdoDataImportConfig::PROVIDER_GUID);
        ds.setValue(orv::DataSource::ConnectionString, bob(c.stored));
        std::int64_t id = 0;
        ASSERT_TRUE(ds.insert(&id));
        auto earlier = model().getDataImportConfig(id);
        ASSERT_TRUE(earlier);
        EXPECT_TRUE(earlier->needsConnectionCredentials(user));
        std::wstring out;
        const std::wstring password = orv::A2W_SLOW(c.password);
        EXPECT_TRUE(
            CredentialsProbe::ReplaceCredentials(bob(c.stored), nullptr, password.c_str(), out));
        EXPECT_EQ(out, bob(c.name));
        // A password that would end its value early is refused.
        EXPECT_FALSE(
            CredentialsProbe::ReplaceCredentials(c.stored, nullptr, L"x host=elsewhere", out));
    }
    // A key whose value is such a name is stored and filled in the same way.
    FdoDataImportConfig keyed(&model());
    keyed.connectionString = L"DataSource=\"PG:dbname=d password=pg_pwA\";X=1";
    keyed.save();
    EXPECT_EQ(ImportModel::Get().storedText(keyed.id, orv::DataSource::ConnectionString),
              L"DataSource=\"PG:dbname=d password=*****\";X=1");
    EXPECT_EQ(ImportModel::Get().fileBytes().find("pg_pwA"), std::string::npos);
    std::wstring out;
    EXPECT_TRUE(CredentialsProbe::ReplaceCredentials(
        L"DataSource=\"PG:dbname=d password=*****\";X=1", nullptr, L"pg_pwA", out));
    EXPECT_EQ(out, L"DataSource=\"PG:dbname=d password=pg_pwA\";X=1");
}

TEST_F(ImportConfigTest, CredentialsGoIntoTheStringQuotedOrRefused) {
    std::wstring out;
    const std::wstring base = L"Service=db;Username=alice;Password=*****";
    EXPECT_TRUE(CredentialsProbe::ReplaceCredentials(base, L"bob", L"plain", out));
    EXPECT_EQ(out, L"Service=db;Username=bob;Password=plain");
    EXPECT_TRUE(CredentialsProbe::ReplaceCredentials(base, nullptr, L"a;Service=evil", out));
    EXPECT_EQ(out, L"Service=db;Username=alice;Password=\"a;Service=evil\"");
    EXPECT_FALSE(CredentialsProbe::ReplaceCredentials(base, L"bob", L"a\";Service=evil", out));
    EXPECT_FALSE(CredentialsProbe::ReplaceCredentials(base, L"b\"ob", L"x", out));
    // Every value the string's parser reads back as given: edge blanks, '=', ',' and the
    // other keys' values included.
    const std::wstring typed = L" p=w,x; ";
    ASSERT_TRUE(CredentialsProbe::ReplaceCredentials(
        L"Service=\"db:3306\";DataStore=\"a b;c\";Username=alice;Password=*****", L" bob",
        typed.c_str(), out));
    EXPECT_EQ(FdoConnectionString::Parse(out.c_str()),
              (FdoConnectionString::Pairs{{L"Service", L"db:3306"},
                                          {L"DataStore", L"a b;c"},
                                          {L"Username", L" bob"},
                                          {L"Password", typed}}));
    // The refusal's ERROR line names the field, never the value.
    LogCapture log(log4cplus::TRACE_LOG_LEVEL);
    EXPECT_FALSE(CredentialsProbe::ReplaceCredentials(base, nullptr, L"se\"cret", out));
    std::string lines;
    for (const std::string& line : log.lines())
        lines += line + "\n";
    EXPECT_NE(lines.find("Password"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("se\"cret"), std::string::npos) << lines;
}

TEST_F(ImportConfigTest, VectorSourcesAndTheirFiles) {
    Installation& inst = ImportModel::Get().installation();
    // Two shapefiles made by GDAL's own tool.
    for (const char* name : {"roads", "rails"}) {
        inst.dir().write(std::string(name) + ".geojson",
                         "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
                         "\"properties\":{\"WIDTH\":5},\"geometry\":{\"type\":\"LineString\","
                         "\"coordinates\":[[0,0],[10,0]]}}]}");
        ASSERT_EQ(svtest::RunProcess({"ogr2ogr", "-f", "ESRI Shapefile",
                                      inst.dir().sub(std::string(name) + ".shp"),
                                      inst.dir().sub(std::string(name) + ".geojson")})
                      .exitCode,
                  0);
    }
    FdoDataImportConfig config(&model());
    config.sourceFdoProviderName = L"OSGeo.SHP";
    config.connectionString = L"DefaultFileLocation=\"" + inst.path("roads.shp") + L"\";";
    EXPECT_TRUE(config.isFileBased());
    EXPECT_EQ(Names([&](orv::IEnumerate<const wchar_t*>& s) { config.getSourceFiles(s); }),
              (std::vector<std::wstring>{inst.path("roads.shp")}));
    std::vector<std::wstring> rails{inst.path("rails.shp")};
    orv::FeedFromContainer<std::wstring, std::vector<std::wstring>> feed(&rails);
    config.setSourceFiles(feed);
    EXPECT_EQ(config.connectionString, L"DefaultFileLocation=\"" + inst.path("rails.shp") + L"\";");
    EXPECT_EQ(config.sourceFdoFeatureClassName, L"rails");
    EXPECT_TRUE(config.sourceAvailable());
    EXPECT_EQ(config.srcTable()->IndexOf(L"WIDTH") >= 0, true);

    // A path holding a double quote would end the quoted value: refused.
    std::vector<std::wstring> hostile{L"/tmp/a\";Password=x;b.shp"};
    orv::FeedFromContainer<std::wstring, std::vector<std::wstring>> bad(&hostile);
    config.setSourceFiles(bad);
    EXPECT_EQ(config.connectionString, L"DefaultFileLocation=\"" + inst.path("rails.shp") + L"\";");

    FdoDataImportConfig lower(&model());
    lower.connectionString = L"file=\"/a.sdf\"";
    EXPECT_FALSE(lower.isFileBased());

    // The source's table is read once while its settings stay: after the file is gone the
    // kept definition still answers, and another class is looked up again.
    const fdo::TableDef* first = config.srcTable();
    const int columns = first->ColumnCount();
    fdo::DbPool::CloseAllFreeConnections();
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
        std::filesystem::remove(inst.dir().sub(std::string("rails") + ext));
    EXPECT_EQ(config.srcTable()->ColumnCount(), columns);
    config.sourceFdoFeatureClassName = L"roads";
    EXPECT_EQ(config.srcTable()->ColumnCount(), 0);
    EXPECT_FALSE(config.sourceAvailable());
}

TEST_F(ImportConfigTest, MappingScripts) {
    FdoDataImportConfig config(&model());
    config.propertyMappingJavaScript = L"target._Name = source.NAME;";
    std::wstring script;
    EXPECT_FALSE(config.getScript(script));
    EXPECT_EQ(script, L"target._Name = source.NAME;");

    config.propertyMappingJavaScript.clear();
    config.targetClassName = L"Roads";
    config.propertyMappings[L"_Width"].expression = L"WIDTH";
    config.propertyMappings[L"_Width"].unit = orv::Feet;
    config.propertyMappings[L"_Name"].expression = L"NAME";
    LogCapture log;
    EXPECT_TRUE(config.getScript(script));
    EXPECT_TRUE(script.empty());
    EXPECT_TRUE(log.contains("ERROR no mapping-script translator is installed"));

    struct Recorder : orv::FdoToJsTranslator {
        std::wstring text;
        void AddMapping(const std::wstring& target, const std::wstring& expression,
                        orv::Unit unit) override {
            text += target + L"<-" + expression + L"@" + std::to_wstring(unit) + L";";
        }
        std::wstring GetResult() const override { return text; }
    };
    std::wstring seenTarget;
    orv::FdoToJsTranslator::SetMaker(
        [&](const orv::SchemaInfo&, const fdo::TableDef&, const std::wstring& target) {
            seenTarget = target;
            return std::make_unique<Recorder>();
        });
    EXPECT_TRUE(config.getScript(script));
    orv::FdoToJsTranslator::SetMaker(nullptr);
    EXPECT_EQ(seenTarget, L"Roads");
    EXPECT_EQ(script, L"_Name<-NAME@12;_Width<-WIDTH@5;");
}

TEST_F(ImportConfigTest, ModelPackageDefaults) {
    OrvicDataImportConfig structures(&model());
    structures.sourceFdoFeatureClassName = L"STRUCTURES";
    structures.srcCSCode = L"EPSG:2263"; // New York Long Island, US survey feet
    ASSERT_TRUE(structures.srcCS());
    structures.setupDefaults();
    EXPECT_EQ(structures.targetClassName, L"PipeConnectors");
    std::map<std::wstring, std::pair<std::wstring, int>> mappings;
    for (const auto& [target, source] : structures.propertyMappings)
        mappings[target] = {source.expression, static_cast<int>(source.unit)};
    const std::map<std::wstring, std::pair<std::wstring, int>> expected = {
        {L"_Name", {L"NAME", 12}},
        {L"_Description", {L"DESCRIPTION", 12}},
        {L"_ExternalID", {L"EXTERNAL_ID", 12}},
        {L"_Diameter", {L"DIAMETER_OR_WIDTH", orv::Feet}},
        {L"_Depth", {L"IF(LENGTH, LENGTH, DIAMETER_OR_WIDTH)", orv::Feet}},
        {L"_ElevationOffset", {L"HEIGHT * -1", orv::Feet}},
        {L"_ConnectorType", {L"IF(HEIGHT, 0, 1)", 12}},
        // The template's pipe connectors carry an orientation, which the rotation fills.
        {L"_Orientation", {L"ROTATION", 12}},
    };
    EXPECT_EQ(mappings, expected);

    OrvicDataImportConfig corridors(&model());
    corridors.sourceFdoFeatureClassName = L"CORRIDORS";
    corridors.setupDefaults();
    EXPECT_EQ(corridors.targetClassName, L"Roads");
    EXPECT_EQ(corridors.getGeoLocationCapabilities(), 81);
    EXPECT_FALSE(corridors.isContourData());
}

} // namespace import_config_test
