#pragma once

#include "svgenerator/BVHCacheEntry.h"
#include "svgenerator/SvGeneratorExport.h"

namespace orv {

// Hears from the tile generator of its thread when a tile's content is complete and only the
// completion of its file (the tail of the compression) remains, so that work that needs the
// content but not the file can start meanwhile.
class SVGENERATOR_EXPORT ITileModelListener {
public:
    virtual ~ITileModelListener();
    // Whether modelComplete is to be given the tile's picking structure, which costs a copy
    // of the triangles written.
    virtual bool wantsPicking() const = 0;
    // On the generating thread, before the file is completed; picking holds what SFF2BVH
    // would read from the completed file when wantsPicking, else empty pointers.
    virtual void modelComplete(const BVHCacheEntry& picking) = 0;

    // The listener of the calling thread: null unless a ScopedTileModelListener is open on it.
    static ITileModelListener* Current();
};

// Lets the listener hear of the tiles the calling thread generates until the scope ends.
class SVGENERATOR_EXPORT ScopedTileModelListener {
public:
    explicit ScopedTileModelListener(ITileModelListener* listener);
    ~ScopedTileModelListener();
    ScopedTileModelListener(const ScopedTileModelListener&) = delete;
    ScopedTileModelListener& operator=(const ScopedTileModelListener&) = delete;

private:
    ITileModelListener* m_previous;
};

} // namespace orv
