/*
 * A table that edits a mapping from names to material references, one pair per row. setMapping
 * fills the table and applyMapping reads it back; in between the user adds, removes and renames
 * rows and picks materials by double click. Column 0 holds the name as text, while column 1 shows
 * a material's text and icon and keeps the reference itself under kReferenceRole. Model changes
 * reach mappingChanged through two connections, which are cut while the code rewrites rows so that
 * listeners do not see half-done states.
 */
#include "svframework/Widgets/MaterialMappingWidget.h"

#include <set>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "Widgets/MappingNameDelegate.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Stylization/StyleModel.h"
#include "svframework/TownweaveUIWrapper.h"
#include "townweave/styles/CatalogueType.h"

namespace orv {

// The widgets of the mapping table, laid out as its form describes them.
struct MaterialMappingForm {
    QVBoxLayout* verticalLayout_2 = nullptr;
    QGroupBox* groupBox = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* addBtn = nullptr;
    QPushButton* removeBtn = nullptr;
    QTableView* mappingTableView = nullptr;

    void setupUi(QWidget* widget) {
        widget->resize(435, 302);
        verticalLayout_2 = new QVBoxLayout(widget);
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);
        groupBox = new QGroupBox(widget);
        verticalLayout = new QVBoxLayout(groupBox);
        horizontalLayout = new QHBoxLayout;
        // The expanding spacer comes first in the row and takes the spare width, which pushes both
        // buttons to the right edge.
        horizontalLayout->addItem(
            new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        addBtn = new QPushButton(groupBox);
        addBtn->setObjectName(QStringLiteral("addBtn"));
        addBtn->setMaximumSize(25, 25);
        addBtn->setIcon(QIcon(QStringLiteral(":/Icons/StylePalettes/add_material_32.png")));
        addBtn->setIconSize(QSize(24, 24));
        horizontalLayout->addWidget(addBtn);
        removeBtn = new QPushButton(groupBox);
        removeBtn->setObjectName(QStringLiteral("removeBtn"));
        removeBtn->setMaximumSize(25, 25);
        removeBtn->setIcon(QIcon(QStringLiteral(":/Icons/StylePalettes/remove_material_32.png")));
        removeBtn->setIconSize(QSize(24, 24));
        horizontalLayout->addWidget(removeBtn);
        verticalLayout->addLayout(horizontalLayout);
        mappingTableView = new QTableView(groupBox);
        mappingTableView->setObjectName(QStringLiteral("mappingTableView"));
        mappingTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        mappingTableView->setSelectionMode(QAbstractItemView::SingleSelection);
        mappingTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
        verticalLayout->addWidget(mappingTableView);
        verticalLayout_2->addWidget(groupBox);
        // Has to run after the widgets above exist, since it writes to the group box and both
        // buttons.
        retranslateUi(widget);
    }

    void retranslateUi(QWidget* widget) {
        widget->setWindowTitle(MaterialMappingWidget::tr("Material Mapping"));
        groupBox->setTitle(MaterialMappingWidget::tr("Material Mapping"));
        addBtn->setToolTip(MaterialMappingWidget::tr("Add Material"));
        removeBtn->setToolTip(MaterialMappingWidget::tr("Remove Selected Material"));
    }
};

MaterialMappingWidget::MaterialMappingWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_model(new QStandardItemModel(0, 2, this)),
      m_form(std::make_shared<MaterialMappingForm>()),
      m_nameDelegate(new MappingNameDelegate(this)) {
    m_form->setupUi(this);
    m_model->setHorizontalHeaderLabels({tr("Name"), tr("Material")});
    m_form->mappingTableView->setModel(m_model);
    m_form->mappingTableView->setItemDelegateForColumn(0, m_nameDelegate);
    // Nothing is selected at first; selectionChanged enables the button once a row is.
    m_form->removeBtn->setEnabled(false);
    connect(m_form->addBtn, &QPushButton::clicked, this, &MaterialMappingWidget::addNewRow);
    connect(m_form->removeBtn, &QPushButton::clicked, this,
            &MaterialMappingWidget::removeSelectedRow);
    connect(m_form->mappingTableView, &QAbstractItemView::doubleClicked, this,
            &MaterialMappingWidget::doubleClicked);
    // setModel gives the view a new selection model, so this connection must be made after it, or
    // it would be tied to an object the view no longer uses.
    connect(m_form->mappingTableView->selectionModel(), &QItemSelectionModel::selectionChanged,
            this, &MaterialMappingWidget::selectionChanged);
    connectModel();
}

MaterialMappingWidget::~MaterialMappingWidget() = default;

QTableView* MaterialMappingWidget::tableView() const {
    return m_form->mappingTableView;
}

QPushButton* MaterialMappingWidget::addButton() const {
    return m_form->addBtn;
}

QPushButton* MaterialMappingWidget::removeButton() const {
    return m_form->removeBtn;
}

// Inserted rows are not watched: a blank row from addNewRow raises no mappingChanged until one of
// its cells changes. Each call adds a connection, so calls must alternate with disconnectModel, or
// one edit would be reported twice.
void MaterialMappingWidget::connectModel() {
    connect(m_model, &QStandardItemModel::itemChanged, this,
            &MaterialMappingWidget::mappingChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this,
            &MaterialMappingWidget::mappingChanged);
}

void MaterialMappingWidget::disconnectModel() {
    disconnect(m_model, &QStandardItemModel::itemChanged, this,
               &MaterialMappingWidget::mappingChanged);
    disconnect(m_model, &QAbstractItemModel::rowsRemoved, this,
               &MaterialMappingWidget::mappingChanged);
}

// Replaces all rows without a notice. The connections are cut first because removeRows would
// otherwise raise mappingChanged while the table is empty, and a listener that reads the mapping
// then would get nothing.
void MaterialMappingWidget::setMapping(const Mapping& mapping) {
    disconnectModel();
    m_model->removeRows(0, m_model->rowCount());
    for (const auto& pair : mapping)
        addRow(pair.first, pair.second);
    connectModel();
}

// Rebuilds the mapping from the table, dropping what the caller passed in. If two rows share a
// name, the lower one wins, as it is written last.
void MaterialMappingWidget::applyMapping(Mapping& mapping) const {
    mapping.clear();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QStandardItem* nameItem = m_model->item(row, 0);
        const QStandardItem* materialItem = m_model->item(row, 1);
        const QString name = nameItem ? nameItem->text() : QString();
        const QString reference =
            materialItem ? materialItem->data(kReferenceRole).toString() : QString();
        // Half-filled rows stay in the table but are left out of the result: a row named "Wall"
        // with no material chosen yet gives no entry.
        if (!name.isEmpty() && !reference.isEmpty())
            mapping[name.toStdWString()] = reference.toStdWString();
    }
}

// Looks the reference up in the active document's styles to get the text and icon to show. Without
// an application, a document, a style model or a match, both are cleared, but the reference is
// stored all the same, so an unresolved material survives a round trip through setMapping and
// applyMapping.
void MaterialMappingWidget::FillMaterialCell(QStandardItem& cell, const QString& reference) {
    QString text;
    QIcon icon;
    OrvApplication* application = OrvApplication::Instance();
    OrvDocument* document = application ? application->ActiveDocument() : nullptr;
    if (const std::shared_ptr<StyleModel> styles = document ? document->GetStyleModel() : nullptr) {
        const QModelIndex found =
            styles->styleIndex(Townweave::APIStyles::Catalogue_Material, reference);
        if (found.isValid()) {
            text = found.data(Qt::DisplayRole).toString();
            icon = found.data(Qt::DecorationRole).value<QIcon>();
        }
    }
    cell.setData(text, Qt::DisplayRole);
    cell.setData(icon, Qt::DecorationRole);
    cell.setData(reference, kReferenceRole);
}

void MaterialMappingWidget::addRow(const std::wstring& name, const std::wstring& reference) {
    auto* nameItem = new QStandardItem(QString::fromStdWString(name));
    auto* materialItem = new QStandardItem;
    // Typing into this cell would change the shown text and not the reference behind it; materials
    // are changed through doubleClicked instead.
    materialItem->setEditable(false);
    FillMaterialCell(*materialItem, QString::fromStdWString(reference));
    m_model->appendRow({nameItem, materialItem});
}

void MaterialMappingWidget::addNewRow() {
    auto* nameItem = new QStandardItem;
    auto* materialItem = new QStandardItem;
    materialItem->setEditable(false);
    m_model->appendRow({nameItem, materialItem});
    // With single selection by rows, making the cell current also selects its row, so the remove
    // button becomes usable at once.
    m_form->mappingTableView->setCurrentIndex(nameItem->index());
}

void MaterialMappingWidget::removeSelectedRow() {
    std::set<int> rows;
    // The selection lists one index per cell, so selecting row 3 gives (3, 0) and (3, 1); the set
    // folds them into a single 3 and the row is removed once.
    for (const QModelIndex& index : m_form->mappingTableView->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    // From the bottom, so that the numbers of the rows still to go stay right.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_model->removeRow(*it);
}

void MaterialMappingWidget::doubleClicked(const QModelIndex& index) {
    // Double clicks on the name column are left to the view and its name delegate.
    if (!index.isValid() || index.column() != 1)
        return;
    QStandardItem* cell = m_model->itemFromIndex(index);
    TownweaveUIWrapper* ui = TownweaveUIWrapper::Instance();
    if (!cell || !ui)
        return;
    const QString current = cell->data(kReferenceRole).toString();
    const QString chosen = ui->ChooseMaterial(current);
    // Compared with the stored reference, not the shown name: a name may read like another
    // style's reference.
    if (chosen.isEmpty() || chosen == current)
        return;
    // One change notice for the whole cell: the reference goes last, the rest unseen.
    disconnectModel();
    // This also stores the chosen reference, unseen while the connections are cut.
    FillMaterialCell(*cell, chosen);
    // Puts the old reference back, because setData raises no itemChanged when the value is equal
    // to the stored one. Going from "a" to "b", the cell holds "b", then "a" again, and the last
    // write to "b" is a real change that gives the single notice.
    cell->setData(current, kReferenceRole);
    connectModel();
    cell->setData(chosen, kReferenceRole);
}

// The argument holds the newly selected cells, not the whole selection. In single selection mode
// that is enough: moving to another row passes that row's cells, and clearing the selection passes
// none.
void MaterialMappingWidget::selectionChanged(const QItemSelection& selected) {
    m_form->removeBtn->setEnabled(!selected.indexes().isEmpty());
}

} // namespace orv
