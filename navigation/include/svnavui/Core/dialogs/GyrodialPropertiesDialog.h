#pragma once

#include <QDialog>

#include "svnavui/SvNavUiExport.h"

class QAbstractButton;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QSlider;

namespace Orbitra {

class ApplicationParameters;
class GyrodialParameters;
class ViewManager;

// Edits the wheel settings and the few application values the wheel's tools use.
class SVNAVUI_EXPORT GyrodialPropertiesDialog : public QDialog {
    Q_OBJECT

public:
    GyrodialPropertiesDialog(ViewManager* manager, QWidget* parent);

    void SetFromParameters(const GyrodialParameters& wheel, const ApplicationParameters& app);
    void GetParameters(GyrodialParameters& wheel, ApplicationParameters& app) const;

    // Slider positions and their values, both ways rounded to the nearest.
    static int SizeToPosition(int size);
    static int PositionToSize(int position);
    static int OpacityToPosition(double factor);
    static double PositionToOpacity(int position);

    QSlider* largeSizeSlider() const { return m_largeSize; }
    QSlider* largeOpacitySlider() const { return m_largeOpacity; }
    QSlider* miniSizeSlider() const { return m_miniSize; }
    QSlider* miniOpacitySlider() const { return m_miniOpacity; }
    QSlider* speedSlider() const { return m_speed; }
    QLabel* speedLabel() const { return m_speedLabel; }
    QDialogButtonBox* buttonBox() const { return m_buttons; }
    QCheckBox* welcomeBox() const { return m_welcome; }

public slots:
    void accept() override;
    void click(QAbstractButton* button);
    void restoreDefaults();
    void walkSpeedFactorChanged(int value);

private:
    ViewManager* m_manager;
    QSlider* m_largeSize = nullptr;
    QSlider* m_largeOpacity = nullptr;
    QSlider* m_miniSize = nullptr;
    QSlider* m_miniOpacity = nullptr;
    QCheckBox* m_hudMessages = nullptr;
    QCheckBox* m_tooltips = nullptr;
    QCheckBox* m_cursorText = nullptr;
    QCheckBox* m_welcome = nullptr;
    QCheckBox* m_upright = nullptr;
    QCheckBox* m_invert = nullptr;
    QCheckBox* m_selection = nullptr;
    QCheckBox* m_planar = nullptr;
    QSlider* m_speed = nullptr;
    QLabel* m_speedLabel = nullptr;
    QCheckBox* m_incremental = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    // Sizes as loaded, with their slider positions: a slider left alone gives its size back
    // unchanged even where the slider's steps cannot show it.
    int m_loadedLarge = 0, m_loadedLargePosition = -1;
    int m_loadedMini = 0, m_loadedMiniPosition = -1;
    bool m_alwaysShowWelcome = false;
};

} // namespace Orbitra
