#pragma once

// A model made by the city model API in the test folder, shown by a stand-in document that is
// the application's active document while a test of the configuration pages runs, and the
// import configurations that the built providers make from files written here: a shapefile
// (earth-bound), a GeoTIFF, an OBJ model and a LandXML file.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QFile>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "DataSources/DsGeoLocWidget.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Import/DataImportConfig.h"
#include "svcoreapi/Import/FbxDataProvider.h"
#include "svcoreapi/Import/FdoFileDataProvider.h"
#include "svcoreapi/Import/LandXmlDataProvider.h"
#include "svcoreapi/Import/RasterDataProvider.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svtest/Process.h"
#include "svtest/RasterFiles.h"
#include "svtest/TempDir.h"
#include "svtest/WidgetApp.h"

namespace apptest {

using ConfigPtr = std::shared_ptr<orv::api::DataImportConfig>;
using ConfigList = std::vector<ConfigPtr>;

class TownDocument : public orv::OrvDocument {
public:
    std::shared_ptr<orv::ModelCity> city;
    const std::shared_ptr<orv::ModelCity>& City() const override { return city; }
};

struct ConfigSink : orv::IEnumerate<ConfigPtr> {
    ConfigList got;
    bool Enumerate(const ConfigPtr& config) override {
        got.push_back(config);
        return true;
    }
};

// Made once per process, since a model and a geo-location page (whose two system pickers
// load the system dictionary) take a while; released before the application goes.
class DsPagesTown : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        if (document)
            return;
        App();
        ::testing::AddGlobalTestEnvironment(new Release);
        const svtest::TempDir& dir = Dir();
        orv::api::NewCityModelConfig config;
        config.name = L"DsTown";
        config.coordSys = L"UTM84-32N";
        const QString path = QString::fromStdString(dir.sub("DsTown.sqlite"));
        QFile::remove(path);
        document = new TownDocument;
        document->city = App().NewCityModel(config, path);
        ASSERT_TRUE(document->city) << "the model could not be made";
        const std::string csv = dir.sub("roads.csv");
        svtest::WriteText(csv, "WKT,NAME\n\"LINESTRING (500000 5000000,500100 5000100)\",A\n");
        for (const char* shp : {"roads.shp", "paths.shp"})
            EXPECT_EQ(svtest::RunProcess({"ogr2ogr", "-f", "ESRI Shapefile", "-overwrite", "-a_srs",
                                          "EPSG:32632", dir.sub(shp), csv, "-oo",
                                          "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"},
                                         svtest::ProcessOptions().QuietStderr())
                          .exitCode,
                      0);
        svtest::RasterSpec raster;
        raster.width = raster.height = 4;
        raster.srs = "EPSG:32632";
        raster.ulx = 500000;
        raster.uly = 5000000;
        EXPECT_TRUE(svtest::MakeGeoTiff(dir.sub("ground.tif"), raster));
        svtest::WriteText(dir.sub("house.obj"), "v 0 0 0\nv 10 0 0\nv 10 6 0\nf 1 2 3\n");
        svtest::WriteText(dir.sub("site.xml"),
                          "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/"
                          "schema/LandXML-1.2\" version=\"1.2\"><Units><Metric "
                          "linearUnit=\"meter\"/></Units><Surfaces><Surface "
                          "name=\"Ground\"/></Surfaces></LandXML>\n");
    }

    void SetUp() override {
        ASSERT_TRUE(document && document->city);
        App().active = document;
    }
    // Every case finds the model as it was made, whatever ran before it in this process (a
    // shard of the cases runs any subset of them, in their order): the sources a case imported
    // go with their features, and the model has no extent of its own. A model holding features
    // has theirs, which enables interactive placing, for one.
    void TearDown() override {
        App().active = nullptr;
        for (const ConfigPtr& config : imported)
            config->remove(nullptr, nullptr);
        imported.clear();
        if (document && document->city)
            document->city->setExtent(orv::BBox2d());
    }

    // Saves the configuration and imports it into the model; the case's features and source
    // are removed again when the case ends.
    static bool import(const ConfigPtr& config, std::uint64_t* inserted) {
        config->save();
        imported.push_back(config);
        orv::BBox<2, double> box;
        std::uint64_t updated = 0, removed = 0;
        return config->import(&box, inserted, &updated, &removed);
    }

    static orv::ModelCity* city() { return document->city.get(); }
    static orv::Database* db() { return document->city->Db().get(); }
    // The files of the suite: a folder of its own, which outlives the isolated bodies of other
    // suites (a forked body removes the shared test folder when it ends).
    static const svtest::TempDir& Dir() {
        static const svtest::TempDir dir("dspages");
        return dir;
    }
    static std::string path(const std::string& name) { return Dir().sub(name); }
    static std::wstring file(const std::string& name) { return Dir().wsub(name); }

    // The first configuration a provider makes of a file; null when there is none.
    static ConfigPtr connect(const orv::api::IDataProvider& provider, const std::string& name) {
        ConfigSink sink;
        provider.fileConnect(city(), sink, file(name));
        EXPECT_FALSE(sink.got.empty()) << name;
        return sink.got.empty() ? nullptr : sink.got.front();
    }
    static ConfigPtr vector(const char* shp = "roads.shp") {
        return connect(orv::api::FdoFileDataProvider(L"OSGeo.SHP", nullptr), shp);
    }
    static ConfigPtr raster() { return connect(orv::api::RasterDataProvider(), "ground.tif"); }
    static ConfigPtr model3d() { return connect(orv::api::FbxDataProvider(), "house.obj"); }
    static ConfigPtr landXml() { return connect(orv::api::LandXmlDataProvider(), "site.xml"); }

    // The shared geo-location page, made on first use.
    static orv::DsGeoLocWidget& geoPage() {
        if (!geo)
            geo = new orv::DsGeoLocWidget;
        return *geo;
    }

    static TownDocument* document;
    static orv::DsGeoLocWidget* geo;
    static ConfigList imported;

private:
    class Release : public ::testing::Environment {
    public:
        void TearDown() override {
            App().active = nullptr;
            delete geo;
            geo = nullptr;
            delete document;
            document = nullptr;
        }
    };
};

inline TownDocument* DsPagesTown::document = nullptr;
inline orv::DsGeoLocWidget* DsPagesTown::geo = nullptr;
inline ConfigList DsPagesTown::imported;

} // namespace apptest
