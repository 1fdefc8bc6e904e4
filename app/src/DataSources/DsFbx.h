#pragma once

#include <memory>

#include "DataSources/DsCfgWidget.h"

class QShowEvent;
class Ui_DsFbx;

namespace Townweave {
namespace APIStyles {
class InstancedModelStyle;
}
} // namespace Townweave

namespace orv {

class InstancedModelPreviewWidget;
class MultiBoolValue;
class MultiEnumValue;

// The "3D Model" tab: how a model file is turned (orientation, sign of the up axis, Y and Z
// swapped) and how its textures blend, beside a 3D preview of the first selected model with
// these options. The preview starts shortly after the page is first shown; with several
// configurations selected it is hidden for good. Never incomplete.
class DsFbx : public DsCfgWidget {
    Q_OBJECT

public:
    explicit DsFbx(QWidget* parent = nullptr);
    ~DsFbx() override;

    QString title() const override;
    int order() const override;

    Ui_DsFbx* form() const { return m_ui.get(); }
    InstancedModelPreviewWidget* preview() const { return m_preview; }

public slots:
    // Hands the preview its style and a fresh viewpoint.
    virtual void onTimer();
    // An option changed: the page (and so the preview) is read again.
    virtual void onModified();
    bool update() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui_DsFbx> m_ui;
    MultiBoolValue* m_invertOrientation;
    MultiBoolValue* m_invertAxis;
    MultiBoolValue* m_flipYZ;
    MultiEnumValue* m_blendMode;
    InstancedModelPreviewWidget* m_preview;
    std::unique_ptr<Townweave::APIStyles::InstancedModelStyle> m_style;
    bool m_shown = false;
};

} // namespace orv
