#pragma once

// The base-layer tests' model: a copy of the sample city given ground data sources of the
// test's (data-source records with one line feature each, so that each source has a known
// extent), opened by a second model over the same file that records its generation runs
// instead of running them. Records and class ids are read back with the sqlite3 tool.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include "ExplorerSample.h"
#include "svcore/BBox.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svtest/Process.h"

namespace base_layer_sample {

using Box = orv::BBox<2, double>;
using RegionMap = std::map<short, Box>;

class LayerCity : public orv::ModelCity {
public:
    std::vector<RegionMap> runs;
    bool OpenAt(const std::wstring& path) { return open(path.c_str(), nullptr); }
    void Generate(const Regions* regions, bool, bool) override {
        runs.push_back(regions ? *regions : Regions());
    }
};

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

struct Source {
    const wchar_t* name;
    const wchar_t* className;
    std::int64_t priority;
    bool visible;
    // The line feature the source imported, from (x0, y0) to (x1, y1); none for NaN.
    double x0 = kNone, y0 = kNone, x1 = kNone, y1 = kNone;
};

// A two-point line string in FGF (type 2, XY), little-endian, as hexadecimal text.
inline std::string FgfLineHex(double x0, double y0, double x1, double y1) {
    QByteArray bytes;
    const auto putInt = [&bytes](std::int32_t v) {
        char b[4];
        std::memcpy(b, &v, 4);
        bytes.append(b, 4);
    };
    const auto putDouble = [&bytes](double v) {
        char b[8];
        std::memcpy(b, &v, 8);
        bytes.append(b, 8);
    };
    putInt(2);
    putInt(0);
    putInt(2);
    putDouble(x0);
    putDouble(y0);
    putDouble(x1);
    putDouble(y1);
    return bytes.toHex().toUpper().toStdString();
}

struct Layers {
    explorer_sample::Sample sample;
    std::shared_ptr<LayerCity> city;
    std::map<std::wstring, std::int64_t> ids;

    Layers(const char* dirName, const std::vector<Source>& sources) : sample(dirName) {
        city = std::make_shared<LayerCity>();
        EXPECT_TRUE(city->OpenAt(svtest::WidenUtf8(sample.dbPath())));
        int n = 0;
        for (const Source& source : sources) {
            auto config = std::dynamic_pointer_cast<orv::api::FdoDataImportConfig>(
                orv::api::DataImportConfig::Create(city.get(), L"ORV_FDO_CFG"));
            EXPECT_TRUE(config);
            if (!config)
                continue;
            const std::wstring guid =
                L"{00000000-0000-4000-8000-0000000000" + std::to_wstring(10 + n++) + L"}";
            config->name = source.name;
            config->connectionString = L"File=/data/" + std::wstring(source.name) + L".shp";
            config->targetClassName = source.className;
            config->srcCSCode = L"LL84";
            config->sourceFdoProviderName = L"OSGeo.SHP";
            config->sourceFdoFeatureClassName = L"Default:source";
            config->renderPriority = source.priority;
            config->visible = source.visible;
            config->guid = guid;
            config->save();
            ids[source.name] = config->id;
            if (!std::isnan(source.x0))
                sql("INSERT INTO \"" + QString::fromWCharArray(source.className).toStdString() +
                    "\" (_Geometry, _DataSourceID) VALUES (X'" +
                    FgfLineHex(source.x0, source.y0, source.x1, source.y1) + "', '" +
                    QString::fromStdWString(guid).toStdString() + "')");
        }
    }

    // The sqlite3 tool's output for one statement, without the final newline.
    std::string sql(const std::string& statement) const {
        const svtest::ProcessResult r = svtest::RunProcess({"sqlite3", sample.dbPath(), statement});
        EXPECT_EQ(r.exitCode, 0) << statement << ": " << r.out;
        std::string out = r.out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }
    // "priority|visibility" of a record, as stored.
    std::string stored(const wchar_t* name) const {
        return sql("SELECT _RenderPriority || '|' || _Visibility FROM DataSources WHERE _ID = " +
                   std::to_string(ids.at(name)));
    }
    short classId(const wchar_t* name) const { return city->Db()->GetClassID(name); }
    // How many writes the data-source table has seen.
    int journal() const { return std::stoi(sql("SELECT count(*) FROM __journal_DataSources")); }
};

inline Box MakeBox(double x0, double y0, double x1, double y1) {
    return Box(orv::Vec<2, double>(x0, y0), orv::Vec<2, double>(x1, y1));
}

} // namespace base_layer_sample
