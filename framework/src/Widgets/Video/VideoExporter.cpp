/*
 * Records frames handed over by the caller into a video file through FFmpeg. Building the exporter
 * lists the encoders that pass a trial open; starting a recording then builds a source, fits the
 * frame size, sets up muxer and encoder, checks the target, opens the file and launches an encoder
 * thread. Frames go from deliver into the D3D10PushSource, and the thread pulls them out as
 * samples, encodes them and writes packets. The source also carries errors back to the producer.
 * Stopping ends the stream, waits a bounded time for the thread and deletes the file if anything
 * failed.
 */
#include "svframework/Widgets/Video/VideoExporter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "Vesk/Device.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/TimingTool.h"
#include "svcore/text/Utf8.h"
#include "svframework/Widgets/Video/D3D10PushSource.h"
#include "svframework/Widgets/Video/WMVDetails.h"

namespace vd = Vesk::Devices;

namespace orv {

namespace {

using Stream = D3D10PushSource::D3D10ImageStream;

// The size every candidate must open at in the encoder test, with 100 ms frames.
constexpr int kTestWidth = 320, kTestHeight = 240, kTestDuration = 100;

// Logs the code as 32-bit hexadecimal, so a negative FFmpeg error shows in two's complement: -22
// becomes ffffffea. Eight digits and the terminator fit the buffer.
void logCall(const char* expression, int result) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", unsigned(std::uint32_t(result)));
    ORV_LOG_DEBUG(expression << " returned 0x" << hex);
}

void logCondition(const char* statement, const char* condition) {
    ORV_LOG_DEBUG(statement << " failed on condition " << condition);
}

// Stores the result in ret, so the caller still has to test it; the macro only logs negative
// values, which is how FFmpeg reports errors. The do/while wrapper makes it a single statement
// after an if.
#define SV_AV_CALL(ret, expr)                                                                      \
    do {                                                                                           \
        (ret) = (expr);                                                                            \
        if ((ret) < 0)                                                                             \
            logCall(#expr, (ret));                                                                 \
    } while (0)

// Receives FFmpeg's own messages. A higher level means a less important message, so those above
// the current threshold are dropped; text longer than the buffer is cut.
void ffmpegLog(void* avcl, int level, const char* format, va_list args) {
    if (level > av_log_get_level())
        return;
    char line[1024];
    int prefix = 1;
    va_list copy;
    // Formatting consumes a va_list, so it works on a copy and the caller's list stays usable.
    va_copy(copy, args);
    av_log_format_line2(avcl, level, format, copy, line, sizeof line, &prefix);
    va_end(copy);
    std::size_t n = std::strlen(line);
    // FFmpeg ends its messages with a newline; it is stripped here, and a message that was nothing
    // but line ends is not logged.
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        line[--n] = '\0';
    if (n > 0)
        ORV_LOG_DEBUG("ffmpeg: " << line);
}

// The FFmpeg log callback is process-wide, so it is installed once however many exporters are
// built.
void installFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(ffmpegLog); });
}

void writeProgress(const char* text) {
    std::fputs(text, stdout);
    // The progress texts come in pieces without a newline, so a line-buffered stdout would hold
    // them back until the last one.
    std::fflush(stdout);
}

struct CodecContextDeleter {
    // avcodec_free_context wants the address of the pointer and nulls it; the by-value parameter
    // serves as that variable.
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

// The encoder's input format: BGRA when it takes it, else the one that loses least.
AVPixelFormat inputFormat(const AVCodec* codec, bool* direct) {
    *direct = false;
    // Without a format list there is nothing to choose from; encoderPasses treats AV_PIX_FMT_NONE
    // as a failed test.
    if (!codec->pix_fmts)
        return AV_PIX_FMT_NONE;
    // The list ends with AV_PIX_FMT_NONE. When BGRA is in it, direct becomes true and callers skip
    // the swscale converter, copying rows as they are.
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == AV_PIX_FMT_BGRA) {
            *direct = true;
            return AV_PIX_FMT_BGRA;
        }
    int loss = 0;
    // The 0 says that alpha does not matter, so a format without an alpha channel is not marked
    // down for losing it.
    return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_BGRA, 0, &loss);
}

using RateControl = VideoExporter::Encoder::EncoderDetails::RateControl;

// Allocates and opens a context, or returns null if either step fails. It serves the encoder test,
// the size probe and the real recording, so a setting changed here changes what all three accept.
// frameDuration is in milliseconds and must be positive, as it is used as a divisor.
CodecContextPtr openEncoder(const AVCodec* codec, int width, int height, int frameDuration,
                            AVPixelFormat format, bool globalHeader,
                            const RateControl& rate = RateControl()) {
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx)
        return nullptr;
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = format;
    // One tick is one frame, so timestamps are plain frame numbers: at 40 ms the base is 40/1000 s
    // and frame 25 lies at one second.
    ctx->time_base = AVRational{frameDuration, 1000};
    ctx->framerate = AVRational{1000, frameDuration};
    ctx->gop_size = 25;
    ctx->thread_count = 1;
    // AVI keeps no reordering: frames leave the encoder in the order they came.
    ctx->max_b_frames = 0;
    // Puts the codec headers into extradata instead of the packets, for containers that store them
    // once; makeStream asks for it according to the muxer's flags.
    if (globalHeader)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // These two run at a fixed quantiser of 2 instead of a bit rate. global_quality is in lambda
    // units, hence the FF_QP2LAMBDA factor.
    if (codec->id == AV_CODEC_ID_MPEG4 || codec->id == AV_CODEC_ID_MJPEG) {
        ctx->qmin = 2;
        ctx->qmax = 4;
        ctx->bit_rate = 0;
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = FF_QP2LAMBDA * 2;
    }
    // JPEG uses the full 0 to 255 sample range, so the context has to be labelled that way.
    if (codec->id == AV_CODEC_ID_MJPEG)
        ctx->color_range = AVCOL_RANGE_JPEG;
    // Rate values of zero or less keep the settings made above.
    if (rate.bitRate > 0)
        ctx->bit_rate = rate.bitRate;
    // Turns a time into a frame count: 2000 ms at 40 ms per frame gives a key frame every 50
    // frames. A spacing shorter than one frame would divide to 0, so 1 is the floor.
    if (rate.keyFrameSpacingMs > 0)
        ctx->gop_size = std::max(1, rate.keyFrameSpacingMs / frameDuration);
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return nullptr;
    return ctx;
}

// Whether the named encoder exists and opens at the test size; asked once per process.
bool encoderPasses(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, bool> results;
    // The lock is held through the trial open as well, so two threads asking for the same name
    // cannot both run the test.
    std::lock_guard<std::mutex> guard(lock);
    auto found = results.find(name);
    if (found != results.end())
        return found->second;
    bool ok = false;
    if (const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str())) {
        bool direct = false;
        const AVPixelFormat format = inputFormat(codec, &direct);
        if (format != AV_PIX_FMT_NONE) {
            bool converter = direct;
            // An encoder that does not take BGRA is usable only if swscale can convert to its
            // format, so that is tried too. sws_freeContext accepts null, so a failed attempt
            // needs no branch.
            if (!direct) {
                SwsContext* sws =
                    sws_getContext(kTestWidth, kTestHeight, AV_PIX_FMT_BGRA, kTestWidth,
                                   kTestHeight, format, SWS_BILINEAR, nullptr, nullptr, nullptr);
                converter = sws != nullptr;
                sws_freeContext(sws);
            }
            ok = converter && openEncoder(codec, kTestWidth, kTestHeight, kTestDuration, format,
                                          true) != nullptr;
        }
    }
    if (!ok)
        logCondition("IBaseFilter *filter = enc.getDetails()->getDSInstance()", "filter==NULL");
    // Failures are remembered as well, so a missing encoder is looked up and logged only once.
    results[name] = ok;
    return ok;
}

// Uses FFmpeg's descriptive name where there is one, else the short encoder name.
std::wstring longName(const std::string& name) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    return A2W_SLOW(codec && codec->long_name ? codec->long_name : name.c_str());
}

} // namespace

// ---------------------------------------------------------------------------------------------

// What the encoder thread owns: it outlives a recording that gave up waiting for it.
struct EncoderPipeline {
    std::shared_ptr<D3D10PushSource> source;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    // Null for uncompressed video; writeSample and finish use that to choose the raw path.
    CodecContextPtr encoder;
    // Stays null when the encoder takes BGRA directly or there is no encoder.
    SwsContext* converter = nullptr;
    AVFrame* frame = nullptr;
    // One packet reused for all frames, so each user has to unreference it before the next fill.
    AVPacket* packet = nullptr;
    bool direct = false;
    int frameDuration = 40;
    int width = 0, height = 0;
    bool headerWritten = false;
    std::thread thread;
    std::mutex doneLock;
    std::condition_variable doneSignal;
    // Guarded by doneLock and set as the thread's last act, whichever way its loop ended.
    bool done = false;
    // Written by the encoder thread before done is set and read by stopRecording after the join,
    // so it needs no lock of its own.
    VideoExporter::ErrorCode finishError = VideoExporter::NoError;

    ~EncoderPipeline() {
        // The file handle hangs off the format context, so it is closed before the context is
        // freed. After a successful finish pb is already null and is not closed twice.
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
        sws_freeContext(converter);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    bool writePacket(AVPacket* p) {
        p->stream_index = stream->index;
        int ret;
        SV_AV_CALL(ret, av_interleaved_write_frame(format, p));
        // Output is buffered, so a failed disk write may not show in the muxer's return value; the
        // I/O context keeps the error, and this check turns it into a failed packet.
        if (ret >= 0 && format->pb->error < 0) {
            logCall("format->pb->error", format->pb->error);
            ret = format->pb->error;
        }
        return ret >= 0;
    }

    // Writes out the packets the encoder has ready. EAGAIN means it wants another frame and EOF
    // that it is fully flushed; both are normal ends, so only real errors return false.
    bool drainPackets() {
        for (;;) {
            const int ret = avcodec_receive_packet(encoder.get(), packet);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return true;
            if (ret < 0) {
                logCall("avcodec_receive_packet(encoder, packet)", ret);
                return false;
            }
            // The encoder counts in its own time base, while avformat_write_header may have given
            // the stream another one, so timestamps are converted before muxing.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            const bool ok = writePacket(packet);
            av_packet_unref(packet);
            if (!ok)
                return false;
        }
    }

    // Writes one frame, raw or encoded, and returns false when the recording cannot go on. The
    // sample must hold width * height * 4 bytes, since rows are addressed from the pipeline's
    // size.
    bool writeSample(const D3D10PushSource::MediaSample& sample) {
        // The sample time is in 100 ns units: 10000 of them make a millisecond, and dividing by
        // the frame length gives the frame number. With 40 ms frames a start of 1200000 is 120 ms,
        // so pts is 3.
        const std::int64_t pts = sample.start / 10000 / frameDuration;
        const std::size_t rowBytes = std::size_t(width) * 4;
        // Without an encoder the sample bytes become the packet unchanged, still bottom-up, which
        // matches the BottomUp mark makeStream puts in the stream parameters.
        if (!encoder) {
            int ret;
            SV_AV_CALL(ret, av_new_packet(packet, int(sample.data.size())));
            if (ret < 0)
                return false;
            std::memcpy(packet->data, sample.data.data(), sample.data.size());
            packet->pts = packet->dts = pts;
            packet->duration = 1;
            // Each raw frame stands alone, so each one is a valid seek point.
            packet->flags |= AV_PKT_FLAG_KEY;
            const bool ok = writePacket(packet);
            av_packet_unref(packet);
            return ok;
        }
        int ret;
        // The encoder may still hold a reference to the buffer of the previous frame; this gives
        // the frame a fresh buffer in that case, so the pixels in use are not overwritten.
        SV_AV_CALL(ret, av_frame_make_writable(frame));
        if (ret < 0)
            return false;
        // The sample is bottom-up; encoders take rows from the top.
        const std::uint8_t* top = sample.data.data() + rowBytes * std::size_t(height - 1);
        if (direct) {
            for (int y = 0; y < height; ++y)
                std::memcpy(frame->data[0] + std::size_t(y) * frame->linesize[0],
                            top - std::size_t(y) * rowBytes, rowBytes);
        } else {
            const std::uint8_t* planes[1] = {top};
            // A negative stride makes swscale walk upwards through memory from the top row,
            // flipping the picture without an extra copy.
            const int strides[1] = {-int(rowBytes)};
            sws_scale(converter, planes, strides, 0, height, frame->data, frame->linesize);
        }
        frame->pts = pts;
        SV_AV_CALL(ret, avcodec_send_frame(encoder.get(), frame));
        return ret >= 0 && drainPackets();
    }

    // Completes the file in a fixed order: flush the encoder, write the trailer, close. Packets
    // still inside the encoder have to be written before the trailer, which finalises the
    // container.
    bool finish() {
        int ret = 0;
        if (encoder) {
            // A null frame tells the encoder that no more input follows, so drainPackets can run
            // until EOF.
            SV_AV_CALL(ret, avcodec_send_frame(encoder.get(), nullptr));
            if (ret < 0 || !drainPackets())
                return false;
        }
        SV_AV_CALL(ret, av_write_trailer(format));
        if (ret < 0)
            return false;
        // Closing flushes the last buffered bytes, so its result counts: a disk that fills up here
        // still makes the recording fail.
        SV_AV_CALL(ret, avio_closep(&format->pb));
        return ret >= 0;
    }

    // One turn per sample, as the pin's streaming thread would.
    static void run(std::shared_ptr<EncoderPipeline> self) {
        // The by-value self keeps the pipeline alive for the whole loop, even after the recording
        // has detached the thread and dropped its own reference.
        vd::NoGLThreadScope noGL;
        Stream* stream = self->source->stream();
        D3D10PushSource::MediaSample sample;
        for (;;) {
            const std::int32_t hr = stream->FillBuffer(&sample);
            if (hr == D3D10PushSource::S_OK_) {
                // A failed write sets the error on the source, where deliver and stopRecording
                // read it, and stops taking samples.
                if (!self->writeSample(sample)) {
                    // Nothing more can be written (a full disk): the producer learns at once.
                    stream->setError(VideoExporter::SendTimeout);
                    stream->consumerStopped();
                    break;
                }
                continue;
            }
            // S_FALSE_ is the regular end of the stream, the only case in which the trailer is
            // written. Any other code ends the loop without finishing the file.
            if (hr == D3D10PushSource::S_FALSE_) {
                if (!self->finish())
                    self->finishError = VideoExporter::StopFailed;
            } else {
                stream->consumerStopped();
            }
            break;
        }
        std::lock_guard<std::mutex> guard(self->doneLock);
        // Set under the lock so that a waiter cannot miss the change between testing the flag and
        // going to sleep.
        self->done = true;
        self->doneSignal.notify_all();
    }

    // Waits until the encoder thread has ended or the time is up and returns which it was; 0 only
    // asks for the current state. The predicate covers spurious wake-ups.
    bool waitDone(int milliseconds) {
        std::unique_lock<std::mutex> guard(doneLock);
        return doneSignal.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                   [this] { return done; });
    }
};

// State of one recording on the caller's side. It exists from the start call, successful or not,
// until stopRecording, so a failed start can still report its error.
class VideoExporter::Recording {
public:
    // Set ahead of each setup step to the error that step would report, so a plain return false is
    // enough to leave the right code.
    ErrorCode error = NoError;
    int frameDuration = 40;
    // Time of the next frame in milliseconds from the start of the recording, not wall-clock time.
    std::int64_t nextTimestamp = 0;
    std::int64_t liveStart = 0;
    bool doNotBlock = false;
    bool live = false;
    bool ready = false;
    bool running = false;
    // Set only once the file has been opened, so a start that failed earlier never deletes a file
    // it did not touch.
    bool fileCreated = false;
    std::string path;
    std::vector<std::string> chain;
    int width = 0, height = 0;
    std::shared_ptr<EncoderPipeline> pipeline;

    ~Recording() { release(); }

    // Gives up the pipeline without blocking on a busy encoder. A std::thread destroyed while
    // joinable terminates the program, so it is joined or detached first; a second call finds no
    // pipeline and does nothing.
    void release() {
        if (!pipeline)
            return;
        if (pipeline->thread.joinable()) {
            // Once done is set the thread is only leaving its function, so the join is short.
            if (pipeline->waitDone(0))
                pipeline->thread.join();
            else
                pipeline->thread.detach(); // it owns what it uses
        }
        pipeline.reset();
    }

    // The steps of VideoExporter::start, in order.
    bool makeSource(const D3D10PushSource::TimeLimits& handOver);
    bool fitEncoder(const Encoder& encoder, int& width, int& height, const AVCodec*& codec);
    bool makeStream(const Encoder::EncoderDetails& details, const AVCodec* codec,
                    const std::wstring& fileName);
    bool checkTarget();
    bool run();

    void removeFile() {
        if (fileCreated) {
            // The error_code overload keeps a failed delete from throwing, which matters during
            // cleanup.
            std::error_code ec;
            std::filesystem::remove(path, ec);
            fileCreated = false;
        }
    }
};

// ---------------------------------------------------------------------------------------------

VideoExporter::Encoder::EncoderDetails::EncoderDetails(std::string codecName)
    : m_codecName(std::move(codecName)) {}

VideoExporter::Encoder::EncoderDetails::~EncoderDetails() = default;

// Plain encoders have nothing to set up beforehand; WMVDetails overrides this with a real trial.
bool VideoExporter::Encoder::EncoderDetails::configure(int, int, int) {
    return true;
}

// A negative state means not asked yet; the base class settles it to 0, no page.
bool VideoExporter::Encoder::EncoderDetails::hasPropertyPage() {
    if (propertyPageState < 0)
        propertyPageState = 0;
    return propertyPageState == 1;
}

void VideoExporter::Encoder::EncoderDetails::doPropertyPage(QWidget*) {}

// Answers by really opening the encoder at this size, so the codec's own limits decide. An empty
// codec name stands for uncompressed video, which takes any size.
bool VideoExporter::Encoder::EncoderDetails::acceptsSize(int width, int height) const {
    if (m_codecName.empty())
        return true;
    const AVCodec* codec = avcodec_find_encoder_by_name(m_codecName.c_str());
    if (!codec || width <= 0 || height <= 0)
        return false;
    bool direct = false;
    const AVPixelFormat format = inputFormat(codec, &direct);
    return openEncoder(codec, width, height, kTestDuration, format, true) != nullptr;
}

VideoExporter::Encoder::Encoder(const std::wstring& name, const std::wstring& extension,
                                std::shared_ptr<EncoderDetails> details)
    : m_name(name), m_extension(extension), m_details(std::move(details)) {}

// FFmpeg encoder names in the order they are offered; those that fail encoderPasses are left out
// of the list.
const std::vector<std::string>& VideoExporter::curatedEncoders() {
    static const std::vector<std::string> names = {"mpeg4", "libx264", "mjpeg",
                                                   "ffv1",  "huffyuv", "utvideo"};
    return names;
}

VideoExporter::VideoExporter() : VideoExporter(curatedEncoders(), Timing(), true) {}

VideoExporter::VideoExporter(const std::vector<std::string>& candidates)
    : VideoExporter(candidates, Timing()) {}

VideoExporter::VideoExporter(const std::vector<std::string>& candidates, const Timing& timing,
                             bool withWindowsMedia)
    : m_timing(timing) {
    // Installed before the trial opens below, so that what FFmpeg says about them reaches the log.
    installFfmpegLog();
    // Added without a test, so there is at least one entry even when FFmpeg offers no usable
    // encoder.
    m_encoders.emplace_back(L"uncompressed video", L"avi",
                            std::make_shared<Encoder::EncoderDetails>());
    if (withWindowsMedia) {
        auto wmv = std::make_shared<WMVDetails>();
        // Offered only if the encoder selected by default opens at the test size.
        if (wmv->configure(kTestWidth, kTestHeight, 40))
            m_encoders.emplace_back(L"Windows Media Video", L"wmv", wmv);
    }
    for (const std::string& name : candidates) {
        if (!encoderPasses(name))
            continue;
        m_encoders.emplace_back(longName(name), L"avi",
                                std::make_shared<Encoder::EncoderDetails>(name));
    }
}

// Finishes a running recording properly, so destruction can block for as long as stopRecording
// waits.
VideoExporter::~VideoExporter() {
    if (m_recording)
        stopRecording();
}

bool VideoExporter::startOfflineRecording(int width, int height, const Encoder* encoder,
                                          std::wstring fileName, double fps) {
    return start(width, height, encoder, fileName, fps, false);
}

bool VideoExporter::startLiveRecording(int width, int height, const Encoder* encoder,
                                       std::wstring fileName, double fps) {
    return start(width, height, encoder, fileName, fps, true);
}

// ---------------------------------------------------------------------------------------------
// Starting a recording, step by step; each step leaves the error a failure reports.

bool VideoExporter::Recording::makeSource(const D3D10PushSource::TimeLimits& handOver) {
    // The pipeline is made first because the later steps store their FFmpeg objects in it;
    // whatever a failed start leaves there is freed with it.
    pipeline = std::make_shared<EncoderPipeline>();
    const std::shared_ptr<EncoderPipeline>& p = pipeline;
    p->frameDuration = frameDuration;
    std::int32_t hr = 0;
    p->source = std::shared_ptr<D3D10PushSource>(
        D3D10PushSource::CreateInstance(&hr, frameDuration, doNotBlock, handOver).release());
    if (!p->source || hr != 0) {
        logCondition(
            "source = D3D10PushSource::CreateInstance(NULL, &hr, frameDuration, doNotBlock)",
            "FAILED(hr)");
        return false;
    }
    chain.push_back("video");
    return true;
}

// Fits the frame size to what the encoder takes and configures it; "uncompressed video" takes
// any size.
bool VideoExporter::Recording::fitEncoder(const Encoder& encoder, int& width, int& height,
                                          const AVCodec*& codec) {
    // Width and height are the caller's variables and are changed in place, so the code after this
    // step must use the fitted values.
    const Encoder::EncoderDetails& details = *encoder.getDetails();
    if (!details.codecName().empty()) {
        error = IncompatibleEncoder;
        codec = avcodec_find_encoder_by_name(details.codecName().c_str());
        if (!codec) {
            logCondition("IBaseFilter *filter = enc.getDetails()->getDSInstance()", "filter==NULL");
            return false;
        }
        if (details.probeSizes) {
            // Tries the requested size first, then coarser multiples, and keeps the first one
            // accepted. For 1023x767, step 2 gives 1022x766 and step 4 gives 1020x764. A side
            // smaller than the step becomes 0, which acceptsSize refuses for a named encoder.
            static const int steps[] = {1, 2, 4, 8, 16, 32, 64};
            bool fitted = false;
            for (int step : steps) {
                const int w = width - width % step, h = height - height % step;
                if (details.acceptsSize(w, h)) {
                    width = w;
                    height = h;
                    fitted = true;
                    break;
                }
            }
            if (!fitted) {
                logCondition("encInPin->QueryAccept(&mt)", "hr!=S_OK");
                return false;
            }
        } else if (details.sizeAlignment > 0) {
            // Rounds down without probing: with an alignment of 4, 642x483 becomes 640x480.
            width -= width % details.sizeAlignment;
            height -= height % details.sizeAlignment;
        }
        // Rounding down can leave nothing of a tiny frame, so the size is checked again before
        // configure sees it.
        if (width <= 0 || height <= 0 ||
            !encoder.getDetails()->configure(width, height, frameDuration))
            return false;
    }
    return true;
}

// The muxer and, with an encoder, the encoder context and the converter.
bool VideoExporter::Recording::makeStream(const Encoder::EncoderDetails& details,
                                          const AVCodec* codec, const std::wstring& fileName) {
    // A failure to build the container is a setup error; the encoder block below switches to
    // IncompatibleEncoder while the codec is the likely cause.
    error = SetupFailed;
    path = W2A_SLOW(fileName);
    const std::shared_ptr<EncoderPipeline>& p = pipeline;
    int ret;
    SV_AV_CALL(ret,
               avformat_alloc_output_context2(&p->format, nullptr, details.muxer(), path.c_str()));
    if (ret < 0 || !p->format)
        return false;
    p->stream = avformat_new_stream(p->format, nullptr);
    p->packet = av_packet_alloc();
    if (!p->stream || !p->packet) {
        logCondition("muxer = avformat_new_stream(format, NULL)", "muxer==NULL");
        return false;
    }
    // Only a request to the muxer, which may pick another time base when the header is written.
    p->stream->time_base = AVRational{frameDuration, 1000};
    p->stream->avg_frame_rate = AVRational{1000, frameDuration};
    if (codec) {
        error = IncompatibleEncoder;
        const AVPixelFormat format = inputFormat(codec, &p->direct);
        p->encoder = openEncoder(codec, width, height, frameDuration, format,
                                 (p->format->oformat->flags & AVFMT_GLOBALHEADER) != 0,
                                 details.rateControl());
        if (!p->encoder) {
            logCondition("avcodec_open2(encoder, codec, NULL)", "encoder==NULL");
            return false;
        }
        if (!p->direct) {
            // Input and output sizes are equal, so this converts only the pixel format; the flags
            // favour exact colour over speed.
            p->converter = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, format,
                                          SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                          nullptr, nullptr, nullptr);
            if (!p->converter) {
                logCondition("colorConv = createColorConverter()", "colorConv==NULL");
                return false;
            }
            chain.push_back("colorConv");
        }
        chain.push_back("encoder");
        p->frame = av_frame_alloc();
        if (!p->frame)
            return false;
        // Format and size have to be set before av_frame_get_buffer, which derives the allocation
        // from them.
        p->frame->format = format;
        p->frame->width = width;
        p->frame->height = height;
        SV_AV_CALL(ret, av_frame_get_buffer(p->frame, 0));
        if (ret < 0)
            return false;
        // Done after the encoder is open, because its extradata exists only then, and before the
        // header is written from these parameters.
        SV_AV_CALL(ret, avcodec_parameters_from_context(p->stream->codecpar, p->encoder.get()));
        if (ret < 0)
            return false;
        error = SetupFailed;
    } else {
        // With no encoder to copy from, the stream parameters are filled in by hand.
        AVCodecParameters* par = p->stream->codecpar;
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_RAWVIDEO;
        par->format = AV_PIX_FMT_BGRA;
        par->width = width;
        par->height = height;
        par->bits_per_coded_sample = 32;
        // The samples are bottom-up: the header keeps a positive height.
        static const char kBottomUp[] = "BottomUp";
        // Allocated with FFmpeg's allocator because the stream frees it; the zeroed padding is
        // required of extradata.
        par->extradata =
            static_cast<std::uint8_t*>(av_mallocz(sizeof kBottomUp + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata)
            return false;
        // The terminator is copied and counted, 9 bytes in all, because FFmpeg compares the mark
        // including its final zero.
        std::memcpy(par->extradata, kBottomUp, sizeof kBottomUp);
        par->extradata_size = int(sizeof kBottomUp);
    }
    chain.push_back("muxer");
    chain.push_back("filewriter");
    return true;
}

// The file: a missing folder or a folder as the name cannot be opened at all.
bool VideoExporter::Recording::checkTarget() {
    error = CannotOpenFile;
    {
        std::error_code ec;
        const std::filesystem::path target(path);
        // A bare file name has no parent, so the current folder is checked instead.
        const std::filesystem::path parent =
            target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
        // The error_code overloads return false on failure instead of throwing, so an unreadable
        // parent counts as missing.
        if (path.empty() || std::filesystem::is_directory(target, ec) ||
            !std::filesystem::is_directory(parent, ec)) {
            logCall("sink->SetFileName(fileName, NULL)", int(0x80070003));
            return false;
        }
    }
    return true;
}

// Running: open the file and write the header, then start the encoder thread.
bool VideoExporter::Recording::run() {
    const std::shared_ptr<EncoderPipeline>& p = pipeline;
    nextTimestamp = 0;
    int ret;
    SV_AV_CALL(ret, avio_open(&p->format->pb, path.c_str(), AVIO_FLAG_WRITE));
    if (ret < 0) {
        // Refused permission and a read-only file system are told apart from other open failures,
        // so the caller can show a fitting message.
        error = (ret == AVERROR(EACCES) || ret == AVERROR(EPERM) || ret == AVERROR(EROFS))
                    ? FileAccessDenied
                    : StartFailed;
        ready = false;
        return false;
    }
    fileCreated = true;
    // Must come before the thread starts: the muxer accepts packets only after the header, and the
    // stream's final time base is fixed here.
    SV_AV_CALL(ret, avformat_write_header(p->format, nullptr));
    if (ret < 0) {
        error = StartFailed;
        ready = false;
        // The file is closed before it is deleted, since Windows refuses to remove an open one.
        avio_closep(&p->format->pb);
        removeFile();
        return false;
    }
    // std::thread throws when the system cannot create a thread; the half-started file is then
    // closed and removed like after a failed header.
    try {
        p->thread = std::thread(&EncoderPipeline::run, p);
    } catch (const std::system_error&) {
        logCondition("mediaControl->Run()", "thread==NULL");
        error = StartFailed;
        ready = false;
        avio_closep(&p->format->pb);
        removeFile();
        return false;
    }
    running = true;
    return true;
}

// Runs the steps in order and stops at the first failure, leaving the recording in place so
// getError can tell why.
bool VideoExporter::start(int width, int height, const Encoder* encoder,
                          const std::wstring& fileName, double fps, bool live) {
    // One recording at a time. This also holds after a failed start: stopRecording has to clear it
    // before the next attempt.
    if (m_recording)
        return false;
    m_recording.reset(new Recording);
    Recording& r = *m_recording;
    r.live = live;
    r.error = SetupFailed;
    // A rate outside (0, 1000] gives no whole millisecond per frame.
    if (!(fps > 0.0 && fps <= 1000.0) || !encoder || !encoder->getDetails() || width <= 0 ||
        height <= 0) {
        logCondition("frameDuration = int(1000.0 / fps)", "frameDuration<=0");
        return false;
    }
    // Whole milliseconds, rounded down: 25 fps gives 40 and 30 fps gives 33, so the file then
    // plays at 1000/33 frames per second.
    r.frameDuration = int(1000.0 / fps);
    if (!r.makeSource(m_timing.handOver))
        return false;
    const AVCodec* codec = nullptr;
    if (!r.fitEncoder(*encoder, width, height, codec))
        return false;
    r.width = width;
    r.height = height;
    // Copied after fitting, which may have shrunk the size, and before the thread starts, which
    // reads these fields without a lock.
    r.pipeline->width = width;
    r.pipeline->height = height;
    r.pipeline->source->setFrameSize(width, height);
    if (!r.makeStream(*encoder->getDetails(), codec, fileName) || !r.checkTarget())
        return false;
    // Cleared before run, which sets its own error if it fails.
    r.error = NoError;
    r.ready = true;
    return r.run();
}

// Shared path of sendFrame and sendRaster: decides whether the frame is due, hands it to the
// source with its time and returns whether the recording is still healthy. An error sticks, so
// later frames are refused.
template <class Push> bool VideoExporter::deliver(Push push) {
    if (!m_recording || m_recording->error != NoError)
        return false;
    Recording& r = *m_recording;
    if (!r.ready)
        return false;
    // Live recordings follow the clock and may drop or skip frames. Offline ones ignore it: each
    // frame advances the time by exactly one frame length, however long it took to render.
    if (r.live) {
        const double seconds = m_timing.clock ? m_timing.clock() : TimingTool::UpdateElapsedTime();
        const std::int64_t now = std::int64_t(seconds * 1000.0);
        // nextTimestamp is 0 only until the first frame has gone out, so the clock starts with
        // that frame and not with the start call.
        if (r.nextTimestamp == 0)
            r.liveStart = now;
        const std::int64_t elapsed = now - r.liveStart;
        // Too early for the next frame: it is dropped, but that is no error, so the result is
        // still true.
        if (elapsed < r.nextTimestamp)
            return r.error == NoError;
        // More than one frame late: jump to the frame slot of the present moment. With 40 ms
        // frames, 40 due and 130 elapsed, the lag is 90, so the time becomes 130 - 10 = 120. At 75
        // elapsed the lag is 35 and 40 is kept.
        if (elapsed - r.nextTimestamp > r.frameDuration)
            r.nextTimestamp = elapsed - elapsed % r.frameDuration;
    }
    push(*r.pipeline->source, r.nextTimestamp);
    r.nextTimestamp += r.frameDuration;
    // Also picks up a write failure that the encoder thread has stored in the source.
    r.error = ErrorCode(r.pipeline->source->getError());
    return r.error == NoError;
}

bool VideoExporter::sendFrame(vd::ATarget* target) {
    return deliver([target](D3D10PushSource& s, std::int64_t t) { s.pushFrame(target, t); });
}

bool VideoExporter::sendRaster(vd::IMappableRaster* raster) {
    return deliver([raster](D3D10PushSource& s, std::int64_t t) { s.pushRaster(raster, t); });
}

// Ends the recording and clears it in any case. Returns true only if the file was completed;
// otherwise getError gives the reason afterwards.
bool VideoExporter::stopRecording() {
    if (!m_recording)
        return false;
    Recording& r = *m_recording;
    bool stopped = false;
    if (r.ready && r.running) {
        EncoderPipeline& p = *r.pipeline;
        writeProgress("stopping... ");
        // Has to come before the waits: the encoder thread writes the trailer only once the source
        // reports the end of the stream.
        p.source->endOfStream();
        bool early = false;
        for (int pass = 0; pass < kCompletionPasses && !early; ++pass) {
            // A source error ends this loop at once, since no regular completion is to be expected
            // then.
            if (p.source->getError() != 0 || p.waitDone(kCompletionPassMs))
                early = true;
        }
        if (early) {
            r.error = ErrorCode(p.source->getError());
            writeProgress("message received... ");
        }
        bool done = false;
        // A second bounded wait for the thread itself; waitDone returns as soon as it has ended,
        // so a normal stop does not use up the time.
        for (int poll = 0; poll < kStopPolls && !done; ++poll)
            done = p.waitDone(kStopPollMs);
        if (!done) {
            // The thread is still busy, so it is not joined; release below detaches it and it
            // frees the pipeline when it ends.
            r.error = StopTimeout;
        } else {
            p.thread.join();
            // A failure while finishing the file takes precedence over an error from the source.
            r.error = p.finishError != NoError ? p.finishError : ErrorCode(p.source->getError());
            writeProgress("done.\n");
            stopped = r.error == NoError;
        }
    }
    if (r.error != NoError) {
        // A recording that failed leaves no broken file behind.
        r.release();
        // Comes after release, which closes the file along with the pipeline if the thread has
        // ended.
        r.removeFile();
    }
    // Saved before the recording goes away, because getError falls back to it from then on.
    m_lastError = r.error;
    m_recording.reset();
    return stopped && m_lastError == NoError;
}

VideoExporter::ErrorCode VideoExporter::getError() const {
    return m_recording ? m_recording->error : m_lastError;
}

std::vector<std::string> VideoExporter::chain() const {
    return m_recording ? m_recording->chain : std::vector<std::string>();
}

// The size really recorded, which can be smaller than the one requested; 0 when there is no
// recording.
int VideoExporter::frameWidth() const {
    return m_recording ? m_recording->width : 0;
}
int VideoExporter::frameHeight() const {
    return m_recording ? m_recording->height : 0;
}

} // namespace orv
