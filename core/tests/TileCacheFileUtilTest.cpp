/*
 * Exercises the naming, creation and classification of tile files and the mapping from source
 * files to renderer-cache files. The naming tests compare strings only, while those that need real
 * files create them in a temporary directory. Output strings are preset to a marker such as "old"
 * or "unchanged", which shows how a call treats its output on refusal: GetTileFile clears it, but
 * getCacheFile leaves it as it was. Where a call reports an error through the log, a capture is
 * opened before the call and read after it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "SffTestSupport.h"
#include "svcore/sff/TileCacheFileUtil.h"
#include "svcore/sff/TileSetInfo.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"

namespace tile_cache_file_util_test {

using orv::TileCacheFileUtil;
using orv::TileCoords;
using Util = TileCacheFileUtil::CacheFolderUtil;

namespace {
// Widens byte by byte, which is right for ASCII only: each byte of a multi-byte UTF-8 character
// would become a character of its own. The non-ASCII test below therefore spells its wide file
// name as a literal.
std::wstring W(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}
} // namespace

// Prefixes will come from model data: one that could lead out of the cache gives no path.
TEST(TileCacheFileUtil, PrefixesThatLeaveTheFolderAreRefused) {
    svtest::LogCapture capture;
    // Both kinds of slash are refused anywhere in the prefix, and two dots in a row even inside a
    // name: x..y is no parent step by itself but is still turned down.
    for (const wchar_t* prefix :
         {L"../../../etc/cron.d/x", L"a/b", L"a\\b", L"..", L"x..y", L"/abs", L"\\server"}) {
        // Preset so that the empty result proves the refusal clears the output; a caller never
        // goes on with a stale path.
        std::wstring out = L"old";
        TileCacheFileUtil::GetTileFile(out, L"/cache", prefix, TileCoords(1, 2, 3));
        EXPECT_EQ(out, L"") << prefix;
    }
    // One error for each of the seven prefixes, in call order, with the prefix quoted as it was
    // given.
    const auto errors = capture.at(log4cplus::ERROR_LOG_LEVEL);
    ASSERT_EQ(errors.size(), 7u);
    EXPECT_EQ(errors[0].message, "Invalid tile-cache name prefix: ../../../etc/cron.d/x");
    // Dots that are no parent step, and names beyond ASCII, are ordinary prefixes.
    std::wstring out;
    TileCacheFileUtil::GetTileFile(out, L"/cache", L"v1.2_b\u00e9", TileCoords(1, 2, 3));
    EXPECT_EQ(out, L"/cache/1/2/v1.2_b\u00e9_1_2_3.sff");
}

TEST(TileCacheFileUtil, Names) {
    struct Case {
        TileCoords tile;
        const wchar_t* file;
    } cases[] = {
        {TileCoords(0, 0, 0), L"C:/m.files/TileCache/0/0/b_0_0_0.sff"},
        {TileCoords(12, 3071, 4095), L"C:/m.files/TileCache/12/3071/b_12_3071_4095.sff"},
        {TileCoords(3, -2, 7), L"C:/m.files/TileCache/3/-2/b_3_-2_7.sff"},
        {TileCoords(30, INT32_MIN, INT32_MAX),
         L"C:/m.files/TileCache/30/-2147483648/b_30_-2147483648_2147483647.sff"},
    };
    // Level and row become folders, and the file name repeats them with the column, so tile (12,
    // 3071, 4095) lies in 12/3071. Negative rows keep their sign in both places, down to the
    // smallest 32-bit value.
    for (const auto& c : cases) {
        std::wstring out = L"old";
        TileCacheFileUtil::GetTileFile(out, L"C:/m.files/TileCache", L"b", c.tile);
        EXPECT_EQ(out, c.file);
    }
    // Long roots and prefixes are formatted whole.
    const std::wstring root(400, L'r'), prefix(300, L'p');
    // The expected name has 400 + 5 + 300 + 10 = 715 characters, so formatting through a short
    // fixed buffer would cut it.
    std::wstring longName;
    TileCacheFileUtil::GetTileFile(longName, root, prefix, TileCoords(1, 2, 3));
    EXPECT_EQ(longName, root + L"/1/2/" + prefix + L"_1_2_3.sff");

    // A tile of a tile set: its cache folder and name prefix.
    orv::TileSetInfo tileSet;
    tileSet.cacheFolder = L"C:/m.files/TileCache";
    tileSet.namePrefix = L"b";
    EXPECT_EQ(TileCacheFileUtil::GetTileFile(tileSet, TileCoords(12, 3071, 4095)),
              L"C:/m.files/TileCache/12/3071/b_12_3071_4095.sff");

    std::wstring name;
    TileCacheFileUtil::GetLevelRowColumnName(name, TileCoords(3, 5, 6), L'_');
    EXPECT_EQ(name, L"3_5_6");
    // The separator is the caller's choice: the same functions give name parts with an underscore
    // and folder parts with a slash.
    TileCacheFileUtil::GetLevelRowName(name, TileCoords(3, 5, 6), L'/');
    EXPECT_EQ(name, L"3/5");
    // Level -1, which marks an invalid tile, is formatted like any other number; the name
    // functions do not check validity.
    EXPECT_EQ(TileCacheFileUtil::GetLevelName(TileCoords(-1, 5, 6), L'/'), L"-1");
    EXPECT_EQ(TileCacheFileUtil::GetTileFolder(L"/c", TileCoords(4, -9, 1)), L"/c/4/-9");
    // The index is unsigned: its largest value must print as 4294967295, not as -1.
    EXPECT_EQ(TileCacheFileUtil::GetSharedAtlasFileName(0), L"__atlasImage__0.dds");
    EXPECT_EQ(TileCacheFileUtil::GetSharedAtlasFileName(4294967295u),
              L"__atlasImage__4294967295.dds");
    EXPECT_EQ(TileCacheFileUtil::GetTerrainLODImpostorTextureFile(TileCoords(3, -2, 7)),
              L"terrain_impostor_texture_3_-2_7.dds");
    EXPECT_EQ(TileCacheFileUtil::GetAtlasInfoFileName(), L"atlasInfo.xml");
    // These folder names end in a slash so that a file or set name can follow directly, whereas
    // cache roots are passed without one.
    EXPECT_EQ(TileCacheFileUtil::GetCitySharedResourceFolder(), L"SharedResources/");
    EXPECT_EQ(TileCacheFileUtil::GetAtlasFolderName(), L"SharedResources/Facades/");
    EXPECT_EQ(TileCacheFileUtil::GetColorTexFolderName(), L"SharedResources/Colors/");
    std::wstring atlas;
    TileCacheFileUtil::GetAtlasInfoFile(atlas, L"set1", L"C:/m.files/TileCache");
    EXPECT_EQ(atlas, L"C:/m.files/TileCache/SharedResources/Facades/set1/atlasInfo.xml");
}

TEST(TileCacheFileUtil, NullAndEmptyTiles) {
    svtest::TempDir dir;
    const std::string path = dir.sub("t.sff");
    const std::wstring wpath = W(path);
    // The same path goes through all the states: missing, three bytes of content, zero bytes
    // (null), then content again.
    EXPECT_EQ(TileCacheFileUtil::GetSffFileState(wpath.c_str()), TileCacheFileUtil::SffFileMissing);
    sfftest::toFile(path, {1, 2, 3});
    EXPECT_EQ(TileCacheFileUtil::GetSffFileState(wpath.c_str()),
              TileCacheFileUtil::SffFileHasContent);
    // The file already holds three bytes, so this also shows that an existing file is truncated.
    EXPECT_TRUE(TileCacheFileUtil::CreateNullSff(wpath.c_str()));
    EXPECT_TRUE(sfftest::fromFile(path).empty());
    EXPECT_EQ(TileCacheFileUtil::GetSffFileState(wpath.c_str()), TileCacheFileUtil::SffFileNull);
    EXPECT_TRUE(TileCacheFileUtil::CreateEmptySff(wpath.c_str()));
    // An empty tile is not a zero-length file: it has nine bytes, reads back as a model with
    // nothing in it, and so counts as having content. Only the null tile has length zero.
    EXPECT_EQ(sfftest::fromFile(path),
              (sfftest::Bytes{'S', 'F', 'F', '0', 0x00, 0x40, 0x00, 0x00, 0x50}));
    EXPECT_EQ(TileCacheFileUtil::GetSffFileState(wpath.c_str()),
              TileCacheFileUtil::SffFileHasContent);
    EXPECT_EQ(sfftest::readAll(sfftest::fromFile(path)),
              (std::vector<std::string>{"begin_model", "end_object 64 0"}));

    const std::wstring missingFolder = W(dir.path() + "/no/such/t.sff");
    {
        svtest::LogCapture capture;
        EXPECT_FALSE(TileCacheFileUtil::CreateNullSff(missingFolder.c_str()));
        const auto logged = capture.entries();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].level, log4cplus::ERROR_LOG_LEVEL);
        // The error number follows the path with no separator between them.
        EXPECT_EQ(logged[0].message, "Failed to create NULL sff:" + dir.path() + "/no/such/t.sff" +
                                         std::to_string(ENOENT));
    }
    EXPECT_FALSE(TileCacheFileUtil::CreateEmptySff(missingFolder.c_str()));
    EXPECT_FALSE(TileCacheFileUtil::CreateEmptySff(nullptr));
    // A folder is not a tile file.
    EXPECT_EQ(TileCacheFileUtil::GetSffFileState(W(dir.path()).c_str()),
              TileCacheFileUtil::SffFileMissing);
    // Non-ASCII names go through UTF-8.
    const std::string uml = dir.sub("\xC3\xA4\xF0\x9F\x8F\xA0.sff");
    // Names the same file as uml above: the wide characters must turn into exactly those UTF-8
    // bytes, four of them for the one beyond the 16-bit range. The stat on the narrow name proves
    // it.
    const std::wstring wuml = W(dir.path()) + L"/\u00e4\U0001F3E0.sff";
    EXPECT_TRUE(TileCacheFileUtil::CreateNullSff(wuml.c_str()));
    struct stat st;
    EXPECT_EQ(stat(uml.c_str(), &st), 0);
}

TEST(TileCacheFileUtil, RendererCacheMapping) {
    // Registers two roots: the resource folder maps to RendererCache/app and the model folder to
    // RendererCache/city. The part of the path below the root is kept, so res/tex/a.png becomes
    // app/tex/a.png.
    const Util util = Util::DefaultRendererCachePaths(L"C:/app/res", L"C:/m.files");
    std::wstring out = L"unchanged";
    EXPECT_TRUE(util.getCacheFile(out, L"C:/app/res/tex/a.png"));
    EXPECT_EQ(out, L"C:/m.files/RendererCache/app/tex/a.png");
    EXPECT_TRUE(util.getCacheFile(out, L"C:/m.files/Textures/b.png"));
    EXPECT_EQ(out, L"C:/m.files/RendererCache/city/Textures/b.png");
    out = L"unchanged";
    EXPECT_FALSE(util.getCacheFile(out, L"D:/other/c.png"));
    EXPECT_EQ(out, L"unchanged");
    // A sibling folder whose name merely starts like a registered one.
    EXPECT_FALSE(util.getCacheFile(out, L"C:/m.files2/x.png"));
    EXPECT_EQ(out, L"unchanged");
    // With no pairs registered, even a path that the mapping above accepts is a miss.
    EXPECT_FALSE(Util().getCacheFile(out, L"C:/app/res/tex/a.png"));
    // The first registered pair wins; copies are deep.
    Util both;
    // The order of registration decides, not the longer match: /data/sub/f.dds falls under /data
    // first and becomes /cache/one/sub/f.dds, so the second pair is not reached.
    both.registerPaths(L"/data", L"/cache/one");
    both.registerPaths(L"/data/sub", L"/cache/two");
    Util copy = both;
    copy.registerPaths(L"/x", L"/cache/x");
    EXPECT_TRUE(both.getCacheFile(out, L"/data/sub/f.dds"));
    EXPECT_EQ(out, L"/cache/one/sub/f.dds");
    EXPECT_FALSE(both.getCacheFile(out, L"/x/f"));
    EXPECT_TRUE(copy.getCacheFile(out, L"/x/f"));
}

TEST(TileCacheFileUtil, CacheFileUsability) {
    svtest::TempDir dir;
    const std::string src = dir.sub("a.png"), cache = dir.sub("a.dds");
    sfftest::toFile(src, {1});
    // The source exists but the cache file does not yet, so there is nothing to use.
    EXPECT_FALSE(Util::CacheFileUsable(W(src), W(cache)));
    sfftest::toFile(cache, {2});
    // Sets fixed whole-second times, so that the comparisons do not depend on how fast the test
    // runs or on the file system's time resolution.
    auto setTime = [](const std::string& p, time_t t) {
        utimbuf b{t, t};
        utime(p.c_str(), &b);
    };
    setTime(src, 1000000);
    setTime(cache, 1000000);
    // Equal times count as usable; a cache file just one second older than its source is stale.
    EXPECT_TRUE(Util::CacheFileUsable(W(src), W(cache)));
    setTime(cache, 999999);
    EXPECT_FALSE(Util::CacheFileUsable(W(src), W(cache)));
    setTime(cache, 1000001);
    EXPECT_TRUE(Util::CacheFileUsable(W(src), W(cache)));
    EXPECT_FALSE(Util::CacheFileUsable(W(dir.path()), W(cache)));
}

} // namespace tile_cache_file_util_test
