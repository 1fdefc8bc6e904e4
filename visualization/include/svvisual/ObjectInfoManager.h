#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Vesk/Buffers.h"
#include "Vesk/EffectInstance.h"
#include "Vesk/SceneNodes.h"
#include "Vesk/Textures.h"
#include "svcore/Vec.h"
#include "svcore/images/Color4B.h"
#include "svcore/runtime/DynamicBuffer.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svvisual/Base/TileID.h"
#include "svvisual/HighlightingAgent.h"
#include "svvisual/IDBufferSelection.h"
#include "svvisual/SvVisualExport.h"

namespace Vesk {
namespace Devices {
class AVirtualDevice;
}
} // namespace Vesk

namespace orv {

class IHighlighting;
class SelectionShaders;
class TileIDData;
struct TileData;
struct TileRenderData;

// Identities of everything the 3D view draws. A drawn object is named in the id buffer by a
// group value (0 nothing, 1 the gizmos, 2 and up the index of a loaded tile) and a local
// colour code (the object inside its tile, or the gizmo's id). The manager hands out tile
// indices and gizmo ids, the effect instances that draw them, decodes id-buffer pixels back
// into identities and keeps the per-tile highlighting tables.
//
// Not synchronised: every call on one manager comes from the thread that renders its view.
class SVVISUAL_EXPORT ObjectInfoManager {
public:
    static constexpr std::uint32_t GizmoGroupID = 1;
    static constexpr std::int16_t GizmoClassID = -42;
    static constexpr unsigned GizmoIDSearchLimit = 100000;

    struct Entry {
        Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture> highlightingTable;
        Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> highlightingEffect;
        Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> highlightingEffectInstanced;
        Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> idBufferEffect;
        Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> idBufferEffectInstanced;
        std::shared_ptr<const TileIDData> idData;
        std::uint32_t tileIndex = 0;
        using ShapeEffects =
            std::map<std::uint32_t, Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance>>;
        std::shared_ptr<ShapeEffects> shapeHighlightingEffects;
        std::shared_ptr<ShapeEffects> shapeIDBufferEffects;
    };

    struct GizmoEntry {
        Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> idBufferEffect;
        Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> highlightingEffect;
        std::uint32_t gizmoID = 0;
        Color4B highlighting{0, 0, 0, 0};
    };

    using ColorMap = std::map<ObjectInfo, Color4B>;

    ObjectInfoManager(Vesk::Devices::AVirtualDevice* device,
                      const std::shared_ptr<const SelectionShaders>& shaders);
    virtual ~ObjectInfoManager();
    ObjectInfoManager(const ObjectInfoManager& other);
    ObjectInfoManager& operator=(const ObjectInfoManager& other);

    // --- Colour codes (class-wide) ---

    // The colour code of a local id for a table of side tableSize: with v = id + 1, x = v mod
    // size and y = v div size, the bytes from the lowest up are y low, x high, x low, y high.
    // The undefined local id (orv::TriangleMesh::UndefLocalID) gives 0, the code of no object.
    static std::uint32_t LocalID2ColorCode(std::uint32_t localID, std::uint32_t tableSize);
    static std::uint32_t ColorCode2LocalID(std::uint32_t code, std::uint32_t tableSize);
    // The table texel of a local id; the undefined id gives (0, 0).
    static Vec<2, unsigned> LocalID2PixelCoords(std::uint32_t localID, std::uint32_t tableSize);
    // The float colour (R, G, B, A) of a group value or gizmo id g: R = (g >> 16) & 0xFF,
    // G = (g >> 8) & 0xFF, B = g & 0xFF, A = g >> 24, over 255.
    static Vesk::vec4<float> GroupColor(std::uint32_t value);
    // 52 (8-bit BGRA) for a Direct3D 9 device, else 46 (8-bit RGBA).
    static std::uint32_t GetHighlightingTextureFormat(bool dx9);

    // The per-vertex id field: type, usage and usage index (4, 0x705, 7 at first).
    static void SetIDVertexField(std::uint32_t type, std::uint32_t usage, int usageIndex);
    static std::uint32_t GetIDVertexFieldType();
    static std::uint32_t GetIDVertexFieldUsage();
    // Adds the id field in the highest word no field uses (or appended after the last); returns
    // its offset in 32-bit words.
    static unsigned AddVertexIDField(Vesk::Devices::VertexFormat& format);
    // Writes the colour code of each vertex's local id into the buffer's id field; a buffer
    // without that field is left alone with a warning. flag has no effect.
    static void SetIDColors(Vesk::Devices::AVertexBuffer* buffer,
                            const DynamicBuffer<unsigned int>& localIDs, std::uint32_t tableSize,
                            bool flag);

    // --- Tiles and gizmos ---

    // Gives the tile a group value and its id-buffer effects and rebuilds its highlighting.
    // renderData is only looked at during the call (nothing of it is needed here).
    void registerTile(const TileID& tile, const std::shared_ptr<const TileData>& data,
                      const std::shared_ptr<const TileRenderData>& renderData);
    void unregisterTile(const TileID& tile, const std::shared_ptr<const TileIDData>& idData);

    ObjectInfo registerGizmo(Vesk::Graphics::ARenderNode* node);
    void unregisterGizmo(Vesk::Graphics::ARenderNode* node);
    bool getGizmoID(ObjectInfo& out, Vesk::Graphics::ARenderNode* node) const;

    // Not owned by the caller; null when there is none.
    Vesk::Devices::EffectInstance* getEffectInstance(const TileID& tile, std::uint32_t shape,
                                                     bool instanced,
                                                     HighlightingAgent::TargetUsage usage) const;
    Vesk::Devices::EffectInstance*
    getGizmoEffectInstance(Vesk::Graphics::ARenderNode* node,
                           HighlightingAgent::TargetUsage usage) const;

    bool decodeIDColors(const IDBufferSelection::IDColor& color, TileID& outTile,
                        ObjectInfo& out) const;
    bool decodeIDColor(const TileID& tile, std::uint32_t code, ObjectInfo& out) const;
    bool decodeLocalID(const TileID& tile, std::uint32_t localID, ObjectInfo& out) const;
    void findContainingTiles(const ObjectInfo::ClassFeatureID& feature,
                             std::set<TileID>& out) const;

    std::shared_ptr<const SelectionShaders> getSelectionShaders() const {
        return m_selectionShaders;
    }
    std::uint32_t getHighlightingTextureFormat() const { return m_highlightingTextureFormat; }

    // --- Highlighting ---

    // Stores the source; nothing changes until an update.
    void setHighlighting(const std::shared_ptr<IHighlighting>& highlighting);
    bool highlightingActive() const;
    void updateAllHighlighting();
    // Rebuilds the tables of the tiles of one layer (every tile for InvalidLayerID()).
    void updateHighlighting(std::int64_t layer);
    // Patches the tables of the tiles that contain the changed features.
    void updateHighlighting(const ColorMap& changes);
    void clearHighlighting(std::int64_t layer);
    void setGizmoHighlighting(const ObjectInfo& object, const Color4B& color);
    Color4B getGizmoHighlighting(const ObjectInfo& object) const;
    Vesk::Devices::ASimpleTexture* getHighlightingTable(const TileID& tile) const;
    void saveHighlightingTable(const TileID& tile, const std::wstring& path) const;

    // The group value of a registered tile (0 for an unknown tile); for tests and tools.
    std::uint32_t tileIndex(const TileID& tile) const;

private:
    std::uint32_t acquireTileIndex(const TileID& tile);
    void releaseTileIndex(std::uint32_t index);
    void initHighlightingTable(Entry& e, const ColorMap& colors);
    void updateHighlightingTableValues(Entry& e, const ColorMap& colors);
    bool queryHighlightingTable(ColorMap& colors, const Entry& e);
    void clearHighlightingTable(Entry& e);
    void updateTileHighlighting(Entry& e);
    void updateTileHighlighting(const TileID& tile, const ColorMap& changes);

    std::map<Vesk::Graphics::ARenderNode*, GizmoEntry> m_gizmos;
    std::map<std::uint32_t, Vesk::Graphics::ARenderNode*> m_gizmoNodes;
    std::multimap<ObjectInfo::ClassFeatureID, TileID> m_rootFeatures;
    std::map<TileID, Entry> m_tiles;
    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> m_device;
    std::shared_ptr<const SelectionShaders> m_selectionShaders;
    std::uint32_t m_highlightingTextureFormat = 46;
    std::vector<TileID> m_tileIndexTable;
    std::vector<std::uint32_t> m_freeTileIndices;
    std::shared_ptr<IHighlighting> m_highlighting;
};

} // namespace orv
