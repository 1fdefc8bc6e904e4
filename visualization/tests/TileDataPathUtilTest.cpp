/*
 * Checks how file references inside tile and model data are rewritten in both directions: names
 * resolved to files in a set of folders, and full paths turned back into relative ones. The
 * references are effect ids, texture links and the files of instanced models; a walk hands them by
 * reference to a visitor, which changes them in place. Recorder exposes the walk itself, and
 * ReversePathResolver is used as such a visitor too. Folders builds a temporary tree on disk and
 * lists its folders from general to specific, the order both directions are given.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "svcore/files/PathResolver.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/TileCacheRenderer/IO/TileDataPathUtil.h"

namespace tile_data_path_util_test {

using orv::BuiltInStyles;
using orv::ModelData;
using orv::ReversePathResolver;
using orv::TileData;
using orv::TileDataPathUtil;
using Strings = std::vector<std::string>;

namespace {

orv::EffectDefinition::Texture Texture(const std::wstring& reference) {
    orv::EffectDefinition::Texture t;
    t.fileLink = reference;
    return t;
}

ModelData Model(const std::wstring& effect, const std::vector<std::wstring>& textures) {
    ModelData m;
    m.material.effectID = effect;
    for (const auto& t : textures)
        m.material.textures.push_back(Texture(t));
    return m;
}

orv::InstancedModel Placed(const std::wstring& file) {
    orv::InstancedModel p;
    p.modelFile = file;
    return p;
}

// Records what it is shown and marks it.
class Recorder : public TileDataPathUtil::IPathVisitor {
public:
    // The text is stored before the star is added, so seen keeps the original while the star ends
    // up in the tile and shows that a visitor writes through the reference.
    void visit(std::wstring& path) override {
        seen.push_back(path);
        path += L"*";
    }
    std::vector<std::wstring> seen;
};

// The folders a tile source searches, from the least to the most specific.
struct Folders {
    // Must stay the first member: members are initialised in the order of declaration, and the
    // paths below are built from it.
    svtest::TempDir dir{"svvisual-paths"};
    std::wstring resources = dir.wsub("res");
    std::wstring assets = dir.wsub("res/assets");
    std::wstring city = dir.wsub("city");
    std::wstring cache = dir.wsub("city/TileCache");
    std::wstring tile = dir.wsub("city/TileCache/1/2");

    Folders() {
        // roof.png exists in both the cache root and the tile folder, so a lookup shows which
        // folder wins. The tree is found from the city folder only with its "models/" prefix.
        for (const char* f : {"res/effect.fx", "res/assets/bark.png", "city/TileCache/roof.png",
                              "city/TileCache/1/2/roof.png", "city/models/tree.sff"})
            dir.write(f, "x");
    }
    std::vector<std::wstring> list() const { return {resources, assets, city, cache, tile}; }
    // Folders are pushed in list order, so the tile folder comes last, and the last one pushed is
    // preferred in the lookup.
    orv::PathResolver resolver() const {
        orv::PathResolver r;
        for (const auto& f : list())
            r.push(f);
        return r;
    }
};

} // namespace

TEST(TileDataPathUtil, VisitsReferencesInOrderSkippingBuiltIns) {
    TileData tile;
    // The second record uses built-in ids in both places: as an effect it is skipped, as a texture
    // link it is visited like a file name.
    tile.models = {Model(L"effect.fx", {L"a.png", L"b.png"}),
                   Model(BuiltInStyles::LitTexturedID(), {BuiltInStyles::UnlitTexturedID()})};
    // The two built-in model ids are treated differently: InstanceModelID is skipped, HideModelID
    // is shown to the visitor.
    tile.instancedModels = {Placed(L"tree.sff"), Placed(BuiltInStyles::InstanceModelID()),
                            Placed(BuiltInStyles::HideModelID())};
    Recorder recorder;
    TileDataPathUtil::VisitTilePaths(tile, recorder);
    EXPECT_EQ(recorder.seen, (std::vector<std::wstring>{
                                 L"effect.fx", L"a.png", L"b.png", BuiltInStyles::UnlitTexturedID(),
                                 L"tree.sff", BuiltInStyles::HideModelID()}));
    EXPECT_EQ(tile.models[0].material.effectID, L"effect.fx*");
    EXPECT_EQ(tile.models[1].material.effectID, BuiltInStyles::LitTexturedID());
    EXPECT_EQ(tile.instancedModels[1].modelFile, BuiltInStyles::InstanceModelID());
}

TEST(TileDataPathUtil, ResolvesAgainstTheMostSpecificFolder) {
    svtest::LogCapture log;
    Folders f;
    TileData tile;
    // The links cover a name found in two folders, one found in a single folder, a missing one, a
    // repeat, a built-in id and an empty string.
    tile.models = {Model(L"effect.fx", {L"roof.png", L"bark.png", L"missing.png", L"roof.png",
                                        BuiltInStyles::LitTexturedID(), L""}),
                   Model(BuiltInStyles::LitTexturedID(),
                         {L"missing.png", L"TileCache/./roof.png", L"/elsewhere//x.png"})};
    tile.instancedModels = {Placed(L"models/tree.sff"), Placed(BuiltInStyles::InstanceModelID())};
    TileDataPathUtil::ResolveTilePaths(tile, f.resolver());

    const auto& t0 = tile.models[0].material.textures;
    EXPECT_EQ(tile.models[0].material.effectID, f.resources + L"/effect.fx");
    EXPECT_EQ(t0[0].fileLink, f.tile + L"/roof.png"); // the tile folder wins over the root
    EXPECT_EQ(t0[1].fileLink, f.assets + L"/bark.png");
    // A name that matches no file keeps its text.
    EXPECT_EQ(t0[2].fileLink, L"missing.png");
    EXPECT_EQ(t0[3].fileLink, f.tile + L"/roof.png");
    EXPECT_EQ(t0[4].fileLink, BuiltInStyles::LitTexturedID());
    // An empty link stays empty, and the list of warnings below has no entry for it.
    EXPECT_EQ(t0[5].fileLink, L"");
    const auto& t1 = tile.models[1].material.textures;
    EXPECT_EQ(tile.models[1].material.effectID, BuiltInStyles::LitTexturedID());
    EXPECT_EQ(t1[0].fileLink, L"missing.png");
    // The "TileCache/" prefix matches from the city folder, so this is the roof of the cache root
    // and not the tile's own. The "." segment is gone from the result.
    EXPECT_EQ(t1[1].fileLink, f.cache + L"/roof.png");
    EXPECT_EQ(t1[2].fileLink, L""); // absolute outside the folders: dropped
    // The tree is found from the city folder, where "models/tree.sff" exists; no more specific
    // folder contains that relative path.
    EXPECT_EQ(tile.instancedModels[0].modelFile, f.city + L"/models/tree.sff");
    EXPECT_EQ(tile.instancedModels[1].modelFile, BuiltInStyles::InstanceModelID());

    // Each unresolvable reference is reported once; a built-in id as a texture is one.
    EXPECT_EQ(log.warnings(), (Strings{"Could not resolve path of missing.png.",
                                       "Could not resolve path of BUILTIN_LIT_TEXTURED."}));
    // An absolute path outside the folders is logged as an error, while a relative name that is
    // not found gives a warning.
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find("/elsewhere//x.png"), std::string::npos);
}

TEST(TileDataPathUtil, ResolvesSharedModels) {
    svtest::LogCapture log;
    Folders f;
    orv::SharedModelData model;
    // bark.png is used by both records, so the second use must resolve just like the first. The
    // empty effect id must stay empty and cause no warning.
    model.models = {Model(L"effect.fx", {L"bark.png"}), Model(L"", {L"bark.png", L"gone.png"})};
    TileDataPathUtil::ResolveModelPaths(model, f.resolver());
    EXPECT_EQ(model.models[0].material.effectID, f.resources + L"/effect.fx");
    EXPECT_EQ(model.models[0].material.textures[0].fileLink, f.assets + L"/bark.png");
    EXPECT_EQ(model.models[1].material.effectID, L"");
    EXPECT_EQ(model.models[1].material.textures[0].fileLink, f.assets + L"/bark.png");
    EXPECT_EQ(model.models[1].material.textures[1].fileLink, L"gone.png");
    EXPECT_EQ(log.warnings(), Strings{"Could not resolve path of gone.png."});
}

TEST(ReversePathResolver, MakesReferencesRelativeToTheMostSpecificFolder) {
    svtest::LogCapture log;
    Folders f;
    TileData tile;
    // Some of these files do not exist on disk, such as "1/20/a.png" in the cache: the reverse
    // direction compares path text with the folders and still shortens them.
    tile.models = {Model(f.resources + L"/effect.fx",
                         {f.tile + L"/roof.png", f.cache + L"/roof.png", f.assets + L"/bark.png",
                          f.cache + L"/1/20/a.png", f.city + L"/tilecache/x.png", L"relative/a.png",
                          L"/elsewhere/x.png", L"/elsewhere/x.png", f.tile})};
    // The detour through ".." has to be removed before the folder is cut off, which leaves
    // "models/tree.sff".
    tile.instancedModels = {Placed(f.city + L"/models/../models/tree.sff")};
    // Takes the same general-to-specific list as the resolver, so the longest fitting folder is
    // the one cut off.
    ReversePathResolver reverse(f.list());
    TileDataPathUtil::VisitTilePaths(tile, reverse);

    const auto& t = tile.models[0].material.textures;
    EXPECT_EQ(tile.models[0].material.effectID, L"effect.fx");
    EXPECT_EQ(t[0].fileLink, L"roof.png"); // under the tile folder, though also under the root
    // This roof lies directly in the cache root, outside the tile folder, so the cache root is the
    // most specific folder that fits.
    EXPECT_EQ(t[1].fileLink, L"roof.png");
    EXPECT_EQ(t[2].fileLink, L"bark.png");
    // Whole folder names: ".../1/20" is not inside ".../1/2".
    EXPECT_EQ(t[3].fileLink, L"1/20/a.png");
    // Names differ by case on this file system: not inside the tile cache root.
    EXPECT_EQ(t[4].fileLink, L"tilecache/x.png");
    // A reference that is already relative passes unchanged and is not reported.
    EXPECT_EQ(t[5].fileLink, L"relative/a.png");
    // With no folder to cut off, the outside path is kept, unlike in resolving, where it is
    // dropped.
    EXPECT_EQ(t[6].fileLink, L"/elsewhere/x.png");
    EXPECT_EQ(t[7].fileLink, L"/elsewhere/x.png");
    // A folder itself has no name inside the folder: it lies inside its parent.
    EXPECT_EQ(t[8].fileLink, L"1/2");
    EXPECT_EQ(tile.instancedModels[0].modelFile, L"models/tree.sff");

    // Only the outside path is reported, and once.
    EXPECT_EQ(log.warnings(), Strings{"TileData contains absolute path that matches none of the "
                                      "allowed search folders and cannot be written as relative "
                                      "one"});
}

} // namespace tile_data_path_util_test
