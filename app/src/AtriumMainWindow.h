#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <log4cplus/appender.h>

#include "svframework/OrvMainWindow.h"

class DockWidget;
class QAction;
class QSettings;
class QStackedWidget;
class QToolBar;

namespace orv {
class LogModel;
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

    orv::ZeroDocView* GetZeroDocView() const;
    QStackedWidget* ViewStack() const { return m_views; }
    QToolBar* MainToolBar() const { return m_toolbar; }
    orv::LogModel* GetLogModel() const;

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
    QWidget* GetDataSourceExplorer() const;

    void Idle() override;
    void DocumentAdded(orv::OrvDocument* pDoc) override;
    void DocumentWillBeRemoved(orv::OrvDocument* pDoc) override;
    void DocumentActivated(orv::OrvDocument* pDoc) override;

protected slots:
    virtual void CurrentViewChanged(int nIndex);
    void UpdateProposal(const QString& newName);
    void UpdateStylePreviews(const QStringList& catalogs);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct DockTraits;
    // Makes the dock on the first request to show it, else shows or hides it.
    DockWidget* ShowDock(DockWidget*& dock, const DockTraits& traits, bool show);
    void CreateMainToolbar();
    QAction* PanelAction(const QString& name, const QString& text,
                         void (AtriumMainWindow::*slot)(bool));
    bool VisibleSetting(const QString& group, bool byDefault) const;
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
