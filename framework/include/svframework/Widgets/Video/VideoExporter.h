#pragma once
// Records rendered frames into an AVI file: the encoder list, and one recording at a time whose
// frames the graphics context's video mode hands over through sendFrame.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "svframework/SvFrameworkExport.h"
#include "svframework/Widgets/Video/D3D10PushSource.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

class QWidget;

namespace Vesk {
namespace Devices {
class ATarget;
class IMappableRaster;
} // namespace Devices
} // namespace Vesk

namespace orv {

class SVFRAMEWORK_EXPORT VideoExporter : public ICaptureFrame {
public:
    enum ErrorCode : std::int32_t {
        NoError = 0,
        SetupFailed = 1,
        CannotOpenFile = 2,
        IncompatibleEncoder = 3,
        OutOfGraphicsMemory = 4,
        SendTimeout = 5,
        ReceiveTimeout = 6,
        InternalError = 7,
        FileAccessDenied = 8,
        StartFailed = 9,
        StopFailed = 10,
        StopTimeout = 11,
    };

    // Time limits of stopping: passes waiting for completion, then polls for the stopped state.
    static constexpr int kCompletionPasses = 50;
    static constexpr int kCompletionPassMs = 100;
    static constexpr int kStopPolls = 50;
    static constexpr int kStopPollMs = 200;

    class SVFRAMEWORK_EXPORT Encoder {
    public:
        class SVFRAMEWORK_EXPORT EncoderDetails {
        public:
            // codecName empty: no encoder (frames are stored as they come).
            explicit EncoderDetails(std::string codecName = std::string());
            virtual ~EncoderDetails();
            virtual bool configure(int width, int height, int frameDuration);
            virtual bool hasPropertyPage();
            virtual void doPropertyPage(QWidget* parent);
            // Whether the encoder opens at that size (always for stored frames).
            virtual bool acceptsSize(int width, int height) const;
            // The FFmpeg encoder; empty for stored frames.
            virtual const std::string& codecName() const { return m_codecName; }
            // The FFmpeg muxer that writes the file.
            virtual const char* muxer() const { return "avi"; }
            // What the encoder is told beyond size and time base; 0 leaves its own choice.
            struct RateControl {
                std::int64_t bitRate = 0;
                int keyFrameSpacingMs = 0;
            };
            virtual RateControl rateControl() const { return RateControl(); }

            std::int32_t sizeAlignment = 0;
            bool probeSizes = true;
            int propertyPageState = -1;

        private:
            std::string m_codecName;
        };

        Encoder(const std::wstring& name, const std::wstring& extension,
                std::shared_ptr<EncoderDetails> details);
        const std::wstring& getName() const { return m_name; }
        const std::wstring& getDefaultExtension() const { return m_extension; }
        const std::shared_ptr<EncoderDetails>& getDetails() const { return m_details; }
        bool hasPropertyPage() const { return m_details && m_details->hasPropertyPage(); }
        void doPropertyPage(QWidget* parent) const {
            if (m_details)
                m_details->doPropertyPage(parent);
        }

    private:
        std::wstring m_name;
        std::wstring m_extension;
        std::shared_ptr<EncoderDetails> m_details;
    };

    class Recording;

    // The clock of live recordings, in seconds.
    using Clock = double (*)();
    // What stamps live frames (TimingTool's elapsed time when null) and how long the frame
    // hand-over waits before a recording ends with a time-out.
    struct Timing {
        Clock clock = nullptr;
        D3D10PushSource::TimeLimits handOver;
    };

    VideoExporter();
    // Only "uncompressed video" plus those of the named encoders that pass the test; for tests
    // of the list.
    explicit VideoExporter(const std::vector<std::string>& candidates);
    // withWindowsMedia puts the "Windows Media Video" entry second, as the full list has it.
    VideoExporter(const std::vector<std::string>& candidates, const Timing& timing,
                  bool withWindowsMedia = false);
    ~VideoExporter();
    VideoExporter(const VideoExporter&) = delete;
    VideoExporter& operator=(const VideoExporter&) = delete;

    const std::vector<Encoder>& getAvailableEncoders() const { return m_encoders; }
    bool startOfflineRecording(int width, int height, const Encoder* encoder, std::wstring fileName,
                               double fps);
    bool startLiveRecording(int width, int height, const Encoder* encoder, std::wstring fileName,
                            double fps);
    bool sendFrame(Vesk::Devices::ATarget* target) override;
    // A frame already in memory (row 0 at the top), as sendFrame delivers a rendered one.
    bool sendRaster(Vesk::Devices::IMappableRaster* raster);
    bool stopRecording();
    ErrorCode getError() const;
    // The chain of the current recording ("video", "colorConv", "encoder", "muxer",
    // "filewriter"); empty without one.
    std::vector<std::string> chain() const;
    // The fitted frame size of the current recording.
    int frameWidth() const;
    int frameHeight() const;

    // The names of the candidate encoders, in list order after "uncompressed video".
    static const std::vector<std::string>& curatedEncoders();

private:
    bool start(int width, int height, const Encoder* encoder, const std::wstring& fileName,
               double fps, bool live);
    template <class Push> bool deliver(Push push);

    std::vector<Encoder> m_encoders;
    const Timing m_timing;
    std::unique_ptr<Recording> m_recording;
    ErrorCode m_lastError = NoError;
};

} // namespace orv
