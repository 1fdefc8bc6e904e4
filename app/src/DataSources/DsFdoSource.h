#pragma once

#include <memory>

#include "DataSources/DsFdoWidget.h"

class Ui_DsFdoSource;

namespace orv {

class MultiBoolValue;
class MultiEnumValue;
class MultiExpressionValue;

// The "Source" tab of vector sources: the source filter, the draping mode with the Z
// expression that "Set Elevation" uses, and the conversion of closed polylines. It shows
// contour data too.
class DsFdoSource : public DsFdoWidget {
    Q_OBJECT

public:
    DsFdoSource(MappingManager* manager, QtAbstractEditorFactory<MappingManager>* factory,
                QWidget* parent = nullptr);
    ~DsFdoSource() override;

    QString title() const override;
    int order() const override;
    bool acceptsConfiguration(const api::FdoDataImportConfig& config) const override;

    Ui_DsFdoSource* form() const { return m_ui.get(); }

public slots:
    // The drape editor wrote the chosen mode: the Z expression follows at once.
    virtual void onDrapeModeChanged();

protected:
    void updatePage() override;

private:
    void enableZExpression();

    std::unique_ptr<Ui_DsFdoSource> m_ui;
    MultiExpressionValue* m_filter;
    MultiExpressionValue* m_zExpr;
    MultiEnumValue* m_drape;
    MultiBoolValue* m_lineToPolygon;
};

} // namespace orv
