/*
 * Offers the Windows Media Video encoders of FFmpeg as one entry in the exporter's list, with a
 * selectable codec and bit rate. A survey run once per process notes which encoders exist, and the
 * property dialog offers only those. The dialog's choices are kept in the object, and codecName,
 * rateControl and configure read them when a recording starts.
 */
#include "svframework/Widgets/Video/WMVDetails.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svframework/Widgets/Video/WMVPropertiesDialog.h"

namespace orv {

namespace {

// The index of a row identifies a codec throughout: in the survey, the dialog and selectedEncoder.
struct CodecRow {
    const wchar_t* displayName;
    std::string encoder;
    const char* fourCC;
};

const std::array<CodecRow, WMVDetails::kCodecCount>& Codecs() {
    static const std::array<CodecRow, WMVDetails::kCodecCount> rows = {{
        {L"Windows Media Video 8", "wmv2", "WMV2"},
        {L"Windows Media Video 7", "wmv1", "WMV1"},
    }};
    return rows;
}

// One survey for the whole process. The array is written only inside call_once; the counter is
// atomic because SurveyCount reads it without a lock.
struct Survey {
    std::once_flag once;
    std::array<bool, WMVDetails::kCodecCount> available{};
    std::atomic<int> runs{0};
};

Survey& TheSurvey() {
    static Survey survey;
    return survey;
}

struct ContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

void logWmvCall(const char* expression, int result) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", unsigned(std::uint32_t(result)));
    ORV_LOG_DEBUG(expression << " returned 0x" << hex);
}

} // namespace

WMVDetails::WMVDetails() : EncoderDetails(Codecs()[0].encoder) {
    // With probing off, VideoExporter rounds each side down to a multiple of 4 instead of trying
    // sizes: 1022 becomes 1020.
    sizeAlignment = 4;
    probeSizes = false;
    propertyPageState = -1;
    probeCodecs();
}

WMVDetails::~WMVDetails() = default;

// Only looks the encoders up by name; whether one opens with given settings is for configure to
// find out.
void WMVDetails::probeCodecs() {
    Survey& survey = TheSurvey();
    std::call_once(survey.once, [&survey] {
        ++survey.runs;
        for (unsigned row = 0; row < kCodecCount; ++row)
            survey.available[row] =
                avcodec_find_encoder_by_name(Codecs()[row].encoder.c_str()) != nullptr;
    });
}

int WMVDetails::SurveyCount() {
    return TheSurvey().runs;
}

// Does not run the survey itself, so each row reads as unavailable until a first WMVDetails has
// been built.
bool WMVDetails::IsCodecAvailable(unsigned row) {
    return row < kCodecCount && TheSurvey().available[row];
}

const wchar_t* WMVDetails::CodecDisplayName(unsigned row) {
    return row < kCodecCount ? Codecs()[row].displayName : L"";
}

const std::string& WMVDetails::CodecEncoderName(unsigned row) {
    // A static object, because the function returns a reference and a temporary would be gone by
    // then.
    static const std::string none;
    return row < kCodecCount ? Codecs()[row].encoder : none;
}

const char* WMVDetails::CodecFourCC(unsigned row) {
    return row < kCodecCount ? Codecs()[row].fourCC : "";
}

// Follows the dialog's choice, so the next recording looks up the newly selected encoder.
const std::string& WMVDetails::codecName() const {
    return CodecEncoderName(selectedEncoder);
}

// The spacing is in milliseconds; openEncoder turns it into frames.
VideoExporter::Encoder::EncoderDetails::RateControl WMVDetails::rateControl() const {
    RateControl rate;
    rate.bitRate = bitRate;
    rate.keyFrameSpacingMs = kMaxKeyFrameSpacingMs;
    return rate;
}

// A dry run: opens a throwaway context with the chosen bit rate and frees it on return. Nothing is
// stored, so it can be called repeatedly.
bool WMVDetails::configure(int width, int height, int frameDuration) {
    // frameDuration is a divisor below and selectedEncoder an index, so both are checked first.
    if (width <= 0 || height <= 0 || frameDuration <= 0 || selectedEncoder >= kCodecCount)
        return false;
    const AVCodec* codec = avcodec_find_encoder_by_name(codecName().c_str());
    if (!codec || !codec->pix_fmts) {
        ORV_LOG_DEBUG("IBaseFilter *filter = getDSInstance() failed on condition filter==NULL");
        return false;
    }
    std::unique_ptr<AVCodecContext, ContextDeleter> ctx(avcodec_alloc_context3(codec));
    if (!ctx)
        return false;
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = codec->pix_fmts[0];
    ctx->time_base = AVRational{frameDuration, 1000};
    ctx->framerate = AVRational{1000, frameDuration};
    ctx->bit_rate = bitRate;
    // A frame longer than the spacing would divide to 0, so at least 1 is kept.
    ctx->gop_size = std::max(1, kMaxKeyFrameSpacingMs / frameDuration);
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int ret = avcodec_open2(ctx.get(), codec, nullptr);
    if (ret < 0) {
        logWmvCall("asfConfig->ConfigureFilterUsingProfile(profile)", ret);
        return false;
    }
    return true;
}

bool WMVDetails::hasPropertyPage() {
    propertyPageState = 1;
    return true;
}

// Shows the current settings and takes the new ones only if the dialog is accepted; cancelling
// changes nothing.
void WMVDetails::doPropertyPage(QWidget* parent) {
    WMVPropertiesDialog dialog(parent);
    for (unsigned row = 0; row < kCodecCount; ++row)
        if (IsCodecAvailable(row))
            dialog.addEncoder(QString::fromWCharArray(CodecDisplayName(row)), row);
    dialog.setBitRate(bitRate);
    dialog.setSelectedEncoder(selectedEncoder);
    UiPrompt::Dialog request;
    request.widget = &dialog;
    request.className = "orv::WMVPropertiesDialog";
    if (UiPrompt::Current()->dialog(request) != QDialog::Accepted)
        return;
    // A recording already running keeps its settings, as they were read when its encoder was
    // opened.
    bitRate = dialog.getBitRate();
    selectedEncoder = dialog.getSelectedEncoder();
}

} // namespace orv
