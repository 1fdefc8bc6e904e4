#include "svvisual/TileCacheRenderer/LODRenderer/SFFTileSource.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "svcore/files/File.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/runtime/Log.h"
#include "svcore/sff/TileSetInfo.h"
#include "svcore/text/StringUtils.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/IO/TileDataPathUtil.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SFF2TileData.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileData2SFF.h"
#include "svvisual/TileCacheRenderer/Misc/BuiltInResources.h"

namespace orv {

namespace {

enum class TileFileRead { Missing, Empty, Content };

// Reads a tile file whole through one descriptor: its state (missing, zero bytes, content)
// comes from the same open that reads it, so a tile costs one open, one fstat and, for the
// few kilobytes of a tile, one read. A path that does not open, or opens but does not read
// as a file (a folder), counts as missing, as it does for the tile-file state check.
TileFileRead ReadTileFile(const std::wstring& file, std::vector<unsigned char>& bytes) {
    bytes.clear();
    // The kernel copies the path in, and under virtualisation that copy costs several times
    // the rest of the open when the path sits on a heap page the kernel has not read before
    // (measured: about 40 us against 6 us per tile). A path built fresh for every tile
    // always does, as the heap grows with the tiles kept; this per-thread buffer keeps its
    // place from one tile to the next.
    thread_local std::string path;
    const std::string utf8 = StringUtils::WString2Utf8String(file);
    path.assign(utf8.data(), utf8.size()); // a copy: moving would take the fresh buffer
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return TileFileRead::Missing;
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0;
    // One byte beyond the size: a short read of a regular file is its end, so a tile takes
    // one read; a file that grew since the fstat fills the extra byte and is read on.
    std::size_t want = regular ? std::size_t(st.st_size) + 1 : 64 * 1024;
    bool failed = false;
    for (;;) {
        const std::size_t have = bytes.size();
        bytes.resize(have + want);
        const ssize_t n = ::read(fd, bytes.data() + have, want);
        if (n < 0 && errno == EINTR) {
            bytes.resize(have);
            continue;
        }
        bytes.resize(have + (n > 0 ? std::size_t(n) : 0));
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        if (regular && std::size_t(n) < want)
            break;
        want = bytes.size(); // still more: double the room
    }
    ::close(fd);
    if (failed)
        return TileFileRead::Missing;
    return bytes.empty() ? TileFileRead::Empty : TileFileRead::Content;
}

} // namespace

SFFTileSource::SFFTileSource(const std::shared_ptr<const TileSetInfo>& tileSet,
                             const std::wstring& cityFilePath, const std::wstring& resourcePath,
                             const std::vector<TileCoords>& rootTiles,
                             const std::shared_ptr<const EffectManager>& effectManager, bool bgra)
    : m_cityFilePath(cityFilePath), m_resourcePath(resourcePath), m_rootTiles(rootTiles),
      m_bgra(bgra), m_effectManager(effectManager), m_tileSet(tileSet) {
    const std::wstring assets = File::ConcatPaths(resourcePath, L"assets");
    m_resolver.push(resourcePath);
    m_resolver.push(assets);
    m_resolver.push(cityFilePath);
    m_resolver.push(tileCacheRoot());
    m_cacheFolders =
        TileCacheFileUtil::CacheFolderUtil::DefaultRendererCachePaths(assets, cityFilePath);
}

std::wstring SFFTileSource::tileCacheRoot() const {
    return m_tileSet ? m_tileSet->cacheFolder : std::wstring();
}

std::wstring SFFTileSource::namePrefix() const {
    return m_tileSet ? m_tileSet->namePrefix : std::wstring();
}

void SFFTileSource::getRootTiles(std::vector<TileCoords>& tiles) const {
    tiles = m_rootTiles;
}

double SFFTileSource::getRootTileSize() const {
    return m_tileSet ? m_tileSet->rootTileSize : 0;
}

bool SFFTileSource::isWritable() const {
    return true;
}

std::shared_ptr<TileData> SFFTileSource::loadTileData(const TileCoords& tile,
                                                      bool disableWarnings) const {
    return loadTileData(tile, disableWarnings, namePrefix());
}

std::shared_ptr<TileData> SFFTileSource::loadTileData(const TileCoords& tile, bool disableWarnings,
                                                      const std::wstring& prefix) const {
    std::wstring file;
    TileCacheFileUtil::GetTileFile(file, tileCacheRoot(), prefix, tile);
    if (file.empty())
        return {};
    // Per thread: the loader and an offline fetch may read tiles at the same time, and the
    // buffer keeps its size from one tile to the next.
    thread_local std::vector<unsigned char> bytes;
    switch (ReadTileFile(file, bytes)) {
    case TileFileRead::Missing:
        return {};
    case TileFileRead::Empty: {
        auto placeholder = std::make_shared<TileData>();
        placeholder->isPlaceholder = true;
        return placeholder;
    }
    case TileFileRead::Content:
        break;
    }
    std::shared_ptr<TileData> data =
        SFF2TileData::LoadTileData(file, bytes.data(), bytes.size(), m_bgra, disableWarnings);
    if (!data) {
        // Only a file whose content was read and rejected is deleted (so that it is generated
        // again); one that does not open or read, a locked or vanished file, is kept above.
        File::Remove(file);
        return {};
    }
    PathResolver resolver = m_resolver;
    resolver.push(File::PathName(file));
    TileDataPathUtil::ResolveTilePaths(*data, resolver);
    return data;
}

std::shared_ptr<const IImage> SFFTileSource::loadTexture(const std::wstring& file) {
    return TileData::LoadTexture(file, m_bgra, &m_cacheFolders);
}

std::shared_ptr<SharedModelData> SFFTileSource::loadModel(const std::wstring& reference) {
    if (BuiltInStyles::IsModel(reference))
        return BuiltInResources::CreateBuiltInModel(reference, m_effectManager);
    std::shared_ptr<SharedModelData> model =
        SFF2TileData::LoadSharedModel(reference, m_bgra, false);
    if (model) {
        m_resolver.push(File::PathName(reference));
        TileDataPathUtil::ResolveModelPaths(*model, m_resolver);
        m_resolver.pop();
    }
    return model;
}

void SFFTileSource::saveTileTexture(const TileCoords& tile, const std::wstring& name,
                                    const std::shared_ptr<const IImage>& image) {
    const std::wstring path = TileCacheFileUtil::GetTileFolder(tileCacheRoot(), tile) + L"/" + name;
    if (!image)
        ORV_LOG_WARN(L"image is null. No texture file created for: " << path);
    File::MakePath(File::AbsoluteDir(path));
    if (image)
        DDSFileUtil::SaveTexture(image, path);
}

void SFFTileSource::saveTileData(const TileCoords& tile, const std::shared_ptr<TileData>& data) {
    std::wstring file;
    TileCacheFileUtil::GetTileFile(file, tileCacheRoot(), namePrefix(), tile);
    if (!data) {
        ORV_LOG_WARN(L"Unexpected null pointer. TileData file could not be saved: " << file);
        return;
    }
    const std::wstring assets = File::ConcatPaths(m_resourcePath, L"assets");
    ReversePathResolver reverse(
        {m_resourcePath, assets, m_cityFilePath, tileCacheRoot(), File::PathName(file)});
    TileData2SFF::SaveTile(*data, file, &reverse);
}

void SFFTileSource::deleteTileData(const TileCoords& tile, const std::wstring& prefix) {
    std::wstring file;
    TileCacheFileUtil::GetTileFile(file, tileCacheRoot(), prefix, tile);
    if (!file.empty())
        File::Remove(file);
}

} // namespace orv
