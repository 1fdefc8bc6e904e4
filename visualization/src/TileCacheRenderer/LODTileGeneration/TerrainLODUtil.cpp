/*
 * Builds simplified data for terrain tiles at coarser levels: a colour, a height and an ID image
 * with a bounding box, and from these a textured height grid. Data for a single tile comes from an
 * orthographic snapshot of its scene (CreateLODSnapshotScene, then CreateLODData), while a
 * parent's data is put together from its four children (FillChildrenLODData, then
 * ComposeParentLODData). CreateImpostorModel turns the result into a model, and CombineIDData adds
 * such a model to a tile and merges the ID tables. The codes in an ID image can be decoded only
 * with the table size they were encoded for, so image and table have to change in step.
 */
#include "svvisual/TileCacheRenderer/LODTileGeneration/TerrainLODUtil.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Vesk/Buffers.h"
#include "Vesk/Device.h"
#include "Vesk/RenderList.h"
#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/Log.h"
#include "svcore/sff/TileSetInfo.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/TextureAtlasUtil.h"
#include "svmeshbase/TriangleMesh.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/VisualizationUtils/ORV2Vesk.h"
#include "svvisual/VisualizationUtils/OrthoSnapshot.h"

namespace orv {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SBox3;
using V3 = Vesk::vec3<float>;

namespace {

const uint32_t kUndef = TriangleMesh::UndefLocalID;
const float kFloatMax = 3.4028235e38f;

// Copying the bytes instead of casting the pointer means the row data needs no 4-byte alignment.
// The column offset assumes four bytes per pixel, which callers make sure of through HoldsCodes or
// the image format.
uint32_t Word(const IImage& image, uint32_t row, uint32_t column) {
    uint32_t v;
    std::memcpy(&v, image.lineData(row, 0) + std::size_t(column) * 4, 4);
    return v;
}

void SetWord(IImage& image, uint32_t row, uint32_t column, uint32_t v) {
    std::memcpy(image.lineData(row, 0) + std::size_t(column) * 4, &v, 4);
}

float Height(const IImage& image, uint32_t row, uint32_t column) {
    float v;
    std::memcpy(&v, image.lineData(row, 0) + std::size_t(column) * 4, 4);
    return v;
}

// Id images hold one 32-bit code per pixel; anything else cannot be re-encoded.
bool HoldsCodes(const IImage& image) {
    return !image.isCompressed() && image.bitsPerPixel() == 32;
}

// Where child i lies in a parent image of side 2 side: odd children on the right, children 2
// and 3 (the upper row of tiles, larger y) on top.
TextureAtlasUtil::Region ChildRegion(int i, unsigned side) {
    // With side 256, child 0 lands at (0, 256), child 1 at (256, 256), child 2 at (0, 0) and child
    // 3 at (256, 0), since row 0 of an image is its edge of largest y.
    const int32_t s = int32_t(side);
    return TextureAtlasUtil::Region(i % 2 ? s : 0, i >= 2 ? 0 : s, s, s);
}

// One atlas of the four children's images, a blank stand-in for every missing one.
ImageUtil::ImagePtr ComposeQuarters(const std::array<ImageUtil::ImagePtr, 4>& images, unsigned side,
                                    const ImageUtil::ImagePtr& blank) {
    TextureAtlasUtil::AtlasLayout layout;
    layout.width = layout.height = 2 * side;
    std::vector<ImageUtil::ImagePtr> parts(4);
    for (int i = 0; i < 4; ++i) {
        // Part i, index i and region i belong together, so the three lists must be filled in the
        // same order.
        parts[i] = images[i] ? images[i] : blank;
        layout.imageIndices.push_back(uint32_t(i));
        layout.regions.push_back(ChildRegion(i, side));
    }
    const std::vector<ImageUtil::ImagePtr>& constParts = parts;
    return TextureAtlasUtil::ComposeAtlas(
        IDataArray<const ImageUtil::ImagePtr>(constParts.data(), uint32_t(constParts.size())),
        layout);
}

} // namespace

// The slots start out pointing at this object's own emptyData, so readers such as
// ComposeParentLODData can dereference them without a null check.
TerrainLODUtil::ChildrenLODData::ChildrenLODData() {
    children.fill(&emptyData);
}

SBox3 TerrainLODUtil::GetImpostorBox(const TileCoords& tile, double rootTileSize, float zMin,
                                     float zMax) {
    return ORV2Vesk::Region2BBox(
        TileSetInfo::GetTileRegion(tile, rootTileSize, Vec<3, double>(0, 0, 0)), zMin, zMax);
}

// The tile supplies the x and y range and the scene just the heights. Half a unit of padding at
// both ends keeps the box from being flat over level ground: a scene lying entirely at z = 12
// gives 11.5 to 12.5. A null or empty scene yields an empty box, which CreateLODData takes as
// nothing to render.
SBox3 TerrainLODUtil::GetImpostorBox(const GroupNodePtr& scene, const TileCoords& tile,
                                     double rootTileSize) {
    if (!scene)
        return SBox3();
    const SBox3 world = scene->WorldBox();
    if (world.IsEmpty())
        return SBox3();
    return GetImpostorBox(tile, rootTileSize, world.Min().z - 0.5f, world.Max().z + 0.5f);
}

// Takes x and y from the parent tile and z from the union of the non-empty child boxes. Children
// spanning 10 to 20 and 5 to 12, with the other two empty, give 5 to 20. No padding is added here,
// because boxes made from a scene already carry it.
void TerrainLODUtil::ComposeParentImpostorBBox(const SBox3* childBoxes, const TileCoords& parent,
                                               double rootTileSize, SBox3& out) {
    float zMin = kFloatMax, zMax = -kFloatMax;
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        if (childBoxes[i].IsEmpty())
            continue;
        any = true;
        zMin = std::min(zMin, childBoxes[i].Min().z);
        zMax = std::max(zMax, childBoxes[i].Max().z);
    }
    // With no usable child, zMin and zMax still hold their inverted start values, so they must not
    // reach GetImpostorBox.
    out = any ? GetImpostorBox(parent, rootTileSize, zMin, zMax) : SBox3();
}

// Puts the tile's own models into one group for the snapshot. Instanced models are not included,
// and a model for which no geometry node could be made is skipped, so the group may be empty but
// the returned pointer is not null.
TerrainLODUtil::GroupNodePtr
TerrainLODUtil::CreateLODSnapshotScene(const TileData& tile, vd::AVirtualDevice* device,
                                       const std::shared_ptr<EffectManager>& effectManager) {
    GroupNodePtr group(new vg::GroupNode);
    AutoPtr<vg::ARenderList> list(new vg::ARenderList(nullptr, false));
    for (const ModelData& model : tile.models) {
        AutoPtr<vg::GeometryNode> node =
            Tile2GPU::ModelData2GeometryNode(model, device, effectManager);
        if (node)
            list->Insert(node.Get());
    }
    group->World(list.Get());
    return group;
}

// Renders the scene once for colour, height and IDs and stores the results in out. With an empty
// box out is left as it was, so a caller can recognise the case by the box it put in beforehand.
void TerrainLODUtil::CreateLODData(LODData& out, const GroupNodePtr& scene,
                                   const std::shared_ptr<const TileIDData>& idData,
                                   vd::AVirtualDevice* device, double rootTileSize,
                                   const TileCoords& tile, unsigned colorSize, unsigned heightSize,
                                   unsigned idSize, IDBufferSelection* idSelection) {
    SBox3 box = GetImpostorBox(scene, tile, rootTileSize);
    if (box.IsEmpty())
        return;
    const OrthoSnapshot::Snapshot shot =
        OrthoSnapshot::Create(scene, box, colorSize, colorSize, heightSize, heightSize, idSize,
                              idSize, device, box.Min().z, idSelection);
    if (shot.ids) {
        // A tile without identities names no object: every code decodes as undefined.
        const TileIDData none;
        const TileIDData& source = idData ? *idData : none;
        std::vector<uint32_t> remap;
        // The snapshot's codes refer to the full table. Reducing the table fills remap with the
        // new ID for each old one, and the image must then be rewritten with both counts, since
        // the code of an ID depends on the table size as well as on the ID.
        std::shared_ptr<const TileIDData> lod = TileIDData::ReduceToLODIDs(source, remap);
        RemapIDTexture(shot.ids, remap, source.localIDCount(), lod->localIDCount());
        out.idData = lod;
        out.idImage = shot.ids;
    } else {
        // Without an ID image there are no codes to keep in step, so the full table is shared
        // instead of reduced.
        out.idData = idData;
    }
    out.colorImage = shot.color;
    out.heightImage = shot.depth;
    out.box = box;
}

// Stores pointers into the cache, not copies, so the cache entries must stay in place for as long
// as out is used. A child that is not cached gets the empty record of out.
void TerrainLODUtil::FillChildrenLODData(ChildrenLODData& out, const LODDataMap& cache,
                                         const TileCoords& parent) {
    for (int i = 0; i < 4; ++i) {
        const auto it = cache.find(parent.getChild(i));
        out.children[i] = it == cache.end() ? &out.emptyData : &it->second;
    }
}

// Joins the children's images into parent images of twice the child side. The child images are
// expected to have exactly the given side lengths, as they are placed into regions of that size
// without scaling here.
void TerrainLODUtil::ComposeParentLODImage(const std::array<const LODData*, 4>& children,
                                           unsigned childColorSize, unsigned childHeightSize,
                                           float backgroundHeight, ImagePtr& colorOut,
                                           ImagePtr& heightOut) {
    std::array<ImagePtr, 4> colors, heights;
    IImage::Format colorFormat = IImage::RGBA;
    bool colorMissing = false, heightMissing = false;
    for (int i = 0; i < 4; ++i) {
        const LODData* child = children[i];
        if (child && child->colorImage) {
            colors[i] = child->colorImage;
            // The blank has to match its neighbours in the atlas, so it takes the format of the
            // last child that has a colour image; RGBA applies when no child has one.
            colorFormat = child->colorImage->format();
        } else {
            colorMissing = true;
        }
        if (child && child->heightImage)
            heights[i] = child->heightImage;
        else
            heightMissing = true;
    }
    ImagePtr blankColor, blankHeight;
    if (colorMissing) {
        blankColor = ImageUtil::CreateImage(childColorSize, childColorSize, colorFormat, 1);
        // Clears the whole image in one call starting at its first row, which works for compressed
        // formats too because the length is the image's size in bytes.
        if (blankColor && blankColor->sizeInBytes() > 0)
            std::memset(blankColor->lineData(0, 0), 0, std::size_t(blankColor->sizeInBytes()));
    }
    if (heightMissing) {
        blankHeight = ImageUtil::CreateImage(childHeightSize, childHeightSize, IImage::FLOAT32, 1);
        ImageUtil::Clear(blankHeight, backgroundHeight);
    }
    colorOut = ComposeQuarters(colors, childColorSize, blankColor);
    heightOut = ComposeQuarters(heights, childHeightSize, blankHeight);
}

// Merges the children's reduced tables and writes one ID image whose codes refer to the merged
// table. The table is set even when no image can be made, and in that case imageOut keeps its
// previous value.
void TerrainLODUtil::ComposeIDTextures(std::shared_ptr<const TileIDData>& tableOut,
                                       ImagePtr& imageOut, int size,
                                       const std::array<const LODData*, 4>& children) {
    std::array<std::vector<uint32_t>, 4> remaps;
    std::array<uint32_t, 4> offsets{};
    std::array<uint32_t, 4> codeSides{};
    std::vector<std::shared_ptr<const TileIDData>> tables(4);
    uint32_t count = 0;
    for (int i = 0; i < 4; ++i) {
        // The offset is the number of IDs contributed by earlier children and must follow the
        // order in which Merge joins the tables. Reduced counts of 3, none, 5 and 2 give offsets
        // 0, 3, 3 and 8, and 10 IDs in total.
        offsets[i] = count;
        const LODData* child = children[i];
        if (!child || !child->idData)
            continue;
        // The child's image was encoded for its table as it stands before this reduction, so the
        // side for decoding is taken from that table and not from the reduced one.
        codeSides[i] = child->idData->highlightingTableSize();
        tables[i] = TileIDData::ReduceToLODIDs(*child->idData, remaps[i]);
        count += tables[i]->localIDCount();
    }
    std::shared_ptr<const TileIDData> merged = TileIDData::Merge(tables);
    tableOut = merged;

    const IImage* first = nullptr;
    for (const LODData* child : children)
        if (child && child->idImage) {
            first = child->idImage.get();
            break;
        }
    if (!first || first->format() == IImage::UNDEFINED || size <= 0)
        return;
    ImagePtr image = ImageUtil::CreateImage(uint32_t(size), uint32_t(size), first->format(), 1);
    if (!image || !HoldsCodes(*image))
        return;
    const uint32_t n = uint32_t(size), half = n / 2, side = merged->highlightingTableSize();
    for (uint32_t r = 0; r < n; ++r) {
        for (uint32_t k = 0; k < n; ++k) {
            // Upper rows belong to children 2 and 3, and the right half adds one. For size 256,
            // pixel row 10, column 200 falls to child 2 + 1 = 3 and is read there at row 10,
            // column 72.
            const int i = (r < half ? 2 : 0) + (k < half ? 0 : 1);
            const LODData* child = children[i];
            const IImage* source = child ? child->idImage.get() : nullptr;
            uint32_t id = kUndef;
            // A size of 1 gives half = 0, and the test avoids a division by zero in the remainder.
            const uint32_t sr = half ? r % half : 0, sk = half ? k % half : 0;
            // A child image of another size or kind, or without a table, names no object
            // instead of being read outside its pixels.
            if (source && child->idData && HoldsCodes(*source) && sr < source->height() &&
                sk < source->width()) {
                const uint32_t local =
                    ObjectInfoManager::ColorCode2LocalID(Word(*source, sr, sk), codeSides[i]);
                // Two steps lead to the merged ID: the child's remap, then its offset. Local ID 4
                // of child 2 with remap value 1 and offset 3 becomes 4. The undefined value must
                // pass without the offset, or it would turn into some real ID.
                if (local != kUndef && local < remaps[i].size())
                    id = remaps[i][local] == kUndef ? kUndef : remaps[i][local] + offsets[i];
            }
            SetWord(*image, r, k, ObjectInfoManager::LocalID2ColorCode(id, side));
        }
    }
    imageOut = image;
}

// Works out the box first, because an empty one means that no child has data; out then gets the
// empty box and nothing else. Colour and height are passed as child sides, half the parent's,
// whereas the ID step takes the full parent side and halves it itself.
void TerrainLODUtil::ComposeParentLODData(LODData& out, const ChildrenLODData& children,
                                          double rootTileSize, const TileCoords& parent,
                                          unsigned colorSize, unsigned heightSize,
                                          unsigned idSize) {
    SBox3 boxes[4];
    for (int i = 0; i < 4; ++i)
        boxes[i] = children.children[i]->box;
    ComposeParentImpostorBBox(boxes, parent, rootTileSize, out.box);
    if (out.box.IsEmpty())
        return;
    ComposeParentLODImage(children.children, colorSize / 2, heightSize / 2, out.box.Max().z,
                          out.colorImage, out.heightImage);
    ComposeIDTextures(out.idData, out.idImage, int(idSize), children.children);
}

// Turns a height image into a grid mesh with a lowered rim around it. An image of W by H pixels
// has (W + 1) by (H + 1) pixel corners, and one more vertex on each side forms the rim, hence (W +
// 3) by (H + 3). On a false return the model is untouched.
bool TerrainLODUtil::CreateImpostorGrid(const ConstImagePtr& heightImage, const SBox3& box,
                                        ModelData& model) {
    if (!heightImage || heightImage->width() == 0 || heightImage->height() == 0 ||
        heightImage->format() != IImage::FLOAT32)
        return false;
    const IImage& heights = *heightImage;
    const int W = int(heights.width()), H = int(heights.height());
    const V3 lo = box.Min(), hi = box.Max();
    const float sizeX = hi.x - lo.x, sizeY = hi.y - lo.y;
    const float dx = sizeX / float(W), dy = sizeY / float(H);
    const float halfZ = (hi.z - lo.z) * 0.5f;
    auto clampRow = [H](int v) { return uint32_t(std::min(std::max(v, 0), H - 1)); };
    auto clampColumn = [W](int v) { return uint32_t(std::min(std::max(v, 0), W - 1)); };
    // Rim vertices stand a quarter step outside the tile instead of a full one. With 64 pixels, a
    // step of 2 and an extent of 128, index -1 gives -0.5, index 64 gives 128 and index 65 gives
    // 128.5.
    auto offset = [](int index, int count, float step, float extent) {
        if (index < 0)
            return -step / 4;
        if (index > count)
            return extent + step / 4;
        return float(index) * step;
    };

    const unsigned vertexCount = unsigned(W + 3) * unsigned(H + 3);
    vd::VertexBufferBuilder vertices(vd::eBitPosition | vd::eBitNormal | vd::eBitTexCoord0,
                                     vertexCount);
    for (int i = -1; i <= H + 1; ++i) {
        for (int j = -1; j <= W + 1; ++j) {
            const uint32_t r0 = clampRow(i - 1), r1 = clampRow(i);
            const uint32_t c0 = clampColumn(j - 1), c1 = clampColumn(j);
            // A corner's height is the mean of the four pixels around it. Clamping repeats the
            // border pixels, so corner (0, 0) uses pixel (0, 0) four times and the image is not
            // read outside its bounds.
            float z = (Height(heights, r0, c0) + Height(heights, r0, c1) + Height(heights, r1, c0) +
                       Height(heights, r1, c1)) *
                      0.25f;
            // The rim drops by half the box height but by at least 3 units: a box 10 high lowers
            // it by 5, one 4 high by 3. The resulting slope covers narrow gaps towards
            // neighbouring tiles.
            if (i < 0 || j < 0 || i > H || j > W)
                z = std::min(z - halfZ, z - 3.0f);
            // Row 0 of the image is the edge of largest y, so y decreases as i grows. ChildRegion
            // relies on the same orientation.
            vertices.AddPosition(
                V3(lo.x + offset(j, W, dx, sizeX), hi.y - offset(i, H, dy, sizeY), z));
            vertices.Normal(V3(0, 0, 1));
            // On the rim these coordinates fall slightly outside 0 to 1, for example -1/64 for 64
            // pixels. The clamped addressing set in CreateImpostorModel then repeats the border
            // colour there.
            vertices.TexCoord(Vesk::vec2<float>(float(j) / float(W), float(i) / float(H)));
        }
    }
    vd::IndexBufferBuilder indices(unsigned(W + 2) * unsigned(H + 2) * 6);
    const uint32_t stride = uint32_t(W + 3);
    for (uint32_t r = 0; r < uint32_t(H + 2); ++r) {
        for (uint32_t c = 0; c < uint32_t(W + 2); ++c) {
            const uint32_t a = r * stride + c, b = a + 1, d = a + stride, e = d + 1;
            // In each cell a and b lie on the row of larger y, d and e on the next one. Both
            // triangles run counter-clockwise seen from above, so they face upwards.
            indices.AddTriangle(d, e, a);
            indices.AddTriangle(a, e, b);
        }
    }
    model.box = box;
    model.vertexBuffer = vertices.Build();
    // Indices fit into 16 bits while there are fewer than 65536 vertices. A 252 by 252 image gives
    // 255 * 255 = 65025 and passes the test, while 253 by 253 gives exactly 65536 and does not.
    model.indexBuffer = indices.Build(nullptr, vertexCount < 65536);
    // The hierarchy of earlier geometry would no longer match.
    model.bvh.reset();
    model.createSpatialIndex();
    return true;
}

// The order of the textures is a contract: slot 0 is the colour picture, slot 1 the ID image read
// by ExtractIDTexture, and AddWaterMask appends a third. Both slots exist even when an image is
// null, so the positions do not shift.
bool TerrainLODUtil::CreateImpostorModel(const LODData& data, ModelData& model) {
    if (!CreateImpostorGrid(data.heightImage, data.box, model))
        return false;
    ImagePtr picture = data.colorImage
                           ? ImageUtil::CreateMipmaps(data.colorImage, IImage::DXT5, true, nullptr)
                           : ImagePtr();
    model.material.effectID = BuiltInStyles::ImpostorEffectID();
    model.material.textures.assign(2, EffectDefinition::Texture());
    model.material.textures[0].image = picture;
    // The ID image goes in without mipmaps or compression, since blending or approximating codes
    // would produce the codes of unrelated objects.
    model.material.textures[1].image = data.idImage;
    for (EffectDefinition::Texture& t : model.material.textures) {
        t.sampler.addressU = EffectDefinition::AddressClamp;
        t.sampler.addressV = EffectDefinition::AddressClamp;
    }
    return true;
}

// Adds the model to the tile and joins both ID tables. The codes in the model's own ID image are
// not rewritten here; RepairIDTexture does that kind of conversion for a changed table size.
void TerrainLODUtil::CombineIDData(const std::shared_ptr<TileData>& tile,
                                   const std::shared_ptr<const TileIDData>& lodTable,
                                   const ModelData& model, bool updateIDColors) {
    if (!tile)
        return;
    if (tile->idData && tile->idData->localIDCount() > 0) {
        std::vector<uint32_t> remap;
        std::shared_ptr<const TileIDData> reduced =
            TileIDData::ReduceToLODIDs(*tile->idData, remap);
        // The LOD table goes first, so the model's IDs keep their values and the tile's own IDs
        // move up by n. With n = 12, an old ID that reduces to 2 becomes 14, and IDs dropped by
        // the reduction become undefined.
        tile->idData = TileIDData::Merge({lodTable, reduced});
        const uint32_t n = lodTable ? lodTable->localIDCount() : 0;
        auto renumber = [&](uint32_t v) {
            if (v >= remap.size() || remap[v] == kUndef)
                return kUndef;
            return remap[v] + n;
        };
        // Must be read after the merge, because the ID colours below have to be encoded for the
        // merged table.
        const uint32_t side = tile->idData->highlightingTableSize();
        for (ModelData& m : tile->models) {
            if (!m.vertexIDs)
                continue;
            // Copies of the record may share the old buffer: give this one its own.
            auto ids = std::make_shared<DynamicBuffer<unsigned int>>(m.vertexIDs->size());
            for (uint32_t k = 0; k < m.vertexIDs->size(); ++k)
                ids->push_back(renumber((*m.vertexIDs)[k]));
            m.vertexIDs = ids;
            if (updateIDColors && !ids->empty() && m.vertexBuffer)
                ObjectInfoManager::SetIDColors(m.vertexBuffer.Get(), *ids, side, true);
        }
        for (InstancedModel& entry : tile->instancedModels)
            for (Instance& instance : entry.instances)
                instance.localID = renumber(instance.localID);
    } else {
        // A tile without identities shares the caller's table instead of copying it, so a change
        // made through the tile would show up for the other holders as well.
        tile->idData = std::const_pointer_cast<TileIDData>(lodTable);
    }
    // Appended last so that the loop above does not renumber the new model, whose IDs already fit
    // the front of the merged table.
    tile->models.push_back(model);
}

// Halves the image by keeping the upper left pixel of each 2 by 2 block; averaging would mix codes
// into meaningless ones. A width of 5 gives 2 and reads columns 0 and 2, so an odd last row or
// column is dropped.
TerrainLODUtil::ImagePtr TerrainLODUtil::ShrinkIDTexture(const ConstImagePtr& image) {
    if (!image || !HoldsCodes(*image))
        return ImagePtr();
    const uint32_t w = image->width() / 2, h = image->height() / 2;
    ImagePtr out = ImageUtil::CreateImage(w, h, image->format(), 1);
    if (!out)
        return out;
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t k = 0; k < w; ++k)
            SetWord(*out, r, k, Word(*image, 2 * r, 2 * k));
    return out;
}

// Rewrites the image in place: decode with the old table size, map the ID, encode with the new
// size. With remap {2, undefined, 0}, ID 0 becomes 2 and ID 1 becomes undefined. An ID beyond
// remap also becomes undefined, with a warning for each such pixel.
void TerrainLODUtil::RemapIDTexture(const ImagePtr& image, std::vector<uint32_t> remap,
                                    uint32_t oldCount, uint32_t newCount) {
    if (!image || !HoldsCodes(*image))
        return;
    const uint32_t oldSide = TileIDData::HighlightingTableSize(oldCount);
    const uint32_t newSide = TileIDData::HighlightingTableSize(newCount);
    for (uint32_t r = 0; r < image->height(); ++r) {
        for (uint32_t k = 0; k < image->width(); ++k) {
            const uint32_t id = ObjectInfoManager::ColorCode2LocalID(Word(*image, r, k), oldSide);
            uint32_t mapped = kUndef;
            if (id < remap.size())
                mapped = remap[id];
            else if (id != kUndef)
                ORV_LOG_WARN(L"unexpected ID texture value. Should be either Undef-constant or a "
                             L"valid ID");
            SetWord(*image, r, k, ObjectInfoManager::LocalID2ColorCode(mapped, newSide));
        }
    }
}

// Keeps the IDs and changes just their encoding, for a table that has grown behind its existing
// entries, as when CombineIDData puts the LOD table in front. IDs from oldCount upwards end as
// undefined.
void TerrainLODUtil::RepairIDTexture(const ImagePtr& image, uint32_t oldCount, uint32_t newCount) {
    std::vector<uint32_t> identity(oldCount);
    for (uint32_t i = 0; i < oldCount; ++i)
        identity[i] = i;
    RemapIDTexture(image, std::move(identity), oldCount, newCount);
}

// Fetches a half-size ID image from the first impostor model in the tile. The stored image must
// measure exactly twice the requested size, so size 128 needs 256 by 256. On failure out is left
// unchanged.
bool TerrainLODUtil::ExtractIDTexture(const TileData& tile, ImagePtr& out, unsigned size) {
    const ModelData* impostor = nullptr;
    for (const ModelData& m : tile.models)
        if (BuiltInStyles::IsImpostorEffect(m.material.effectID)) {
            impostor = &m;
            break;
        }
    if (!impostor)
        return false;
    const std::vector<EffectDefinition::Texture>& textures = impostor->material.textures;
    if (textures.size() < 2 || !textures[1].image) {
        ORV_LOG_WARN(L"ID Texture missing. Impostor effect requires 2 textures.");
        return false;
    }
    const IImage& ids = *textures[1].image;
    // The 64-bit product keeps a very large size from wrapping round to a small value that happens
    // to match.
    if (uint64_t(ids.width()) != 2 * uint64_t(size) || uint64_t(ids.height()) != 2 * uint64_t(size))
        return false;
    ImagePtr shrunk = ShrinkIDTexture(textures[1].image);
    if (!shrunk)
        return false;
    out = shrunk;
    return true;
}

// Makes an image that is white where a pixel's ID has material hint 1 and zero elsewhere. The
// table must be the one the ID image was encoded for. Null is returned when no entry has that
// hint, which lets AddWaterMask leave dry tiles alone.
TerrainLODUtil::ImagePtr TerrainLODUtil::ExtractWaterMask(const ConstImagePtr& idImage,
                                                          const TileIDData& idData) {
    std::set<uint32_t> water;
    for (uint32_t i = 0; i < idData.localIDCount(); ++i)
        if (int(idData.localIDs[i].materialHint()) == 1)
            water.insert(i);
    if (water.empty() || !idImage || !HoldsCodes(*idImage))
        return ImagePtr();
    ImagePtr mask = ImageUtil::CreateImage(idImage->width(), idImage->height(), IImage::RGBA, 1);
    if (!mask)
        return mask;
    const uint32_t side = idData.highlightingTableSize();
    for (uint32_t r = 0; r < idImage->height(); ++r)
        for (uint32_t k = 0; k < idImage->width(); ++k) {
            const uint32_t id = ObjectInfoManager::ColorCode2LocalID(Word(*idImage, r, k), side);
            // The set holds valid table indices alone, so undefined pixels become zero. Both
            // values have four equal bytes, which makes the channel order irrelevant.
            SetWord(*mask, r, k, water.count(id) ? 0xFFFFFFFFu : 0u);
        }
    return mask;
}

// Accepts materials with exactly two textures, so a second call on the same material does nothing.
// The third texture is what makes EffectManager choose the masked water effect for an impostor,
// provided its raster is passed along.
void TerrainLODUtil::AddWaterMask(EffectDefinition& material, const TileIDData& idData) {
    if (material.textures.size() != 2 || !material.textures[1].image)
        return;
    ImagePtr mask = ExtractWaterMask(material.textures[1].image, idData);
    if (!mask)
        return;
    if (mask->width() > 8) {
        ImagePtr mipmapped = ImageUtil::CreateMipmaps(mask, IImage::DXT5, false, nullptr);
        // If compression fails, the plain mask is used instead.
        if (mipmapped)
            mask = mipmapped;
    }
    material.textures.emplace_back();
    material.textures.back().image = mask;
}

} // namespace orv
