// The document view over the sample city tiled when the tests were built: once the document is
// set, the model's tiles stream into the view and its frames show the terrain, read back through
// the view's ID buffer.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "OrvViewSupport.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svdata/Database.h"
#include "svframework/OrvDocument.h"
#include "svtest/Threads.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheRenderer.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileSetSelection.h"

namespace orv_view_frame_test {

namespace fs = std::filesystem;
using fwtest::Env;
using fwtest::RunIsolated;
using orv_view_support::OpenDocument;
using orv_view_support::TestView;
using orv_view_support::ViewFixture;

TEST(OrvViewFrame, TheSampleCitysTilesStreamInAndAFrameShowsTheTerrain) {
    RunIsolated([] {
        orv::TileCacheRenderer::RegisterContextFactory();
        ViewFixture setup;
        const std::string model = Env().dir().sub("m/SampleCity.svdb");
        fs::copy_file(std::string(SV_TILED_SAMPLE) + "/sample.svdb", model);
        fs::copy(std::string(SV_TILED_SAMPLE) + "/sample.files",
                 Env().dir().sub("m/SampleCity.files"), fs::copy_options::recursive);
        // The sample's own picture is the model's thumbnail: with none, closing the view would
        // capture one, streaming every tile of a finished frame first.
        fs::copy_file(std::string(SV_TILED_SAMPLE) + "/sample.png",
                      Env().dir().sub("m/SampleCity.files/Thumbnail.png"));
        short terrain = -1;
        {
            auto db = std::make_shared<orv::Database>();
            ASSERT_TRUE(db->Open(svtest::WidenUtf8(model)));
            terrain = db->GetClassID(L"TerrainSurfaces");
            db->Close();
        }
        ASSERT_GE(terrain, 0);

        auto document = OpenDocument(QString::fromStdString(model));
        TestView view;
        view.resize(64, 64);
        view.winId();
        ASSERT_TRUE(document->AddView(&view));
        orv::VeskGraphicsContext* gc = view.GetGC();
        ASSERT_NE(gc, nullptr);
        EXPECT_FALSE(setup.updater->tileSets().empty()) << "the tile cache is registered";

        // Straight down on the middle of the town (x 499900 to 503100, y 5399800 to 5402600).
        orv::Vec<3, float> eye, target;
        gc->TileToScene(eye, orv::Vec<3, double>(501500, 5401200, 1500));
        gc->TileToScene(target, orv::Vec<3, double>(501500, 5401201, 0));
        gc->Camera()->SetViewPoint(orv::ViewPoint<float>(eye, target, orv::Vec<3, float>(0, 0, 1)));
        // Between the buildings and streets the ground shows; the tiles arrive while frames
        // ask for them. One read of the ID buffer over the view's middle answers for all its
        // pixels.
        EXPECT_TRUE(svtest::Eventually([&] {
            gc->Render();
            std::vector<orv::TileSetSelection> shown;
            gc->getIDsInRegion(orv::Vec<2, int>(4, 4), orv::Vec<2, int>(60, 60), shown, true);
            for (const orv::TileSetSelection& set : shown)
                for (const orv::ObjectInfo& object : set.objects)
                    if (object.classID() == terrain)
                        return true;
            return false;
        }));
        document->RemoveView(&view);
    });
}

} // namespace orv_view_frame_test
