// The debug overlay: pictures in a grid of tiles on a layer laid over a target, and the
// refusals around it.

#include <gtest/gtest.h>

#include "VisualGL.h"
#include "svtest/LogCapture.h"
#include "svvisual/Renderer/DebugOverlayRenderer.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace debug_overlay_test {

using orv::DebugOverlayRenderer;
using Vesk::vec4;
using Vesk::Objects::AutoPtr;
namespace vd = Vesk::Devices;

namespace {

// Matches a fragment of the message, and counts all entries since the capture began.
int Warnings(svtest::LogCapture& log, const std::string& text) {
    int n = 0;
    for (const auto& e : log.entries())
        if (e.level == log4cplus::WARN_LOG_LEVEL && e.message.find(text) != std::string::npos)
            ++n;
    return n;
}

class DebugOverlayGL : public visualtest::GLTest {
protected:
    // All 16 texels are equal, so the colour read back does not depend on where the picture is
    // sampled. Red is the lowest byte: 0xFF0000FF is opaque red.
    AutoPtr<vd::IBaseRaster> Solid(uint32_t rgba) {
        std::vector<uint32_t> texels(16, rgba);
        return AutoPtr<vd::IBaseRaster>(
            new vd::ASimpleTexture(4, 4, 1, vd::eFormatRGBA8, 1, vd::eTexture2D, texels.data()));
    }
    // Pixel at (x, y) in screen-quad coordinates (y up) of a side-by-side target.
    static uint32_t At(const std::vector<uint32_t>& px, unsigned side, float x, float y) {
        // Row 0 is the top, hence the flip of y. With side 50, (0.4, 0.75) gives column 20 and row
        // 12. x must stay below 1 and y above 0, or the index leaves its row or the buffer.
        const unsigned col = unsigned(x * side), row = unsigned((1 - y) * side);
        // Drops alpha, so expected values hold only the three colour bytes.
        return px[row * side + col] & 0xFFFFFF;
    }
};

} // namespace

TEST_F(DebugOverlayGL, OneTileSpansItsShareOfTheLayer) {
    const unsigned side = 50;
    AutoPtr<vd::ATarget> out = dev->CreateRenderTarget(side, side, 1, vd::eFormatRGBA8);
    orv::VeskUtil::SetTargets(dev, out.Get(), nullptr);
    // Opaque blue reads back as 0xFF0000, because blue is the third byte.
    dev->Clear(vd::eClearColor, vec4<float>(0, 0, 1, 1));
    DebugOverlayRenderer overlay(AutoPtr<vd::AVirtualDevice>(dev), 1);
    // Creates the layer that addSubImage draws to, so it has to come first.
    overlay.initOverlay(out);
    ASSERT_NE(overlay.layer(), nullptr);
    EXPECT_NE(overlay.layer(), out.Get());
    overlay.addSubImage(Solid(0xFF0000FF), 0);
    // Lays the layer over the output; the pixels are read after this step.
    overlay.renderOverlay();
    const std::vector<uint32_t> px = visualtest::ReadPixels(out.Get());
    // Grid size 1: the tile spans 0.08 to 0.72 on both axes.
    EXPECT_EQ(At(px, side, 0.1f, 0.1f), 0x0000FFu) << "red inside the tile";
    EXPECT_EQ(At(px, side, 0.7f, 0.7f), 0x0000FFu);
    // One point just outside each edge: 0.05 lies below 0.08, and 0.75 above 0.72.
    for (const auto& p : {std::make_pair(0.05f, 0.4f), std::make_pair(0.75f, 0.4f),
                          std::make_pair(0.4f, 0.05f), std::make_pair(0.4f, 0.75f)})
        EXPECT_EQ(At(px, side, p.first, p.second), 0xFF0000u)
            << "the output shows through at " << p.first << "," << p.second;
}

TEST_F(DebugOverlayGL, GridIndicesAndRefusals) {
    svtest::LogCapture log;
    const unsigned side = 40;
    AutoPtr<vd::ATarget> out = dev->CreateRenderTarget(side, side, 1, vd::eFormatRGBA8);
    // Grid size 4 gives 16 tiles, with indices 0 to 15.
    DebugOverlayRenderer overlay(AutoPtr<vd::AVirtualDevice>(dev), 4);
    // Rendering before a target was set only logs a warning.
    overlay.renderOverlay();
    EXPECT_EQ(Warnings(log, "endFrame() called without passing a target in beginFrame() first"), 1);
    overlay.addSubImage(Solid(0xFF00FF00), 0);
    EXPECT_EQ(Warnings(log, "without a target"), 1) << "no layer yet: nothing drawn anywhere";

    orv::VeskUtil::SetTargets(dev, out.Get(), nullptr);
    dev->Clear(vd::eClearColor, vec4<float>(0, 0, 0, 1));
    overlay.initOverlay(out);
    vd::ATarget* layer = overlay.layer();
    overlay.initOverlay(AutoPtr<vd::ATarget>());
    EXPECT_EQ(overlay.layer(), layer) << "an empty target changes nothing";
    EXPECT_EQ(overlay.outputTarget(), out.Get());
    // 15 is the last valid index and 16 the first refused one, so exactly one warning is expected.
    overlay.addSubImage(Solid(0xFF00FF00), 15);
    overlay.addSubImage(Solid(0xFF00FF00), 16);
    EXPECT_EQ(Warnings(log, "Overlay index out of range. Cannot draw overlay"), 1);
    overlay.renderOverlay();
    const std::vector<uint32_t> px = visualtest::ReadPixels(out.Get());
    // Tile 15 is column 3, row 3: 0.6 to 0.8 with a margin of 0.02.
    EXPECT_EQ(At(px, side, 0.7f, 0.7f), 0x00FF00u);
    // Tile 0 would span 0.02 to 0.18, so this point is its centre.
    EXPECT_EQ(At(px, side, 0.1f, 0.1f), 0u) << "tile 0 stayed empty";
    // The four columns and rows end at 0.8, so no tile reaches 0.9.
    EXPECT_EQ(At(px, side, 0.9f, 0.9f), 0u) << "the border";
}

} // namespace debug_overlay_test
