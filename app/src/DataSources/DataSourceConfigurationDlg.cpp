/*
 * Lets the user edit a set of import configurations through a group of pages that share one
 * interface. The constructor creates the pages once and wires their signals. setConfigs then hands
 * the configurations to each page, and a page that accepts them is shown, in a tab placed by its
 * order. Edits come back as modified, which recomputes the tab icons and the refresh button, while
 * a type change in the common page makes the others decide again whether they take part. The
 * common page stays outside the tabs and is handled separately.
 */
#include "DataSources/DataSourceConfigurationDlg.h"

#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QIcon>

#include "DataSources/DsCommonWidget.h"
#include "DataSources/DsFbx.h"
#include "DataSources/DsFdoGeneral.h"
#include "DataSources/DsFdoScript.h"
#include "DataSources/DsFdoSource.h"
#include "DataSources/DsFdoTable.h"
#include "DataSources/DsGeoLocWidget.h"
#include "DataSources/DsRaster.h"
#include "DataSources/DsToolTipWidget.h"
#include "svframework/Widgets/DataMapping/MappingEditorFactory.h"
#include "svframework/Widgets/DataMapping/MappingManager.h"
#include "ui_DataSourceConfigurationDlg.h"

namespace orv {

namespace {

const char* const kIncompletePageIcon = ":/Icons/Import/missing.png";

// The wait cursor for as long as the pages read the configurations.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Qt stacks override cursors, so a copy would pop one more than was pushed.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Equal keys keep the order of creation ("Geo Location" before "Source").
void SortByOrder(std::vector<DsCfgWidget*>& pages) {
    std::stable_sort(pages.begin(), pages.end(), [](const DsCfgWidget* a, const DsCfgWidget* b) {
        return a->order() < b->order();
    });
}

} // namespace

DataSourceConfigurationDlg::DataSourceConfigurationDlg(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui_DataSourceConfigurationDlg>()) {
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(m_ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->btnOkRefresh, &QPushButton::clicked, this, &DataSourceConfigurationDlg::onApply);
    connect(m_ui->commonWidget, &DsCommonWidget::typeModified, this,
            &DataSourceConfigurationDlg::onTypeModified);

    addPage(m_ui->commonWidget);
    m_geoLoc = new DsGeoLocWidget(this);
    connect(m_geoLoc, &DsGeoLocWidget::interactivePlacing, this,
            &DataSourceConfigurationDlg::onPlacing);
    addPage(m_geoLoc);

    // The four vector pages share one mapping manager and one editor factory.
    auto* mappings = new MappingManager(this);
    auto* editors = new MappingEditorFactory(this);
    addPage(new DsFdoGeneral(mappings, editors, this));
    addPage(new DsFdoSource(mappings, editors, this));
    addPage(new DsFdoTable(mappings, editors, this));
    addPage(new DsFdoScript(mappings, editors, this));
    addPage(new DsFbx(this));
    addPage(new DsRaster(this));
    addPage(new DsToolTipWidget(this));
    // The pages are children of the dialog without a place in its layout; left visible, they would
    // be drawn over it until a tab takes them in.
    for (DsCfgWidget* page : m_pages)
        if (page != m_ui->commonWidget)
            page->hide();
}

// Defined here because deleting m_ui needs the complete type from the ui header.
DataSourceConfigurationDlg::~DataSourceConfigurationDlg() = default;

void DataSourceConfigurationDlg::addPage(DsCfgWidget* page) {
    connect(page, &DsCfgWidget::modified, this, &DataSourceConfigurationDlg::onModified);
    m_pages.push_back(page);
}

// Can be called again: old tabs are dropped and rebuilt from the pages' answers. An empty list
// disables the whole dialog.
void DataSourceConfigurationDlg::setConfigs(Configs& configs) {
    const WaitCursor wait;
    m_configs = &configs;
    setEnabled(!configs.empty());
    QTabWidget* tabs = m_ui->dsConfigureTabs;
    // removeTab only detaches a page and does not delete it, so the same page objects can be added
    // again below.
    while (tabs->count() > 0)
        tabs->removeTab(0);
    std::vector<DsCfgWidget*> shown;
    for (DsCfgWidget* page : m_pages) {
        if (page->setConfigs(configs))
            shown.push_back(page);
        else
            page->hide();
    }
    SortByOrder(shown);
    for (DsCfgWidget* page : shown) {
        if (page == m_ui->commonWidget)
            page->show();
        else
            tabs->addTab(page, page->title());
    }
    if (tabs->count() > 0)
        tabs->setCurrentIndex(0);
    onModified();
}

// Only the common page and pages that have a tab count, so an incomplete page that does not apply
// cannot keep the refresh button disabled.
void DataSourceConfigurationDlg::onModified() {
    bool complete = m_ui->commonWidget->isComplete();
    QTabWidget* tabs = m_ui->dsConfigureTabs;
    for (DsCfgWidget* page : m_pages) {
        const int index = tabs->indexOf(page);
        if (index < 0)
            continue;
        const bool pageComplete = page->isComplete();
        tabs->setTabIcon(index,
                         pageComplete ? QIcon() : QIcon(QString::fromLatin1(kIncompletePageIcon)));
        complete = complete && pageComplete;
    }
    m_ui->btnOkRefresh->setEnabled(complete);
}

void DataSourceConfigurationDlg::onApply() {
    done(2);
}

void DataSourceConfigurationDlg::onPlacing() {
    done(4);
}

// Adds and removes only the tabs whose page changed its answer, so the remaining tabs stay in
// place.
void DataSourceConfigurationDlg::onTypeModified() {
    QTabWidget* tabs = m_ui->dsConfigureTabs;
    std::vector<DsCfgWidget*> shown;
    for (DsCfgWidget* page : m_pages) {
        if (page == m_ui->commonWidget)
            continue;
        if (page->update()) {
            shown.push_back(page);
            continue;
        }
        const int index = tabs->indexOf(page);
        if (index >= 0)
            tabs->removeTab(index);
        page->hide();
    }
    SortByOrder(shown);
    for (DsCfgWidget* page : shown) {
        if (tabs->indexOf(page) >= 0)
            continue;
        int at = 0;
        // Stops before the first tab with a greater order, so a page lands after its equals: with
        // tabs 10, 20, 30, a new page of order 20 gets index 2.
        while (at < tabs->count()) {
            const auto* tab = static_cast<const DsCfgWidget*>(tabs->widget(at));
            if (tab->order() > page->order())
                break;
            ++at;
        }
        tabs->insertTab(at, page, page->title());
    }
}

} // namespace orv
