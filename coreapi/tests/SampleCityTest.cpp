/*
 * Opens a copy of the sample model through the application object and compares its name, extent,
 * coordinate system, classes and size on disk with what the town is known to hold. The database
 * and its .files folder are copied side by side under matching names before the model is opened.
 */
#include "ApiTestSupport.h"

#include "svcore/coordsys/SRSCoordSys.h"
#include "svdata/Database.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace sample_city_test {

using namespace apitest;

// The sample town of tools/make_sample_city, opened the way the program opens models.
TEST(SampleCityTest, OpensThroughTheApplication) {
    Installation inst;
    const std::string copy = inst.dir().sub("SampleCity.sqlite");
    const std::string sample = SV_SAMPLE_CITY;
    std::filesystem::copy_file(sample, copy);
    // The folder's name is the database's without its last 7 characters, the length of ".sqlite",
    // plus ".files".
    std::filesystem::copy(sample.substr(0, sample.size() - 7) + ".files",
                          inst.dir().sub("SampleCity.files"),
                          std::filesystem::copy_options::recursive);

    auto model = inst.app->openCityModel(inst.path("SampleCity.sqlite").c_str(), nullptr);
    ASSERT_TRUE(model);
    Text name;
    EXPECT_TRUE(model->getName(name));
    EXPECT_EQ(name.value, L"Sample City");
    // The generator's town: x 499900 to 503100, y 5399800 to 5402600 in UTM zone 32N.
    EXPECT_TRUE(model->hasUserExtent());
    EXPECT_EQ(model->getExtent(true), Box(499900, 5399800, 503100, 5402600));
    auto cs = model->getUserCS();
    ASSERT_TRUE(cs);
    EXPECT_TRUE(cs->IsSameAs(orv::SRSCoordSys::Create(L"EPSG:32632").get()));
    // IsSameAs above compares the systems, while this asks for the same object from model and
    // database.
    EXPECT_EQ(model->Db()->GetCoordinateSystem(), cs);
    for (const wchar_t* cls : {L"City", L"DataSources", L"Layers", L"TerrainSurfaces", L"Buildings",
                               L"Roads", L"Pipelines", L"PipeConnectors"})
        EXPECT_GE(model->Db()->GetClassID(cls), 0) << std::string(cls, cls + wcslen(cls));
    EXPECT_EQ(model->Db()->GetClassType(L"Buildings"), 208);
    EXPECT_GT(model->bytesOnDisk(), 100000);
}

} // namespace sample_city_test
