#pragma once

#include <memory>

#include "DataSources/DsCfgWidget.h"

class Ui_DsGeoLocWidget;

namespace orv {

class MultiEnumValue;
class MultiVec3dValue;
class MultiWktValue;

// The "Geo Location" tab: the source coordinate system and, for a source in an arbitrary
// system, where it goes (a position in an earth-bound system with an anchor); offset, scale and
// rotation as far as every selected configuration's capabilities allow. Missing mandatory
// values are marked and make the page incomplete. In a mixed selection a source counts as
// arbitrary when any configuration's system is, and only the arbitrary configurations need a
// position.
class DsGeoLocWidget : public DsCfgWidget {
    Q_OBJECT

public:
    explicit DsGeoLocWidget(QWidget* parent = nullptr);
    ~DsGeoLocWidget() override;

    QString title() const override;
    int order() const override;

    Ui_DsGeoLocWidget* form() const { return m_ui.get(); }

public slots:
    bool update() override;
    // A change of a value that decides enabling and completeness: everything is read again.
    virtual void onMandatoryChanged();

signals:
    void interactivePlacing();

private:
    std::unique_ptr<Ui_DsGeoLocWidget> m_ui;
    MultiWktValue* m_srcCS;
    MultiWktValue* m_posCS;
    MultiEnumValue* m_anchor;
    MultiVec3dValue* m_position;
    MultiVec3dValue* m_offset;
    MultiVec3dValue* m_scaling;
    MultiVec3dValue* m_rotation;
};

} // namespace orv
