/*
 * Builds the coarse levels of a terrain tile cache from the bottom up. createImpostorDataIfMissing
 * pictures an existing tile as height, colour and id images and caches them; processInnerTile
 * joins the cached data of four children into their parent, saves that as a textured tile and
 * caches it at half size for the level above. Children must therefore be cached before their
 * parent is processed. The cache has its own mutex, which is not held while tiles are loaded,
 * drawn or saved.
 */
#include "svvisual/TileCacheRenderer/LODTileGeneration/TerrainLODCreator.h"

#include <limits>
#include <utility>

#include "Vesk/Device.h"
#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/sff/TileCacheFileUtil.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svmeshbase/EffectDefinition.h"
#include "svvisual/Base/DrawLock.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/IDBufferSelection.h"
#include "svvisual/SelectionShaders.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SFFTileSource.h"
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"
#include "svvisual/VisualizationUtils/ORV2Vesk.h"

namespace orv {

using Vesk::Objects::AutoPtr;

TerrainLODCreator::TerrainLODCreator(std::shared_ptr<SFFTileSource> tileSource, unsigned heightSize,
                                     unsigned textureSize,
                                     const AutoPtr<Vesk::Devices::AVirtualDevice>& device,
                                     const std::shared_ptr<EffectManager>& effectManager)
    : m_tileSource(std::move(tileSource)), m_device(device), m_effectManager(effectManager),
      m_heightImageSize(heightSize), m_colorImageSize(textureSize), m_idImageSize(textureSize) {
    // Without a device there is no id selection, and CreateLODData is handed a null pointer for
    // it.
    if (m_device) {
        m_selectionShaders = std::make_shared<SelectionShaders>(*m_device);
        m_idSelection =
            std::make_shared<IDBufferSelection>(m_device.Get(), *m_selectionShaders, false);
    }
}

TerrainLODCreator::~TerrainLODCreator() {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    m_lodCache.clear();
}

bool TerrainLODCreator::createImpostorDataIfMissing(const TileCoords& coords) {
    {
        // Held only for the look-up, as loading and drawing take long. Two threads may thus
        // picture the same tile at once; the later result replaces the earlier.
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        if (m_lodCache.count(coords))
            return true;
    }
    if (!m_tileSource)
        return false;
    std::shared_ptr<TileData> tile = m_tileSource->loadTileData(coords, true);
    if (!tile)
        return false;
    for (ModelData& model : tile->models) {
        // Only textures that have a file name but no image yet are loaded; embedded images stay as
        // they are.
        for (EffectDefinition::Texture& t : model.material.textures)
            if (!t.fileLink.empty() && !t.image)
                t.image = m_tileSource->loadTexture(t.fileLink);
        // The animated water effect would picture a moment of its waves: a fixed colour instead.
        if (BuiltInStyles::IsWaterEffect(model.material.effectID)) {
            EffectDefinition water;
            water.effectID = BuiltInStyles::UnlitPerShapeColorID();
            water.diffuseColor = BuiltInStyles::DummyWaterColor();
            // Replaces the whole material, so the water's textures are gone as well.
            model.material = water;
        }
    }

    TerrainLODUtil::LODData data;
    {
        // The scene's buffers, textures and effect instances come from the device and effect
        // manager that views draw with: made, pictured and released under the draw lock.
        DrawLock drawLock;
        TerrainLODUtil::GroupNodePtr scene =
            TerrainLODUtil::CreateLODSnapshotScene(*tile, m_device.Get(), m_effectManager);
        // A tile with nothing to show counts as done but gets no cache entry: true does not
        // promise that cachedLODData will find it.
        if (!scene || scene->WorldBox().IsEmpty())
            return true;
        // Every picture is taken in the same state of the animated effects.
        if (m_effectManager)
            m_effectManager->updateAnimatedEffects(0);
        TerrainLODUtil::ImagePtr storedIDs;
        const bool reuseIDs = TerrainLODUtil::ExtractIDTexture(*tile, storedIDs, m_idImageSize / 2);
        // Half sizes, because four children fill one parent: with a colour size of 512 each child
        // is pictured at 256. An id size of 0 is passed when the stored ids will be used instead.
        TerrainLODUtil::CreateLODData(data, scene, tile->idData, m_device.Get(),
                                      m_tileSource->getRootTileSize(), coords, m_colorImageSize / 2,
                                      m_heightImageSize / 2, reuseIDs ? 0 : m_idImageSize / 2,
                                      m_idSelection.get());
        // A stored impostor's ids already refer to its own table of whole features.
        if (reuseIDs)
            data.idImage = storedIDs;
    }
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    // Stored after the draw lock is released, so the two locks are never held together here.
    m_lodCache[coords] = data;
    return true;
}

// The tile is still saved, without any models, and the caller gets a default box as its bounds.
BBox<3, float> TerrainLODCreator::saveEmptyTile(const TileCoords& coords) {
    m_tileSource->saveTileData(coords, std::make_shared<TileData>());
    return ORV2Vesk::ToBBox3f(Vesk::Objects::SBox3());
}

BBox<3, float> TerrainLODCreator::processInnerTile(const TileCoords& coords) {
    if (!m_tileSource)
        return ORV2Vesk::ToBBox3f(Vesk::Objects::SBox3());
    TerrainLODUtil::ChildrenLODData children;
    {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        TerrainLODUtil::FillChildrenLODData(children, m_lodCache, coords);
    }
    // The children's entries stay put without the lock: only this call erases them, and
    // insertions into the map do not move them.
    TerrainLODUtil::LODData parent;
    // Composed at full size; the halves for the next level are made further down, after the
    // impostor model has been built from these images.
    TerrainLODUtil::ComposeParentLODData(parent, children, m_tileSource->getRootTileSize(), coords,
                                         m_colorImageSize, m_heightImageSize, m_idImageSize);
    if (parent.box.IsEmpty())
        return saveEmptyTile(coords);
    ModelData model;
    TerrainLODUtil::CreateImpostorModel(parent, model);
    // Also protects the access to the first texture below.
    if (model.material.textures.empty())
        return saveEmptyTile(coords);

    // The picture goes beside the tile; the tile names it like any other texture file.
    const std::wstring name = TileCacheFileUtil::GetTerrainLODImpostorTextureFile(coords);
    EffectDefinition::Texture& picture = model.material.textures[0];
    // The image must be saved before the model lets go of it. From then on the model carries only
    // the file name, and that is how CombineIDData must receive it.
    m_tileSource->saveTileTexture(coords, name, picture.image);
    picture.fileLink = name;
    picture.image.reset();

    auto tile = std::make_shared<TileData>();
    TerrainLODUtil::CombineIDData(tile, parent.idData, model, false);

    // Half size for the next level up.
    const ImageUtil::Size heightSize(int32_t(m_heightImageSize / 2),
                                     int32_t(m_heightImageSize / 2));
    const ImageUtil::Size colorSize(int32_t(m_colorImageSize / 2), int32_t(m_colorImageSize / 2));
    // With sizes of 512 the cached images shrink to 256, the same as those of a freshly pictured
    // tile, so the next level can join either kind.
    parent.heightImage = ImageUtil::Resize(parent.heightImage, heightSize, false);
    parent.colorImage = ImageUtil::Resize(parent.colorImage, colorSize, false);
    // Ids have a shrink function of their own: blending two ids like colours would yield the id of
    // some other feature.
    parent.idImage = TerrainLODUtil::ShrinkIDTexture(parent.idImage);
    {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        // The parent takes its children's place under one lock, so four entries become one and the
        // cache shrinks as the work moves up. A child without an entry is no problem for erase.
        m_lodCache[coords] = parent;
        for (int i = 0; i < 4; ++i)
            m_lodCache.erase(coords.getChild(i));
    }
    m_tileSource->saveTileData(coords, tile);
    return ORV2Vesk::ToBBox3f(parent.box);
}

bool TerrainLODCreator::cachedLODData(const TileCoords& tile, TerrainLODUtil::LODData& out) const {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    const auto it = m_lodCache.find(tile);
    if (it == m_lodCache.end())
        return false;
    // Copied out under the lock, because processInnerTile may erase the entry as soon as it is
    // released.
    out = it->second;
    return true;
}

std::size_t TerrainLODCreator::cacheSize() const {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    return m_lodCache.size();
}

} // namespace orv
