/*
 * Ties one city model to the selection set, the views and the widget models that work on it, and
 * passes changes between them. New and Open check the paths, store the model in m_city and end in
 * finishModel, which builds a fresh selection set for it. Selection and feature changes travel as
 * signals of the document back to its own slots, which recolour the views through their
 * highlighting managers. The model is expected first and the views after it, because AddView hands
 * each view the model and selection held at that moment. Closing runs through RemoveView,
 * RemoveAllViews and CloseDocument, where m_deleteOnClose decides whether the document deletes
 * itself.
 */
#include "svframework/OrvDocument.h"

#include <algorithm>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "WaitCursorScope.h"
#include "featuredb/Database.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/Table.h"
#include "svcore/fdo/FdoFilterParser.h"
#include "svcore/files/File.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Progress.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svcoreapi/Theming/HighlightingManager.h"
#include "svdata/Database.h"
#include "svframework/Commands/CommandActionMediator.h"
#include "svframework/Commands/CommandManager.h"
#include "svframework/DialogService.h"
#include "svframework/Model/CityDirectory.h"
#include "svframework/Model/FdoTableModel.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svframework/Stylization/StyleModel.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Utils/ColorConversion.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/Theming/ThemingModel.h"
#include "svframework/Widgets/Visibility/BLVModel.h"
#include "townweave/styles/CatalogueManager.h"

namespace orv {

namespace {

// UpdateCommandAction and ExecuteCommandAction compare these texts with the name the mediator
// gives for an action, so they must stay equal to the names under which the undo and redo actions
// are registered.
const QString kUndo = QStringLiteral("Command.Edit.Undo");
const QString kRedo = QStringLiteral("Command.Edit.Redo");
// Below this many selected features of a class on both sides of a change, the views recolour
// the single features; from it on, the whole class once.
constexpr std::int64_t kFewFeatures = 100;

using ClassFeatureIDs = std::vector<std::pair<std::int16_t, std::int64_t>>;

// Null while there is no application object or no main window yet; the prompts below then simply
// get a null parent.
QWidget* MainWindowWidget() {
    OrvApplication* app = OrvApplication::Instance();
    return app ? app->MainWindow() : nullptr;
}

void ShowError(const QString& title, const QString& text) {
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Critical;
    box.title = title.toStdWString();
    box.text = text.toStdWString();
    box.buttons = UiPrompt::Close;
    box.parent = MainWindowWidget();
    UiPrompt::Ask(box);
}

// A share path ("//server/x" or "\\server\x"); shorter texts never are one.
bool IsNetworkPath(const QString& path) {
    return path.size() >= 3 &&
           (path.startsWith(QLatin1String("//")) || path.startsWith(QLatin1String("\\\\")));
}

// Themes never bound to a view's theme list were never loaded either: there is nothing to save
// for them. A list that was bound and has gone since is a loss the themes model reports itself.
void SaveBoundThemes(const std::shared_ptr<ThemingModel>& themes, bool hasModel) {
    if (themes && hasModel && themes->hasThemeList())
        themes->saveThemes();
}

} // namespace

// The document has no QObject parent, so Qt never deletes it along with another object: either its
// holder does, or CloseDocument when m_deleteOnClose is set.
OrvDocument::OrvDocument() : QObject(nullptr), m_commandManager(CommandManager::Factory()) {
    // The fourth number is the alpha value, from 0 to 255. The selection yellow with 112 covers
    // about 44 percent (112 / 255) and lets the surface below show through, while the explorer
    // colour with 255 is opaque.
    m_colors[HighlightNavigation] = QColor(64, 64, 64, 132);
    m_colors[HighlightSelection] = QColor(255, 255, 16, 112);
    m_colors[HighlightType2] = QColor(255, 0, 16, 143);
    m_colors[HighlightType3] = QColor(255, 0, 16, 79);
    m_colors[HighlightType4] = QColor(16, 255, 0, 79);
    m_colors[HighlightExplorer] = QColor(153, 51, 136, 255);
    ResetStyleModel();
    m_explorerModel = std::make_shared<ModelExplorerModel>(nullptr);
    m_themingModel = std::make_shared<ThemingModel>(nullptr);
    m_blvModel = std::make_shared<BLVModel>(nullptr);
}

// The flag must be down before the views go: RemoveAllViews would otherwise end in CloseDocument,
// which deletes the document a second time while it is already being destroyed.
OrvDocument::~OrvDocument() {
    m_deleteOnClose = false;
    RemoveAllViews();
}

// Creates a model and makes it the document's own. m_city is replaced only after the application
// has returned a model, so a refused or failed call leaves the former model, selection and views
// as they were.
bool OrvDocument::New(const api::NewCityModelConfig& config, const QString& dataUri,
                      const QString& credentials) {
    const QString title = tr("Error Creating Document");
    const QString shareText =
        tr("Cannot create a model using UNC path: %1.\n Use local path or mapped drive instead.");
    // Every refusal that needs no folder comes before the folder is made: a share path reads
    // as a local one once cleaned ("//server/x" is "/server/x" here), so it is judged as given.
    if (IsNetworkPath(dataUri)) {
        ShowError(title, shareText.arg(dataUri));
        return false;
    }
    const CityDirectory directory(dataUri);
    if (directory.cityDirectory().isEmpty()) {
        ShowError(title, tr("Can't create directory:<br>%1").arg(dataUri));
        return false;
    }
    // The full path is built from the folder and the model's name, so it can fail or turn out to
    // be a share even when the given folder passed. That is why it is tested again before anything
    // is written to disk.
    const QString path = directory.cityPath(QString::fromStdWString(config.name));
    if (path.isEmpty()) {
        ShowError(title, tr("Invalid model URI:<br>%1").arg(path));
        return false;
    }
    if (IsNetworkPath(path)) {
        ShowError(title, shareText.arg(path));
        return false;
    }
    if (!directory.checkAndCreateCityDir()) {
        ShowError(title, tr("Can't create directory:<br>%1").arg(dataUri));
        return false;
    }
    // A null model ends the call without a message from here, unlike the refusals above. The
    // folder made just before is not removed again.
    OrvApplication* app = OrvApplication::Instance();
    std::shared_ptr<ModelCity> model = app ? app->NewCityModel(config, path, credentials) : nullptr;
    if (!model)
        return false;
    m_city = model;
    finishModel();
    return true;
}

// Opens an existing model after proving that both the model file and its resource folder can be
// written. The checks run before the application is asked, so a refusal leaves m_city and the
// selection untouched.
bool OrvDocument::Open(const QString& uri, const QString& credentials) {
    const QString title = tr("Error Opening Document");
    if (IsNetworkPath(uri)) {
        ShowError(title, tr("Cannot open a model using UNC path: %1.\n Use local path or mapped "
                            "drive instead.")
                             .arg(uri));
        return false;
    }
    const QFileInfo file(uri);
    // The mode bits count too: a model marked read-only is not opened for writing.
    if (!file.exists() || !file.isReadable() || !file.isWritable() ||
        !(file.permissions() & QFile::WriteOwner)) {
        ShowError(title,
                  tr("Model file %1 must exist and allow both read and write access.").arg(uri));
        return false;
    }
    // completeBaseName cuts only the last suffix: for "town.v2.sqlite" the folder is looked up
    // under "town.v2", not "town".
    const QString resources =
        CityDirectory(file.absolutePath()).resourceFolder(file.completeBaseName());
    // Permission bits do not tell the whole truth about a folder, so a file is really created in
    // it. The unique name keeps the probe from opening, and afterwards removing, a file that is
    // already there.
    const QString probePath = QString::fromStdWString(
        File::UniquePath(File::ConcatPaths(resources.toStdWString(), std::wstring(L"WriteTest_"))));
    QFile probe(probePath);
    const QFileInfo resourcesInfo(resources);
    // The bits are tested first, so no probe is made in an existing folder marked read-only. A
    // folder that does not exist passes that half, but opening the probe then fails, since QFile
    // creates no missing folders, and the model is refused.
    const bool writable =
        (!resourcesInfo.exists() || (resourcesInfo.permissions() & QFile::WriteOwner)) &&
        probe.open(QIODevice::ReadWrite);
    // The probe is removed before the result is judged, so it does not stay behind in the resource
    // folder on either outcome.
    if (probe.isOpen()) {
        probe.close();
        probe.remove();
    }
    if (!writable) {
        ShowError(
            title,
            tr("Model files directory %1 must allow both read and write access.").arg(resources));
        return false;
    }
    OrvApplication* app = OrvApplication::Instance();
    std::shared_ptr<ModelCity> model = app ? app->OpenCityModel(uri, credentials) : nullptr;
    if (!model)
        return false;
    m_city = model;
    finishModel();
    return true;
}

// Shared end of New and Open. m_city must be set before the call, because the BLV model and the
// selection set are both built from it. Modified comes last, so that its listeners already find
// the new selection set.
void OrvDocument::finishModel() {
    // Catalogues loaded for the model shown before must not serve this one.
    Townweave::CatalogueManager::GetInstance()->clearCatalogs();
    if (m_blvModel)
        m_blvModel->initModel(m_city);
    InitializeSelectionSet();
    emit Modified(this);
}

// Replaces the selection set with an empty one on the current model's database, or on none without
// a model. Views already added keep the set that AddView gave them, as nothing here hands them the
// new one.
void OrvDocument::InitializeSelectionSet() {
    m_selectionSet = std::make_shared<SelectionSet>(m_city ? m_city->Db() : nullptr);
    SelectionSet* selection = m_selectionSet.get();
    if (m_explorerModel && m_city && m_city->Db()) {
        // The classes locked in the explorer are made unselectable before the signals are
        // connected below, so this set-up does not run through the document's own signals.
        QStringList locked;
        m_explorerModel->getUnselectableFeatures(locked);
        const fdo::DatabaseDef& schema = m_city->Db()->Schema();
        for (const QString& name : locked) {
            // An explorer file may still name a class the model no longer has.
            const int classId = schema.IndexOf(name.toStdWString().c_str());
            if (classId >= 0)
                selection->setSelectableClassID(static_cast<std::int16_t>(classId), false);
        }
    }
    // Direct, so that the views are recoloured inside the selection change.
    connect(selection, &SelectionSet::SelectionWillChange, this, &OrvDocument::SelectionWillChange,
            Qt::DirectConnection);
    connect(selection, &SelectionSet::SelectionChanged, this, &OrvDocument::SelectionChanged,
            Qt::DirectConnection);
    connect(selection, &SelectionSet::SelectableClassIDsHaveChanged, this,
            &OrvDocument::SelectableClassIDsHaveChanged, Qt::DirectConnection);
    // Once only, however often a model is given to the document.
    const auto unique =
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::UniqueConnection);
    connect(this, &OrvDocument::SelectionWillChange, this, &OrvDocument::OnSelectionWillChange,
            unique);
    connect(this, &OrvDocument::SelectionChanged, this, &OrvDocument::OnSelectionChanged, unique);
    connect(this, &OrvDocument::SelectableClassIDsHaveChanged, this,
            &OrvDocument::OnSelectableClassIDsHaveChanged, unique);
    connect(this, &OrvDocument::FeaturesChanged, this, &OrvDocument::OnFeaturesChanged, unique);
    connect(this, &OrvDocument::FeatureChanged, this, &OrvDocument::OnFeatureChanged, unique);
}

std::shared_ptr<SelectionSet> OrvDocument::GetSelectionSet() const {
    return m_selectionSet;
}

// First half of a selection change: notes which features of the class are selected before it, as
// they must lose their colour afterwards. The query gets kFewFeatures as its limit, so a full list
// of 100 means "too many to treat singly".
void OrvDocument::OnSelectionWillChange(int classId) {
    if (!m_selectionSet)
        return;
    EnumerateIntoPushBackContainer<api::SelectionSet::ClassFeatureID, ClassFeatureIDs> sink(
        &m_remembered);
    m_selectionSet->GetSelectionSet()->queryClassFeatureIDs(
        sink, static_cast<std::int16_t>(classId), kFewFeatures);
}

// Second half: recolours in each view what was selected before and what is selected now. With 3
// features before and 5 after, featureChanged is called 8 times; with 100 or more on either side,
// featuresChanged is called once for the class. A view without a highlighting manager is passed
// over.
void OrvDocument::OnSelectionChanged(int classId) {
    const auto cls = static_cast<std::int16_t>(classId);
    for (OrvView* view : m_views) {
        const std::shared_ptr<api::HighlightingManager> highlighting =
            view->getHighlightingManager();
        if (!highlighting)
            continue;
        bool singles = false;
        if (m_selectionSet && static_cast<std::int64_t>(m_remembered.size()) < kFewFeatures) {
            ClassFeatureIDs fresh;
            EnumerateIntoPushBackContainer<api::SelectionSet::ClassFeatureID, ClassFeatureIDs> sink(
                &fresh);
            // The new selection is read with the same limit. A result below it is the complete
            // list, and only then may the single features stand in for the whole class.
            if (m_selectionSet->GetSelectionSet()->queryClassFeatureIDs(sink, cls, kFewFeatures) <
                kFewFeatures) {
                singles = true;
                for (const auto& [id, feature] : m_remembered)
                    highlighting->featureChanged(id, feature);
                for (const auto& [id, feature] : fresh)
                    highlighting->featureChanged(id, feature);
            }
        }
        if (!singles) {
            WaitCursorScope wait;
            highlighting->featuresChanged(cls);
        }
    }
    // Cleared only after the last view, since each of them needs the old list. Anything left here
    // would be added to by the next OnSelectionWillChange and count towards its limit.
    m_remembered.clear();
}

void OrvDocument::OnSelectableClassIDsHaveChanged() {}

// Reached through the document's own signal over a direct connection: whoever emits
// FeaturesChanged finds themes and views updated when the emit returns.
void OrvDocument::OnFeaturesChanged(int classId) {
    WaitCursorScope wait;
    // The themes' cached values first, so that the views recolour with the new ones.
    if (m_themingModel)
        m_themingModel->onFeaturesChanged(static_cast<ThemingModel::ClassID>(classId));
    for (OrvView* view : m_views)
        if (const auto highlighting = view->getHighlightingManager())
            highlighting->featuresChanged(static_cast<std::int16_t>(classId));
}

// The single-feature form of OnFeaturesChanged, with the same order of themes before views, but
// limited to one feature so that the rest of the class is not recoloured.
void OrvDocument::OnFeatureChanged(int classId, qint64 featureId) {
    WaitCursorScope wait;
    if (m_themingModel)
        m_themingModel->onFeatureChanged(static_cast<ThemingModel::ClassID>(classId), featureId);
    for (OrvView* view : m_views)
        if (const auto highlighting = view->getHighlightingManager())
            highlighting->featureChanged(static_cast<std::int16_t>(classId), featureId);
}

// Deletes the selected features class by class and has the model generated again where they stood.
// The result is true only when that generation was started.
bool OrvDocument::DeleteSelection() {
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Question;
    box.title = tr("Delete Selected Features").toStdWString();
    box.text = tr("Do you want to delete all currently selected features?").toStdWString();
    box.buttons = UiPrompt::Yes | UiPrompt::No;
    box.defaultButton = UiPrompt::Yes;
    if (UiPrompt::Ask(box) == UiPrompt::No || !m_selectionSet || !m_city)
        return false;
    WaitCursorScope wait;
    const std::shared_ptr<api::SelectionSet> selection = m_selectionSet->GetSelectionSet();
    const std::shared_ptr<Database>& db = m_city->Db();
    // The class ids are copied out before the loop, so the deletions and the signals raised in it
    // cannot disturb the enumeration.
    std::vector<std::int16_t> classes;
    EnumerateIntoPushBackContainer<std::int16_t, std::vector<std::int16_t>> sink(&classes);
    selection->getUsedClassIDs(sink);
    ModelCity::Regions regions;
    for (std::int16_t cls : classes) {
        FdoPtr<FdoFilter> filter(selection->getFilter(cls, true));
        fdo::Database* pooled = db ? db->GetPooledConnection() : nullptr;
        // A class id of the model is not used directly as a table index on the pooled connection;
        // it is translated first. Without a connection the index is -1 and the class is skipped.
        const int index = pooled ? db->PooledTableIndex(pooled, cls) : -1;
        if (filter && index >= 0) {
            fdo::Table* table = (*pooled)[index];
            double box[4];
            // The extent has to be read before the deletion, because afterwards the filter finds
            // no rows to tell where the features were. EndQuery closes that read before the same
            // table is changed.
            table->GetExtent(box, filter.p);
            table->EndQuery();
            // The four numbers are lower x, lower y, upper x and upper y: 10, 20, 30, 40 becomes
            // the box from (10, 20) to (30, 40). An inverted box, lower above upper, is left out;
            // a single point has equal bounds and stays in.
            if (box[0] <= box[2] && box[1] <= box[3])
                regions[cls] = BBox2d(Vec2d(box[0], box[1]), Vec2d(box[2], box[3]));
            table->Delete(filter.p);
        }
        emit FeaturesChanged(cls);
    }
    // Cleared only after the loop, since the filters of all classes are derived from this
    // selection.
    selection->clear(-1);
    if (regions.empty())
        return false;
    m_city->Generate(&regions, false, false);
    emit Modified(this);
    return true;
}

// Replaces the selection with the features that match an FDO filter text, in the selectable
// classes it fits. The old selection is dropped before the text is parsed, so an invalid filter
// leaves nothing selected. Reasons for a refusal are appended to messages, which is not emptied
// first.
bool OrvDocument::DoScriptSelection(const QString& filterText, QStringList& messages) {
    Progress progress(L"Applying filter-based selection...", 0, Progress::AllowStop, true);
    if (!m_selectionSet)
        return false;
    const std::shared_ptr<api::SelectionSet> selection = m_selectionSet->GetSelectionSet();
    selection->clear(-1);
    const std::shared_ptr<Database> db = selection->getDatabase();
    int applied = 0;
    try {
        FdoPtr<FdoFilter> filter(FdoFilter::Parse(filterText.toStdWString().c_str()));
        FdoFilterParser parser;
        filter->Process(&parser);
        std::vector<std::int16_t> classes;
        EnumerateIntoPushBackContainer<std::int16_t, std::vector<std::int16_t>> sink(&classes);
        selection->getSelectableClassIDs(sink);
        // Sorted so that classes are tried, and their complaints listed, in the order of their
        // ids: 9, 2, 4 is handled as 2, 4, 9.
        std::sort(classes.begin(), classes.end());
        EnumerateIntoQStringPushBackContainer<QStringList> complaints(&messages);
        for (std::int16_t cls : classes) {
            // A class outside the schema's range is passed over before it is used as an index. A
            // class the filter does not fit only adds its complaint: if 2 of 3 classes fit,
            // applied is 2 and the call succeeds with messages present.
            if (!db || cls < 0 || cls >= db->Schema().Count() ||
                !parser.IsFilterApplicable(db->Schema()[cls], complaints))
                continue;
            selection->combineFilter(api::SelectionSet::OperationType::Add, filter.p, cls);
            ++applied;
        }
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        messages.append(
            tr("Invalid FDO expression: %1").arg(QString::fromStdWString(caught.Message())));
        return false;
    }
    if (applied == 0) {
        messages.append(tr("No selectable feature classes where filter can be applied to."));
        return false;
    }
    return true;
}

const std::shared_ptr<ModelCity>& OrvDocument::City() const {
    return m_city;
}

QString OrvDocument::Uri() const {
    return m_city ? m_city->GetCityUri() : QString();
}

QString OrvDocument::Name() const {
    return m_city ? m_city->GetName() : QString();
}

QString OrvDocument::Description() const {
    return m_city ? m_city->GetDescription() : QString();
}

bool OrvDocument::IsModified() const {
    return false;
}

bool OrvDocument::SaveModified() {
    // The flythread state of each view is written on every call, before the question whether the
    // document is modified, so it does not depend on the answer.
    for (OrvView* view : m_views)
        view->writeFlythreadState();
    if (!IsModified())
        return true;
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Warning;
    box.title = tr("Save Modified").toStdWString();
    box.text = tr("Save document '%1'?").arg(Name()).toStdWString();
    box.buttons = UiPrompt::Save | UiPrompt::Cancel;
    box.defaultButton = UiPrompt::Save;
    box.parent = MainWindowWidget();
    return UiPrompt::Ask(box) != UiPrompt::Cancel;
}

bool OrvDocument::AllowClose() {
    if (!IsModified())
        return true;
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Warning;
    box.title = tr("Close Document").toStdWString();
    box.text = tr("'%1' has been modified.\nClose the document and lose your changes?")
                   .arg(Name())
                   .toStdWString();
    box.buttons = UiPrompt::Ok | UiPrompt::Cancel;
    box.defaultButton = UiPrompt::Cancel;
    box.parent = MainWindowWidget();
    return UiPrompt::Ask(box) != UiPrompt::Cancel;
}

// Modified is raised while the widget models still exist, so listeners can read them one last
// time. After this call the getters for the explorer, theming and BLV models return null, which is
// why their users in this class test for it.
void OrvDocument::WillBeClosed() {
    emit Modified(this);
    ResetStyleModel();
    m_explorerModel.reset();
    m_themingModel.reset();
    m_blvModel.reset();
    OrvApplication* app = OrvApplication::Instance();
    OrvMainWindow* window = app ? app->MainWindow() : nullptr;
    if (window && window->IsDataTableVisible()) {
        if (const std::shared_ptr<FdoTableModel> table = window->GetDataTableModel())
            table->resetModel();
        window->UpdateDataTableTitle();
    }
}

// Order matters: the flag is lowered while the views go, or RemoveAllViews would call back into
// this method, and then restored from the copy. The deletion must be the last statement, as no
// member may be touched after it.
void OrvDocument::CloseDocument() {
    WillBeClosed();
    const bool deleteAfter = m_deleteOnClose;
    m_deleteOnClose = false;
    RemoveAllViews();
    m_deleteOnClose = deleteAfter;
    if (deleteAfter)
        delete this;
}

int OrvDocument::ViewCount() const {
    return m_views.size();
}

// Refuses a null view, one whose window has not been created yet, and one already in the list, so
// a view is never listed or connected twice.
bool OrvDocument::AddView(OrvView* view) {
    if (!view || !view->testAttribute(Qt::WA_WState_Created) || m_views.contains(view))
        return false;
    m_views.append(view);
    view->SetDocument(this);
    // The connection is to the model held now. New and Open do not connect views that are already
    // in the list to a later model.
    if (m_city)
        connect(m_city.get(), &ModelCity::CityGenerateStarted, view,
                &OrvView::onCityGenerateStarted);
    connect(this, &OrvDocument::UserCsHasChanged, view, &OrvView::onUserCsHasChanged);
    emit ViewAdded(view);
    // Binding reloads the themes from the model's file into the active view's list: the themes
    // of the list bound so far go to the file first, or their changes would be lost. After the
    // announcement, by which a main window has made the new view the active one.
    SaveBoundThemes(m_themingModel, m_city != nullptr);
    if (m_themingModel)
        m_themingModel->setCityModel(m_city);
    if (m_explorerModel)
        m_explorerModel->setModel(m_city);
    // Colour, selection and database are handed over together, the last two from the same set, so
    // that the ids in the selection belong to the database the view reads.
    if (m_selectionSet) {
        if (const auto highlighting = view->getHighlightingManager()) {
            highlighting->setSelectionColor(HighlightingColor4B(HighlightSelection));
            highlighting->setSelectionSet(m_selectionSet->GetSelectionSet());
            highlighting->setDatabase(m_selectionSet->getDatabase());
        }
    }
    return true;
}

void OrvDocument::Commit(OrvView* view) {
    SaveBoundThemes(m_themingModel, m_city != nullptr);
    DialogService::Current()->updateProjectThumbnail(view, false);
}

// Themes and thumbnail are saved first, while the view is still attached. The announcement follows
// while it is still in the list, so listeners can look up its index. Removing the last view may
// delete the document, so a caller must not use it afterwards when m_deleteOnClose is set.
void OrvDocument::RemoveView(OrvView* view) {
    if (!m_views.contains(view))
        return;
    Commit(view);
    emit ViewWillBeRemoved(view);
    view->SetDocument(nullptr);
    m_views.removeAll(view);
    if (m_views.isEmpty() && m_deleteOnClose)
        CloseDocument();
}

// Closes the views from last to first. Unlike RemoveView it does not call Commit, so themes and
// thumbnail stay as they were last committed.
void OrvDocument::RemoveAllViews() {
    while (!m_views.isEmpty()) {
        OrvView* view = m_views.last();
        emit ViewWillBeRemoved(view);
        view->SetDocument(nullptr);
        // Taken off the list before it is closed: should closing lead back to RemoveView, the view
        // is no longer found there and nothing is done twice.
        m_views.removeLast();
        // Read before close(), because Qt deletes a widget with this attribute on closing and the
        // pointer may be dead afterwards. A view without it is deleted here by hand.
        const bool deletesItself = view->testAttribute(Qt::WA_DeleteOnClose);
        view->close();
        if (!deletesItself)
            delete view;
    }
    if (m_deleteOnClose)
        CloseDocument();
}

int OrvDocument::IndexOfView(OrvView* view) const {
    return m_views.indexOf(view);
}

// An index outside the list gives null, including the -1 that IndexOfView returns for an unknown
// view.
OrvView* OrvDocument::ViewAt(int index) const {
    return index >= 0 && index < m_views.size() ? m_views.at(index) : nullptr;
}

void OrvDocument::UpdateViews() {
    for (OrvView* view : m_views)
        view->update();
}

std::shared_ptr<CommandManager> OrvDocument::GetCommandManager() const {
    return m_commandManager;
}

QObject* OrvDocument::ThisQObject() {
    return this;
}

QColor OrvDocument::HighlightingColor(HighlightingColorTypes type) {
    return m_colors[type];
}

Color4B OrvDocument::HighlightingColor4B(HighlightingColorTypes type) {
    Color4B out;
    ColorConversion::QColor2Color4B(HighlightingColor(type), out);
    return out;
}

// Only stores the colour. Views receive the selection colour in AddView, so those already shown
// are not told from here.
void OrvDocument::SetHighlightingColor(const QColor& color, HighlightingColorTypes type) {
    m_colors[type] = color;
}

std::shared_ptr<ModelExplorerModel> OrvDocument::GetModelExplorerModel() const {
    return m_explorerModel;
}

std::shared_ptr<ThemingModel> OrvDocument::GetThemingModel() const {
    return m_themingModel;
}

std::shared_ptr<BLVModel> OrvDocument::GetBLVModel() const {
    return m_blvModel;
}

void OrvDocument::OnDocumentModified() {
    emit Modified(this);
}

// Sets the text of an undo or redo action and returns whether it can run now. With an undoable
// command described as "Move" the text is "Undo Move"; with none it falls back to "Undo" and the
// result is false. Other registered actions keep their text.
bool OrvDocument::UpdateCommandAction(QAction* action) {
    CommandActionMediator* mediator = CommandActionMediator::Instance();
    if (!action || !mediator || !mediator->IsRegistered(action))
        return false;
    const QString id = mediator->CommandName(action);
    if (id == kUndo) {
        if (m_commandManager && m_commandManager->CanUndo()) {
            action->setText(tr("Undo %1").arg(m_commandManager->UndoDescription()));
            return true;
        }
        action->setText(tr("Undo"));
        return false;
    }
    if (id == kRedo) {
        if (m_commandManager && m_commandManager->CanRedo()) {
            action->setText(tr("Redo %1").arg(m_commandManager->RedoDescription()));
            return true;
        }
        action->setText(tr("Redo"));
        return false;
    }
    return false;
}

// Asks CanUndo or CanRedo again instead of relying on the last UpdateCommandAction, since the
// command stack may have changed in between. True means that a command was really undone or
// redone.
bool OrvDocument::ExecuteCommandAction(QAction* action) {
    CommandActionMediator* mediator = CommandActionMediator::Instance();
    if (!action || !mediator || !mediator->IsRegistered(action) || !m_commandManager)
        return false;
    const QString id = mediator->CommandName(action);
    if (id == kUndo && m_commandManager->CanUndo()) {
        m_commandManager->Undo();
        return true;
    }
    if (id == kRedo && m_commandManager->CanRedo()) {
        m_commandManager->Redo();
        return true;
    }
    return false;
}

// Created on first demand and initialised with the current model on every call, so a caller gets a
// style model that follows a change of m_city.
std::shared_ptr<StyleModel> OrvDocument::GetStyleModel() {
    if (!m_styleModel)
        m_styleModel = std::make_shared<StyleModel>();
    m_styleModel->init(City(), false);
    return m_styleModel;
}

void OrvDocument::ResetStyleModel() {
    if (!m_styleModel)
        return;
    // Other holders may still share the object, so its content is reset before this document lets
    // go of its share; releasing the pointer alone would leave them with the old state.
    m_styleModel->reset(true);
    m_styleModel.reset();
}

} // namespace orv
