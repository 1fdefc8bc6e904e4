// A model made through the city-model API gets the program's styles folder, and the style
// catalogue manager loads every catalogue of it from the model.

#include "ApiTestSupport.h"

#include "svcoreapi/Data/NewCityModelConfig.h"
#include "townweave/TownweaveGenerator.h"
#include "townweave/styles/CatalogueManager.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace apitest;

TEST(ShippedStylesModelTest, NewModelLoadsTheCopiedCatalogues) {
    Installation inst;
    // The styles must be in the installation's resources before the model is made, since the new
    // model gets its copy from there. Without overwrite_existing the copy would throw on a file
    // that is already present.
    std::filesystem::copy(SV_TOWNWEAVE_RESOURCES "/styles", inst.dir().sub("resources/styles"),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    orv::api::NewCityModelConfig config;
    config.name = L"Town";
    auto model = inst.app->newCityModel(config, inst.path("town.sqlite").c_str(), nullptr);
    ASSERT_TRUE(model);

    Townweave::TownweaveGenerator::Settings settings;
    // The settings name both folders; the base path checked below shows that the manager reads the
    // model's copy.
    settings.setCityPath(inst.path("town.files/"));
    settings.setResourcePath(inst.path("resources/"));
    Townweave::CatalogueManager manager;
    LogCapture log;
    manager.load(settings, false);
    EXPECT_TRUE(manager.loaded);
    // The loaded flag is not enough on its own, so the log is searched for warnings about single
    // catalogues too.
    EXPECT_FALSE(log.contains("WARN style catalogue"));
    EXPECT_EQ(manager.getCatalogueBasePath(), inst.path("town.files/styles/"));
    // The lambda runs for each style type and uses just the type of its pointer argument, never
    // the pointer itself.
    Townweave::APIStyles::ForEachStyleType([&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        EXPECT_FALSE(manager.catalogs<T>().empty()) << T::GetTypeDisplayName();
    });
    EXPECT_NE(manager.resolveStreetStyleID(L"Deutschland:Autobahn"), nullptr);
    EXPECT_NE(manager.resolveFacadeStyleID(L"metal_glass_facades:Lear"), nullptr);
}
