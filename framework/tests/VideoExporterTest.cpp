// Video recording: the RGBA to BGRA swap, the encoder list, the frame hand-over and files that
// ffprobe and ffmpeg read back.

#include <sys/stat.h>

#include <csignal>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include "Vesk/Buffers.h"
#include "Vesk/Device.h"
#include "Vesk/Mesh.h"
#include "Vesk/RenderList.h"
#include "Vesk/SceneNodes.h"
#include "Vesk/StockEffects.h"
#include "Vesk/Textures.h"
#include "svframework/Widgets/Video/D3D10PushSource.h"
#include "svframework/Widgets/Video/SwapRedBlue.h"
#include "svframework/Widgets/Video/VideoExporter.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"
#include "svvisual/Base/VisOptions.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace video_exporter_test {

using orv::D3D10PushSource;
using orv::VideoExporter;
using Vesk::Objects::AutoPtr;
namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;

// ---- the RGBA to BGRA swap ----

TEST(VideoSwapRedBlue, EqualsScalarSwapForEveryLengthAndMisalignment) {
    std::mt19937 random(7);
    for (int pixels = 1; pixels <= 67; ++pixels) {
        for (int srcShift = 0; srcShift < 16; ++srcShift) {
            for (int dstShift : {0, 1, 4, 8, 12, 15}) {
                std::vector<std::uint8_t> src(pixels * 4 + 32), dst(pixels * 4 + 32, 0xEE);
                for (auto& b : src)
                    b = std::uint8_t(random());
                std::uint8_t* s = src.data() + srcShift;
                std::uint8_t* d = dst.data() + dstShift;
                orv::swapRedBlue(s, d, std::size_t(pixels) * 4);
                for (int i = 0; i < pixels; ++i) {
                    ASSERT_EQ(d[4 * i + 0], s[4 * i + 2]) << pixels << " " << srcShift;
                    ASSERT_EQ(d[4 * i + 1], s[4 * i + 1]);
                    ASSERT_EQ(d[4 * i + 2], s[4 * i + 0]);
                    ASSERT_EQ(d[4 * i + 3], s[4 * i + 3]);
                }
                // Nothing written past the end.
                ASSERT_EQ(d[pixels * 4], 0xEE);
            }
        }
    }
}

// libswscale's own RGBA to BGRA conversion is the peer: the same bytes for every length and
// misalignment of source and destination.
TEST(VideoSwapRedBlue, EqualsSwscaleRgbaToBgra) {
    std::mt19937 random(11);
    for (int pixels = 1; pixels <= 67; ++pixels) {
        SwsContext* sws = sws_getContext(pixels, 1, AV_PIX_FMT_RGBA, pixels, 1, AV_PIX_FMT_BGRA,
                                         SWS_POINT, nullptr, nullptr, nullptr);
        ASSERT_NE(sws, nullptr) << pixels;
        for (int shift = 0; shift < 16; ++shift) {
            std::vector<std::uint8_t> src(pixels * 4 + 32), ours(pixels * 4 + 32, 0xEE),
                theirs(pixels * 4 + 32, 0xEE);
            for (auto& b : src)
                b = std::uint8_t(random());
            const std::uint8_t* s = src.data() + shift;
            orv::swapRedBlue(s, ours.data() + (15 - shift), std::size_t(pixels) * 4);
            const std::uint8_t* planes[1] = {s};
            const int strides[1] = {pixels * 4};
            std::uint8_t* out[1] = {theirs.data() + (15 - shift)};
            const int outStrides[1] = {pixels * 4};
            ASSERT_EQ(sws_scale(sws, planes, strides, 0, 1, out, outStrides), 1);
            ASSERT_TRUE(ours == theirs) << pixels << " pixels, shift " << shift;
        }
        sws_freeContext(sws);
    }
}

// ---- frames held in memory ----

// A frame whose every pixel differs: R from x, G from y, B from the frame number, A 255.
AutoPtr<vd::ASimpleTexture> makeFrame(int width, int height, int index) {
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
            p[0] = std::uint8_t(x * 7 + index);
            p[1] = std::uint8_t(y * 11 + 3 * index);
            p[2] = std::uint8_t(40 * index + x + y);
            p[3] = 255;
        }
    return AutoPtr<vd::ASimpleTexture>(new vd::ASimpleTexture(
        unsigned(width), unsigned(height), 1, 46, 1, vd::eTexture2D, rgba.data(), 1));
}

std::vector<std::uint8_t> frameBytes(vd::ASimpleTexture* texture) {
    return texture->LevelData(0, 0);
}

bool sendTexture(VideoExporter& exporter, vd::ASimpleTexture* texture) {
    AutoPtr<vd::IMappableRaster> raster = texture->SubRaster(0, 0);
    return exporter.sendRaster(raster.Get());
}

std::string probe(const std::string& file) {
    return svtest::RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                               "-show_entries",
                               "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames",
                               "-of", "default=noprint_wrappers=1", file})
        .out;
}

std::string decodeRgba(const std::string& file) {
    return svtest::RunProcess(
               {"ffmpeg", "-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgba", "-"})
        .out;
}

// The bitmap height of the stream format chunk.
std::int32_t strfHeight(const std::string& file) {
    const std::string bytes = svtest::ReadText(file);
    const std::size_t at = bytes.find("strf");
    if (at == std::string::npos || at + 20 > bytes.size())
        return 0;
    std::int32_t height = 0;
    std::memcpy(&height, bytes.data() + at + 16, 4);
    return height;
}

// Peak signal-to-noise ratio over the colour bytes (alpha left out), in dB.
double psnr(const std::string& a, const std::string& b) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (i % 4 == 3)
            continue;
        const double d = double(std::uint8_t(a[i])) - double(std::uint8_t(b[i]));
        sum += d * d;
        ++n;
    }
    return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

const VideoExporter::Encoder* findEncoder(const VideoExporter& exporter, const std::string& codec) {
    for (const auto& e : exporter.getAvailableEncoders())
        if (e.getDetails()->codecName() == codec)
            return &e;
    return nullptr;
}

TEST(VideoEncoderList, UncompressedFirstAndAloneWithoutCandidates) {
    VideoExporter bare(std::vector<std::string>{});
    ASSERT_EQ(bare.getAvailableEncoders().size(), 1u);
    const VideoExporter::Encoder& raw = bare.getAvailableEncoders()[0];
    EXPECT_EQ(raw.getName(), L"uncompressed video");
    EXPECT_EQ(raw.getDefaultExtension(), L"avi");
    EXPECT_FALSE(raw.hasPropertyPage());
    raw.doPropertyPage(nullptr);

    VideoExporter unknown(std::vector<std::string>{"no-such-encoder"});
    EXPECT_EQ(unknown.getAvailableEncoders().size(), 1u);

    VideoExporter full;
    ASSERT_GE(full.getAvailableEncoders().size(), 2u);
    EXPECT_EQ(full.getAvailableEncoders()[0].getName(), L"uncompressed video");
    const VideoExporter::Encoder* mpeg4 = findEncoder(full, "mpeg4");
    ASSERT_NE(mpeg4, nullptr);
    EXPECT_EQ(mpeg4->getName(), L"MPEG-4 part 2");
    EXPECT_EQ(mpeg4->getDefaultExtension(), L"avi");
    // Every exporter makes details of its own.
    VideoExporter other;
    EXPECT_NE(findEncoder(other, "mpeg4")->getDetails(), mpeg4->getDetails());
}

TEST(VideoRecording, UncompressedFramesComeBackUprightAndExact) {
    svtest::TempDir dir("video");
    const std::string file = dir.sub("video.avi");
    const int w = 33, h = 20, frames = 5;
    VideoExporter exporter(std::vector<std::string>{});
    ASSERT_TRUE(exporter.startOfflineRecording(w, h, &exporter.getAvailableEncoders()[0],
                                               dir.wsub("video.avi"), 25.0));
    EXPECT_EQ(exporter.chain(), (std::vector<std::string>{"video", "muxer", "filewriter"}));
    std::string expected;
    for (int i = 0; i < frames; ++i) {
        AutoPtr<vd::ASimpleTexture> frame = makeFrame(w, h, i);
        const std::vector<std::uint8_t> bytes = frameBytes(frame.Get());
        expected.append(bytes.begin(), bytes.end());
        ASSERT_TRUE(sendTexture(exporter, frame.Get()));
    }
    ASSERT_TRUE(exporter.stopRecording());
    EXPECT_EQ(exporter.getError(), VideoExporter::NoError);
    EXPECT_EQ(probe(file), "codec_name=rawvideo\nwidth=33\nheight=20\npix_fmt=bgra\n"
                           "r_frame_rate=25/1\nnb_read_frames=5\n");
    const std::string decoded = decodeRgba(file);
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_TRUE(decoded == expected);
    EXPECT_EQ(strfHeight(file), h);
}

TEST(VideoRecording, LargerFrameGivesCentredWindow) {
    svtest::TempDir dir("video");
    const std::string file = dir.sub("window.avi");
    VideoExporter exporter(std::vector<std::string>{});
    ASSERT_TRUE(exporter.startOfflineRecording(4, 2, &exporter.getAvailableEncoders()[0],
                                               dir.wsub("window.avi"), 25.0));
    // The exporter's frame size is 4 x 2; the frame is 9 x 7: window from column 2, row 2.
    AutoPtr<vd::ASimpleTexture> frame = makeFrame(9, 7, 1);
    ASSERT_TRUE(sendTexture(exporter, frame.Get()));
    ASSERT_TRUE(exporter.stopRecording());
    const std::vector<std::uint8_t> all = frameBytes(frame.Get());
    std::string expected;
    for (int y = 2; y < 4; ++y)
        expected.append(reinterpret_cast<const char*>(&all[(y * 9 + 2) * 4]), 16);
    EXPECT_TRUE(decodeRgba(file) == expected);
}

TEST(VideoRecording, ThirtyFramesPerSecondStampsWholeMilliseconds) {
    svtest::TempDir dir("video");
    const std::string file = dir.sub("thirty.avi");
    VideoExporter exporter(std::vector<std::string>{});
    ASSERT_TRUE(exporter.startOfflineRecording(8, 8, &exporter.getAvailableEncoders()[0],
                                               dir.wsub("thirty.avi"), 30.0));
    for (int i = 0; i < 3; ++i) {
        AutoPtr<vd::ASimpleTexture> frame = makeFrame(8, 8, i);
        ASSERT_TRUE(sendTexture(exporter, frame.Get()));
    }
    ASSERT_TRUE(exporter.stopRecording());
    EXPECT_EQ(svtest::RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                  "-show_entries", "packet=pts_time", "-of", "csv=p=0", file})
                  .out,
              "0.000000\n0.033000\n0.066000\n");
    EXPECT_NE(probe(file).find("r_frame_rate=1000/33\n"), std::string::npos);
}

// Each listed encoder records the probed size and every frame; the lossless ones give the
// frames back exactly, the others above 20 dB PSNR.
class VideoEncoderRecording : public ::testing::TestWithParam<std::string> {};

TEST_P(VideoEncoderRecording, RecordsTheProbedSizeAndEveryFrame) {
    const std::string codec = GetParam();
    VideoExporter exporter(std::vector<std::string>{codec});
    const VideoExporter::Encoder* encoder = findEncoder(exporter, codec);
    if (!encoder)
        GTEST_SKIP() << codec << " is not in this FFmpeg";
    svtest::TempDir dir("video");
    const std::string file = dir.sub("enc.avi");
    ASSERT_TRUE(exporter.startOfflineRecording(101, 63, encoder, dir.wsub("enc.avi"), 25.0));
    const int w = exporter.frameWidth(), h = exporter.frameHeight();
    EXPECT_LE(w, 101);
    EXPECT_LE(h, 63);
    EXPECT_GE(w, 101 - 64);
    std::string expected;
    for (int i = 0; i < 3; ++i) {
        AutoPtr<vd::ASimpleTexture> frame = makeFrame(w, h, i);
        const std::vector<std::uint8_t> bytes = frameBytes(frame.Get());
        expected.append(bytes.begin(), bytes.end());
        ASSERT_TRUE(sendTexture(exporter, frame.Get()));
    }
    ASSERT_TRUE(exporter.stopRecording());
    const std::string info = probe(file);
    EXPECT_NE(info.find("width=" + std::to_string(w) + "\nheight=" + std::to_string(h)),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("nb_read_frames=3"), std::string::npos) << info;
    const std::string decoded = decodeRgba(file);
    ASSERT_EQ(decoded.size(), expected.size());
    if (codec == "ffv1" || codec == "huffyuv" || codec == "utvideo")
        EXPECT_TRUE(decoded == expected);
    else
        EXPECT_GT(psnr(decoded, expected), 20.0);
}

INSTANTIATE_TEST_SUITE_P(Encoders, VideoEncoderRecording,
                         ::testing::Values("mpeg4", "libx264", "mjpeg", "ffv1", "huffyuv",
                                           "utvideo"));

// ---- fitting the frame size ----

// An encoder entry that takes multiples of 16 only and records the sizes it was asked about.
struct SixteensOnly : VideoExporter::Encoder::EncoderDetails {
    SixteensOnly() : EncoderDetails("huffyuv") {}
    bool acceptsSize(int width, int height) const override {
        asked.push_back({width, height});
        return width % 16 == 0 && height % 16 == 0;
    }
    mutable std::vector<std::pair<int, int>> asked;
};

TEST(VideoFrameSize, ProbingAndAlignmentFitTheRequestedSize) {
    struct Case {
        const char* name;
        bool probe;
        int alignment;
        int width, height;
        std::vector<std::pair<int, int>> asked;
    } cases[] = {
        {"probing",
         true,
         0,
         992,
         560,
         {{1001, 563}, {1000, 562}, {1000, 560}, {1000, 560}, {992, 560}}},
        {"alignment 4", false, 4, 1000, 560, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        svtest::TempDir dir("video");
        auto details = std::make_shared<SixteensOnly>();
        details->probeSizes = c.probe;
        details->sizeAlignment = c.alignment;
        VideoExporter::Encoder entry(L"test", L"avi", details);
        VideoExporter exporter(std::vector<std::string>{});
        ASSERT_TRUE(exporter.startOfflineRecording(1001, 563, &entry, dir.wsub("size.avi"), 25.0));
        EXPECT_EQ(exporter.frameWidth(), c.width);
        EXPECT_EQ(exporter.frameHeight(), c.height);
        EXPECT_EQ(details->asked, c.asked);
        AutoPtr<vd::ASimpleTexture> frame = makeFrame(1001, 563, 0);
        EXPECT_TRUE(sendTexture(exporter, frame.Get()));
        EXPECT_TRUE(exporter.stopRecording());
        EXPECT_NE(
            probe(dir.sub("size.avi"))
                .find("width=" + std::to_string(c.width) + "\nheight=" + std::to_string(c.height)),
            std::string::npos);
    }
}

// ---- rendered targets ----

vd::AVirtualDevice* glDevice() {
    static AutoPtr<vd::AVirtualDevice> device = [] {
        vd::Sys::Initialize();
        return vd::Sys::CreateVirtualDevice(nullptr, L"VirtualDeviceDx10", 46);
    }();
    return device.Get();
}

// Targets of one and of four samples, cleared red, green and blue: the file holds those colours
// (the multisampled one resolved).
TEST(VideoRecordingTargets, ClearedTargetsGiveTheirColours) {
    vd::AVirtualDevice* device = glDevice();
    ASSERT_NE(device, nullptr);
    for (unsigned samples : {1u, 4u}) {
        SCOPED_TRACE(samples);
        svtest::TempDir dir("video");
        const std::string file = dir.sub("gl.avi");
        AutoPtr<vd::ATarget> target = device->CreateRenderTarget(16, 8, 1, 46, 1, 0, 0, samples, 0);
        ASSERT_TRUE(target);
        VideoExporter exporter(std::vector<std::string>{});
        ASSERT_TRUE(exporter.startOfflineRecording(16, 8, &exporter.getAvailableEncoders()[0],
                                                   dir.wsub("gl.avi"), 25.0));
        const Vesk::vec4<float> colours[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
        std::string expected;
        for (const auto& c : colours) {
            vd::AVirtualDevice::ScopedLock lock(device);
            vd::ATarget* targets[1] = {target.Get()};
            ASSERT_TRUE(device->SetRenderTargets(1, targets, nullptr));
            ASSERT_TRUE(device->Clear(vd::eClearColor, c));
            ASSERT_TRUE(exporter.sendFrame(target.Get()));
            for (int i = 0; i < 16 * 8; ++i)
                for (int k = 0; k < 4; ++k)
                    expected += char(static_cast<unsigned char>(k == 3 ? 255 : c[k] * 255));
        }
        ASSERT_TRUE(exporter.stopRecording());
        EXPECT_TRUE(decodeRgba(file) == expected);
    }
}

// ---- failures ----

TEST(VideoRecordingFailure, BadTargetsAndRatesMakeNoFile) {
    svtest::TempDir dir("video");
    dir.mkdir("folder");
    struct Case {
        const char* name;
        std::string path;
        double fps;
        VideoExporter::ErrorCode code;
    } cases[] = {
        {"missing folder", dir.sub("missing/video.avi"), 25.0, VideoExporter::CannotOpenFile},
        {"folder as path", dir.sub("folder"), 25.0, VideoExporter::CannotOpenFile},
        {"rate 0", dir.sub("zero.avi"), 0.0, VideoExporter::SetupFailed},
        {"rate -5", dir.sub("negative.avi"), -5.0, VideoExporter::SetupFailed},
        {"rate 2000", dir.sub("fast.avi"), 2000.0, VideoExporter::SetupFailed},
        {"rate NaN", dir.sub("nan.avi"), std::nan(""), VideoExporter::SetupFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoExporter exporter(std::vector<std::string>{});
        EXPECT_FALSE(exporter.startOfflineRecording(8, 8, &exporter.getAvailableEncoders()[0],
                                                    svtest::WidenUtf8(c.path), c.fps));
        EXPECT_EQ(exporter.getError(), c.code);
        AutoPtr<vd::ASimpleTexture> frame = makeFrame(8, 8, 0);
        EXPECT_FALSE(sendTexture(exporter, frame.Get()));
        EXPECT_FALSE(exporter.stopRecording());
        EXPECT_EQ(exporter.getError(), c.code);
        if (c.path != dir.sub("folder")) {
            EXPECT_FALSE(std::filesystem::exists(c.path));
        }
    }
}

// A file the system refuses to open gives FileAccessDenied and one DEBUG line naming the call
// and FFmpeg's code (-13, EACCES); an existing file of the user that was never opened stays.
TEST(VideoRecordingFailure, RefusedFileGivesAccessDeniedAndLogsTheCall) {
    svtest::LogCapture log(log4cplus::DEBUG_LOG_LEVEL);
    VideoExporter exporter(std::vector<std::string>{});
    // Even the superuser may not create files in /sys.
    EXPECT_FALSE(exporter.startOfflineRecording(8, 8, &exporter.getAvailableEncoders()[0],
                                                L"/sys/video.avi", 25.0));
    EXPECT_EQ(exporter.getError(), VideoExporter::FileAccessDenied);
    EXPECT_FALSE(exporter.stopRecording());
    EXPECT_EQ(exporter.getError(), VideoExporter::FileAccessDenied);
    int lines = 0;
    for (const std::string& m : log.messages(log4cplus::DEBUG_LOG_LEVEL))
        if (m == "avio_open(&p->format->pb, path.c_str(), AVIO_FLAG_WRITE) returned 0xfffffff3")
            ++lines;
    EXPECT_EQ(lines, 1);
}

TEST(VideoRecordingFailure, SecondStartIsRefusedAndFirstStillRecords) {
    svtest::TempDir dir("video");
    VideoExporter exporter(std::vector<std::string>{});
    const auto* raw = &exporter.getAvailableEncoders()[0];
    ASSERT_TRUE(exporter.startOfflineRecording(8, 8, raw, dir.wsub("first.avi"), 25.0));
    EXPECT_FALSE(exporter.startOfflineRecording(8, 8, raw, dir.wsub("second.avi"), 25.0));
    AutoPtr<vd::ASimpleTexture> frame = makeFrame(8, 8, 0);
    EXPECT_TRUE(sendTexture(exporter, frame.Get()));
    EXPECT_TRUE(exporter.stopRecording());
    EXPECT_FALSE(std::filesystem::exists(dir.sub("second.avi")));
    EXPECT_NE(probe(dir.sub("first.avi")).find("nb_read_frames=1"), std::string::npos);
    // Another recording may follow on the same exporter.
    ASSERT_TRUE(exporter.startOfflineRecording(8, 8, raw, dir.wsub("third.avi"), 25.0));
    EXPECT_TRUE(sendTexture(exporter, frame.Get()));
    EXPECT_TRUE(exporter.stopRecording());
}

// A write refused while frames flow (here a file-size limit, as a full disk would) ends the
// recording with SendTimeout at the next frame and leaves no file.
int recordPastFileSizeLimit(const std::string& file, const std::wstring& wfile) {
    std::signal(SIGXFSZ, SIG_IGN);
    VideoExporter exporter(std::vector<std::string>{});
    if (!exporter.startOfflineRecording(64, 64, &exporter.getAvailableEncoders()[0], wfile, 25.0))
        return 21;
    AutoPtr<vd::ASimpleTexture> frame = makeFrame(64, 64, 0);
    int sent = 0;
    while (sent < 1000 && sendTexture(exporter, frame.Get()))
        ++sent;
    if (sent >= 1000 || sent < 1)
        return 22; // 16 KB frames: the limit is reached within a few
    if (exporter.getError() != VideoExporter::SendTimeout)
        return 23;
    if (exporter.stopRecording() || exporter.getError() != VideoExporter::SendTimeout)
        return 24;
    if (std::filesystem::exists(file))
        return 25;
    return 0;
}

// The child's half: runs only when the parent names the file.
TEST(VideoRecordingFailure, ChildRecordsPastFileSizeLimit) {
    const char* file = std::getenv("SV_VIDEO_LIMITED_FILE");
    if (!file)
        GTEST_SKIP() << "run by RefusedWriteEndsAtOnceAndLeavesNoFile";
    EXPECT_EQ(recordPastFileSizeLimit(file, svtest::WidenUtf8(file)), 0);
}

TEST(VideoRecordingFailure, RefusedWriteEndsAtOnceAndLeavesNoFile) {
    svtest::TempDir dir("video");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // A child program under a file-size limit (a fork would not do: threads run here).
    const svtest::ProcessResult child = svtest::RunProcess(
        {"prlimit", "--fsize=65536", self,
         "--gtest_filter=VideoRecordingFailure.ChildRecordsPastFileSizeLimit"},
        svtest::ProcessOptions().Env({"SV_VIDEO_LIMITED_FILE=" + dir.sub("full.avi"),
                                      // the child runs its one case whatever shard this is
                                      "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0",
                                      "GTEST_SHARD_STATUS_FILE=" + dir.sub("shard")}));
    EXPECT_EQ(child.exitCode, 0) << child.out;
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
    EXPECT_EQ(child.out.find("SKIPPED"), std::string::npos) << child.out;
    EXPECT_FALSE(std::filesystem::exists(dir.sub("full.avi")));
}

// A name longer than the system allows is neither refused nor a missing folder: opening fails
// otherwise, gives StartFailed with the call in the log, and makes no file.
TEST(VideoRecordingFailure, NameTooLongGivesStartFailed) {
    svtest::LogCapture log(log4cplus::DEBUG_LOG_LEVEL);
    svtest::TempDir dir("video");
    const std::string file = dir.sub(std::string(300, 'v') + ".avi");
    VideoExporter exporter(std::vector<std::string>{});
    EXPECT_FALSE(exporter.startOfflineRecording(8, 8, &exporter.getAvailableEncoders()[0],
                                                svtest::WidenUtf8(file), 25.0));
    EXPECT_EQ(exporter.getError(), VideoExporter::StartFailed);
    EXPECT_FALSE(exporter.stopRecording());
    EXPECT_EQ(exporter.getError(), VideoExporter::StartFailed);
    int lines = 0;
    // ENAMETOOLONG is 36: -36 as unsigned 32 bits.
    for (const std::string& m : log.messages(log4cplus::DEBUG_LOG_LEVEL))
        if (m == "avio_open(&p->format->pb, path.c_str(), AVIO_FLAG_WRITE) returned 0xffffffdc")
            ++lines;
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.sub("")));
}

// The child's half of the stop failures: one small frame, then the end, under the parent's
// file-size limit; prints what the exporter answered.
TEST(VideoRecordingFailure, ChildStopsUnderFileSizeLimit) {
    const char* file = std::getenv("SV_VIDEO_STOP_FILE");
    if (!file)
        GTEST_SKIP() << "run by RefusedTrailerGivesStopFailedAndLeavesNoFile";
    std::signal(SIGXFSZ, SIG_IGN);
    VideoExporter exporter(std::vector<std::string>{});
    const bool started = exporter.startOfflineRecording(8, 8, &exporter.getAvailableEncoders()[0],
                                                        svtest::WidenUtf8(file), 25.0);
    std::printf("started=%d error=%d\n", int(started), int(exporter.getError()));
    if (started) {
        AutoPtr<vd::ASimpleTexture> frame = makeFrame(8, 8, 0);
        const bool sent = sendTexture(exporter, frame.Get());
        std::printf("sent=%d\n", int(sent));
        std::fflush(stdout);
        const bool stopped = exporter.stopRecording();
        std::printf("stopped=%d error=%d\n", int(stopped), int(exporter.getError()));
    }
    std::printf("exists=%d\n", int(std::filesystem::exists(file)));
    std::fflush(stdout);
}

// Under a file-size limit below the header's size the header still fits the write buffer, so
// the start succeeds and the refusal comes at the trailer: StopFailed, after the stop texts,
// and the broken file is removed.
TEST(VideoRecordingFailure, RefusedTrailerGivesStopFailedAndLeavesNoFile) {
    svtest::TempDir dir("video");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const svtest::ProcessResult child = svtest::RunProcess(
        {"prlimit", "--fsize=1024", self,
         "--gtest_filter=VideoRecordingFailure.ChildStopsUnderFileSizeLimit"},
        svtest::ProcessOptions().Env({"SV_VIDEO_STOP_FILE=" + dir.sub("limited.avi"),
                                      "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0",
                                      "GTEST_SHARD_STATUS_FILE=" + dir.sub("shard")}));
    EXPECT_EQ(child.exitCode, 0) << child.out;
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("started=1 error=0\nsent=1\nstopping... message received... done.\n"
                             "stopped=0 error=10\nexists=0\n"),
              std::string::npos)
        << child.out;
    EXPECT_FALSE(std::filesystem::exists(dir.sub("limited.avi")));
}

// ---- the stream's own answers ----

TEST(VideoPushSource, MediaTypePositionsAndSizeAfterConnecting) {
    std::int32_t hr = -1;
    std::unique_ptr<D3D10PushSource> source = D3D10PushSource::CreateInstance(&hr, 40, false);
    ASSERT_TRUE(source);
    EXPECT_EQ(hr, 0);
    D3D10PushSource::D3D10ImageStream* stream = source->stream();
    D3D10PushSource::MediaType type;
    EXPECT_EQ(stream->GetMediaType(-1, &type), D3D10PushSource::E_INVALIDARG_);
    EXPECT_EQ(stream->GetMediaType(1, &type), D3D10PushSource::VFW_S_NO_MORE_ITEMS_);
    EXPECT_EQ(stream->GetMediaType(0, nullptr), D3D10PushSource::E_POINTER_);
    ASSERT_EQ(stream->GetMediaType(0, &type), D3D10PushSource::S_OK_);
    EXPECT_EQ(type.width, 320);
    EXPECT_EQ(type.height, 240);
    EXPECT_EQ(type.bitCount, 32);
    EXPECT_EQ(type.sampleSize, 320 * 240 * 4);
    EXPECT_EQ(type.averageTimePerFrame, 400000);
    EXPECT_EQ(stream->CheckMediaType(&type), D3D10PushSource::S_OK_);
    source->setFrameSize(16, 8);
    EXPECT_EQ(stream->CheckMediaType(&type), D3D10PushSource::E_INVALIDARG_);
    stream->setConnected(true);
    source->setFrameSize(32, 32);
    EXPECT_EQ(stream->width(), 16);
    EXPECT_EQ(stream->height(), 8);
}

// Runs the streaming side until the stream ends, collecting the samples' start times and the
// first pixel of each (its blue byte, which the frames number).
struct Consumer {
    explicit Consumer(D3D10PushSource::D3D10ImageStream* stream)
        : thread([this, stream] {
              D3D10PushSource::MediaSample sample;
              for (;;) {
                  result = stream->FillBuffer(&sample);
                  if (result != D3D10PushSource::S_OK_)
                      break;
                  starts.push_back(sample.start);
                  bytes.push_back(sample.data.size());
              }
          }) {}
    void join() { thread.join(); }
    std::int32_t result = 0;
    std::vector<std::int64_t> starts;
    std::vector<std::size_t> bytes;
    std::thread thread;
};

void pushTexture(D3D10PushSource& source, vd::ASimpleTexture* texture, std::int64_t t) {
    AutoPtr<vd::IMappableRaster> raster = texture->SubRaster(0, 0);
    source.pushRaster(raster.Get(), t);
}

TEST(VideoPushSource, GapsCountMissingFramesAndTheEndDeliversTheLastOne) {
    std::unique_ptr<D3D10PushSource> source = D3D10PushSource::CreateInstance(nullptr, 40, false);
    source->setFrameSize(1, 1);
    D3D10PushSource::D3D10ImageStream* stream = source->stream();
    Consumer consumer(stream);
    AutoPtr<vd::ASimpleTexture> frame = makeFrame(3, 3, 0);
    for (std::int64_t t : {0, 40, 80, 240})
        pushTexture(*source, frame.Get(), t);
    source->endOfStream();
    consumer.join();
    EXPECT_EQ(consumer.result, D3D10PushSource::S_FALSE_);
    EXPECT_EQ(consumer.starts, (std::vector<std::int64_t>{0, 400000, 800000, 2400000}));
    // A 1 x 1 frame is 4 bytes.
    EXPECT_EQ(consumer.bytes, (std::vector<std::size_t>(4, 4)));
    EXPECT_EQ(stream->missing(), 3u);
    EXPECT_EQ(stream->written(), 4u);
    EXPECT_EQ(stream->received(), 4u);
    EXPECT_EQ(source->getError(), 0);
}

TEST(VideoPushSource, OneFrameThenTheEndGivesOneSample) {
    std::unique_ptr<D3D10PushSource> source = D3D10PushSource::CreateInstance(nullptr, 40, false);
    source->setFrameSize(3, 3);
    AutoPtr<vd::ASimpleTexture> frame = makeFrame(3, 3, 0);
    pushTexture(*source, frame.Get(), 0);
    source->endOfStream();
    Consumer consumer(source->stream());
    consumer.join();
    EXPECT_EQ(consumer.result, D3D10PushSource::S_FALSE_);
    EXPECT_EQ(consumer.starts, (std::vector<std::int64_t>{0}));
}

TEST(VideoPushSource, PendingFrameMakesTheNextOneDroppedWithDoNotBlock) {
    std::unique_ptr<D3D10PushSource> source = D3D10PushSource::CreateInstance(nullptr, 40, true);
    source->setFrameSize(3, 3);
    AutoPtr<vd::ASimpleTexture> frame = makeFrame(3, 3, 0);
    // The second frame never waits (the first hand-over cleared the pending one); the third
    // finds the second still pending and is dropped, as nothing consumes yet.
    for (std::int64_t t : {0, 40, 80})
        pushTexture(*source, frame.Get(), t);
    EXPECT_EQ(source->stream()->dropped(), 1u);
    Consumer consumer(source->stream());
    source->endOfStream();
    consumer.join();
    EXPECT_EQ(consumer.starts, (std::vector<std::int64_t>{0, 400000}));
    EXPECT_EQ(source->stream()->received(), 3u);
}

// A short limit stands in for the ten seconds; nothing here waits on anything that will come.
D3D10PushSource::TimeLimits shortLimits() {
    D3D10PushSource::TimeLimits limits;
    limits.lock = std::chrono::milliseconds(10);
    limits.firstFrame = std::chrono::milliseconds(10);
    return limits;
}

// Nothing consumes: the first two frames are taken (the first hand-over, then the pending
// slot), the third waits out the limit and records SendTimeout; the frame is not counted as
// dropped.
TEST(VideoPushSource, StalledConsumerGivesSendTimeout) {
    std::unique_ptr<D3D10PushSource> source =
        D3D10PushSource::CreateInstance(nullptr, 40, false, shortLimits());
    source->setFrameSize(3, 3);
    AutoPtr<vd::ASimpleTexture> frame = makeFrame(3, 3, 0);
    pushTexture(*source, frame.Get(), 0);
    pushTexture(*source, frame.Get(), 40);
    EXPECT_EQ(source->getError(), 0);
    pushTexture(*source, frame.Get(), 80);
    EXPECT_EQ(source->getError(), VideoExporter::SendTimeout);
    EXPECT_EQ(source->stream()->received(), 3u);
    EXPECT_EQ(source->stream()->dropped(), 0u);
}

// The end without any frame: no frame can open the gate any more, so the streaming thread ends
// with ReceiveTimeout and fills nothing, whether it was already waiting at the gate or came
// after the end mark, and without waiting out the twenty-second first-frame limit.
TEST(VideoPushSource, EndWithoutAFrameGivesReceiveTimeoutAtOnce) {
    for (const bool consumerWaiting : {true, false}) {
        std::unique_ptr<D3D10PushSource> source =
            D3D10PushSource::CreateInstance(nullptr, 40, false);
        source->setFrameSize(3, 3);
        const auto began = std::chrono::steady_clock::now();
        std::unique_ptr<Consumer> consumer;
        if (consumerWaiting) {
            consumer = std::make_unique<Consumer>(source->stream());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        source->endOfStream();
        if (!consumerWaiting)
            consumer = std::make_unique<Consumer>(source->stream());
        consumer->join();
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5))
            << consumerWaiting;
        EXPECT_EQ(consumer->result, D3D10PushSource::E_ABORT_) << consumerWaiting;
        EXPECT_TRUE(consumer->starts.empty()) << consumerWaiting;
        EXPECT_EQ(source->getError(), VideoExporter::ReceiveTimeout) << consumerWaiting;
        EXPECT_EQ(source->stream()->written(), 0u) << consumerWaiting;
    }
}

// ---- the limits and clock a recording is given ----

// The clock of live recordings in these tests, set by the test in milliseconds.
std::int64_t g_clockMs = 0;
double testClock() {
    return double(g_clockMs) / 1000.0;
}

// Frames at elapsed 0, 10, 45, 130, 150 and 160 ms with 40 ms frames (the clock starting at
// 7 s): stamped 0, dropped, 40, 120, dropped, 160. The file holds the four frames at those
// times; the slots between carry no picture.
TEST(VideoLiveRecording, FramesAreStampedByTheClockOnTheFrameGrid) {
    svtest::TempDir dir("video");
    const std::string file = dir.sub("live.avi");
    VideoExporter::Timing timing;
    timing.clock = &testClock;
    VideoExporter exporter(std::vector<std::string>{}, timing);
    ASSERT_TRUE(exporter.startLiveRecording(4, 4, &exporter.getAvailableEncoders()[0],
                                            dir.wsub("live.avi"), 25.0));
    std::string expected;
    const struct {
        std::int64_t at;
        bool kept;
    } frames[] = {{0, true}, {10, false}, {45, true}, {130, true}, {150, false}, {160, true}};
    int index = 0;
    for (const auto& f : frames) {
        g_clockMs = 7000 + f.at;
        AutoPtr<vd::ASimpleTexture> frame = makeFrame(4, 4, index++);
        // A dropped frame is no failure.
        ASSERT_TRUE(sendTexture(exporter, frame.Get())) << f.at;
        if (f.kept) {
            const std::vector<std::uint8_t> bytes = frameBytes(frame.Get());
            expected.append(bytes.begin(), bytes.end());
        }
    }
    ASSERT_TRUE(exporter.stopRecording());
    const std::string packets =
        svtest::RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "packet=pts_time,size", "-of", "csv=p=0", file})
            .out;
    std::string pictures;
    std::istringstream lines(packets);
    for (std::string line; std::getline(lines, line);)
        if (line.size() < 2 || line.compare(line.size() - 2, 2, ",0") != 0)
            pictures += line + "\n";
    EXPECT_EQ(pictures, "0.000000,64\n0.040000,64\n0.120000,64\n0.160000,64\n") << packets;
    // The kept frames, in order and unchanged.
    const std::string decoded = decodeRgba(file);
    std::size_t at = 0;
    for (std::size_t i = 0; i < expected.size(); i += 64) {
        at = decoded.find(expected.substr(i, 64), at);
        ASSERT_NE(at, std::string::npos) << "frame " << i / 64;
        at += 64;
    }
}

// The end without any frame, with the recording's own limits: the stop reports ReceiveTimeout
// within a few seconds (not StopTimeout after giving up on the encoder thread), and the file it
// had begun is removed.
TEST(VideoRecordingFailure, EndWithoutAFrameGivesReceiveTimeoutAndLeavesNoFile) {
    svtest::TempDir dir("video");
    VideoExporter exporter(std::vector<std::string>{});
    ASSERT_TRUE(exporter.startOfflineRecording(8, 8, &exporter.getAvailableEncoders()[0],
                                               dir.wsub("empty.avi"), 25.0));
    EXPECT_TRUE(std::filesystem::exists(dir.sub("empty.avi")));
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(exporter.stopRecording());
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    EXPECT_EQ(exporter.getError(), VideoExporter::ReceiveTimeout);
    EXPECT_FALSE(std::filesystem::exists(dir.sub("empty.avi")));
}

// ---- frames the graphics context renders ----

struct ContextWindow : orv::IContextWindow {
    void ClientSize(int& w, int& h) const override {
        w = 32;
        h = 32;
    }
    void RequestRepaint() override {}
    void* Surface() const override { return nullptr; }
};

// A quad of one colour at height 0, drawn without lighting.
AutoPtr<vg::GeometryNode> solidQuad(vd::AVirtualDevice* device, float x0, float y0, float x1,
                                    float y1, const Vesk::vec3<float>& colour) {
    using V3 = Vesk::vec3<float>;
    vd::VertexBufferBuilder builder(vd::eBitPosition);
    for (const V3& p :
         {V3(x0, y1, 0), V3(x1, y1, 0), V3(x0, y0, 0), V3(x1, y1, 0), V3(x1, y0, 0), V3(x0, y0, 0)})
        builder.AddPosition(p);
    AutoPtr<vd::SimpleMesh> mesh(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, builder.Build(), nullptr));
    mesh->ModelBox(mesh->ComputeBox());
    AutoPtr<vd::IRenderEffect> solid = device->Caches().Effects().AcquireStock(L"Stock_Solid");
    AutoPtr<vd::EffectInstance> instance(solid->NewInstance());
    static_cast<vd::SolidEffectInstance*>(instance.Get())->Color(colour);
    AutoPtr<vg::GeometryNode> node(new vg::GeometryNode);
    node->RenderGeometry(mesh.Get());
    node->EffectInst(instance.Get());
    return node;
}

// Reads every rendered frame back as the graphics system gives it (row 0 at the top, a
// multisampled target resolved), then hands the target on to the exporter as the context's
// receiver would.
struct ReadBackRecorder : orv::ICaptureFrame {
    explicit ReadBackRecorder(VideoExporter& e) : exporter(e) {}
    bool sendFrame(vd::ATarget* target) override {
        std::vector<std::uint8_t> pixels;
        unsigned pitch = 0;
        if (!target->Device()->ReadTarget(target, &pixels, &pitch)) {
            readFailed = true;
        } else {
            std::string frame;
            for (unsigned y = 0; y < target->Height(); ++y)
                frame.append(reinterpret_cast<const char*>(pixels.data()) + std::size_t(y) * pitch,
                             std::size_t(target->Width()) * 4);
            frames.push_back(frame);
        }
        return exporter.sendFrame(target);
    }
    VideoExporter& exporter;
    std::vector<std::string> frames;
    bool readFailed = false;
};

// Pixels of one colour (R, G, B bytes high or low) in the rows [first, last) of an RGBA frame.
int countColour(const std::string& frame, int width, int first, int last, bool r, bool g, bool b) {
    int n = 0;
    for (int y = first; y < last; ++y)
        for (int x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(frame.data()) +
                            (std::size_t(y) * width + x) * 4;
            if ((p[0] > 200) == r && (p[1] > 200) == g && (p[2] > 200) == b && (p[0] < 60 || r) &&
                (p[1] < 60 || g) && (p[2] < 60 || b))
                ++n;
        }
    return n;
}

// Pixels with a channel between the scene's solid colours and the background: an edge blended
// by resolving samples.
int blendedPixels(const std::string& frame) {
    int n = 0;
    for (std::size_t i = 0; i + 4 <= frame.size(); i += 4) {
        bool between = false;
        for (int c = 0; c < 3; ++c) {
            const int v = std::uint8_t(frame[i + c]);
            between = between || (v > 60 && v < 200);
        }
        n += between;
    }
    return n;
}

// A small scene (red and green quads above the middle, blue below) under a camera that moves
// sideways, rendered frame by frame in the context's video mode (a target of the given
// samples) and recorded as "uncompressed video" at 25 frames per second.
struct RecordedScene {
    static constexpr int kWidth = 64, kHeight = 48, kFrames = 8;
    svtest::TempDir dir{"video"};
    std::string file = dir.sub("scene.avi");
    std::vector<std::string> rendered;
    bool ok = false;

    void record(int samples) {
        ContextWindow window;
        auto context = std::make_unique<orv::VeskGraphicsContext>();
        context->Initialize(&window, SV_BIN_DIR L"", 1.0, false);
        vd::AVirtualDevice* device = context->Device();
        ASSERT_NE(device, nullptr);
        orv::VisOptions options = context->getVisOptions();
        options.showBackFaces = true;
        options.antiAliasing = samples;
        context->setVisOptions(options);
        ASSERT_EQ(context->getVisOptions().antiAliasing, samples);
        const AutoPtr<vg::GeometryNode> quads[] = {
            solidQuad(device, -250, 50, -50, 250, {1, 0, 0}),
            solidQuad(device, 50, 50, 250, 250, {0, 1, 0}),
            solidQuad(device, -150, -250, 150, -50, {0, 0, 1}),
        };
        for (const auto& q : quads)
            context->ObjectManager()->AddNode(q.Get());
        // The view shows the scene before it is exported (a video frame fits its depth range
        // to the scene as the frame before left it).
        context->Render();

        VideoExporter exporter(std::vector<std::string>{});
        ASSERT_TRUE(exporter.startOfflineRecording(
            kWidth, kHeight, &exporter.getAvailableEncoders()[0], svtest::WidenUtf8(file), 25.0));
        auto recorder = std::make_shared<ReadBackRecorder>(exporter);
        ASSERT_TRUE(context->startVideoExport(recorder, kWidth, kHeight, 25.0));
        for (int i = 0; i < kFrames; ++i) {
            const float x = float(i) * 15.0f;
            context->Camera()->SetViewPoint(orv::ViewPoint<float>(orv::Vec<3, float>(x, 0, 1000),
                                                                  orv::Vec<3, float>(x, 0, 0),
                                                                  orv::Vec<3, float>(0, 1, 0)));
            context->renderNextVideoFrame();
        }
        context->stopVideoExport();
        for (const auto& q : quads)
            context->ObjectManager()->RemoveNode(q.Get());
        ASSERT_TRUE(exporter.stopRecording());
        EXPECT_EQ(exporter.getError(), VideoExporter::NoError);
        ASSERT_FALSE(recorder->readFailed);
        ASSERT_EQ(recorder->frames.size(), std::size_t(kFrames));
        rendered = recorder->frames;
        ok = true;
    }

    // ffmpeg decodes every frame equal to the one rendered.
    void expectDecodedEqualsRendered() const {
        const std::string decoded = decodeRgba(file);
        const std::size_t size = std::size_t(kWidth) * kHeight * 4;
        ASSERT_EQ(decoded.size(), size * kFrames);
        for (int i = 0; i < kFrames; ++i)
            EXPECT_TRUE(decoded.compare(i * size, size, rendered[i]) == 0) << "frame " << i;
    }
};

// ffprobe reads rawvideo bgra of the size, 25/1 and every frame; ffmpeg decodes each frame as the
// context rendered it (which is upright: red and green above, blue below, and moving), and the
// header keeps a positive height.
TEST(VideoContextRecording, UncompressedFramesAreTheRenderedOnes) {
    RecordedScene scene;
    scene.record(1);
    ASSERT_TRUE(scene.ok);
    const int w = RecordedScene::kWidth, h = RecordedScene::kHeight;
    const std::string& first = scene.rendered.front();
    EXPECT_GT(countColour(first, w, 0, h / 2, true, false, false), 20);
    EXPECT_GT(countColour(first, w, 0, h / 2, false, true, false), 20);
    EXPECT_EQ(countColour(first, w, h / 2, h, true, false, false), 0);
    EXPECT_GT(countColour(first, w, h / 2, h, false, false, true), 20);
    EXPECT_EQ(countColour(first, w, 0, h / 2, false, false, true), 0);
    EXPECT_NE(scene.rendered.front(), scene.rendered.back());
    EXPECT_EQ(blendedPixels(first), 0);

    EXPECT_EQ(probe(scene.file), "codec_name=rawvideo\nwidth=64\nheight=48\npix_fmt=bgra\n"
                                 "r_frame_rate=25/1\nnb_read_frames=8\n");
    scene.expectDecodedEqualsRendered();
    EXPECT_EQ(strfHeight(scene.file), h);
}

// A target of four samples is recorded as its resolved pixels (the quads' edges blend).
TEST(VideoContextRecording, FourSampleTargetGivesTheResolvedPixels) {
    RecordedScene scene;
    scene.record(4);
    ASSERT_TRUE(scene.ok);
    EXPECT_GT(blendedPixels(scene.rendered.front()), 0);
    scene.expectDecodedEqualsRendered();
}

} // namespace video_exporter_test
