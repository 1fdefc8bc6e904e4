/*
 * Translates between the local IDs of a tile and object infos, and enters the tile's features in
 * an index shared by tiles. localIDs is read by local ID, while featureRanges leads from an object
 * info back to its ID ranges. ReduceToLODIDs and Merge fill both in new tables and leave their
 * sources unchanged.
 */
#include "svvisual/Base/TileIDData.h"

#include <set>

#include "svmeshbase/TriangleMesh.h"

namespace orv {

TileIDData::TileIDData() = default;
TileIDData::TileIDData(const TileIDData& other) = default;
TileIDData& TileIDData::operator=(const TileIDData& other) = default;
TileIDData::~TileIDData() = default;

// Returns the smallest power of two whose square is greater than count: 15 needs 16 places and
// gives 4, while 16 needs 17 and gives 8.
uint32_t TileIDData::HighlightingTableSize(uint32_t count) {
    // In 64 bits: with 32-bit products a count above 2^30 - 1 never finds a square that
    // holds it and the search would not end; 65536 squared holds every count.
    const uint64_t needed = uint64_t(count) + 1;
    uint64_t side = 1;
    while (side * side < needed)
        side *= 2;
    return static_cast<uint32_t>(side);
}

bool TileIDData::localID2ObjectInfo(uint32_t localID, ObjectInfo& info) const {
    if (localID >= localIDs.size())
        return false;
    info = localIDs[localID];
    return true;
}

// Appends to ranges without clearing it, so results of several calls can be gathered in one
// vector.
void TileIDData::findLocalIDs(const ObjectInfo& info, std::vector<LocalIDRange>& ranges) const {
    const auto found = featureRanges.equal_range(info);
    for (auto it = found.first; it != found.second; ++it)
        ranges.push_back(it->second);
}

void TileIDData::registerRootFeatures(FeatureIndex& index, const TileID& tile) const {
    // The list of distinct valid features is built on the first call that finds local IDs and
    // reused afterwards, also by unregisterRootFeatures, which has nothing to remove before that.
    if (m_rootFeatures.empty() && !localIDs.empty()) {
        std::set<ObjectInfo::ClassFeatureID> seen;
        for (const ObjectInfo& info : localIDs) {
            if (!info.valid())
                continue;
            const ObjectInfo::ClassFeatureID feature = info.classFeatureID();
            // Parts of one feature follow each other: skip the set for such runs.
            if (!m_rootFeatures.empty() && m_rootFeatures.back() == feature)
                continue;
            if (seen.insert(feature).second)
                m_rootFeatures.push_back(feature);
        }
    }
    for (const ObjectInfo::ClassFeatureID& feature : m_rootFeatures)
        index.insert(FeatureIndex::value_type(feature, tile));
}

void TileIDData::unregisterRootFeatures(FeatureIndex& index, const TileID& tile) const {
    for (const ObjectInfo::ClassFeatureID& feature : m_rootFeatures) {
        const auto found = index.equal_range(feature);
        for (auto it = found.first; it != found.second; ++it) {
            if (it->second == tile) {
                index.erase(it);
                // The erase has invalidated the iterator, so the loop must end here; one entry per
                // feature is removed.
                break;
            }
        }
    }
}

// Replaces each valid info by its parent feature with the info's own material hint, and gives
// equal results one shared ID in order of first appearance. If entries 0 and 2 reduce to the same
// info and entry 1 to another, remap becomes 0, 1, 0.
std::shared_ptr<TileIDData> TileIDData::ReduceToLODIDs(const TileIDData& source,
                                                       std::vector<uint32_t>& remap) {
    auto result = std::make_shared<TileIDData>();
    remap.resize(source.localIDs.size(), 0);
    std::map<ObjectInfo, uint32_t> lodIDs;
    for (std::size_t i = 0; i < source.localIDs.size(); ++i) {
        const ObjectInfo& info = source.localIDs[i];
        if (!info.valid()) {
            remap[i] = TriangleMesh::UndefLocalID;
            continue;
        }
        ObjectInfo lod = info.getParentFeature();
        lod.setMaterialHint(info.materialHint());
        const auto known = lodIDs.find(lod);
        if (known != lodIDs.end()) {
            remap[i] = known->second;
            continue;
        }
        const uint32_t id = result->localIDCount();
        result->localIDs.push_back(lod);
        result->featureRanges.insert(FeatureRanges::value_type(lod, LocalIDRange(id, id + 1)));
        lodIDs.emplace(lod, id);
        remap[i] = id;
    }
    return result;
}

std::shared_ptr<TileIDData>
TileIDData::Merge(const std::vector<std::shared_ptr<const TileIDData>>& tables) {
    auto result = std::make_shared<TileIDData>();
    // UndefLocalID is a marker and must not be moved. Other bounds are: behind a table of 5
    // entries the range 0 to 2 becomes 5 to 7.
    const auto shift = [](uint32_t bound, uint32_t offset) {
        return bound == TriangleMesh::UndefLocalID ? bound : bound + offset;
    };
    for (const auto& table : tables) {
        if (!table)
            continue;
        const uint32_t offset = result->localIDCount();
        result->localIDs.insert(result->localIDs.end(), table->localIDs.begin(),
                                table->localIDs.end());
        for (const auto& entry : table->featureRanges)
            result->featureRanges.insert(FeatureRanges::value_type(
                entry.first, LocalIDRange(shift(entry.second.first, offset),
                                          shift(entry.second.second, offset))));
    }
    return result;
}

} // namespace orv
