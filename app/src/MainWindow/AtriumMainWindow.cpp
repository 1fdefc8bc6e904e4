#include "MainWindow/AtriumMainWindow.h"

#include <memory>

#include <QAction>
#include <QCloseEvent>
#include <QDebug>
#include <QIcon>
#include <QMenuBar>
#include <QSettings>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <log4cplus/logger.h>

#include "Application/AtriumApp.h"
#include "Headless/Headless.h"
#include "MainWindow/DockWidget.h"
#include "MainWindow/ImportDnDHandler.h"
#include "MainWindow/ZeroDocView.h"
#include "Panels/Panels.h"
#include "TestSuite/ORVUnitTestSuite.h"
#include "svcore/text/LocaleGuard.h"
#include "svframework/Commands/CommandActionMediator.h"
#include "svframework/DragDropEventHandlers.h"
#include "svframework/LogModel.h"
#include "svframework/LogView.h"
#include "svframework/Model/FdoTableModel.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Stylization/StyleModel.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svframework/Utils/SettingUtil.h"
#include "svframework/Widgets/CityObjectPropertyWidget.h"
#include "svframework/Widgets/FdoTableView.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerTreeWidget.h"
#include "svframework/Widgets/QuickSearchWidget.h"
#include "svframework/Widgets/Theming/ThemingWidget.h"
#include "svframework/Widgets/Visibility/BLVModel.h"
#include "svvisual/GraphicsContext/GizmoImageCreator.h"
#include "townweaveui/TownweaveUIWrapperImpl.h"
#include "ui_AtriumMainWindow.h"

ToolbarHorizontalExpander::ToolbarHorizontalExpander(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ToolbarHorizontalExpander::sizeHint() const {
    return QSize(1, 1);
}

struct AtriumMainWindow::DockTraits {
    const char* objectName;
    const char* title;
    Qt::DockWidgetAreas areas;
    Qt::DockWidgetArea initialArea;
    bool joinTabs;
    bool needsModel;
};

namespace {

constexpr Qt::DockWidgetAreas kSides = Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea;

} // namespace

AtriumMainWindow::AtriumMainWindow()
    : m_ui(std::make_shared<Ui_AtriumMainWindow>()),
      m_dropHandler(std::make_shared<ImportDnDHandler>()) {
    m_ui->setupUi(this);
    m_dragDropHandlers = std::make_unique<orv::DragDropEventHandlers>(this);
    setAcceptDrops(true);
    QWidget* central = m_ui->centralwidget;
    QVBoxLayout* layout = m_ui->vboxLayout;

    // The style panels take their widgets from the city-object UI library later.
    orv::TownweaveUIWrapperImpl::Instance();

    m_views = new QStackedWidget(central);
    m_views->setObjectName(QStringLiteral("ViewsWidget"));
    layout->addWidget(m_views);
    connect(m_views, &QStackedWidget::currentChanged, this, &AtriumMainWindow::CurrentViewChanged);

    ReadSettings();

    orv::OrvApplication* app = orv::OrvApplication::Instance();
    m_settings = app ? app->UserSettings() : nullptr;
    if (m_settings) {
        orv::SettingUtil::DeserializeSettings(*m_settings);
        orv::SettingUtil::ApplyGlobalSettings();
    }

    CreateMainToolbar();
    setTabPosition(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea, QTabWidget::North);
    menuBar()->setVisible(VisibleSetting(QStringLiteral("MainWindow/Menubar"), true));
    connect(menuBar(), &QMenuBar::triggered, this, &AtriumMainWindow::LogActionsTelly);
    InitActions();

    ShowZeroDocView();

    if (auto* atrium = qobject_cast<AtriumApp*>(app))
        if (auto* suite = qobject_cast<orv::ORVUnitTestSuite*>(atrium->TestSuite()))
            suite->CreateTestingMenu(this);

    // The log panel shows every line from the start, whether or not it is open yet.
    m_logModel = new orv::LogModel;
    m_logAppender = log4cplus::SharedAppenderPtr(m_logModel);
    log4cplus::Logger::getRoot().addAppender(m_logAppender);

    orv::GizmoImageCreator::Initialize(orv::LocaleSettings::AppLang());
}

AtriumMainWindow::~AtriumMainWindow() {
    m_dragDropHandlers->clear();
    m_dropHandler.reset();
    // The docks go first: the log panel reads the model, which leaves with the appender.
    for (DockWidget* dock : findChildren<DockWidget*>())
        delete dock;
    log4cplus::Logger::getRoot().removeAppender(m_logAppender);
}

orv::LogModel* AtriumMainWindow::GetLogModel() const {
    return m_logModel;
}

bool AtriumMainWindow::VisibleSetting(const QString& group, bool byDefault) const {
    return m_settings ? m_settings->value(group + QStringLiteral("/Visible"), byDefault).toBool()
                      : byDefault;
}

void AtriumMainWindow::CreateMainToolbar() {
    if (m_toolbar)
        return;
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("toolBarLeftMainWindow"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setWindowTitle(tr("Main Toolbar"));
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    for (QAction* panel : {m_ui->action_Window_Data_Sources, m_ui->action_Window_Inspector,
                           m_ui->action_Window_Model_Explorer, m_ui->action_Window_Proposal,
                           m_ui->action_Window_Theming, m_ui->action_Window_Style_Palettes,
                           m_ui->action_Window_Style_Rules, m_ui->action_Window_VisualEffects})
        m_toolbar->addAction(panel);

    m_toolbar->addWidget(new ToolbarHorizontalExpander(m_toolbar));
    m_quickSearch = new orv::QuickSearchWidget(m_toolbar);
    m_quickSearch->setObjectName(QStringLiteral("QuickSearchWidget"));
    const QString feature = QStringLiteral("Feature");
    m_quickSearch->addSearchType(feature);
    m_quickSearch->setActiveSearchType(feature);
    m_quickSearchAction = m_toolbar->addWidget(m_quickSearch);
    orv::CommandActionMediator::Instance()->RegisterAction(
        m_quickSearchAction, QString(), false, orv::CommandActionMediator::kRouteThroughTargets);
    connect(m_quickSearch,
            qOverload<const QString&, const QString&>(&orv::QuickSearchWidget::search), this,
            &AtriumMainWindow::QuickSelect);
    m_toolbar->setVisible(!IsFullScreen() &&
                          VisibleSetting(QStringLiteral("MainWindow/Toolbar"), true));
}

// ---------------------------------------------------------------------------------------------
// Central pages

void AtriumMainWindow::ShowZeroDocView() {
    if (!m_views)
        return;
    if (!m_startPage) {
        m_startPage = new orv::ZeroDocView(this);
        connect(m_startPage, &orv::ZeroDocView::FillContent, this,
                &AtriumMainWindow::FillZeroDocViewContent);
        connect(m_startPage, &orv::ZeroDocView::LinkClicked, this,
                &AtriumMainWindow::ZeroDocViewLinkClicked);
        m_views->addWidget(m_startPage);
    }
    if (m_views->indexOf(m_startPage) < 0) {
        qDebug().noquote() << "Error: ShowZeroDocView: View not found!";
        return;
    }
    m_views->setCurrentWidget(m_startPage);
    setWindowTitle(GenerateWindowTitle());
}

orv::ZeroDocView* AtriumMainWindow::GetZeroDocView() const {
    return m_startPage;
}

void AtriumMainWindow::RefreshStartPage() {
    // A hidden start page is rebuilt by its next show: a thumbnail written while a model is
    // open does not read every recent model for a page nobody sees.
    if (m_startPage && m_startPage->isVisible())
        m_startPage->Refresh();
}

void AtriumMainWindow::ShowView() {
    ShowView(nullptr);
}

void AtriumMainWindow::ShowView(QWidget* pView) {
    if (!m_views)
        return;
    QWidget* view = pView ? pView : ActiveDocumentView();
    if (!view) {
        qDebug().noquote() << "Error: ShowView: NULL view specified and no active doc view.";
        return;
    }
    if (m_views->currentWidget() != view) {
        if (m_views->indexOf(view) < 0)
            m_views->addWidget(view);
        if (m_views->indexOf(view) < 0) {
            qDebug().noquote() << "Error: ShowView: View not found!";
            return;
        }
        m_views->setCurrentWidget(view);
    }
    ShowViewStripsPerSettings(view);
}

void AtriumMainWindow::CurrentViewChanged(int nIndex) {
    if (nIndex < 0) {
        SetActiveDocumentView(nullptr);
        return;
    }
    if (auto* view = qobject_cast<orv::OrvView*>(m_views->widget(nIndex)))
        SetActiveDocumentView(view);
}

void AtriumMainWindow::SetActiveDocumentView(orv::OrvView* view) {
    FollowSelection(view);
    orv::OrvMainWindow::SetActiveDocumentView(view);
    if (view)
        ShowView(view);
}

bool AtriumMainWindow::AddDocumentView(orv::OrvDocument* document, orv::OrvView* view) {
    if (m_views && view && m_views->indexOf(view) < 0) {
        m_views->addWidget(view);
        // Their shortcuts work while the view has the focus.
        view->addAction(m_ui->action_Edit_Delete);
        view->addAction(m_ui->action_Edit_Select_All);
        view->addAction(m_ui->action_Edit_Unselect_All);
    }
    return orv::OrvMainWindow::AddDocumentView(document, view);
}

void AtriumMainWindow::RemoveDocumentView(orv::OrvView* view, bool deleteView) {
    if (m_views && view) {
        if (m_views->indexOf(view) >= 0)
            m_views->removeWidget(view);
        else
            qDebug().noquote() << "Error: RemoveDocumentView: OrvView does not exist in tabview";
    }
    orv::OrvMainWindow::RemoveDocumentView(view, deleteView);
    if (!m_views)
        return;
    for (int i = 0; i < m_views->count(); ++i) {
        if (qobject_cast<orv::OrvView*>(m_views->widget(i))) {
            m_views->setCurrentIndex(i);
            return;
        }
    }
    ShowZeroDocView();
}

void AtriumMainWindow::ShowViewToolbars(bool show) {
    ShowActiveViewStrips(show);
}

// ---------------------------------------------------------------------------------------------
// Docks

DockWidget* AtriumMainWindow::ShowDock(DockWidget*& dock, const DockTraits& traits, bool show) {
    if (traits.needsModel) {
        orv::OrvApplication* app = orv::OrvApplication::Instance();
        if (!app || !app->ActiveDocument())
            return nullptr;
    }
    if (show && !dock) {
        dock = new DockWidget(tr(traits.title), QString::fromLatin1(traits.objectName),
                              traits.areas, traits.initialArea, traits.joinTabs, this);
        dock->hide();
        return dock; // the caller sets the content, then shows it
    }
    if (dock)
        dock->setDockVisible(show);
    return nullptr;
}

void AtriumMainWindow::ShowDataSourceExplorerDock(bool bShow) {
    static const DockTraits traits{"DataSourceExplorerDock", "Data Sources", kSides,
                                   Qt::LeftDockWidgetArea,   true,           true};
    if (DockWidget* made = ShowDock(m_dataSourceDock, traits, bShow)) {
        made->setWidget(panels::MakeDataSourcePanel(made));
        made->setDockVisible(true);
    }
}

void AtriumMainWindow::ShowPropertiesDock(bool bShow) {
    static const DockTraits traits{"PropertiesDock",       "Properties", kSides,
                                   Qt::LeftDockWidgetArea, false,        false};
    if (DockWidget* made = ShowDock(m_propertiesDock, traits, bShow)) {
        made->setWidget(new orv::CityObjectPropertyWidget(made));
        made->setDockVisible(true);
    }
}

void AtriumMainWindow::ShowProposalDock(bool bShow) {
    static const DockTraits traits{"ProposalDock",         "Proposals", kSides,
                                   Qt::LeftDockWidgetArea, false,       false};
    if (DockWidget* made = ShowDock(m_proposalDock, traits, bShow)) {
        QWidget* panel = panels::MakeProposalPanel(made);
        // Connected by name: the panel in place until the proposals panel exists has neither.
        const QMetaObject* meta = panel->metaObject();
        if (meta->indexOfSignal("ProposalChanged(QString)") >= 0)
            connect(panel, SIGNAL(ProposalChanged(QString)), this, SLOT(UpdateProposal(QString)));
        if (meta->indexOfSignal("StyleCatalogsChanged(QStringList)") >= 0)
            connect(panel, SIGNAL(StyleCatalogsChanged(QStringList)), this,
                    SLOT(UpdateStylePreviews(QStringList)));
        made->setWidget(panel);
        made->setDockVisible(true);
    }
}

void AtriumMainWindow::ShowStylizationDock(bool show) {
    static const DockTraits traits{
        "StyleExplorerDock", "Style Palette", kSides, Qt::RightDockWidgetArea, true, false};
    if (DockWidget* made = ShowDock(m_styleDock, traits, show)) {
        orv::TownweaveUIWrapper* ui = orv::TownweaveUIWrapper::Instance();
        made->setWidget(ui ? ui->CreateStylePaletteWidget(made)
                           : panels::Placeholder(QStringLiteral("StyleExplorerDock"), made));
        made->setDockVisible(true);
    }
}

void AtriumMainWindow::ShowRuleExplorerDock(bool show) {
    static const DockTraits traits{"RuleExplorerDock",      "Style Rules", kSides,
                                   Qt::RightDockWidgetArea, true,          false};
    if (DockWidget* made = ShowDock(m_ruleDock, traits, show)) {
        orv::TownweaveUIWrapper* ui = orv::TownweaveUIWrapper::Instance();
        made->setWidget(ui ? ui->CreateStyleRulesWidget(made)
                           : panels::Placeholder(QStringLiteral("RuleExplorerDock"), made));
        made->setDockVisible(true);
    }
}

void AtriumMainWindow::ShowVisualEffectsDock(bool bshow) {
    static const DockTraits traits{
        "VisualEffectsDock", "Visual Effects", kSides, Qt::RightDockWidgetArea, true, false};
    const bool existed = m_visualEffectsDock != nullptr;
    ShowDock(m_visualEffectsDock, traits, bshow);
    if (!m_visualEffectsDock || !bshow)
        return;
    if (!existed)
        m_visualEffectsDock->show();
    // A fresh panel every time, so that it shows the current view settings; the one it
    // replaces goes.
    QWidget* old = m_visualEffectsDock->widget();
    m_visualEffectsDock->setWidget(panels::MakeVisualEffectsPanel(m_visualEffectsDock));
    if (old)
        old->deleteLater();
    m_visualEffectsDock->setDockVisible(true);
}

void AtriumMainWindow::ShowLogViewDock(bool bShow) {
    static const DockTraits traits{
        "LogViewDock", "Log View", Qt::AllDockWidgetAreas, Qt::BottomDockWidgetArea, true, false};
    if (DockWidget* made = ShowDock(m_logDock, traits, bShow)) {
        made->show();
        made->setWidget(new orv::LogView(m_logModel, made));
        made->setDockVisible(true);
    }
}

void AtriumMainWindow::ShowModelExplorerDock(bool bShow) {
    static const DockTraits traits{
        "ModelExplorerDock", "Model Explorer", kSides, Qt::LeftDockWidgetArea, true, true};
    if (DockWidget* made = ShowDock(m_modelExplorerDock, traits, bShow)) {
        auto* tree = new orv::ModelExplorerTreeWidget(made);
        m_modelExplorer = tree;
        if (orv::OrvDocument* doc = orv::OrvApplication::Instance()->ActiveDocument())
            tree->setModel(doc->GetModelExplorerModel().get());
        made->setWidget(tree);
        made->setDockVisible(true);
    }
}

void AtriumMainWindow::ShowThemingDock(bool bShow) {
    static const DockTraits traits{"ThemesDock",           "Themes", kSides,
                                   Qt::LeftDockWidgetArea, true,     true};
    if (DockWidget* made = ShowDock(m_themesDock, traits, bShow)) {
        auto* themes = new orv::ThemingWidget(made);
        m_themes = themes;
        if (orv::OrvDocument* doc = orv::OrvApplication::Instance()->ActiveDocument()) {
            themes->setModelExplorerModel(doc->GetModelExplorerModel().get());
            themes->setThemingModel(doc->GetThemingModel().get());
        }
        made->setWidget(themes);
        made->setDockVisible(true);
    }
}

void AtriumMainWindow::ShowDataTableDock(bool bShow) {
    static const DockTraits traits{
        "DataTableDock",          "Data Table", Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea,
        Qt::BottomDockWidgetArea, true,         false};
    const bool becomingVisible = bShow && !IsDataTableVisible();
    if (DockWidget* made = ShowDock(m_dataTableDock, traits, bShow)) {
        auto* table = new orv::FdoTableView(this);
        table->setObjectName(QStringLiteral("DataTableView"));
        if (!GetDataTableModel())
            SetDataTableModel(std::make_shared<orv::FdoTableModel>());
        table->setModel(GetDataTableModel().get());
        made->setWidget(table);
    }
    auto* table =
        m_dataTableDock ? qobject_cast<orv::FdoTableView*>(m_dataTableDock->widget()) : nullptr;
    // Rows are read only when the table comes into sight: a second request while it is shown
    // keeps what it shows.
    if (table && becomingVisible && ActiveDocumentView() && m_modelExplorer &&
        m_modelExplorer->isVisible()) {
        orv::OrvDocument* doc = ActiveDocumentView()->Document();
        const std::shared_ptr<orv::ModelExplorerModel> explorer =
            doc ? doc->GetModelExplorerModel() : std::shared_ptr<orv::ModelExplorerModel>();
        const QList<QModelIndex> active = explorer ? explorer->activeItems() : QList<QModelIndex>();
        if (explorer && active.size() == 1) {
            UpdateDataTable(dynamic_cast<const orv::AModelExplorerItem*>(
                explorer->itemFromIndex(active.first())));
        } else if (const std::shared_ptr<orv::FdoTableModel> model = GetDataTableModel()) {
            model->resetModel();
            UpdateDataTableTitle();
        }
    }
    if (m_dataTableDock)
        m_dataTableDock->setDockVisible(bShow);
}

void AtriumMainWindow::ShowScriptingDock(bool bShow) {
    static const DockTraits traits{"ScriptingDock",          "Scripting", Qt::AllDockWidgetAreas,
                                   Qt::BottomDockWidgetArea, true,        false};
    if (DockWidget* made = ShowDock(m_scriptingDock, traits, bShow)) {
        made->setWidget(panels::MakeScriptingPanel(made));
        made->setDockVisible(true);
    }
}

void AtriumMainWindow::ShowHelpDock(bool) {
    if (auto* app = orv::OrvApplication::Instance())
        Headless::OpenUrl(app->GetWikiPageUrl());
}

void AtriumMainWindow::SetDataTableVisible(bool bVisible) {
    ShowDataTableDock(bVisible);
}

bool AtriumMainWindow::IsDataTableVisible() const {
    return m_dataTableDock && m_dataTableDock->isVisible();
}

QWidget* AtriumMainWindow::GetDataSourceExplorer() const {
    return m_dataSourceDock ? m_dataSourceDock->widget() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Documents

void AtriumMainWindow::DocumentAdded(orv::OrvDocument* pDoc) {
    orv::OrvMainWindow::DocumentAdded(pDoc);
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    if (app && app->DocumentCount() > 0 && !m_dragDropHandlers->contains(m_dropHandler))
        m_dragDropHandlers->append(m_dropHandler);
    if (pDoc)
        connect(pDoc, &orv::OrvDocument::SelectableClassIDsHaveChanged, this,
                &AtriumMainWindow::UpdateQuickSearchCompletion, Qt::UniqueConnection);
}

void AtriumMainWindow::DocumentWillBeRemoved(orv::OrvDocument* pDoc) {
    orv::OrvMainWindow::DocumentWillBeRemoved(pDoc);
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    if (app && app->DocumentCount() == 1) {
        m_dragDropHandlers->remove(m_dropHandler);
        for (DockWidget* dock :
             {m_modelExplorerDock, m_themesDock, m_dataSourceDock, m_styleDock, m_ruleDock,
              m_propertiesDock, m_proposalDock, m_dataTableDock, m_visualEffectsDock})
            if (dock)
                dock->setDockVisible(false);
        ShowZeroDocView();
    }
    if (pDoc)
        disconnect(pDoc, &orv::OrvDocument::SelectableClassIDsHaveChanged, this,
                   &AtriumMainWindow::UpdateQuickSearchCompletion);
}

void AtriumMainWindow::DocumentActivated(orv::OrvDocument* pDoc) {
    orv::OrvMainWindow::DocumentActivated(pDoc);
    if (!pDoc)
        return;
    if (orv::OrvView* view = ActiveDocumentView())
        CompleteQuickSearch(view->Document());
    if (auto* tree = qobject_cast<orv::ModelExplorerTreeWidget*>(m_modelExplorer))
        tree->setModel(pDoc->GetModelExplorerModel().get());
    if (auto* themes = qobject_cast<orv::ThemingWidget*>(m_themes)) {
        themes->setModelExplorerModel(pDoc->GetModelExplorerModel().get());
        themes->setThemingModel(pDoc->GetThemingModel().get());
    }
    ApplyViewSettings();
}

void AtriumMainWindow::UpdateProposal(const QString&) {
    if (orv::OrvView* view = ActiveDocumentView()) {
        if (orv::OrvDocument* doc = view->Document()) {
            if (auto selection = doc->GetSelectionSet())
                selection->clear(-1);
            if (std::shared_ptr<orv::ModelCity> city = doc->City())
                if (std::shared_ptr<orv::BLVModel> layers = doc->GetBLVModel())
                    layers->initModel(city);
        }
    }
    if (auto* themes = qobject_cast<orv::ThemingWidget*>(m_themes))
        themes->resetThemings();
}

void AtriumMainWindow::UpdateStylePreviews(const QStringList& catalogs) {
    orv::OrvView* view = ActiveDocumentView();
    orv::OrvDocument* doc = view ? view->Document() : nullptr;
    if (!doc)
        return;
    if (std::shared_ptr<orv::StyleModel> styles = doc->GetStyleModel())
        styles->refreshCatalogs(catalogs);
}

// ---------------------------------------------------------------------------------------------
// Drags onto the window go through its handler chain.

void AtriumMainWindow::dragEnterEvent(QDragEnterEvent* event) {
    m_dragDropHandlers->dragEnterEvent(event);
}

void AtriumMainWindow::dragMoveEvent(QDragMoveEvent* event) {
    m_dragDropHandlers->dragMoveEvent(event);
}

void AtriumMainWindow::dropEvent(QDropEvent* event) {
    m_dragDropHandlers->dropEvent(event);
}

void AtriumMainWindow::dragLeaveEvent(QDragLeaveEvent* event) {
    m_dragDropHandlers->dragLeaveEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Idle, show and close

void AtriumMainWindow::Idle() {
    orv::OrvMainWindow::Idle();
    if (m_toolbar)
        orv::CommandActionMediator::Instance()->UpdateCommandActions(m_toolbar->actions());
}

void AtriumMainWindow::showEvent(QShowEvent* event) {
    orv::OrvMainWindow::showEvent(event);
    orv::CommandActionMediator::Instance()->UpdateAllCommandActions(true);
}

void AtriumMainWindow::closeEvent(QCloseEvent* event) {
    orv::OrvMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit MainWindowClosing();
}
