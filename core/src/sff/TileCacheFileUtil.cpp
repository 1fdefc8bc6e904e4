/*
 * Builds the names and paths of tile cache files, tells a cached tile's state from the size of its
 * file, and writes two kinds of placeholder file. Tiles are laid out as root/level/row/file, so
 * the tiles of one row share a folder. The nested CacheFolderUtil works apart from that layout: it
 * keeps an ordered list of source and cache folder pairs, which must be registered before a source
 * file can be mapped to its cache file. CacheFileUsable then decides from the two files' times
 * whether the cached copy may be used.
 */
#include "svcore/sff/TileCacheFileUtil.h"

#include <cerrno>
#include <cstdio>
#include <exception>

#include <sys/stat.h>

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/sff/SffStream.h"
#include "svcore/sff/SffWriter.h"
#include "svcore/sff/TileSetInfo.h"
#include "svcore/text/Utf8.h"

namespace orv {

namespace {

std::wstring num(int64_t v) {
    return std::to_wstring(v);
}

} // namespace

// The separator has no name because a level name is a single number with nothing to separate.
std::wstring TileCacheFileUtil::GetLevelName(const TileCoords& tile, wchar_t) {
    return num(tile.level);
}

void TileCacheFileUtil::GetLevelRowName(std::wstring& out, const TileCoords& tile,
                                        wchar_t separator) {
    out = num(tile.level) + separator + num(tile.row);
}

// Level 3, row 5, column 7 with separator '_' gives "3_5_7".
void TileCacheFileUtil::GetLevelRowColumnName(std::wstring& out, const TileCoords& tile,
                                              wchar_t separator) {
    out = num(tile.level) + separator + num(tile.row) + separator + num(tile.column);
}

// GetTileFile spells out the same root/level/row folder by itself, so a change of layout has to be
// made in both places.
std::wstring TileCacheFileUtil::GetTileFolder(const std::wstring& root, const TileCoords& tile) {
    std::wstring levelRow;
    GetLevelRowName(levelRow, tile, L'/');
    return root + L"/" + levelRow;
}

void TileCacheFileUtil::GetTileFile(std::wstring& out, const std::wstring& root,
                                    const std::wstring& namePrefix, const TileCoords& tile) {
    // The prefix names files inside the tile folder and will come from model data: it must
    // not lead out of the cache.
    if (namePrefix.find_first_of(L"/\\") != std::wstring::npos ||
        namePrefix.find(L"..") != std::wstring::npos) {
        ORV_LOG_ERROR(L"Invalid tile-cache name prefix: " << namePrefix);
        // An empty path is the caller's sign of refusal: GetSffFileState reports it as missing and
        // CreateNullSff fails on it.
        out.clear();
        return;
    }
    // Prefix "a" with level 3, row 5, column 7 gives root/3/5/a_3_5_7.sff.
    out = root + L"/" + num(tile.level) + L"/" + num(tile.row) + L"/" + namePrefix + L"_" +
          num(tile.level) + L"_" + num(tile.row) + L"_" + num(tile.column) + L".sff";
}

std::wstring TileCacheFileUtil::GetTileFile(const TileSetInfo& tileSet, const TileCoords& tile) {
    std::wstring path;
    GetTileFile(path, tileSet.cacheFolder, tileSet.namePrefix, tile);
    return path;
}

std::wstring TileCacheFileUtil::GetAtlasInfoFileName() {
    return L"atlasInfo.xml";
}

std::wstring TileCacheFileUtil::GetSharedAtlasFileName(unsigned atlas) {
    return L"__atlasImage__" + num(atlas) + L".dds";
}

std::wstring TileCacheFileUtil::GetTerrainLODImpostorTextureFile(const TileCoords& tile) {
    return L"terrain_impostor_texture_" + num(tile.level) + L"_" + num(tile.row) + L"_" +
           num(tile.column) + L".dds";
}

std::wstring TileCacheFileUtil::GetCitySharedResourceFolder() {
    return L"SharedResources/";
}

std::wstring TileCacheFileUtil::GetAtlasFolderName() {
    // The shared folder name already ends in a slash, so the sub-folder is appended directly.
    return GetCitySharedResourceFolder() + L"Facades/";
}

std::wstring TileCacheFileUtil::GetColorTexFolderName() {
    return GetCitySharedResourceFolder() + L"Colors/";
}

void TileCacheFileUtil::GetAtlasInfoFile(std::wstring& out, const std::wstring& atlasSubFolder,
                                         const std::wstring& root) {
    out = File::ConcatPaths(
        root, File::ConcatPaths(GetAtlasFolderName(),
                                File::ConcatPaths(atlasSubFolder, GetAtlasInfoFileName())));
}

TileCacheFileUtil::SffFileState TileCacheFileUtil::GetSffFileState(const wchar_t* path) {
    if (!path || !*path)
        return SffFileMissing;
    // One look at the file's size: the tile updater asks this of every tile it passes, so an
    // open, a read and a close each time would be most of its work. A folder is no tile file.
    struct stat st;
    // Any failure of stat, such as a folder on the way that may not be searched, counts as missing
    // just like an absent file.
    if (::stat(W2A_SLOW(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return SffFileMissing;
    return st.st_size > 0 ? SffFileHasContent : SffFileNull;
}

// Opening with "wb" creates the file or cuts an existing one to zero bytes, the state
// GetSffFileState reports as SffFileNull. Former content is lost.
bool TileCacheFileUtil::CreateNullSff(const wchar_t* path) {
    std::FILE* f = path && *path ? std::fopen(W2A_SLOW(path).c_str(), "wb") : nullptr;
    if (!f) {
        // Without a path fopen is not called and errno would be left over from something else, so
        // EINVAL takes its place. The value is taken before logging, which could change errno.
        const int error = path && *path ? errno : EINVAL;
        ORV_LOG_ERROR(L"Failed to create NULL sff:" << (path ? path : L"") << error);
        return false;
    }
    std::fclose(f);
    return true;
}

// Unlike CreateNullSff this writes a real sff stream, with a model that is begun and ended but
// holds nothing. Exceptions from the stream or writer become false.
bool TileCacheFileUtil::CreateEmptySff(const wchar_t* path) {
    if (!path)
        return false;
    try {
        const std::string utf8 = W2A_SLOW(path);
        sff_file_os out(utf8.c_str());
        {
            // The inner block destroys the writer while its stream still exists, and before
            // success is returned.
            sff_writer w(out, false);
            w.begin_model();
            w.end_object();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

TileCacheFileUtil::CacheFolderUtil::CacheFolderUtil() = default;
TileCacheFileUtil::CacheFolderUtil::CacheFolderUtil(const CacheFolderUtil& other) = default;
TileCacheFileUtil::CacheFolderUtil&
TileCacheFileUtil::CacheFolderUtil::operator=(const CacheFolderUtil& other) = default;
TileCacheFileUtil::CacheFolderUtil::~CacheFolderUtil() = default;

void TileCacheFileUtil::CacheFolderUtil::registerPaths(const std::wstring& sourceFolder,
                                                       const std::wstring& cacheFolder) {
    // Order counts, because getCacheFile takes the first pair that fits: a folder nested in
    // another must be registered before the outer one to have an effect.
    m_pairs.emplace_back(sourceFolder, cacheFolder);
}

// On false, out keeps its former value.
bool TileCacheFileUtil::CacheFolderUtil::getCacheFile(std::wstring& out,
                                                      const std::wstring& sourceFile) const {
    for (const auto& pair : m_pairs) {
        if (!File::IsRootFolderOf(pair.first, sourceFile))
            continue;
        const std::wstring relative = File::RelativeFilePath(pair.first, sourceFile);
        // The root test compares text: 'C:/m' is a prefix of 'C:/m2/x'. Such a
        // file lies outside the folder, and its cache path must not climb out
        // of the cache folder.
        if (relative == L".." || relative.compare(0, 3, L"../") == 0 || File::IsAbsolute(relative))
            continue;
        // With the pair C:/m and D:/c, the source C:/m/a/b.sff maps to D:/c/a/b.sff.
        out = File::ConcatPaths(pair.second, relative);
        return true;
    }
    return false;
}

bool TileCacheFileUtil::CacheFolderUtil::CacheFileUsable(const std::wstring& sourceFile,
                                                         const std::wstring& cacheFile) {
    if (!File::IsFile(sourceFile) || !File::IsFile(cacheFile))
        return false;
    try {
        // Equal times count as usable; a source newer than its cache file does not.
        return File::CompareLastModifiedDateTime(sourceFile, cacheFile) <= 0;
    } catch (const std::exception&) {
        // A file removed between the two questions.
        return false;
    }
}

TileCacheFileUtil::CacheFolderUtil
TileCacheFileUtil::CacheFolderUtil::DefaultRendererCachePaths(const std::wstring& appResourceFolder,
                                                              const std::wstring& cityFilesFolder) {
    const std::wstring root = File::ConcatPaths(cityFilesFolder, L"RendererCache");
    CacheFolderUtil util;
    // The app folder is registered first, so its files go to RendererCache/app even if it lies
    // inside the city folder.
    util.registerPaths(appResourceFolder, File::ConcatPaths(root, L"app"));
    util.registerPaths(cityFilesFolder, File::ConcatPaths(root, L"city"));
    return util;
}

} // namespace orv
