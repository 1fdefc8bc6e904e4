/*
 * Ties a link editor and a tooltip editor to every selected import configuration at once. The
 * constructor pairs each text editor with a multi-value editor and relays the change signals of
 * both as the page's own modified(). On each selection, update() gives the multi-value editors the
 * addresses of the configurations' strings and the text editors the class names, and its result
 * tells whether the page applies.
 */
#include "DataSources/DsToolTipWidget.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#include "svcoreapi/Import/DataImportConfig.h"
#include "svdata/Database.h"
#include "svframework/Widgets/DataMapping/MultiValueEditors.h"
#include "svframework/Widgets/LinkEdit.h"
#include "svframework/Widgets/ToolTipEdit.h"

namespace orv {

namespace {

// Classes of this type or below carry no attributes that a template could show.
constexpr int kLastPlainClassType = 200;

} // namespace

DsToolTipWidget::DsToolTipWidget(QWidget* parent) : DsCfgWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QCoreApplication::translate("DsToolTipWidget", "Link"), this));
    m_linkEdit = new LinkEdit(this);
    layout->addWidget(m_linkEdit);
    layout->addWidget(new QLabel(QCoreApplication::translate("DsToolTipWidget", "Tooltip"), this));
    m_toolTipEdit = new ToolTipEdit(this);
    layout->addWidget(m_toolTipEdit);
    m_link = new MultiValueToolTipEdit(m_linkEdit, this);
    m_toolTip = new MultiValueToolTipEdit(m_toolTipEdit, this);
    connect(m_link, &MultiValueBase::modified, this, &DsCfgWidget::modified);
    connect(m_toolTip, &MultiValueBase::modified, this, &DsCfgWidget::modified);
}

DsToolTipWidget::~DsToolTipWidget() = default;

QString DsToolTipWidget::title() const {
    return QCoreApplication::translate("DsToolTipWidget", "Tooltip");
}

int DsToolTipWidget::order() const {
    return 6;
}

// One configuration without a database, or with a class type of 200 or less, makes the whole page
// not apply: types 201 and 200 together give false. Without a configuration list the result is
// true and the editors get an empty class list.
bool DsToolTipWidget::update() {
    m_link->reset();
    m_toolTip->reset();
    QStringList classes;
    if (m_configs) {
        for (const std::shared_ptr<api::DataImportConfig>& config : *m_configs) {
            Database* db = config->db();
            if (!db || db->GetClassType(config->targetClassName) <= kLastPlainClassType)
                return false;
            m_link->set(&config->link);
            m_toolTip->set(&config->toolTip);
            // Each class is listed once, compared by exact case: two configurations for "Road"
            // give one entry, "Road" and "road" give two.
            const QString name = QString::fromStdWString(config->targetClassName);
            if (!classes.contains(name, Qt::CaseSensitive))
                classes.append(name);
        }
    }
    m_linkEdit->setFeatureClasses(classes);
    m_toolTipEdit->setFeatureClasses(classes);
    return true;
}

} // namespace orv
