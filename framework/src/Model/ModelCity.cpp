/*
 * Connects a core city model to the Qt user interface: it translates between QString and the
 * core's wide-string getters and setters, decides how tiles are generated, and turns core
 * notifications into Qt signals. Generate is the central path. It borrows the active view's
 * graphics context, compares the model extent with the stored layer, then either builds the whole
 * city or refreshes the changed regions, and finally updates highlighting and navigation. It can
 * be called from a worker thread, so whatever touches the view is passed through OnGuiThread,
 * which blocks until the GUI thread has done it.
 */
#include "svframework/Model/ModelCity.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QThread>

#include "ViewNavigation.h"

#include "featuredb/DatabaseDef.h"
#include "featuredb/DbPool.h"
#include "featuredb/TableDef.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcore/text/wexception.h"
#include "svcoreapi/Theming/HighlightingManager.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svframework/Utils/CRSHelper.h"
#include "svframework/VeskView.h"
#include "svgenerator/CityGenerator.h"
#include "svgenerator/ContextGenerationView.h"
#include "svgenerator/GenerationContext.h"
#include "svgenerator/TileCacheUpdater.h"
#include "svversions/DbVersions.h"

namespace orv {

namespace {

// Keeps the first text a core getter hands over.
class FirstQString : public IEnumerate<const wchar_t*> {
public:
    // Another call would overwrite the text, so keeping the first one rests on the getter stopping
    // when it gets false. A null item leaves the text a null QString.
    bool Enumerate(const wchar_t* const& item) override {
        if (item)
            text = QString::fromWCharArray(item);
        return false;
    }
    QString text;
};

bool IsEmptyBox(const BBox2d& box) {
    return !box.isValid();
}

// Runs the work on the GUI thread: directly when already there (or without an application),
// otherwise through the application's event loop, waiting for it.
template <class Work> void OnGuiThread(Work work) {
    // A blocking queued call to the caller's own thread would deadlock, hence the thread check
    // first. Because the caller waits, the work may capture its locals by reference. The GUI
    // thread must not itself be waiting for the calling thread at that moment.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

// The active document view of the application, if any.
OrvView* ActiveView() {
    OrvApplication* app = OrvApplication::Instance();
    return app ? app->ActiveDocumentView() : nullptr;
}

// Generation of a model without an extent makes no tiles and no message of its own: the user
// learns why the view stays empty and where an extent is set.
void TellNoExtent(bool ask) {
    // The log entry is written in both cases; the message box follows when `ask` is set. Must run
    // on the GUI thread, as it opens a box over the main window.
    ORV_LOG_WARN("The model has no extent (none was set and no feature has a geometry): no tiles "
                 "were generated. Set one under File > Model Properties..., Extent.");
    if (!ask)
        return;
    UiPrompt::Message box;
    box.icon = UiPrompt::Icon::Information;
    box.title = QCoreApplication::translate("orv::ModelCity", "No Model Extent").toStdWString();
    box.text = QCoreApplication::translate(
                   "orv::ModelCity",
                   "The model has no extent: none was set for it and none of its features has a "
                   "geometry, so there is nothing to generate and show.\n\nImport data with "
                   "geometry, or set an extent under File > Model Properties... (Extent).")
                   .toStdWString();
    box.buttons = UiPrompt::Ok;
    OrvApplication* app = OrvApplication::Instance();
    // The parent is handed over as an untyped pointer, so the conversion to QWidget* has to happen
    // here: the address of the QWidget part need not equal that of the window object.
    box.parent = app ? static_cast<QWidget*>(app->MainWindow()) : nullptr;
    UiPrompt::Ask(box);
}

// Pauses view animation for the scope.
class AnimationPause {
public:
    // The destructor resumes the animation also when generation throws. Copying is deleted because
    // a copy would resume a second time for a single pause.
    AnimationPause() { VeskView::pauseAnimation(); }
    ~AnimationPause() { VeskView::unpauseAnimation(); }
    AnimationPause(const AnimationPause&) = delete;
    AnimationPause& operator=(const AnimationPause&) = delete;
};

} // namespace

ModelCity::ModelCity() : QObject(nullptr) {
    // Makes qint64 known to Qt under the name __int64 too, for signal and slot signatures that
    // spell the type that way.
    qRegisterMetaType<qint64>("__int64");
}

ModelCity::~ModelCity() {
    // The pool is shared by the process, so this is not limited to connections of this model.
    fdo::DbPool::CloseAllFreeConnections();
}

// Each generated getter passes a fresh sink to the core method and returns what it caught: a null
// QString when the core hands over no text.
#define ORV_MODELCITY_GETTER(Getter, core)                                                         \
    QString ModelCity::Getter() const {                                                            \
        FirstQString sink;                                                                         \
        core(sink);                                                                                \
        return sink.text;                                                                          \
    }

ORV_MODELCITY_GETTER(GetName, getName)
ORV_MODELCITY_GETTER(GetDescription, getDescription)
ORV_MODELCITY_GETTER(GetSkyTex, getSkyTextureFileName)
ORV_MODELCITY_GETTER(GetCityUri, getCityUri)
ORV_MODELCITY_GETTER(GetCityDataFolder, getCityDataFolder)
ORV_MODELCITY_GETTER(GetResourceDataFolder, getResourceDataFolder)
ORV_MODELCITY_GETTER(GetAssetsDataFolder, getAssetsDataFolder)
ORV_MODELCITY_GETTER(GetStylesDataFolder, getStylesDataFolder)
ORV_MODELCITY_GETTER(GetSkiesDataFolder, getSkiesDataFolder)

#undef ORV_MODELCITY_GETTER

void ModelCity::SetName(const QString& name) {
    // A null and an empty name are treated alike: both reach the core as a null pointer, not as an
    // empty text.
    if (name.isEmpty()) {
        setName(nullptr);
        return;
    }
    setName(name.toStdWString().c_str());
}

void ModelCity::SetDescription(const QString& description) {
    if (description.isEmpty()) {
        setDescription(nullptr);
        return;
    }
    setDescription(description.toStdWString().c_str());
}

void ModelCity::SetSkyTex(const QString& fileName) {
    // Unlike the name and description setters, this tests for null only: an empty but non-null
    // file name is passed on as an empty text.
    if (fileName.isNull()) {
        setSkyTextureFileName(nullptr);
        return;
    }
    setSkyTextureFileName(fileName.toStdWString().c_str());
}

QString ModelCity::GetCurrentProposal() const {
    const std::shared_ptr<Database>& db = Db();
    std::shared_ptr<DbVersions> versions = db ? db->Versions() : nullptr;
    if (!versions)
        return QString();
    std::vector<std::wstring> names;
    std::wstring current;
    // The call fills both the list and the current name; only the latter is used here. Without a
    // database or version store the result is a null string.
    versions->ListVersions(names, current);
    return QString::fromStdWString(current);
}

QString ModelCity::SkyDirPathDefault() const {
    OrvApplication* app = OrvApplication::Instance();
    // A QDir made from an empty path means the working directory, so the resource path is tested
    // for emptiness before cd is tried. cd fails when the folder does not exist, which leads to
    // the warning and a null string.
    QDir folder(app ? app->GetResourceDataPath() : QString());
    if (app && !app->GetResourceDataPath().isEmpty() && folder.cd(QStringLiteral("materials/Sky/")))
        return folder.absolutePath();
    ORV_LOG_WARN("Can't access resource sky directory");
    return QString();
}

bool ModelCity::extentChanged() const {
    // Compares the model's extent with the geometry extent of the first layer record read. A
    // missing extent or a missing record answers true, which makes Generate build everything.
    BBox2d extent = getExtent(true);
    if (IsEmptyBox(extent))
        return true;
    BBox2d layerBox;
    {
        Layer layer(Db());
        if (!layer.querySequential(nullptr, nullptr) || !layer.readNext())
            return true;
        layerBox = layer.getExtentOfGeometry();
        layer.endQuery();
    }
    const CRSHelper helper(const_cast<ModelCity*>(this), nullptr);
    // The model extent is in the database's coordinate system and is moved to the tiles' system
    // before the comparison. If no transform can be created, the corners are compared as they are.
    if (std::shared_ptr<SRSTransform> transform =
            SRSTransform::Create(helper.DatabaseCRS(), helper.TileCRS())) {
        Vec2d low = extent.minimum();
        Vec2d high = extent.maximum();
        transform->Transform(low);
        transform->Transform(high);
        extent.minimum() = low;
        extent.maximum() = high;
    }
    auto distance = [](const Vec2d& a, const Vec2d& b) {
        return std::hypot(a[0] - b[0], a[1] - b[1]);
    };
    // Corner shifts are measured relative to the layer's diagonal, so the tolerance scales with
    // the model: with a diagonal of 1000 a corner may be off by 1e-9, while a shift of 0.001 gives
    // 1e-6 and counts as changed.
    const double diagonal = distance(layerBox.minimum(), layerBox.maximum());
    const double a = distance(extent.minimum(), layerBox.minimum()) / diagonal;
    const double b = distance(extent.maximum(), layerBox.maximum()) / diagonal;
    // A zero diagonal gives NaN or infinity for any difference; only equal corners count
    // as unchanged then.
    const double larger = std::max(a, b);
    // The negated form matters because NaN fails every comparison: with a zero diagonal the ratios
    // are 0/0 or x/0, and both answer true.
    return !(larger <= 1e-12);
}

void ModelCity::generateCity(const std::shared_ptr<GenerationContext>& context, bool forceUpdate) {
    CityGenerator::GenerateCity(context, forceUpdate);
}

void ModelCity::refreshCity(IGenerationView* view, const Regions& regions) {
    const CityGenerator::ChangedAreas areas(regions.begin(), regions.end());
    CityGenerator::RefreshCity(CityGenerator::RefreshWithTileList, view, &areas);
}

// Null `regions` asks for the whole city; an empty or filled map asks for a refresh, which is
// still widened to a full build when there is no layer yet or the extent changed.
void ModelCity::Generate(const Regions* regions, bool forceUpdate, bool resetView) {
    AnimationPause pause;
    // The view, its graphics context, highlighting and tools belong to the GUI thread.
    VeskGraphicsContext* gc = nullptr;
    OnGuiThread([&gc] {
        if (OrvView* view = ActiveView())
            gc = view->GetGC();
    });
    const ContextGenerationView generationView(gc);
    // Without a graphics context the generator gets a null view rather than a view object wrapping
    // a null context. The object lives on this stack frame, until Generate returns.
    IGenerationView* viewForGeneration =
        gc ? const_cast<ContextGenerationView*>(&generationView) : nullptr;

    bool hasLayers = false;
    {
        Layer layer(Db());
        hasLayers = !layer.queryIsEmpty(nullptr);
    }
    // The order of the tests spares work: extentChanged queries the database and runs only when a
    // layer exists and regions were given.
    const bool full = !hasLayers || !regions || extentChanged();
    if (full) {
        bool noExtent = false;
        try {
            noExtent = IsEmptyBox(getExtent(true));
        } catch (const wexception&) {
            // A model without its city record: the generator reports that itself.
        }
        // The automatic generation of a model opened without tiles only logs it; a change the
        // user made or a regeneration the user asked for is answered with the message.
        if (noExtent)
            OnGuiThread([ask = regions != nullptr || forceUpdate] { TellNoExtent(ask); });
        auto context = std::make_shared<GenerationContext>(
            Db(), GetResourceDataFolder().toStdWString(), viewForGeneration);
        // Runs to its return before the signal below is emitted; the refresh branches do not emit
        // that signal.
        generateCity(context, forceUpdate);
        emit CityGenerateStarted();
    } else if (regions->empty()) {
        refreshCity(viewForGeneration, *regions);
    } else {
        // The flag is needed because a default box is itself empty: starting the union from it
        // would hit the empty-box case below and never grow. The first ground region is therefore
        // copied as it is.
        bool anyGround = false;
        BBox2d ground;
        for (const auto& entry : *regions) {
            if (!Layer::IsGroundType(Db()->GetClassType(entry.first)))
                continue;
            if (!anyGround) {
                ground = entry.second;
                anyGround = true;
            } else if (IsEmptyBox(ground) || IsEmptyBox(entry.second)) {
                // An empty box absorbs the union. With ground regions A, empty, C the result goes
                // A, empty, empty, and does not fall back to the bounds of A and C.
                ground = BBox2d();
            } else {
                ground.extend(entry.second);
            }
        }
        if (!anyGround) {
            refreshCity(viewForGeneration, *regions);
        } else {
            // A changed ground area also affects the classes whose tag is above 200. Such a class
            // without a region of its own receives the ground box; one that has a region gets the
            // union of both, or an empty box if either is empty. Other classes keep just the
            // regions the caller gave.
            Regions spread = *regions;
            const fdo::DatabaseDef& schema = Db()->Schema();
            for (int i = 0; i < schema.Count(); ++i) {
                if (schema[i].Tag() <= 200)
                    continue;
                // Region keys are class ids, which are positions in the schema, so the loop index
                // is the key.
                const short classId = static_cast<short>(i);
                auto found = spread.find(classId);
                if (found == spread.end())
                    spread[classId] = ground;
                else if (IsEmptyBox(ground) || IsEmptyBox(found->second))
                    found->second = BBox2d();
                else
                    found->second.extend(ground);
            }
            refreshCity(viewForGeneration, spread);
        }
    }

    // hasLayers was read before generation, so the first build of a model resets the navigation
    // even if the caller did not ask for it.
    const bool resetNavigation = resetView || !hasLayers;
    OnGuiThread([resetNavigation] {
        // Looked up again instead of kept from the start, since the active view may have changed
        // or closed while tiles were being generated.
        OrvView* view = ActiveView();
        if (!view)
            return;
        if (std::shared_ptr<api::HighlightingManager> highlighting = view->getHighlightingManager())
            highlighting->featuresChanged(-1);
        if (resetNavigation)
            ResetViewNavigation(view);
    });
}

void ModelCity::FinishGeneration() {
    AnimationPause pause;
    TileCacheUpdater::Instance().forceUpdate();
}

void ModelCity::signalBranchChange() const {
    // Callers hold a const model, while the signal is a non-const member, hence the cast; the
    // model's data is not touched.
    emit const_cast<ModelCity*>(this)->BranchChanged();
}

void ModelCity::signalDataSourceChange(std::int64_t id, DataSourceChangeType type) const {
    // The change type travels as a plain int, so receivers must cast it back to
    // DataSourceChangeType.
    emit const_cast<ModelCity*>(this)->DataSourceChanged(id, static_cast<int>(type));
}

void ModelCity::signalPropertyUpdate(const wchar_t* column) {
    emit CityPropertyModified(column);
}

const std::shared_ptr<ModelCity>& ModelCity::GetActiveCity() {
    // A static empty pointer gives the function something to refer to when no document is open, so
    // callers can test the result instead of handling a dangling reference.
    static const std::shared_ptr<ModelCity> none;
    OrvApplication* app = OrvApplication::Instance();
    OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    return document ? document->City() : none;
}

const std::shared_ptr<Database>& ModelCity::GetActiveCityDb() {
    static const std::shared_ptr<Database> none;
    const std::shared_ptr<ModelCity>& city = GetActiveCity();
    return city ? city->Db() : none;
}

fdo::Database* ModelCity::GetActiveDBsPooledConnection() {
    const std::shared_ptr<Database>& db = GetActiveCityDb();
    return db ? db->GetPooledConnection() : nullptr;
}

bool ModelCity::ValidateCityName(const QString& name, QString& error) {
    FirstQString reason;
    const bool valid = api::CoreCityModel::ValidateCityName(name.toStdWString().c_str(), reason);
    // Overwritten on success as well: `error` becomes a null string when the core gave no reason.
    error = reason.text;
    return valid;
}

} // namespace orv
