/*
 * Hands out local ids to nested objects and records the id range each one covers. beginObject
 * pushes a path level and notes the id count, reserveLocalID appends the current object info on
 * first request, and endObject stores the range. Calls must be paired.
 */
#include "svvisual/TileCacheRenderer/Misc/TileIDDataBuilder.h"

#include "svmeshbase/TriangleMesh.h"
#include "svvisual/Base/TileIDData.h"

namespace orv {

TileIDDataBuilder::TileIDDataBuilder()
    : m_idData(std::make_shared<TileIDData>()), m_currentLocalID(TriangleMesh::UndefLocalID) {}

TileIDDataBuilder::~TileIDDataBuilder() = default;

void TileIDDataBuilder::beginObject(uint64_t levelValue) {
    m_path.push(levelValue);
    m_rangeStarts.push_back(m_idData->localIDCount());
    m_currentLocalID = TriangleMesh::UndefLocalID;
}

void TileIDDataBuilder::endObject() {
    // An unmatched end is the caller's fault; an empty stack must not be popped.
    if (m_rangeStarts.empty())
        return;
    // Must be read before the pop, which takes this object off the path.
    const ObjectInfo info = m_path.getResult();
    const uint32_t start = m_rangeStarts.back();
    m_path.pop();
    m_rangeStarts.pop_back();
    // A parent asked again after a nested object therefore gets a further id.
    m_currentLocalID = TriangleMesh::UndefLocalID;
    // The range is half-open and includes nested objects: from 3 to 5 means ids 3 and 4.
    const uint32_t end = m_idData->localIDCount();
    if (start != end)
        m_idData->featureRanges.insert(
            TileIDData::FeatureRanges::value_type(info, TileIDData::LocalIDRange(start, end)));
}

uint32_t TileIDDataBuilder::reserveLocalID() {
    const ObjectInfo& info = m_path.getResult();
    if (!info.valid())
        return TriangleMesh::UndefLocalID;
    if (m_currentLocalID != TriangleMesh::UndefLocalID)
        return m_currentLocalID;
    m_currentLocalID = m_idData->localIDCount();
    m_idData->localIDs.push_back(info);
    return m_currentLocalID;
}

} // namespace orv
