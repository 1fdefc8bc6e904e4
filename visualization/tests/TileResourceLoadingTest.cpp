/*
 * Checks how tile textures get from image files into memory, using real files in a temporary
 * folder. A source image is converted on first load and stored as a .dds file under RendererCache,
 * and later loads choose between that file and the source by their modification times. The tests
 * therefore set file times explicitly and tell the two origins apart by content or pixel format.
 * Further tests cover references that yield no image or lead out of the city folder, and the
 * resolving of whole materials and tiles, where existing images and shared textures take
 * precedence over loading.
 */
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "svcore/files/PathResolver.h"
#include "svcore/images/IImage.h"
#include "svcore/sff/TileCacheFileUtil.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/Misc/SharedResourceManager.h"

namespace tile_resource_loading_test {

using orv::IImage;
using orv::TileData;
using CacheFolders = orv::TileCacheFileUtil::CacheFolderUtil;
namespace fs = std::filesystem;

namespace {

// 4 x 4 pixels of (200, 100, 50) with alpha 255 and with alpha 128.
const std::string kOpaquePng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00"
    "\x00\x04\x08\x06\x00\x00\x00\xa9\xf1\x9e\x7e\x00\x00\x00\x12\x49\x44\x41\x54\x78\x9c\x63"
    "\x38\x91\x62\xf4\x1f\x19\x33\x90\x2e\x00\x00\x02\x97\x25\xd1\x63\x61\xc0\x4b\x00\x00\x00"
    "\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    75);
// The explicit length is needed in both constants: the data contains zero bytes, and a string
// built from the bare literal would end at the first of them.
const std::string kTranslucentPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00"
    "\x00\x04\x08\x06\x00\x00\x00\xa9\xf1\x9e\x7e\x00\x00\x00\x12\x49\x44\x41\x54\x78\x9c\x63"
    "\x38\x91\x62\xd4\x80\x8c\x19\x48\x17\x00\x00\x00\x90\x1d\xe1\x77\xe1\x8a\xc0\x00\x00\x00"
    "\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    75);

// Gives each test its own folder tree, with "res" and "city" as the source folders for the cache
// paths.
class TileResourceLoadingTest : public ::testing::Test {
protected:
    TileResourceLoadingTest()
        : folders(CacheFolders::DefaultRendererCachePaths(dir.wsub("res"), dir.wsub("city"))) {}
    // Must stay declared before folders, whose initializer already asks it for paths.
    svtest::TempDir dir{"tileres"};
    CacheFolders folders;
};

TEST_F(TileResourceLoadingTest, ConvertsOnceThenReadsTheCacheAndRewritesWhenSourceIsNewer) {
    dir.write("city/tex/a.png", kOpaquePng);
    // The cache path repeats the source folder's name and the relative path below RendererCache,
    // with the extension replaced by .dds.
    const std::string cache = dir.sub("city/RendererCache/city/tex/a.dds");
    auto first = TileData::LoadTexture(dir.wsub("city/tex/a.png"), false, &folders);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->format(), IImage::DXT1); // opaque: compressed
    ASSERT_TRUE(fs::exists(cache));

    const auto old = fs::last_write_time(dir.sub("city/tex/a.png")) - std::chrono::hours(1);
    fs::last_write_time(dir.sub("city/tex/a.png"), old);
    fs::remove(dir.sub("city/tex/a.png"));
    // These bytes are no image, so a load that succeeds afterwards can only have used the cache
    // file.
    dir.write("city/tex/a.png", "not read: the cache is used");
    // Writing gave the file a fresh time; it is set back an hour so that the source stays older
    // than its cache file.
    fs::last_write_time(dir.sub("city/tex/a.png"), old);
    auto second = TileData::LoadTexture(dir.wsub("city/tex/a.png"), false, &folders);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->format(), IImage::DXT1);

    // A newer source is converted and cached again.
    dir.write("city/tex/a.png", kTranslucentPng);
    // A full hour ahead of the cache file, because two writes in quick succession could end up
    // with equal times on a coarse file system clock.
    fs::last_write_time(dir.sub("city/tex/a.png"),
                        fs::last_write_time(cache) + std::chrono::hours(1));
    auto third = TileData::LoadTexture(dir.wsub("city/tex/a.png"), false, &folders);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->format(), IImage::RGBA);
    EXPECT_EQ(third->mipLevels(), 3u); // 4 x 4, 2 x 2, 1 x 1
    auto cached = TileData::LoadTexture(dir.wsub("city/tex/a.png"), true, &folders);
    ASSERT_TRUE(cached);
    // From the RGBA cache file, swapped for a BGRA device.
    EXPECT_EQ(cached->format(), IImage::BGRA);
    // The source pixel is red 200, green 100, blue 50, alpha 128. In BGRA order blue comes first,
    // so byte 0 is 50, byte 2 is 200 and byte 3 stays the alpha.
    const unsigned char* p = cached->lineData(0, 0);
    EXPECT_EQ(int(p[0]), 50);
    EXPECT_EQ(int(p[2]), 200);
    EXPECT_EQ(int(p[3]), 128);
}

// Covers an id that names a built-in effect, a file that cannot be decoded, and a missing file
// with no cache folders given. Each gives a null image.
TEST_F(TileResourceLoadingTest, BuiltInIdsAndUnreadableFilesLoadNothing) {
    EXPECT_FALSE(TileData::LoadTexture(orv::BuiltInStyles::WaterEffectID(), false, &folders));
    dir.write("city/bad.png", "garbage");
    EXPECT_FALSE(TileData::LoadTexture(dir.wsub("city/bad.png"), false, &folders));
    EXPECT_FALSE(TileData::LoadTexture(dir.wsub("city/missing.png"), false, nullptr));
}

// References come from tile files: one that climbs out of the city folder with ".." must
// neither be mapped to a cache file outside "RendererCache" nor write one there.
TEST_F(TileResourceLoadingTest, ReferencesNeverEscapeTheRendererCache) {
    dir.write("outside/x.png", kOpaquePng);
    // The folder has to exist, since a file system may walk through city/a before it takes the two
    // steps up and reaches outside/x.png.
    dir.mkdir("city/a");
    const std::wstring sneaky = dir.wsub("city/a/../../outside/x.png");
    auto image = TileData::LoadTexture(sneaky, false, &folders);
    ASSERT_TRUE(image); // the texture itself is still shown
    // These are the places a plain path mapping could end up: beside the source, or below
    // RendererCache with the dots collapsed or partly kept.
    EXPECT_FALSE(fs::exists(dir.sub("outside/x.dds")));
    EXPECT_FALSE(fs::exists(dir.sub("city/RendererCache/outside/x.dds")));
    EXPECT_FALSE(fs::exists(dir.sub("city/RendererCache/city/a")));
    EXPECT_FALSE(fs::exists(dir.sub("city/RendererCache/city/outside/x.dds")));
    // The same file under its true name outside every source folder: no cache file either.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        EXPECT_NE(e.path().extension(), ".dds") << e.path();
}

TEST_F(TileResourceLoadingTest, ResolveTexturesSkipsLoadedEntriesAndGoesOn) {
    dir.write("city/b.png", kTranslucentPng);
    // Without cache folders the image is loaded straight from the source.
    auto embedded = TileData::LoadTexture(dir.wsub("city/b.png"), false, nullptr);
    ASSERT_TRUE(embedded);
    orv::EffectDefinition material;
    // One slot for each case: image already present, file link only, nothing at all, and a name
    // known to the shared manager.
    material.textures.resize(4);
    material.textures[0].image = embedded;
    material.textures[1].fileLink = dir.wsub("city/b.png");
    // [2] has no reference
    material.textures[3].fileLink = L"shared";
    TileData::TextureManager shared;
    shared.add(L"shared", embedded, 1);
    TileData::ResolveTextures(material, false, &shared, nullptr);
    EXPECT_EQ(material.textures[0].image, embedded);
    ASSERT_TRUE(material.textures[1].image);
    // The file's alpha of 128 makes the texture translucent, and resolving records that in the
    // flag.
    EXPECT_TRUE(material.textures[1].alphaFlag);
    EXPECT_FALSE(material.textures[2].image);
    EXPECT_EQ(material.textures[3].image, embedded); // from the manager, not loaded
}

// A relative link is looked up in the folder pushed on the resolver, and the full path found
// replaces it in the material.
TEST_F(TileResourceLoadingTest, ResolveResourcesLeavesEmptyModelFilesAndTheResolver) {
    dir.write("city/t/c.png", kOpaquePng);
    TileData tile;
    orv::ModelData model;
    orv::EffectDefinition::Texture texture;
    texture.fileLink = L"c.png";
    model.material.textures.push_back(texture);
    tile.models.push_back(model);
    tile.instancedModels.emplace_back(); // empty model file: never loaded
    orv::PathResolver resolver;
    resolver.push(dir.wsub("city/t"));
    TileData::ResolveResources(tile, resolver, nullptr, false, nullptr, nullptr, &folders);
    EXPECT_EQ(tile.models[0].material.textures[0].fileLink, dir.wsub("city/t/c.png"));
    EXPECT_TRUE(tile.models[0].material.textures[0].image);
    EXPECT_FALSE(tile.instancedModels[0].model);
    // The caller's search path must come back as it was, with just the one folder pushed above.
    ASSERT_EQ(resolver.paths().size(), 1u);
}

} // namespace

} // namespace tile_resource_loading_test
