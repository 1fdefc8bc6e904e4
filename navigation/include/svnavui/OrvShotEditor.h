#pragma once

#include <QPixmap>
#include <QPoint>
#include <functional>

#include "svnavui/Core/animation/ShotEditor.h"
#include "svnavui/SvNavUiExport.h"

class QWidget;

namespace Orbitra {

class DynamicIcon2D;
class Gyrodial;
class Renderer;
class ShotPropertiesDialog;

// The application's shot editor: shows the edited shot in the shot properties dialog, moves the
// values between the two and carries out the dialog's commands.
class SVNAVUI_EXPORT OrvShotEditor : public ShotEditor {
public:
    // Turns a thumbnail icon of the renderer into a picture for the dialog.
    using ThumbnailSource = std::function<QPixmap(DynamicIcon2D*)>;

    explicit OrvShotEditor(QWidget* parent = nullptr, Renderer* renderer = nullptr,
                           Gyrodial* wheel = nullptr);
    ~OrvShotEditor() override;

    bool IsShown() override;
    void SetPreviewing(bool previewing) override;
    void SetSequencePlaying(bool playing) override;
    void SetRecording(bool recording) override;
    bool CheckFirstKeyframeSpeed(Sequence* sequence, ShotData* shot, ShotData* before) override;
    bool Show(bool show) override;
    bool TransferData(bool toShot) override;

    // The dialog's commands.
    void Accept();
    void Preview();
    void ToggleRecording();
    void ResetCamera();
    void RefreshDurations();
    double TotalDuration() const;
    void SetTotalDuration(double seconds);
    int LengthUnit() const { return m_lengthUnit; }
    int SpeedUnit() const { return m_speedUnit; }
    void SetUnits(int lengthUnit, int speedUnit);

    void SetThumbnailSource(ThumbnailSource source) { m_thumbnails = std::move(source); }
    // The dialog, once made (IsShown and Show make it).
    ShotPropertiesDialog* Dialog() const { return m_dialog; }

private:
    ShotPropertiesDialog* EnsureDialog();
    void ApplyToShot();
    void LoadFromShot();

    QWidget* m_parent;
    Renderer* m_renderer;
    Gyrodial* m_wheel;
    ShotPropertiesDialog* m_dialog = nullptr;
    ThumbnailSource m_thumbnails;
    int m_lengthUnit = 12;
    int m_speedUnit = 12;
    QPoint m_savedPosition;
    bool m_hiddenForRecording = false;
    // Above 0 while the editor itself fills or lays out the dialog: that is no edit of the
    // user's, and nothing is written back to the shot then.
    int m_filling = 0;
};

} // namespace Orbitra
