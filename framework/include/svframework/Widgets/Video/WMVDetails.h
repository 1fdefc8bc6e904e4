#pragma once

#include <cstdint>
#include <string>

#include "svframework/SvFrameworkExport.h"
#include "svframework/Widgets/Video/VideoExporter.h"

class QWidget;

namespace orv {

// The "Windows Media Video" entry: an ASF file with one of two Windows Media codecs at a chosen
// bit rate and a key frame at least every five seconds. Which codecs this FFmpeg offers is
// surveyed once per process.
class SVFRAMEWORK_EXPORT WMVDetails : public VideoExporter::Encoder::EncoderDetails {
public:
    static constexpr unsigned kCodecCount = 2;
    static constexpr int kMaxKeyFrameSpacingMs = 5000;

    WMVDetails();
    ~WMVDetails() override;

    // Opens the chosen codec at that size, bit rate and frame duration (milliseconds).
    bool configure(int width, int height, int frameDuration) override;
    bool hasPropertyPage() override;
    void doPropertyPage(QWidget* parent) override;
    const std::string& codecName() const override;
    const char* muxer() const override { return "asf"; }
    RateControl rateControl() const override;

    // The codec table: the name the dialog shows, the FFmpeg encoder and its FOURCC.
    static const wchar_t* CodecDisplayName(unsigned row);
    static const std::string& CodecEncoderName(unsigned row);
    static const char* CodecFourCC(unsigned row);
    static bool IsCodecAvailable(unsigned row);
    // How often the survey looked at the codecs in this process (once at most).
    static int SurveyCount();

    std::uint32_t selectedEncoder = 0;
    std::int32_t bitRate = 1500000;

private:
    static void probeCodecs();
};

} // namespace orv
