#pragma once

#include <string>
#include <utility>
#include <vector>

#include "svcore/SvCoreExport.h"
#include "svcore/sff/TileCoords.h"

namespace orv {

class TileSetInfo;

// The one place that knows how the files and folders of a tile cache are
// named, how a null tile is marked and how the state of a tile file is told.
// Names are built without length limits.
class SVCORE_EXPORT TileCacheFileUtil {
public:
    enum SffFileState {
        // The file cannot be opened for reading.
        SffFileMissing = 0,
        // A zero-byte file: the tile was subdivided and its own content is still due.
        SffFileNull = 2,
        SffFileHasContent = 3,
    };

    // Maps source files (textures, models outside the cache) to their converted
    // copies in a renderer cache.
    class SVCORE_EXPORT CacheFolderUtil {
    public:
        CacheFolderUtil();
        CacheFolderUtil(const CacheFolderUtil& other);
        CacheFolderUtil& operator=(const CacheFolderUtil& other);
        ~CacheFolderUtil();

        void registerPaths(const std::wstring& sourceFolder, const std::wstring& cacheFolder);
        // The first registered source folder that contains the file decides;
        // false, and out untouched, when none does.
        bool getCacheFile(std::wstring& out, const std::wstring& sourceFile) const;

        // Both are regular files and the cache file is not older than the source.
        static bool CacheFileUsable(const std::wstring& sourceFile, const std::wstring& cacheFile);
        // (resources, <city>/RendererCache/app), then (city files, <city>/RendererCache/city).
        static CacheFolderUtil DefaultRendererCachePaths(const std::wstring& appResourceFolder,
                                                         const std::wstring& cityFilesFolder);

    private:
        std::vector<std::pair<std::wstring, std::wstring>> m_pairs;
    };

    // The level in decimal; the separator is not used.
    static std::wstring GetLevelName(const TileCoords& tile, wchar_t separator);
    static void GetLevelRowName(std::wstring& out, const TileCoords& tile, wchar_t separator);
    static void GetLevelRowColumnName(std::wstring& out, const TileCoords& tile, wchar_t separator);
    // root/level/row
    static std::wstring GetTileFolder(const std::wstring& root, const TileCoords& tile);
    // root/level/row/prefix_level_row_column.sff; empty (and an ERROR line) for a prefix that
    // holds "/", "\\" or "..".
    static void GetTileFile(std::wstring& out, const std::wstring& root,
                            const std::wstring& namePrefix, const TileCoords& tile);
    // The same for a tile of a tile set: in its cache folder, under its name prefix.
    static std::wstring GetTileFile(const TileSetInfo& tileSet, const TileCoords& tile);

    static std::wstring GetAtlasInfoFileName();
    static std::wstring GetSharedAtlasFileName(unsigned atlas);
    // A file name without folder.
    static std::wstring GetTerrainLODImpostorTextureFile(const TileCoords& tile);
    static std::wstring GetCitySharedResourceFolder();
    static std::wstring GetAtlasFolderName();
    static std::wstring GetColorTexFolderName();
    // root/SharedResources/Facades/<sub-folder>/atlasInfo.xml
    static void GetAtlasInfoFile(std::wstring& out, const std::wstring& atlasSubFolder,
                                 const std::wstring& root);

    static SffFileState GetSffFileState(const wchar_t* path);
    // A zero-byte file at the path (created or truncated).
    static bool CreateNullSff(const wchar_t* path);
    // The 9-byte SFF file holding one empty model group.
    static bool CreateEmptySff(const wchar_t* path);
};

} // namespace orv
