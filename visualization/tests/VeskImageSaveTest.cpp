// Saving a render target of a graphics context's device to an image file, read back with Qt so
// that the file is checked by a decoder other than our own.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <memory>
#include <string>

#include "VisualGL.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/VisualizationUtils/VeskImageUtil.h"

namespace vesk_image_save_test {

namespace {
namespace vd = Vesk::Devices;
using orv::VeskImageUtil;

// Width and height differ so that an image saved with the two swapped is noticed.
struct SmallWindow : orv::IContextWindow {
    void ClientSize(int& w, int& h) const override {
        w = 12;
        h = 6;
    }
    void RequestRepaint() override {}
    void* Surface() const override { return nullptr; }
};

class VeskImageSave : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        visualtest::RestoreShaderPaths();
        context.reset(new orv::VeskGraphicsContext);
        context->Initialize(&window, SV_BIN_DIR L"", 1.0, false);
        ASSERT_NE(context->Device(), nullptr);
        ASSERT_NE(context->WindowColorTarget(), nullptr);
    }
    // The device keeps the window targets of every view it served; this view's is one of them.
    int ColorTargetIndex() const {
        // The list ends at the first null target. The -1 for a target that is not found is a valid
        // argument to SaveImage only as a failure case, so callers check for it first.
        for (int i = 0; vd::ATarget* t = context->Device()->WindowTarget(i); ++i)
            if (t == context->WindowColorTarget())
                return i;
        return -1;
    }
    std::wstring Path(const char* name) const {
        return dir.wpath() + L"/" + svtest::WidenUtf8(name);
    }
    static bool LogsWarning(svtest::LogCapture& log) {
        return !log.messages(log4cplus::WARN_LOG_LEVEL).empty();
    }
    // Members are destroyed in reverse order, so the context goes first, while the window it was
    // given still exists.
    svtest::TempDir dir;
    SmallWindow window;
    std::unique_ptr<orv::VeskGraphicsContext> context;
};

} // namespace

TEST_F(VeskImageSave, ClearedTargetIsWrittenAsPng) {
    vd::AVirtualDevice* device = context->Device();
    vd::ATarget* target = context->WindowColorTarget();
    {
        // The lock covers binding and clearing only; its block ends before SaveImage is called.
        vd::AVirtualDevice::ScopedLock lock(device);
        ASSERT_TRUE(device->SetRenderTargets(1, &target, nullptr));
        ASSERT_TRUE(device->Clear(vd::eClearColor, Vesk::vec4<float>(1.0f, 0.0f, 0.2f, 1.0f)));
    }
    const int index = ColorTargetIndex();
    ASSERT_GE(index, 0);
    const std::wstring path = Path("target.png");
    ASSERT_TRUE(VeskImageUtil::SaveImage(path, context.get(), index));

    QImage image(QString::fromStdWString(path));
    // QImage is null when Qt cannot read or decode the file, and its pixels must not be asked for
    // then.
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 12);
    EXPECT_EQ(image.height(), 6);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            ASSERT_EQ(qRed(px), 255) << x << "," << y;
            ASSERT_EQ(qGreen(px), 0) << x << "," << y;
            // 0.2 * 255 is 51; the tolerance of 1 allows for rounding on the way to 8 bits. The
            // assertions stop at the first wrong pixel instead of reporting up to 72 of them.
            ASSERT_NEAR(qBlue(px), 51, 1) << x << "," << y;
            ASSERT_EQ(qAlpha(px), 255) << x << "," << y;
        }
}

TEST_F(VeskImageSave, BadRequestsFailWithALogLine) {
    // A valid index is needed here so that the null context and the unwritable path are each the
    // only thing wrong in their case.
    const int index = ColorTargetIndex();
    ASSERT_GE(index, 0);
    struct Case {
        const char* what;
        orv::GraphicsContext* context;
        int index;
        std::wstring path;
    } cases[] = {
        {"null context", nullptr, index, Path("a.png")},
        {"negative index", context.get(), -1, Path("b.png")},
        {"index past the targets", context.get(), 1000, Path("c.png")},
        {"unwritable path", context.get(), index, Path("no/such/dir/d.png")},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that a warning from an earlier one cannot satisfy this
        // check.
        svtest::LogCapture log;
        EXPECT_FALSE(VeskImageUtil::SaveImage(c.path, c.context, c.index)) << c.what;
        EXPECT_TRUE(LogsWarning(log)) << c.what;
    }
    // Initialize is not called on this context, so saving has to fail with a warning even though
    // index 0 is in itself an ordinary value.
    orv::VeskGraphicsContext uninitialised;
    svtest::LogCapture log;
    EXPECT_FALSE(VeskImageUtil::SaveImage(Path("e.png"), &uninitialised, 0));
    EXPECT_TRUE(LogsWarning(log));
}

} // namespace vesk_image_save_test
