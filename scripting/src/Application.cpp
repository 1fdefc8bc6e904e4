/*
 * Carries out what a script asks of the running application: folders, models, documents, the
 * active view, pauses, coordinate conversion and the tile cache. A typical member fetches the
 * framework's application object, takes the active document, view or model from it and answers
 * with a newly made script wrapper, or with null, empty or false when something is absent.
 * Framework, FrameworkOnGuiThread and ActiveView form a chain: each calls the one before and
 * raises the script error itself, so a caller just returns on null. The one piece of document
 * state kept between calls is m_relayed, the document whose signals are passed on to scripts,
 * which OnDocumentActivated replaces at each activation.
 */
#include "svscript/Application.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include "GuiThread.h"
#include "TileCacheJobs.h"
#include "featuredb/DbPool.h"
#include "featuredb/FdoProviders.h"
#include "svcore/coordsys/ITransform.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/runtime/Enumerate.h"
#include "svcoreapi/Data/CoreApplication.h"
#include "svcoreapi/Data/CoreCityModel.h"
#include "svcoreapi/Import/DataProviderRegistry.h"
#include "svcoreapi/Theming/Themings.h"
#include "svdata/Database.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Relaylink/RelaylinkHandler.h"
#include "svframework/Stylization/StyleReferences.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Widgets/ScreenShotDialog.h"

namespace velm {
namespace js {

namespace {

const QString kNoApplication = QStringLiteral("Failed to open the application instance");
const QString kNoDocument = QStringLiteral("Failed to access the document instance");

// The one text a folder getter hands its sink.
class FolderText : public orv::IEnumerate<const wchar_t*> {
public:
    // Copies the characters, so the text does not depend on how long the caller's buffer lives. A
    // second item would replace the first.
    bool Enumerate(const wchar_t* const& item) override {
        text = QString::fromWCharArray(item);
        return true;
    }
    // Stays empty when the getter hands over nothing.
    QString text;
};

class PeerNames : public orv::IEnumerate<const wchar_t*> {
public:
    bool Enumerate(const wchar_t* const& item) override {
        names.append(QString::fromWCharArray(item));
        return true;
    }
    QStringList names;
};

// Wraps each model in a new Model and stores the pointer in a QVariant, the element type that
// GetOpenModels returns.
class ModelList : public orv::IEnumerate<std::shared_ptr<orv::api::CoreCityModel>> {
public:
    bool Enumerate(const std::shared_ptr<orv::api::CoreCityModel>& item) override {
        models.append(QVariant::fromValue(new Model(item)));
        return true;
    }
    QVariantList models;
};

// Models and documents are files of this kind whatever the script wrote.
QString WithModelExtension(const QString& uri) {
    // The test ignores case and another ending is kept, not replaced: "a.SQLITE" stays as it is,
    // "a" becomes "a.sqlite" and "a.db" becomes "a.db.sqlite".
    return uri.endsWith(QStringLiteral(".sqlite"), Qt::CaseInsensitive)
               ? uri
               : uri + QStringLiteral(".sqlite");
}

QString Absolute(const QString& uri) {
    // A relative path is resolved against the process's current directory and then rid of "." and
    // "..": with /work/x as the directory, "../m.sqlite" gives "/work/m.sqlite". An absolute path
    // is only cleaned.
    return QDir::cleanPath(QDir::current().absoluteFilePath(uri));
}

// The getter is a pointer to a CoreApplication member that fills the sink and reports success.
// With no core application, or when the getter reports failure, the result is empty and whatever
// the sink received is dropped.
template <class Getter> QString FolderOf(Getter getter) {
    orv::api::CoreApplication* core = orv::api::CoreApplication::Instance();
    FolderText sink;
    if (!core || !(core->*getter)(sink))
        return QString();
    return sink.text;
}

// The transform between the active model's system and "LL84", in the direction asked; null
// in *active when there is no active model with a system.
std::shared_ptr<orv::SRSTransform> ActiveModelTransform(bool toLL84, bool* active) {
    const std::shared_ptr<orv::Database> db = TileCacheJobs::ActiveCityDb();
    // A database without a coordinate system counts the same as no database: *active becomes false
    // and the callers give up.
    const std::shared_ptr<orv::SRSCoordSys> system = db ? db->GetCoordinateSystem() : nullptr;
    *active = system != nullptr;
    if (!system)
        return nullptr;
    // From here on *active is true, so the callers can tell a null transform from a missing model.
    const std::shared_ptr<orv::SRSCoordSys> ll84 = orv::SRSCoordSys::Create(L"LL84");
    return toLL84 ? orv::SRSTransform::Create(system, ll84)
                  : orv::SRSTransform::Create(ll84, system);
}

// Answers null for a missing point and when no active model has a coordinate system. Otherwise it
// works on a copy of the value, so the script's own point keeps its coordinates.
Vec2d* ReprojectPoint(Vec2d* point, bool toLL84) {
    bool active = false;
    if (!point)
        return nullptr;
    const std::shared_ptr<orv::SRSTransform> transform = ActiveModelTransform(toLL84, &active);
    if (!active)
        return nullptr;
    orv::Vec<2, double> value = point->value();
    // Without a transform the coordinates are returned unchanged, in a new object.
    if (transform)
        static_cast<const orv::ITransform&>(*transform).Transform(value);
    return new Vec2d(value);
}

// Same course as ReprojectPoint, but an invalid box is turned away as well, before the active
// model is looked up.
BBox2d* ReprojectBox(BBox2d* bbox, bool toLL84) {
    bool active = false;
    if (!bbox || !bbox->GetIsValid())
        return nullptr;
    const std::shared_ptr<orv::SRSTransform> transform = ActiveModelTransform(toLL84, &active);
    if (!active)
        return nullptr;
    orv::BBox<2, double> value = bbox->value();
    if (transform)
        static_cast<const orv::ITransform&>(*transform).Transform(value);
    return new BBox2d(value);
}

// Keeps null as null, so a framework call that yields no document reaches the script as null and
// not as a wrapper around nothing.
Document* Wrap(orv::OrvDocument* document) {
    return document ? new Document(document) : nullptr;
}

// The model database as a script database bound to the engine. The model keeps this thread's
// hold of its pooled connection for itself; the script object takes a reference of its own to
// that same connection (the pool's key alone finds this thread's entry) and gives back only
// that one.
FdoDatabase* PooledDatabase(QScriptEngine* engine, const std::shared_ptr<orv::Database>& db) {
    fdo::Database* held = db && engine ? db->GetPooledConnection() : nullptr;
    if (!held)
        return nullptr;
    fdo::Database* own = fdo::DbPool::GetConnection(held->ConnId(), nullptr, nullptr, true);
    // The script object must share the model's own connection. If the pool hands out another one,
    // that reference is given back at once, or it would stay counted with nobody left to release
    // it.
    if (own != held) {
        fdo::DbPool::ReleaseConnection(own, false);
        return nullptr;
    }
    // The reference just taken goes with the new object, so there is no release on this path.
    return new FdoDatabase(engine, own);
}

// Null entries are skipped, so the script's array holds only usable wrappers and may be shorter
// than the enumeration.
class ProviderList : public orv::IEnumerate<std::shared_ptr<orv::api::IDataProvider>> {
public:
    bool Enumerate(const std::shared_ptr<orv::api::IDataProvider>& item) override {
        if (item)
            providers.append(new DataProvider(item));
        return true;
    }
    QVector<DataProvider*> providers;
};

} // namespace

Application::Application(QScriptEngine* engine) {
    // PooledDatabase needs the engine later; without one the database members would answer null.
    setEngine(engine);
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    // No script runs while an engine is being made: the failure goes to the engine's maker.
    if (!app)
        throw std::runtime_error("Failed to open the application instance");
    connect(app, &orv::OrvApplication::DocumentActivated, this, &Application::OnDocumentActivated);
    // The signal reports only later activations, so a document that is already active is taken up
    // by hand. Otherwise its changes would not reach scripts until the next switch of documents.
    OnDocumentActivated(app->ActiveDocument());
}

// Raising a script error does not leave the C++ function: the code runs on after ThrowError and
// null comes back. Each caller therefore has to test the result and return before using it.
orv::OrvApplication* Application::Framework() const {
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    if (!app)
        ThrowError(kNoApplication);
    return app;
}

// The member's name goes into the thread error as scripts write it: "DocumentAt" becomes
// "app.DocumentAt". The application is tested first, and a failure there skips the thread test, so
// one call raises one error at most.
orv::OrvApplication* Application::FrameworkOnGuiThread(const char* member) const {
    orv::OrvApplication* app = Framework();
    if (!app || !RequireGuiThread(currentContext(), QStringLiteral("app.") + QLatin1String(member)))
        return nullptr;
    return app;
}

QString Application::GetUserDataFolder() const {
    // Framework is called only for its error. The folder itself comes from the core application,
    // and a failure there gives an empty text without an error.
    return Framework() ? FolderOf(&orv::api::CoreApplication::getUserDataFolder) : QString();
}

void Application::SetUserDataFolder(const QString& folder) {
    if (!Framework())
        return;
    // Without a core application the new folder is dropped silently. The wide string is a
    // temporary that lives until the call ends, so the pointer is good for the length of the call
    // only.
    if (orv::api::CoreApplication* core = orv::api::CoreApplication::Instance())
        core->setUserDataFolder(folder.toStdWString().c_str());
}

QString Application::GetResourceDataFolder() const {
    return Framework() ? FolderOf(&orv::api::CoreApplication::getResourceDataFolder) : QString();
}

void Application::SetResourceDataFolder(const QString& folder) {
    if (!Framework())
        return;
    if (orv::api::CoreApplication* core = orv::api::CoreApplication::Instance())
        core->setResourceDataFolder(folder.toStdWString().c_str());
}

QString Application::GetAssetsDataFolder() const {
    return Framework() ? FolderOf(&orv::api::CoreApplication::getAssetsDataFolder) : QString();
}

Model* Application::GetActiveModel() const {
    // The active model is the active document's.
    orv::OrvApplication* app = FrameworkOnGuiThread("ActiveModel");
    if (!app)
        return nullptr;
    const std::shared_ptr<orv::api::CoreCityModel> model = app->getActiveCityModel();
    return model ? new Model(model) : nullptr;
}

FdoDatabase* Application::GetActiveModelDb() const {
    orv::OrvApplication* app = FrameworkOnGuiThread("ActiveModelDb");
    if (!app)
        return nullptr;
    const std::shared_ptr<orv::api::CoreCityModel> model = app->getActiveCityModel();
    return model ? PooledDatabase(engine(), model->Db()) : nullptr;
}

QVariantList Application::GetOpenModels() const {
    orv::OrvApplication* app = Framework();
    if (!app)
        return QVariantList();
    ModelList sink;
    app->getOpenCityModels(sink);
    return sink.models;
}

SelectionSet* Application::GetActiveSelectionSet() const {
    orv::OrvApplication* app = FrameworkOnGuiThread("ActiveSelectionSet");
    if (!app)
        return nullptr;
    orv::OrvDocument* document = app->ActiveDocument();
    if (!document) {
        // A missing document is a script error here, whereas ActiveDocument answers null for it.
        ThrowError(kNoDocument);
        return nullptr;
    }
    // The Document is a temporary that serves this one call and is destroyed on return.
    return Document(document).GetActiveSelectionSet();
}

Themes* Application::GetThemes() const {
    orv::OrvView* view = ActiveView("Themes");
    if (!view)
        return nullptr;
    const std::shared_ptr<orv::Themings> themings = view->getThemings();
    // Passing the shared pointer, not the list behind it, picks the Themes constructor that works
    // on the view's own list. With a const list the script would get a copy, and its additions and
    // removals would not reach the view.
    return themings ? new Themes(themings) : nullptr;
}

Flythread* Application::GetFlythread() const {
    orv::OrvView* view = ActiveView("Flythread");
    return view ? new Flythread(view) : nullptr;
}

namespace {

// The peers the messaging handler lists, as the "Send to" menu shows them; the handler lives
// on the user-interface thread.
QStringList RemoteApps(const orv::OrvApplication* app) {
    // A null application is accepted, so callers can hand in the result of FrameworkOnGuiThread
    // untested; the list is then empty and the error has already been raised.
    const orv::RelaylinkHandler* handler = app ? app->getRelaylinkHandler() : nullptr;
    if (!handler)
        return QStringList();
    PeerNames peers;
    handler->getAvailableApplications(peers);
    return peers.names;
}

} // namespace

QStringList Application::GetRemoteApps() const {
    return RemoteApps(FrameworkOnGuiThread("RemoteApps"));
}

Model* Application::OpenModel(const QString& modelUri, const QString& credentials) {
    orv::OrvApplication* app = Framework();
    if (!app)
        return nullptr;
    // Both wide strings are named variables because the call below takes raw pointers into them.
    const std::wstring uri = WithModelExtension(modelUri).toStdWString();
    const std::wstring text = credentials.toStdWString();
    // Empty credentials are passed as null, not as an empty text.
    const std::shared_ptr<orv::api::CoreCityModel> model =
        app->openCityModel(uri.c_str(), credentials.isEmpty() ? nullptr : text.c_str());
    return model ? new Model(model) : nullptr;
}

Model* Application::NewModel(NewModelConfig* config, const QString& modelUri,
                             const QString& credentials) {
    orv::OrvApplication* app = Framework();
    if (!app)
        return nullptr;
    // The error shows the argument list the script should have used; no model is created.
    if (!config) {
        ThrowTypeError(QStringLiteral("NewCityModel"),
                       {QStringLiteral("(NewModelConfig, uri, credentials)")});
        return nullptr;
    }
    // The extension is added first and the path completed afterwards: "city" with /work as the
    // current directory becomes "/work/city.sqlite".
    const std::wstring uri = Absolute(WithModelExtension(modelUri)).toStdWString();
    const std::wstring text = credentials.toStdWString();
    const std::shared_ptr<orv::api::CoreCityModel> model = app->newCityModel(
        config->config(), uri.c_str(), credentials.isEmpty() ? nullptr : text.c_str());
    return model ? new Model(model) : nullptr;
}

bool Application::IsOpenModel(const QString& modelUri) const {
    orv::OrvApplication* app = Framework();
    return app && app->isOpenCityModel(modelUri.toStdWString().c_str());
}

FdoDatabase* Application::CreateModelDb(NewModelConfig* config, const QString& modelUri) {
    orv::OrvApplication* app = Framework();
    // Unlike NewModel, a missing configuration or an empty uri gives null without a script error.
    if (!app || !config || modelUri.isEmpty())
        return nullptr;
    const std::wstring uri = modelUri.toStdWString();
    const std::shared_ptr<orv::api::CoreCityModel> model =
        app->newCityModel(config->config(), uri.c_str(), nullptr);
    // This function's hold on the model ends on return, so the database handed out needs a
    // connection reference of its own, which PooledDatabase takes.
    return model ? PooledDatabase(engine(), model->Db()) : nullptr;
}

void Application::Sleep(double seconds) {
    // Written as a negation so that NaN, which fails every comparison, returns at once like zero
    // and negative times.
    if (!RequireGuiThread(currentContext(), QStringLiteral("app.Sleep")) || !(seconds > 0))
        return;
    QElapsedTimer clock;
    clock.start();
    // Fractions of a millisecond are cut off: 1.5 seconds gives 1500, and 0.0005 gives 0, so the
    // loop below does not run.
    const qint64 deadline = static_cast<qint64>(seconds * 1000.0);
    // Waits in an event loop rather than polling, so the pause costs no processor time.
    while (clock.elapsed() < deadline) {
        QEventLoop loop;
        // Waits in slices of at most 100 ms, which also keeps the value within an int. A pause of
        // 0.25 seconds takes slices of about 100, 100 and 50 ms, and the clock, not the number of
        // slices, decides when it is over.
        QTimer::singleShot(static_cast<int>(std::min<qint64>(deadline - clock.elapsed(), 100)),
                           &loop, &QEventLoop::quit);
        // Events are handled during the pause, so documents and views may have changed by the time
        // the script goes on.
        loop.exec();
    }
}

// True once the view has stayed settled for kSettledMs; false when there is no view, the view goes
// away or the time runs out. A limit of zero or less means no limit, so the wait then lasts for as
// long as the view keeps changing.
bool Application::WaitForViewToSettle(double maxSeconds) {
    // The view has to stay settled this long: a tile that generation or the loader brings in
    // meanwhile starts the wait anew. The view's own state already covers what is still coming
    // (tiles asked for and not yet on the device, an upload in progress, frames still wanted
    // until the tile front has stayed unchanged for its steps), so a few polls are margin
    // enough; each run of a script that takes a picture waited half a second here for nothing.
    constexpr qint64 kSettledMs = 100;
    constexpr int kPollMs = 20;
    // The event loop below can run code that destroys the view. The QPointer then turns null,
    // which the test at the top of each round catches.
    QPointer<orv::OrvView> view = ActiveView("WaitForViewToSettle");
    if (!view)
        return false;
    QElapsedTimer clock;
    clock.start();
    // Time at which the current settled stretch began; -1 means the view was not settled at the
    // last poll.
    qint64 settledSince = -1;
    for (;;) {
        if (!view)
            return false;
        const qint64 now = clock.elapsed();
        // A view first found settled at 40 ms succeeds at the first poll from 140 ms on. If a poll
        // at 80 ms finds it busy, the stretch is forgotten and a full 100 ms must pass again.
        if (!view->isSettled())
            settledSince = -1;
        else if (settledSince < 0)
            settledSince = now;
        else if (now - settledSince >= kSettledMs)
            return true;
        // Tested after the settled state, so a stretch completed in the same round still counts as
        // success. A limit below 0.1 seconds normally ends in false even for a view that was
        // settled from the start.
        if (maxSeconds > 0 && double(now) >= maxSeconds * 1000.0)
            return false;
        // Returning to the event loop between polls lets the view's pending work proceed; a plain
        // sleep would block this thread.
        QEventLoop loop;
        QTimer::singleShot(kPollMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

bool Application::OpenUrl(const QString& url) {
    if (!RequireGuiThread(currentContext(), QStringLiteral("app.OpenUrl")))
        return false;
    // The text is read as typed into an address bar, so a missing scheme is filled in. True means
    // the desktop accepted the request, not that a page has loaded.
    return QDesktopServices::openUrl(QUrl::fromUserInput(url));
}

void Application::Exit() {
    if (orv::OrvApplication* app = FrameworkOnGuiThread("Exit"))
        app->AppExit();
}

bool Application::IsRemoteAppAvailable(const QString& appName) const {
    // The name must match a listed peer exactly, including case. On another thread the list is
    // empty, so the answer is false along with the script error.
    return RemoteApps(FrameworkOnGuiThread("IsRemoteAppAvailable")).contains(appName);
}

// Null means that the script error has been raised already, whether for the application, the
// thread or the view, so callers add none of their own.
orv::OrvView* Application::ActiveView(const char* member) const {
    orv::OrvApplication* app = FrameworkOnGuiThread(member);
    if (!app)
        return nullptr;
    orv::OrvView* view = app->ActiveDocumentView();
    if (!view)
        ThrowError(QStringLiteral("Failed to access the document's view"));
    return view;
}

void Application::ZoomToSelection() {
    if (orv::OrvView* view = ActiveView("ZoomToSelection"))
        view->ZoomToSelection();
}

void Application::SetViewAngles(double heading, double pitch) {
    orv::OrvView* view = ActiveView("SetViewAngles");
    if (!view)
        return;
    // A script value that does not convert to a number arrives as NaN. It is refused here, before
    // it can reach the view's camera angles.
    if (!std::isfinite(heading) || !std::isfinite(pitch)) {
        ThrowTypeError(QStringLiteral("SetViewAngles"), {QStringLiteral("(Number, Number)")});
        return;
    }
    view->SetViewAngles(float(heading), float(pitch));
}

void Application::CreateSnapshot(const QString& outputFileName, int width, int height) {
    if (orv::OrvView* view = ActiveView("CreateSnapshot"))
        orv::ScreenShotDialog::SaveScreenShotNoUI(view, width, height, outputFileName, false);
}

void Application::UpdateProjectThumbnail() {
    if (orv::OrvView* view = ActiveView("UpdateProjectThumbnail"))
        orv::ScreenShotDialog::UpdateProjectThumbnail(view, true);
}

QStringList Application::GetStyles(Enums::CatalogType type) {
    // Checked before the thread, so a value outside the enumeration gives the type error on any
    // thread.
    if (!Enums::IsValidEnum(type)) {
        ThrowTypeError(QStringLiteral("GetStyles"), {QStringLiteral("(orv.Enums.CatalogType)")});
        return QStringList();
    }
    // The style model loads its catalogues while the event loop turns.
    if (!RequireGuiThread(currentContext(), QStringLiteral("app.GetStyles")))
        return QStringList();
    // Takes the instance directly, not through Framework, so a missing application raises no
    // error; the styles are then asked for with a null document, just as when no document is
    // active.
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    return orv::StyleReferences::OfType(app ? app->ActiveDocument() : nullptr, type);
}

// Answers with an empty text, and no script error, for a missing or invalid box, a source system
// that cannot be made from the text, and a source that yields no projection. The box is passed on
// as given, without conversion.
QString Application::GetBestFittingUTM84ProjectionWkt(BBox2d* bbox, const QString& sourceWkt) {
    if (!bbox || !bbox->GetIsValid())
        return QString();
    const std::shared_ptr<orv::SRSCoordSys> source =
        orv::SRSCoordSys::Create(sourceWkt.toStdWString());
    if (!source)
        return QString();
    const std::shared_ptr<orv::SRSCoordSys> utm =
        source->GetBestFittingUTM84Projection(bbox->value());
    return utm ? QString::fromStdWString(utm->GetWkt()) : QString();
}

// The active model's system is the active document's: the reprojections are for the
// user-interface thread too.
Vec2d* Application::ReprojectPointDbToLL84(Vec2d* point) {
    // The flag gives the direction: true goes from the active model's system to LL84, false the
    // other way. Off the user-interface thread the error is raised and null returned before the
    // active model is touched.
    return RequireGuiThread(currentContext(), QStringLiteral("app.ReprojectPointDbToLL84"))
               ? ReprojectPoint(point, true)
               : nullptr;
}

Vec2d* Application::ReprojectPointLL84ToDb(Vec2d* point) {
    return RequireGuiThread(currentContext(), QStringLiteral("app.ReprojectPointLL84ToDb"))
               ? ReprojectPoint(point, false)
               : nullptr;
}

BBox2d* Application::ReprojectBBoxDbToLL84(BBox2d* bbox) {
    return RequireGuiThread(currentContext(), QStringLiteral("app.ReprojectBBoxDbToLL84"))
               ? ReprojectBox(bbox, true)
               : nullptr;
}

BBox2d* Application::ReprojectBBoxLL84ToDb(BBox2d* bbox) {
    return RequireGuiThread(currentContext(), QStringLiteral("app.ReprojectBBoxLL84ToDb"))
               ? ReprojectBox(bbox, false)
               : nullptr;
}

QString Application::MakeConnectionString(const QString& providerName,
                                          const QString& connectionString) {
    return QString::fromStdWString(fdo::MakeConnectionString(
        providerName.toStdWString().c_str(), connectionString.toStdWString().c_str()));
}

QVector<DataProvider*> Application::GetDataProviders(const QString& fileExtension) {
    // A missing core application gives an empty list without a script error, as this member does
    // not go through Framework.
    orv::api::CoreApplication* core = orv::api::CoreApplication::Instance();
    if (!core)
        return QVector<DataProvider*>();
    ProviderList sink;
    core->getDataProviderRegistry().Enumerate(fileExtension.toStdWString(), sink);
    return sink.providers;
}

std::map<short, orv::BBox<2, double>> Application::InvalidationRegions(int classCount, int classID,
                                                                       const BBox2d* bbox) {
    // A missing box is passed on as a default-constructed one, as InvalidateTileCache does.
    return TileCacheJobs::InvalidationRegions(classCount, classID,
                                              bbox ? bbox->value() : orv::BBox<2, double>());
}

void Application::GenerateTileCache(bool waitForCompletion, bool centerView) {
    orv::OrvApplication* app = FrameworkOnGuiThread("GenerateTileCache");
    if (!app)
        return;
    orv::OrvDocument* document = app->ActiveDocument();
    if (!document) {
        ThrowError(kNoDocument);
        return;
    }
    TileCacheJobs::Generate(document, waitForCompletion, centerView, tr("Generating model"));
}

void Application::InvalidateTileCache(int classID, BBox2d* bbox) {
    orv::OrvApplication* app = FrameworkOnGuiThread("InvalidateTileCache");
    if (!app)
        return;
    orv::OrvDocument* document = app->ActiveDocument();
    if (!document) {
        ThrowError(kNoDocument);
        return;
    }
    TileCacheJobs::Invalidate(document, classID, bbox ? bbox->value() : orv::BBox<2, double>(),
                              tr("Invalidating model cache"));
}

int Application::DocumentCount() const {
    orv::OrvApplication* app = FrameworkOnGuiThread("DocumentCount");
    return app ? app->DocumentCount() : 0;
}

Document* Application::DocumentAt(int idx) const {
    orv::OrvApplication* app = FrameworkOnGuiThread("DocumentAt");
    // Valid indexes run from 0 to the count less one: with 3 documents, -1 and 3 both give null
    // without a script error.
    if (!app || idx < 0 || idx >= app->DocumentCount())
        return nullptr;
    return Wrap(app->DocumentAt(idx));
}

int Application::IndexOfDocument(const QString& cityName) const {
    orv::OrvApplication* app = FrameworkOnGuiThread("IndexOfDocument");
    // -1 also stands for a failed application or thread check, in which case a script error is
    // pending too.
    return app ? app->IndexOfDocument(cityName) : -1;
}

Document* Application::NewDocument(NewModelConfig* config, const QString& modelURI,
                                   const QString& credentials) {
    orv::OrvApplication* app = FrameworkOnGuiThread("NewDocument");
    if (!app)
        return nullptr;
    if (!config) {
        ThrowTypeError(QStringLiteral("NewDocument"),
                       {QStringLiteral("(NewModelConfig, uri, credentials)")});
        return nullptr;
    }
    // Takes a copy of the settings, so the framework call does not depend on the script object
    // staying alive or unchanged while it runs.
    const orv::api::NewCityModelConfig settings = config->config();
    return Wrap(app->NewDocument(settings, Absolute(WithModelExtension(modelURI)), credentials));
}

Document* Application::OpenDocument(const QString& modelURI, const QString& credentials) {
    orv::OrvApplication* app = FrameworkOnGuiThread("OpenDocument");
    return app ? Wrap(app->OpenDocument(WithModelExtension(modelURI), credentials)) : nullptr;
}

bool Application::AllowDocumentClose(Document* doc) {
    orv::OrvApplication* app = FrameworkOnGuiThread("AllowDocumentClose");
    if (!app)
        return false;
    // A null Document is a mistake in the script and raises an error, while a wrapper whose
    // document is already closed just gives false.
    if (!doc) {
        ThrowTypeError(QStringLiteral("AllowDocumentClose"), {QStringLiteral("(Document)")});
        return false;
    }
    // A document the framework has closed already has nothing left to allow.
    orv::OrvDocument* document = doc->GetDocument();
    return document && app->AllowDocumentClose(document);
}

bool Application::CloseDocument(Document* doc) {
    orv::OrvApplication* app = FrameworkOnGuiThread("CloseDocument");
    if (!app)
        return false;
    if (!doc) {
        ThrowTypeError(QStringLiteral("CloseDocument"), {QStringLiteral("(Document)")});
        return false;
    }
    // A closed document is one the framework no longer holds.
    orv::OrvDocument* document = doc->GetDocument();
    // Closing a document twice therefore succeeds: the second call finds no document behind the
    // wrapper and answers true without asking the framework.
    return !document || app->CloseDocument(document);
}

bool Application::CloseAllDocuments() {
    orv::OrvApplication* app = FrameworkOnGuiThread("CloseAllDocuments");
    return app && app->CloseAllDocuments();
}

bool Application::SaveAllDocuments() {
    orv::OrvApplication* app = FrameworkOnGuiThread("SaveAllDocuments");
    return app && app->SaveAllDocuments();
}

Document* Application::ActiveDocument() const {
    orv::OrvApplication* app = FrameworkOnGuiThread("ActiveDocument");
    return app ? Wrap(app->ActiveDocument()) : nullptr;
}

void Application::OnDocumentActivated(orv::OrvDocument* document) {
    // Drops every connection from the previous document to this object. Without it, switching from
    // A to B and back to A would connect A twice, and scripts would get each of its signals twice.
    if (m_relayed)
        disconnect(m_relayed, nullptr, this, nullptr);
    // Stored before the null test, so that when no document is active the old one is forgotten as
    // well.
    m_relayed = document;
    if (!document)
        return;
    // A direct connection runs the script's handlers inside the document's own emit. Handlers of
    // SelectionWillChange thus finish before the emitting code goes on; queued delivery could
    // reach them after the selection had changed.
    connect(document, &orv::OrvDocument::SelectionWillChange, this,
            &Application::SelectionWillChange, Qt::DirectConnection);
    connect(document, &orv::OrvDocument::SelectionChanged, this, &Application::SelectionChanged,
            Qt::DirectConnection);
    connect(document, &orv::OrvDocument::SelectableClassIDsHaveChanged, this,
            &Application::SelectableClassIDsHaveChanged, Qt::DirectConnection);
    connect(document, &orv::OrvDocument::FeaturesChanged, this, &Application::FeaturesChanged,
            Qt::DirectConnection);
    // This signal takes a detour through a slot because its feature id has to be converted for
    // scripts; the others are forwarded signal to signal.
    connect(document, &orv::OrvDocument::FeatureChanged, this, &Application::OnFeatureChanged,
            Qt::DirectConnection);
}

void Application::OnFeatureChanged(int classID, qint64 featID) {
    // A script number is a double, exact for whole numbers only up to 9007199254740992 (2 to the
    // power 53); the next id, ending in 993, would be rounded. The id is therefore sent as an
    // Int64 object.
    emit FeatureChanged(classID, Int64(featID));
}

} // namespace js
} // namespace velm
