#pragma once

#include <memory>

#include <QDialog>
#include <QString>

#include "svframework/SvFrameworkExport.h"

class Ui_ScreenShotDialogClass;

namespace orv {

class OrvView;
class VeskView;

// Saves an image of what a 3D view shows: the view's graphics context renders one extra frame
// at the size asked for, which is made opaque and written in the format the file's extension
// names (JPEG when the user agrees to it for an extension no writer knows). The dialog asks for
// the file and the size; the choices of the last accepted dialog are kept for the next one
// while the program runs.
class SVFRAMEWORK_EXPORT ScreenShotDialog : public QDialog {
    Q_OBJECT

public:
    explicit ScreenShotDialog(QWidget* parent);
    ~ScreenShotDialog() override;

    unsigned int getWidth() const;
    unsigned int getHeight() const;
    bool isSetResolution() const;
    QString getFileName() const;
    void setFileName(const QString& name);

    // Asks for the file and the size, then saves.
    static void SaveScreenShot(VeskView* view);
    // Renders and saves without asking; silent leaves out every message box.
    static void SaveScreenShotNoUI(VeskView* view, int width, int height, const QString& fileName,
                                   bool silent);
    // Writes the model's "Thumbnail.png" (100 x 100) unless it exists and force is false.
    static void UpdateProjectThumbnail(OrvView* view, bool force);
    // The name the next snapshot in a folder gets: "snapshot.jpg", or "snapshot (N).jpg" past
    // the highest number there.
    static QString DefaultFileName(const QString& folder);

    static unsigned int s_Width;
    static unsigned int s_Heigth;
    static bool s_SetResolution;
    static bool s_KeepAspect;

protected slots:
    void chooseFileName();
    void fileNameChanged();
    void updateUI();
    void checkAccept();
    void widthChanged(int width);
    void heightChanged(int height);

private:
    std::shared_ptr<Ui_ScreenShotDialogClass> m_ui;
    double m_aspectRatio = 1.0;
    bool m_typedName = false;
};

} // namespace orv
