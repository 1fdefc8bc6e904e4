#include "svframework/Content/ContentBrowser.h"

#include <algorithm>
#include <memory>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QSize>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QWidgetAction>

#include "Content/ContentViewModel.h"
#include "svcore/images/Color4B.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcore/text/StringUtils.h"
#include "svframework/Content/ContentColumnView.h"
#include "svframework/Content/ContentListView.h"
#include "svframework/Content/ContentModelSortFilter.h"
#include "svframework/Content/ContentTreeView.h"
#include "svframework/OrvApplication.h"
#include "svframework/Utils/ColorConversion.h"
#include "svframework/Utils/CursorOverride.h"
#include "svframework/Widgets/AddressBar.h"
#include "svframework/Widgets/ButtonSlider.h"
#include "svframework/Widgets/QuickSearchWidget.h"
#include "townweave/content/Content.h"
#include "townweave/content/ContentManager.h"
#include "townweave/content/ContentTypes.h"
#include "townweave/content/IContentManager.h"
#include "townweave/content/LegacyAPIWrapper.h"
#include "ui_ContentBrowser.h"

namespace orv {

namespace {

constexpr int kBrowserFavoriteColumn = 1;

QString BrowserTr(const char* text) {
    return QCoreApplication::translate("ContentBrowser", text);
}

// The filter and search-type names, translated once per process.
struct BrowserTexts {
    QString all = BrowserTr("All");
    QString styles = BrowserTr("Styles");
    QString textures = BrowserTr("Textures");
    QString colors = BrowserTr("Colors");
    QString models = BrowserTr("Models");
    QString favorites = BrowserTr("Favorites");
    QString inUse = BrowserTr("In-Use in Model");
    QString libraries = BrowserTr("Libraries");
    QString literal = BrowserTr("Literal");
    QString wildcard = BrowserTr("Wildcard");
    QString regularExpression = BrowserTr("Regular Expression");
};

const BrowserTexts& BrowserTextSet() {
    static const BrowserTexts texts;
    return texts;
}

std::uint32_t ShowBrowserBox(UiPrompt::Icon icon, const QString& title, const QString& text,
                             std::uint32_t buttons, QWidget* parent) {
    UiPrompt::Message box;
    box.icon = icon;
    box.title = title.toStdWString();
    box.text = text.toStdWString();
    box.buttons = buttons;
    box.parent = parent;
    return UiPrompt::Ask(box);
}

void ShowBrowserError(const char* text, QWidget* parent) {
    ShowBrowserBox(UiPrompt::Icon::Warning, BrowserTr("Error"), BrowserTr(text), UiPrompt::Ok,
                   parent);
}

QAction* AddBrowserMenuEntry(QMenu* menu, const char* text, const char* statusTip) {
    QAction* action = menu->addAction(BrowserTr(text));
    action->setStatusTip(BrowserTr(statusTip));
    return action;
}

} // namespace

ContentBrowser::ContentBrowser(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ContentBrowser>()) {
    ui->setupUi(this);
    setupUi();
    setContentFilter(ContentModel::AllFilter);
    setContentViewStyle(TreeStyle);
    bindToApplication(true);
    usingDocumentContentModel = true;
    boundDocument = nullptr;
    followActiveDocument();
}

ContentBrowser::~ContentBrowser() {
    setContentModel(nullptr);
    if (usingDocumentContentModel)
        unbindFromDocuments();
    // Each model unregisters itself from its library, so the models go first.
    delete legacyContentModel;
    legacyContentModel = nullptr;
    delete testContentModel;
    testContentModel = nullptr;
    delete legacyContentManager;
    legacyContentManager = nullptr;
    delete testContentManager;
    testContentManager = nullptr;
}

void ContentBrowser::setupUi() {
    const BrowserTexts& texts = BrowserTextSet();
    QComboBox* filter = ui->comboBoxContentFilter;
    filter->addItem(texts.all, int(ContentModel::AllFilter));
    filter->addItem(texts.styles, int(ContentModel::StylesFilter));
    filter->addItem(texts.textures, int(ContentModel::TexturesFilter));
    filter->addItem(texts.colors, int(ContentModel::ColorsFilter));
    filter->addItem(texts.models, int(ContentModel::ModelsFilter));
    filter->insertSeparator(filter->count());
    filter->addItem(QIcon(QStringLiteral(":/Icons/Common/star_16x16.png")), texts.favorites,
                    int(ContentModel::FavoritesFilter));
    filter->addItem(style()->standardIcon(QStyle::SP_DirIcon), texts.inUse,
                    int(ContentModel::InUseFilter));
    connect(filter, QOverload<int>::of(&QComboBox::activated), this,
            &ContentBrowser::contentFilterChanged);

    quickSearchWidget = new QuickSearchWidget;
    quickSearchWidget->addSearchType(texts.literal);
    quickSearchWidget->addSearchType(texts.wildcard);
    quickSearchWidget->addSearchType(texts.regularExpression);
    quickSearchWidget->setActiveSearchType(texts.literal);
    ui->horizontalLayoutSearchPlaceHolder->addWidget(quickSearchWidget);
    connect(quickSearchWidget,
            QOverload<const QString&, const QString&>::of(&QuickSearchWidget::search), this,
            &ContentBrowser::quickSearch);
    connect(quickSearchWidget, &QuickSearchWidget::searchTypeChanged, this,
            &ContentBrowser::quickSearchTypeChanged);

    addressBar = new AddressBar(this);
    addressBar->setIncludeRole(ContentModel::IsLibraryRole);
    addressBar->hide();
    connect(addressBar, &AddressBar::itemChanged, this, &ContentBrowser::addressBarChanged);
    ui->verticalLayoutContentBrowser->insertWidget(1, addressBar);

    ui->toolButtonToParent->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    ui->toolButtonToParent->hide();
    connect(ui->toolButtonToParent, &QToolButton::clicked, this, &ContentBrowser::clickedToParent);

    auto* newMenu = new QMenu(BrowserTr("New"), this);
    connect(AddBrowserMenuEntry(newMenu, "&Library", "Create a new, empty Library"),
            &QAction::triggered, this, &ContentBrowser::newLibrary);
    QMenu* styleMenu = newMenu->addMenu(BrowserTr("&Style"));
    connect(AddBrowserMenuEntry(styleMenu, "Barrier", "Create a new Barrier style"),
            &QAction::triggered, this, &ContentBrowser::newStyleBarrier);
    connect(AddBrowserMenuEntry(styleMenu, "Coverage", "Create a new Coverage style"),
            &QAction::triggered, this, &ContentBrowser::newStyleCoverage);
    connect(AddBrowserMenuEntry(styleMenu, "Facade", "Create a new Facade style"),
            &QAction::triggered, this, &ContentBrowser::newStyleFacade);
    connect(AddBrowserMenuEntry(styleMenu, "Pipe Connector", "Create a new Pipe Connector style"),
            &QAction::triggered, this, &ContentBrowser::newStylePipeConnector);
    connect(AddBrowserMenuEntry(styleMenu, "Pipeline", "Create a new Pipeline style"),
            &QAction::triggered, this, &ContentBrowser::newStylePipeline);
    connect(AddBrowserMenuEntry(styleMenu, "Railway", "Create a new Railway style"),
            &QAction::triggered, this, &ContentBrowser::newStyleRailway);
    connect(AddBrowserMenuEntry(styleMenu, "Road", "Create a new Road style"), &QAction::triggered,
            this, &ContentBrowser::newStyleStreet);
    connect(AddBrowserMenuEntry(newMenu, "&Texture", "Create a new Texture"), &QAction::triggered,
            this, &ContentBrowser::newTexture);
    connect(AddBrowserMenuEntry(newMenu, "&Color", "Create a new Color"), &QAction::triggered, this,
            &ContentBrowser::newColor);
    connect(AddBrowserMenuEntry(newMenu, "&Model", "Add a Model"), &QAction::triggered, this,
            &ContentBrowser::newModel);
    ui->toolButtonNew->setMenu(newMenu);
    ui->toolButtonNew->setEnabled(false);
    connect(ui->toolButtonNew, &QToolButton::clicked, this, &ContentBrowser::clickedNewButton);

    auto* manageMenu = new QMenu(BrowserTr("Manage"), this);
    actionCut = AddBrowserMenuEntry(manageMenu, "Cu&t", "Cuts the selected items to the clipboard");
    actionCopy =
        AddBrowserMenuEntry(manageMenu, "&Copy", "Copies the selected items to the clipboard");
    actionPaste = AddBrowserMenuEntry(manageMenu, "&Paste", "Pastes the items in the clipboard");
    actionDelete = AddBrowserMenuEntry(manageMenu, "&Delete", "Deletes the selected items");
    actionRename = AddBrowserMenuEntry(manageMenu, "Rename", "Renames the selected item");
    manageMenu->addSeparator();
    actionImportLibrary = AddBrowserMenuEntry(manageMenu, "Import Library...",
                                              "Imports a library into the current library");
    actionExportLibrary = AddBrowserMenuEntry(manageMenu, "Export Library...", "Exports a library");
    manageMenu->addSeparator();
    actionProperties =
        AddBrowserMenuEntry(manageMenu, "Properties...", "Display the property editor of an item");
    manageMenu->addSeparator();
    QMenu* testingMenu = manageMenu->addMenu(BrowserTr("Testing"));
    QAction* legacy = AddBrowserMenuEntry(testingMenu, "Legacy (r/o) Content Manager",
                                          "View legacy content manager");
    QAction* test =
        AddBrowserMenuEntry(testingMenu, "Test (r/w) Content Manager", "View test content manager");
    connect(actionCut, &QAction::triggered, this, &ContentBrowser::editCut);
    connect(actionCopy, &QAction::triggered, this, &ContentBrowser::editCopy);
    connect(actionPaste, &QAction::triggered, this, &ContentBrowser::editPaste);
    connect(actionDelete, &QAction::triggered, this, &ContentBrowser::editDelete);
    connect(actionRename, &QAction::triggered, this, &ContentBrowser::editRename);
    connect(actionImportLibrary, &QAction::triggered, this, &ContentBrowser::importLibrary);
    connect(actionExportLibrary, &QAction::triggered, this, &ContentBrowser::exportLibrary);
    connect(actionProperties, &QAction::triggered, this, &ContentBrowser::editProperties);
    connect(legacy, &QAction::triggered, this, &ContentBrowser::viewLegacyContentManager);
    connect(test, &QAction::triggered, this, &ContentBrowser::viewTestContentManager);
    ui->toolButtonManage->setMenu(manageMenu);
    connect(ui->toolButtonManage, &QToolButton::clicked, this,
            &ContentBrowser::clickedManageButton);
    connect(manageMenu, &QMenu::aboutToShow, this, &ContentBrowser::updateManageMenu);

    viewSlider = new ButtonSlider;
    const QIcon listIcon = style()->standardIcon(QStyle::SP_FileDialogListView);
    viewSlider->addButton(ButtonSlider::InterpolatedButton, 1, BrowserTr("Large Icons"), 128,
                          listIcon);
    viewSlider->addButton(ButtonSlider::InterpolatedButton, 2, BrowserTr("Medium Icons"), 64,
                          listIcon);
    viewSlider->addButton(ButtonSlider::InterpolatedButton, 3, BrowserTr("Small Icons"), 32,
                          listIcon);
    viewSlider->addButton(ButtonSlider::FixedButton, 4, BrowserTr("List"), -1, listIcon);
    viewSlider->addButton(ButtonSlider::FixedButton, 5, BrowserTr("Details"), -2,
                          style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    viewSlider->addButton(ButtonSlider::FixedButton, 6, BrowserTr("Tree"), -3,
                          style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_viewMenu = new QMenu(this);
    auto* sliderAction = new QWidgetAction(m_viewMenu);
    sliderAction->setDefaultWidget(viewSlider);
    m_viewMenu->addAction(sliderAction);
    ui->toolButtonView->setMenu(m_viewMenu);
    connect(ui->toolButtonView, &QToolButton::clicked, this, &ContentBrowser::clickedViewButton);
    connect(m_viewMenu, &QMenu::aboutToShow, this, &ContentBrowser::updateViewMenu);
    connect(viewSlider, &ButtonSlider::buttonClicked, m_viewMenu, &QMenu::close);
    connect(viewSlider, &ButtonSlider::sliderReleased, m_viewMenu, &QMenu::close);
    connect(viewSlider, &ButtonSlider::valueChanged, this, &ContentBrowser::viewStyleChanged);

    treeView = new ContentTreeView;
    columnView = new ContentColumnView;
    listView = new ContentListView;
    connect(treeView, &QAbstractItemView::activated, this, &ContentBrowser::activatedItem);
    connect(columnView, &QAbstractItemView::activated, this, &ContentBrowser::activatedItem);
    connect(listView, &QAbstractItemView::activated, this, &ContentBrowser::activatedItem);
    ui->stackedWidgetContent->addWidget(treeView);
    ui->stackedWidgetContent->addWidget(columnView);
    ui->stackedWidgetContent->addWidget(listView);

    ui->splitterMain->setStretchFactor(0, 1);
    ui->splitterMain->setSizes({1024, 64});
    ui->listWidgetMRU->resize(ui->listWidgetMRU->width(), 64);
}

void ContentBrowser::bindToApplication(bool on) {
    OrvApplication* application = OrvApplication::Instance();
    if (!application)
        return;
    if (on) {
        connect(application, &OrvApplication::DocumentActivated, this,
                &ContentBrowser::documentActivated, Qt::UniqueConnection);
        connect(application, &OrvApplication::DocumentWillBeClosed, this,
                &ContentBrowser::documentWillBeClosed, Qt::UniqueConnection);
    } else {
        disconnect(application, &OrvApplication::DocumentActivated, this,
                   &ContentBrowser::documentActivated);
        disconnect(application, &OrvApplication::DocumentWillBeClosed, this,
                   &ContentBrowser::documentWillBeClosed);
    }
}

void ContentBrowser::unbindFromDocuments() {
    bindToApplication(false);
    usingDocumentContentModel = false;
    boundDocument = nullptr;
}

void ContentBrowser::followActiveDocument() {
    OrvApplication* application = OrvApplication::Instance();
    if (!application)
        return;
    if (OrvDocument* document = application->ActiveDocument())
        documentActivated(document);
}

ContentModel* ContentBrowser::contentModel() const {
    return activeContentModel;
}

void ContentBrowser::setContentModel(ContentModel* model) {
    if (model == activeContentModel)
        return;
    if (usingDocumentContentModel) {
        activateContentModel(nullptr);
        unbindFromDocuments();
    }
    activateContentModel(model);
}

bool ContentBrowser::isUsingDocumentContentModel() const {
    return usingDocumentContentModel;
}

void ContentBrowser::setUsingDocumentContentModel(bool on) {
    if (on == usingDocumentContentModel)
        return;
    activateContentModel(nullptr);
    bindToApplication(on);
    usingDocumentContentModel = on;
    boundDocument = nullptr;
    if (on)
        followActiveDocument();
}

void ContentBrowser::activateContentModel(ContentModel* model) {
    if (model == activeContentModel)
        return;
    if (activeContentModel) {
        addressBar->setModel(nullptr);
        treeView->setModel(nullptr);
        columnView->setModel(nullptr);
        listView->setModel(nullptr);
        delete m_selectionModel;
        m_selectionModel = nullptr;
        delete sortFilter;
        sortFilter = nullptr;
    }
    activeContentModel = model;
    if (model) {
        sortFilter = new ContentModelSortFilter(this);
        sortFilter->setDynamicSortFilter(true);
        sortFilter->setSortCaseSensitivity(Qt::CaseInsensitive);
        sortFilter->setSourceModel(model);
        sortFilter->setContentFilter(
            contentFilterAtIndex(ui->comboBoxContentFilter->currentIndex()));
        columnView->setModel(sortFilter);
        listView->setModel(sortFilter);
        treeView->setModel(sortFilter);
        m_selectionModel = new QItemSelectionModel(sortFilter);
        columnView->setSelectionModel(m_selectionModel);
        treeView->setSelectionModel(m_selectionModel);
        listView->setSelectionModel(m_selectionModel);
        connect(m_selectionModel, &QItemSelectionModel::selectionChanged, this,
                &ContentBrowser::selectionChanged);
        treeView->sortByColumn(0, Qt::AscendingOrder);
        treeView->setSortingEnabled(true);
        addressBar->setModel(sortFilter, 0);
    }
    updateUi();
}

void ContentBrowser::documentActivated(OrvDocument* document) {
    if (document == boundDocument)
        return;
    boundDocument = document;
    if (!document)
        return;
    if (!legacyContentModel) {
        legacyContentManager = new LegacyAPIWrapper();
        legacyContentModel = new ContentModel(legacyContentManager, nullptr);
    }
    activateContentModel(legacyContentModel);
}

void ContentBrowser::documentWillBeClosed(OrvDocument* /*document*/) {
    activateContentModel(nullptr);
    boundDocument = nullptr;
}

// --- View styles ------------------------------------------------------------------------------

ContentBrowser::ContentViewStyle ContentBrowser::contentViewStyle() const {
    switch (ui->stackedWidgetContent->currentIndex()) {
    case 0:
        return TreeStyle;
    case 1:
        return DetailsStyle;
    case 2:
        return ListStyle;
    default:
        ORV_LOG_WARN(L"ContentBrowser::contentViewStyle() : Unknown ViewStyle!");
        return static_cast<ContentViewStyle>(-1);
    }
}

void ContentBrowser::setContentViewStyle(ContentViewStyle viewStyle) {
    const int page = viewStyle == TreeStyle ? 0 : viewStyle == DetailsStyle ? 1 : 2;
    ui->stackedWidgetContent->setCurrentIndex(page);
    const bool list = page == 2;
    ui->toolButtonToParent->setVisible(list);
    addressBar->setVisible(list);
    updateToParentButton();
    if (list)
        addressBar->setItem(listView->rootIndex());
}

void ContentBrowser::updateToParentButton() {
    ui->toolButtonToParent->setEnabled(listView->rootIndex().isValid());
}

namespace {

// Qt's list view switches dragging and drops with its mode; ours keep dragging and take drops
// only over a writable model, in either mode.
void RestoreContentDragAndDrop(ContentListView* view) {
    view->setDragEnabled(true);
    EnableContentDrops(view, view->model());
}

} // namespace

void ContentBrowser::viewStyleChanged(int value, int id) {
    if (id >= 1 && id <= 3) {
        setContentViewStyle(ListStyle);
        listView->setViewMode(QListView::IconMode);
        RestoreContentDragAndDrop(listView);
        listView->setIconSize(QSize(value, value));
        listView->setGridSize(QSize(std::max(value + 10, 64), std::max(value + 12, 64)));
        listIconSize = value;
    } else if (id == 4) {
        setContentViewStyle(ListStyle);
        listView->setViewMode(QListView::ListMode);
        RestoreContentDragAndDrop(listView);
        listView->setIconSize(QSize(16, 16));
        listView->setGridSize(QSize(16, 16));
        listIconSize = 16;
    } else if (id == 5) {
        setContentViewStyle(DetailsStyle);
    } else if (id == 6) {
        setContentViewStyle(TreeStyle);
    }
}

void ContentBrowser::updateViewMenu() {
    switch (static_cast<int>(contentViewStyle())) {
    case TreeStyle:
        viewSlider->setValue(-3);
        break;
    case DetailsStyle:
        viewSlider->setValue(-2);
        break;
    case ListStyle:
        viewSlider->setValue(listView->viewMode() == QListView::IconMode ? listIconSize : -1);
        break;
    default:
        break;
    }
}

void ContentBrowser::clickedViewButton() {
    switch (static_cast<int>(contentViewStyle())) {
    case TreeStyle:
        setContentViewStyle(DetailsStyle);
        break;
    case DetailsStyle:
        setContentViewStyle(ListStyle);
        break;
    default:
        setContentViewStyle(TreeStyle);
        break;
    }
}

QAbstractItemView* ContentBrowser::itemView() const {
    switch (static_cast<int>(contentViewStyle())) {
    case TreeStyle:
        return treeView;
    case DetailsStyle:
        return columnView;
    case ListStyle:
        return listView;
    default:
        return nullptr;
    }
}

void ContentBrowser::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    switch (static_cast<int>(contentViewStyle())) {
    case TreeStyle:
        treeView->setFocus();
        break;
    case DetailsStyle:
        columnView->setFocus();
        break;
    default:
        listView->setFocus();
        break;
    }
}

// --- Filter and quick search ------------------------------------------------------------------

ContentModel::ContentFilter ContentBrowser::contentFilterAtIndex(int index) const {
    QComboBox* combo = ui->comboBoxContentFilter;
    if (index < 0 || index >= combo->count())
        return ContentModel::AllFilter;
    const QVariant data = combo->itemData(index, Qt::UserRole);
    if (!data.isValid())
        return ContentModel::AllFilter;
    return static_cast<ContentModel::ContentFilter>(data.toInt());
}

ContentModel::ContentFilter ContentBrowser::contentFilter() const {
    return contentFilterAtIndex(ui->comboBoxContentFilter->currentIndex());
}

void ContentBrowser::setContentFilter(ContentModel::ContentFilter filter) {
    const int index =
        ui->comboBoxContentFilter->findData(int(filter), Qt::UserRole, Qt::MatchExactly);
    if (index >= 0)
        ui->comboBoxContentFilter->setCurrentIndex(index);
}

void ContentBrowser::contentFilterChanged(int index) {
    if (!sortFilter)
        return;
    clearSelection();
    sortFilter->setContentFilter(contentFilterAtIndex(index));
}

void ContentBrowser::quickSearch(const QString& text, const QString& type) {
    if (!sortFilter)
        return;
    clearSelection();
    const BrowserTexts& texts = BrowserTextSet();
    ContentModelSortFilter::FilterStringTypeFlag flag = ContentModelSortFilter::LiteralString;
    if (type == texts.wildcard)
        flag = ContentModelSortFilter::WildcardString;
    else if (type == texts.regularExpression)
        flag = ContentModelSortFilter::RegExpString;
    sortFilter->setFilterString(text, flag);
}

void ContentBrowser::quickSearchTypeChanged(const QString& type) {
    const BrowserTexts& texts = BrowserTextSet();
    if (type == texts.literal)
        ORV_LOG_DEBUG(L"quickSearchTypeChanged = Literal");
    else if (type == texts.wildcard)
        ORV_LOG_DEBUG(L"quickSearchTypeChanged = Wildcard");
    else if (type == texts.regularExpression)
        ORV_LOG_DEBUG(L"quickSearchTypeChanged = RegExp");
}

// --- Navigation -------------------------------------------------------------------------------

void ContentBrowser::activatedItem(const QModelIndex& index) {
    if (!index.isValid() || !activeContentModel)
        return;
    if (index.data(ContentModel::IsLibraryRole).toBool()) {
        showLibrary(index);
        return;
    }
    if (index.column() == kBrowserFavoriteColumn) {
        auto* model = const_cast<QAbstractItemModel*>(index.model());
        const bool favorite = index.data(Qt::EditRole).toBool();
        model->setData(index, !favorite, Qt::EditRole);
        return;
    }
    showEditor(index);
}

void ContentBrowser::showLibrary(const QModelIndex& index) {
    if (!activeContentModel || !index.isValid())
        return;
    QModelIndex proxy = index;
    if (index.model() == activeContentModel)
        proxy = modelToProxy(index);
    else if (!sortFilter || index.model() != sortFilter)
        return;
    if (!proxy.isValid() || !proxy.data(ContentModel::IsLibraryRole).toBool())
        return;
    if (contentViewStyle() != ListStyle) {
        ensureItemVisible(proxy.data(ContentModel::IdRole).toString());
        return;
    }
    listView->setRootIndex(proxy.sibling(proxy.row(), 0));
    ui->toolButtonToParent->setEnabled(true);
    addressBar->setItem(listView->rootIndex());
}

void ContentBrowser::clickedToParent() {
    if (contentViewStyle() != ListStyle)
        return;
    const QModelIndex root = listView->rootIndex();
    if (root.isValid())
        listView->setRootIndex(root.parent());
    updateToParentButton();
    if (addressBar)
        addressBar->setItem(listView->rootIndex());
}

void ContentBrowser::addressBarChanged(const QModelIndex& index) {
    if (contentViewStyle() != ListStyle)
        return;
    listView->setRootIndex(index);
}

void ContentBrowser::keyPressEvent(QKeyEvent* event) {
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (hasFocus() && (event->key() == Qt::Key_Backspace ||
                       (alt && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Left)))) {
        clickedToParent();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ContentBrowser::clickedNewButton() {
    ui->toolButtonNew->showMenu();
}

void ContentBrowser::clickedManageButton() {
    ui->toolButtonManage->showMenu();
}

// --- Selection --------------------------------------------------------------------------------

QItemSelectionModel* ContentBrowser::selectionModel() const {
    return m_selectionModel;
}

QModelIndex ContentBrowser::modelToProxy(const QModelIndex& index) const {
    return sortFilter ? sortFilter->mapFromSource(index) : index;
}

QModelIndex ContentBrowser::proxyToModel(const QModelIndex& index) const {
    return sortFilter ? sortFilter->mapToSource(index) : index;
}

QModelIndexList ContentBrowser::selectedIndexes() const {
    QModelIndexList indexes;
    if (!m_selectionModel)
        return indexes;
    for (const QModelIndex& index : m_selectionModel->selectedIndexes()) {
        const QModelIndex source = proxyToModel(index);
        if (source.column() == 0)
            indexes.append(source);
    }
    return indexes;
}

void ContentBrowser::selectItem(const QString& id, QItemSelectionModel::SelectionFlags flags) {
    if (!activeContentModel)
        return;
    const QModelIndex proxy = modelToProxy(activeContentModel->index(id));
    if (proxy.isValid() && m_selectionModel)
        m_selectionModel->select(proxy, flags);
}

void ContentBrowser::ensureItemVisible(const QString& id) {
    if (!activeContentModel)
        return;
    const QModelIndex proxy = modelToProxy(activeContentModel->index(id));
    QAbstractItemView* view = itemView();
    if (proxy.isValid() && view)
        view->scrollTo(proxy, QAbstractItemView::EnsureVisible);
}

void ContentBrowser::clearSelection() {
    if (activeContentModel && m_selectionModel)
        m_selectionModel->clearSelection();
}

void ContentBrowser::selectionChanged(const QItemSelection&, const QItemSelection&) {
    updateUi();
}

void ContentBrowser::updateManageMenu() {
    updateUi();
}

void ContentBrowser::updateUi() {
    const bool writable =
        activeContentModel && m_selectionModel && !activeContentModel->isReadOnly();
    int libraries = 0;
    int contents = 0;
    for (const QModelIndex& index : selectedIndexes()) {
        if (!index.isValid())
            continue;
        if (index.data(ContentModel::IsLibraryRole).toBool())
            ++libraries;
        else
            ++contents;
    }
    const int n = libraries + contents;
    ui->toolButtonNew->setEnabled(writable && n <= 1);
    updateToParentButton();
    actionCut->setEnabled(writable && n > 0);
    actionCopy->setEnabled(n > 0);
    actionPaste->setEnabled(writable && hasValidClipboardData());
    actionDelete->setEnabled(writable && n > 0);
    actionRename->setEnabled(writable && n == 1);
    actionImportLibrary->setEnabled(writable && n <= 1);
    actionExportLibrary->setEnabled(n <= 1 && contents == 0);
    actionProperties->setEnabled(n == 1);
}

void ContentBrowser::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(actionCut);
    menu.addAction(actionCopy);
    menu.addAction(actionPaste);
    menu.addAction(actionDelete);
    menu.addAction(actionRename);
    menu.addSeparator();
    menu.addAction(actionImportLibrary);
    menu.addAction(actionExportLibrary);
    menu.addSeparator();
    menu.addAction(actionProperties);
    // A prompt that runs the menu triggers the entry itself; one that only answers hands the
    // entry back.
    QAction* picked = nullptr;
    connect(&menu, &QMenu::triggered, [&picked](QAction* action) { picked = action; });
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(&menu);
    request.className = "QMenu";
    request.x = event->globalPos().x();
    request.y = event->globalPos().y();
    const std::intptr_t chosen = UiPrompt::Current()->dialog(request);
    if (!picked && chosen) {
        auto* action = reinterpret_cast<QAction*>(chosen);
        if (menu.actions().contains(action) && action->isEnabled())
            action->trigger();
    }
    event->accept();
}

// --- Commands ---------------------------------------------------------------------------------

QModelIndex ContentBrowser::indexOfParentForInsert() const {
    if (!m_selectionModel)
        return QModelIndex();
    if (contentViewStyle() == ListStyle)
        return listView->rootIndex();
    const QModelIndexList selected = selectedIndexes();
    if (selected.isEmpty())
        return QModelIndex();
    if (selected.size() == 1) {
        const QModelIndex& item = selected.front();
        return item.data(ContentModel::IsLibraryRole).toBool() ? item : item.parent();
    }
    const QModelIndex parent = selected.front().parent();
    for (const QModelIndex& index : selected) {
        if (index.parent() != parent)
            return QModelIndex();
    }
    return parent;
}

bool ContentBrowser::newContent(int type, std::wstring& id, const QString& name,
                                const QModelIndex& parent) {
    if (!activeContentModel)
        return false;
    const QString parentId = activeContentModel->data(parent, ContentModel::IdRole).toString();
    QString wanted = ContentModel::contentTypeAsString(type);
    wanted.replace(QLatin1Char(' '), QLatin1Char('_'));
    QString newId;
    if (!activeContentModel->generateUniqueId(ContentModel::UniqueContentId, parentId, wanted,
                                              newId)) {
        ShowBrowserError("Unable to generate a unique Id for the new content.", this);
        return false;
    }
    QString contentName = name.isEmpty() ? ContentModel::contentTypeAsString(type) : name;
    if (!activeContentModel->generateUniqueName(parentId, QString(), contentName))
        ShowBrowserError("Unable to generate a unique name for the new content.", this);
    const std::shared_ptr<Content> content = ContentModel::contentFactory(type, newId, contentName);
    if (!content || !activeContentModel->createContent(*content).isValid()) {
        ShowBrowserError("Unable to create the new content.", this);
        return false;
    }
    ensureItemVisible(newId);
    selectItem(newId, QItemSelectionModel::ClearAndSelect);
    id = newId.toStdWString();
    return true;
}

void ContentBrowser::newLibrary() {
    if (!activeContentModel)
        return;
    const QModelIndex parent = indexOfParentForInsert();
    const QString parentId = activeContentModel->data(parent, ContentModel::IdRole).toString();
    QString wanted = BrowserTr("Library");
    QString id;
    if (!activeContentModel->generateUniqueId(ContentModel::UniqueLibraryId, parentId, wanted,
                                              id)) {
        ShowBrowserError("Unable to generate a unique name for the new library.", this);
        return;
    }
    if (!activeContentModel->createLibrary(id).isValid()) {
        ShowBrowserError("The new library could not be created.", this);
        return;
    }
    ensureItemVisible(id);
    selectItem(id, QItemSelectionModel::ClearAndSelect);
}

void ContentBrowser::newStyleBarrier() {
    std::wstring id;
    newContent(Content::BarrierType, id, QString(), indexOfParentForInsert());
}

void ContentBrowser::newStyleCoverage() {
    std::wstring id;
    newContent(Content::CoverageType, id, QString(), indexOfParentForInsert());
}

void ContentBrowser::newStyleFacade() {
    std::wstring id;
    newContent(Content::FacadeType, id, QString(), indexOfParentForInsert());
}

void ContentBrowser::newStylePipeConnector() {
    std::wstring id;
    newContent(Content::PipeConnectorType, id, QString(), indexOfParentForInsert());
}

void ContentBrowser::newStylePipeline() {
    std::wstring id;
    newContent(Content::PipelineType, id, QString(), indexOfParentForInsert());
}

void ContentBrowser::newStyleRailway() {
    std::wstring id;
    newContent(Content::RailwayType, id, QString(), indexOfParentForInsert());
}

void ContentBrowser::newStyleStreet() {
    std::wstring id;
    newContent(Content::RoadType, id, QString(), indexOfParentForInsert());
}

void ContentBrowser::newTexture() {
    std::wstring id;
    newContent(Content::MaterialType, id, BrowserTr("Texture"), indexOfParentForInsert());
}

void ContentBrowser::newColor() {
    UiPrompt::Color request;
    request.title = BrowserTr("Select A Color").toStdWString();
    request.initial = 0xFFFFFFFFu;
    request.alpha = true;
    request.parent = this;
    const UiPrompt::ColorAnswer answer = UiPrompt::Current()->color(request);
    if (!answer.accepted)
        return;
    Color4B color;
    ColorConversion::QColor2Color4B(QColor::fromRgba(answer.argb), color);
    const std::wstring text = StringUtils::Color2String(color);
    std::wstring id;
    if (!newContent(Content::MaterialType, id, BrowserTr("Color"), indexOfParentForInsert()))
        return;
    IContentManager* manager = activeContentModel ? activeContentModel->contentManager() : nullptr;
    if (!manager)
        return;
    std::unique_ptr<Content> copy(manager->modifyContent(id));
    if (auto* material = dynamic_cast<Material*>(copy.get())) {
        material->colorOrTexture = text;
        manager->saveContent(*material);
    }
}

void ContentBrowser::newModel() {
    if (!activeContentModel || !activeContentModel->contentManager())
        return;
    OrvApplication* application = OrvApplication::Instance();
    const QString folder = application ? application->GetUserDataPath() : QString();
    const std::wstring path =
        UiPrompt::OpenFileName(BrowserTr("Add Model Content").toStdWString(), folder.toStdWString(),
                               BrowserTr("Model Files (*.sff)").toStdWString(), this);
    if (path.empty())
        return;
    std::wstring id;
    if (!newContent(Content::InstancedModelType, id, QString(), indexOfParentForInsert()))
        return;
    IContentManager* manager = activeContentModel->contentManager();
    std::unique_ptr<Content> copy(manager->modifyContent(id));
    if (auto* model = dynamic_cast<InstancedModelContent*>(copy.get())) {
        model->modelFile = path;
        manager->saveContent(*model);
    }
}

void ContentBrowser::editCut() {
    ORV_LOG_DEBUG(L"editCut");
    ShowBrowserBox(UiPrompt::Icon::Information, BrowserTr("Edit Cut"),
                   BrowserTr("This operation is not supported at the moment."), UiPrompt::Close,
                   this);
}

void ContentBrowser::editCopy() {
    if (!activeContentModel || !m_selectionModel || !m_selectionModel->hasSelection())
        return;
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty())
        return;
    if (QMimeData* data = activeContentModel->mimeData(indexes))
        QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

bool ContentBrowser::hasValidClipboardData() {
    const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasFormat(QLatin1String(ContentModel::kContentIdMimeType));
}

void ContentBrowser::editPaste() {
    if (!hasValidClipboardData() || !activeContentModel || activeContentModel->isReadOnly())
        return;
    const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!activeContentModel->dropMimeData(data, Qt::CopyAction, -1, -1, indexOfParentForInsert()))
        ORV_LOG_ERROR(L"ContentBrowser::editPaste : Failed to paste items.");
}

void ContentBrowser::editDelete() {
    if (!m_selectionModel || !activeContentModel || activeContentModel->isReadOnly())
        return;
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty())
        return;
    if (ShowBrowserBox(UiPrompt::Icon::Question, BrowserTr("Deleting Content"),
                       BrowserTr("Delete the selected content?"), UiPrompt::Yes | UiPrompt::No,
                       this) != UiPrompt::Yes)
        return;
    QStringList ids;
    for (const QModelIndex& index : indexes) {
        if (index.isValid())
            ids.append(index.data(ContentModel::IdRole).toString());
    }
    for (const QString& id : ids)
        activeContentModel->remove(id);
}

void ContentBrowser::editRename() {
    if (!m_selectionModel || !m_selectionModel->hasSelection())
        return;
    const QModelIndexList indexes = selectedIndexes();
    QAbstractItemView* view = itemView();
    if (indexes.size() == 1 && view)
        view->edit(modelToProxy(indexes.front()));
}

void ContentBrowser::editProperties() {
    if (!m_selectionModel || !m_selectionModel->hasSelection())
        return;
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.size() == 1)
        showEditor(indexes.front());
}

void ContentBrowser::showEditor(const QModelIndex& index) {
    if (!index.isValid() || !activeContentModel)
        return;
    ShowBrowserBox(UiPrompt::Icon::Information, QStringLiteral("Edit Content"),
                   QStringLiteral("Placeholder for content editor.\nId = %1")
                       .arg(index.data(ContentModel::IdRole).toString()),
                   UiPrompt::Ok, this);
}

void ContentBrowser::importLibrary() {
    ORV_LOG_DEBUG(L"importLibrary");
}

void ContentBrowser::exportLibrary() {
    ORV_LOG_DEBUG(L"exportLibrary");
}

void ContentBrowser::viewLegacyContentManager() {
    if (!usingDocumentContentModel) {
        activateContentModel(nullptr);
        bindToApplication(true);
        usingDocumentContentModel = true;
        boundDocument = nullptr;
        followActiveDocument();
    }
    ORV_LOG_INFO(L"Set ContentManager = LegacyAPIWrapper (read-only)");
}

void ContentBrowser::viewTestContentManager() {
    // The user's own data folder: a fixed shared folder would mix users and could be planted.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                           QStringLiteral("/contentbrowsertest");
    QDir().mkpath(folder);
    if (!testContentManager) {
        auto* manager = new ContentManager(QDir(folder).absolutePath().toStdWString());
        testContentManager = manager;
        WaitCursor wait;
        const auto number = [](int n) { return QString::number(n); };
        const auto style = [manager](int type, const QString& id, const QString& name) {
            if (type == Content::BarrierType)
                manager->saveContent(BarrierStyle(id.toStdWString(), name.toStdWString()));
            else
                manager->saveContent(CoverageStyle(id.toStdWString(), name.toStdWString()));
        };
        for (int i = 0; i < 3; ++i) {
            const QString first = QStringLiteral("Library-%1").arg(i);
            manager->createLibrary(first.toStdWString());
            style(Content::BarrierType, QStringLiteral("Barrier-%1").arg(i),
                  QStringLiteral("Barrier %1").arg(i));
            style(Content::CoverageType, QStringLiteral("Coverage-%1").arg(i),
                  QStringLiteral("Coverage %1").arg(i));
            for (int j = 0; j < 2; ++j) {
                const QString second =
                    QStringLiteral("%1:Library-%2-%3").arg(first, number(i), number(j));
                manager->createLibrary(second.toStdWString());
                style(Content::BarrierType, QStringLiteral("%1:Barrier-%2").arg(first, number(j)),
                      QStringLiteral("Barrier %1").arg(j));
                style(Content::CoverageType, QStringLiteral("%1:Coverage-%2").arg(first, number(j)),
                      QStringLiteral("Coverage %1").arg(j));
                for (int k = 0; k < 2; ++k) {
                    manager->createLibrary(QStringLiteral("%1:Library-%2-%3-%4")
                                               .arg(second, number(i), number(j), number(k))
                                               .toStdWString());
                    style(Content::BarrierType,
                          QStringLiteral("%1:Barrier-%2").arg(second, number(k)),
                          QStringLiteral("Barrier %1").arg(k));
                    style(Content::CoverageType,
                          QStringLiteral("%1:Coverage-%2").arg(second, number(k)),
                          QStringLiteral("Coverage %1").arg(k));
                }
            }
        }
        testContentModel = new ContentModel(testContentManager, nullptr);
    }
    if (testContentModel != activeContentModel) {
        if (usingDocumentContentModel) {
            activateContentModel(nullptr);
            unbindFromDocuments();
        }
        activateContentModel(testContentModel);
    }
    ORV_LOG_INFO(L"Set ContentManager = Test (read-write)");
}

} // namespace orv
