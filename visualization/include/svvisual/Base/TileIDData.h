#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "svcore/runtime/ObjectInfo.h"
#include "svvisual/Base/TileID.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// The object identities of one tile: local id i (the small number every vertex and instance
// of the tile carries) names localIDs[i]; the local ids that belong to an object together with
// all its parts form ranges, so that a whole feature can be highlighted or hidden at once.
// Filled by TileIDDataBuilder (or made whole by ReduceToLODIDs and Merge) and read-only once
// the tile is published, except for the feature list cached on first registration.
class SVVISUAL_EXPORT TileIDData {
public:
    // Half-open [first, end) range of local ids.
    using LocalIDRange = std::pair<uint32_t, uint32_t>;
    // Ranges by identity; one identity may own several, kept in insertion order.
    using FeatureRanges = std::multimap<ObjectInfo, LocalIDRange>;
    // The object-info manager's index from (class id, feature id) to the tiles showing it.
    using FeatureIndex = std::multimap<ObjectInfo::ClassFeatureID, TileID>;

    TileIDData();
    TileIDData(const TileIDData& other);
    TileIDData& operator=(const TileIDData& other);
    ~TileIDData();

    uint32_t localIDCount() const { return static_cast<uint32_t>(localIDs.size()); }

    // Side of the square highlighting table for count local ids: the smallest power of two
    // whose square holds count + 1 entries (one for "no object").
    static uint32_t HighlightingTableSize(uint32_t count);
    uint32_t highlightingTableSize() const { return HighlightingTableSize(localIDCount()); }

    // False, with info untouched, for an id at or beyond the count.
    bool localID2ObjectInfo(uint32_t localID, ObjectInfo& info) const;
    // Appends (without clearing) every range stored under an identity equal to info.
    void findLocalIDs(const ObjectInfo& info, std::vector<LocalIDRange>& ranges) const;

    // Adds (feature, tile) to the index once per distinct valid feature of the tile, in the
    // order of their first local id. Registering twice adds twice. Fills the feature list on
    // first use: a table must not be registered from two threads at once.
    void registerRootFeatures(FeatureIndex& index, const TileID& tile) const;
    // Removes one (feature, tile) entry per feature registered before.
    void unregisterRootFeatures(FeatureIndex& index, const TileID& tile) const;

    // The table of a terrain impostor: parts of a feature collapse into the feature, keeping
    // the material hint (water stays apart). remap gets, per source local id, its LOD id or
    // the undefined local id for an invalid identity.
    static std::shared_ptr<TileIDData> ReduceToLODIDs(const TileIDData& source,
                                                      std::vector<uint32_t>& remap);
    // One table of several, in order: the ids of each table follow those of the non-empty
    // tables before it, and its ranges move with them. Empty pointers are skipped.
    static std::shared_ptr<TileIDData>
    Merge(const std::vector<std::shared_ptr<const TileIDData>>& tables);

    const std::vector<ObjectInfo::ClassFeatureID>& rootFeatures() const { return m_rootFeatures; }

    std::vector<ObjectInfo> localIDs;
    FeatureRanges featureRanges;

private:
    // Cache, filled on first registration.
    mutable std::vector<ObjectInfo::ClassFeatureID> m_rootFeatures;
};

} // namespace orv
