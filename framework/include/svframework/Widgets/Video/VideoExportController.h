#pragma once

#include <memory>
#include <string>

#include <QString>

#include "svframework/SvFrameworkExport.h"
#include "svframework/Widgets/Video/VideoExporter.h"

namespace Orbitra {
class Sequence;
class Storyboard;
} // namespace Orbitra

namespace orv {

class VeskGraphicsContext;
class VeskView;

// One export's work on the worker thread: render every video frame of the sequence (or of the
// whole first story) at fixed time steps while the recording takes them. Playback is started on
// the GUI thread beforehand (startPlayback), since the storyboard's strip and editor are widgets.
class SVFRAMEWORK_EXPORT VideoExportImpl {
public:
    Orbitra::Storyboard* storyboard = nullptr;
    VeskGraphicsContext* graphicsContext = nullptr;
    double timeStep = 0.04;
    std::shared_ptr<VideoExporter> exporter;
    Orbitra::Sequence* sequence = nullptr;
    // Seconds; set by startPlayback.
    double duration = 0.0;

    // GUI thread: takes the duration and starts playback.
    void startPlayback();
    // Worker: true when every frame was rendered.
    bool renderVideo();
};

// Turns a storyboard sequence (or the whole first story) of a 3D view into a video file: asks
// for encoder, rate, size and file (or takes them from a script), records offline while a
// worker renders the frames, and reports success, cancellation or the error.
class SVFRAMEWORK_EXPORT VideoExportController {
public:
    VideoExportController() = delete;

    static void ExportVideo(VeskView* view, Orbitra::Sequence* sequence);
    // The first (uncompressed) encoder, the name as given, overwriting without asking.
    static void ExportVideoUncompressed(VeskView* view, Orbitra::Sequence* sequence, int width,
                                        int height, double frameRate, const QString& fileName);
    static bool PrepareExport(VeskView* view, Orbitra::Sequence* sequence);
    static void ExportVideoImpl(const VideoExporter::Encoder& encoder,
                                Orbitra::Storyboard* storyboard,
                                VeskGraphicsContext* graphicsContext, VeskView* view,
                                Orbitra::Sequence* sequence, int width, int height,
                                double frameRate, const std::wstring& fileName);
    static void Cleanup();
    static QString DecodeVideoExporterErrorCode(int code);
    // The name proposed in the folder for files of that extension.
    static QString ProposedFileName(const QString& folder, const QString& extension);

    // The exporter of the export under way, null between exports.
    static std::shared_ptr<VideoExporter> CurrentExporter();

private:
    static std::shared_ptr<VideoExporter> s_videoExporter;
};

} // namespace orv
