#pragma once

#include <memory>

#include "svcore/sff/TileCoords.h"
#include "svmeshbase/SvMeshbaseExport.h"

namespace orv {

// The process-wide registry of per-tile reader/writer locks. Tile generation locks the tiles
// it writes exclusively and the renderer's loader locks the tiles it reads shared, so no tile
// file is read while it is rewritten. A tile is known by its coordinates alone. A granted lock
// is held until the last shared pointer to it goes; it may outlive the locker.
class SVMESHBASE_EXPORT TileLocker {
public:
    class Impl;

    class SVMESHBASE_EXPORT Lock {
    public:
        virtual ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        const TileCoords& tile() const { return m_tile; }

    private:
        friend class TileLocker;
        Lock() = default;

        TileCoords m_tile;
        std::shared_ptr<Impl> m_registry;
        bool m_shared = false;
    };

    static TileLocker& Instance();

    TileLocker(const TileLocker& other);
    TileLocker& operator=(const TileLocker& other);
    ~TileLocker();

    // A shared or exclusive lock on the tile. A busy tile gives an empty pointer at once when
    // wait is false; with wait true the call blocks until the lock can be granted. Requests
    // are not queued and there is no upgrade: an exclusive request on a tile the caller holds
    // shared is busy.
    std::shared_ptr<Lock> lockTile(const TileCoords& tile, bool wait, bool shared);

private:
    TileLocker();
    static void Initialize();

    std::shared_ptr<Impl> m_registry;
};

} // namespace orv
