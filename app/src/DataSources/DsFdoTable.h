#pragma once

#include <vector>

#include "DataSources/DsFdoWidget.h"

class QtGroupPropertyManager;
class QtTreePropertyBrowser;

namespace fdo {
class ColumnDef;
}

namespace orv {

// The "Table" tab of vector sources: the mapping of every attribute that all selected target
// classes share (same name and type), grouped by category, categories in the order of their
// first attribute by priority. The browser is built again only when that column list changes.
// Disabled (but filled) while a stored mapping script replaces the table; contour data is not
// shown.
class DsFdoTable : public DsFdoWidget {
    Q_OBJECT

public:
    DsFdoTable(MappingManager* manager, QtAbstractEditorFactory<MappingManager>* factory,
               QWidget* parent = nullptr);
    ~DsFdoTable() override;

    QString title() const override;
    int order() const override;
    bool acceptsConfiguration(const api::FdoDataImportConfig& config) const override;

    QtTreePropertyBrowser* browser() const { return m_browser; }

protected:
    void updatePage() override;

private:
    QtTreePropertyBrowser* m_browser;
    QtGroupPropertyManager* m_groups;
    std::vector<const fdo::ColumnDef*> m_columns;
};

} // namespace orv
