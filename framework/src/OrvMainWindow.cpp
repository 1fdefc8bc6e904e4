/*
 * Keeps the main window in step with the active view and decides whether the window may close.
 * Signals drive it in a chain: the application announces a document, the document announces its
 * views, and a new view becomes the active one until it is about to be removed. A change of active
 * view passes through SetActiveDocumentView, which renews the title, the model connection and the
 * command actions. The data table is filled from a tree item and read again when features of its
 * class change. A timer polls the shared progress elements under their lock.
 */
#include "svframework/OrvMainWindow.h"

#include <cstdint>
#include <set>
#include <vector>

#include <QCloseEvent>
#include <QDebug>
#include <QSettings>
#include <QShowEvent>
#include <QThreadPool>
#include <QTimer>

#include "svcore/files/File.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svcore/runtime/Progress.h"
#include "svcore/runtime/UiPrompt.h"
#include "svdata/City.h"
#include "svdata/Database.h"
#include "svframework/Commands/CommandActionMediator.h"
#include "svframework/ISelector.h"
#include "svframework/Model/FdoTableModel.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/ProgressDialogEx.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace orv {

OrvMainWindow::OrvMainWindow(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {
    // Qt deletes the window once a close is accepted, so it has to be created on the heap, and
    // pointers to it are dead after a successful close.
    setAttribute(Qt::WA_DeleteOnClose);
    setUnifiedTitleAndToolBarOnMac(true);
    setAcceptDrops(true);
    // Without an application object none of these signals are wired, and the window learns of no
    // documents by itself.
    if (OrvApplication* app = OrvApplication::Instance()) {
        connect(app, &OrvApplication::Idle, this, &OrvMainWindow::Idle);
        connect(app, &OrvApplication::DocumentAdded, this, &OrvMainWindow::DocumentAdded);
        connect(app, &OrvApplication::DocumentWillBeRemoved, this,
                &OrvMainWindow::DocumentWillBeRemoved);
        connect(app, &OrvApplication::DocumentActivated, this, &OrvMainWindow::DocumentActivated);
    }
    // The timer gets no parent, so Qt's child cleanup does not cover it and the destructor has to
    // delete it.
    m_progressTimer = new QTimer();
    connect(m_progressTimer, &QTimer::timeout, this, &OrvMainWindow::OnModelessProgressUpdate);
    m_progressTimer->start(kIdleProgressCheckMs);
}

OrvMainWindow::~OrvMainWindow() {
    delete m_progressTimer;
}

OrvView* OrvMainWindow::ActiveDocumentView() const {
    return m_activeView.data();
}

OrvView* OrvMainWindow::ActiveDocumentView() {
    return m_activeView.data();
}

// Ties the window to the document behind a view, or unties it. Connecting wires both directions:
// coordinate system changes go out to the document, property changes come in from its model.
// Untying drops only the model's signal; the outgoing connection stays, and UniqueConnection keeps
// a later activation of the same document from doubling it. A null view or a view without a
// document is ignored.
void OrvMainWindow::followDocument(OrvView* view, bool connectIt) {
    OrvDocument* document = view ? view->Document() : nullptr;
    if (!document)
        return;
    ModelCity* model = document->City().get();
    if (connectIt) {
        connect(this, &OrvMainWindow::UserCsHasChanged, document, &OrvDocument::UserCsHasChanged,
                Qt::UniqueConnection);
        if (model)
            connect(model, &ModelCity::CityPropertyModified, this,
                    &OrvMainWindow::OnCityPropertyModified, Qt::UniqueConnection);
    } else if (model) {
        disconnect(model, &ModelCity::CityPropertyModified, this,
                   &OrvMainWindow::OnCityPropertyModified);
    }
}

void OrvMainWindow::SetActiveDocumentView(OrvView* view) {
    // Setting the same view again does nothing, so listeners see only real changes.
    if (m_activeView.data() == view)
        return;
    // The old view's model has to be released before m_activeView is overwritten, because the old
    // document is reached through that view.
    followDocument(m_activeView.data(), false);
    m_activeView = view;
    // A view is shown and focused here only if its window already exists and it sits inside a
    // parent. One that has not been placed yet would otherwise pop up as a window of its own.
    if (view && view->testAttribute(Qt::WA_WState_Created) && view->parentWidget()) {
        view->show();
        view->setFocus();
    }
    // GenerateWindowTitle reads m_activeView, so the title can only be built after the assignment
    // above.
    setWindowTitle(GenerateWindowTitle());
    followDocument(view, true);
    emit ActiveDocumentViewChanged(view);
    // What the actions offer depends on the view they act on.
    if (CommandActionMediator* mediator = CommandActionMediator::Instance())
        mediator->UpdateAllCommandActions(true);
    OnSelectionChanged();
    OnSelectableClassIDsHaveChanged();
}

QObject* OrvMainWindow::ThisQObject() {
    return this;
}

void OrvMainWindow::SetDataTableVisible(bool) {}

bool OrvMainWindow::IsDataTableVisible() const {
    return false;
}

void OrvMainWindow::SetDataTableModel(const std::shared_ptr<FdoTableModel>& model) {
    m_dataTableModel = model;
}

std::shared_ptr<FdoTableModel> OrvMainWindow::GetDataTableModel() const {
    return m_dataTableModel;
}

void OrvMainWindow::UpdateDataTableTitle() {}

// Fills the table from the item chosen in the model tree. With no active view, no item or a
// category item the table is emptied; a subset item shows its class narrowed by the item's own
// expression; other kinds show the class with an empty filter. The table model is created on first
// need and then reused.
void OrvMainWindow::UpdateDataTable(const AModelExplorerItem* item) {
    if (!ActiveDocumentView()) {
        if (m_dataTableModel)
            m_dataTableModel->resetModel();
        UpdateDataTableTitle();
        return;
    }
    if (!m_dataTableModel)
        m_dataTableModel = std::make_shared<FdoTableModel>();
    if (!item || item->type() == MxCategoryKind) {
        m_dataTableModel->resetModel();
    } else {
        // The cast relies on the kind test just before it: only items reporting MxSubsetKind are
        // treated as SubTypeItem.
        const QString filter = item->type() == MxSubsetKind
                                   ? static_cast<const SubTypeItem*>(item)->fdoExpressionPath()
                                   : QString();
        if (m_dataTableModel->initialize(ModelCity::GetActiveDBsPooledConnection(),
                                         item->data(MxClassNameRole).toString(), filter))
            m_dataTableModel->setDisplayName(item->text());
        else
            ORV_LOG_DEBUG("could not initialize data table model.");
    }
    UpdateDataTableTitle();
}

void OrvMainWindow::RefreshStartPage() {}

// Climbs from the active view to the top-level widget and, at each level, disables or enables the
// siblings of the widget it came from. The view and its chain of parents are never touched, since
// disabling a parent would disable the view too. Passing false enables all those siblings,
// including ones that were disabled for another reason. Without an active view nothing happens.
void OrvMainWindow::SetViewExclusive(bool exclusive) {
    QWidget* keep = m_activeView.data();
    while (keep && keep->parentWidget()) {
        QWidget* parent = keep->parentWidget();
        for (QObject* child : parent->children()) {
            QWidget* widget = qobject_cast<QWidget*>(child);
            if (widget && widget != keep)
                widget->setEnabled(!exclusive);
        }
        keep = parent;
    }
}

void OrvMainWindow::ShowViewToolbars(bool) {}

void OrvMainWindow::ShowFullScreen(bool on) {
    // The exclusive or flips just the full-screen bit and keeps others such as maximized. As it is
    // a toggle, the comparison is needed: asking for full screen twice would otherwise leave it.
    if (on != IsFullScreen())
        setWindowState(windowState() ^ Qt::WindowFullScreen);
}

bool OrvMainWindow::IsFullScreen() const {
    return windowState() & Qt::WindowFullScreen;
}

void OrvMainWindow::ReadSettings() {
    OrvApplication* app = OrvApplication::Instance();
    QSettings* settings = app ? app->UserSettings() : nullptr;
    if (!settings)
        return;
    // Group, keys and the state version 0 must match those in WriteSettings; Qt refuses a saved
    // state whose version differs. On a first run the values are empty byte arrays, which Qt
    // rejects, so the window keeps its default layout.
    settings->beginGroup(QStringLiteral("MainWindow"));
    restoreGeometry(settings->value(QStringLiteral("geometry")).toByteArray());
    restoreState(settings->value(QStringLiteral("state")).toByteArray(), 0);
    settings->endGroup();
}

void OrvMainWindow::WriteSettings() {
    // Full screen is left before saving and entered again afterwards, so that the stored geometry
    // and state describe the ordinary window.
    const bool fullScreen = IsFullScreen();
    if (fullScreen)
        ShowFullScreen(false);
    OrvApplication* app = OrvApplication::Instance();
    if (QSettings* settings = app ? app->UserSettings() : nullptr) {
        settings->beginGroup(QStringLiteral("MainWindow"));
        settings->setValue(QStringLiteral("geometry"), saveGeometry());
        settings->setValue(QStringLiteral("state"), saveState(0));
        settings->endGroup();
    }
    if (fullScreen)
        ShowFullScreen(true);
}

// Returns false for a null argument or a view that is already listed, so a view appears in m_views
// at most once. The document is only checked, not stored with the view.
bool OrvMainWindow::AddDocumentView(OrvDocument* document, OrvView* view) {
    if (!document || !view || m_views.contains(view))
        return false;
    m_views.append(view);
    return true;
}

// Takes the view off the list and, if asked, closes and destroys it. A view that is not listed is
// left alone even when deletion was requested.
void OrvMainWindow::RemoveDocumentView(OrvView* view, bool deleteView) {
    if (!view)
        return;
    if (!m_views.contains(view)) {
        qDebug().noquote() << "RemoveDocumentView: View specified not found.";
        return;
    }
    // The view leaves the list before it is closed, so code that runs during the close no longer
    // finds it there.
    m_views.removeAll(view);
    if (deleteView) {
        // The attribute is read before close, since afterwards the view may no longer exist. Views
        // carrying it are deleted by Qt; the others have to be deleted here.
        const bool deletesItself = view->testAttribute(Qt::WA_DeleteOnClose);
        view->close();
        if (!deletesItself)
            delete view;
    }
}

void OrvMainWindow::RemoveAllDocumentViews(OrvDocument* document, bool deleteViews) {
    if (!document)
        return;
    // A closed view leaves its document's list at once, so the views are taken first.
    QList<OrvView*> views;
    for (int i = 0, count = document->ViewCount(); i < count; ++i)
        if (OrvView* view = document->ViewAt(i))
            views.append(view);
    for (OrvView* view : views)
        RemoveDocumentView(view, deleteViews);
}

QString OrvMainWindow::GenerateWindowTitle() const {
    OrvApplication* app = OrvApplication::Instance();
    QString title;
    if (app)
        // One product name and the one version the About box shows too.
        title = tr("%1: Build %2 (%3-bit)")
                    .arg(app->GetProductName(), app->GetVersion())
                    .arg(app->GetBuildBits());
    OrvDocument* document = m_activeView ? m_activeView->Document() : nullptr;
    const std::shared_ptr<ModelCity> model = document ? document->City() : nullptr;
    if (model && model->Db() && model->Db()->FileName())
        title += QStringLiteral(" - %1").arg(
            QString::fromStdWString(File::FileName(model->Db()->FileName())));
    return title;
}

// Runs the checks in order of how easily they can be undone: running tasks first, then saving, and
// only then closing the documents. The first refusal ends the sequence, and the window stays open.
bool OrvMainWindow::AllowWindowClose() {
    // This counts active threads of Qt's global pool only; work on other threads does not hold up
    // the close.
    if (QThreadPool::globalInstance()->activeThreadCount() > 0) {
        UiPrompt::Message box;
        box.icon = UiPrompt::Icon::Warning;
        box.title = tr("Application Shutdown").toStdWString();
        box.text = tr("The application couldn't be closed due to running tasks!").toStdWString();
        box.buttons = UiPrompt::Ok;
        box.parent = this;
        UiPrompt::Ask(box);
        return false;
    }
    OrvApplication* app = OrvApplication::Instance();
    if (app && !app->SaveAllDocuments())
        return false;
    // Visibility is noted before hiding, so a window that was hidden from the start is not made
    // visible by a refused close.
    const bool wasVisible = isVisible();
    hide();
    if (!app || app->CloseAllDocuments())
        return true;
    // A document refused after the window went away: bring it back rather than leave a
    // running program without a window.
    if (wasVisible)
        show();
    return false;
}

void OrvMainWindow::closeEvent(QCloseEvent* event) {
    if (AllowWindowClose()) {
        // Settings are written only once the close is certain; a refused close leaves the stored
        // layout as it was.
        WriteSettings();
        event->accept();
    } else {
        event->ignore();
    }
}

void OrvMainWindow::showEvent(QShowEvent* event) {
    setWindowTitle(GenerateWindowTitle());
    QMainWindow::showEvent(event);
    // Emitted for each show event, not just the first, so listeners also hear it when a refused
    // close brings the window back.
    emit Shown();
}

void OrvMainWindow::Idle() {}

void OrvMainWindow::UpdateCommandActionsInWidget() {
    // sender() is set only while a signal is being delivered to this slot. Called directly, the
    // method finds no widget and does nothing.
    QWidget* widget = qobject_cast<QWidget*>(sender());
    CommandActionMediator* mediator = CommandActionMediator::Instance();
    if (widget && mediator)
        mediator->UpdateCommandActions(widget->actions());
}

void OrvMainWindow::DocumentAdded(OrvDocument* document) {
    if (!document)
        return;
    connect(document, &OrvDocument::ViewAdded, this, &OrvMainWindow::DocumentViewAdded);
    connect(document, &OrvDocument::ViewWillBeRemoved, this,
            &OrvMainWindow::DocumentViewWillBeRemoved);
    connect(document, &OrvDocument::FeaturesChanged, this, &OrvMainWindow::OnFeaturesChanged);
    // FeatureChanged also carries a feature ID, which the lambda drops because the table is
    // refreshed by class. Naming this as context ends the connection together with the window.
    connect(document, &OrvDocument::FeatureChanged, this,
            [this](int classId, qint64) { OnFeaturesChanged(classId); });
}

void OrvMainWindow::DocumentWillBeRemoved(OrvDocument*) {
    // The table must not keep rows read from a model that goes.
    if (!m_dataTableModel)
        return;
    // The rows are cleared whichever document is leaving. The model object itself survives and
    // UpdateDataTable can fill it again.
    m_dataTableModel->resetModel();
    UpdateDataTableTitle();
}

void OrvMainWindow::DocumentActivated(OrvDocument*) {}

void OrvMainWindow::DocumentViewAdded(OrvView* view) {
    SetActiveDocumentView(view);
}

void OrvMainWindow::DocumentViewWillBeRemoved(OrvView* view) {
    // Deactivating while the view still exists lets followDocument reach its document and
    // disconnect the model. Removing an inactive view changes nothing here.
    if (view && view == m_activeView.data())
        SetActiveDocumentView(nullptr);
}

void OrvMainWindow::OnFeaturesChanged(int classId) {
    // Only the class the table shows is read again; other edits leave its rows as they are.
    if (!m_dataTableModel || m_dataTableModel->className().isEmpty())
        return;
    // The table knows its class by name and the signal gives a number, so the name is looked up in
    // the active database to compare the two.
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    if (!db || db->GetClassID(m_dataTableModel->className().toStdWString()) != classId)
        return;
    m_dataTableModel->updateModel();
    UpdateDataTableTitle();
}

void OrvMainWindow::OnSelectionChanged() {}

void OrvMainWindow::OnSelectableClassIDsHaveChanged() {}

void OrvMainWindow::OnCityPropertyModified(const wchar_t* name) {
    if (!name)
        return;
    // Copying into a string makes the comparisons below go by text rather than by pointer.
    const std::wstring property(name);
    if (property == DatabaseObject::_Name)
        setWindowTitle(GenerateWindowTitle());
    else if (property == City::_CoordSysWkt)
        emit UserCsHasChanged();
}

// Polls the progress elements and shows or hides the view's modeless display. A running root shows
// it and selects the busy interval. If roots remain but all are finished, the display is left as
// it is; it is hidden when no roots were seen.
void OrvMainWindow::OnModelessProgressUpdate() {
    // The single timer is stopped while this runs and restarted on both ways out. A new return
    // path must restart it too, or polling ends for good.
    m_progressTimer->stop();
    bool locked = false;
    for (int attempt = 1; attempt <= 4 && !locked; ++attempt) {
        locked = Progress::LockProgressInfo();
        if (!locked)
            ORV_LOG_WARN("OnModelessProgressUpdate : Attempt #" << attempt
                                                                << " to lock progress info");
    }
    bool anyRoot = false;
    bool anyRunning = false;
    if (locked) {
        // The set is shared and may be read only under the lock, so the loop reduces it to two
        // flags and the view is touched after unlocking.
        const Progress::ProgressSet& roots = Progress::GetRootElements();
        anyRoot = !roots.empty();
        for (const Progress* node : roots)
            anyRunning = anyRunning || !node->isFinished();
        Progress::UnlockProgressInfo();
    } else {
        ORV_LOG_WARN("OnModelessProgressUpdate : Unable to lock progress info");
    }
    if (anyRunning) {
        if (m_activeView)
            m_activeView->showModelessProgress();
        m_progressTimer->start(kBusyProgressCheckMs);
        return;
    }
    if (!anyRoot && m_activeView)
        m_activeView->hideModelessProgress();
    m_progressTimer->start(kIdleProgressCheckMs);
}

// Selects what can be seen in the active view: the selectable classes are collected, the view is
// picked over its whole area, and the result goes to the document's selection set in one step.
void OrvMainWindow::SelectAllVisible() {
    OrvView* view = ActiveDocumentView();
    VeskGraphicsContext* gc = view ? view->GetGC() : nullptr;
    if (!gc)
        return;
    OrvDocument* document = view->Document();
    const std::shared_ptr<SelectionSet> selection =
        document ? document->GetSelectionSet() : std::shared_ptr<SelectionSet>();
    if (!selection)
        return;
    ProgressDialogEx progress(tr("Applying vision-based selection..."), this, true);
    std::set<short> classes;
    {
        std::vector<std::int16_t> ids;
        EnumerateIntoPushBackContainer<std::int16_t, std::vector<std::int16_t>> sink(&ids);
        selection->getSelectableClassIDs(sink);
        classes.insert(ids.begin(), ids.end());
    }
    // What the view's ID buffer shows over the whole device, of the selectable classes only.
    std::set<ObjectInfo> picked;
    if (std::unique_ptr<ISelector> selector = ISelector::Create(view, Color4B(0, 0, 0, 0))) {
        selector->SetSelectableClassIDs(classes);
        // The rectangle runs from the origin to the device size, for example (0, 0) to (1920,
        // 1080), in device pixels rather than widget units.
        selector->SelectInRect(Vec<2, float>(0.0f, 0.0f),
                               Vec<2, float>(float(gc->DeviceWidth()), float(gc->DeviceHeight())),
                               picked);
    }
    using Pair = api::SelectionSet::ClassFeatureID;
    std::set<Pair> features;
    // Picked objects are reduced to class and feature ID, so several objects of one feature count
    // once.
    for (const ObjectInfo& object : picked)
        features.insert(Pair(object.classID(), object.featureID()));
    // The feed is given the address of the local set, which therefore has to outlive the
    // combineFeatures call.
    FeedFromContainer<Pair, std::set<Pair>> feed(&features);
    selection->combineFeatures(api::SelectionSet::OperationType::Set, feed);
}

bool OrvMainWindow::UpdateCommandAction(QAction*) {
    return false;
}

bool OrvMainWindow::ExecuteCommandAction(QAction*) {
    return false;
}

} // namespace orv
