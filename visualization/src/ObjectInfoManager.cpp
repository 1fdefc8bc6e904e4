/*
 * Maps rendered pixels and vertices back to scene objects and keeps the highlight colours of tiles
 * and gizmos. Each registered tile gets a group index, which goes into its ID buffer effects as a
 * colour, while the local ids inside the tile are written into the vertices as colour codes.
 * Decoding reverses this: the group value finds the tile, and the local code finds the object
 * through the tile's idData. The same local id numbering addresses the texels of a square per-tile
 * highlighting table, so encoding, decoding and table updates must agree on one layout. Tables are
 * filled from the current IHighlighting, either completely or for a set of changed objects.
 */
#include "svvisual/ObjectInfoManager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "Vesk/Device.h"
#include "svcore/images/IImage.h"
#include "svcore/runtime/Log.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/TriangleMesh.h"
#include "svvisual/Base/ConsoleWarning.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/IHighlighting.h"
#include "svvisual/SelectionShaders.h"

namespace orv {

using Vesk::Devices::ASimpleTexture;
using Vesk::Devices::EffectInstance;
using Vesk::Graphics::ARenderNode;
using Vesk::Objects::AutoPtr;

namespace {
// Set at start-up, read by loader threads that build vertex formats.
std::atomic<std::uint32_t> s_idVertexFieldType{Vesk::Devices::eColor32};
std::atomic<std::uint32_t> s_idVertexFieldUsage{Vesk::Devices::eUsageObjectID};
// Written into new vertex formats, but SetIDColors finds the field by type and usage alone and
// does not compare this index.
std::atomic<int> s_idVertexFieldUsageIndex{7};
} // namespace

// Packs the table position of a local id into 32 bits. The id is shifted up by one so that code 0,
// and with it texel (0, 0), stays reserved for the undefined id.
std::uint32_t ObjectInfoManager::LocalID2ColorCode(std::uint32_t id, std::uint32_t size) {
    if (id == TriangleMesh::UndefLocalID || size == 0)
        return 0;
    const std::uint32_t v = id + 1, x = v % size, y = v / size;
    // The low bytes of y and x go to bits 0-7 and 16-23, the high bytes of x and y to bits 8-15
    // and 24-31. With id 1000 and size 32, v is 1001, x is 9 and y is 31, which gives 0x0009001F.
    return (y & 0xFF) | ((x >> 8) & 0xFF) << 8 | (x & 0xFF) << 16 | ((y >> 8) & 0xFF) << 24;
}

// Inverse of LocalID2ColorCode, valid only with the same table size that was used for encoding.
// For 0x0009001F and size 32 it reads y = 31 and x = 9 and returns 31 * 32 + 9 - 1 = 1000.
std::uint32_t ObjectInfoManager::ColorCode2LocalID(std::uint32_t c, std::uint32_t size) {
    if (c == 0)
        return TriangleMesh::UndefLocalID;
    const std::uint32_t y = ((c >> 24) << 8) | (c & 0xFF);
    const std::uint32_t x = (((c >> 8) & 0xFF) << 8) | ((c >> 16) & 0xFF);
    return y * size + x - 1;
}

// The three values are stored one after the other, not as a unit, so this has to be done before
// loaders start calling AddVertexIDField. Buffers built with earlier values are no longer
// recognised by SetIDColors once type or usage changes.
void ObjectInfoManager::SetIDVertexField(std::uint32_t type, std::uint32_t usage, int index) {
    s_idVertexFieldType = type;
    s_idVertexFieldUsage = usage;
    s_idVertexFieldUsageIndex = index;
}

std::uint32_t ObjectInfoManager::GetIDVertexFieldType() {
    return s_idVertexFieldType;
}

std::uint32_t ObjectInfoManager::GetIDVertexFieldUsage() {
    return s_idVertexFieldUsage;
}

// Adds the ID field in an unused 32-bit word of the vertex if there is one, so the vertex need not
// grow, and otherwise right behind the last word. Returns the field's offset in words.
unsigned ObjectInfoManager::AddVertexIDField(Vesk::Devices::VertexFormat& format) {
    const unsigned stride = format.Stride();
    std::vector<bool> used(stride, false);
    for (unsigned i = 0; i < format.FieldCount(); ++i) {
        const Vesk::Devices::VertexField& f = format.Field(i);
        // Offsets and stride count 32-bit words while field sizes are in bytes, hence the division
        // by 4. The check against stride keeps a field that reaches past the end from writing
        // outside the vector.
        for (unsigned w = f.offset; w < f.offset + f.SizeInBytes() / 4 && w < stride; ++w)
            used[w] = true;
    }
    unsigned offset = stride;
    // Searches from the back, so the last gap wins. With a stride of 8 and fields covering words
    // 0-2 and 4-6, words 3 and 7 are free and 7 is chosen. Without a gap, offset keeps the value
    // of stride.
    for (unsigned w = stride; w-- > 0;)
        if (!used[w]) {
            offset = w;
            break;
        }
    format.AddField(s_idVertexFieldType.load(), s_idVertexFieldUsage.load(),
                    std::uint32_t(s_idVertexFieldUsageIndex), 0, 0, offset);
    return offset;
}

// Writes one colour code per vertex into the ID field that AddVertexIDField placed in the format.
// tableSize must be the size later used for decoding and for the highlighting table, or the codes
// point to other texels.
void ObjectInfoManager::SetIDColors(Vesk::Devices::AVertexBuffer* buffer,
                                    const DynamicBuffer<unsigned int>& ids, std::uint32_t tableSize,
                                    bool) {
    if (!buffer)
        return;
    const Vesk::Devices::AVertexFormat& format = buffer->Format();
    int field = -1;
    for (unsigned i = 0; i < format.FieldCount() && field < 0; ++i)
        if (format.Field(i).type == s_idVertexFieldType &&
            format.Field(i).usage == s_idVertexFieldUsage)
            field = int(i);
    if (field < 0) {
        ConsoleWarning("field >= 0",
                       L"VertexBuffer has no ID field. Shape cannot be registered for "
                       L"highlighting.",
                       "ObjectInfoManager.cpp", __LINE__);
        return;
    }
    const unsigned offset = format.Field(unsigned(field)).offset, stride = buffer->Stride();
    auto* words = static_cast<std::uint32_t*>(buffer->Lock(Vesk::Devices::eMapWrite, 0, 0, 16));
    if (!words)
        return;
    // The shorter of the two lengths limits the loop. Vertices beyond the end of ids keep whatever
    // their ID word held.
    const unsigned n = std::min<unsigned>(buffer->VertexCount(), ids.size());
    std::uint32_t code = 0;
    for (unsigned j = 0; j < n; ++j) {
        // Neighbouring vertices often share an id, so the code is computed again only where the id
        // changes.
        if (j == 0 || ids[j] != ids[j - 1])
            code = LocalID2ColorCode(ids[j], tableSize);
        words[std::size_t(j) * stride + offset] = code;
    }
    buffer->Unlock();
}

namespace {

// The backend is recognised by its API name; a null device counts as not DX9.
bool IsDX9(const Vesk::Devices::AVirtualDevice* device) {
    return device && device->APIName() == L"VirtualDeviceDx9";
}

// The colour as the table's 32-bit texel value A<<24 | R<<16 | G<<8 | B.
std::uint32_t TexelValue(const Color4B& c) {
    return std::uint32_t(c.a()) << 24 | std::uint32_t(c.r()) << 16 | std::uint32_t(c.g()) << 8 |
           std::uint32_t(c.b());
}

bool IsZero(const Color4B& c) {
    return c.r() == 0 && c.g() == 0 && c.b() == 0 && c.a() == 0;
}

// Writes the lowest byte first whatever the byte order of the host, so a TexelValue lands in
// memory as B, G, R, A. The value 0xFF102030 becomes the bytes 30 20 10 FF. pitch is in bytes and
// may be larger than the texel row.
void StoreTexel(unsigned char* data, unsigned pitch, unsigned x, unsigned y, std::uint32_t v) {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>((v >> 8) & 0xFF),
        static_cast<unsigned char>((v >> 16) & 0xFF), static_cast<unsigned char>(v >> 24)};
    std::memcpy(data + std::size_t(y) * pitch + std::size_t(x) * 4, bytes, 4);
}

// The id texture of an impostor (32-bit texels holding colour codes) with all its levels; the
// bytes go over unchanged. Null for other image formats.
AutoPtr<ASimpleTexture> UploadIDTexture(const IImage& image) {
    if (image.format() != IImage::RGBA && image.format() != IImage::BGRA)
        return AutoPtr<ASimpleTexture>();
    // An image that reports no mip levels still has its base level uploaded.
    const unsigned levels = std::max(1u, image.mipLevels());
    AutoPtr<ASimpleTexture> texture(
        new ASimpleTexture(image.width(), image.height(), 1, Vesk::Devices::eFormatRGBA8, levels));
    for (unsigned level = 0; level < levels; ++level) {
        const unsigned w = texture->LevelWidth(level), h = texture->LevelHeight(level);
        // Rows are gathered into a tightly packed buffer, because they are fetched from the image
        // one line at a time and SetLevelData takes a single block for the level.
        std::vector<unsigned char> pixels(std::size_t(w) * h * 4);
        for (unsigned y = 0; y < h; ++y)
            std::memcpy(&pixels[std::size_t(y) * w * 4], image.lineData(y, level),
                        std::size_t(w) * 4);
        texture->SetLevelData(0, level, pixels.data(), pixels.size());
    }
    return texture;
}

} // namespace

// Gives the same x and y that LocalID2ColorCode packs, as a texel position in the highlighting
// table. The undefined id maps to the reserved texel (0, 0).
Vec<2, unsigned> ObjectInfoManager::LocalID2PixelCoords(std::uint32_t id, std::uint32_t size) {
    if (id == TriangleMesh::UndefLocalID || size == 0)
        return Vec<2, unsigned>(0u, 0u);
    const std::uint32_t v = id + 1;
    return Vec<2, unsigned>(v % size, v / size);
}

// Spreads a 32-bit value over four colour channels of 8 bits each: bits 16-23 to red, 8-15 to
// green, 0-7 to blue and 24-31 to alpha. Tile index 258 (0x102) becomes green 1/255 and blue
// 2/255, with red and alpha 0.
Vesk::vec4<float> ObjectInfoManager::GroupColor(std::uint32_t g) {
    return Vesk::vec4<float>(float((g >> 16) & 0xFF) / 255.0f, float((g >> 8) & 0xFF) / 255.0f,
                             float(g & 0xFF) / 255.0f, float(g >> 24) / 255.0f);
}

std::uint32_t ObjectInfoManager::GetHighlightingTextureFormat(bool dx9) {
    return dx9 ? Vesk::Devices::eFormatBGRA8 : Vesk::Devices::eFormatRGBA8;
}

// The tile index table starts with two empty slots so that 0 can mean no tile and GizmoGroupID can
// mark gizmos. The first tile index handed out is therefore 2.
ObjectInfoManager::ObjectInfoManager(Vesk::Devices::AVirtualDevice* device,
                                     const std::shared_ptr<const SelectionShaders>& shaders)
    : m_device(device), m_selectionShaders(shaders),
      m_highlightingTextureFormat(GetHighlightingTextureFormat(IsDX9(device))),
      m_tileIndexTable(2, TileID()) {}

ObjectInfoManager::~ObjectInfoManager() = default;
ObjectInfoManager::ObjectInfoManager(const ObjectInfoManager& other) = default;
ObjectInfoManager& ObjectInfoManager::operator=(const ObjectInfoManager& other) = default;

// Returns a group index for the tile, taking the most recently released one first and growing the
// table only when none is free. The table never shrinks, so an index in use stays a valid position
// in it.
std::uint32_t ObjectInfoManager::acquireTileIndex(const TileID& tile) {
    if (m_freeTileIndices.empty()) {
        m_tileIndexTable.push_back(tile);
        return std::uint32_t(m_tileIndexTable.size() - 1);
    }
    const std::uint32_t index = m_freeTileIndices.back();
    m_freeTileIndices.pop_back();
    m_tileIndexTable[index] = tile;
    return index;
}

void ObjectInfoManager::releaseTileIndex(std::uint32_t index) {
    // Group values 0 and 1 are never handed out and so never come back.
    if (index <= GizmoGroupID || index >= m_tileIndexTable.size())
        return;
    // Emptying the slot lets decodeIDColors reject pixels that still carry the released index,
    // until another tile takes it over.
    m_tileIndexTable[index] = TileID();
    m_freeTileIndices.push_back(index);
}

// Returns 0 for a tile that is not registered, a value that acquireTileIndex never gives out.
std::uint32_t ObjectInfoManager::tileIndex(const TileID& tile) const {
    const auto it = m_tiles.find(tile);
    return it == m_tiles.end() ? 0 : it->second.tileIndex;
}

// Assigns a group index, builds the effects for both usages, links the root features to the tile
// and finally applies the current highlighting. Registering a known tile again reuses its entry,
// including an existing highlighting table.
void ObjectInfoManager::registerTile(const TileID& tile,
                                     const std::shared_ptr<const TileData>& data,
                                     const std::shared_ptr<const TileRenderData>&) {
    Entry& e = m_tiles[tile];
    // A tile registered again gives back what its first registration took.
    if (e.tileIndex > GizmoGroupID) {
        // This must happen before e.idData is replaced, since the old data object is the one that
        // knows which root feature links it added. The index released here goes to the end of the
        // free list, so acquireTileIndex hands the same one straight back.
        releaseTileIndex(e.tileIndex);
        if (e.idData)
            e.idData->unregisterRootFeatures(m_rootFeatures, tile);
    }
    e.idData = data ? data->idData : std::shared_ptr<const TileIDData>();
    e.tileIndex = acquireTileIndex(tile);
    const Vesk::vec4<float> color = GroupColor(e.tileIndex);
    if (m_selectionShaders) {
        e.idBufferEffect = m_selectionShaders->newIDBufferEffectInstance(
            SelectionShaders::PerVertexIDs, color, nullptr);
        e.idBufferEffectInstanced = m_selectionShaders->newIDBufferEffectInstance(
            SelectionShaders::Instanced, color, nullptr);
    }
    if (e.idData)
        e.idData->registerRootFeatures(m_rootFeatures, tile);
    if (data && m_selectionShaders) {
        // Impostor models carry their ids in their second texture instead of in the vertices, so
        // they need effects of their own, keyed by the model's index. Models without a usable ID
        // image fall back to the tile-wide effects.
        for (std::size_t k = 0; k < data->models.size(); ++k) {
            const EffectDefinition& material = data->models[k].material;
            if (!BuiltInStyles::IsImpostorEffect(material.effectID) ||
                material.textures.size() < 2 || !material.textures[1].image)
                continue;
            AutoPtr<ASimpleTexture> idTexture = UploadIDTexture(*material.textures[1].image);
            if (!idTexture)
                continue;
            // Created on demand, so tiles without impostors keep a null pointer, which the other
            // methods test before looking for a shape.
            if (!e.shapeHighlightingEffects)
                e.shapeHighlightingEffects = std::make_shared<Entry::ShapeEffects>();
            if (!e.shapeIDBufferEffects)
                e.shapeIDBufferEffects = std::make_shared<Entry::ShapeEffects>();
            const std::uint32_t shape = std::uint32_t(k);
            (*e.shapeHighlightingEffects)[shape] =
                m_selectionShaders->newHighlightingEffectInstance(SelectionShaders::IDTexture,
                                                                  nullptr, idTexture.Get());
            (*e.shapeIDBufferEffects)[shape] = m_selectionShaders->newIDBufferEffectInstance(
                SelectionShaders::IDTexture, color, idTexture.Get());
        }
    }
    // Has to come last: the impostor highlighting effects above were made without a table, and
    // this call attaches one if the tile has highlighted objects.
    updateTileHighlighting(e);
}

// Frees the group index and drops the entry with its effects and table. The root feature links are
// removed through the idData passed in, not the one in the entry, so callers must hand over the
// data the tile was registered with.
void ObjectInfoManager::unregisterTile(const TileID& tile,
                                       const std::shared_ptr<const TileIDData>& idData) {
    const auto it = m_tiles.find(tile);
    if (it == m_tiles.end())
        return;
    releaseTileIndex(it->second.tileIndex);
    m_tiles.erase(it);
    if (idData)
        idData->unregisterRootFeatures(m_rootFeatures, tile);
}

// Gives the node a 32-bit id and records it in both directions, node to entry and id to node. A
// node that is already known gets its existing id back, and an empty ObjectInfo is returned when
// no id can be assigned.
ObjectInfo ObjectInfoManager::registerGizmo(ARenderNode* node) {
    const auto known = m_gizmos.find(node);
    if (known != m_gizmos.end()) {
        ORV_LOG_WARN(L"This custom shape has been registered registered already.");
        return ObjectInfo(GizmoClassID, std::int64_t(known->second.gizmoID));
    }
    // The search starts from the low 32 bits of the node's address. Two nodes can agree in these
    // bits on a 64-bit platform, so the loop steps to the next number while the candidate is
    // taken, up to GizmoIDSearchLimit attempts.
    std::uint32_t candidate = std::uint32_t(reinterpret_cast<std::uintptr_t>(node));
    bool found = false;
    for (unsigned tries = 0; tries < GizmoIDSearchLimit; ++tries, ++candidate) {
        if (m_gizmoNodes.count(candidate))
            continue;
        // The undefined id is never handed out, and nothing is recorded for it.
        if (candidate == TriangleMesh::UndefLocalID)
            return ObjectInfo();
        found = true;
        break;
    }
    if (!found)
        return ObjectInfo();
    m_gizmoNodes[candidate] = node;
    GizmoEntry& g = m_gizmos[node];
    g.gizmoID = candidate;
    if (m_selectionShaders) {
        g.highlightingEffect = m_selectionShaders->newHighlightingEffectInstance(
            SelectionShaders::Plain, nullptr, nullptr);
        g.idBufferEffect = m_selectionShaders->newIDBufferEffectInstance(
            SelectionShaders::Plain, GroupColor(GizmoGroupID), nullptr);
        // The group colour marks the pixel as a gizmo, and this second colour carries the gizmo id
        // itself. It uses all 32 bits directly, without the table layout of local ids.
        SelectionShaders::SetIDBufferColor(g.idBufferEffect.Get(), GroupColor(candidate));
    }
    return ObjectInfo(GizmoClassID, std::int64_t(candidate));
}

void ObjectInfoManager::unregisterGizmo(ARenderNode* node) {
    const auto it = m_gizmos.find(node);
    if (it == m_gizmos.end())
        return;
    // The id comes from the entry, so this lookup has to be erased before the entry is.
    m_gizmoNodes.erase(it->second.gizmoID);
    m_gizmos.erase(it);
}

bool ObjectInfoManager::getGizmoID(ObjectInfo& out, ARenderNode* node) const {
    const auto it = m_gizmos.find(node);
    if (it == m_gizmos.end())
        return false;
    out = ObjectInfo(GizmoClassID, std::int64_t(it->second.gizmoID));
    return true;
}

// Picks the effect for drawing a shape, preferring one made for that shape, as impostors have,
// over the tile-wide one. For shape-specific effects the instanced flag makes no difference. Null
// means there is nothing to draw with.
EffectInstance* ObjectInfoManager::getEffectInstance(const TileID& tile, std::uint32_t shape,
                                                     bool instanced,
                                                     HighlightingAgent::TargetUsage usage) const {
    const auto it = m_tiles.find(tile);
    if (it == m_tiles.end())
        return nullptr;
    const Entry& e = it->second;
    if (usage == HighlightingAgent::IDBuffer) {
        if (e.shapeIDBufferEffects) {
            const auto s = e.shapeIDBufferEffects->find(shape);
            if (s != e.shapeIDBufferEffects->end())
                return s->second.Get();
        }
        return instanced ? e.idBufferEffectInstanced.Get() : e.idBufferEffect.Get();
    }
    // Without a table the tile has no highlighted objects. This test must precede the shape
    // lookup, because impostor effects stay in the map even when their table is detached.
    if (!e.highlightingTable)
        return nullptr;
    if (e.shapeHighlightingEffects) {
        const auto s = e.shapeHighlightingEffects->find(shape);
        if (s != e.shapeHighlightingEffects->end())
            return s->second.Get();
    }
    return instanced ? e.highlightingEffectInstanced.Get() : e.highlightingEffect.Get();
}

EffectInstance*
ObjectInfoManager::getGizmoEffectInstance(ARenderNode* node,
                                          HighlightingAgent::TargetUsage usage) const {
    const auto it = m_gizmos.find(node);
    if (it == m_gizmos.end())
        return nullptr;
    return usage == HighlightingAgent::IDBuffer ? it->second.idBufferEffect.Get()
                                                : it->second.highlightingEffect.Get();
}

// Turns the two values of an ID buffer pixel into an object. For a gizmo the local value already
// is the id, and outTile is left unchanged; it is not checked here whether that gizmo is still
// registered.
bool ObjectInfoManager::decodeIDColors(const IDBufferSelection::IDColor& color, TileID& outTile,
                                       ObjectInfo& out) const {
    const std::uint32_t group = color.groupIDColor;
    if (group == GizmoGroupID) {
        out = ObjectInfo(GizmoClassID, std::int64_t(color.localIDColor));
        return true;
    }
    // Covers values beyond the table as well as the reserved and released slots, which hold a
    // default TileID.
    if (group >= m_tileIndexTable.size() || !m_tileIndexTable[group].valid())
        return false;
    outTile = m_tileIndexTable[group];
    return decodeIDColor(outTile, color.localIDColor, out);
}

bool ObjectInfoManager::decodeIDColor(const TileID& tile, std::uint32_t code,
                                      ObjectInfo& out) const {
    const auto it = m_tiles.find(tile);
    if (it == m_tiles.end())
        return false;
    // The size must match the one used when the vertices were encoded. Tiles without idData use 1,
    // the same fallback as in initHighlightingTable.
    const std::uint32_t size = it->second.idData ? it->second.idData->highlightingTableSize() : 1;
    return decodeLocalID(tile, ColorCode2LocalID(code, size), out);
}

// The result tells whether the tile is registered, not whether an object was found: without idData
// it returns true and leaves out unchanged.
bool ObjectInfoManager::decodeLocalID(const TileID& tile, std::uint32_t localID,
                                      ObjectInfo& out) const {
    const auto it = m_tiles.find(tile);
    if (it == m_tiles.end())
        return false;
    if (it->second.idData)
        it->second.idData->localID2ObjectInfo(localID, out);
    return true;
}

void ObjectInfoManager::findContainingTiles(const ObjectInfo::ClassFeatureID& feature,
                                            std::set<TileID>& out) const {
    const auto range = m_rootFeatures.equal_range(feature);
    for (auto it = range.first; it != range.second; ++it)
        out.insert(it->second);
}

// --- Highlighting ---

void ObjectInfoManager::setHighlighting(const std::shared_ptr<IHighlighting>& highlighting) {
    m_highlighting = highlighting;
}

bool ObjectInfoManager::highlightingActive() const {
    return m_highlighting && !m_highlighting->isEmpty();
}

// Collects the tile's objects as keys with a zero colour and lets the highlighting fill in the
// values. Material hints are stripped first, and parent features are added so that a part can
// later inherit its parent's colour. Returns false if there is nothing to ask or nobody to ask.
bool ObjectInfoManager::queryHighlightingTable(ColorMap& colors, const Entry& e) {
    if (e.idData) {
        const Color4B none(0, 0, 0, 0);
        for (const ObjectInfo& id : e.idData->localIDs) {
            ObjectInfo info = id;
            info.setMaterialHint(ObjectInfo::NoMaterialHint);
            colors.emplace(info, none);
            if (info.isFeaturePart())
                colors.emplace(info.getParentFeature(), none);
        }
    }
    if (colors.empty() || !m_highlighting)
        return false;
    return m_highlighting->getColors(colors);
}

// Rebuilds the tile's highlighting from the current source. If no colours result, the table and
// its effects are dropped, so getEffectInstance returns null for highlighting and no texture is
// kept for the tile.
void ObjectInfoManager::updateTileHighlighting(Entry& e) {
    ColorMap colors;
    if (m_highlighting && !m_highlighting->isEmpty() && queryHighlightingTable(colors, e)) {
        initHighlightingTable(e, colors);
        return;
    }
    e.highlightingTable.Reset();
    e.highlightingEffect.Reset();
    e.highlightingEffectInstanced.Reset();
    if (e.shapeHighlightingEffects)
        for (auto& s : *e.shapeHighlightingEffects)
            SelectionShaders::SetHighlightingTable(s.second.Get(), nullptr);
}

void ObjectInfoManager::initHighlightingTable(Entry& e, const ColorMap& colors) {
    const std::uint32_t size = e.idData ? e.idData->highlightingTableSize() : 1;
    if (!m_device)
        return;
    // An existing table is kept as long as its width fits, as only its texels need new values
    // then.
    if (!e.highlightingTable || e.highlightingTable->Width() != size) {
        const Vesk::Devices::DeviceCaps& caps = m_device->DeviceCaps();
        std::uint32_t format = Vesk::Devices::eFormatRGBA8;
        if (!caps.FormatSupported(Vesk::Devices::eFormatRGBA8)) {
            if (caps.FormatSupported(Vesk::Devices::eFormatBGRA8)) {
                format = Vesk::Devices::eFormatBGRA8;
            } else {
                ConsoleWarning("false",
                               L"neither RGBA nor BGRA format supported. Highlighting will "
                               L"probably not work correctly.",
                               "ObjectInfoManager.cpp", __LINE__);
                format = caps.CompatibleFormat(Vesk::Devices::eFormatRGBA8);
            }
        }
        e.highlightingTable = m_device->Caches().Textures().Acquire(
            size, size, 1, format, 1, Vesk::Devices::eTexture2D, nullptr);
    }
    updateHighlightingTableValues(e, colors);
    // The effects are made anew with the current table, because the old ones may still refer to a
    // table that has just been replaced.
    if (m_selectionShaders) {
        e.highlightingEffect = m_selectionShaders->newHighlightingEffectInstance(
            SelectionShaders::PerVertexIDs, e.highlightingTable.Get(), nullptr);
        e.highlightingEffectInstanced = m_selectionShaders->newHighlightingEffectInstance(
            SelectionShaders::Instanced, e.highlightingTable.Get(), nullptr);
    }
    if (e.shapeHighlightingEffects)
        for (auto& s : *e.shapeHighlightingEffects)
            SelectionShaders::SetHighlightingTable(s.second.Get(), e.highlightingTable.Get());
}

void ObjectInfoManager::updateHighlightingTableValues(Entry& e, const ColorMap& colors) {
    ASimpleTexture* table = e.highlightingTable.Get();
    if (!table)
        return;
    void* mapped = nullptr;
    unsigned pitch = 0;
    if (!table->MapLevel(0, 0, Vesk::Devices::eMapWrite, &mapped, &pitch))
        return;
    auto* data = static_cast<unsigned char*>(mapped);
    const std::uint32_t size = table->Width();
    const std::uint32_t n = e.idData ? e.idData->localIDCount() : 0;
    // Texel (0, 0) is reserved, so n ids need n + 1 texels and the last one lies in row n / size.
    // With n = 5 and size 4 that makes 2 rows. The cap keeps the loop inside the square texture.
    const std::uint32_t rows = std::min(n / size + 1, size);
    const Color4B none(0, 0, 0, 0);
    for (std::uint32_t y = 0; y < rows; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
            if (x == 0 && y == 0) {
                StoreTexel(data, pitch, 0, 0, 0);
                continue;
            }
            // Inverse of the layout in LocalID2PixelCoords: with size 4, texel (1, 1) belongs to
            // local id 4. The skipped texel (0, 0) would wrap around here.
            const std::uint32_t i = y * size + x - 1;
            if (i > n)
                break;
            ObjectInfo info;
            // The texel just after the last id is also written, using an empty ObjectInfo for the
            // lookup.
            if (i < n)
                info = e.idData->localIDs[i];
            const auto found = colors.find(info);
            Color4B color = found == colors.end() ? none : found->second;
            // An object's own colour takes precedence. The parent's colour is used only if the own
            // one is missing or zero, which lets highlighting a whole feature reach its parts and
            // the ids that carry a material hint.
            if (IsZero(color) &&
                (info.isFeaturePart() || info.materialHint() != ObjectInfo::NoMaterialHint)) {
                const auto parent = colors.find(info.getParentFeature());
                if (parent != colors.end())
                    color = parent->second;
            }
            StoreTexel(data, pitch, x, y, TexelValue(color));
        }
    }
    table->UnmapLevel();
}

void ObjectInfoManager::clearHighlightingTable(Entry& e) {
    e.highlightingEffect.Reset();
    e.highlightingEffectInstanced.Reset();
    if (e.shapeHighlightingEffects)
        for (auto& s : *e.shapeHighlightingEffects)
            SelectionShaders::SetHighlightingTable(s.second.Get(), nullptr);
    e.highlightingTable.Reset();
}

// Writes just the texels of the changed objects instead of the whole table. Tiles that are unknown
// or have no idData are skipped.
void ObjectInfoManager::updateTileHighlighting(const TileID& tile, const ColorMap& changes) {
    const auto it = m_tiles.find(tile);
    if (it == m_tiles.end())
        return;
    Entry& e = it->second;
    if (!e.idData)
        return;
    const std::uint32_t size = e.idData->highlightingTableSize();
    const std::uint64_t texels = std::uint64_t(size) * size;
    unsigned char* data = nullptr;
    unsigned pitch = 0;
    std::vector<TileIDData::LocalIDRange> runs;
    // Row-major texel number of a local id bound; the undefined id is texel (0, 0).
    auto texelOf = [](std::uint32_t id) -> std::uint64_t {
        return id == TriangleMesh::UndefLocalID ? 0 : std::uint64_t(id) + 1;
    };
    for (const auto& change : changes) {
        runs.clear();
        e.idData->findLocalIDs(change.first, runs);
        if (runs.empty())
            continue;
        if (!e.highlightingTable) {
            // A zero colour needs no table. The first visible colour creates one and fills it from
            // the complete change set, so the remaining changes are covered too and the loop can
            // stop.
            if (!IsZero(change.second)) {
                initHighlightingTable(e, changes);
                break;
            }
            continue;
        }
        // The table is mapped once, when the first change has something to write, and unmapped
        // after the loop.
        if (!data) {
            void* mapped = nullptr;
            if (!e.highlightingTable->MapLevel(0, 0, Vesk::Devices::eMapWrite, &mapped, &pitch))
                return;
            data = static_cast<unsigned char*>(mapped);
        }
        const std::uint32_t value = TexelValue(change.second);
        const std::uint32_t side = e.highlightingTable->Width();
        for (const auto& run : runs) {
            // The end of a run is exclusive. The run (3, 7) covers local ids 3 to 6, which are
            // texels 4 to 7; with size 4 these fill row 1. The limit keeps a run from going past
            // the table.
            const std::uint64_t end = std::min(texelOf(run.second), texels);
            for (std::uint64_t k = texelOf(run.first); k < end; ++k)
                if (side == size)
                    StoreTexel(data, pitch, unsigned(k % size), unsigned(k / size), value);
        }
    }
    if (data)
        e.highlightingTable->UnmapLevel();
}

void ObjectInfoManager::updateAllHighlighting() {
    for (auto& t : m_tiles)
        updateTileHighlighting(t.second);
}

void ObjectInfoManager::updateHighlighting(std::int64_t layer) {
    for (auto& t : m_tiles)
        if (layer == InvalidLayerID() || t.first.tileSetID == layer)
            updateTileHighlighting(t.second);
}

void ObjectInfoManager::updateHighlighting(const ColorMap& changes) {
    // Several changed objects can lie in the same tile. The set makes sure that each tile is
    // updated once, with all changes together.
    std::set<TileID> tiles;
    for (const auto& change : changes)
        if (change.first.valid())
            findContainingTiles(change.first.classFeatureID(), tiles);
    for (const TileID& tile : tiles)
        updateTileHighlighting(tile, changes);
}

// Removes the tables of one layer, or of all layers for InvalidLayerID. The highlighting source
// stays set, so a later update brings the colours back; gizmo colours are not affected.
void ObjectInfoManager::clearHighlighting(std::int64_t layer) {
    for (auto& t : m_tiles)
        if (layer == InvalidLayerID() || t.first.tileSetID == layer)
            clearHighlightingTable(t.second);
}

void ObjectInfoManager::setGizmoHighlighting(const ObjectInfo& object, const Color4B& color) {
    // The feature id is cut to 32 bits because registerGizmo assigns ids of that width.
    const auto node = m_gizmoNodes.find(std::uint32_t(object.featureID()));
    if (node == m_gizmoNodes.end()) {
        ORV_LOG_WARN(L"tried to set highlighting value for an unknown Gizmo ID. Ignored.");
        return;
    }
    // Both gizmo maps are always changed together, so the entry exists and this access does not
    // insert one.
    GizmoEntry& g = m_gizmos[node->second];
    SelectionShaders::SetHighlightingValue(g.highlightingEffect.Get(), TexelValue(color));
    g.highlighting = color;
}

Color4B ObjectInfoManager::getGizmoHighlighting(const ObjectInfo& object) const {
    const auto node = m_gizmoNodes.find(std::uint32_t(object.featureID()));
    if (node == m_gizmoNodes.end())
        return Color4B(0, 0, 0, 0);
    const auto g = m_gizmos.find(node->second);
    return g == m_gizmos.end() ? Color4B(0, 0, 0, 0) : g->second.highlighting;
}

// The pointer is borrowed from the tile's entry. It is null for an unknown tile and for one
// without highlighting, and the entry gives up its table when highlighting is cleared.
ASimpleTexture* ObjectInfoManager::getHighlightingTable(const TileID& tile) const {
    const auto it = m_tiles.find(tile);
    return it == m_tiles.end() ? nullptr : it->second.highlightingTable.Get();
}

void ObjectInfoManager::saveHighlightingTable(const TileID& tile, const std::wstring& path) const {
    if (ASimpleTexture* table = getHighlightingTable(tile))
        table->Save(path);
}

} // namespace orv
