// Opening a model with the tile cache it already has: only a model that was tiled before opens,
// and a model that cannot be read or was never tiled says so instead of showing nothing.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "CityView.h"
#include "Startup.h"
#include "svcore/text/Utf8.h"
#include "svtest/TempDir.h"

namespace city_view_test {

namespace {

namespace fs = std::filesystem;

// The model made when the tests were built and tiled by show_sample_city, copied to name.
std::string CopySample(const std::string& folder, const std::string& name) {
    const std::string model = folder + "/" + name + ".svdb";
    fs::copy_file(std::string(SV_SAMPLE_MODELS) + "/sample.svdb", model);
    fs::copy(std::string(SV_SAMPLE_MODELS) + "/sample.files", folder + "/" + name + ".files",
             fs::copy_options::recursive);
    return model;
}

bool Execute(const std::string& file, const char* sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

TEST(CityView, OpensOnlyAModelTiledBefore) {
    svtest::TempDir dir("cityviewopen");
    const std::string tiled = CopySample(dir.path(), "Tiled");
    // The same model without its tiling (the layer records the tiling writes).
    const std::string untiled = CopySample(dir.path(), "Untiled");
    ASSERT_TRUE(Execute(untiled, "DELETE FROM Layers"));

    stratavo::StartUp();
    stratavo::CityView view(16, 16, SV_BIN_DIR L"");
    const struct {
        std::string model;
        bool opens;
        const char* said;
    } cases[] = {
        {dir.path() + "/Missing.svdb", false, "cannot open the model"},
        {untiled, false, "has not been tiled yet"},
        {tiled, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        std::wstring error;
        EXPECT_EQ(view.Open(orv::A2W_SLOW(c.model), error), c.opens);
        EXPECT_NE(orv::W2A_SLOW(error).find(c.said), std::string::npos) << orv::W2A_SLOW(error);
        if (c.opens) {
            EXPECT_EQ(orv::W2A_SLOW(view.TileCacheFolder()), dir.path() + "/Tiled.files/TileCache");
        }
    }
}

} // namespace city_view_test
