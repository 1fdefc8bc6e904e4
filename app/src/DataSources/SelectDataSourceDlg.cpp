/*
 * Shows configurations as a two-level tree and returns the checked ones. The check boxes hold the
 * state: every change leads to onItemChanged(), which recounts them and enables OK only when at
 * least one is checked. The constructor records the configuration items in m_order and their
 * configurations in m_items; accept() walks the first and looks up the second to fill the result.
 * selectedConfigs() is therefore meant to be read after the dialog has closed.
 */
#include "DataSources/SelectDataSourceDlg.h"

#include <QIcon>
#include <QPushButton>
#include <QTreeWidget>

#include "svcoreapi/Import/DataImportConfig.h"
#include "ui_SelectDataSourceDlg.h"

namespace orv {

SelectDataSourceDlg::SelectDataSourceDlg(const Sources& sources, QWidget* parent)
    : QDialog(parent), m_form(std::make_shared<Ui::SelectDataSourceDlg>()) {
    m_form->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    QTreeWidget* tree = m_form->treeDataSources;
    const QIcon classIcon(QStringLiteral(":/Icons/Common/FeatureClass.png"));
    for (auto it = sources.constBegin(); it != sources.constEnd(); ++it) {
        auto* top = new QTreeWidgetItem(QStringList(it.key()));
        // Source items get no check box and are not put in m_order, so they never count as a
        // choice.
        top->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        for (const ConfigPtr& config : it.value()) {
            if (!config)
                continue;
            auto* child =
                new QTreeWidgetItem(top, QStringList(QString::fromStdWString(config->name)));
            child->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            child->setIcon(0, classIcon);
            // An item shows a check box only once it has a check state, so the flag above is not
            // enough.
            child->setCheckState(0, Qt::Unchecked);
            // Both containers hold plain pointers to items that the tree owns, so an item must not
            // be removed from the tree while the dialog is in use.
            m_items.insert(child, config);
            m_order.append(child);
        }
        tree->addTopLevelItem(top);
        top->setExpanded(true);
    }

    // OK goes to this class's accept(), which gathers the result; Cancel goes straight to reject()
    // and leaves it empty.
    connect(m_form->pbOk, &QPushButton::clicked, this, &SelectDataSourceDlg::accept);
    connect(m_form->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_form->pbIncludeAll, &QPushButton::clicked, this, &SelectDataSourceDlg::onIncludeAll);
    connect(m_form->pbExcludeAll, &QPushButton::clicked, this, &SelectDataSourceDlg::onExcludeAll);
    connect(tree, &QTreeWidget::itemChanged, this, &SelectDataSourceDlg::onItemChanged);
    connect(m_form->btnExpandAll, &QToolButton::clicked, tree, &QTreeWidget::expandAll);
    connect(m_form->btnCollapseAll, &QToolButton::clicked, tree, &QTreeWidget::collapseAll);
    // Runs after the connections are made, so that checking the items already updates the OK
    // button.
    onIncludeAll();
    // With nothing to check no item changes, so the button's state is settled here too.
    onItemChanged(nullptr, 0);
}

SelectDataSourceDlg::~SelectDataSourceDlg() = default;

QList<SelectDataSourceDlg::ConfigPtr> SelectDataSourceDlg::selectedConfigs() const {
    return m_result;
}

void SelectDataSourceDlg::setAllChecked(bool checked) {
    for (QTreeWidgetItem* item : m_order)
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void SelectDataSourceDlg::onIncludeAll() {
    setAllChecked(true);
}

void SelectDataSourceDlg::onExcludeAll() {
    setAllChecked(false);
}

// Ignores which item changed and counts anew, which is why the constructor can call it with null.
void SelectDataSourceDlg::onItemChanged(QTreeWidgetItem*, int) {
    int checked = 0;
    for (QTreeWidgetItem* item : m_order)
        if (item->checkState(0) == Qt::Checked)
            ++checked;
    m_form->pbOk->setEnabled(checked > 0);
}

// The result is complete before QDialog::accept() closes the dialog and emits accepted(), so a
// listener can already read it.
void SelectDataSourceDlg::accept() {
    m_result.clear();
    for (QTreeWidgetItem* item : m_order)
        if (item->checkState(0) == Qt::Checked)
            m_result.append(m_items.value(item));
    QDialog::accept();
}

} // namespace orv
