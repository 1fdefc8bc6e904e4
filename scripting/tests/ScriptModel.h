#pragma once

// A copy of the sample city (tools/make_sample_city) opened as a city model, the sqlite3
// command-line peer, and a script engine that sees the model as "model".

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include <QScriptValue>
#include <QString>

#include <gtest/gtest.h>

#include "ScriptTestApp.h"
#include "svcoreapi/Data/CoreCityModel.h"
#include "svdata/Database.h"
#include "svscript/Model.h"
#include "svtest/Process.h"
#include "svtest/ScopedEnv.h"
#include "svtest/TempDir.h"

namespace scripttest {

// A city model opened the way the application opens one, without the application's own
// model class.
class OpenedCityModel : public orv::api::CoreCityModel {
public:
    bool Open(const std::wstring& path) { return open(path.c_str(), nullptr); }
};

// The resource folder a model needs to open, made once per program.
inline const svtest::TempDir& Resources() {
    static svtest::TempDir dir("svscript-resources");
    static const bool made = [] {
        dir.mkdir("resources/assets");
        return true;
    }();
    (void)made;
    return dir;
}

// What `sqlite3` prints for a query, without the last line break.
inline std::string Sql(const std::string& file, const std::string& query) {
    const svtest::ProcessResult r = svtest::RunProcess({"sqlite3", "-batch", file, query});
    EXPECT_EQ(r.exitCode, 0) << query;
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// A private copy of the sample city, opened as a model, and an engine in local time UTC whose
// global "model" is a script model over it.
class SampleCity : public ::testing::Test {
protected:
    void SetUp() override {
        tzset();
        file = dir.sub("SampleCity.sqlite");
        const std::string sample = SV_SAMPLE_CITY;
        std::filesystem::copy_file(sample, file);
        std::filesystem::copy(sample.substr(0, sample.size() - 7) + ".files",
                              dir.sub("SampleCity.files"),
                              std::filesystem::copy_options::recursive);
        App().setResourceDataFolder(Resources().wsub("resources").c_str());
        auto opened = std::make_shared<OpenedCityModel>();
        ASSERT_TRUE(opened->Open(svtest::WidenUtf8(file)));
        model = opened;
        script = std::make_unique<RecordedEngine>();
        script->engine->globalObject().setProperty(
            "model", script->engine->toScriptValue(new velm::js::Model(model)));
    }
    void TearDown() override { script.reset(); }

    // The script's value as text, with the script's errors in the failure message.
    std::string Eval(const QString& code) {
        const QScriptValue value = script->Run(code);
        EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join("|").toStdString();
        script->errors.clear();
        return value.toString().toStdString();
    }

    std::int16_t ClassID(const wchar_t* name) const { return model->Db()->GetClassID(name); }

    svtest::ScopedEnv tz{"TZ", "UTC"};
    svtest::TempDir dir{"svscript-model"};
    std::string file;
    std::shared_ptr<orv::api::CoreCityModel> model;
    std::unique_ptr<RecordedEngine> script;
};

} // namespace scripttest
