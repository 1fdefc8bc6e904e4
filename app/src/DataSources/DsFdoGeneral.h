#pragma once

#include <memory>

#include "DataSources/DsFdoWidget.h"

class QtGroupPropertyManager;
class QtProperty;
class Ui_DsFdoGeneral;

namespace orv {

// The "Common" tab of vector sources: the mappings of name, external id, description and
// lifespan, the "Style" group for classes above 200 and the attributes of the common target
// class. The class-specific browsers are built again only when the common class type changes,
// so open editors survive other refreshes. Disabled (but filled) while a stored mapping
// script replaces the mapping table; contour data is not shown.
class DsFdoGeneral : public DsFdoWidget {
    Q_OBJECT

public:
    DsFdoGeneral(MappingManager* manager, QtAbstractEditorFactory<MappingManager>* factory,
                 QWidget* parent = nullptr);
    ~DsFdoGeneral() override;

    QString title() const override;
    int order() const override;
    bool acceptsConfiguration(const api::FdoDataImportConfig& config) const override;

    Ui_DsFdoGeneral* form() const { return m_ui.get(); }
    // The class type the browsers show (0 for none or a mixed selection).
    int shownType() const { return m_classType; }

protected:
    void updatePage() override;

private:
    // A titled group holding the attributes' mapping properties.
    QtProperty* group(const QString& title, std::initializer_list<const wchar_t*> attributes);

    std::unique_ptr<Ui_DsFdoGeneral> m_ui;
    QtGroupPropertyManager* m_groups;
    int m_classType = 0;
};

} // namespace orv
