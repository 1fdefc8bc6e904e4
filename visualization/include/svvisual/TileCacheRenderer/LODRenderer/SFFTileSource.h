#pragma once

#include <memory>
#include <string>
#include <vector>

#include "svcore/files/PathResolver.h"
#include "svcore/sff/TileCacheFileUtil.h"
#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ITileSource.h"

namespace orv {

class TileSetInfo;

// A tile source over a tile-cache folder of SFF tile files. It is writable: the terrain LOD
// creator saves tiles and textures through it.
class SVVISUAL_EXPORT SFFTileSource : public ITileSource {
public:
    SFFTileSource(const std::shared_ptr<const TileSetInfo>& tileSet,
                  const std::wstring& cityFilePath, const std::wstring& resourcePath,
                  const std::vector<TileCoords>& rootTiles,
                  const std::shared_ptr<const EffectManager>& effectManager, bool bgra);
    SFFTileSource(const SFFTileSource&) = default;
    SFFTileSource& operator=(const SFFTileSource&) = default;
    ~SFFTileSource() = default;

    void getRootTiles(std::vector<TileCoords>& tiles) const override;
    double getRootTileSize() const override;
    // A zero-byte file gives placeholder data; a missing file none. A file whose content
    // cannot be read is deleted so that it is generated again.
    std::shared_ptr<TileData> loadTileData(const TileCoords& tile,
                                           bool disableWarnings) const override;
    std::shared_ptr<TileData> loadTileData(const TileCoords& tile, bool disableWarnings,
                                           const std::wstring& namePrefix) const;
    std::shared_ptr<const IImage> loadTexture(const std::wstring& file) override;
    // Not for use by two threads at once: it pushes and pops on the source's resolver.
    std::shared_ptr<SharedModelData> loadModel(const std::wstring& reference) override;
    bool isWritable() const override;
    void saveTileTexture(const TileCoords& tile, const std::wstring& name,
                         const std::shared_ptr<const IImage>& image) override;
    // Throws std::runtime_error when the file cannot be created.
    void saveTileData(const TileCoords& tile, const std::shared_ptr<TileData>& data) override;
    void deleteTileData(const TileCoords& tile, const std::wstring& namePrefix);

    const std::wstring& cityFilePath() const { return m_cityFilePath; }
    std::wstring tileCacheRoot() const;
    std::wstring namePrefix() const;

private:
    PathResolver m_resolver;
    std::wstring m_cityFilePath;
    std::wstring m_resourcePath;
    std::vector<TileCoords> m_rootTiles;
    bool m_bgra;
    std::shared_ptr<const EffectManager> m_effectManager;
    std::shared_ptr<const TileSetInfo> m_tileSet;
    TileCacheFileUtil::CacheFolderUtil m_cacheFolders;
};

} // namespace orv
