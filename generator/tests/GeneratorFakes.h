/*
 * Lets a test steer an update and afterwards see which tiles were asked for, written and reported.
 * Generator and TerrainLOD put files into the tile set's cache folder by way of TileFile, the same
 * path State inspects, so the outcome can be checked on disk as well as in the recorded calls.
 * Generator, View and TerrainLOD lock their recordings because tasks may call them from several
 * threads. Split has no lock, so calls to it must not overlap.
 */
#pragma once

// Fakes of the updater's collaborators: a generator that writes an empty tile (or fails, or
// blocks until cancelled), a split criterion driven by a function, a view that records what it
// is told, and a ground level-of-detail builder that records its calls.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/files/File.h"
#include "svcore/sff/TileCacheFileUtil.h"
#include "svcore/sff/TileSetInfo.h"
#include "svcore/text/Utf8.h"
#include "svgenerator/GenerationInterfaces.h"

namespace fakes {

using orv::TileCoords;

// Raw numbers, since MakeTileSet takes an int32_t and casts it to TileSetType.
constexpr int32_t GroundType = 0x309E;
constexpr int32_t BuildingType = 0x1;
constexpr int32_t MarkupType = 0x4000;

inline std::wstring TileFile(const orv::TileSetInfo& ts, const TileCoords& t) {
    std::wstring path;
    orv::TileCacheFileUtil::GetTileFile(path, ts.cacheFolder, ts.namePrefix, t);
    return path;
}

inline orv::TileCacheFileUtil::SffFileState State(const orv::TileSetInfo& ts, const TileCoords& t) {
    return orv::TileCacheFileUtil::GetSffFileState(TileFile(ts, t).c_str());
}

inline void Write(const orv::TileSetInfo& ts, const TileCoords& t, bool marker) {
    const std::wstring path = TileFile(ts, t);
    // The folder has to exist before the file can be created in it, and a test may write a tile
    // there before anything else has.
    orv::File::CheckCreateDirectory(orv::File::AbsoluteDir(path));
    if (marker)
        orv::TileCacheFileUtil::CreateNullSff(path.c_str());
    else
        orv::TileCacheFileUtil::CreateEmptySff(path.c_str());
}

// A tile set over the square [x0, x1] x [y0, y1] of a 100-unit root tile at the origin.
inline std::shared_ptr<orv::TileSetInfo> MakeTileSet(const std::wstring& folder,
                                                     const std::wstring& prefix, int32_t type,
                                                     double x0 = 0, double y0 = 0, double x1 = 99,
                                                     double y1 = 99) {
    auto ts = std::make_shared<orv::TileSetInfo>();
    ts->tileSetType = static_cast<orv::TileSetInfo::TileSetType>(type);
    ts->origin = orv::Vec<3, double>(0, 0, 0);
    // By default the box ends at 99, short of the root tile's far edge at 100, so it does not
    // touch a neighbouring tile.
    ts->extent =
        orv::BBox<3, double>(orv::Vec<3, double>(x0, y0, 0), orv::Vec<3, double>(x1, y1, 10));
    ts->rootTileSize = 100;
    ts->namePrefix = prefix;
    // Each prefix gets a folder of its own, so several tile sets can share one parent folder
    // without mixing their files.
    ts->cacheFolder = folder + L"/" + prefix;
    orv::File::CheckCreateDirectory(ts->cacheFolder);
    return ts;
}

struct GenerateCall {
    std::wstring prefix;
    TileCoords tile;
    int lod;
    // Whether a ground picking structure was passed in; the pointer itself is not kept.
    bool groundBvh;
};

class Generator : public orv::ITileGenerator {
public:
    bool GenerateOneTile(const orv::TileSetInfo* ts, const TileCoords& tile,
                         orv::BBox<3, double>& box, orv::TileSetInfo::GeneratorLOD lod,
                         const wchar_t*, const wchar_t*, const std::shared_ptr<fdo::bvh>& bvh,
                         const std::shared_ptr<fdo::bvh_primitive_intersector>&) const override {
        {
            // Recorded on entry, so calls and callCount include generations that are still running
            // or blocked. The lock is released before the delay below, otherwise generations could
            // not overlap.
            std::lock_guard<std::mutex> guard(m_mutex);
            m_calls.push_back({ts->namePrefix, tile, int(lod), bvh != nullptr});
            ++m_running;
            m_changed.notify_all();
        }
        if (const int ms = delayMs.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (blockUntilCancelled) {
            std::unique_lock<std::mutex> guard(m_mutex);
            // Cancelling ends the wait but not the generation: the file is still written, and the
            // result is true unless failing is set. If the flag is already up, the wait returns at
            // once.
            m_changed.wait(guard, [&] { return m_cancel.load() || !blockUntilCancelled.load(); });
        }
        const std::wstring path = TileFile(*ts, tile);
        orv::File::CheckCreateDirectory(orv::File::AbsoluteDir(path));
        bool ok = true;
        if (failing.load()) {
            // A partial file: the bytes written before the failure.
            FILE* f = std::fopen(orv::W2A_SLOW(path).c_str(), "wb");
            if (f) {
                std::fputs("SFF partial", f);
                std::fclose(f);
            }
            // The caller's box is left as it came in.
            ok = false;
        } else {
            orv::TileCacheFileUtil::CreateEmptySff(path.c_str());
            // The box tells which tile it came from: column 3, row 2 gives x 3..4, y 2..3, z 0..1.
            // The level does not show in it.
            box = orv::BBox<3, double>(orv::Vec<3, double>(tile.column, tile.row, 0),
                                       orv::Vec<3, double>(tile.column + 1, tile.row + 1, 1));
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        --m_running;
        m_changed.notify_all();
        return ok;
    }
    void setCancelFlag(bool cancel) override {
        // The flag is atomic, yet it is changed under the mutex: otherwise the change and its
        // notification could fall between a waiter's test and its sleep, and the waiter would miss
        // them.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_cancel = cancel;
        m_changed.notify_all();
    }
    bool getCancelFlag() const override { return m_cancel.load(); }
    // Lets blocked and later generations run to their end.
    void release() {
        std::lock_guard<std::mutex> guard(m_mutex);
        blockUntilCancelled = false;
        m_changed.notify_all();
    }

    std::vector<GenerateCall> calls() const {
        // Hands out a copy, so the test can walk through it while generations go on adding calls.
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }
    size_t callCount() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls.size();
    }
    // Waits until at least n generations have started.
    void waitForStarted(size_t n) const {
        std::unique_lock<std::mutex> guard(m_mutex);
        // There is no time limit, so n must be a number of generations the run really reaches.
        m_changed.wait(guard, [&] { return m_calls.size() >= n; });
    }

    std::atomic<bool> blockUntilCancelled{false};
    std::atomic<bool> failing{false};
    // How long each generation takes.
    std::atomic<int> delayMs{0};

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable std::vector<GenerateCall> m_calls;
    mutable int m_running = 0;
    std::atomic<bool> m_cancel{false};
};

// Splits while the function says so; by default every tile above maxLevel is split. Counts the
// whole decisions and the questions whether a tile is empty; the latter are answered by
// emptiness when it is set, else from a whole decision.
class Split : public orv::ISplitCriterion {
public:
    // With maxLevel 2, levels 0 and 1 are split and level 2 is not; the default 0 leaves the root
    // whole.
    explicit Split(int maxLevel = 0) : m_maxLevel(maxLevel) {}
    bool needsSubdivision(const TileCoords& tile, bool& empty,
                          orv::TileSetInfo::GeneratorLOD lod) override {
        ++decisions;
        // Noted before decide runs, because decide receives empty by reference and may change it.
        asked.push_back({tile, lod, empty});
        if (decide)
            return decide(tile, empty);
        // Here empty keeps the value the caller passed in.
        return tile.level < m_maxLevel;
    }
    bool tileIsEmpty(const TileCoords& tile, orv::TileSetInfo::GeneratorLOD lod) override {
        ++emptinessQuestions;
        if (emptiness)
            return emptiness(tile);
        return ISplitCriterion::tileIsEmpty(tile, lod);
    }
    std::function<bool(const TileCoords&, bool&)> decide;
    std::function<bool(const TileCoords&)> emptiness;
    int decisions = 0;
    int emptinessQuestions = 0;
    // Every whole decision: the tile, the level of detail and `empty` as it came in.
    struct Question {
        TileCoords tile;
        orv::TileSetInfo::GeneratorLOD lod;
        bool emptyOnEntry;
    };
    std::vector<Question> asked;

private:
    int m_maxLevel;
};

struct Notification {
    std::wstring prefix;
    TileCoords tile;
    bool leaf;
    bool subdivided;
};

class View : public orv::IViewSync {
public:
    void getActiveTiles(std::set<TileCoords>& tiles) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Replaces what the caller had in the set. The test fills active without the lock, so it
        // does so before the update starts.
        tiles = active;
    }
    void sortTiles(std::vector<TileCoords>& tiles, const orv::TileSetInfo&) override {
        // Tiles of level 1 are the root's children, so a list that begins with one counts as a
        // descent from the root. Only the first tile is looked at, and before any reversal.
        if (!tiles.empty() && tiles.front().level == 1)
            ++rootDescents;
        // Turns the order round, so a test can tell whether the view's order was followed.
        if (reverse)
            std::reverse(tiles.begin(), tiles.end());
    }
    void onTileGenerated(const std::shared_ptr<const orv::TileSetInfo>& ts, const TileCoords& t,
                         const orv::BBox<3, double>&, bool leaf, bool subdivided) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_notes.push_back({ts->namePrefix, t, leaf, subdivided});
        // Tiles are tracked by coordinates alone, so a report from any tile set ticks the tile
        // off. Erasing a tile that is not tracked does nothing.
        m_tracked.erase(t);
    }
    void startUpdateTracking(const std::set<TileCoords>& tiles) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        // A new tracking replaces the old one, including tiles not yet reported.
        m_tracked = tiles;
        ++trackings;
    }
    bool updateDone() override {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Also true before any tracking has begun, as the set is then empty.
        return m_tracked.empty();
    }
    std::vector<Notification> notes() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_notes;
    }

    std::set<TileCoords> active;
    bool reverse = false;
    int trackings = 0;
    // How often a walk went down from the root.
    std::atomic<int> rootDescents{0};

private:
    mutable std::mutex m_mutex;
    std::vector<Notification> m_notes;
    std::set<TileCoords> m_tracked;
};

class TerrainLOD : public orv::ITerrainLODCreator {
public:
    bool createImpostorDataIfMissing(const TileCoords& tile) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Recorded even when the call is set to fail.
        impostors.push_back(tile);
        return !failImpostor;
    }
    orv::BBox<3, float> processInnerTile(const TileCoords& tile) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        inner.push_back(tile);
        // Leaves an empty tile file, not a marker, where the real builder's result would be.
        // tileSet must be set before the first call, since it is dereferenced here.
        Write(*tileSet, tile, false);
        return orv::BBox<3, float>();
    }
    std::shared_ptr<const orv::TileSetInfo> tileSet;
    // Read once the tasks have ended.
    std::vector<TileCoords> impostors;
    std::vector<TileCoords> inner;
    bool failImpostor = false;

private:
    std::mutex m_mutex;
};

} // namespace fakes
