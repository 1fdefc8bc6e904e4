#pragma once

// Pieces of the import-execution tests: a counting stand-in for the tile update thread, a
// fresh model per test with views of its rows, its whole content and its version history,
// and source shapefiles made by GDAL's own tool.

#include "ApiTestSupport.h"

#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Import/ITileUpdateThread.h"

#include "svcore/text/Utf8.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"

#include "svtest/Process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace apitest {

// Counts what the import asks of the tile update thread.
class CountingUpdater : public orv::api::ITileUpdateThread {
public:
    void pauseUpdateThread(bool join) override {
        ++pauses;
        if (join)
            ++joins;
        const int now = ++depth;
        if (now > deepest)
            deepest = now;
    }
    void resumeUpdateThread() override {
        ++resumes;
        --depth;
    }
    void forceUpdate() override { ++refreshes; }

    std::atomic<int> pauses{0}, joins{0}, resumes{0}, refreshes{0}, depth{0}, deepest{0};
};

// A counting updater installed for the life of the object.
class InstalledUpdater {
public:
    InstalledUpdater() : updater(std::make_shared<CountingUpdater>()) {
        orv::api::ITileUpdateThread::SetInstance(updater);
    }
    ~InstalledUpdater() { orv::api::ITileUpdateThread::SetInstance(nullptr); }
    std::shared_ptr<CountingUpdater> updater;
};

// One stored feature, as the tests compare them.
struct Feature {
    std::int64_t id = 0;
    std::wstring source;
    std::wstring external;
    std::wstring name;
    std::vector<unsigned char> geometry;
};

// A new model (UTM zone 32N) in a folder of its own.
class FreshModel {
public:
    FreshModel() {
        orv::api::NewCityModelConfig config;
        config.name = L"Fresh";
        config.coordSys = L"UTM84-32N";
        model = std::dynamic_pointer_cast<RecordingModel>(installation.app->newCityModel(
            config, installation.path("fresh.sqlite").c_str(), nullptr));
        if (!model)
            ADD_FAILURE() << "the model could not be made";
    }
    ~FreshModel() { model.reset(); }

    const std::shared_ptr<orv::Database>& db() const { return model->Db(); }
    std::string file() const { return installation.dir().sub("fresh.sqlite"); }
    std::string filesFolder() const { return orv::W2A_SLOW(db()->FilesPath()); }
    std::string path(const std::string& name) const { return installation.dir().sub(name); }
    std::wstring wpath(const std::string& name) const { return installation.path(name); }

    // Every table's rows as SQL text, read by SQLite's own shell: equal texts, equal models.
    std::string dump() const {
        return svtest::RunProcess({"sqlite3", "-readonly", file(), ".dump"}).out;
    }
    // The subjects of the model's version history, newest first.
    std::vector<std::string> history() const {
        const std::string out =
            svtest::RunProcess({"git", "-C", filesFolder(), "log", "--format=%s"},
                               svtest::ProcessOptions().QuietStderr())
                .out;
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The features of a class in id order.
    std::vector<Feature> features(const std::wstring& cls = L"Buildings") const {
        std::vector<Feature> out;
        orv::CityObject o(db(), cls);
        o.querySequential();
        while (o.readNext()) {
            Feature f;
            f.id = o.getID();
            f.source = o.getDataSourceID();
            f.external = o.getExternalID();
            f.name = o.getStringValue(orv::DatabaseObject::_Name);
            f.geometry = o.getGeometry();
            out.push_back(f);
        }
        o.endQuery();
        return out;
    }

    Installation installation;
    std::shared_ptr<RecordingModel> model;
};

// A shapefile made by ogr2ogr from CSV rows: the first column "WKT" holds the geometry as
// WKT (empty for none), the others are text attributes. Extra ogr2ogr arguments (a source
// system, an encoding) come first.
inline bool MakeShapefile(const std::string& shp, const std::string& csv,
                          const std::vector<std::string>& options = {}) {
    const std::string text = shp.substr(0, shp.size() - 4) + ".csv";
    {
        std::FILE* f = std::fopen(text.c_str(), "wb");
        if (!f)
            return false;
        std::fwrite(csv.data(), 1, csv.size(), f);
        std::fclose(f);
    }
    std::vector<std::string> args{"ogr2ogr", "-f", "ESRI Shapefile", "-overwrite"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(),
                {shp, text, "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"});
    return svtest::RunProcess(args, svtest::ProcessOptions().QuietStderr()).exitCode == 0;
}

} // namespace apitest
