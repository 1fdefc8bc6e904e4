// The styles folder shipped with the program: every file is valid against the shipped schemas,
// every style the program's rules and examples name is in it, and the manager writes it back
// unchanged and valid.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "svtest/Process.h"
#include "svtest/TempDir.h"
#include "townweave/TownweaveGenerator.h"
#include "townweave/styles/CatalogueManager.h"

namespace {

using namespace Townweave::APIStyles;
using Townweave::CatalogueManager;

// Checks the shipped styles folder in two passes. The first hands the XML files straight to
// xmllint. The second copies the folder into a temporary city, loads that copy through
// CatalogueManager, resolves references by kind, saves the catalogues back and compares the result
// with the originals. Loading has to succeed before anything is resolved, and the saves have to
// come before the comparison, since the comparison reads what they left in the temporary folder.
const std::string kShipped = SV_TOWNWEAVE_RESOURCES "/styles";

std::vector<std::string> CatalogueFilesUnder(const std::string& folder) {
    std::vector<std::string> files;
    // The exclusion looks only at the immediate parent folder, so a file in a subfolder of
    // draw_tools would still be listed. The collection file is left out because it is validated
    // against a different schema.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        // The draw-tool definitions follow a schema of their own (checked where they are read).
        if (e.is_regular_file() && e.path().extension() == ".xml" &&
            e.path().filename() != "CatalogCollection.xml" &&
            e.path().parent_path().filename() != "draw_tools")
            files.push_back(e.path().string());
    // Directory iteration has no specified order; sorting keeps the xmllint arguments and the
    // order of failures the same on every machine.
    std::sort(files.begin(), files.end());
    return files;
}

// xmllint over files against a schema, as a child with an argument vector.
void ExpectValid(const std::string& schema, const std::vector<std::string>& files) {
    // An empty list would prove nothing about the files, so it counts as a failure. The assertion
    // leaves only this helper; the calling test carries on.
    ASSERT_FALSE(files.empty());
    std::vector<std::string> args = {"xmllint", "--noout", "--schema", schema};
    args.insert(args.end(), files.begin(), files.end());
    const svtest::ProcessResult r =
        svtest::RunProcess(args, svtest::ProcessOptions().QuietStderr());
    // One exit code stands for the whole batch, so the message can name the schema but not the
    // file that was refused.
    EXPECT_EQ(r.exitCode, 0) << "xmllint refused a file against " << schema;
}

void CopyTree(const std::string& from, const std::string& to) {
    // The target has to exist first: copying a directory onto an existing one puts the contents
    // directly into it. A copy error throws and fails the test.
    std::filesystem::create_directories(to);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

TEST(ShippedStyles, EveryFileIsValid) {
    ExpectValid(kShipped + "/catalog.xsd", CatalogueFilesUnder(kShipped));
    ExpectValid(kShipped + "/collection.xsd", {kShipped + "/CatalogCollection.xml"});
}

TEST(ShippedStyles, LoadsCompletelyAndEveryNamedStyleResolves) {
    svtest::TempDir dir("shipped-styles");
    // The folder must sit below the same town.files that is set as the city path, otherwise the
    // manager would not work on this copy.
    CopyTree(kShipped, dir.sub("town.files/styles"));
    Townweave::TownweaveGenerator::Settings settings;
    settings.setCityPath(dir.wsub("town.files/"));
    CatalogueManager manager;
    manager.load(settings, false);
    ASSERT_TRUE(manager.loaded);

    // At least one catalogue of every kind.
    ForEachStyleType([&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        // The tag only carries the style type; its pointer is stripped to get T and is not
        // dereferenced.
        EXPECT_FALSE(manager.catalogs<T>().empty()) << T::GetTypeDisplayName();
    });

    // The style references the program's rules, scripts and examples name, by kind.
    const std::vector<const wchar_t*> materials = {L"Bikepaths:p_bikelane01_2-1",
                                                   L"Colors:Gray40",
                                                   L"Colors:Gray60",
                                                   L"Land_Cover:Mat_BorderStone",
                                                   L"Land_Cover:Mat_Grass_01",
                                                   L"Land_Cover:Mat_Grass_05",
                                                   L"Land_Cover:Mat_Ground_06",
                                                   L"Mat_Cat_1:Mat_Asphalt3",
                                                   L"Mat_Cat_1:Red",
                                                   L"Roadways:Mat_Asphalt",
                                                   L"Water:BUILTIN_WATER_SHADER",
                                                   L"Water:Mat_WaterShore"};
    // Each reference has the form catalogue id, colon, style id. A style renamed or removed in the
    // shipped folder shows up here as a null result.
    const std::vector<const wchar_t*> roads = {
        L"DefaultStreetStyles:Street0",         L"Deutschland:Autobahn",
        L"Deutschland:Bundesstrassen",          L"Deutschland:Hauptstrassen",
        L"Deutschland:Nebenstrassen_Klasse_03", L"Deutschland:Nebenstrassen_Klasse_04",
        L"Deutschland:Nebenstrassen_Klasse_05", L"Deutschland:Nebenstrassen_Klasse_06",
        L"Deutschland:Nebenstrassen_Klasse_07"};
    const std::vector<const wchar_t*> models = {L"City_Furniture:Bike_Stand_Bar",
                                                L"Vegetation_3D_Models:Hedge_Large",
                                                L"Vegetation_3D_Models:Tree_Platanus_acerifolia"};
    const std::vector<const wchar_t*> facades = {
        L"brick_facades:Achilles",         L"brick_facades:Adrenazon",
        L"brick_facades:Alcibiades",       L"brick_facades:Conan",
        L"brick_facades:Tybalt",           L"concrete_glass_facades:Apemantus",
        L"concrete_glass_facades:Ezra",    L"concrete_glass_facades:Hamlet",
        L"concrete_glass_facades:Haran",   L"marble_stone_facades:Abigail",
        L"marble_stone_facades:Antigonis", L"marble_stone_facades:Boomslang",
        L"marble_stone_facades:Cloe",      L"marble_stone_facades:David",
        L"marble_stone_facades:Dromia",    L"marble_stone_facades:Jemina",
        L"metal_glass_facades:Lear"};
    // A failure prints the length of the reference, not its text. Lengths can coincide:
    // Colors:Gray40 and Colors:Gray60 both give 13.
    for (const wchar_t* ref : materials)
        EXPECT_NE(manager.resolveMaterialID(ref), nullptr) << std::wstring(ref).size();
    for (const wchar_t* ref : roads)
        EXPECT_NE(manager.resolveStreetStyleID(ref), nullptr) << std::wstring(ref).size();
    for (const wchar_t* ref : models)
        EXPECT_NE(manager.resolveInstancedModelStyleID(ref), nullptr) << std::wstring(ref).size();
    for (const wchar_t* ref : facades)
        EXPECT_NE(manager.resolveFacadeStyleID(ref), nullptr) << std::wstring(ref).size();
    EXPECT_NE(manager.resolveWaterAreaStyleID(L"WaterAreaStyles:SplinedWater"), nullptr);

    // Style references inside the shipped styles resolve too.
    for (const StyleCatalog<StreetStyle>* c : manager.streetCatalogs) {
        for (const auto& s : c->styles) {
            // A style without a material parameter yields a null pointer here and is skipped; only
            // a material that is given must resolve.
            if (const StyleParameter* p = s.second->parameter(L"material")) {
                EXPECT_NE(manager.resolveMaterialID(p->value), nullptr);
            }
        }
    }

    // Saved back: unchanged, and what is written (an odd catalogue included) is valid.
    ForEachStyleType([&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        for (const StyleCatalog<T>* c : manager.catalogs<T>())
            EXPECT_TRUE(manager.saveCatalog(c));
    });
    // Quotes, angle brackets, an ampersand and control characters all need escaping in XML. A
    // parser also normalises raw line ends, so the carriage return survives the round trip only if
    // it is written as a character reference.
    auto* odd = new StyleCatalog<Material>(L"Odd \"<&>\"", L"Tab\there\nand line\r");
    auto* style = new Material(L"s\u00e9", L"\U0001F600 \u00fc");
    // A very small number tests that the text produced by FormatReal is also accepted by the
    // schema.
    style->setParameter(L"z\u00e4", StyleParameter::Real, StyleParameter::FormatReal(1e-7));
    style->setParameter(L"a", StyleParameter::Boolean, L"true");
    // The key is spelled out by hand because the style gets its catalogue id only on the next
    // line. It must equal the catalogue id, a colon and the style id.
    odd->styles.emplace(L"Odd \"<&>\":s\u00e9", style);
    style->setCatID(odd->id);
    ASSERT_TRUE(manager.addCatalog(L"odd/Odd.xml", odd));
    EXPECT_TRUE(manager.saveCatalog(odd));
    EXPECT_TRUE(manager.saveCatalogPathCollection());
    // The loop walks the shipped folder, so the added odd catalogue is not compared. Neither is
    // the collection file, which the listing leaves out.
    for (const std::string& file : CatalogueFilesUnder(kShipped)) {
        // Cuts off the folder and the slash after it, so a file a/B.xml below the shipped folder
        // is looked up as a/B.xml in the copy.
        const std::string relative = file.substr(kShipped.size() + 1);
        EXPECT_EQ(svtest::ReadText(dir.sub("town.files/styles/" + relative)),
                  svtest::ReadText(file))
            << relative;
    }
    const std::string written = dir.sub("town.files/styles");
    // Lists the written folder this time, which brings the odd catalogue into the validation.
    ExpectValid(kShipped + "/catalog.xsd", CatalogueFilesUnder(written));
    ExpectValid(kShipped + "/collection.xsd", {written + "/CatalogCollection.xml"});

    // Reads the file into a separate object, so the checks below compare what was stored on disk
    // with the objects in memory. The caller owns the returned catalogue.
    std::unique_ptr<StyleCatalog<Material>> back(
        CatalogueManager::loadSingleCatalog<Material>(dir.wsub("town.files/styles/odd/Odd.xml")));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, odd->id);
    EXPECT_EQ(back->name, odd->name);
    // Must stop the test on a wrong count, because the next lines dereference the first entry.
    ASSERT_EQ(back->styles.size(), 1u);
    EXPECT_EQ(back->styles.begin()->second->name, style->name);
    EXPECT_EQ(back->styles.begin()->second->parameters(), style->parameters());
}

} // namespace
