#pragma once

#include "DataSources/DsCfgWidget.h"

template <class PropertyManager> class QtAbstractEditorFactory;

namespace orv {

class MappingManager;

namespace api {
struct FdoDataImportConfig;
}

// The base of the vector (FDO) pages. They share the dialog's mapping manager: each refresh
// hands it the selected configurations again, and a change of the mapping script refreshes
// every vector page. A page applies only while every selected configuration is a vector one
// it accepts; it never marks itself incomplete.
class DsFdoWidget : public DsCfgWidget {
    Q_OBJECT

public:
    DsFdoWidget(MappingManager* manager, QtAbstractEditorFactory<MappingManager>* factory,
                QWidget* parent);
    ~DsFdoWidget() override;

    virtual bool acceptsConfiguration(const api::FdoDataImportConfig& config) const = 0;
    // Whether a selected configuration carried a stored mapping script at the last refresh.
    bool hasStoredScript() const { return m_hasStoredScript; }

public slots:
    bool update() override;

protected:
    virtual void updatePage() = 0;

    // The selected configurations as vector ones, in list order; empty unless the page
    // applies.
    std::vector<api::FdoDataImportConfig*> fdoConfigs() const;

    MappingManager* m_manager;
    QtAbstractEditorFactory<MappingManager>* m_factory;
    bool m_hasStoredScript = false;
};

} // namespace orv
