#pragma once

#include <memory>

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <log4cplus/appender.h>

#include "svframework/OrvMainWindow.h"

class DockWidget;
class QAction;
class QActionGroup;
class QMenu;
class QSettings;
class QStackedWidget;
class QToolBar;

class ImportDnDHandler;
class Ui_AtriumMainWindow;
class ViewStrips;

namespace orv {
class DragDropEventHandlers;
class LogModel;
class OrvDocument;
class QuickSearchWidget;
class ZeroDocView;
} // namespace orv

// Fills the main toolbar between the panel buttons and the quick-search field.
class ToolbarHorizontalExpander : public QWidget {
    Q_OBJECT
public:
    explicit ToolbarHorizontalExpander(QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

// The program's main window: a stack of central pages (the start page while no model is open,
// the model's view otherwise), the main toolbar with the panel buttons and the quick-search
// field, and the panels in docks that are made the first time they are asked for and hidden,
// never destroyed, afterwards.
class AtriumMainWindow : public orv::OrvMainWindow {
    Q_OBJECT
public:
    AtriumMainWindow();
    ~AtriumMainWindow() override;

    void SetActiveDocumentView(orv::OrvView* view) override;
    void SetDataTableVisible(bool bVisible) override;
    bool IsDataTableVisible() const override;
    void RefreshStartPage() override;
    void ShowViewToolbars(bool show) override;
    bool AddDocumentView(orv::OrvDocument* document, orv::OrvView* view) override;
    void RemoveDocumentView(orv::OrvView* view, bool deleteView) override;

    // Commands of the menus (the framework's action mediator asks the window).
    bool UpdateCommandAction(QAction* action) override;
    bool ExecuteCommandAction(QAction* action) override;
    void UpdateDataTableTitle() override;

    // The window's form: its menus and their actions.
    const Ui_AtriumMainWindow& Form() const { return *m_ui; }
    // The actions of the selection tools, bound by the view under the tools' command names
    // ("Tool.Select", "Tool.SelectWindow", "Tool.SelectRectangle", "Tool.SelectPolygon",
    // "Tool.SelectCircle"); null for another name.
    QAction* SelectionToolAction(const QString& commandName) const;
    QAction* FrameRateAction() const { return m_fpsAction; }
    // The five entries of the recent-models menu.
    const QList<QAction*>& RecentModelActions() const { return m_recentActions; }
    orv::QuickSearchWidget* QuickSearch() const { return m_quickSearch; }

    // How a recent model's path is shown: "&" doubled, a label over 50 characters cut to its
    // first part, "...", as many trailing folders as fit and the file name.
    static QString RecentModelLabel(const QString& path);

    orv::ZeroDocView* GetZeroDocView() const;
    QStackedWidget* ViewStack() const { return m_views; }
    QToolBar* MainToolBar() const { return m_toolbar; }
    orv::LogModel* GetLogModel() const;
    // The handlers of drags onto the window; the file-drop handler is in it while a model is
    // open.
    orv::DragDropEventHandlers& DragDropHandlers() const { return *m_dragDropHandlers; }
    const std::shared_ptr<ImportDnDHandler>& DropHandler() const { return m_dropHandler; }

signals:
    // A close of the window was accepted.
    void MainWindowClosing();

public slots:
    virtual void ShowView(QWidget* pView);
    void ShowView();
    virtual void ShowZeroDocView();
    virtual bool ShowFileNew();
    virtual bool ShowFileOpen();
    virtual void ShowStylizationDock(bool show);
    virtual void ShowRuleExplorerDock(bool show);
    virtual void ShowDataSourceExplorerDock(bool bShow);
    virtual void ShowModelExplorerDock(bool bShow);
    virtual void ShowThemingDock(bool bShow);
    virtual void ShowPropertiesDock(bool bShow);
    virtual void ShowProposalDock(bool bShow);
    virtual void ShowDataTableDock(bool bShow);
    virtual void ShowLogViewDock(bool bShow);
    virtual void ShowScriptingDock(bool bShow);
    virtual void ShowHelpDock(bool bShow);
    virtual void ShowVisualEffectsDock(bool bshow);
    virtual void ShowCityProperties();
    virtual void ShowCubeMapEditor();
    virtual void ShowAppPreferences();
    virtual void ShowFdoExpressionEditor();
    // Records the menu command for the usage-data programme.
    void LogActionsTelly(QAction* act);
    QWidget* GetDataSourceExplorer() const;
    void UpdateCityMRUListMenuItems();
    void UpdateLODMenu();

    void Idle() override;
    void DocumentAdded(orv::OrvDocument* pDoc) override;
    void DocumentWillBeRemoved(orv::OrvDocument* pDoc) override;
    void DocumentActivated(orv::OrvDocument* pDoc) override;
    void OnFeaturesChanged(int classID) override;
    void OnSelectionChanged() override;
    void OnSelectableClassIDsHaveChanged() override;

protected slots:
    virtual void CurrentViewChanged(int nIndex);
    void UpdateQuickSearchCompletion();
    void UpdateOrbitraMenu();
    void UpdateSkyMenu();
    void QuickSelect(const QString& text, const QString& type);
    void UpdateProposal(const QString& newName);
    void UpdateStylePreviews(const QStringList& catalogs);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;

private:
    struct DockTraits;
    // Makes the dock on the first request to show it, else shows or hides it.
    DockWidget* ShowDock(DockWidget*& dock, const DockTraits& traits, bool show);
    void CreateMainToolbar();
    bool VisibleSetting(const QString& group, bool byDefault) const;
    void SetVisibleSetting(const QString& group, bool visible);

    // Menus and actions.
    void InitActions();
    void BuildSendToMenu();
    void FillSkyMenu(QMenu* menu, bool userSkies);
    void RegisterAction(QAction* action, const QString& command = QString());
    bool ExecutePanelAction(QAction* action);
    bool ExecuteViewAction(QAction* action);
    void Regenerate(bool resume);
    // The program's view behind the active document view, when it is one.
    ViewStrips* ActiveViewStrips() const;

    // Selection, quick search and data table.
    orv::OrvDocument* CurrentDocument() const;
    // The selection commands follow the selection of the active view's document only.
    void FollowSelection(orv::OrvView* view);
    void CompleteQuickSearch(orv::OrvDocument* document);

    std::shared_ptr<Ui_AtriumMainWindow> m_ui;
    std::shared_ptr<ImportDnDHandler> m_dropHandler;
    std::unique_ptr<orv::DragDropEventHandlers> m_dragDropHandlers;
    QAction* m_fpsAction = nullptr;
    QList<QAction*> m_selectionToolActions;
    QList<QAction*> m_recentActions;
    QSet<QAction*> m_viewActions;
    QPointer<QActionGroup> m_lodGroup;
    QList<QMetaObject::Connection> m_selectionConnections;

    // The program's view: its strips when it is shown or the strips are switched, and the
    // view settings when its document becomes the active one (AtriumMainWindowStrips.cpp).
    void ShowViewStripsPerSettings(QWidget* view);
    void ShowActiveViewStrips(bool on);
    void ApplyViewSettings();

    QSettings* m_settings = nullptr;
    QToolBar* m_toolbar = nullptr;
    QStackedWidget* m_views = nullptr;
    QPointer<orv::ZeroDocView> m_startPage;
    orv::QuickSearchWidget* m_quickSearch = nullptr;
    QAction* m_quickSearchAction = nullptr;
    log4cplus::SharedAppenderPtr m_logAppender;
    orv::LogModel* m_logModel = nullptr;

    QWidget* m_modelExplorer = nullptr;
    QWidget* m_themes = nullptr;
    DockWidget* m_dataSourceDock = nullptr;
    DockWidget* m_propertiesDock = nullptr;
    DockWidget* m_proposalDock = nullptr;
    DockWidget* m_styleDock = nullptr;
    DockWidget* m_ruleDock = nullptr;
    DockWidget* m_visualEffectsDock = nullptr;
    DockWidget* m_logDock = nullptr;
    DockWidget* m_modelExplorerDock = nullptr;
    DockWidget* m_themesDock = nullptr;
    DockWidget* m_dataTableDock = nullptr;
    DockWidget* m_scriptingDock = nullptr;
};
