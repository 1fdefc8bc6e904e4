/*
 * Edits the source filter, Z handling and line conversion of the selected vector configurations. A
 * refresh first gives the expression editors the manager's source table, then empties the editors
 * and hands them the address of the matching field in each configuration. Changes come back as
 * signals that are passed on as modified(), except that a new drape mode first settles whether the
 * Z expression can be edited.
 */
#include "DataSources/DsFdoSource.h"

#include <QCoreApplication>
#include <QStringList>

#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svframework/Widgets/DataMapping/MappingManager.h"
#include "svframework/Widgets/DataMapping/MultiValueEditors.h"
#include "ui_DsFdoSource.h"

namespace orv {

namespace {

QString SourceTr(const char* text) {
    return QCoreApplication::translate("DsFdoSource", text);
}

const wchar_t* const kFilterAttribute = L"Source Filter";
const wchar_t* const kZAttribute = L"Z Expression";

} // namespace

DsFdoSource::DsFdoSource(MappingManager* manager, QtAbstractEditorFactory<MappingManager>* factory,
                         QWidget* parent)
    : DsFdoWidget(manager, factory, parent), m_ui(std::make_unique<Ui_DsFdoSource>()) {
    m_ui->setupUi(this);
    m_ui->edtFilter->setAttribute(kFilterAttribute);
    m_ui->edtFilter->setIsFilter(true);
    m_ui->edtZExpr->setAttribute(kZAttribute);
    m_filter = new MultiExpressionValue(m_ui->edtFilter, this);
    m_zExpr = new MultiExpressionValue(m_ui->edtZExpr, this);
    // The index is the stored mode: 0 keeps the source Z, 1 drapes, 2 uses the Z expression.
    m_drape = new MultiEnumValue(
        QStringList{SourceTr("Don't drape"), SourceTr("Drape"), SourceTr("Set Elevation")},
        m_ui->cbType, this);
    m_lineToPolygon = new MultiBoolValue(m_ui->cbLineToPolygon, this);
    connect(m_filter, &MultiValueBase::modified, this, &DsCfgWidget::modified);
    connect(m_zExpr, &MultiValueBase::modified, this, &DsCfgWidget::modified);
    connect(m_lineToPolygon, &MultiValueBase::modified, this, &DsCfgWidget::modified);
    connect(m_drape, &MultiValueBase::modified, this, &DsFdoSource::onDrapeModeChanged);
}

DsFdoSource::~DsFdoSource() = default;

QString DsFdoSource::title() const {
    return SourceTr("Source");
}

int DsFdoSource::order() const {
    return 5;
}

bool DsFdoSource::acceptsConfiguration(const api::FdoDataImportConfig&) const {
    return true;
}

void DsFdoSource::updatePage() {
    // The base update() gives the manager the current selection before it calls this method, so
    // the table and target type read here belong to that selection.
    if (m_manager) {
        m_ui->edtZExpr->set(m_manager->table(), m_manager->targetType(), m_manager->srcDb());
        m_ui->edtFilter->set(m_manager->table(), m_manager->targetType(), m_manager->srcDb());
    }
    // The editors must be reset before the loop, which adds one field per configuration; otherwise
    // the previous selection would mix with the new one.
    m_filter->reset();
    m_zExpr->reset();
    m_drape->reset();
    m_lineToPolygon->reset();
    for (api::FdoDataImportConfig* config : fdoConfigs()) {
        m_filter->set(&config->sourceFdoFilterExpression);
        m_zExpr->set(&config->sourceGeometryZFdoExpression);
        m_drape->set(&config->zHandling);
        m_lineToPolygon->set(&config->closedLinesToPolygons);
    }
    enableZExpression();
}

// The Z expression is editable only when every selected configuration replaces Z. One ReplaceZ
// next to one draped configuration disables it, and so does an empty selection.
void DsFdoSource::enableZExpression() {
    const std::vector<api::FdoDataImportConfig*> configs = fdoConfigs();
    bool all = !configs.empty();
    for (const api::FdoDataImportConfig* config : configs)
        all = all && config->zHandling == api::FdoDataImportConfig::ReplaceZ;
    m_ui->edtZExpr->setEnabled(all);
}

// The new mode is read back from the configurations, so this relies on the editor having written
// it before it signals.
void DsFdoSource::onDrapeModeChanged() {
    enableZExpression();
    emit modified();
}

} // namespace orv
