#pragma once

#include <memory>
#include <vector>

#include <QDialog>
#include <QString>

#include "svframework/SvFrameworkExport.h"
#include "svframework/Widgets/Video/VideoExporter.h"

class Ui_VideoExportDialogClass;

namespace orv {

// Asks how to record a camera sequence: encoder (with its own settings), file, frame rate and
// the viewport's size or one of one's own. The last accepted choices open the next dialog while
// the program runs.
class SVFRAMEWORK_EXPORT VideoExportDialog : public QDialog {
    Q_OBJECT

public:
    // The list stays the caller's and must outlive the dialog.
    VideoExportDialog(const std::vector<VideoExporter::Encoder>& encoders, QWidget* parent);
    ~VideoExportDialog() override;

    unsigned getSelectedEncoder() const;
    double getFrameRate() const;
    unsigned getVideoWidth() const;
    unsigned getVideoHeight() const;
    bool isSetResolution() const;
    QString getFileName() const;
    // Counts as a typed name.
    void setFileName(const QString& name);

    static unsigned s_SelectedEncoder;
    static double s_FrameRate;
    static unsigned s_VideoWidth;
    static unsigned s_VideoHeigth;
    static bool s_SetResolution;
    static bool s_KeepAspect;

protected slots:
    void chooseFileName();
    void fileNameChanged();
    void encoderChanged();
    void showEncoderProperties();
    void updateUI();
    void checkAccept();
    void widthChanged(int width);
    void heightChanged(int height);

private:
    const VideoExporter::Encoder* selected() const;

    std::shared_ptr<Ui_VideoExportDialogClass> ui;
    const std::vector<VideoExporter::Encoder>* encoders;
    double aspectRatio = 1.0;
    bool fileNameTyped = false;
};

} // namespace orv
