#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Vesk/Math.h"
#include "Vesk/SceneNodes.h"
#include "svcore/sff/TileCoords.h"
#include "svvisual/SvVisualExport.h"

namespace Vesk {
namespace Devices {
class AVirtualDevice;
}
} // namespace Vesk

namespace orv {

class EffectDefinition;
class EffectManager;
class IDBufferSelection;
class IImage;
class TileIDData;
struct ModelData;
struct TileData;

// The pieces of a terrain impostor: a tile pictured from above (colour, heights and object ids
// with a table reduced to whole features), four children's pictures composed into their
// parent's, the height-field grid draped with the picture, and the re-encoding of id images
// when the identity tables they refer to change. Stateless; every operation works on its
// arguments only, so tile-generation workers call them concurrently.
//
// Images here have row 0 on the edge with the largest y and column 0 on the edge with the
// smallest x. Boxes are in tile-set coordinates: the origin is the corner of the root tile.
class SVVISUAL_EXPORT TerrainLODUtil {
public:
    // One tile seen from above. Copies share images and table.
    struct LODData {
        std::shared_ptr<IImage> colorImage;
        // One float per pixel: the z of the highest surface.
        std::shared_ptr<IImage> heightImage;
        // Colour codes of idData's local ids (undefined where there is no object).
        std::shared_ptr<IImage> idImage;
        std::shared_ptr<const TileIDData> idData;
        // Empty when the tile shows nothing.
        Vesk::Objects::SBox3 box;
    };

    // The four children of a tile by child index (row offset index / 2, column offset
    // index % 2); a missing child points at emptyData, so no pointer is ever null.
    struct SVVISUAL_EXPORT ChildrenLODData {
        ChildrenLODData();
        // The pointers refer into the object itself (emptyData): not copyable.
        ChildrenLODData(const ChildrenLODData&) = delete;
        ChildrenLODData& operator=(const ChildrenLODData&) = delete;

        std::array<const LODData*, 4> children;
        LODData emptyData;
    };

    using LODDataMap = std::map<TileCoords, LODData>;
    using ImagePtr = std::shared_ptr<IImage>;
    using ConstImagePtr = std::shared_ptr<const IImage>;
    using GroupNodePtr = Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode>;

    // --- Boxes ---

    // The tile's square from zMin to zMax.
    static Vesk::Objects::SBox3 GetImpostorBox(const TileCoords& tile, double rootTileSize,
                                               float zMin, float zMax);
    // The tile's square over the scene's height range widened by 0.5 both ways; empty when the
    // scene is null or shows nothing.
    static Vesk::Objects::SBox3 GetImpostorBox(const GroupNodePtr& scene, const TileCoords& tile,
                                               double rootTileSize);
    // The parent's square over the height range of the non-empty child boxes (four of them);
    // empty when all are empty.
    static void ComposeParentImpostorBBox(const Vesk::Objects::SBox3* childBoxes,
                                          const TileCoords& parent, double rootTileSize,
                                          Vesk::Objects::SBox3& out);

    // --- Pictures of one tile ---

    // A scene of the tile's meshes (its instanced models are not pictured).
    static GroupNodePtr CreateLODSnapshotScene(const TileData& tile,
                                               Vesk::Devices::AVirtualDevice* device,
                                               const std::shared_ptr<EffectManager>& effectManager);
    // Pictures the scene inside the tile's impostor box. An ID size of 0 takes no id picture
    // and keeps idData as given. Leaves out alone when the scene shows nothing.
    static void CreateLODData(LODData& out, const GroupNodePtr& scene,
                              const std::shared_ptr<const TileIDData>& idData,
                              Vesk::Devices::AVirtualDevice* device, double rootTileSize,
                              const TileCoords& tile, unsigned colorSize, unsigned heightSize,
                              unsigned idSize, IDBufferSelection* idSelection);

    // --- Composing a parent from its children ---

    static void FillChildrenLODData(ChildrenLODData& out, const LODDataMap& cache,
                                    const TileCoords& parent);
    // Atlases of the children's colour and height images (child sides c and h); a missing
    // child leaves colour 0 and the background height in its quarter.
    static void ComposeParentLODImage(const std::array<const LODData*, 4>& children,
                                      unsigned childColorSize, unsigned childHeightSize,
                                      float backgroundHeight, ImagePtr& colorOut,
                                      ImagePtr& heightOut);
    // The children's reduced tables merged in child order and their id images (size / 2 each)
    // re-encoded against the merged table into one image of size x size.
    static void ComposeIDTextures(std::shared_ptr<const TileIDData>& tableOut, ImagePtr& imageOut,
                                  int size, const std::array<const LODData*, 4>& children);
    // Children must hold half-size images. Leaves the images and table of out alone (and its
    // box empty) when no child shows anything.
    static void ComposeParentLODData(LODData& out, const ChildrenLODData& children,
                                     double rootTileSize, const TileCoords& parent,
                                     unsigned colorSize, unsigned heightSize, unsigned idSize);

    // --- The impostor model ---

    // False, touching nothing, without a non-empty 32-bit float height image.
    static bool CreateImpostorGrid(const ConstImagePtr& heightImage,
                                   const Vesk::Objects::SBox3& box, ModelData& model);
    // The grid with the picture (mip-mapped, block-compressed) and the id image as textures 0
    // and 1 of the impostor effect. False, without textures, when the grid fails.
    static bool CreateImpostorModel(const LODData& data, ModelData& model);
    // Adds the model to the tile: the model's ids (lodTable) first, the tile's own identities
    // reduced to features after them, with every id the tile's meshes and instances carry
    // renumbered. updateIDColors also rewrites the id colours in the vertex buffers.
    static void CombineIDData(const std::shared_ptr<TileData>& tile,
                              const std::shared_ptr<const TileIDData>& lodTable,
                              const ModelData& model, bool updateIDColors);

    // --- Id images ---

    // Every second pixel of every second row: codes are never averaged. Empty for empty input.
    static ImagePtr ShrinkIDTexture(const ConstImagePtr& image);
    // In place: code of id -> code of remap[id] under the table size of newCount.
    static void RemapIDTexture(const ImagePtr& image, std::vector<uint32_t> remap,
                               uint32_t oldCount, uint32_t newCount);
    // In place: the same ids, encoded for a table of newCount ids.
    static void RepairIDTexture(const ImagePtr& image, uint32_t oldCount, uint32_t newCount);
    // The tile's stored impostor id image halved, when it is exactly 2 size x 2 size.
    static bool ExtractIDTexture(const TileData& tile, ImagePtr& out, unsigned size);

    // --- Water ---

    // White where the id image shows a water identity, 0 elsewhere; empty without water.
    static ImagePtr ExtractWaterMask(const ConstImagePtr& idImage, const TileIDData& idData);
    // Appends the water mask as a third texture to an impostor material of exactly two
    // textures; anything else is left alone.
    static void AddWaterMask(EffectDefinition& material, const TileIDData& idData);

private:
    TerrainLODUtil() = delete;
};

} // namespace orv
