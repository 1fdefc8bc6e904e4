/*
 * Grants shared or exclusive locks on single tiles to the threads of one process. lockTile records
 * the grant in a registry and returns a Lock whose destructor takes it back and wakes the waiters.
 * Each granted Lock also co-owns the registry, so it can be released after the TileLocker is gone.
 */
#include "svmeshbase/TileLocker.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace orv {

class TileLocker::Impl {
public:
    std::mutex mutex;
    // Holders per tile, shared and exclusive alike; an entry exists while it is at least 1.
    std::map<TileCoords, int> holders;
    // A tile in here also has a holder count of exactly 1.
    std::set<TileCoords> exclusive;
    std::condition_variable wakeUp;

    bool busy(const TileCoords& tile, bool shared) const {
        return shared ? exclusive.count(tile) != 0 : holders.count(tile) != 0;
    }
};

namespace {
std::unique_ptr<TileLocker> g_instance;
std::once_flag g_once;
} // namespace

TileLocker::Lock::~Lock() {
    if (!m_registry)
        return; // never granted
    {
        std::lock_guard<std::mutex> guard(m_registry->mutex);
        auto it = m_registry->holders.find(m_tile);
        if (it != m_registry->holders.end() && --it->second <= 0)
            m_registry->holders.erase(it);
        if (!m_shared)
            m_registry->exclusive.erase(m_tile);
        // Waiters for different tiles share one condition variable, so all are woken and each
        // checks its own tile.
        m_registry->wakeUp.notify_all();
    }
    m_registry.reset();
}

TileLocker::TileLocker() : m_registry(std::make_shared<Impl>()) {}
TileLocker::TileLocker(const TileLocker& other) = default;
TileLocker& TileLocker::operator=(const TileLocker& other) = default;
TileLocker::~TileLocker() = default;

void TileLocker::Initialize() {
    g_instance.reset(new TileLocker());
}

TileLocker& TileLocker::Instance() {
    std::call_once(g_once, &TileLocker::Initialize);
    return *g_instance;
}

// Without wait, a busy tile gives null. Holders are counted per tile, not per thread: a thread
// waiting for a tile it holds exclusively itself would block for good.
std::shared_ptr<TileLocker::Lock> TileLocker::lockTile(const TileCoords& tile, bool wait,
                                                       bool shared) {
    // Made before the counts change, so a failed allocation leaves no count behind.
    std::shared_ptr<Lock> lock(new Lock());
    std::unique_lock<std::mutex> guard(m_registry->mutex);
    if (m_registry->busy(tile, shared)) {
        if (!wait)
            return nullptr;
        m_registry->wakeUp.wait(guard, [&] { return !m_registry->busy(tile, shared); });
    }
    ++m_registry->holders[tile];
    if (!shared)
        m_registry->exclusive.insert(tile);
    lock->m_tile = tile;
    lock->m_registry = m_registry;
    lock->m_shared = shared;
    return lock;
}

} // namespace orv
