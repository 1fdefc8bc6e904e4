#include "svgenerator/TileGenerateTask.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "svcore/files/File.h"
#include "svcore/runtime/IdleHelpers.h"
#include "svcore/runtime/Log.h"
#include "svcore/sff/SFF2BVH.h"
#include "svcore/sff/TileCacheFileUtil.h"
#include "svgenerator/TileModelListener.h"

namespace orv {

namespace {

// Worker threads may have been pinned by earlier work; generation may use every processor the
// process may use.
void ResetThreadAffinity() {
    cpu_set_t process;
    CPU_ZERO(&process);
    if (sched_getaffinity(getpid(), sizeof(process), &process) == 0)
        pthread_setaffinity_np(pthread_self(), sizeof(process), &process);
}

constexpr int32_t GroundTypeBits = 0x309E;
constexpr int32_t BuildingTypeBit = 0x1;

// The pool's idle workers take parts of a tile's own work (the compression of its files).
// While every worker has a tile of its own there are none, and a tile is made by its worker
// alone; once the tiles left are few, those on the way to the root go faster.
class PoolHelpers : public IIdleHelpers {
public:
    explicit PoolHelpers(WorkerPool* pool) : m_pool(pool) {}

    bool tryRun(std::function<void()> job) override {
        // Without waiting the pool gives the job to a free worker at once or refuses it; it
        // never queues it behind tiles.
        return m_pool->launchWorker(std::make_shared<Job>(std::move(job)), false, nullptr);
    }

private:
    class Job : public IWorkerTask {
    public:
        explicit Job(std::function<void()> job) : m_job(std::move(job)) {}
        void run(int) override { m_job(); }

    private:
        std::function<void()> m_job;
    };

    WorkerPool* m_pool;
};

// Hears when the content of the ground made for the other requests of the tile is complete.
class GroundListener : public ITileModelListener {
public:
    GroundListener(bool picks, std::function<void(const BVHCacheEntry&)> complete)
        : m_picks(picks), m_complete(std::move(complete)) {}

    bool wantsPicking() const override { return m_picks; }
    void modelComplete(const BVHCacheEntry& picking) override { m_complete(picking); }

private:
    bool m_picks;
    std::function<void(const BVHCacheEntry&)> m_complete;
};

} // namespace

// Copies may end before the ground they stand on does: its file is still being completed, and
// it may yet fail or be cancelled. What they made is kept or not once this is known: by the
// thread that settles it, for those that ended before, so that their workers go on to other
// tiles meanwhile instead of waiting for the tail of the ground's file.
struct TileGenerateTask::GroundOutcome {
    std::mutex mutex;
    std::condition_variable settled;
    bool known = false;
    bool kept = false;
    std::vector<std::function<void(bool)>> waiting;

    void settle(bool stays) {
        std::vector<std::function<void(bool)>> then;
        {
            std::lock_guard<std::mutex> guard(mutex);
            known = true;
            kept = stays;
            then.swap(waiting);
        }
        settled.notify_all();
        for (auto& finish : then) {
            // Run from a destructor on every way out of the ground's request.
            try {
                finish(stays);
            } catch (const std::exception& e) {
                ORV_LOG_WARN(
                    "A tile made on its ground's content could not be finished: " << e.what());
            } catch (FdoException* e) {
                const FdoCaught caught(e);
                // Owned by whoever catches it, as on a worker.
                ORV_LOG_ERROR("A tile made on its ground's content could not be finished: "
                              << caught.Message());
            } catch (...) {
                ORV_LOG_WARN("A tile made on its ground's content could not be finished.");
            }
        }
    }
    // Known already, and the ground did not stay.
    bool lost() {
        std::lock_guard<std::mutex> guard(mutex);
        return known && !kept;
    }
    bool waitKept() {
        std::unique_lock<std::mutex> guard(mutex);
        settled.wait(guard, [&] { return known; });
        return kept;
    }
    // False when the outcome is known already: the caller goes on with it at once.
    bool whenSettled(std::function<void(bool)> finish) {
        std::lock_guard<std::mutex> guard(mutex);
        if (known)
            return false;
        waiting.push_back(std::move(finish));
        return true;
    }
};

int TileFailureLog::recordFailure(const std::wstring& tileFile) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return ++m_failures[tileFile];
}

void TileFailureLog::forget(const std::wstring& tileFile) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_failures.erase(tileFile);
}

int TileFailureLog::failures(const std::wstring& tileFile) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_failures.find(tileFile);
    return it == m_failures.end() ? 0 : it->second;
}

TileGenerateTask::TileGenerateTask(const TileCoords& tile,
                                   std::shared_ptr<const ITileGenerator> generator,
                                   std::shared_ptr<GroundBVHCache> groundCache,
                                   std::shared_ptr<TileLocker::Lock> tileLock,
                                   const std::vector<Request>& requests,
                                   std::shared_ptr<IViewSync> viewSync,
                                   std::shared_ptr<TileFailureLog> failures)
    : m_generator(std::move(generator)), m_groundCache(std::move(groundCache)),
      m_requests(requests), m_tile(tile), m_viewSync(std::move(viewSync)),
      m_tileLock(std::move(tileLock)), m_failures(std::move(failures)) {}

TileGenerateTask::~TileGenerateTask() = default;

void TileGenerateTask::run(int workerNumber) {
    // The requests whose tile set is the ground of another request of this tile come first:
    // that one picks its heights from the ground tile made here. The others need nothing of
    // each other, and go to other workers: all of them once the ground's content is complete
    // (see below), else after the grounds to those free, the last of them staying on this one.
    std::vector<const Request*> first, rest;
    for (const Request& request : m_requests) {
        bool isGround = false;
        for (const Request& other : m_requests)
            isGround = isGround || (&other != &request && other.groundTileSet == request.tileSet);
        (isGround ? first : rest).push_back(&request);
    }
    // Once the content of the last of the grounds is complete, while the tail of its file is
    // still being compressed, the others may start on free workers: those that stand on it
    // pick against the structure made from the triangles it wrote, which is what they would
    // read back from its file.
    std::vector<bool> started(rest.size(), false);
    bool goOn = true;
    for (std::size_t f = 0; goOn && f < first.size(); ++f) {
        if (f + 1 < first.size() || rest.empty()) {
            goOn = runRequest(workerNumber, *first[f]);
            continue;
        }
        const Request& ground = *first[f];
        bool picks = false;
        for (const Request* request : rest)
            picks = picks || (m_groundCache && request->groundTileSet == ground.tileSet &&
                              !request->groundLock);
        GroundListener listener(picks, [&](const BVHCacheEntry& picking) {
            if (picks) {
                m_groundCache->insert(m_tile, picking, 1);
                m_ground = picking;
                m_groundSet = ground.tileSet;
            }
            // Those that find no free worker wait ahead of the queued tiles for the next worker
            // to finish, often the one compressing this ground's file for it, rather than for
            // this one, which has the tail of that file to compress still: the tile's lock,
            // which its parent waits for, is let go only once the last of them has ended.
            for (std::size_t i = 0; m_pool && i < rest.size(); ++i) {
                if (!launchCopy(*rest[i], true))
                    break;
                started[i] = true;
            }
        });
        // Settled on every way out of the ground's request, so that no copy waits for ever.
        class Settle {
        public:
            explicit Settle(GroundOutcome& outcome) : outcome(outcome) {}
            ~Settle() { outcome.settle(kept); }
            Settle(const Settle&) = delete;
            Settle& operator=(const Settle&) = delete;
            bool kept = false;

        private:
            GroundOutcome& outcome;
        };
        m_groundOutcome = std::make_shared<GroundOutcome>();
        Settle settle(*m_groundOutcome);
        ScopedTileModelListener heard(&listener);
        goOn = runRequest(workerNumber, ground);
        settle.kept = !m_groundLost;
    }
    // The requests yet to start that stand on a ground share its picking structure: read it
    // once here, before they start side by side and would each miss the cache and read it
    // again. Those started on the ground's announced content have it already.
    if (goOn && m_pool && std::count(started.begin(), started.end(), false) > 1)
        for (std::size_t i = 0; i < rest.size(); ++i)
            if (!started[i] && rest[i]->groundTileSet) {
                BVHCacheEntry ground;
                groundPicking(*rest[i], ground);
                break;
            }
    for (std::size_t i = 0; goOn && i < rest.size(); ++i) {
        if (started[i])
            continue;
        if (m_pool && i + 1 < rest.size() && launchCopy(*rest[i], false))
            continue;
        goOn = runRequest(workerNumber, *rest[i]);
    }
    // Releasing the locks makes the tile available to the loader and the updater again.
    m_tileLock.reset();
    m_requests.clear();
}

bool TileGenerateTask::launchCopy(const Request& request, bool queued) {
    // The copy shares the tile's lock, which is let go when the last request ends.
    auto task =
        std::make_shared<TileGenerateTask>(m_tile, m_generator, m_groundCache, m_tileLock,
                                           std::vector<Request>{request}, m_viewSync, m_failures);
    // Given, not looked up: the cache may have let the entry go while the file is incomplete.
    task->m_ground = m_ground;
    task->m_groundSet = m_groundSet;
    task->m_groundOutcome = m_groundOutcome;
    return queued ? m_pool->launchAhead(task, nullptr) : m_pool->launchWorker(task, false, nullptr);
}

void TileGenerateTask::forgetMadeGround(const Request& request) {
    if (!m_groundSet || request.tileSet != m_groundSet)
        return;
    // A ground rolled back or failed reads as no ground, as its file would.
    m_groundLost = true;
    m_ground = BVHCacheEntry();
    m_groundCache->insert(m_tile, m_ground, 1);
}

bool TileGenerateTask::runRequest(int workerNumber, const Request& request) {
    ResetThreadAffinity();
    PoolHelpers helpers(m_pool);
    ScopedIdleHelpers offered(m_pool ? &helpers : nullptr);
    if (request.leaf)
        return generateTile(workerNumber, request);
    if (request.terrainLODCreator)
        return generateGroundLODTile(workerNumber, request);
    if ((request.tileSet->tileSetType & GroundTypeBits) != 0 ||
        (request.tileSet->tileSetType & BuildingTypeBit) != 0)
        return generateTile(workerNumber, request);
    generateEmptyTile(request);
    return true;
}

void TileGenerateTask::groundPicking(const Request& request, BVHCacheEntry& entry) {
    if (m_groundSet && request.groundTileSet == m_groundSet && !request.groundLock) {
        entry = m_ground;
        return;
    }
    const TileCoords groundTile = request.groundLock ? request.groundLock->tile() : m_tile;
    if (!m_groundCache || m_groundCache->lookup(groundTile, entry))
        return;
    try {
        SFF2BVH reader(TileCacheFileUtil::GetTileFile(*request.groundTileSet, groundTile));
        entry.bvh = reader.getBVH();
        entry.intersector = reader.getIntersector();
    } catch (const std::exception&) {
        entry = BVHCacheEntry();
    }
    m_groundCache->insert(groundTile, entry, 1);
}

bool TileGenerateTask::generateTile(int, const Request& request) {
    BVHCacheEntry ground;
    if (request.groundTileSet)
        groundPicking(request, ground);

    // A copy made on a ground whose file was still being completed: when that ground was lost,
    // the tile is made again on no ground, as it would have been had it started afterwards, so
    // that what is made does not depend on how many workers were free.
    const bool onAnnounced = m_generator && ground.bvh && m_groundOutcome && m_groundSet &&
                             request.groundTileSet == m_groundSet && !request.groundLock;
    // A copy that waited ahead may start once the ground is lost already: made once, on no
    // ground.
    if (onAnnounced && m_groundOutcome->lost()) {
        finishOnAnnounced(request, false, BBox<3, double>(), false);
        return true;
    }
    BBox<3, double> box;
    const std::wstring& time = request.tileSet->generationTime;
    bool made = false;
    if (m_generator)
        made = m_generator->GenerateOneTile(request.tileSet.get(), m_tile, box, request.lod,
                                            time.c_str(), nullptr, ground.bvh, ground.intersector);
    if (!onAnnounced) {
        finishTile(request, made, box);
        return true;
    }
    // Ended before the ground: the ground's thread finishes the tile, which stays locked
    // meanwhile, as the ground's task holds the lock until it has settled.
    const std::shared_ptr<TileGenerateTask> self = weak_from_this().lock();
    if (self && m_groundOutcome->whenSettled([self, request, made, box](bool kept) {
            self->finishOnAnnounced(request, made, box, kept);
        }))
        return true;
    finishOnAnnounced(request, made, box, m_groundOutcome->waitKept());
    return true;
}

void TileGenerateTask::finishOnAnnounced(const Request& request, bool made, BBox<3, double> box,
                                         bool kept) {
    if (!kept && !m_generator->getCancelFlag())
        made = m_generator->GenerateOneTile(request.tileSet.get(), m_tile, box, request.lod,
                                            request.tileSet->generationTime.c_str(), nullptr,
                                            nullptr, nullptr);
    finishTile(request, made, box);
}

void TileGenerateTask::finishTile(const Request& request, bool made, const BBox<3, double>& box) {
    const std::wstring tileFile = TileCacheFileUtil::GetTileFile(*request.tileSet, m_tile);
    if (m_generator && m_generator->getCancelFlag()) {
        forgetMadeGround(request);
        // Roll back: the tile reads as it did before the task took it.
        if (request.leaf)
            File::Remove(tileFile);
        else
            TileCacheFileUtil::CreateNullSff(tileFile.c_str());
        return;
    }
    if (!made) {
        forgetMadeGround(request);
        handleFailure(request, tileFile);
        return;
    }
    if (m_failures)
        m_failures->forget(tileFile);
    if (m_viewSync)
        m_viewSync->onTileGenerated(request.tileSet, m_tile, box, request.leaf, false);
}

// What a failed generation left behind is no finished tile: the tile goes back to the state it
// was taken in so that a later pass retries it, until it has failed too often.
void TileGenerateTask::handleFailure(const Request& request, const std::wstring& tileFile) {
    const int failures = m_failures ? m_failures->recordFailure(tileFile) : 1;
    if (m_failures && failures < TileFailureLog::MaxAttempts) {
        if (request.leaf)
            File::Remove(tileFile);
        else
            TileCacheFileUtil::CreateNullSff(tileFile.c_str());
        return;
    }
    ORV_LOG_ERROR("Tile generation failed " << failures << " times for " << tileFile
                                            << "; the tile is written empty.");
    TileCacheFileUtil::CreateEmptySff(tileFile.c_str());
    if (m_failures)
        m_failures->forget(tileFile);
    if (m_viewSync)
        m_viewSync->onTileGenerated(request.tileSet, m_tile, BBox<3, double>(), request.leaf,
                                    false);
}

bool TileGenerateTask::generateEmptyTile(const Request& request) {
    const std::wstring tileFile = TileCacheFileUtil::GetTileFile(*request.tileSet, m_tile);
    const bool written = TileCacheFileUtil::CreateEmptySff(tileFile.c_str());
    if (m_viewSync)
        m_viewSync->onTileGenerated(request.tileSet, m_tile, BBox<3, double>(), request.leaf,
                                    false);
    return written;
}

bool TileGenerateTask::generateGroundLODTile(int, const Request& request) {
    for (int i = 0; i < 4; ++i) {
        const TileCoords child = m_tile.getChild(i);
        const BBox<2, int32_t> range = request.tileSet->GetIndexRange(child.level);
        const bool inside = child.column >= range.minimum()[0] &&
                            child.column <= range.maximum()[0] && child.row >= range.minimum()[1] &&
                            child.row <= range.maximum()[1];
        if (inside && !request.terrainLODCreator->createImpostorDataIfMissing(child))
            return false;
    }
    request.terrainLODCreator->processInnerTile(m_tile);
    if (m_viewSync)
        m_viewSync->onTileGenerated(request.tileSet, m_tile, BBox<3, double>(), false, false);
    return true;
}

} // namespace orv
