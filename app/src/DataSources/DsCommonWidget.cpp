/*
 * Binds four editors to the common fields of all selected configurations and judges completeness
 * by the target class. The constructor creates the editors once; update() empties them and adds
 * the fields of each configuration by address. Edits of name and description are passed on
 * directly as modified(), while a type change goes through onTypeModified(), which settles
 * completeness first.
 */
#include "DataSources/DsCommonWidget.h"

#include <set>
#include <string>

#include <QCoreApplication>
#include <QMap>

#include "svcore/runtime/EnumerateAdapters.h"
#include "svcoreapi/Import/DataImportConfig.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/Widgets/DataMapping/MultiStringListValue.h"
#include "svframework/Widgets/DataMapping/MultiValueEditors.h"
#include "ui_DsCommonWidget.h"

namespace orv {

namespace {

// The active model's classes by their display names, for the type box.
QMap<std::wstring, QString> ClassDisplayNames() {
    QMap<std::wstring, QString> names;
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    // Without an active model the type box simply gets no display names.
    if (!db)
        return names;
    const fdo::DatabaseDef& schema = db->Schema();
    for (int i = 0; i < schema.Count(); ++i) {
        const std::wstring name = schema[i].Name();
        names.insert(name, QString::fromStdWString(db->GetSchemaInfo().displayName(name)));
    }
    return names;
}

} // namespace

DsCommonWidget::DsCommonWidget(QWidget* parent)
    : DsCfgWidget(parent), m_ui(std::make_unique<Ui_DsCommonWidget>()) {
    m_ui->setupUi(this);
    m_name = new MultiStringValue(m_ui->nameEdit, this);
    m_description = new MultiStringValue(m_ui->descriptionEdit, this);
    m_source = new MultiStringValue(m_ui->sourceEdit, this);
    // The display names are read once, here; update() supplies only the classes each configuration
    // may target.
    m_type = new MultiStringListValue(m_ui->typeBox, this, ClassDisplayNames());
    connect(m_name, &MultiValueBase::modified, this, &DsCfgWidget::modified);
    connect(m_description, &MultiValueBase::modified, this, &DsCfgWidget::modified);
    connect(m_type, &MultiValueBase::modified, this, &DsCommonWidget::onTypeModified);
}

DsCommonWidget::~DsCommonWidget() = default;

QString DsCommonWidget::title() const {
    return QString();
}

int DsCommonWidget::order() const {
    return -1;
}

bool DsCommonWidget::update() {
    // The editors gather one field per set() call, so the fields of an earlier selection must go
    // first.
    m_name->reset();
    m_description->reset();
    m_source->reset();
    m_type->reset();
    m_complete = true;
    if (m_configs) {
        for (const std::shared_ptr<api::DataImportConfig>& config : *m_configs) {
            m_name->set(&config->name);
            m_description->set(&config->description);
            m_source->setReadOnly(
                QCoreApplication::translate("DataImportConfig", config->sourceTypeName())
                    .toStdWString()
                    .c_str());
            std::set<std::wstring> classes;
            EnumerateIntoStdWStringInsertContainer<std::set<std::wstring>> into(&classes);
            config->potentialTargetClasses(into);
            m_type->set(&config->targetClassName, classes);
            // One configuration without a class is enough to make the whole page incomplete.
            if (config->targetClassName.empty())
                m_complete = false;
        }
    }
    m_type->markComplete(m_complete);
    return true;
}

void DsCommonWidget::onTypeModified() {
    // The chosen class is written into every configuration, so none is left without one and no new
    // pass over them is needed.
    m_complete = true;
    m_type->markComplete(true);
    emit typeModified();
    emit modified();
}

} // namespace orv
