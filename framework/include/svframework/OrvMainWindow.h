#pragma once

#include "svframework/SvFrameworkExport.h"

#include <memory>

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "svframework/Commands/ICommandActionTarget.h"

class QTimer;

namespace orv {

class AModelExplorerItem;
class FdoTableModel;
class OrvDocument;
class OrvView;

// The base of the program's main window. It keeps the document views it shows and the active
// one, follows the active model in its title, stores its geometry, refuses to close while
// background work runs or a document refuses, and shows the active view's progress indicator
// while background work runs. It takes no command action itself; the program's window does.
class SVFRAMEWORK_EXPORT OrvMainWindow : public QMainWindow, public ICommandActionTarget {
    Q_OBJECT
public:
    // Checks of the progress tree: rare while nothing runs, often while something does.
    static constexpr int kIdleProgressCheckMs = 2000;
    static constexpr int kBusyProgressCheckMs = 250;

    explicit OrvMainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~OrvMainWindow() override;

    virtual OrvView* ActiveDocumentView() const;
    virtual OrvView* ActiveDocumentView();
    // Follows the view's document and model, announces the change and refreshes every
    // registered action; setting the active view again does nothing.
    virtual void SetActiveDocumentView(OrvView* view);
    virtual QObject* ThisQObject();
    virtual void SetDataTableVisible(bool visible);
    virtual bool IsDataTableVisible() const;
    // The model behind the program's attribute table; none until the program sets one.
    virtual void SetDataTableModel(const std::shared_ptr<FdoTableModel>& model);
    virtual std::shared_ptr<FdoTableModel> GetDataTableModel() const;
    virtual void UpdateDataTableTitle();
    // Shows the features of an explorer row (a subset's through its effective filter) in the
    // data table; no row, a category or no active view empties it.
    virtual void UpdateDataTable(const AModelExplorerItem* item);
    virtual void SetViewExclusive(bool exclusive);
    // False hides the in-view toolbars of the active document view; true shows each again as
    // its toggle in the program's window says. The program's window keeps those toggles; this
    // base has none and does nothing.
    virtual void ShowViewToolbars(bool show);
    virtual void ReadSettings();
    // Stores the normal geometry also while the window is full screen.
    virtual void WriteSettings();
    virtual bool AddDocumentView(OrvDocument* document, OrvView* view);
    virtual void RemoveDocumentView(OrvView* view, bool deleteView);
    virtual void RemoveAllDocumentViews(OrvDocument* document, bool deleteViews);
    virtual QString GenerateWindowTitle() const;
    // False while background work runs or a document refuses; the window then stays shown.
    virtual bool AllowWindowClose();
    // Rebuilds the start page (the stored models with their thumbnails); the program's window
    // has one, this one none.
    virtual void RefreshStartPage();

    // The progress check's timer, for its interval.
    const QTimer* progressTimer() const { return m_progressTimer; }

    bool UpdateCommandAction(QAction* action) override;
    bool ExecuteCommandAction(QAction* action) override;

signals:
    void FillZeroDocViewContent(QString& content);
    void ZeroDocViewLinkClicked(QUrl url);
    void Shown();
    void ActiveDocumentViewChanged(OrvView* view);
    void UserCsHasChanged();

public slots:
    virtual void ShowFullScreen(bool on);
    virtual bool IsFullScreen() const;
    virtual void Idle();
    virtual void UpdateCommandActionsInWidget();
    virtual void DocumentAdded(OrvDocument* document);
    virtual void DocumentWillBeRemoved(OrvDocument* document);
    virtual void DocumentActivated(OrvDocument* document);
    virtual void DocumentViewAdded(OrvView* view);
    virtual void DocumentViewWillBeRemoved(OrvView* view);
    virtual void OnFeaturesChanged(int classId);
    virtual void OnSelectionChanged();
    virtual void OnSelectableClassIDsHaveChanged();
    virtual void OnCityPropertyModified(const wchar_t* name);
    virtual void OnModelessProgressUpdate();
    // Makes every object of a selectable class that the active view shows the selection;
    // nothing without an active view that draws.
    virtual void SelectAllVisible();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followDocument(OrvView* view, bool connectIt);

    QList<QPointer<OrvView>> m_views;
    QPointer<OrvView> m_activeView;
    QTimer* m_progressTimer = nullptr;
    // Last, so that it goes first after the timer.
    std::shared_ptr<FdoTableModel> m_dataTableModel;
};

} // namespace orv
