#pragma once

#include <memory>

#include <QWidget>

#include "svvisual/Base/VisOptions.h"

class Ui_VisualEffectsWidget;

namespace orv {

// The "Visual Effects" panel: ambient occlusion, anti-aliasing, wireframe, wide angle, back
// faces, brightness, contrast, sepia and greyscale, each change applied at once to the active
// document view. Back faces and anti-aliasing are also kept in the user settings.
class VisualEffectsWidget : public QWidget {
    Q_OBJECT
public:
    explicit VisualEffectsWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~VisualEffectsWidget() override;

public slots:
    void onWireframeChanged(bool on);
    void onSepiaChanged(bool on);
    void onGreyscaleChanged(bool on);
    void onAmbientOcclusionChanged(int index);
    void onAntialiasingChanged(int index);
    void onWideAngleChanged(bool on);
    void onBrightnessChanged(int position);
    void onContrastChanged(int position);
    void onResetDefaults();
    void updateWidgetStates();
    void onShowBackfacesChanged(bool on);

private:
    void applyOptions();

    std::shared_ptr<Ui_VisualEffectsWidget> m_ui;
    VisOptions visOptions;
};

} // namespace orv
