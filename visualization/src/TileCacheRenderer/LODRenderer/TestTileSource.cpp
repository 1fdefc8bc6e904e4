/*
 * Serves an endless synthetic tile pyramid in which any tile coordinate yields one flat, textured
 * square. The tile list starts from a single root at level 0, column 0, row 0, and loadTileData
 * computes each square from the coordinates, the origin and the root size alone. Tiles carry just
 * the path of the texture; its pixels come from loadTexture.
 */
#include "svvisual/TileCacheRenderer/LODRenderer/TestTileSource.h"

#include <cmath>

#include "Vesk/Buffers.h"
#include "Vesk/VertexFormat.h"
#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svvisual/Base/ConsoleWarning.h"
#include "svvisual/Base/TileData.h"

namespace orv {

namespace vd = Vesk::Devices;

TestTileSource::TestTileSource(const Vesk::vec3<float>& origin, float rootTileSize,
                               const std::wstring& texturePath)
    : origin(origin), rootTileSize(rootTileSize), texturePath(texturePath) {}

void TestTileSource::getRootTiles(std::vector<TileCoords>& tiles) const {
    tiles.push_back(TileCoords(0, 0, 0));
}

double TestTileSource::getRootTileSize() const {
    return rootTileSize;
}

// Tile size halves with each level. With a root size of 100, level 2 gives s = 25, so column 3
// spans 75 to 100 from origin.x.
std::shared_ptr<TileData> TestTileSource::loadTileData(const TileCoords& tile, bool) const {
    const float s = float(rootTileSize / std::ldexp(1.0, tile.level));
    const float x0 = float(tile.column) * s + origin.x;
    const float y0 = float(tile.row) * s + origin.y;
    const float z = origin.z;

    vd::VertexBufferBuilder vertices(vd::eBitPosition | vd::eBitTexCoord0, 4);
    const float corners[4][4] = {
        {x0, y0, 0, 0}, {x0 + s, y0, 1, 0}, {x0, y0 + s, 0, 1}, {x0 + s, y0 + s, 1, 1}};
    for (const auto& c : corners) {
        vertices.AddPosition({c[0], c[1], z});
        vertices.TexCoord({c[2], c[3]}, 0);
    }
    vd::IndexBufferBuilder indices(6);
    // Both triangles share the edge 1-2 and wind counter-clockwise seen from +z; reordering one
    // alone would make it face the other way.
    const uint32_t order[6] = {0, 1, 2, 2, 1, 3};
    indices.Add(order, 6);

    ModelData model;
    model.box = Vesk::Objects::SBox3();
    // Two opposite corners are enough, as the square is flat; the box has no height.
    model.box.Add(Vesk::vec3<float>{x0, y0, z});
    model.box.Add(Vesk::vec3<float>{x0 + s, y0 + s, z});
    model.vertexBuffer = vertices.Build();
    model.indexBuffer = indices.Build(nullptr, false);
    model.material.effectID = BuiltInStyles::LitTexturedID();
    EffectDefinition::Texture texture;
    texture.fileLink = texturePath;
    model.material.textures.push_back(texture);

    auto data = std::make_shared<TileData>();
    data->models.push_back(model);
    return data;
}

// A failed load that throws a standard exception becomes a null image, so the caller must test the
// result.
std::shared_ptr<const IImage> TestTileSource::loadTexture(const std::wstring& file) {
    try {
        return ImageUtil::Load(file, IImage::RGBA);
    } catch (const std::exception&) {
        return {};
    }
}

std::shared_ptr<SharedModelData> TestTileSource::loadModel(const std::wstring&) {
    ConsoleWarning("false",
                   L"loadModel() should never be called because this TileSource does not "
                   L"produce references to shared models.",
                   __FILE__, __LINE__);
    return {};
}

} // namespace orv
