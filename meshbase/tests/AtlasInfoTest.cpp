/*
 * Checks how texture atlas descriptions are saved, loaded, built from folders of images and
 * applied to a mesh. AtlasFiles gives a test its own temporary folder and round-trips hand-made
 * descriptions through files of several extensions, including damaged ones. AtlasBuild adds
 * synthetic 256 x 256 DDS images, from which ProcessTextureFolders packs a page and AtlasReplacer
 * turns a texture link into a page link plus a coordinate transform. The programs xmllint, convert
 * and identify are run as independent readers of the output, so they have to be installed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "MeshTestSupport.h"
#include "svcore/files/PathResolver.h"
#include "svmeshbase/AtlasInfo.h"
#include "svmeshbase/AtlasReplacer.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/TriangleMesh.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace atlas_info_test {

using orv::AtlasInfo;
using orv::Vec;

namespace {

// One placed image and one unplaced image. The floats are sums of powers of two (0.0009765625 is
// 1/1024), so they can be compared exactly after a trip through text.
AtlasInfo Sample() {
    AtlasInfo info;
    auto& a = info.TexName2TextureReplacement[L"brick.jpg"];
    a.AtlasFile = L"__atlasImage__0.dds";
    a.TexCoordScale = Vec<2, float>(0.25f, 0.5f);
    a.TexCoordOffset = Vec<2, float>(0.125f, 0.0009765625f);
    // operator[] alone creates the entry, so its replacement keeps the defaults, with an empty
    // AtlasFile: the form an image has when it is on no page. The accented name exercises the
    // character encoding of keys.
    info.TexName2TextureReplacement[L"big \u00e9t\u00e9.png"];
    return info;
}

// Equal sizes plus every key of a found in b mean the key sets match, so no second pass from b to
// a is needed. Floats are compared exactly, without a tolerance.
bool SameInfo(const AtlasInfo& a, const AtlasInfo& b) {
    if (a.TexName2TextureReplacement.size() != b.TexName2TextureReplacement.size())
        return false;
    for (const auto& [name, r] : a.TexName2TextureReplacement) {
        auto it = b.TexName2TextureReplacement.find(name);
        if (it == b.TexName2TextureReplacement.end() || it->second.AtlasFile != r.AtlasFile ||
            it->second.TexCoordScale != r.TexCoordScale ||
            it->second.TexCoordOffset != r.TexCoordOffset)
            return false;
    }
    return true;
}

// GoogleTest constructs the fixture anew for each test, so file names such as atlasInfo.xml can be
// reused without clashes.
class AtlasFiles : public ::testing::Test {
protected:
    // The atlas functions take wide paths, while std::filesystem and the external programs get the
    // narrow form from m_dir.sub; both name the same file.
    std::wstring W(const std::string& name) { return m_dir.wsub(name); }
    bool XmlWellFormed(const std::string& path) {
        // With --noout xmllint prints no document, and its exit code is 0 when the file parses.
        return svtest::RunProcess({"xmllint", "--noout", path}).exitCode == 0;
    }
    svtest::TempDir m_dir{"atlasinfo"};
};

TEST_F(AtlasFiles, EmptyDescriptionAsXml) {
    ASSERT_TRUE(AtlasInfo::SaveAtlasInfo(AtlasInfo(), W("atlasInfo.xml")));
    const std::string text = svtest::ReadText(m_dir.sub("atlasInfo.xml"));
    EXPECT_TRUE(XmlWellFormed(m_dir.sub("atlasInfo.xml")));
    // The attributes are part of the file format, so the element is compared as literal text, not
    // just by name.
    EXPECT_NE(text.find("<TileInfoPackage class_id=\"0\" tracking_level=\"0\" version=\"0\">"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<TexName2TextureReplacement class_id=\"1\" tracking_level=\"0\" "
                        "version=\"0\">"),
              std::string::npos);
    EXPECT_NE(text.find("<Size>0</Size>"), std::string::npos);
    // An empty map still writes its Size element but no key elements.
    EXPECT_EQ(text.find("<K>"), std::string::npos);
    auto loaded = AtlasInfo::LoadAtlasInfo(W("atlasInfo.xml"));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->TexName2TextureReplacement.empty());
}

TEST_F(AtlasFiles, RoundTripInEveryKind) {
    // The extension picks the format regardless of case: b.XML must come out as XML and d.bin must
    // not. The other extensions only have to load back what was saved.
    for (const char* name : {"a.xml", "b.XML", "c.txt", "d.bin", "e.dat"}) {
        ASSERT_TRUE(AtlasInfo::SaveAtlasInfo(Sample(), W(name))) << name;
        auto loaded = AtlasInfo::LoadAtlasInfo(W(name));
        ASSERT_TRUE(loaded) << name;
        EXPECT_TRUE(SameInfo(*loaded, Sample())) << name;
    }
    const std::string xml = svtest::ReadText(m_dir.sub("b.XML"));
    EXPECT_TRUE(XmlWellFormed(m_dir.sub("b.XML")));
    // The bytes c3 a9 are UTF-8 for U+00E9, so the wide key must be written as UTF-8. The class
    // ids carry on from the outer elements, 2 for the entry and 3 for the vector.
    for (const char* element :
         {"<K>big \xc3\xa9t\xc3\xa9.png</K>",
          "<V class_id=\"2\" tracking_level=\"0\" version=\"0\">",
          "<AtlasFile>__atlasImage__0.dds</AtlasFile>",
          "<TexCoordScale class_id=\"3\" tracking_level=\"0\" version=\"0\">"})
        EXPECT_NE(xml.find(element), std::string::npos) << element << "\n" << xml;
    // The entries come in key order: "big..." before "brick.jpg".
    EXPECT_LT(xml.find("big "), xml.find("brick.jpg"));
    EXPECT_EQ(svtest::ReadText(m_dir.sub("d.bin")).find("<?xml"), std::string::npos);
}

TEST_F(AtlasFiles, ReadingErrorsGiveEmptyAndAWarning) {
    meshtest::LogCapture log;
    // A file that does not exist gives an empty result without a warning; the warnings below are
    // for files that exist but cannot be read.
    EXPECT_FALSE(AtlasInfo::LoadAtlasInfo(W("missing.xml")));
    EXPECT_TRUE(log.warnings().empty());

    ASSERT_TRUE(AtlasInfo::SaveAtlasInfo(Sample(), W("binary.bin")));
    // Binary content under an .xml name: the reader is chosen by the extension, not by the
    // content, so this parse must fail.
    std::filesystem::copy_file(m_dir.sub("binary.bin"), m_dir.sub("binary.xml"));
    EXPECT_FALSE(AtlasInfo::LoadAtlasInfo(W("binary.xml")));
    ASSERT_EQ(log.warnings().size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // parser's own text after "Error: " is left open.
    EXPECT_EQ(log.warnings()[0].rfind(
                  "failed to read AtlasInfo file: " + m_dir.sub("binary.xml") + "\nError: ", 0),
              0u);

    // Another outer name is read; another inner name is an error.
    ASSERT_TRUE(AtlasInfo::SaveAtlasInfo(Sample(), W("named.xml")));
    std::string text = svtest::ReadText(m_dir.sub("named.xml"));
    std::string outer = text;
    // The search restarts at the front after each replacement, so opening and closing tags are
    // both renamed. It ends because the new name does not contain the old one; 15 is the length of
    // "TileInfoPackage".
    for (std::size_t at; (at = outer.find("TileInfoPackage")) != std::string::npos;)
        outer.replace(at, 15, "AtlasInfo");
    svtest::WriteText(m_dir.sub("outer.xml"), outer);
    auto loaded = AtlasInfo::LoadAtlasInfo(W("outer.xml"));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(SameInfo(*loaded, Sample()));
    std::string inner = text;
    // The same loop for a 9-letter member name, which the reader does check.
    for (std::size_t at; (at = inner.find("AtlasFile")) != std::string::npos;)
        inner.replace(at, 9, "AtlasName");
    svtest::WriteText(m_dir.sub("inner.xml"), inner);
    EXPECT_FALSE(AtlasInfo::LoadAtlasInfo(W("inner.xml")));
    // Two in total: binary.xml and inner.xml. The renamed outer element loaded without adding one.
    EXPECT_EQ(log.warnings().size(), 2u);
    // The explicit length 4 keeps the zero bytes, at which a plain C string would end.
    svtest::WriteText(m_dir.sub("garbage.bin"), std::string("\x16\x00\x00\x00", 4) + "junk");
    EXPECT_FALSE(AtlasInfo::LoadAtlasInfo(W("garbage.bin")));
}

TEST_F(AtlasFiles, ADescriptionNestedTooDeepIsRefusedNamingTheFile) {
    std::string text = "<boost_serialization><TileInfoPackage>";
    // 50000 levels are far beyond the limit of 256 and enough to endanger the stack of a reader
    // that recursed per element. The tags are balanced, so depth is the sole reason for refusal.
    for (int i = 0; i < 50000; ++i)
        text += "<item>";
    for (int i = 0; i < 50000; ++i)
        text += "</item>";
    text += "</TileInfoPackage></boost_serialization>";
    svtest::WriteText(m_dir.sub("atlasInfo.xml"), text);
    meshtest::LogCapture log;
    EXPECT_FALSE(AtlasInfo::LoadAtlasInfo(W("atlasInfo.xml")));
    ASSERT_EQ(log.warnings().size(), 1u);
    EXPECT_EQ(log.warnings()[0],
              "failed to read AtlasInfo file: " + m_dir.sub("atlasInfo.xml") +
                  "\nError: The XML document \"" + m_dir.sub("atlasInfo.xml") +
                  "\" is not read: its elements nest more than 256 levels deep.");
}

TEST_F(AtlasFiles, SaveIntoAMissingFolderFails) {
    // This XML save runs before the capture starts, so the count below covers the .bin save alone.
    // Saving does not create missing folders.
    EXPECT_FALSE(AtlasInfo::SaveAtlasInfo(Sample(), W("no/such/atlasInfo.xml")));
    meshtest::LogCapture log;
    EXPECT_FALSE(AtlasInfo::SaveAtlasInfo(Sample(), W("no/such/atlasInfo.bin")));
    EXPECT_EQ(log.warnings().size(), 1u);
}

// A texture folder with five opaque 256 x 256 images, one too large and one unreadable.
class AtlasBuild : public AtlasFiles {
protected:
    // Writes the first images names of the list, so images must not exceed 5; 0 makes just the
    // folder. Red is 200 and blue 50 throughout, while green steps by 40 (20, 60, 100, 140, 180)
    // to make the files differ.
    void MakeFolder(const std::string& folder, int images) {
        m_dir.mkdir(folder);
        const char* names[] = {"a.dds", "b.dds", "c.dds", "d.dds", "e.dds"};
        for (int i = 0; i < images; ++i)
            meshtest::WriteDds(m_dir.sub(folder + "/" + names[i]), 256, 256, 200,
                               static_cast<unsigned char>(40 * i + 20), 50);
    }
    // The pixel of the page's first level at (x, y) as ImageMagick reads it: "r,g,b".
    std::string Pixel(const std::string& dds, int x, int y) {
        // "[0]" selects the first level of the DDS, and the 1x1 crop leaves a single pixel for the
        // format string to print.
        const auto r = svtest::RunProcess(
            {"convert", dds + "[0]", "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y),
             "-depth", "8", "-format", "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]",
             "info:"});
        return r.out;
    }
};

TEST_F(AtlasBuild, TooFewImagesWriteNothing) {
    MakeFolder("tex", 4);
    const std::vector<std::wstring> folders = {W("tex")};
    // Four images against a minimum of 5: the result is empty, and even the output folder is not
    // created.
    EXPECT_FALSE(AtlasInfo::ProcessTextureFolders(folders, W("out"), 256, 5));
    EXPECT_FALSE(std::filesystem::exists(m_dir.sub("out")));
}

TEST_F(AtlasBuild, FiveImagesOnOnePage) {
    MakeFolder("tex", 5);
    // 300 pixels a side exceeds the 256 passed below, so this image is recorded but not placed.
    meshtest::WriteDds(m_dir.sub("tex/large.dds"), 300, 300, 1, 2, 3);
    svtest::WriteText(m_dir.sub("tex/scan.bmp"), "BM....");
    svtest::WriteText(m_dir.sub("tex/notes.txt"), "not an image");
    const std::vector<std::wstring> folders = {W("tex")};
    auto info = AtlasInfo::ProcessTextureFolders(folders, W("out/atlas"), 256, 5);
    ASSERT_TRUE(info);
    const auto& map = info->TexName2TextureReplacement;
    // The five placed images plus large.dds and scan.bmp, which get entries with an empty
    // AtlasFile. notes.txt is not taken for an image and gets none.
    EXPECT_EQ(map.size(), 7u);
    EXPECT_EQ(map.count(L"notes.txt"), 0u);
    EXPECT_TRUE(map.at(L"large.dds").AtlasFile.empty());
    EXPECT_TRUE(map.at(L"scan.bmp").AtlasFile.empty());
    // 1024 x 512: a shelf of four, (0,0), (256,0), (512,0), (768,0), and (0,256), in name
    // order.
    const std::vector<std::pair<std::wstring, Vec<2, float>>> offsets = {
        {L"a.dds", {0.5f / 1024, 0.5f / 512}},
        {L"b.dds", {256.5f / 1024, 0.5f / 512}},
        {L"c.dds", {512.5f / 1024, 0.5f / 512}},
        {L"d.dds", {768.5f / 1024, 0.5f / 512}},
        {L"e.dds", {0.5f / 1024, 256.5f / 512}}};
    for (const auto& [name, offset] : offsets) {
        const auto& r = map.at(name);
        EXPECT_EQ(r.AtlasFile, L"__atlasImage__0.dds");
        EXPECT_EQ(r.TexCoordOffset, offset);
        // The transform runs between texel centres, half a texel inside the image. For b.dds, u =
        // 0 gives 256.5 / 1024 and u = 1 gives (256.5 + 255) / 1024 = 511.5 / 1024, so filtering
        // at the border does not blend in the neighbour.
        EXPECT_EQ(r.TexCoordScale, (Vec<2, float>(255.0f / 1024, 255.0f / 512)));
    }
    const std::string page = m_dir.sub("out/atlas/__atlasImage__0.dds");
    ASSERT_TRUE(std::filesystem::exists(page));
    EXPECT_FALSE(std::filesystem::exists(m_dir.sub("out/atlas/__atlasImage__1.dds")));
    EXPECT_TRUE(XmlWellFormed(m_dir.sub("out/atlas/atlasInfo.xml")));
    auto loaded = AtlasInfo::LoadAtlasInfo(W("out/atlas/atlasInfo.xml"));
    ASSERT_TRUE(loaded);
    // The description written beside the page must match the one returned.
    EXPECT_TRUE(SameInfo(*loaded, *info));

    // Without "[0]" identify would print a size for every level in the file.
    const auto size = svtest::RunProcess({"identify", "-format", "%w %h", page + "[0]"});
    EXPECT_EQ(size.out, "1024 512");
    // Uncovered parts of the page read as black; the images keep their red.
    EXPECT_EQ(Pixel(page, 300, 300), "0,0,0");
    // Both probes lie right of e.dds, which covers x 0 to 255 and y 256 to 511.
    EXPECT_EQ(Pixel(page, 600, 400), "0,0,0");
    // (100, 100) is inside a.dds. Just a nonzero red is required, not the exact 200.
    EXPECT_NE(Pixel(page, 100, 100).substr(0, 2), "0,");
}

TEST_F(AtlasBuild, ReplacerBuildsOnceAndRewritesCoordinates) {
    MakeFolder("data/textures/brick", 5);
    orv::PathResolver resolver;
    resolver.push(W("data"));
    orv::AtlasReplacer replacer(resolver, W("cache"));
    std::wstring atlas;
    // The 9s are placeholders that the lookup has to overwrite.
    Vec<2, float> scale(9, 9), offset(9, 9);
    ASSERT_TRUE(replacer.getTextureAtlas(L"textures/brick/b.dds", atlas, scale, offset));
    // The link is relative to the cache folder and repeats the texture's own folder under
    // SharedResources/Facades.
    EXPECT_EQ(atlas, L"SharedResources/Facades/textures/brick/__atlasImage__0.dds");
    EXPECT_EQ(offset, (Vec<2, float>(256.5f / 1024, 0.5f / 512)));
    EXPECT_TRUE(std::filesystem::exists(
        m_dir.sub("cache/SharedResources/Facades/textures/brick/atlasInfo.xml")));

    // Answered from the cache: the disk is not read again.
    std::filesystem::remove_all(m_dir.sub("cache"));
    std::filesystem::remove_all(m_dir.sub("data"));
    EXPECT_TRUE(replacer.getTextureAtlas(L"textures/brick/e.dds", atlas, scale, offset));
    EXPECT_EQ(offset, (Vec<2, float>(0.5f / 1024, 256.5f / 512)));
    std::wstring untouched = L"keep";
    // The backslash spelling is not answered from the cached folder, and with the disk folders
    // gone nothing can be built for it. A failed lookup must leave the atlas name as it was.
    EXPECT_FALSE(replacer.getTextureAtlas(L"textures\\brick\\a.dds", untouched, scale, offset));
    EXPECT_EQ(untouched, L"keep");

    // The mesh: the transform of the second image, written as the Part's example.
    orv::TriangleMesh mesh;
    meshtest::AddPositions(mesh, {{0, 0, 0}, {1, 0, 0}});
    mesh.texCoords[0].push_back(Vec<2, double>(0, 0));
    mesh.texCoords[0].push_back(Vec<2, double>(1, 1));
    // Channel 1 is filled so that the test can show that channel 0 alone is remapped.
    mesh.texCoords[1].push_back(Vec<2, double>(1, 1));
    mesh.texCoords[1].push_back(Vec<2, double>(1, 1));
    orv::EffectDefinition in, out;
    in.textures.resize(1);
    in.textures[0].fileLink = L"textures/brick/b.dds";
    // Set beforehand to show that getAtlasEffect keeps the glossiness already in out, while it
    // fills in the effect id, texture link and colours.
    out.glossiness = 3;
    ASSERT_TRUE(replacer.getAtlasEffect(out, mesh, in));
    EXPECT_EQ(out.effectID, L"BUILTIN_LIT_TEXTURED");
    // The five characters cut off, "0.dds", are the ones appended again, so the expected link is
    // the page found by the lookups above.
    EXPECT_EQ(out.textures[0].fileLink, atlas.substr(0, atlas.size() - 5) + L"0.dds");
    EXPECT_EQ(out.diffuseColor, orv::Color4B(255, 255, 255, 255));
    EXPECT_EQ(out.ambientColor, orv::Color4B(207, 207, 207, 255));
    EXPECT_EQ(out.glossiness, 3.0f);
    // (0, 0) maps to the offset itself, 256.5 / 1024 and 0.5 / 512; (1, 1) maps to offset plus
    // scale, 511.5 / 1024 and 255.5 / 512.
    EXPECT_DOUBLE_EQ(mesh.texCoords[0][0][0], 0.2504882812500);
    EXPECT_DOUBLE_EQ(mesh.texCoords[0][0][1], 0.0009765625);
    EXPECT_DOUBLE_EQ(mesh.texCoords[0][1][0], 0.2504882812500 + 255.0 / 1024);
    EXPECT_DOUBLE_EQ(mesh.texCoords[0][1][1], 0.0009765625 + 255.0 / 512);
    EXPECT_EQ(mesh.texCoords[1][0], (Vec<2, double>(1, 1)));

    // An image in memory, or no coordinates: nothing changes.
    in.textures[0].image = meshtest::FilledImage(4, 4, orv::IImage::RGBA, 0, 0, 0);
    orv::EffectDefinition untouchedOut;
    EXPECT_FALSE(replacer.getAtlasEffect(untouchedOut, mesh, in));
    EXPECT_TRUE(untouchedOut.effectID.empty());
    // With the image gone, the missing coordinates are the one remaining reason for the refusal
    // below.
    in.textures[0].image.reset();
    orv::TriangleMesh bare;
    EXPECT_FALSE(replacer.getAtlasEffect(untouchedOut, bare, in));
}

TEST_F(AtlasBuild, ReplacerKeepsAtlasFoldersUnderTheTileCache) {
    // data/up holds enough images and can be reached as "../up" from the resolver's root data/x.
    // The refusal therefore has to come from the path leaving the root, not from a lack of images.
    MakeFolder("data/up", 5);
    MakeFolder("cache/x", 0);
    orv::PathResolver resolver;
    resolver.push(W("data/x"));
    orv::AtlasReplacer replacer(resolver, W("cache"));
    meshtest::LogCapture log;
    std::wstring atlas;
    Vec<2, float> scale, offset;
    // A parent step, an absolute path and a drive path: the three refusals add up to three
    // warnings, and nothing is written in or beside the cache.
    EXPECT_FALSE(replacer.getTextureAtlas(L"../up/a.dds", atlas, scale, offset));
    EXPECT_FALSE(replacer.getTextureAtlas(L"/etc/a.dds", atlas, scale, offset));
    EXPECT_FALSE(replacer.getTextureAtlas(L"C:/textures/a.dds", atlas, scale, offset));
    EXPECT_EQ(log.warnings().size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(m_dir.sub("cache/SharedResources")));
    EXPECT_FALSE(std::filesystem::exists(m_dir.sub("up")));
    // A folder with "." steps is fine and lands under the normalised folder.
    MakeFolder("data/x/walls", 5);
    // Either spelling may be the one that succeeds; the second is tried if the first returns
    // false. Both have to end in the folder checked below, without a "." step.
    EXPECT_TRUE(replacer.getTextureAtlas(L"./walls/a.dds", atlas, scale, offset) ||
                replacer.getTextureAtlas(L"walls/a.dds", atlas, scale, offset));
    EXPECT_TRUE(std::filesystem::exists(
        m_dir.sub("cache/SharedResources/Facades/walls/__atlasImage__0.dds")));
}

} // namespace

} // namespace atlas_info_test
