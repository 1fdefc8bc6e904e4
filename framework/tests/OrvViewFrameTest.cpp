// The document view over the sample city tiled when the tests were built: once the document is
// set, the model's tiles stream into the view and its frames show the terrain, read back through
// the view's ID buffer.

#include <filesystem>
#include <memory>
#include <string>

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
        // ask for them.
        EXPECT_TRUE(svtest::Eventually([&] {
            gc->Render();
            for (int y = 4; y < 64; y += 8)
                for (int x = 4; x < 64; x += 8) {
                    orv::ObjectInfo object;
                    if (gc->getIDAtPixel(orv::Vec<2, int>(x, y), object, true) &&
                        object.classID() == terrain)
                        return true;
                }
            return false;
        }));
        document->RemoveView(&view);
    });
}

} // namespace orv_view_frame_test
