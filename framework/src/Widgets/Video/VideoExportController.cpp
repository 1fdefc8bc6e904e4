/*
 * Runs the export of a storyboard animation to a video file, from the checks and the settings
 * dialog to the closing message. PrepareExport validates the view and creates the shared exporter;
 * ExportVideo then asks for settings, while ExportVideoUncompressed takes them from its caller.
 * Both end in ExportVideoImpl, which starts the recording, starts playback, and renders the frames
 * on a worker thread while it watches the result. Afterwards it undoes the changes to the view,
 * stops the recording, and releases the exporter.
 */
#include "svframework/Widgets/Video/VideoExportController.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include "svcore/runtime/Log.h"
#include "svcore/runtime/Progress.h"
#include "svcore/runtime/ShutdownRegistry.h"
#include "svcore/runtime/UiPrompt.h"
#include "svframework/Utils/Async.h"
#include "svframework/VeskView.h"
#include "svframework/Widgets/Video/VideoExportDialog.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/StoryboardData.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace orv {

// Set by PrepareExport and released at the end of ExportVideoImpl. The methods take their own
// shared copy, so a release here does not pull the exporter from under a running export.
std::shared_ptr<VideoExporter> VideoExportController::s_videoExporter;

namespace {

QString Tr(const char* text, const char* disambiguation = nullptr) {
    return QObject::tr(text, disambiguation);
}

void Show(VeskView* view, UiPrompt::Icon icon, const QString& title, const QString& text) {
    UiPrompt::Message box;
    box.icon = icon;
    box.title = title.toStdWString();
    box.text = text.toStdWString();
    box.buttons = UiPrompt::Ok;
    box.parent = view;
    UiPrompt::Ask(box);
}

void ShowError(VeskView* view, const QString& text) {
    Show(view, UiPrompt::Icon::Warning, Tr("Error"), text);
}

void ShowInformation(VeskView* view, const QString& text) {
    Show(view, UiPrompt::Icon::Information, Tr("Information"), text);
}

} // namespace

// ---- the worker ----

void VideoExportImpl::startPlayback() {
    // Sets the duration that renderVideo loops over, so it must run before the worker starts. A
    // given sequence is played alone; otherwise the whole first story is.
    if (sequence) {
        duration = sequence->Duration();
        storyboard->PlaySequence(sequence);
    } else {
        Orbitra::Story* story = storyboard->FirstStory();
        // Without a story the duration is 0, and renderVideo then succeeds without rendering a
        // frame.
        duration = story ? story->Duration() : 0.0;
        storyboard->PlayFirstStory();
    }
}

bool VideoExportImpl::renderVideo() {
    // Runs on a worker thread. True means every frame was rendered; false means an exporter error
    // or a cancel, which the caller tells apart through getError.
    Progress progress(L"Creating video...", 100, Progress::AllowCancel, true);
    // A running sum, so the frame count follows its rounding (10 s at 25 gives 251 frames).
    double t = 0.0;
    if (duration > 0.0) {
        do {
            // Rendered before the time is tested, so any positive duration yields at least one
            // frame. A duration of 1 s with a step of 0.25 s gives four frames.
            graphicsContext->renderNextVideoFrame();
            t += timeStep;
            // Asked after each frame, so a failure in the encoding ends the loop early instead of
            // after the whole animation.
            if (exporter->getError() != VideoExporter::NoError)
                return false;
            // The value is a percentage: 0.5 s of 2 s gives 25. A false result ends the rendering
            // as a cancel.
            if (!progress.updateValue(std::int64_t(t / duration * 100.0)))
                return false;
        } while (duration > t);
    }
    return true;
}

// ---- the controller ----

std::shared_ptr<VideoExporter> VideoExportController::CurrentExporter() {
    return s_videoExporter;
}

void VideoExportController::Cleanup() {
    s_videoExporter.reset();
}

bool VideoExportController::PrepareExport(VeskView* view, Orbitra::Sequence* sequence) {
    if (!view || !view->GetGC() || !view->orbitraManager())
        return false;
    Orbitra::Storyboard* storyboard = view->orbitraManager()->getStoryBoard();
    if (!storyboard)
        return false;
    Orbitra::Story* story = storyboard->FirstStory();
    if (!story)
        return false;
    // A given sequence must belong to the first story; with none given, that story must contain at
    // least one.
    if (sequence ? story->IndexOf(sequence) < 0 : story->SequenceCount() == 0)
        return false;
    // An exporter left from a cancelled dialog is used again.
    if (s_videoExporter)
        return true;
    s_videoExporter = std::make_shared<VideoExporter>();
    if (!s_videoExporter)
        return false;
    static std::once_flag registered;
    // Registered once per process however many exports run, so shutdown releases an exporter that
    // is still held.
    std::call_once(registered, [] { ShutdownRegistry::Register([] { Cleanup(); }); });
    return true;
}

QString VideoExportController::ProposedFileName(const QString& folder, const QString& ext) {
    // Hidden files are listed too, so that their names are not proposed again.
    const QStringList names = QDir(folder).entryList(QStringList{QStringLiteral("video*.") + ext},
                                                     QDir::Files | QDir::Hidden);
    // The plain name counts as number 0, and -1 stands for no match at all.
    int highest = names.contains(QStringLiteral("video.") + ext, Qt::CaseInsensitive) ? 0 : -1;
    const QRegularExpression numbered(QStringLiteral("^video \\((\\d+)\\)\\.") +
                                          QRegularExpression::escape(ext) + QStringLiteral("$"),
                                      QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = numbered.match(name);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const int number = match.captured(1).toInt(&ok, 10);
        // Digits too long for an int fail to convert and are ignored.
        if (ok)
            highest = std::max(highest, number);
    }
    if (highest < 0)
        return QStringLiteral("video.") + ext;
    // Continues after the highest number and does not fill gaps: video.avi and video (3).avi lead
    // to video (4).avi.
    return QStringLiteral("video (%1).").arg(highest + 1) + ext;
}

void VideoExportController::ExportVideo(VeskView* view, Orbitra::Sequence* sequence) {
    if (!PrepareExport(view, sequence))
        return;
    VeskGraphicsContext* gc = view->GetGC();
    Orbitra::Storyboard* storyboard = view->orbitraManager()->getStoryBoard();
    // The list stays with this export's exporter while the dialog shows it.
    const std::shared_ptr<VideoExporter> exporter = s_videoExporter;
    const std::vector<VideoExporter::Encoder>& encoders = exporter->getAvailableEncoders();
    VideoExportDialog dialog(encoders, view);

    // The dialog reports 0 even when nothing is selected, so the index is compared with the list
    // size before use, here and after the dialog.
    const unsigned first = dialog.getSelectedEncoder();
    const QString ext = first < encoders.size()
                            ? QString::fromStdWString(encoders[first].getDefaultExtension())
                            : QString();
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QDir::separator();
    // This also marks the name as not yet confirmed in the dialog, so accepting it unchanged still
    // checks for an existing file.
    dialog.setFileName(folder + ProposedFileName(folder, ext));

    UiPrompt::Dialog request;
    request.widget = &dialog;
    request.className = "orv::VideoExportDialog";
    // On cancel the exporter stays in s_videoExporter for the next attempt.
    if (UiPrompt::Current()->dialog(request) != QDialog::Accepted)
        return;

    const unsigned index = dialog.getSelectedEncoder();
    if (index >= encoders.size())
        return;
    const double rate = dialog.getFrameRate();
    // The size of the view's device applies unless the user chose a resolution of their own.
    int width = gc->DeviceWidth(), height = gc->DeviceHeight();
    if (dialog.isSetResolution()) {
        width = int(dialog.getVideoWidth());
        height = int(dialog.getVideoHeight());
    }
    ExportVideoImpl(encoders[index], storyboard, gc, view, sequence, width, height, rate,
                    dialog.getFileName().toStdWString());
}

void VideoExportController::ExportVideoUncompressed(VeskView* view, Orbitra::Sequence* sequence,
                                                    int width, int height, double frameRate,
                                                    const QString& fileName) {
    if (!PrepareExport(view, sequence))
        return;
    const std::shared_ptr<VideoExporter> exporter = s_videoExporter;
    // Takes the first encoder in the list and shows no dialog; size, rate and file name are passed
    // on as given.
    ExportVideoImpl(exporter->getAvailableEncoders().front(),
                    view->orbitraManager()->getStoryBoard(), view->GetGC(), view, sequence, width,
                    height, frameRate, fileName.toStdWString());
}

void VideoExportController::ExportVideoImpl(const VideoExporter::Encoder& encoder,
                                            Orbitra::Storyboard* storyboard,
                                            VeskGraphicsContext* gc, VeskView* view,
                                            Orbitra::Sequence* sequence, int width, int height,
                                            double frameRate, const std::wstring& fileName) {
    // Keeps the exporter alive for this whole run, including the worker that uses it.
    const std::shared_ptr<VideoExporter> exporter = s_videoExporter;
    if (!exporter || !storyboard || !gc || !view)
        return;
    OrvOrbitraManager* manager = view->orbitraManager();
    if (!exporter->startOfflineRecording(width, height, &encoder, fileName, frameRate)) {
        // What the failed start wrote is gone with the exporter released below.
        ShowError(view, DecodeVideoExporterErrorCode(exporter->getError()));
    } else {
        // Stays false if the graphics context cannot start or the rendering is cancelled. Unless
        // the exporter reports an error, the file is then deleted below.
        bool completed = false;
        if (!gc->startVideoExport(exporter, width, height, frameRate)) {
            ShowError(view, Tr("Video export failed. Possible reasons are too large video "
                               "dimensions or insufficient graphics memory."));
            gc->stopVideoExport();
        } else {
            // Remembered because the strip is hidden during the export and must come back only if
            // it was visible before.
            const bool stripVisible = storyboard->IsVisible();
            storyboard->SetVisible(false);
            if (manager)
                manager->viewResized(gc->DeviceWidth(), gc->DeviceHeight());

            // The worker gets a pointer to this local object, so the function must not return
            // while renderVideo is still running.
            VideoExportImpl job;
            job.storyboard = storyboard;
            job.graphicsContext = gc;
            // Seconds per frame: a rate of 25 gives 0.04.
            job.timeStep = 1.0 / frameRate;
            job.exporter = exporter;
            job.sequence = sequence;
            // Called on this thread, before the worker starts to request frames.
            job.startPlayback();
            const QFuture<bool> future = QtConcurrent::run(&job, &VideoExportImpl::renderVideo);
            completed = Async::WatchFuture<bool>(future, 16, true, Tr("Creating video..."));

            // The context leaves export mode before the view is restored, so the second resize
            // uses the device size valid after the export.
            gc->stopVideoExport();
            storyboard->SetVisible(stripVisible);
            if (manager)
                manager->viewResized(gc->DeviceWidth(), gc->DeviceHeight());
        }
        // Stopping can fail as well, so the error is read only afterwards and decides which
        // message appears.
        exporter->stopRecording();
        // A recording that ends with an error removes what it wrote itself.
        if (exporter->getError() != VideoExporter::NoError) {
            ShowError(view, DecodeVideoExporterErrorCode(exporter->getError()));
        } else if (completed) {
            ShowInformation(view, Tr("Video recording finished."));
        } else {
            ShowInformation(view, Tr("Video recording cancelled."));
            // With an error code the removal does not throw; a file that cannot be deleted is left
            // without a message.
            std::error_code ec;
            std::filesystem::remove(std::filesystem::path(fileName), ec);
        }
    }
    // Reached after failed starts too. Releasing the exporter means the next export begins with a
    // new one, free of this run's error.
    storyboard->StopPlayback();
    s_videoExporter.reset();
}

QString VideoExportController::DecodeVideoExporterErrorCode(int code) {
    // Translated in the context QObject with the disambiguation "VideoExporter".
    static const char* const texts[] = {
        "No error",
        "Cannot setup video encoding. Check encoder settings or try a different encoder.",
        "Cannot open video file for writing.",
        "Encoder is incompatible. Check encoder settings or try a different encoder.",
        "Internal error: out of graphics memory.",
        "Internal error: timeout while sending video frame to encoder. Is the disk full?",
        "Internal error: timeout while receiving video frame for encoding",
        "Internal error",
        "Cannot open video file for writing.",
        "Internal error: cannot start video encoding.",
        "Internal error during stopping video encoding.",
        "Internal error during stopping video encoding.",
    };
    // The code is the index into the table, so the order of the texts must follow the error codes.
    // A code outside it gives an empty string.
    if (code < 0 || code >= int(sizeof texts / sizeof texts[0]))
        return QString();
    return Tr(texts[code], "VideoExporter");
}

} // namespace orv
