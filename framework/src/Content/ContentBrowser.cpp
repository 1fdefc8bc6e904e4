/*
 * Shows one content model in three interchangeable views, with a filter box, quick search and
 * address bar. The model reaches the views through a sort and filter proxy and a shared selection
 * model, which activateContentModel builds and tears down together. In document mode the
 * application's document signals attach and detach a model the browser creates itself;
 * setContentModel ends that mode. The stacked page order, slider values and filter item data are
 * codes that the setup methods fix and later methods read back, so both sides must change
 * together.
 */
#include "svframework/Content/ContentBrowser.h"

#include <algorithm>
#include <memory>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFocusEvent>
#include <QIcon>
#include <QListView>
#include <QMenu>
#include <QSize>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QWidgetAction>

#include "Content/ContentViewModel.h"
#include "ContentBrowserPrivate.h"
#include "svcore/runtime/Log.h"
#include "svframework/Content/ContentColumnView.h"
#include "svframework/Content/ContentListView.h"
#include "svframework/Content/ContentModelSortFilter.h"
#include "svframework/Content/ContentTreeView.h"
#include "svframework/OrvApplication.h"
#include "svframework/Widgets/AddressBar.h"
#include "svframework/Widgets/ButtonSlider.h"
#include "svframework/Widgets/QuickSearchWidget.h"
#include "townweave/content/IContentManager.h"
#include "townweave/content/LegacyAPIWrapper.h"
#include "ui_ContentBrowser.h"

namespace orv {

namespace {

using content_browser::BrowserTr;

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
    // Built at the first call, so a language change after that does not reach these texts. The
    // search types are compared with the same strings later, which works because both sides read
    // this one set.
    static const BrowserTexts texts;
    return texts;
}

} // namespace

ContentBrowser::ContentBrowser(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ContentBrowser>()) {
    ui->setupUi(this);
    // Creates the address bar, slider and views, which the calls below already use.
    setupUi();
    // No proxy exists yet, so this only selects the entry in the box; activateContentModel reads
    // it from there.
    setContentFilter(ContentModel::AllFilter);
    setContentViewStyle(TreeStyle);
    bindToApplication(true);
    usingDocumentContentModel = true;
    boundDocument = nullptr;
    // A document may have become active before this browser existed, and no signal will come for
    // it.
    followActiveDocument();
}

ContentBrowser::~ContentBrowser() {
    // Detaches the views and deletes the proxy before the models behind them go.
    setContentModel(nullptr);
    // Still true if no model was active, because setContentModel then returns early without
    // leaving document mode.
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
    setupFilterAndSearch();

    addressBar = new AddressBar(this);
    addressBar->setIncludeRole(ContentModel::IsLibraryRole);
    // Hidden until setContentViewStyle switches to the list, the one style that uses it.
    addressBar->hide();
    connect(addressBar, &AddressBar::itemChanged, this, &ContentBrowser::addressBarChanged);
    ui->verticalLayoutContentBrowser->insertWidget(1, addressBar);

    ui->toolButtonToParent->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    ui->toolButtonToParent->hide();
    connect(ui->toolButtonToParent, &QToolButton::clicked, this, &ContentBrowser::clickedToParent);

    connectMenus();
    setupViewMenu();
    setupViews();
}

void ContentBrowser::setupFilterAndSearch() {
    const BrowserTexts& texts = BrowserTextSet();
    QComboBox* filter = ui->comboBoxContentFilter;
    filter->addItem(texts.all, int(ContentModel::AllFilter));
    filter->addItem(texts.styles, int(ContentModel::StylesFilter));
    filter->addItem(texts.textures, int(ContentModel::TexturesFilter));
    filter->addItem(texts.colors, int(ContentModel::ColorsFilter));
    filter->addItem(texts.models, int(ContentModel::ModelsFilter));
    // The separator takes up an index of its own: the first five filters have 0 to 4, the
    // separator 5, Favorites 6 and In-Use 7. That is why a filter is looked up by its item data
    // and not by its position.
    filter->insertSeparator(filter->count());
    filter->addItem(QIcon(QStringLiteral(":/Icons/Common/star_16x16.png")), texts.favorites,
                    int(ContentModel::FavoritesFilter));
    filter->addItem(style()->standardIcon(QStyle::SP_DirIcon), texts.inUse,
                    int(ContentModel::InUseFilter));
    // Qt emits activated when the user picks an entry, not when setCurrentIndex changes it in
    // code.
    connect(filter, QOverload<int>::of(&QComboBox::activated), this,
            &ContentBrowser::contentFilterChanged);

    quickSearchWidget = new QuickSearchWidget;
    quickSearchWidget->addSearchType(texts.literal);
    quickSearchWidget->addSearchType(texts.wildcard);
    quickSearchWidget->addSearchType(texts.regularExpression);
    quickSearchWidget->setActiveSearchType(texts.literal);
    // The layout gives the search widget its parent, and with it an owner.
    ui->horizontalLayoutSearchPlaceHolder->addWidget(quickSearchWidget);
    connect(quickSearchWidget,
            QOverload<const QString&, const QString&>::of(&QuickSearchWidget::search), this,
            &ContentBrowser::quickSearch);
    connect(quickSearchWidget, &QuickSearchWidget::searchTypeChanged, this,
            &ContentBrowser::quickSearchTypeChanged);
}

// The form holds the New and Manage menus' entries; their commands are the browser's.
void ContentBrowser::connectMenus() {
    connect(ui->actionNewLibrary, &QAction::triggered, this, &ContentBrowser::newLibrary);
    connect(ui->actionNewStyleBarrier, &QAction::triggered, this, &ContentBrowser::newStyleBarrier);
    connect(ui->actionNewStyleCoverage, &QAction::triggered, this,
            &ContentBrowser::newStyleCoverage);
    connect(ui->actionNewStyleFacade, &QAction::triggered, this, &ContentBrowser::newStyleFacade);
    connect(ui->actionNewStylePipeConnector, &QAction::triggered, this,
            &ContentBrowser::newStylePipeConnector);
    connect(ui->actionNewStylePipeline, &QAction::triggered, this,
            &ContentBrowser::newStylePipeline);
    connect(ui->actionNewStyleRailway, &QAction::triggered, this, &ContentBrowser::newStyleRailway);
    connect(ui->actionNewStyleStreet, &QAction::triggered, this, &ContentBrowser::newStyleStreet);
    connect(ui->actionNewTexture, &QAction::triggered, this, &ContentBrowser::newTexture);
    connect(ui->actionNewColor, &QAction::triggered, this, &ContentBrowser::newColor);
    connect(ui->actionNewModel, &QAction::triggered, this, &ContentBrowser::newModel);
    ui->toolButtonNew->setMenu(ui->menuNew);
    ui->toolButtonNew->setEnabled(false);
    connect(ui->toolButtonNew, &QToolButton::clicked, this, &ContentBrowser::clickedNewButton);

    connect(ui->actionCut, &QAction::triggered, this, &ContentBrowser::editCut);
    connect(ui->actionCopy, &QAction::triggered, this, &ContentBrowser::editCopy);
    connect(ui->actionPaste, &QAction::triggered, this, &ContentBrowser::editPaste);
    connect(ui->actionDelete, &QAction::triggered, this, &ContentBrowser::editDelete);
    connect(ui->actionRename, &QAction::triggered, this, &ContentBrowser::editRename);
    connect(ui->actionImportLibrary, &QAction::triggered, this, &ContentBrowser::importLibrary);
    connect(ui->actionExportLibrary, &QAction::triggered, this, &ContentBrowser::exportLibrary);
    connect(ui->actionProperties, &QAction::triggered, this, &ContentBrowser::editProperties);
    connect(ui->actionLegacyContentManager, &QAction::triggered, this,
            &ContentBrowser::viewLegacyContentManager);
    connect(ui->actionTestContentManager, &QAction::triggered, this,
            &ContentBrowser::viewTestContentManager);
    ui->toolButtonManage->setMenu(ui->menuManage);
    connect(ui->toolButtonManage, &QToolButton::clicked, this,
            &ContentBrowser::clickedManageButton);
    // The entries are refreshed each time the menu is about to open, so they need not follow every
    // change of selection.
    connect(ui->menuManage, &QMenu::aboutToShow, this, &ContentBrowser::updateManageMenu);
}

// The View menu holds one entry: the slider over the view styles and icon sizes.
void ContentBrowser::setupViewMenu() {
    // For ids 1 to 3 the value is an icon size, and the slider can also stop between them; ids 4
    // to 6 use -1, -2 and -3 as markers for styles without a size. viewStyleChanged tells them
    // apart by id, and updateViewMenu writes the same values back.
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
    QMenu* viewMenu = ui->menuView;
    auto* sliderAction = new QWidgetAction(viewMenu);
    // The widget action takes ownership of the slider.
    sliderAction->setDefaultWidget(viewSlider);
    viewMenu->addAction(sliderAction);
    ui->toolButtonView->setMenu(viewMenu);
    connect(ui->toolButtonView, &QToolButton::clicked, this, &ContentBrowser::clickedViewButton);
    connect(viewMenu, &QMenu::aboutToShow, this, &ContentBrowser::updateViewMenu);
    // A click or the release of the slider closes the menu. A mere change of value does not, so
    // the view can follow a drag while the menu stays open.
    connect(viewSlider, &ButtonSlider::buttonClicked, viewMenu, &QMenu::close);
    connect(viewSlider, &ButtonSlider::sliderReleased, viewMenu, &QMenu::close);
    connect(viewSlider, &ButtonSlider::valueChanged, this, &ContentBrowser::viewStyleChanged);
}

void ContentBrowser::setupViews() {
    treeView = new ContentTreeView;
    columnView = new ContentColumnView;
    listView = new ContentListView;
    connect(treeView, &QAbstractItemView::activated, this, &ContentBrowser::activatedItem);
    connect(columnView, &QAbstractItemView::activated, this, &ContentBrowser::activatedItem);
    connect(listView, &QAbstractItemView::activated, this, &ContentBrowser::activatedItem);
    // The order sets the page numbers: tree 0, columns 1, list 2. contentViewStyle and
    // setContentViewStyle depend on them. The stacked widget also becomes the owner of the views.
    ui->stackedWidgetContent->addWidget(treeView);
    ui->stackedWidgetContent->addWidget(columnView);
    ui->stackedWidgetContent->addWidget(listView);

    // The upper or left pane takes the extra space when the browser grows, and the sizes below
    // start it with nearly all of it.
    ui->splitterMain->setStretchFactor(0, 1);
    ui->splitterMain->setSizes({1024, 64});
    ui->listWidgetMRU->resize(ui->listWidgetMRU->width(), 64);
}

// Without an application object this does nothing. The unique connections make a repeated call
// with true harmless.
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

// Keeps the connections, the mode flag and the bound document in step when document mode ends.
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

// A model set by hand ends document mode, so a later document activation cannot replace it. The
// browser does not take ownership: it deletes only its own legacy and test models. Passing the
// model that is already active changes nothing, not even the mode.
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
    // Cleared before following again; otherwise documentActivated would take the same document for
    // one already shown and attach no model.
    boundDocument = nullptr;
    if (on)
        followActiveDocument();
}

void ContentBrowser::activateContentModel(ContentModel* model) {
    if (model == activeContentModel)
        return;
    if (activeContentModel) {
        // The address bar and views let go of the proxy first, since it is deleted a few lines
        // below.
        addressBar->setModel(nullptr);
        treeView->setModel(nullptr);
        columnView->setModel(nullptr);
        listView->setModel(nullptr);
        // The selection model works on the proxy and is deleted before it.
        delete m_selectionModel;
        m_selectionModel = nullptr;
        delete sortFilter;
        sortFilter = nullptr;
    }
    activeContentModel = model;
    if (model) {
        // Views and address bar all work on this proxy, so their indexes belong to it and not to
        // the source model. That lets setContentViewStyle hand the list's root index straight to
        // the address bar.
        sortFilter = new ContentModelSortFilter(this);
        sortFilter->setDynamicSortFilter(true);
        sortFilter->setSortCaseSensitivity(Qt::CaseInsensitive);
        sortFilter->setSourceModel(model);
        // A new proxy starts from the entry selected in the box, so the user's choice of filter
        // survives a change of model.
        sortFilter->setContentFilter(
            contentFilterAtIndex(ui->comboBoxContentFilter->currentIndex()));
        columnView->setModel(sortFilter);
        listView->setModel(sortFilter);
        treeView->setModel(sortFilter);
        // Setting a model gives each view a selection model of its own, so the shared one has to
        // be installed after the setModel calls. Sharing it keeps the selection when the user
        // switches styles.
        m_selectionModel = new QItemSelectionModel(sortFilter);
        columnView->setSelectionModel(m_selectionModel);
        treeView->setSelectionModel(m_selectionModel);
        listView->setSelectionModel(m_selectionModel);
        connect(m_selectionModel, &QItemSelectionModel::selectionChanged, this,
                &ContentBrowser::selectionChanged);
        // Enabling sorting sorts at once by the header's current column and order, so these are
        // set first.
        treeView->sortByColumn(0, Qt::AscendingOrder);
        treeView->setSortingEnabled(true);
        addressBar->setModel(sortFilter, 0);
    }
    updateUi();
}

void ContentBrowser::documentActivated(OrvDocument* document) {
    if (document == boundDocument)
        return;
    // Recorded even when it is null. In that case the active model stays attached.
    boundDocument = document;
    if (!document)
        return;
    // The model and its manager are created with the first document and reused for later ones.
    // Going straight from one document to another therefore passes the same pointer, and
    // activateContentModel returns at once.
    if (!legacyContentModel) {
        legacyContentManager = new LegacyAPIWrapper();
        legacyContentModel = new ContentModel(legacyContentManager, nullptr);
    }
    activateContentModel(legacyContentModel);
}

void ContentBrowser::documentWillBeClosed(OrvDocument* /*document*/) {
    activateContentModel(nullptr);
    // Forgotten so that the next activation is never mistaken for a repeat, even if a new document
    // gets the same address.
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
        // Matches no named style. The switches over this result cast it to int and let their
        // default branch deal with it.
        return static_cast<ContentViewStyle>(-1);
    }
}

void ContentBrowser::setContentViewStyle(ContentViewStyle viewStyle) {
    // Any style other than tree or details ends up on the list page.
    const int page = viewStyle == TreeStyle ? 0 : viewStyle == DetailsStyle ? 1 : 2;
    ui->stackedWidgetContent->setCurrentIndex(page);
    const bool list = page == 2;
    // The list shows the contents of one root at a time, so it needs the parent button and address
    // bar to move between levels.
    ui->toolButtonToParent->setVisible(list);
    addressBar->setVisible(list);
    updateToParentButton();
    if (list)
        addressBar->setItem(listView->rootIndex());
}

void ContentBrowser::updateToParentButton() {
    // An invalid root index is the top of the model, which has no parent to go to.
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

// Applies a slider position. The id selects the style, and the value matters only for the icon
// sizes of ids 1 to 3; an unknown id changes nothing.
void ContentBrowser::viewStyleChanged(int value, int id) {
    if (id >= 1 && id <= 3) {
        setContentViewStyle(ListStyle);
        listView->setViewMode(QListView::IconMode);
        RestoreContentDragAndDrop(listView);
        listView->setIconSize(QSize(value, value));
        // Leaves room around the icon but never goes below 64 either way. A value of 64 gives
        // cells of 74 by 76, while 32 would give 42 by 44 and is raised to 64 by 64.
        listView->setGridSize(QSize(std::max(value + 10, 64), std::max(value + 12, 64)));
        // Remembered so that updateViewMenu can put the slider back on the same size, including
        // one between two buttons.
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

// Sets the slider to the current style just before the menu opens, because clickedViewButton and
// setContentViewStyle change the style without moving it.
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

// Each click goes one step from tree to details to list and back to tree. The list keeps whichever
// of its two modes it had last.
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

// Returns null for an unknown page, so callers have to check.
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
    // The browser has no use for the focus itself and hands it to the visible view, so that the
    // keyboard works there.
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
    // The current index is -1 when nothing is selected, which counts as no filter.
    if (index < 0 || index >= combo->count())
        return ContentModel::AllFilter;
    const QVariant data = combo->itemData(index, Qt::UserRole);
    // The separator carries no data and ends up here.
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
    // A filter that is not in the box leaves the current choice alone.
    if (index >= 0)
        ui->comboBoxContentFilter->setCurrentIndex(index);
}

void ContentBrowser::contentFilterChanged(int index) {
    // Without a model there is nothing to filter yet. The box keeps the choice, and
    // activateContentModel applies it to the next proxy.
    if (!sortFilter)
        return;
    // Cleared before the filter changes the rows beneath the selection.
    clearSelection();
    sortFilter->setContentFilter(contentFilterAtIndex(index));
}

void ContentBrowser::quickSearch(const QString& text, const QString& type) {
    if (!sortFilter)
        return;
    clearSelection();
    const BrowserTexts& texts = BrowserTextSet();
    // The type arrives as the translated label shown in the search widget. A label that matches
    // neither of the two below is searched for literally.
    ContentModelSortFilter::FilterStringTypeFlag flag = ContentModelSortFilter::LiteralString;
    if (type == texts.wildcard)
        flag = ContentModelSortFilter::WildcardString;
    else if (type == texts.regularExpression)
        flag = ContentModelSortFilter::RegExpString;
    sortFilter->setFilterString(text, flag);
}

// Only logs the change. The type takes effect with the next search, because quickSearch receives
// it along with the text.
void ContentBrowser::quickSearchTypeChanged(const QString& type) {
    const BrowserTexts& texts = BrowserTextSet();
    if (type == texts.literal)
        ORV_LOG_DEBUG(L"quickSearchTypeChanged = Literal");
    else if (type == texts.wildcard)
        ORV_LOG_DEBUG(L"quickSearchTypeChanged = Wildcard");
    else if (type == texts.regularExpression)
        ORV_LOG_DEBUG(L"quickSearchTypeChanged = RegExp");
}

} // namespace orv
