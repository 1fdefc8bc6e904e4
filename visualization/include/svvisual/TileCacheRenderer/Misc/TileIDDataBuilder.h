#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "svmeshbase/ObjectInfoBuilder.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class TileIDData;

// Fills a tile's identity table while the tile is read: beginObject and endObject follow the
// object hierarchy (class, feature, part) like brackets, and every vertex or instance emitted
// while an identity is open asks reserveLocalID for its local id.
class SVVISUAL_EXPORT TileIDDataBuilder {
public:
    TileIDDataBuilder();
    ~TileIDDataBuilder();
    TileIDDataBuilder(const TileIDDataBuilder&) = delete;
    TileIDDataBuilder& operator=(const TileIDDataBuilder&) = delete;

    void beginObject(uint64_t levelValue);
    // Closes the innermost level and records the range of local ids made inside it.
    void endObject();
    // The local id of the current identity, made on first request after a level change;
    // the undefined local id while the identity is not valid.
    uint32_t reserveLocalID();

    std::shared_ptr<TileIDData> getIDData() const { return m_idData; }

private:
    ObjectInfoBuilder m_path;
    std::vector<uint32_t> m_rangeStarts;
    std::shared_ptr<TileIDData> m_idData;
    uint32_t m_currentLocalID;
};

} // namespace orv
