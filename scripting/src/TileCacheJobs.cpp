/*
 * Starts tile generation for a city model from scripts, for the whole model or for chosen classes
 * within a box. On the GUI thread the work runs in Qt's thread pool while WatchFuture shows
 * progress and keeps events flowing. The worker captures the model's shared pointer by value, so
 * the model outlives a document closed meanwhile. Regions are captured by reference, which relies
 * on WatchFuture not returning before the work is done.
 */
#include "TileCacheJobs.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "GuiThread.h"
#include "featuredb/DatabaseDef.h"
#include "svcore/runtime/Enumerate.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Utils/Async.h"

namespace velm {
namespace js {

namespace {

// All events are processed while the work runs, user commands included.
constexpr int kWaitProcessingAllEvents = 16;

} // namespace

// The null regions argument means no restriction to classes or boxes. A document without a city
// model is left alone.
void TileCacheJobs::Generate(orv::OrvDocument* document, bool waitForCompletion, bool centerView,
                             const QString& progressTitle) {
    const std::shared_ptr<orv::ModelCity> city = document->City();
    if (!city)
        return;
    const QFuture<void> work = QtConcurrent::run([city, waitForCompletion, centerView] {
        city->Generate(nullptr, waitForCompletion, centerView);
    });
    orv::Async::WatchFuture(work, kWaitProcessingAllEvents, true, progressTitle);
}

void TileCacheJobs::Invalidate(orv::OrvDocument* document, int classID,
                               const orv::BBox<2, double>& box, const QString& progressTitle) {
    const std::shared_ptr<orv::ModelCity> city = document->City();
    if (!city)
        return;
    // Without a database the count is 0, and the regions come out empty.
    const int classCount = city->Db() ? city->Db()->Schema().Count() : 0;
    const orv::ModelCity::Regions regions = InvalidationRegions(classCount, classID, box);
    // The regions live on this frame until the work has finished.
    const QFuture<void> work =
        QtConcurrent::run([city, &regions] { city->Generate(&regions, false, false); });
    orv::Async::WatchFuture(work, kWaitProcessingAllEvents, true, progressTitle);
}

// Maps class IDs to the box; a negative classID selects every class. With three classes, -1 gives
// entries 0, 1 and 2, while 1 gives just entry 1. An ID of 3 or more matches nothing and gives an
// empty map.
TileCacheJobs::Regions TileCacheJobs::InvalidationRegions(int classCount, int classID,
                                                          const orv::BBox<2, double>& box) {
    Regions regions;
    for (int i = 0; i < classCount; ++i)
        if (classID < 0 || classID == i)
            regions[static_cast<short>(i)] = box;
    return regions;
}

// Returns quietly when the model is not among the application's open ones or has no database,
// since the class name can be resolved to an ID only there.
void TileCacheJobs::GenerateImported(const orv::api::CoreCityModel* model,
                                     const std::wstring& className, const orv::BBox<2, double>& box,
                                     const QString& progressTitle) {
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    if (!model || !app)
        return;
    // The application's own object of the model: the configuration knows it read-only.
    struct Find : orv::IEnumerate<std::shared_ptr<orv::ModelCity>> {
        explicit Find(const orv::api::CoreCityModel* m) : wanted(m) {}
        bool Enumerate(const std::shared_ptr<orv::ModelCity>& city) override {
            // Compares addresses, not contents. Returning true moves on to the next model; false
            // ends the search once found is set, which also keeps the model alive for the work
            // below.
            if (city.get() != wanted)
                return true;
            found = city;
            return false;
        }
        const orv::api::CoreCityModel* wanted;
        std::shared_ptr<orv::ModelCity> found;
    } find(model);
    app->GetOpenCityModels(find);
    const std::shared_ptr<orv::ModelCity> city = find.found;
    if (!city || !city->Db())
        return;
    orv::ModelCity::Regions regions;
    regions[city->Db()->GetClassID(className)] = box;
    // Off the GUI thread the call blocks directly, without the thread pool or a progress display.
    if (!OnGuiThread()) {
        // A script of its own thread (an import's) waits here as it waits for the import.
        city->Generate(&regions, false, false);
        return;
    }
    // The regions live on this frame until the work has finished.
    const QFuture<void> work =
        QtConcurrent::run([city, &regions] { city->Generate(&regions, false, false); });
    orv::Async::WatchFuture(work, kWaitProcessingAllEvents, true, progressTitle);
}

std::shared_ptr<orv::Database> TileCacheJobs::ActiveCityDb() {
    return orv::ModelCity::GetActiveCityDb();
}

} // namespace js
} // namespace velm
