// Video recording: the RGBA to BGRA swap, the encoder list, the frame hand-over and files that
// ffprobe and ffmpeg read back.

#include <sys/stat.h>

#include <csignal>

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
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include "Vesk/Device.h"
#include "Vesk/Textures.h"
#include "svframework/Widgets/Video/D3D10PushSource.h"
#include "svframework/Widgets/Video/SwapRedBlue.h"
#include "svframework/Widgets/Video/VideoExporter.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace video_exporter_test {

using orv::D3D10PushSource;
using orv::VideoExporter;
using Vesk::Objects::AutoPtr;
namespace vd = Vesk::Devices;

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

} // namespace video_exporter_test
