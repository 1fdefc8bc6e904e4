// A recording of 300 frames of 1280 x 720 with the MPEG-4 part 2 encoder through the exporter,
// against the ffmpeg command that encodes the same frames from a raw file into an AVI file with
// the same encoder settings (fixed quantiser 2, a key frame every 25 frames, no B-frames, one
// encoder thread as the exporter's).
// Both write their file into the same temporary folder. The frames are 25 distinct pictures
// (smooth gradients, a moving disc, a fine texture) shown twelve times over; ffmpeg reads its
// file twelve times the same way.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Vesk/Textures.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svframework/Widgets/Video/VideoExporter.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace {

namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kPictures = 25, kFrames = 300;

std::vector<std::uint8_t> Picture(int index) {
    std::vector<std::uint8_t> rgba(std::size_t(kWidth) * kHeight * 4);
    const int cx = 200 + index * 30, cy = 360 + (index % 5) * 20;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = &rgba[(std::size_t(y) * kWidth + x) * 4];
            const int dx = x - cx, dy = y - cy;
            const bool disc = dx * dx + dy * dy < 120 * 120;
            const int texture = ((x * 7 + y * 13) % 17) - 8;
            p[0] = std::uint8_t(disc ? 230 : (x * 255 / kWidth + texture) & 0xFF);
            p[1] = std::uint8_t(disc ? 40 : (y * 255 / kHeight + index * 3) & 0xFF);
            p[2] = std::uint8_t(disc ? 60 : ((x + y + index * 8) / 8 + texture) & 0xFF);
            p[3] = 255;
        }
    return rgba;
}

struct Frames {
    Frames() {
        std::string bytes;
        for (int i = 0; i < kPictures; ++i) {
            const std::vector<std::uint8_t> rgba = Picture(i);
            textures.emplace_back(new vd::ASimpleTexture(unsigned(kWidth), unsigned(kHeight), 1, 46,
                                                         1, vd::eTexture2D, rgba.data(), 1));
            bytes.append(reinterpret_cast<const char*>(rgba.data()), rgba.size());
        }
        ok = svtest::WriteText(raw, bytes);
    }
    svtest::TempDir dir{"video-bench"};
    std::vector<AutoPtr<vd::ASimpleTexture>> textures;
    std::string raw = dir.sub("frames.raw"); // the same pictures for ffmpeg, in order
    bool ok = true;
};

Frames& TheFrames() {
    static Frames frames;
    return frames;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_Mpeg4Recording(benchmark::State& state) {
    Frames& frames = TheFrames();
    if (!frames.ok) {
        state.SkipWithError("the raw frames could not be written");
        return;
    }
    const std::string ours = frames.dir.sub("ours.avi"), theirs = frames.dir.sub("theirs.avi");
    orv::VideoExporter exporter(std::vector<std::string>{"mpeg4"});
    const orv::VideoExporter::Encoder* mpeg4 =
        exporter.getAvailableEncoders().size() == 2 ? &exporter.getAvailableEncoders()[1] : nullptr;
    if (!mpeg4) {
        state.SkipWithError("no mpeg4 encoder in this FFmpeg");
        return;
    }
    bool ok = true;
    std::vector<double> cpu, peerCpu;
    svbench::Side subject;
    subject.prepare = [&] { std::filesystem::remove(ours); };
    subject.run = [&] {
        const double cpu0 = ProcessCpuSeconds();
        if (!exporter.startOfflineRecording(kWidth, kHeight, mpeg4, svtest::WidenUtf8(ours),
                                            25.0)) {
            ok = false;
            return;
        }
        for (int i = 0; i < kFrames; ++i) {
            AutoPtr<vd::IMappableRaster> raster =
                frames.textures[std::size_t(i % kPictures)]->SubRaster(0, 0);
            if (!exporter.sendRaster(raster.Get())) {
                ok = false;
                break;
            }
        }
        ok = exporter.stopRecording() && ok;
        cpu.push_back(ProcessCpuSeconds() - cpu0);
    };
    svbench::Side peer;
    peer.prepare = [&] { std::filesystem::remove(theirs); };
    peer.run = [&] {
        // The input's options on one line, the encoder's on the next.
        // clang-format off
        const svtest::ProcessResult r = svtest::RunProcess({
            "ffmpeg", "-v", "error", "-nostdin", "-y",
            "-f", "rawvideo", "-pix_fmt", "rgba", "-s", "1280x720", "-r", "25",
            "-stream_loop", std::to_string(kFrames / kPictures - 1), "-i", frames.raw,
            "-c:v", "mpeg4", "-threads", "1", "-q:v", "2", "-g", "25", "-bf", "0",
            theirs});
        // clang-format on
        if (r.exitCode != 0)
            ok = false;
        peerCpu.push_back(r.cpuSeconds);
    };
    svbench::InterleavedOptions options;
    options.repetitions = 5;
    options.minRepetitionSeconds = 0;
    svbench::ReportInterleaved(state, "FfmpegCommandPeer", subject, peer, options);
    if (!ok) {
        state.SkipWithError("the recording or the ffmpeg command failed");
        return;
    }
    // Both files hold every frame.
    for (const std::string& file : {ours, theirs}) {
        const std::string count =
            svtest::RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                "stream=nb_frames", "-of", "csv=p=0", file})
                .out;
        if (count != std::to_string(kFrames) + "\n") {
            state.SkipWithError(("not every frame in " + file + ": " + count).c_str());
            return;
        }
    }
    state.counters["cpu_s"] = Median(cpu);
    state.counters["peer_cpu_s"] = Median(peerCpu);
    state.counters["cpu_ratio"] = Median(cpu) / Median(peerCpu);
}

} // namespace

BENCHMARK(BM_Mpeg4Recording)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return svbench::RunWithRatios(argc, argv);
}
