#pragma once

#include <memory>

#include "DataSources/DsFdoWidget.h"

class Ui_DsFdoScript;

namespace orv {

// The "Script" tab of vector sources. Without a stored script it shows, read-only, the script
// the configuration makes from its mapping table; "Edit" stores that script (which then
// replaces the table and disables the mapping pages), "Revert" drops the stored scripts. The
// text typed into the editor reaches the configurations when the editor loses the focus.
class DsFdoScript : public DsFdoWidget {
    Q_OBJECT

public:
    DsFdoScript(MappingManager* manager, QtAbstractEditorFactory<MappingManager>* factory,
                QWidget* parent = nullptr);
    ~DsFdoScript() override;

    QString title() const override;
    int order() const override;
    bool acceptsConfiguration(const api::FdoDataImportConfig& config) const override;

    Ui_DsFdoScript* form() const { return m_ui.get(); }
    bool isEdited() const { return m_edited; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    virtual void onEditClicked();
    virtual void onRevertClicked();
    virtual void onScriptEdited();

protected:
    void updatePage() override;

private:
    std::unique_ptr<Ui_DsFdoScript> m_ui;
    bool m_edited = false;
};

} // namespace orv
