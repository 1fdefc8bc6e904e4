/*
 * Drives a panel that lists themes in a tree and lets the user create, edit, copy, delete,
 * reorder, refresh, import and export them. The tree shows ThemingModel through a
 * ThemingFilterProxy, so the selection speaks in proxy indexes while model items are found by
 * source indexes; p2m and m2p cross between the two. setThemingModel builds the proxy and the
 * connections, and the model's signals then lead back to refreshButtonStates and
 * updateFeatureClassFilter. Deleting and editing carry theme ids across their dialogs, because a
 * dialog processes events and rows may move or vanish meanwhile.
 */
#include "svframework/Widgets/Theming/ThemingWidget.h"

#include <QAction>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QMap>
#include <QMessageBox>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QSet>

#include "featuredb/Database.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/Table.h"
#include "featuredb/TableDef.h"
#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Theming/ThemingConfig.h"
#include "svcoreapi/Theming/ThemingFactory.h"
#include "svcoreapi/Theming/ThemingItem.h"
#include "svdata/Database.h"
#include "svdata/SchemaInfo.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Utils/FileExtensionRegistry.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/Theming/NewThemeDlg.h"
#include "svframework/Widgets/Theming/ThemingFilterProxy.h"
#include "svframework/Widgets/Theming/ThemingModel.h"
#include "svframework/Widgets/Theming/ThemingModelItem.h"
#include "svframework/Widgets/Theming/ThemingTreeView.h"
#include "ui_ThemingWidget.h"

namespace orv {

namespace {

// Classes above this tag are the city-object classes themes can colour.
constexpr int kThemeableTagLimit = 200;

// Runs one of our own dialogs through the prompt service; the dialog keeps the answer as its
// result.
int RunDialog(QDialog& dialog, const char* className) {
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(&dialog);
    request.className = className;
    const auto result = static_cast<int>(UiPrompt::Current()->dialog(request));
    dialog.setResult(result);
    return result;
}

// The null test lets callers pass the result of itemFromIndex directly, which is null for an
// invalid index. Rows of another item type, such as entries below a theme, are turned down here.
bool IsThemeRow(const QStandardItem* item) {
    return item && item->type() == ThemingModelItem::Type;
}

} // namespace

ThemingWidget::ThemingWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_ui(std::make_shared<Ui::ThemingWidget>()) {
    m_ui->setupUi(this);

    m_tree = new ThemingTreeView(this);
    // The layout hands back the placeholder's item, which it no longer owns.
    delete m_ui->verticalLayout_2->replaceWidget(m_ui->themingtree, m_tree);
    // The placeholder is out of the layout by now but still a child of this widget, so it is
    // deleted by hand; the pointer is cleared so that nothing reaches the dead widget through
    // m_ui.
    delete m_ui->themingtree;
    m_ui->themingtree = nullptr;

    connect(m_ui->comboBoxView, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ThemingWidget::featureClassFilterChanged);
    connect(m_ui->checkBoxViewActiveOnly, &QCheckBox::stateChanged, this,
            &ThemingWidget::showEnabledOnly);

    m_deleteAction = new QAction(this);
    m_deleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
    // With this context the Delete key works while the focus is in this panel or one of its
    // children, and is left to other widgets elsewhere in the window.
    m_deleteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_deleteAction, &QAction::triggered, this, &ThemingWidget::deleteTheme);
    addAction(m_deleteAction);

    connect(m_ui->bttNewTheme, &QToolButton::clicked, this, &ThemingWidget::addNewTheme);
    connect(m_ui->bttEditTheme, &QToolButton::clicked, this, &ThemingWidget::editTheme);
    connect(m_ui->bttDuplicate, &QToolButton::clicked, this, &ThemingWidget::duplicateTheme);
    // The button triggers the action instead of calling deleteTheme itself, so the key and the
    // button take the same path.
    connect(m_ui->bttDelete, &QToolButton::clicked, m_deleteAction, &QAction::trigger);
    connect(m_ui->bttUpdateSelected, &QToolButton::clicked, this, &ThemingWidget::updateSelected);
    connect(m_ui->bttUp, &QToolButton::clicked, this, &ThemingWidget::incPriority);
    connect(m_ui->bttDown, &QToolButton::clicked, this, &ThemingWidget::decPriority);
    connect(m_ui->bttExpandAll, &QToolButton::clicked, this, &ThemingWidget::expandAll);
    connect(m_ui->bttCollapseAll, &QToolButton::clicked, this, &ThemingWidget::collapseAll);
    connect(m_ui->bttUpdateAll, &QToolButton::clicked, this, &ThemingWidget::updateAll);
    connect(m_ui->bttExport, &QToolButton::clicked, this, &ThemingWidget::exportThemes);
    connect(m_ui->bttImport, &QToolButton::clicked, this, &ThemingWidget::importThemes);

    connect(m_tree, &ThemingTreeView::selectionHasChanged, this,
            &ThemingWidget::onTreeViewSelectionChanged);
    // Nothing is selected yet; refreshButtonStates turns export on once at least one theme row is
    // selected.
    m_ui->bttExport->setEnabled(false);
}

// QObject would drop these connections too, but not before its own destructor runs, when m_ui and
// the other members are already gone. Cutting them here keeps a late model or document signal from
// entering a half-destroyed panel.
ThemingWidget::~ThemingWidget() {
    for (const QMetaObject::Connection& connection : m_modelConnections)
        disconnect(connection);
}

// Rebuilds the list of classes that onFeaturesChanged searches for data. A null model just clears
// the pointer and leaves the class list and the New button as they were. Without an active
// database the list ends up empty, and the call at the end then switches the New button off.
void ThemingWidget::setModelExplorerModel(const ModelExplorerModel* model) {
    m_explorerModel = model;
    if (!model)
        return;
    m_featureClasses.clear();
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    if (db) {
        const fdo::DatabaseDef& schema = db->Schema();
        for (int i = 0; i < schema.Count(); ++i)
            if (schema[i].Tag() > kThemeableTagLimit)
                m_featureClasses.push_back(db->GetClassID(schema[i].Name()));
    }
    onFeaturesChanged();
}

void ThemingWidget::setThemingModel(ThemingModel* model) {
    // The previous model (or the same one again) must not reach this panel twice.
    for (const QMetaObject::Connection& connection : m_modelConnections)
        disconnect(connection);
    m_modelConnections.clear();

    m_themingModel = model;
    // The old proxy is kept until the tree has been given the new one, and deleted after that, so
    // the view never points at a destroyed model. With a null model the tree is left without a
    // model, and m_proxy stays null for the other methods to test.
    ThemingFilterProxy* previous = m_proxy;
    m_proxy = nullptr;
    if (model) {
        m_proxy = new ThemingFilterProxy(m_tree);
        m_proxy->setSourceModel(model);
        // A new proxy knows nothing of the check box, so its present state is handed over here;
        // showEnabledOnly runs again only when the box changes.
        m_proxy->setActiveOnly(m_ui->checkBoxViewActiveOnly->isChecked());
    }
    m_tree->setModel(m_proxy);
    delete previous;

    if (model) {
        // These connections must come after setSourceModel. Qt calls slots in the order they were
        // connected, so the proxy takes in a new row before onRowsInserted asks for its place;
        // connected the other way round, m2p would not find the row yet.
        m_modelConnections << connect(model, &QAbstractItemModel::dataChanged, this,
                                      &ThemingWidget::onDataChanged);
        m_modelConnections << connect(model, &QAbstractItemModel::rowsInserted, this,
                                      &ThemingWidget::onRowsInserted);
        m_modelConnections << connect(model, &QAbstractItemModel::rowsRemoved, this,
                                      &ThemingWidget::onRowsRemoved);
        m_modelConnections << connect(model, &QStandardItemModel::itemChanged, this,
                                      &ThemingWidget::onThemingItemChanged);
    }
    // The signals come from the document that is active during this call. They sit in the same
    // list as the model's connections, so the next call drops them and binds to whichever document
    // is active then.
    OrvApplication* app = OrvApplication::Instance();
    if (OrvDocument* document = app ? app->ActiveDocument() : nullptr) {
        m_modelConnections << connect(document, &OrvDocument::FeaturesChanged, this,
                                      &ThemingWidget::onFeaturesChanged);
        m_modelConnections << connect(document, &OrvDocument::FeatureChanged, this,
                                      &ThemingWidget::onFeaturesChanged);
    }
    // This has to wait until the new proxy is in place: choosing the remembered class again sends
    // its theme ids to m_proxy through featureClassFilterChanged.
    updateFeatureClassFilter();
    refreshButtonStates();
}

// Reloads the themes for the document that is active now and brings back which ones were on.
// Without a theming model only the shared cache is emptied.
void ThemingWidget::resetThemings() {
    if (m_themingModel) {
        // Themes read back from the file start switched off; the ones the user had on stay on
        // across the reset (another proposal is other data: they are computed anew).
        QSet<QString> enabled;
        for (int row = 0; row < m_themingModel->rowCount(); ++row) {
            const auto* item = dynamic_cast<const ThemingModelItem*>(m_themingModel->item(row));
            if (item && item->theme() && item->theme()->enabled())
                enabled.insert(QString::fromStdWString(item->theme()->name()));
        }
        // The themes must be written before the model is cleared, because the rows that
        // setCityModel brings back come from what was saved.
        m_themingModel->saveThemes();
        m_themingModel->clear();
        OrvApplication* app = OrvApplication::Instance();
        OrvDocument* document = app ? app->ActiveDocument() : nullptr;
        m_themingModel->setCityModel(document ? document->City() : nullptr);
        // The cache is emptied before any theme is switched on again, so the results computed
        // below cannot be taken from the earlier data.
        if (const std::shared_ptr<ThemingCache> cache = ThemingFactory::Instance().GetCache())
            cache->clear();
        // Rows are looked up by name each time: switching one on refreshes it in the
        // background, during which the model may change.
        for (const QString& name : enabled) {
            for (int row = 0; row < m_themingModel->rowCount(); ++row) {
                QStandardItem* item = m_themingModel->item(row);
                if (IsThemeRow(item) && item->text() == name) {
                    // Setting the check state through the model, as a click on the box would,
                    // makes the model react to it; setting the flag on the theme alone would
                    // bypass setData.
                    m_themingModel->setData(item->index(), Qt::Checked, Qt::CheckStateRole);
                    break;
                }
            }
        }
        return;
    }
    if (const std::shared_ptr<ThemingCache> cache = ThemingFactory::Instance().GetCache())
        cache->clear();
}

// A view without a model has no selection model, as before setThemingModel or after it was given
// null. Callers then get an empty list and need no test of their own.
QModelIndexList ThemingWidget::selectedProxyIndexes() const {
    const QItemSelectionModel* selection = m_tree->selectionModel();
    return selection ? selection->selectedIndexes() : QModelIndexList();
}

// Appends the source indexes of the selected theme rows and skips selected rows of other kinds.
// Without a model the list stays as it came, so callers that start with an empty list and stop on
// an empty result need no null test for m_themingModel.
void ThemingWidget::selectedThemingModelIndices(QModelIndexList& indexes) const {
    if (!m_themingModel)
        return;
    for (const QModelIndex& index : selectedProxyIndexes()) {
        const QModelIndex source = p2m(index);
        if (IsThemeRow(m_themingModel->itemFromIndex(source)))
            indexes << source;
    }
}

QModelIndex ThemingWidget::p2m(const QModelIndex& index) const {
    return m_proxy ? m_proxy->mapToSource(index) : QModelIndex();
}

void ThemingWidget::p2m(const QModelIndexList& proxyIndexes, QModelIndexList& modelIndexes) const {
    for (const QModelIndex& index : proxyIndexes)
        modelIndexes << p2m(index);
}

// A row that the proxy filters out has no place in the tree and gives an invalid index, so callers
// must expect one even for a theme that exists in the model.
QModelIndex ThemingWidget::m2p(const QModelIndex& index) const {
    return m_proxy ? m_proxy->mapFromSource(index) : QModelIndex();
}

// Derives the buttons from the current selection, counting theme rows alone. Edit and Duplicate
// need exactly one theme; Delete, Update and Export take one or more. It is called after
// selection, data and row changes, so it must cope with a missing model or proxy.
void ThemingWidget::refreshButtonStates() {
    const QModelIndexList selected = selectedProxyIndexes();
    int themes = 0;
    if (m_themingModel)
        for (const QModelIndex& index : selected)
            if (IsThemeRow(m_themingModel->itemFromIndex(p2m(index))))
                ++themes;
    // Positions are proxy rows, since Up and Down follow the order on screen. With 4 rows shown, a
    // single theme in row 3 gets Up, as 3 > 0, but not Down, as 3 < 3 fails. An empty selection
    // gives -1 and both go off.
    const int firstRow = selected.isEmpty() ? -1 : selected.first().row();
    const int lastRow = m_proxy ? m_proxy->rowCount() - 1 : -1;
    m_ui->bttEditTheme->setEnabled(themes == 1);
    m_ui->bttDuplicate->setEnabled(themes == 1);
    m_ui->bttDelete->setEnabled(themes >= 1);
    m_ui->bttUpdateSelected->setEnabled(themes >= 1);
    m_ui->bttExport->setEnabled(themes >= 1);
    m_ui->bttUp->setEnabled(themes == 1 && firstRow > 0);
    m_ui->bttDown->setEnabled(themes == 1 && firstRow >= 0 && firstRow < lastRow);
    // This asks the source model rather than the proxy: updating everything makes sense even when
    // the filter hides each row.
    m_ui->bttUpdateAll->setEnabled(m_themingModel && m_themingModel->rowCount() > 0);
}

// Rebuilds the class list from the themes present. Entry 0 shows everything; each further entry
// holds the ids of the themes of one class, so two themes with ids 3 and 7 on the same class give
// one entry with the list 3, 7. The map keeps the entries sorted by display name.
void ThemingWidget::updateFeatureClassFilter() {
    QComboBox* combo = m_ui->comboBoxView;
    const QString remembered = combo->currentText();
    // Clearing reports index -1, which featureClassFilterChanged ignores. The first item added to
    // the empty box then becomes current and lifts the filter for the moment, until the remembered
    // entry is chosen again below.
    combo->clear();
    combo->addItem(tr("View All"), QVariant());

    QMap<QString, QList<quint64>> byClass;
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    // The model test inside the loop condition leaves just the first entry when there is no model.
    for (int r = 0; m_themingModel && r < m_themingModel->rowCount(); ++r) {
        const QModelIndex row = m_themingModel->index(r, 0);
        const QString className = row.data(ClassNameRole).toString();
        QString display =
            db ? QString::fromStdWString(db->GetSchemaInfo().displayName(className.toStdWString()))
               : QString();
        // Without a database, or for a class with no display name, the raw class name is shown, so
        // the themes still get an entry.
        if (display.isEmpty())
            display = className;
        byClass[display] << row.data(ThemeIdRole).toULongLong();
    }
    for (auto it = byClass.constBegin(); it != byClass.constEnd(); ++it)
        combo->addItem(it.key(), QVariant::fromValue(it.value()));

    // Choosing the old entry again also sends its fresh id list to the proxy, so a theme just
    // added to that class gets through the filter. If the class has no theme left, the text is not
    // found and the first entry stays current.
    const int found = combo->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0)
        combo->setCurrentIndex(found);
    combo->setMinimumContentsLength(10);
}

// Index -1 arrives while the list is being cleared and must not touch the filter. Entry 0 carries
// no ids and is turned into an empty list, which stands for no restriction; the other entries pass
// the ids stored by updateFeatureClassFilter.
void ThemingWidget::featureClassFilterChanged(int index) {
    if (index < 0 || !m_proxy)
        return;
    if (index == 0)
        m_proxy->setThemeIdFilter(QList<quint64>());
    else
        m_proxy->setThemeIdFilter(m_ui->comboBoxView->itemData(index).value<QList<quint64>>());
}

void ThemingWidget::showEnabledOnly(int state) {
    if (m_proxy)
        m_proxy->setActiveOnly(state != 0);
}

void ThemingWidget::addNewTheme() {
    if (!m_themingModel)
        return;
    // The dialog takes a non-const model, while this panel holds a const pointer, hence the cast.
    NewThemeDlg dialog(const_cast<ModelExplorerModel*>(m_explorerModel), this);
    if (RunDialog(dialog, "orv::NewThemeDlg") != QDialog::Accepted)
        return;
    const std::shared_ptr<ThemingItem> theme = dialog.createTheme();
    if (!theme)
        return;
    // The theme is switched on before it joins the model, so the row is enabled from the start and
    // is not hidden when the tree shows active themes only.
    theme->setEnabled(true);
    m_ui->bttUpdateAll->setEnabled(true);
    m_themingModel->addTheme(theme);
    // addTheme returns no row, so the new item is found by the theme's id. The model may have no
    // item for it, and then there is nothing to select.
    ThemingModelItem* item =
        m_themingModel->themeItem(static_cast<std::uint32_t>(theme->uniqueID()));
    if (!item)
        return;
    const QModelIndex shown = m2p(item->index());
    m_tree->setCurrentIndex(shown);
    m_tree->scrollTo(shown, QAbstractItemView::EnsureVisible);
}

// Removes the selected themes once the user agrees. With no theme row selected it returns before
// asking, which matters because the Delete key arrives here without passing through the button's
// enabled state.
void ThemingWidget::deleteTheme() {
    if (!m_themingModel)
        return;
    QModelIndexList indexes;
    selectedThemingModelIndices(indexes);
    // Ids are collected before the question and used after it. Rows may change while the box is
    // open, and each removal shifts the rows behind it: once row 1 is gone, the old row 2 is row
    // 1, and a stored index would hit the wrong theme.
    std::vector<std::uint32_t> ids;
    for (const QModelIndex& index : indexes)
        ids.push_back(index.data(ThemeIdRole).toUInt());
    if (ids.empty())
        return;
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Question;
    box.title = tr("Delete Themes").toStdWString();
    box.text = tr("Are you sure you want to delete the selected theme(s)?").toStdWString();
    box.buttons = UiPrompt::Yes | UiPrompt::No;
    box.defaultButton = UiPrompt::NoButton;
    box.parent = static_cast<QWidget*>(this);
    // Closing the box by any way other than Yes keeps the themes.
    if (UiPrompt::Ask(box) != UiPrompt::Yes)
        return;
    for (std::uint32_t id : ids)
        m_themingModel->removeThemeById(id);
}

// Copies the first selected theme through its configuration instead of its object, so the factory
// builds an independent theme. A theme called Roads gives Roads - Copy, switched off and with
// priority 0, whatever the original had.
void ThemingWidget::duplicateTheme() {
    QModelIndexList indexes;
    selectedThemingModelIndices(indexes);
    if (indexes.isEmpty())
        return;
    // The static cast holds because selectedThemingModelIndices lets through theme rows alone. The
    // model is not null here either, since without one the list would have been empty.
    auto* item = static_cast<ThemingModelItem*>(m_themingModel->itemFromIndex(indexes.first()));
    ThemingConfig config;
    item->getConfig(config);
    config.name = QObject::tr("%1 - Copy").arg(QString::fromStdWString(config.name)).toStdWString();
    config.priority = 0;
    config.enabled = false;
    const std::shared_ptr<ThemingItem> theme =
        ThemingFactory::Instance().Create(ModelCity::GetActiveCityDb(), config);
    if (!theme)
        return;
    m_themingModel->addTheme(theme);
    ThemingModelItem* added =
        m_themingModel->themeItem(static_cast<std::uint32_t>(theme->uniqueID()));
    // The class filter or the active-only box may hide the copy, which is switched off. It then
    // exists in the model, but there is no row in the tree to select or rename.
    const QModelIndex shown = added ? m2p(added->index()) : QModelIndex();
    if (!shown.isValid())
        return;
    m_tree->selectionModel()->select(shown, QItemSelectionModel::Select |
                                                QItemSelectionModel::Current |
                                                QItemSelectionModel::Rows);
    m_tree->scrollTo(shown);
    m_tree->setCurrentIndex(shown);
    // The copy's name is open for typing at once.
    m_tree->edit(shown);
}

// Checks that the theme still fits its data, lets the user change its configuration in the dialog,
// and applies the result to the live item or to a replacement. Leaving the dialog without
// accepting changes nothing in the theme.
void ThemingWidget::editTheme() {
    QModelIndexList indexes;
    selectedThemingModelIndices(indexes);
    if (indexes.isEmpty())
        return;
    const QModelIndex edited = indexes.first();
    auto* item = dynamic_cast<ThemingModelItem*>(m_themingModel->itemFromIndex(edited));
    if (!item)
        return;
    const int editedRow = edited.row();
    const int editedColumn = edited.column();
    const QModelIndex editedParent = edited.parent();
    // The id is read now because the index may be stale once a dialog has run; the row is looked
    // up again by this id when the changes are applied.
    const std::uint32_t id = edited.data(ThemeIdRole).toUInt();

    // This must precede bucketNumInvalid, which reports the outcome of the check.
    item->validateBucketNumber();
    ThemingConfig config;
    item->getConfig(config);
    if (item->bucketNumInvalid()) {
        // A positive count means that part of the range remains, so the user may go on with a
        // reduced range or cancel. A count of zero leaves nothing to edit, and removing the theme
        // is the one choice offered besides cancelling.
        if (config.bucketCount > 0) {
            UiPrompt::Message box;
            box.icon = UiPrompt::Icon::Warning;
            box.title = tr("Edit Theme").toStdWString();
            box.text = tr("This theme was defined with a larger range than currently "
                          "exists.<br>                                               Editing the "
                          "theme will reduce the range to match existing data.<br>              "
                          "                                 Is this ok?")
                           .toStdWString();
            box.buttons = UiPrompt::Ok | UiPrompt::Cancel;
            box.parent = static_cast<QWidget*>(this);
            if (UiPrompt::Ask(box) == UiPrompt::Cancel)
                return;
        } else {
            // A box of our own: its Ok button is relabelled, which a plain request cannot say.
            QMessageBox box(QMessageBox::Warning, tr("Edit Theme"),
                            tr("The data this theme was based on no longer exists.<br>          "
                               "                     Would you like to remove this theme?"),
                            QMessageBox::Ok | QMessageBox::Cancel);
            box.button(QMessageBox::Ok)->setText(tr("Remove"));
            // The result of a message box is the standard button that was pressed, so it can be
            // compared with Ok although the label reads differently. deleteTheme works on the
            // tree's selection and asks its own question before removing.
            if (RunDialog(box, "QMessageBox") == QMessageBox::Ok)
                deleteTheme();
            return;
        }
    }

    NewThemeDlg dialog(const_cast<ModelExplorerModel*>(m_explorerModel), this);
    // A configuration the dialog cannot take over ends the edit here, before anything has been
    // changed in the model.
    if (!dialog.initFromConfig(config)) {
        ORV_LOG_DEBUG("could not init theme editor from given theme cfg (name: "
                      << QString::fromStdWString(config.name).toStdString() << ")");
        return;
    }
    if (RunDialog(dialog, "orv::NewThemeDlg") == QDialog::Accepted) {
        ThemingConfig changed;
        dialog.getConfig(changed);
        // The dialog's wait processed events: the row may have gone meanwhile.
        ThemingModelItem* row = m_themingModel->themeItem(id);
        if (!row) {
            // Gone while the dialog ran: nothing is left to change.
        } else if (changed.type == config.type) {
            // With the type unchanged the existing item takes the new settings in place, so the
            // theme keeps its row and its id.
            row->configure(changed);
        } else {
            // A theme of another type cannot be made from the old object: it is removed and a new
            // one is created. If the factory returns nothing, the old theme is gone all the same.
            // Since a row was taken out and another added, the proxy is sorted again afterwards.
            m_themingModel->removeThemeById(id);
            if (const std::shared_ptr<ThemingItem> theme =
                    ThemingFactory::Instance().Create(ModelCity::GetActiveCityDb(), changed))
                m_themingModel->addTheme(theme);
            if (m_proxy)
                m_proxy->sort(0, Qt::AscendingOrder);
        }
    }
    m_tree->clearSelection();
    const QModelIndex again =
        m_proxy ? m_proxy->index(editedRow, editedColumn, m2p(editedParent)) : QModelIndex();
    if (again.isValid())
        m_tree->selectionModel()->select(again, QItemSelectionModel::Select |
                                                    QItemSelectionModel::Current |
                                                    QItemSelectionModel::Rows);
}

// Moves the selected theme one row up on screen by exchanging priorities with its neighbour,
// sorting again and selecting the row it has moved to. From row 3, the neighbour is row 2, and
// after the sort the theme stands in row 2.
void ThemingWidget::incPriority() {
    const QModelIndexList selected = selectedProxyIndexes();
    if (selected.isEmpty() || !m_themingModel || !m_proxy)
        return;
    const QModelIndex first = selected.first();
    const int row = first.row() - 1;
    const int column = first.column();
    // Sorting drops the proxy's mappings: only persistent indexes outlive it.
    const QPersistentModelIndex parent(first.parent());
    // For the topmost row this asks for row -1, which gives an invalid index, so the call ends
    // without a swap.
    const QModelIndex above = m_proxy->index(row, column, parent);
    if (!above.isValid())
        return;
    m_themingModel->swapPriorities(first, above);
    m_proxy->sort(0, Qt::AscendingOrder);
    m_ui->bttDown->setEnabled(true);
    // Set for the new position: a theme that has just reached row 0 cannot go higher, while Down
    // is possible because the exchanged neighbour is now below it.
    m_ui->bttUp->setEnabled(row > 0);
    m_tree->selectionModel()->setCurrentIndex(m_proxy->index(row, column, parent),
                                              QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
}

// The counterpart of incPriority, with the neighbour below. On the last row the index is invalid
// and nothing happens. The parent is again held in a persistent index, because it is used after
// the sort.
void ThemingWidget::decPriority() {
    const QModelIndexList selected = selectedProxyIndexes();
    if (selected.isEmpty() || !m_themingModel || !m_proxy)
        return;
    const QModelIndex first = selected.first();
    const int row = first.row() + 1;
    const int column = first.column();
    const QPersistentModelIndex parent(first.parent());
    const QModelIndex below = m_proxy->index(row, column, parent);
    if (!below.isValid())
        return;
    m_themingModel->swapPriorities(first, below);
    m_proxy->sort(0, Qt::AscendingOrder);
    m_ui->bttUp->setEnabled(true);
    // Down stays on while a further row follows. With 4 rows, moving from row 2 to row 3 asks for
    // row 4, which does not exist, so the button goes off.
    m_ui->bttDown->setEnabled(m_proxy->index(row + 1, column, parent).isValid());
    m_tree->selectionModel()->setCurrentIndex(m_proxy->index(row, column, parent),
                                              QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
}

void ThemingWidget::updateSelected() {
    QModelIndexList indexes;
    selectedThemingModelIndices(indexes);
    // Ids are gathered first because an update may change the model and leave the remaining
    // indexes stale. Without a model both lists are empty and the loop is not entered.
    std::vector<std::uint32_t> ids;
    for (const QModelIndex& index : indexes)
        ids.push_back(index.data(ThemeIdRole).toUInt());
    for (std::uint32_t id : ids)
        m_themingModel->updateTheme(id, true);
}

void ThemingWidget::updateAll() {
    if (m_themingModel)
        m_themingModel->updateAll();
}

// Asks for a file and hands the selected themes to the model for writing. The dialog starts in the
// user data folder, or with an empty folder when there is no application object.
void ThemingWidget::exportThemes() {
    if (!m_themingModel)
        return;
    QModelIndexList indexes;
    selectedThemingModelIndices(indexes);
    OrvApplication* app = OrvApplication::Instance();
    const QString folder = app ? app->GetUserDataPath() : QString();
    const QString xmlFilter = FileExtensionRegistry::QtNameFilter(FileExtensionRegistry::XML);
    const QString allFilter = FileExtensionRegistry::QtNameFilter(FileExtensionRegistry::ALL);

    // A dialog of our own: which filter the user left selected decides the extension.
    QFileDialog dialog(this, tr("Export selected themes"), folder,
                       xmlFilter + QStringLiteral(";;") + allFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectNameFilter(xmlFilter);
    if (RunDialog(dialog, "QFileDialog") != QDialog::Accepted)
        return;
    // value(0) gives an empty string when no file was chosen, where indexing an empty list would
    // be out of range.
    QString fileName = dialog.selectedFiles().value(0);
    if (fileName.isEmpty())
        return;
    // The extension is enforced only under the XML filter. Under the filter for all files the name
    // is kept exactly as the user typed it.
    if (dialog.selectedNameFilter() == xmlFilter) {
        const QString extension =
            FileExtensionRegistry::ExtRegistry().value(FileExtensionRegistry::XML).first;
        fileName = QString::fromStdWString(
            File::EnsureExtensionName(fileName.toStdWString(), extension.toStdWString(), true));
    }
    m_themingModel->exportThemes(indexes, fileName);
}

void ThemingWidget::importThemes() {
    if (!m_themingModel)
        return;
    OrvApplication* app = OrvApplication::Instance();
    const QString folder = app ? app->GetUserDataPath() : QString();
    const std::wstring path = UiPrompt::OpenFileName(
        tr("Import Themes").toStdWString(), folder.toStdWString(),
        tr("Xml Files (*.xml);;All Files (*.*)").toStdWString(), static_cast<QWidget*>(this));
    // An empty path means that no file was chosen.
    if (!path.empty())
        m_themingModel->importThemes(QString::fromStdWString(path));
}

void ThemingWidget::expandAll() {
    m_tree->expandAll();
}

void ThemingWidget::collapseAll() {
    m_tree->collapseAll();
}

void ThemingWidget::onTreeViewSelectionChanged(QModelIndexList) {
    refreshButtonStates();
}

void ThemingWidget::onDataChanged(QModelIndex, QModelIndex) {
    refreshButtonStates();
}

// A single new top-level row is a theme, and its first column is made to span the full width. The
// view needs the proxy's row: source row 5 may be shown as row 2 after sorting. Rows below a theme
// have a valid parent and are not spanned, and a filtered row has no place to span.
void ThemingWidget::onRowsInserted(QModelIndex parent, int first, int last) {
    if (!parent.isValid() && first == last && m_themingModel) {
        // The proxy has the row by now (it was connected first); it sits at its sorted place.
        const QModelIndex shown = m2p(m_themingModel->index(first, 0));
        if (shown.isValid())
            m_tree->setFirstColumnSpanned(shown.row(), QModelIndex(), true);
    }
    refreshButtonStates();
    updateFeatureClassFilter();
}

void ThemingWidget::onRowsRemoved(QModelIndex, int, int) {
    refreshButtonStates();
    // A removed theme may have been the last of its class, so the class list is rebuilt along with
    // the buttons.
    updateFeatureClassFilter();
}

// A change to a theme row can alter whether it passes the filter and where it sorts, so the proxy
// is told to evaluate both again. Changes to other rows are ignored, which spares that work.
// Invalidating drops the proxy's mappings, so no plain proxy index should be kept across a change
// to an item.
void ThemingWidget::onThemingItemChanged(QStandardItem* item) {
    if (IsThemeRow(item) && m_proxy)
        m_proxy->invalidate();
}

// Offers a new theme only if some themeable class has data. The search stops at the first class
// with a row; a class whose table is not found counts as empty. With no database or no connection
// the loop is not entered and the button goes off.
void ThemingWidget::onFeaturesChanged() {
    bool any = false;
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    fdo::Database* pooled = db ? db->GetPooledConnection() : nullptr;
    for (std::size_t i = 0; pooled && !any && i < m_featureClasses.size(); ++i) {
        const int index = db->PooledTableIndex(pooled, m_featureClasses[i]);
        fdo::Table* table = index >= 0 ? (*pooled)[index] : nullptr;
        // One row answers it: a count would read the whole table.
        any = table && !table->IsEmpty(nullptr);
    }
    m_ui->bttNewTheme->setEnabled(any);
}

} // namespace orv
