#pragma once

#include <memory>

#include "DataSources/DsCfgWidget.h"

class Ui_DsRaster;

namespace orv {

class MultiBoolValue;
class MultiColorValue;
class MultiEnumValue;
class MultiFloatValue;

// The "Raster" tab. A raster becomes a terrain surface (height band, no-data value) or a
// terrain texture (classification, colour mask, the bands giving gray, red, green, blue and
// alpha); the page shows the panel of the kind of the last selected configuration, and the
// band boxes that its colour mode uses. Bands are offered by description where every selected
// source agrees, else as "<Multiple Values>". Never incomplete.
class DsRaster : public DsCfgWidget {
    Q_OBJECT

public:
    explicit DsRaster(QWidget* parent = nullptr);
    ~DsRaster() override;

    QString title() const override;
    int order() const override;

    Ui_DsRaster* form() const { return m_ui.get(); }

public slots:
    // Asks for the colour mask through the prompt service and writes it into every
    // configuration.
    virtual void onPickColor();
    bool update() override;
    // The colour mode changed: the band boxes follow at once.
    virtual void onTypeModified();

private:
    std::unique_ptr<Ui_DsRaster> m_ui;
    MultiBoolValue* m_clip;
    MultiFloatValue* m_noData;
    MultiEnumValue* m_height;
    MultiEnumValue* m_class;
    MultiColorValue* m_colorMask;
    MultiEnumValue* m_type;
    MultiEnumValue* m_gray;
    MultiEnumValue* m_red;
    MultiEnumValue* m_green;
    MultiEnumValue* m_blue;
    MultiEnumValue* m_alpha;
};

} // namespace orv
