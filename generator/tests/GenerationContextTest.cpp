// The generation context: its defaults, the data folder asked anew, copies sharing the model.

#include <gtest/gtest.h>

#include "GenerationModel.h"
#include "svcore/coordsys/SRSCoordSys.h"

namespace generation_context_test {

using namespace gentest;

TEST(GenerationContextTest, DefaultsFolderAndCopies) {
    Model m(Box2d(Vec2d(kX0, kY0), Vec2d(kX0 + 10, kY0 + 10)));
    orv::GenerationContext context(m.db, L"/res", nullptr);
    EXPECT_EQ(context.PreferredLOD(), orv::TileSetInfo::LOD_Medium);
    EXPECT_EQ(context.ResourcePath(), L"/res");
    // The model's own system (UTM zone 32N) from the city class's geometry column.
    ASSERT_TRUE(context.DatabaseSRS());
    EXPECT_TRUE(context.DatabaseSRS()->IsSameAs(orv::SRSCoordSys::Create(L"EPSG:32632").get()));
    EXPECT_EQ(context.CityDataPath(), m.db->FilesPath());
    EXPECT_EQ(context.CityDataPath().back(), L'/');

    orv::GenerationContext copy(context);
    copy.SetPreferredLOD(orv::TileSetInfo::LOD_High);
    EXPECT_EQ(context.PreferredLOD(), orv::TileSetInfo::LOD_Medium);
    EXPECT_EQ(copy.FeatureDb().get(), context.FeatureDb().get());
    EXPECT_EQ(copy.DatabaseSRS().get(), context.DatabaseSRS().get());
    // The folder follows the database: closed, it reports none.
    m.db->Close();
    EXPECT_EQ(context.CityDataPath(), m.db->FilesPath());
}

} // namespace generation_context_test
