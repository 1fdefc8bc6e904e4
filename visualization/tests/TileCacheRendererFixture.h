// The tile cache renderer's test fixture on the GL device (llvmpipe) and the tiles it shows:
// coloured quads with identities and picking structures, served by a source the tests change.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Vesk/Buffers.h"
#include "Vesk/Camera.h"
#include "Vesk/RenderList.h"
#include "Vesk/VertexFormat.h"
#include "VisualGL.h"
#include "svcore/Ray.h"
#include "svcore/runtime/DynamicBuffer.h"
#include "svcore/sff/TileSetInfo.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/TileSetRegion.h"
#include "svtest/LogCapture.h"
#include "svtest/Threads.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/IDBufferSelection.h"
#include "svvisual/IHighlighting.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/GPUCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ITileSource.h"
#include "svvisual/TileCacheRenderer/LODRenderer/LODControl.h"
#include "svvisual/TileCacheRenderer/LODRenderer/MainCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/RequestManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SceneManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheRenderer.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ViewSync.h"
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"
#include "svvisual/VeskHelpers/RangeMesh.h"
#include "svvisual/VeskHelpers/VeskNodes.h"

namespace tile_cache_renderer_test {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using orv::ObjectInfo;
using orv::TileCacheRenderer;
using orv::TileCoords;
using orv::TileID;
using orv::TileSetInfo;
using Vesk::Objects::AutoPtr;
using V3 = Vesk::vec3<float>;

// A flat or tilted square of one colour; its triangles belong to object `object` (an index into
// the tile's identities, or none).
struct Quad {
    // Keep x0 < x1 and y0 < y1: the winding of the triangles, and so the direction of the normal,
    // depends on it.
    float x0, y0, x1, y1;
    float z00, z10, z01, z11; // heights at (x0,y0), (x1,y0), (x0,y1), (x1,y1)
    orv::Color4B colour;
    // Any negative value means no object.
    int object = -1;
};

// Gives all four corners the same height.
inline Quad Flat(float x0, float y0, float x1, float y1, float z, orv::Color4B colour,
                 int object = -1) {
    return Quad{x0, y0, x1, y1, z, z, z, z, colour, object};
}

// Tiles made of coloured quads, with identities and picking structures; changeable while the
// loader thread reads it.
class QuadSource : public orv::ITileSource {
public:
    explicit QuadSource(double rootSize = 100) : m_rootSize(rootSize) {}

    // Replaces the tile for later loads; data already loaded stays as it was, so a test must also
    // report the change to the renderer. Each quad's object is an index into objects. With an
    // empty list the tile gets no identities, and the quads' indices have no effect.
    void setTile(const TileCoords& tile, std::vector<Quad> quads,
                 std::vector<ObjectInfo> objects = {}) {
        std::lock_guard<std::mutex> g(m_lock);
        m_tiles[tile] = Entry{std::move(quads), std::move(objects)};
    }

    void getRootTiles(std::vector<TileCoords>& tiles) const override {
        tiles = {TileCoords(0, 0, 0)};
    }
    double getRootTileSize() const override { return m_rootSize; }

    std::shared_ptr<orv::TileData> loadTileData(const TileCoords& tile, bool) const override {
        Entry entry;
        {
            std::lock_guard<std::mutex> g(m_lock);
            const auto it = m_tiles.find(tile);
            if (it == m_tiles.end())
                return {};
            // Works on a copy, so the lock is not held while buffers are built.
            entry = it->second;
        }
        auto data = std::make_shared<orv::TileData>();
        if (!entry.objects.empty()) {
            auto ids = std::make_shared<orv::TileIDData>();
            ids->localIDs = entry.objects;
            // Each object gets exactly one local id, its index: the object at index 1 is entered
            // with the pair (1, 2).
            for (std::size_t i = 0; i < entry.objects.size(); ++i)
                ids->featureRanges.emplace(entry.objects[i],
                                           std::make_pair(uint32_t(i), uint32_t(i + 1)));
            data->idData = ids;
        }
        for (const Quad& q : entry.quads) {
            // Vertices carry a position only; the colour comes from the material and the object
            // ids travel in a separate buffer.
            vd::VertexBufferBuilder b(vd::eBitPosition);
            auto vertexIDs = std::make_shared<orv::DynamicBuffer<unsigned int>>();
            // Counter-clockwise seen from above: the normal of a flat quad points up.
            const V3 c00(q.x0, q.y0, q.z00), c10(q.x1, q.y0, q.z10), c01(q.x0, q.y1, q.z01),
                c11(q.x1, q.y1, q.z11);
            // Two triangles along the diagonal c00 to c11, with six vertices of their own instead
            // of four shared ones. Positions and ids are added in step, so entry n of vertexIDs
            // belongs to vertex n.
            for (const V3& p : {c00, c10, c11, c00, c11, c01}) {
                b.AddPosition(p);
                // No object becomes the largest 32-bit value, which cannot be mistaken for an
                // index into a short object list.
                vertexIDs->push_back(q.object < 0 ? 0xFFFFFFFFu : unsigned(q.object));
            }
            vd::IndexBufferBuilder indices(6);
            // Since no vertex is shared, the indices simply count up.
            const uint32_t order[6] = {0, 1, 2, 3, 4, 5};
            indices.Add(order, 6);
            orv::ModelData model;
            model.vertexBuffer = b.Build();
            model.indexBuffer = indices.Build(nullptr, false);
            // Adds all four corners, so the box of a tilted quad also covers its range of heights.
            for (const V3& p : {c00, c10, c01, c11})
                model.box.Add(p);
            model.material.effectID = orv::BuiltInStyles::UnlitPerShapeColorID();
            model.material.diffuseColor = q.colour;
            // Ids are attached only when the tile has identities to look them up in.
            if (data->idData)
                model.vertexIDs = vertexIDs;
            // It takes no arguments and can work only from what the model already holds, so keep
            // it after the buffers are set.
            model.createSpatialIndex();
            data->models.push_back(model);
        }
        return data;
    }
    std::shared_ptr<const orv::IImage> loadTexture(const std::wstring&) override { return {}; }
    std::shared_ptr<orv::SharedModelData> loadModel(const std::wstring&) override { return {}; }

private:
    struct Entry {
        std::vector<Quad> quads;
        std::vector<ObjectInfo> objects;
    };
    double m_rootSize;
    // Mutable so that the const loadTileData can lock it.
    mutable std::mutex m_lock;
    std::map<TileCoords, Entry> m_tiles;
};

// The default root size equals that of QuadSource; a test that uses another size has to give it to
// both, or the renderer and the source disagree about where tiles lie.
inline std::shared_ptr<TileSetInfo> Info(int64_t id, int32_t type, double rootSize = 100) {
    auto info = std::make_shared<TileSetInfo>();
    info->layerId = id;
    info->tileSetType = static_cast<TileSetInfo::TileSetType>(type);
    info->rootTileSize = rootSize;
    return info;
}

const orv::Color4B kRedC(255, 0, 0, 255), kGreenC(0, 255, 0, 255), kBlueC(0, 0, 255, 255),
    kYellowC(255, 255, 0, 255), kGreyC(128, 128, 128, 255);

// Looks straight down at (x, y, 0) with +y as up, because the z axis is the viewing direction and
// cannot serve as up. The view is 2 * halfSize wide and high: x = y = 50 with halfSize 50 shows
// 0..100 both ways. The depth range runs from 1 to 2 * eyeZ below the eye, so eyeZ 100 covers
// heights from 99 down to -100.
inline AutoPtr<vd::ARenderCamera> TopCamera(float x, float y, float eyeZ, float halfSize) {
    const Vesk::Objects::ADevMatrix view =
        Vesk::Objects::ADevMatrix::LookAtMatrix(V3(x, y, eyeZ), V3(x, y, 0), V3(0, 1, 0));
    const Vesk::Objects::ADevMatrix projection =
        Vesk::Objects::ADevMatrix::ComputeOrthoProjection(2 * halfSize, 2 * halfSize, 1, 2 * eyeZ);
    return AutoPtr<vd::ARenderCamera>(new vd::ARenderCamera(
        new Vesk::Objects::SharedMatrix(view), new Vesk::Objects::SharedMatrix(projection)));
}

class RendererGL : public visualtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // Without a device no renderer is made; the pointer stays null and TearDown still works.
        if (!dev)
            return;
        // Built once and shared by all tests of this fixture, while the renderer below is new for
        // each test, so no tile or cache state carries over.
        static std::shared_ptr<orv::EffectManager> shared(
            new orv::EffectManager(AutoPtr<vd::AVirtualDevice>(dev)));
        effects = shared;
        renderer = std::make_unique<TileCacheRenderer>(AutoPtr<vd::AVirtualDevice>(dev), effects,
                                                       SV_BIN_DIR L"");
    }
    // Destroys the renderer explicitly, before the members and the base fixture go.
    void TearDown() override { renderer.reset(); }

    // Loads and uploads a tile at once, as video export does.
    std::shared_ptr<orv::TileRenderData> Upload(const TileID& tile) {
        // Offline mode makes the request finish within the call, so a test can look the tile up in
        // gpu() straight afterwards, without rendering frames. It is ended again at once, so that
        // the rest of the test runs in normal mode.
        renderer->beginOfflineMode();
        auto render = renderer->requestManagerForTests()->requestTile(tile);
        renderer->endOfflineMode();
        return render;
    }
    // The reference belongs to the renderer and must not be kept beyond TearDown.
    orv::GPUCache& gpu() { return *renderer->gpuCacheForTests(); }

    // Declared before the renderer, so it is destroyed after it.
    std::shared_ptr<orv::EffectManager> effects;
    std::unique_ptr<TileCacheRenderer> renderer;
};

} // namespace tile_cache_renderer_test
