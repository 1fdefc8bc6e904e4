/*
 * Shows the import configurations of the active document as a tree grouped by feature or source
 * type, with a status filter, a details area and actions on the selection. m_configs, keyed by
 * tree item, links the view to the data: activating a document fills it, change notices from the
 * model adjust it, and repopulateTree rebuilds texts, groups and visibility from it. Accepted
 * notices restart a short timer, so a burst of them ends in one rebuild. Item texts are written
 * with the tree's signals blocked, which leaves itemChanged to report a user's rename.
 */
#include "DataSources/DataSourceExplorer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "Fdo/FdoConnectionString.h"
#include "featuredb/DbPool.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Import/DataImportConfig.h"
#include "svcoreapi/Import/DataProviderRegistry.h"
#include "svcoreapi/Import/FdoFileDataProvider.h"
#include "svcoreapi/Import/IDataProvider.h"
#include "svdata/Database.h"
#include "svdata/SchemaInfo.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Tools/ModelPlacementTool.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Widgets/DataMapping/MultiValueEditors.h"
#include "svframework/Widgets/Visibility/BLVManager.h"
#include "ui_DataSourceExplorer.h"

namespace orv {

namespace {

const char* const kFolderIcon = ":/Icons/Common/folder.ico";
const char* const kConfigIcon = ":/Icons/Common/file_based_fdo_connected.ico";
// Where a configuration item keeps its date of import, for ordering by date whatever the
// locale makes of the shown text.
constexpr int kDateRole = Qt::UserRole + 1;

// Made once: looking an image up by its path costs more than writing an item's texts.
const QIcon& FolderIcon() {
    // A static inside the function is built at the first call, when the application object exists;
    // a QIcon at namespace scope would be built before main.
    static const QIcon icon(QString::fromLatin1(kFolderIcon));
    return icon;
}
const QIcon& ConfigIcon() {
    static const QIcon icon(QString::fromLatin1(kConfigIcon));
    return icon;
}

// Why the files of a provider cannot be read on this system (the provider the system's FDO
// layer would need does not exist here); empty when they can.
QString UnreadableReason(const api::IDataProvider& provider) {
    // A provider that is not a file-based FDO provider has no installation to ask about, so it
    // gets an empty reason, the same answer as for an installed one.
    const auto* fdo = dynamic_cast<const api::FdoFileDataProvider*>(&provider);
    if (!fdo || fdo->isInstalled())
        return QString();
    return QCoreApplication::translate(
               "orv::DataSourceExplorer",
               "%1 files cannot be read here: the provider %2 does not exist on this system.")
        .arg(QString::fromWCharArray(provider.getFriendlyName()),
             QString::fromWCharArray(provider.getName()));
}

// Runs one of the panel's menus through the prompt service and triggers the chosen entry when
// the prompt only answered.
void RunDataSourceMenu(QMenu& menu, const QPoint& global) {
    // Set only if the menu itself fires during the prompt. It tells a menu that really ran, whose
    // action has already been triggered, from a prompt that merely returned a choice.
    QAction* picked = nullptr;
    QMetaObject::Connection c =
        QObject::connect(&menu, &QMenu::triggered, [&picked](QAction* action) { picked = action; });
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(&menu);
    request.className = "QMenu";
    request.x = global.x();
    request.y = global.y();
    const std::intptr_t chosen = UiPrompt::Current()->dialog(request);
    // The connection must end before this function does, because the lambda writes to the local
    // variable picked.
    QObject::disconnect(c);
    if (!picked && chosen) {
        auto* action = reinterpret_cast<QAction*>(chosen);
        // The returned number is only compared with the menu's own actions until it matches one;
        // isEnabled() dereferences it and therefore has to come second. A disabled entry is not
        // triggered.
        if (menu.actions().contains(action) && action->isEnabled())
            action->trigger();
    }
}

} // namespace

// ---- DataSourceTreeConfigItem ----

DataSourceExplorer::DataSourceTreeConfigItem::DataSourceTreeConfigItem()
    : QTreeWidgetItem(ConfigItemType) {}

DataSourceExplorer::DataSourceTreeConfigItem::~DataSourceTreeConfigItem() = default;

// Column 3 compares the stored dates and the other columns compare their text. By text "Fri May 3
// 2024" would come before "Mon Jan 8 2024"; by date January comes first. Without a tree, column 0
// is used.
bool DataSourceExplorer::DataSourceTreeConfigItem::operator<(const QTreeWidgetItem& other) const {
    const QTreeWidget* tree = treeWidget();
    const int column = tree ? tree->sortColumn() : 0;
    if (column == 3) {
        // An invalid (never imported) date orders before every valid one.
        const QDate mine = data(3, kDateRole).toDate();
        const QDate theirs = other.data(3, kDateRole).toDate();
        // Two invalid dates are equal in both directions, which sorting needs for a consistent
        // order.
        if (!mine.isValid() || !theirs.isValid())
            return !mine.isValid() && theirs.isValid();
        return mine < theirs;
    }
    return text(column) < other.text(column);
}

// ---- construction ----

QAction* DataSourceExplorer::makeAction(const char* name, const QString& text,
                                        const QString& toolTip, const char* icon) {
    // The panel as parent and the object name together let setActionEnabled find the action again
    // with findChild.
    auto* action = new QAction(QIcon(QString::fromLatin1(icon)), text, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!toolTip.isEmpty())
        action->setToolTip(toolTip);
    action->setIconVisibleInMenu(true);
    return action;
}

// The panel's actions, shared by its buttons and its menus.
struct DataSourceExplorer::PanelActions {
    QAction* configure = nullptr;
    QAction* refresh = nullptr;
    QAction* rename = nullptr;
    QAction* selectFeatures = nullptr;
    QAction* deleteFeatures = nullptr;
    QAction* remove = nullptr;
    QAction* baseLayers = nullptr;
    QAction* reconnect = nullptr;
    QAction* expandAll = nullptr;
    QAction* collapseAll = nullptr;
};

// The order of the steps matters. The combo boxes are filled before connectForm, because adding
// their first item changes the current index and would otherwise start a rebuild. The editors and
// actions must exist before a document is activated, since that ends in onTreeSelectionChanged,
// which uses both.
DataSourceExplorer::DataSourceExplorer(QWidget* parent)
    : QWidget(parent), m_form(std::make_shared<Ui::DataSourceExplorer>()) {
    if (OrvApplication* app = OrvApplication::Instance())
        m_lastFolder = app->GetUserDataSourcePath();
    m_form->setupUi(this);

    setUpFilterChoices();
    setUpTreeAndDetails();
    const PanelActions actions = makeActions();
    connectActions(actions);
    setUpMenus(actions);
    setUpAddFileMenu();
    connectForm();

    if (OrvApplication* app = OrvApplication::Instance()) {
        connect(app, &OrvApplication::DocumentActivated, this,
                &DataSourceExplorer::onDocumentActivated);
        // A document may already be active when the panel is created, and no signal will come for
        // it, so it is taken over by hand.
        onDocumentActivated(app->ActiveDocument());
    }

    m_placementTool = new ModelPlacementTool(this);
    connect(m_placementTool, &Tool::actionFinished, this, &DataSourceExplorer::onPlacingFinished);
    connect(m_placementTool, &Tool::actionCanceled, this, [this](Tool*) { onPlacingCanceled(); });
}

void DataSourceExplorer::setUpFilterChoices() {
    // The handlers read the number stored with an entry, not its position or its translated text.
    // These numbers are the values tested as m_groupBy and by statusShown, so they must change
    // together.
    m_form->comboGroupBy->addItem(tr("Feature Type"), 0);
    m_form->comboGroupBy->addItem(tr("Source Type"), 1);
    m_form->comboShowStatus->addItem(tr("All"), 0);
    m_form->comboShowStatus->addItem(tr("Configured"), 1);
    m_form->comboShowStatus->addItem(tr("Not Configured"), 2);
    m_form->comboShowStatus->addItem(tr("Imported"), 3);
    m_form->comboShowStatus->addItem(tr("Not Imported"), 4);
}

void DataSourceExplorer::setUpTreeAndDetails() {
    QTreeWidget* tree = m_form->treeDataSources;
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setColumnCount(4);
    // Neither a double click nor a key opens the cell editor; onRenameDataSourcesAction opens it
    // explicitly through editItem.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // Same order as the texts array in updateDetails, which pairs editor and text by index.
    ExtendedLineEdit* edits[6] = {m_form->editName,       m_form->editDescription,
                                  m_form->editSourceType, m_form->editConnectionString,
                                  m_form->editCoordSys,   m_form->editDateLoaded};
    for (int i = 0; i < 6; ++i)
        m_editors[i] = new MultiStringValue(edits[i], this);
}

// The names given here are the keys that onTreeSelectionChanged passes to setActionEnabled. A name
// changed in only one of the two places goes unnoticed: the lookup finds nothing and the action
// keeps its last state.
DataSourceExplorer::PanelActions DataSourceExplorer::makeActions() {
    PanelActions a;
    a.configure = makeAction("CONFIGURE", tr("Configure..."), tr("Configure data source"),
                             ":/Icons/Common/configureDataSource_32.png");
    a.refresh = makeAction("REFRESH", tr("Refresh..."), tr("Refresh data source"),
                           ":/Icons/Common/refresh_32.png");
    a.rename = makeAction("RENAME", tr("Rename"), tr("Rename data source"),
                          ":/Icons/Common/rename_32.png");
    a.selectFeatures =
        makeAction("SELECT_FEATURES", tr("Select Features"), tr("Select data source features"),
                   ":/Icons/Common/select_features_32.png");
    a.deleteFeatures =
        makeAction("DELETE_FEATURES", tr("Delete Features"), tr("Delete data source features"),
                   ":/Icons/Common/delete_features_32.png");
    a.remove = makeAction("REMOVE", tr("Remove"), tr("Remove data source"),
                          ":/Icons/Common/delete_32.png");
    a.baseLayers =
        makeAction("BASE_LAYER_MANAGMENT", tr("Base Layer Management..."),
                   tr("Manage base layer visibility"), ":/Icons/Common/base_layers_config_32.png");
    a.reconnect =
        makeAction("RECONNECT_ACTION", tr("Reconnect..."), tr("Manage paths of file data sources"),
                   ":/Icons/Import/ConnectFeatures_32x32.png");
    a.expandAll =
        makeAction("EXPAND_ALL", tr("Expand All"), QString(), ":/Icons/Common/expand_all_32.png");
    a.collapseAll = makeAction("COLLAPSE_ALL", tr("Collapse All"), QString(),
                               ":/Icons/Common/collapse_all_32.png");
    return a;
}

void DataSourceExplorer::connectActions(const PanelActions& a) {
    QTreeWidget* tree = m_form->treeDataSources;
    connect(a.configure, &QAction::triggered, this,
            &DataSourceExplorer::onConfigureDataSourcesAction);
    connect(a.refresh, &QAction::triggered, this, &DataSourceExplorer::onRefreshDataSourcesAction);
    connect(a.rename, &QAction::triggered, this, &DataSourceExplorer::onRenameDataSourcesAction);
    connect(a.selectFeatures, &QAction::triggered, this,
            &DataSourceExplorer::onSelectFeaturesAction);
    connect(a.deleteFeatures, &QAction::triggered, this,
            &DataSourceExplorer::onDeleteFeaturesAction);
    connect(a.remove, &QAction::triggered, this, &DataSourceExplorer::onRemoveDataSourcesAction);
    connect(a.baseLayers, &QAction::triggered, this,
            &DataSourceExplorer::onBaseLayerManagementAction);
    connect(a.reconnect, &QAction::triggered, this, &DataSourceExplorer::onReconnectAction);
    connect(a.expandAll, &QAction::triggered, tree, &QTreeWidget::expandAll);
    connect(a.collapseAll, &QAction::triggered, tree, &QTreeWidget::collapseAll);

    // With a default action, a button takes its text, icon, tool tip and enabled state from the
    // action, so enabling the action once updates the button and the menu entry together.
    m_form->btnConfigureDs->setDefaultAction(a.configure);
    m_form->btnRefreshDs->setDefaultAction(a.refresh);
    m_form->btnRemoveDs->setDefaultAction(a.remove);
    m_form->btnReconnect->setDefaultAction(a.reconnect);
    m_form->btnBaseLayerManagement->setDefaultAction(a.baseLayers);
    m_form->btnDeleteDsFeatures->setDefaultAction(a.deleteFeatures);
    m_form->btnSelectDsFeatures->setDefaultAction(a.selectFeatures);
    m_form->btnExpandAll->setDefaultAction(a.expandAll);
    m_form->btnCollapseAll->setDefaultAction(a.collapseAll);

    a.remove->setShortcut(QKeySequence(Qt::Key_Delete));
    // The Delete key works while the focus is in the panel or one of its children, not in the
    // whole window. For that the action must also be added to the panel itself, as done below.
    a.remove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a.remove);
}

// Both menus are built once and reuse the panel's actions, so their entries need no update before
// they are shown. onContextMenuRequested chooses between them.
void DataSourceExplorer::setUpMenus(const PanelActions& a) {
    QTreeWidget* tree = m_form->treeDataSources;
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this,
            &DataSourceExplorer::onContextMenuRequested);
    m_itemMenu = new QMenu(this);
    m_itemMenu->addAction(a.configure);
    m_itemMenu->addAction(a.refresh);
    m_itemMenu->addAction(a.remove);
    m_itemMenu->addAction(a.rename);
    m_itemMenu->addAction(a.reconnect);
    m_itemMenu->addSeparator();
    m_itemMenu->addAction(a.deleteFeatures);
    m_itemMenu->addAction(a.selectFeatures);
    m_itemMenu->addSeparator();
    m_itemMenu->addAction(a.expandAll);
    m_itemMenu->addAction(a.collapseAll);
    m_emptyAreaMenu = new QMenu(this);
    m_emptyAreaMenu->addAction(a.expandAll);
    m_emptyAreaMenu->addAction(a.collapseAll);
}

void DataSourceExplorer::setUpAddFileMenu() {
    // One entry per friendly name, in name order; a later provider of the same name wins.
    std::map<QString, std::shared_ptr<api::IDataProvider>> byName;
    // Without a core application the map stays empty and the menu is created without entries.
    if (api::CoreApplication* core = api::CoreApplication::Instance()) {
        std::vector<std::shared_ptr<api::IDataProvider>> providers;
        EnumerateIntoPushBackContainer<std::shared_ptr<api::IDataProvider>,
                                       std::vector<std::shared_ptr<api::IDataProvider>>>
            sink(&providers);
        core->getDataProviderRegistry().Enumerate(api::IDataProvider::FileSource, sink);
        for (const auto& provider : providers)
            if (provider)
                byName[QString::fromWCharArray(provider->getFriendlyName())] = provider;
    }
    m_addFileMenu = new QMenu(this);
    // QMenu does not show the tool tips of its actions by default; without this, the reason given
    // for a disabled entry would stay invisible.
    m_addFileMenu->setToolTipsVisible(true);
    for (const auto& entry : byName) {
        QAction* action = m_addFileMenu->addAction(
            QIcon(QStringLiteral(":/Icons/Common/AddFiles_32.png")), entry.first);
        const QString unreadable = UnreadableReason(*entry.second);
        if (!unreadable.isEmpty()) {
            action->setEnabled(false);
            action->setToolTip(unreadable);
        }
        // Links the entry to its provider and keeps the provider alive through the shared pointer.
        // The general action made below gets no entry in this map.
        m_providers.insert(action, entry.second);
    }
    // Until a type is chosen from the menu, the button's main part takes a file of any type
    // the program reads.
    m_addAnyFile = new QAction(QIcon(QStringLiteral(":/Icons/Common/AddFiles_32.png")),
                               m_form->btnAddFileDataSource->text(), this);
    // The button's own text and tool tip have to be read before setDefaultAction, which replaces
    // them with those of the action.
    m_addAnyFile->setToolTip(m_form->btnAddFileDataSource->toolTip());
    m_form->btnAddFileDataSource->setDefaultAction(m_addAnyFile);
    m_form->btnAddFileDataSource->setMenu(m_addFileMenu);
}

void DataSourceExplorer::connectForm() {
    QTreeWidget* tree = m_form->treeDataSources;
    connect(m_form->comboGroupBy, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &DataSourceExplorer::onGroupByIndexChanged);
    connect(m_form->comboShowStatus, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &DataSourceExplorer::onShowStatusIndexChanged);
    // triggered reports the chosen action, both for the button's main part and for an entry of its
    // menu, so one slot serves both. The database button has no menu and uses clicked.
    connect(m_form->btnAddFileDataSource, &QToolButton::triggered, this,
            &DataSourceExplorer::onAddFileAction);
    connect(m_form->btnAddDbDataSource, &QToolButton::clicked, this,
            &DataSourceExplorer::onAddDbDataSourceClicked);
    connect(tree, &QTreeWidget::itemSelectionChanged, this,
            &DataSourceExplorer::onTreeSelectionChanged);
    connect(tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { onItemDoubleClicked(item); });
    connect(tree, &QTreeWidget::itemChanged, this, &DataSourceExplorer::onItemChanged);
    connect(m_form->btnShowHideDetails, &QPushButton::clicked, this,
            &DataSourceExplorer::onShowHideDetailsClicked);
    // Each start() begins the 500 ms again, so the tree is rebuilt once, half a second after the
    // last change: notices at 0, 200 and 400 ms give one rebuild at about 900 ms.
    m_timer.setInterval(500);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&DataSourceExplorer::repopulateTree));
}

DataSourceExplorer::~DataSourceExplorer() = default;

// ---- document and model ----

void DataSourceExplorer::onDocumentActivated(OrvDocument* document) {
    // Activating the same document again does nothing. A null document still passes when a model
    // is held, so that a model whose document pointer has already become null is released as well.
    if (document == m_document.data() && (document || !m_model))
        return;
    if (m_model)
        disconnect(m_model.get(), &ModelCity::DataSourceChanged, this,
                   &DataSourceExplorer::onDataSourceChanged);
    // The old document must not hear of the new model's features.
    if (m_document)
        disconnect(this, &DataSourceExplorer::featureClassesChanged, m_document.data(),
                   &OrvDocument::FeaturesChanged);
    m_document = document;
    // A pending rebuild was meant for the old document's items; the full rebuild below replaces
    // it.
    m_timer.stop();
    // The map goes first: its keys are the items that clear() deletes, and a selection handler
    // running meanwhile must not find them here.
    m_configs.clear();
    m_form->treeDataSources->clear();
    QCoreApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (document) {
        m_model = document->City();
        if (m_model) {
            std::vector<ConfigPtr> configs;
            EnumerateIntoPushBackContainer<ConfigPtr, std::vector<ConfigPtr>> sink(&configs);
            m_model->getDataImportConfigs(sink);
            for (const ConfigPtr& config : configs)
                if (config)
                    addConfigItem(config);
            // Saves and removals on pool threads notify there; the tree is the GUI thread's.
            connect(m_model.get(), &ModelCity::DataSourceChanged, this,
                    &DataSourceExplorer::onDataSourceChanged, Qt::QueuedConnection);
        }
        connect(this, &DataSourceExplorer::featureClassesChanged, document,
                &OrvDocument::FeaturesChanged);
    } else {
        // Gives up the panel's share in the old model when no document is active.
        m_model.reset();
    }
    // The rebuild gives the new items their texts and groups. The selection handler is then called
    // directly, because the actions and details must be brought up to date even if the selection
    // did not change.
    repopulateTree(true);
    onTreeSelectionChanged();
    QApplication::restoreOverrideCursor();
}

// Only creates the row, at top level and without text, and records it in m_configs. The caller has
// to see that repopulateTree runs afterwards, at once or through the timer, to fill the row and
// move it into its group.
void DataSourceExplorer::addConfigItem(const ConfigPtr& config) {
    QTreeWidget* tree = m_form->treeDataSources;
    const bool blocked = tree->blockSignals(true);
    auto* item = new DataSourceTreeConfigItem;
    tree->addTopLevelItem(item);
    for (int column = 1; column < 4; ++column)
        item->setTextAlignment(column, Qt::AlignCenter);
    // Config rows are editable for renaming; the group rows made by groupItemFor are not.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    m_configs[item] = config;
    tree->blockSignals(blocked);
}

// Runs on the GUI thread through a queued connection, so the model may have moved on since the
// notice was sent. The current state is therefore fetched by id and not taken from the notice.
void DataSourceExplorer::onDataSourceChanged(qint64 id, int change) {
    if (change == api::CoreCityModel::Added) {
        // A configuration may already be listed when its notice arrives, for example if it was
        // saved before the document's list was read; a second row for the same id must not appear.
        for (const auto& entry : m_configs)
            if (entry.second->id == id)
                return;
        if (!m_model)
            return;
        // Null if the configuration has gone again in the meantime; then there is nothing to add.
        if (ConfigPtr config = m_model->getDataImportConfig(id)) {
            addConfigItem(config);
            m_timer.start();
        }
        return;
    }
    if (change == api::CoreCityModel::Removed || change == api::CoreCityModel::Modified) {
        auto found = m_configs.begin();
        for (; found != m_configs.end(); ++found)
            if (found->second->id == id)
                break;
        if (found == m_configs.end())
            return;
        ConfigPtr fresh = m_model ? m_model->getDataImportConfig(id) : ConfigPtr();
        // A modified configuration keeps its row and only gets the new object, so selection and
        // position survive. If the model no longer returns it, the notice is treated like a
        // removal.
        if (fresh && change == api::CoreCityModel::Modified) {
            found->second = fresh;
        } else {
            QTreeWidgetItem* item = found->first;
            // The entry is erased before its item is deleted, because deleting a selected row can
            // run the selection handler, which looks items up in m_configs. The item's destructor
            // takes it out of the tree.
            m_configs.erase(found);
            delete item;
        }
        m_timer.start();
        return;
    }
    ORV_LOG_ERROR("DataSourceExplorer::onDataSourceChanged(): Invalid change type.");
}

// ---- tree ----

QString DataSourceExplorer::maskConnectionPasswords(const QString& connection) {
    // Used wherever a connection string reaches the screen: as a row's name when it has none, and
    // in the details. The local string keeps the buffer behind c_str() alive during the call.
    const std::wstring text = connection.toStdWString();
    return QString::fromStdWString(FdoConnectionString::Mask(text.c_str()));
}

QString DataSourceExplorer::dateLoadedText(const api::DataImportConfig& config) {
    const wchar_t* date = config.getDateOfImport();
    if (!date)
        return QString();
    // A text that does not parse gives an invalid date, whose toString() is empty, so it shows the
    // same as a missing date.
    const QDateTime when = QDateTime::fromString(QString::fromWCharArray(date), Qt::ISODate);
    return when.date().toString(Qt::TextDate);
}

QString DataSourceExplorer::sourceTypeText(const api::DataImportConfig& config) const {
    return QCoreApplication::translate("DataImportConfig", config.sourceTypeName());
}

// The text is also the group's key when grouping by feature type, so configurations without a
// class share one group. The schema's display name is preferred; without a database or a display
// name the class name itself is used.
QString DataSourceExplorer::featureTypeText(const api::DataImportConfig& config) const {
    if (config.targetClassName.empty())
        return tr("<No Feature Type>");
    std::wstring shown;
    if (Database* db = config.db())
        shown = db->GetSchemaInfo().displayName(config.targetClassName);
    return QString::fromStdWString(shown.empty() ? config.targetClassName : shown);
}

// Writes the four columns of one row. Signals are blocked because setText would otherwise reach
// onItemChanged, which would take the text for a rename and save it.
void DataSourceExplorer::updateConfigItem(QTreeWidgetItem* item,
                                          const api::DataImportConfig& config) const {
    QTreeWidget* tree = m_form->treeDataSources;
    const bool blocked = tree->blockSignals(true);
    const QString name = QString::fromStdWString(config.name);
    item->setText(0, name.isEmpty()
                         ? maskConnectionPasswords(QString::fromStdWString(config.connectionString))
                         : name);
    // Shows the property that the tree is not grouped by, since the group's row already names the
    // other one. The header label in repopulateTree follows the same test.
    item->setText(1, m_groupBy == 1 ? featureTypeText(config) : sourceTypeText(config));
    // Imported takes precedence: an imported configuration shows as such even if isComplete() is
    // now false.
    item->setText(2, config.hasBeenImported()
                         ? tr("Imported")
                         : (config.isComplete() ? tr("Configured") : tr("Not Configured")));
    const wchar_t* date = config.getDateOfImport();
    QDate day;
    if (date)
        day = QDateTime::fromString(QString::fromWCharArray(date), Qt::ISODate).date();
    item->setText(3, day.isValid() ? day.toString(Qt::TextDate) : QString());
    // The sort key for operator<. It is written even when invalid, so that a row which loses its
    // date does not keep the old one.
    item->setData(3, kDateRole, day);
    item->setIcon(0, ConfigIcon());
    tree->blockSignals(blocked);
}

// Finds the group by its shown text or creates it, expanded. The type test keeps a config row
// still waiting at top level from being taken for a group of the same name.
QTreeWidgetItem* DataSourceExplorer::groupItemFor(const QString& name) {
    QTreeWidget* tree = m_form->treeDataSources;
    QTreeWidgetItem* group = nullptr;
    for (int i = 0; i < tree->topLevelItemCount() && !group; ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->type() != ConfigItemType && item->text(0) == name)
            group = item;
    }
    if (!group) {
        group = new QTreeWidgetItem(QStringList(name), GroupItemType);
        group->setIcon(0, FolderIcon());
        tree->addTopLevelItem(group);
        group->setExpanded(true);
    }
    group->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    // A group hidden by an earlier filter is shown again here; the last pass of repopulateTree
    // hides it if none of its rows is visible.
    group->setHidden(false);
    return group;
}

// Filter 1 also lets imported configurations through, so 1 and 2 are exact opposites, as are 3 and
// 4. One that is imported but incomplete passes 1 and 3 and fails 2 and 4.
bool DataSourceExplorer::statusShown(const api::DataImportConfig& config) const {
    switch (m_statusFilter) {
    case 1:
        return config.hasBeenImported() || config.isComplete();
    case 2:
        return !config.hasBeenImported() && !config.isComplete();
    case 3:
        return config.hasBeenImported();
    case 4:
        return !config.hasBeenImported();
    default:
        return true;
    }
}

void DataSourceExplorer::repopulateTree() {
    repopulateTree(false);
}

// Every config row is refreshed, taken out and put under the group that fits the current grouping;
// groups left empty are then deleted. The items themselves are reused, so the keys of m_configs
// stay valid. renewHeaders is needed when the grouping changes, because column 1 then has another
// meaning.
void DataSourceExplorer::repopulateTree(bool renewHeaders) {
    QTreeWidget* tree = m_form->treeDataSources;
    if (renewHeaders)
        tree->setHeaderLabels({tr("Name"), m_groupBy == 1 ? tr("Feature Type") : tr("Source Type"),
                               tr("Status"), tr("Date Loaded")});
    // Moving items would report each selection change; the selection is put back as it was
    // and announced once at the end.
    const bool blocked = tree->blockSignals(true);
    const QList<QTreeWidgetItem*> selectedBefore = tree->selectedItems();
    std::set<QTreeWidgetItem*> wasSelected(selectedBefore.begin(), selectedBefore.end());
    const bool sorting = tree->isSortingEnabled();
    // With sorting on, rows could move on every text change. Turning it back on below sorts once,
    // when all rows are in place.
    tree->setSortingEnabled(false);
    for (const auto& entry : m_configs) {
        QTreeWidgetItem* item = entry.first;
        const api::DataImportConfig& config = *entry.second;
        updateConfigItem(item, config);
        QTreeWidgetItem* former = item->parent();
        // An item can have only one parent, so it must leave its old place before addChild. Rows
        // fresh from addConfigItem have no parent yet and are taken from the top level.
        if (former)
            former->removeChild(item);
        else
            tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
        QTreeWidgetItem* group =
            groupItemFor(m_groupBy == 1 ? sourceTypeText(config) : featureTypeText(config));
        group->addChild(item);
        // Expands only when the row has moved to another group, so a group the user collapsed
        // stays collapsed through an ordinary refresh.
        if (group != former)
            group->setExpanded(true);
        item->setHidden(!statusShown(config));
        // Taking an item out of the tree deselected it.
        if (wasSelected.count(item))
            item->setSelected(true);
    }
    // Runs backwards because deleting a group shifts the indexes after it. By now each config row
    // sits under a group, so a top-level item without children is an emptied group.
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        if (top->childCount() == 0) {
            delete top;
            continue;
        }
        bool allHidden = true;
        for (int c = 0; c < top->childCount() && allHidden; ++c)
            allHidden = top->child(c)->isHidden();
        top->setHidden(allHidden);
    }
    tree->setSortingEnabled(sorting);
    for (int column = 0; column < 4; ++column)
        tree->resizeColumnToContents(column);
    tree->blockSignals(blocked);
    // No report if the caller had already blocked the signals. selectedBefore may hold groups
    // deleted above, so its pointers are compared but must not be dereferenced.
    if (!blocked && tree->selectedItems() != selectedBefore)
        onTreeSelectionChanged();
}

// Resolves the selection to configuration rows: a selected group stands for its children. With a
// group and one of its two rows selected, the result is both rows, each once.
QList<QTreeWidgetItem*> DataSourceExplorer::selectedConfigItems() const {
    QList<QTreeWidgetItem*> result;
    std::set<QTreeWidgetItem*> seen;
    const auto take = [&](QTreeWidgetItem* item) {
        // Each returned item is a key of m_configs, which is why callers can use at() without a
        // check. The set rejects a row reached both directly and through its group.
        if (m_configs.count(item) && seen.insert(item).second)
            result.append(item);
    };
    for (QTreeWidgetItem* item : m_form->treeDataSources->selectedItems()) {
        if (item->type() == ConfigItemType)
            take(item);
        else
            for (int c = 0; c < item->childCount(); ++c)
                take(item->child(c));
    }
    return result;
}

// Returns null for a group row or an unknown item.
DataSourceExplorer::ConfigPtr DataSourceExplorer::configOf(QTreeWidgetItem* item) const {
    auto found = m_configs.find(item);
    return found == m_configs.end() ? ConfigPtr() : found->second;
}

void DataSourceExplorer::setActionEnabled(const char* name, bool enabled) {
    if (auto* action = findChild<QAction*>(QString::fromLatin1(name)))
        action->setEnabled(enabled);
}

void DataSourceExplorer::onTreeSelectionChanged() {
    const QList<QTreeWidgetItem*> items = selectedConfigItems();
    // Both flags start false for an empty selection; otherwise the loop would leave them true with
    // nothing selected.
    bool complete = !items.isEmpty();
    bool fileBased = !items.isEmpty();
    for (QTreeWidgetItem* item : items) {
        const ConfigPtr& config = m_configs.at(item);
        complete = complete && config->isComplete();
        fileBased = fileBased && config->isFileBased();
    }
    // While a task runs, the operations stay off: a second one would reach the same
    // configurations from another thread.
    const bool idle = !m_busy;
    // Configuring and removing need a selection, renaming exactly one row. The operations on
    // features and the refresh need every selected configuration complete, and reconnecting needs
    // all of them file-based: one unsuitable row turns the action off.
    setActionEnabled("CONFIGURE", idle && !items.isEmpty());
    setActionEnabled("REMOVE", idle && !items.isEmpty());
    setActionEnabled("RENAME", idle && items.size() == 1);
    setActionEnabled("REFRESH", idle && complete);
    setActionEnabled("DELETE_FEATURES", idle && complete);
    setActionEnabled("SELECT_FEATURES", idle && complete);
    setActionEnabled("RECONNECT_ACTION", idle && fileBased);
    m_form->btnAddFileDataSource->setEnabled(idle);
    m_form->btnAddDbDataSource->setEnabled(idle);
    updateDetails(items);
}

// The editors are emptied first and then given the text of each selected configuration in turn, so
// with nothing selected they stay reset. The items must be keys of m_configs, as
// selectedConfigItems() delivers them.
void DataSourceExplorer::updateDetails(const QList<QTreeWidgetItem*>& items) {
    for (MultiStringValue* editor : m_editors)
        editor->reset();
    for (QTreeWidgetItem* item : items) {
        const api::DataImportConfig& config = *m_configs.at(item);
        // Stays in place when the configuration has no source coordinate system; otherwise code
        // and description are shown, as in "code (description)".
        QString cs = QStringLiteral("N/A");
        if (const std::shared_ptr<SRSCoordSys>& system = config.srcCS())
            cs = QString::fromStdWString(system->GetCode()) + QStringLiteral(" (") +
                 QString::fromStdWString(system->GetDescription()) + QStringLiteral(")");
        const QString texts[6] = {
            QString::fromStdWString(config.name),
            QString::fromStdWString(config.description),
            sourceTypeText(config),
            maskConnectionPasswords(QString::fromStdWString(config.connectionString)),
            cs,
            dateLoadedText(config)};
        for (int i = 0; i < 6; ++i)
            m_editors[i]->setReadOnly(texts[i].toStdWString().c_str());
    }
}

void DataSourceExplorer::selectDataSources(const std::set<qint64>& ids) {
    // A waiting rebuild is done now, so that rows just added have their text and group before they
    // are selected. Stopping the timer avoids a second rebuild.
    if (m_timer.isActive()) {
        m_timer.stop();
        repopulateTree(false);
    }
    // Replaces the selection: rows whose id is not in the set are deselected. Ids without a row
    // are ignored.
    for (const auto& entry : m_configs)
        entry.first->setSelected(ids.count(entry.second->id) > 0);
}

void DataSourceExplorer::onGroupByIndexChanged(int index) {
    m_groupBy = m_form->comboGroupBy->itemData(index).toInt();
    // The headers are renewed because the title of column 1 depends on the grouping.
    repopulateTree(true);
}

void DataSourceExplorer::onShowStatusIndexChanged(int index) {
    m_statusFilter = m_form->comboShowStatus->itemData(index).toInt();
    repopulateTree(true);
}

void DataSourceExplorer::onRenameDataSourcesAction() {
    // Checked here as well as through the action's enabled state, so a call that does not come
    // from the action is also refused during a task.
    if (m_busy)
        return;
    const QList<QTreeWidgetItem*> items = selectedConfigItems();
    if (items.size() == 1)
        m_form->treeDataSources->editItem(items.front(), 0);
}

// Ends the rename begun by onRenameDataSourcesAction: the edited text becomes the configuration's
// name and is saved. Group rows and columns other than the name are ignored.
void DataSourceExplorer::onItemChanged(QTreeWidgetItem* item, int column) {
    if (m_busy || !item || item->type() != ConfigItemType || column != 0)
        return;
    auto found = m_configs.find(item);
    if (found == m_configs.end())
        return;
    found->second->name = item->text(0).toStdWString();
    found->second->save();
}

void DataSourceExplorer::onSelectFeaturesAction() {
    OrvApplication* app = OrvApplication::Instance();
    OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    if (!document)
        return;
    std::shared_ptr<SelectionSet> selection = document->GetSelectionSet();
    if (!selection)
        return;
    // The old selection is dropped first, so afterwards only features added by the chosen
    // configurations are selected; with none chosen, the selection ends up empty.
    selection->clear(-1);
    for (QTreeWidgetItem* item : selectedConfigItems())
        m_configs.at(item)->addFeaturesTo(selection.get());
}

void DataSourceExplorer::onUnselectFeaturesAction() {
    OrvApplication* app = OrvApplication::Instance();
    OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    if (!document)
        return;
    if (std::shared_ptr<SelectionSet> selection = document->GetSelectionSet())
        selection->clear(-1);
}

void DataSourceExplorer::onBaseLayerManagementAction() {
    // Lives on the stack and is destroyed on return, so the prompt may use the widget only during
    // the call.
    BLVManager manager(this);
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(&manager);
    request.className = "orv::BLVManager";
    UiPrompt::Current()->dialog(request);
}

void DataSourceExplorer::onItemDoubleClicked(QTreeWidgetItem* item) {
    if (m_busy || !item || !m_configs.count(item))
        return;
    // The configure slot takes no item, so the clicked row is made the sole selection before it
    // runs. Group rows were turned away above because they are not in m_configs.
    m_form->treeDataSources->clearSelection();
    item->setSelected(true);
    onConfigureDataSourcesAction();
}

void DataSourceExplorer::onContextMenuRequested(const QPoint& position) {
    QTreeWidget* tree = m_form->treeDataSources;
    // The position is relative to the tree's viewport, not to the tree with its header, and has to
    // be converted from there for the menu to open at the pointer.
    const QPoint global = tree->viewport()->mapToGlobal(position);
    if (!tree->itemAt(position)) {
        RunDataSourceMenu(*m_emptyAreaMenu, global);
        return;
    }
    // A click on a row opens the full menu only if the selection contains a configuration. Which
    // entries are enabled was already decided by onTreeSelectionChanged.
    if (!selectedConfigItems().isEmpty())
        RunDataSourceMenu(*m_itemMenu, global);
}

void DataSourceExplorer::onShowHideDetailsClicked() {
    // The button names what the next click will do, so its text is the opposite of the state just
    // reached. The flag has to be flipped with every change.
    if (m_detailsShown) {
        m_form->groupDataSourceDetails->hide();
        m_form->btnShowHideDetails->setText(tr("Show Details"));
    } else {
        m_form->groupDataSourceDetails->show();
        m_form->btnShowHideDetails->setText(tr("Hide Details"));
    }
    m_detailsShown = !m_detailsShown;
}

void DataSourceExplorer::hideEvent(QHideEvent* event) {
    // While the panel is hidden, the pool need not hold idle database connections open; only the
    // free ones are closed.
    fdo::DbPool::CloseAllFreeConnections();
    QWidget::hideEvent(event);
}

} // namespace orv
