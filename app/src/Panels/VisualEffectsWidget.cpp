/*
 * Turns the panel's controls into display options and sends them to the active view. A control's
 * slot changes its part of visOptions and calls applyOptions, which pushes the whole set to the
 * graphics context and stores two of the values in the user settings. updateWidgetStates goes the
 * other way: it reads the context's options and sets the controls, whose signals then run the same
 * slots.
 */
#include "Panels/VisualEffectsWidget.h"

#include <cmath>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "svframework/OrvApplication.h"
#include "svframework/OrvView.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/GraphicsContext/VeskGraphicsShare.h"
#include "ui_VisualEffectsWidget.h"

namespace orv {

namespace {

// Looked up on each call, since the active view can change while the panel lives; null when there
// is no application, no view or no context.
VeskGraphicsContext* ActiveContext() {
    OrvApplication* app = OrvApplication::Instance();
    OrvView* view = app ? app->ActiveDocumentView() : nullptr;
    return view ? view->GetGC() : nullptr;
}

// Used by updateWidgetStates when there is no context to ask, so the controls still show something
// defined.
VisOptions PanelDefaults() {
    VisOptions o;
    o.lodQuality = 1.0;
    o.colorFilter = 0;
    o.contrast = 0.0f;
    o.brightness = 0.0f;
    o.fieldOfView = 45.0f;
    o.showBackFaces = false;
    o.wireframe = false;
    o.lightFollowsCamera = false;
    o.ssaoQuality = 0;
    o.antiAliasing = 2;
    o.antiAliasingQuality = 0;
    return o;
}

int SliderPosition(float value) {
    return static_cast<int>(std::floor(value * 50.0f + 0.5f)) + 50;
}

// The way back, in steps of 0.02: 50 gives 0 and 100 gives 1. Values between the steps do not
// survive the round trip: 0.25 goes to 63 and returns as 0.26.
float SliderValue(int position) {
    return static_cast<float>(position) * 0.02f - 1.0f;
}

} // namespace

VisualEffectsWidget::VisualEffectsWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_ui(std::make_shared<Ui_VisualEffectsWidget>()) {
    m_ui->setupUi(this);

    // The combo boxes are filled before they are connected, because adding the first entry makes
    // it current and would run a slot with that entry's value.
    std::vector<VisOptions::AntiAliasingMode> modes;
    if (VeskGraphicsShare* share = VeskGraphicsShare::Instance())
        share->GetAvailableAAModes(modes);
    for (const VisOptions::AntiAliasingMode& mode : modes) {
        // A device lists a sample count once per quality level; the panel offers it once.
        if (m_ui->comboAntiAliasing->findData(mode.samples) >= 0)
            continue;
        m_ui->comboAntiAliasing->addItem(
            mode.samples == 1 ? tr("Off") : QStringLiteral("%1x").arg(mode.samples), mode.samples);
    }
    // The number stored with an entry goes unchanged into ssaoQuality, and updateWidgetStates
    // finds the entry by it.
    m_ui->comboAmbientOcclusion->addItem(tr("Off"), 0);
    m_ui->comboAmbientOcclusion->addItem(tr("Low Quality"), 3);
    m_ui->comboAmbientOcclusion->addItem(tr("Medium Quality"), 8);
    m_ui->comboAmbientOcclusion->addItem(tr("High Quality"), 16);

    connect(m_ui->cbWireframeMode, &QCheckBox::toggled, this,
            &VisualEffectsWidget::onWireframeChanged);
    connect(m_ui->cbGreyScaleMode, &QCheckBox::toggled, this,
            &VisualEffectsWidget::onGreyscaleChanged);
    connect(m_ui->cbSepia, &QCheckBox::toggled, this, &VisualEffectsWidget::onSepiaChanged);
    connect(m_ui->comboAmbientOcclusion, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VisualEffectsWidget::onAmbientOcclusionChanged);
    connect(m_ui->comboAntiAliasing, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VisualEffectsWidget::onAntialiasingChanged);
    connect(m_ui->sliderBrightness, &QSlider::valueChanged, this,
            &VisualEffectsWidget::onBrightnessChanged);
    connect(m_ui->sliderContrast, &QSlider::valueChanged, this,
            &VisualEffectsWidget::onContrastChanged);
    connect(m_ui->cbShowWideAngle, &QCheckBox::toggled, this,
            &VisualEffectsWidget::onWideAngleChanged);
    connect(m_ui->cbShowBackfaces, &QCheckBox::toggled, this,
            &VisualEffectsWidget::onShowBackfacesChanged);
    connect(m_ui->bttReset, &QPushButton::clicked, this, &VisualEffectsWidget::onResetDefaults);

    updateWidgetStates();
}

VisualEffectsWidget::~VisualEffectsWidget() = default;

void VisualEffectsWidget::onWireframeChanged(bool on) {
    visOptions.wireframe = on;
    applyOptions();
}

void VisualEffectsWidget::onSepiaChanged(bool on) {
    // Unticking greyscale runs onGreyscaleChanged inside this call, which sets the filter to 0 and
    // applies it; the line after sets 2. Coming from greyscale the filter thus goes 1, 0, 2.
    if (on && m_ui->cbGreyScaleMode->isChecked())
        m_ui->cbGreyScaleMode->setChecked(false);
    visOptions.colorFilter = m_ui->cbSepia->isChecked() ? 2 : 0;
    applyOptions();
}

void VisualEffectsWidget::onGreyscaleChanged(bool on) {
    // Mirror of onSepiaChanged: the nested slot leaves 0, then this one sets 1.
    if (on && m_ui->cbSepia->isChecked())
        m_ui->cbSepia->setChecked(false);
    visOptions.colorFilter = m_ui->cbGreyScaleMode->isChecked() ? 1 : 0;
    applyOptions();
}

void VisualEffectsWidget::onAmbientOcclusionChanged(int index) {
    if (index < 0)
        return;
    visOptions.ssaoQuality = m_ui->comboAmbientOcclusion->itemData(index).toInt();
    applyOptions();
}

void VisualEffectsWidget::onAntialiasingChanged(int index) {
    // The index is -1 when updateWidgetStates finds no entry for the sample count; the option then
    // keeps its value.
    if (index < 0)
        return;
    visOptions.antiAliasing = m_ui->comboAntiAliasing->itemData(index).toInt();
    visOptions.antiAliasingQuality = 0;
    applyOptions();
}

void VisualEffectsWidget::onWideAngleChanged(bool on) {
    visOptions.fieldOfView = on ? 140.0f : 45.0f;
    applyOptions();
}

void VisualEffectsWidget::onBrightnessChanged(int position) {
    visOptions.brightness = SliderValue(position);
    applyOptions();
}

void VisualEffectsWidget::onContrastChanged(int position) {
    visOptions.contrast = SliderValue(position);
    applyOptions();
}

void VisualEffectsWidget::onShowBackfacesChanged(bool on) {
    visOptions.showBackFaces = on;
    applyOptions();
}

// Fields not named here, such as lodQuality and lightFollowsCamera, keep their values.
void VisualEffectsWidget::onResetDefaults() {
    visOptions.contrast = 0.0f;
    visOptions.brightness = 0.0f;
    visOptions.wireframe = false;
    visOptions.showBackFaces = false;
    visOptions.colorFilter = 0;
    visOptions.antiAliasingQuality = 0;
    visOptions.ssaoQuality = 0;
    visOptions.fieldOfView = 45.0f;
    visOptions.antiAliasing = 2;
    // Applied first: updateWidgetStates reads the options from the context and would otherwise
    // bring the old ones back.
    applyOptions();
    updateWidgetStates();
}

void VisualEffectsWidget::updateWidgetStates() {
    visOptions = PanelDefaults();
    if (VeskGraphicsContext* gc = ActiveContext())
        visOptions = gc->getVisOptions();

    // The controls are connected: each one that really changes applies the options again.
    const VisOptions shown = visOptions;
    m_ui->comboAntiAliasing->setCurrentIndex(m_ui->comboAntiAliasing->findData(shown.antiAliasing));
    m_ui->comboAmbientOcclusion->setCurrentIndex(
        m_ui->comboAmbientOcclusion->findData(shown.ssaoQuality));
    m_ui->sliderBrightness->setValue(SliderPosition(shown.brightness));
    m_ui->spinBoxBrightness->setValue(SliderPosition(shown.brightness));
    m_ui->sliderContrast->setValue(SliderPosition(shown.contrast));
    m_ui->spinBoxContrast->setValue(SliderPosition(shown.contrast));
    m_ui->cbSepia->setChecked(shown.colorFilter == 2);
    m_ui->cbGreyScaleMode->setChecked(shown.colorFilter == 1);
    m_ui->cbWireframeMode->setChecked(shown.wireframe);
    // Compared with a tolerance of one degree instead of exactly: 139.5 ticks the box, 138 does
    // not.
    m_ui->cbShowWideAngle->setChecked(std::fabs(shown.fieldOfView - 140.0f) < 1.0f);
    m_ui->cbShowBackfaces->setChecked(shown.showBackFaces);
}

void VisualEffectsWidget::applyOptions() {
    if (VeskGraphicsContext* gc = ActiveContext())
        gc->setVisOptions(visOptions);
    OrvApplication* app = OrvApplication::Instance();
    // Stored even when no view took the options; without an application nothing is stored.
    if (QSettings* settings = app ? app->UserSettings() : nullptr) {
        settings->setValue(QStringLiteral("View/ShowBackFaces"), visOptions.showBackFaces);
        settings->setValue(QStringLiteral("View/Antialiasing"), visOptions.antiAliasing);
    }
}

} // namespace orv
