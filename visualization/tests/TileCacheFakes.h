/*
 * Serves tiles, textures and models from what a test has set, and counts the loads so that a test
 * can tell a cached result from a repeated read. Tile data names its textures and models only by
 * id; their content comes from separate calls to loadTexture and loadModel. One mutex guards the
 * tile contents and the tile and texture counters, and the model counter is atomic. The root list
 * and the load hook have no lock, so set them before another thread starts loading.
 */
#pragma once

// A tile source made in memory for the cache tests: which tiles have content, what they refer
// to, and how often each was read, safe to ask from the loader thread.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "svcore/images/IImage.h"
#include "svcore/images/Image.h"
#include "svcore/sff/TileCoords.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ITileSource.h"

namespace svtest {

class FakeTileSource : public orv::ITileSource {
public:
    // What a tile holds: plain meshes with these texture ids (one texture each, "" for none),
    // and instanced models by these model ids.
    struct Content {
        // Each entry makes a mesh of its own, also when an id is repeated; an empty id makes a
        // mesh without any texture slot.
        std::vector<std::wstring> textures;
        std::vector<std::wstring> models;
    };

    // Replaces the whole content of the tile. Data handed out earlier does not change; the next
    // load sees the new content.
    void setTile(const orv::TileCoords& tile, const Content& content) {
        std::lock_guard<std::mutex> g(m_lock);
        m_tiles[tile] = content;
    }
    void setRootTiles(const std::vector<orv::TileCoords>& roots) { m_roots = roots; }
    // Called on the loading thread inside loadTileData, before the data is made.
    void setOnLoad(std::function<void(const orv::TileCoords&)> f) { m_onLoad = std::move(f); }

    // Counts requests, including those for tiles without content; a tile that was never asked for
    // gives 0.
    int loads(const orv::TileCoords& tile) const {
        std::lock_guard<std::mutex> g(m_lock);
        const auto it = m_loads.find(tile);
        return it == m_loads.end() ? 0 : it->second;
    }
    int totalLoads() const {
        std::lock_guard<std::mutex> g(m_lock);
        int n = 0;
        for (const auto& e : m_loads)
            n += e.second;
        return n;
    }
    // Failed loads of "missing..." ids count too, so a test can see whether a failure is tried
    // again.
    int textureLoads(const std::wstring& id) const {
        std::lock_guard<std::mutex> g(m_lock);
        const auto it = m_textureLoads.find(id);
        return it == m_textureLoads.end() ? 0 : it->second;
    }
    int modelLoads() const { return m_modelLoads.load(); }

    void getRootTiles(std::vector<orv::TileCoords>& tiles) const override { tiles = m_roots; }
    double getRootTileSize() const override { return 100.0; }

    std::shared_ptr<orv::TileData> loadTileData(const orv::TileCoords& tile,
                                                bool /*disableWarnings*/) const override {
        // Runs before the lock is taken, so the hook may block, or call setTile or loads, without
        // a deadlock on the non-recursive mutex.
        if (m_onLoad)
            m_onLoad(tile);
        Content content;
        {
            std::lock_guard<std::mutex> g(m_lock);
            // Counted before the lookup, so that a tile without content is recorded as well.
            ++m_loads[tile];
            const auto it = m_tiles.find(tile);
            if (it == m_tiles.end())
                return {};
            // Copied under the lock, so the data can be built afterwards while a test replaces the
            // tile.
            content = it->second;
        }
        auto data = std::make_shared<orv::TileData>();
        for (const std::wstring& texture : content.textures) {
            orv::ModelData model;
            if (!texture.empty()) {
                orv::EffectDefinition::Texture t;
                t.fileLink = texture;
                t.alphaFlag = false;
                model.material.textures.push_back(t);
            }
            data->models.push_back(model);
        }
        for (const std::wstring& id : content.models) {
            // Holds just the reference and one default instance; the model pointer stays null
            // until someone loads the model.
            orv::InstancedModel instanced;
            instanced.modelFile = id;
            instanced.instances.resize(1);
            data->instancedModels.push_back(instanced);
        }
        return data;
    }

    // 4x4 RGBA; "opaque..." ids give opaque images, others half transparent.
    std::shared_ptr<const orv::IImage> loadTexture(const std::wstring& file) override {
        {
            std::lock_guard<std::mutex> g(m_lock);
            ++m_textureLoads[file];
        }
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: "missing1" gives no image, "a missing" does.
        if (file.rfind(L"missing", 0) == 0)
            return {};
        auto image = std::make_shared<orv::Image>(4, 4, orv::IImage::RGBA, 1);
        const unsigned char alpha = file.rfind(L"opaque", 0) == 0 ? 255 : 128;
        for (unsigned y = 0; y < 4; ++y) {
            // Asks for each row's address, so nothing here depends on how rows are padded.
            unsigned char* row = image->lineData(y, 0);
            for (unsigned x = 0; x < 4; ++x) {
                row[4 * x] = 10;
                row[4 * x + 1] = 20;
                row[4 * x + 2] = 30;
                row[4 * x + 3] = alpha;
            }
        }
        return image;
    }

    // Ignores the reference and makes a new model with one empty mesh on each call. The count
    // therefore covers all references together, and the size is a set figure, not a measured one.
    std::shared_ptr<orv::SharedModelData> loadModel(const std::wstring& /*reference*/) override {
        ++m_modelLoads;
        auto model = std::make_shared<orv::SharedModelData>();
        model->models.resize(1);
        model->sizeInBytes = 1000;
        return model;
    }

private:
    mutable std::mutex m_lock;
    std::map<orv::TileCoords, Content> m_tiles;
    // Mutable because loadTileData is const but still has to count.
    mutable std::map<orv::TileCoords, int> m_loads;
    std::map<std::wstring, int> m_textureLoads;
    std::atomic<int> m_modelLoads{0};
    std::vector<orv::TileCoords> m_roots;
    std::function<void(const orv::TileCoords&)> m_onLoad;
};

} // namespace svtest
