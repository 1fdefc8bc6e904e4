// The catalogue manager over catalogue files in a temporary model folder.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"
#include "townweave/TownweaveGenerator.h"
#include "townweave/styles/CatalogueManager.h"

namespace {

using namespace Townweave::APIStyles;
using Townweave::CatalogueManager;
using Townweave::TownweaveGenerator;

const char* const kCollection = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<collection version=\"1\">\n"
                                "  <catalog type=\"Road\" path=\"roads/Deutschland.xml\"/>\n"
                                "  <catalog type=\"Material\" path=\"Colors.xml\"/>\n"
                                "  <catalog type=\"Barrier\" path=\"Broken.xml\"/>\n"
                                "</collection>\n";

// Written as the manager writes: parameters by name, references for markup and line ends,
// shortest real numbers.
const char* const kRoads =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<catalog version=\"1\" type=\"Road\" id=\"Deutschland\" name=\"Stra\xc3\x9f"
    "en &amp; Wege\">\n"
    "  <style id=\"Autobahn\" name=\"Autobahn\">\n"
    "    <param name=\"future.knob\" type=\"text\" value=\"a&#10;b &lt;c&gt; &quot;d&quot;\"/>\n"
    "    <param name=\"lanes\" type=\"integer\" value=\"6\"/>\n"
    "    <param name=\"material\" type=\"styleref\" value=\"Roadways:Mat_Asphalt\"/>\n"
    "    <param name=\"width\" type=\"real\" value=\"12.5\"/>\n"
    "  </style>\n"
    "  <style id=\"Hauptstrassen\" name=\"Hauptstra\xc3\x9f"
    "en\"/>\n"
    "</catalog>\n";

const char* const kColors =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<catalog version=\"1\" type=\"Material\" id=\"Colors\" name=\"Colors\">\n"
    "  <style id=\"Gray40\" name=\"Gray 40\">\n"
    "    <param name=\"diffuse\" type=\"color\" value=\"#666666\"/>\n"
    "  </style>\n"
    "</catalog>\n";

// A catalogue left in the middle of a git merge.
const char* const kConflicted =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<catalog version=\"1\" type=\"Barrier\" id=\"Fences\" name=\"Fences\">\n"
    "<<<<<<< HEAD\n"
    "  <style id=\"Low\" name=\"Low fence\"/>\n"
    "=======\n"
    "  <style id=\"Low\" name=\"Lower fence\"/>\n"
    ">>>>>>> theirs\n"
    "</catalog>\n";

class CatalogueManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("town.files/styles/CatalogCollection.xml", kCollection);
        dir.write("town.files/styles/roads/Deutschland.xml", kRoads);
        dir.write("town.files/styles/Colors.xml", kColors);
        dir.write("town.files/styles/Broken.xml", kConflicted);
        settings.setCityPath(dir.wsub("town.files/"));
        settings.setResourcePath(dir.wsub("resources/"));
    }
    std::string styles(const std::string& name) const {
        return dir.sub("town.files/styles/" + name);
    }

    svtest::TempDir dir{"catalogues"};
    TownweaveGenerator::Settings settings;
};

TEST_F(CatalogueManagerTest, LoadThenSaveIsByteIdentical) {
    CatalogueManager manager;
    manager.load(settings, false);
    ASSERT_TRUE(manager.loaded);
    EXPECT_EQ(manager.getCatalogueBasePath(), dir.wsub("town.files/styles/"));
    EXPECT_EQ(manager.getCatalogueCollectionFilePath(),
              dir.wsub("town.files/styles/CatalogCollection.xml"));
    EXPECT_EQ(manager.settings.getCityPath(), dir.wsub("town.files/"));
    ASSERT_EQ(manager.streetCatalogs.size(), 1u);
    ASSERT_EQ(manager.materialCatalogs.size(), 1u);
    const StreetStyle* autobahn = manager.resolveStreetStyleID(L"Deutschland:Autobahn");
    ASSERT_NE(autobahn, nullptr);
    ASSERT_NE(autobahn->parameter(L"future.knob"), nullptr);
    EXPECT_EQ(autobahn->parameter(L"future.knob")->value, L"a\nb <c> \"d\"");
    EXPECT_EQ(manager.streetCatalogs[0]->name, L"Stra\u00dfen & Wege");

    EXPECT_TRUE(manager.saveCatalog(manager.streetCatalogs[0]));
    EXPECT_TRUE(manager.saveCatalog(manager.materialCatalogs[0]));
    EXPECT_TRUE(manager.saveCatalogPathCollection());
    EXPECT_EQ(svtest::ReadText(styles("roads/Deutschland.xml")), kRoads);
    EXPECT_EQ(svtest::ReadText(styles("Colors.xml")), kColors);
    EXPECT_EQ(svtest::ReadText(styles("CatalogCollection.xml")), kCollection);
}

TEST_F(CatalogueManagerTest, ConflictedFileIsSkippedAndSurvivesACollectionSave) {
    svtest::LogCapture log;
    CatalogueManager manager;
    manager.load(settings, true);
    EXPECT_TRUE(manager.loaded);
    EXPECT_TRUE(manager.barrierCatalogs.empty());
    const std::vector<std::string> warnings = log.warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Broken.xml"), std::string::npos);

    // A catalogue whose file holds another kind than its entry says is skipped the same way.
    dir.write(
        "town.files/styles/Colors.xml",
        std::string(kColors).replace(std::string(kColors).find("\"Material\""), 10, "\"Railway\""));
    manager.load(settings, true);
    EXPECT_TRUE(manager.materialCatalogs.empty());
    EXPECT_TRUE(manager.railwayCatalogs.empty());
    EXPECT_EQ(log.warnings().size(), 3u);

    EXPECT_TRUE(manager.saveCatalogPathCollection());
    EXPECT_EQ(svtest::ReadText(styles("CatalogCollection.xml")), kCollection);
    EXPECT_EQ(svtest::ReadText(styles("Broken.xml")), kConflicted);
}

// A received model whose styles folder holds a link out of it: a save writes nothing through
// it, and the file outside stays the very file it was.
TEST_F(CatalogueManagerTest, SavesNeverGoThroughALinkInTheStylesFolder) {
    dir.write("outside/Deutschland.xml", kRoads);
    std::filesystem::remove_all(styles("roads"));
    std::filesystem::create_directory_symlink(dir.sub("outside"), styles("roads"));
    struct stat before {};
    ASSERT_EQ(::stat(dir.sub("outside/Deutschland.xml").c_str(), &before), 0);
    CatalogueManager manager;
    manager.load(settings, false);
    ASSERT_EQ(manager.streetCatalogs.size(), 1u);
    svtest::LogCapture log;
    EXPECT_FALSE(manager.saveCatalog(manager.streetCatalogs[0]));
    ASSERT_FALSE(log.errors().empty());
    EXPECT_NE(log.errors().back().find("\"roads\" is a symbolic link"), std::string::npos)
        << log.errors().back();
    struct stat after {};
    ASSERT_EQ(::stat(dir.sub("outside/Deutschland.xml").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(svtest::ReadText(dir.sub("outside/Deutschland.xml")), kRoads);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.sub("outside")),
                            std::filesystem::directory_iterator()),
              1);
    // The rest of the folder is written as before.
    EXPECT_TRUE(manager.saveCatalog(manager.materialCatalogs[0]));
}

TEST_F(CatalogueManagerTest, UnreadableCollectionIsNeverOverwritten) {
    const std::string broken = "<collection version=\"1\">\n<<<<<<< HEAD\n";
    dir.write("town.files/styles/CatalogCollection.xml", broken);
    CatalogueManager manager;
    manager.load(settings, false);
    EXPECT_TRUE(manager.loaded);
    EXPECT_FALSE(manager.saveCatalogPathCollection());
    EXPECT_EQ(svtest::ReadText(styles("CatalogCollection.xml")), broken);
}

TEST_F(CatalogueManagerTest, DocumentTypesAndEntitiesAreRefused) {
    dir.write("secret.txt", "secret");
    const std::string hostile =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE catalog [<!ENTITY x SYSTEM \"file://" +
        dir.sub("secret.txt") +
        "\">]>\n<catalog version=\"1\" type=\"Material\" id=\"&x;\" name=\"n\"/>\n";
    dir.write("town.files/styles/Hostile.xml", hostile);
    EXPECT_EQ(
        CatalogueManager::loadSingleCatalog<Material>(dir.wsub("town.files/styles/Hostile.xml")),
        nullptr);
}

TEST_F(CatalogueManagerTest, CataloguesNestedTooDeepAreSkippedNamingTheFile) {
    std::string deep = "<catalog version=\"1\" type=\"Barrier\" id=\"Fences\" name=\"F\">";
    for (int i = 0; i < 50000; ++i)
        deep += "<style>";
    for (int i = 0; i < 50000; ++i)
        deep += "</style>";
    deep += "</catalog>";
    dir.write("town.files/styles/Broken.xml", deep);
    svtest::LogCapture log;
    CatalogueManager manager;
    manager.load(settings, true);
    EXPECT_TRUE(manager.loaded);
    EXPECT_TRUE(manager.barrierCatalogs.empty());
    EXPECT_EQ(manager.streetCatalogs.size(), 1u);
    const std::vector<std::string> warnings = log.warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "style catalogue " + styles("Broken.xml") +
                               " skipped: The XML document \"" + styles("Broken.xml") +
                               "\" is not read: its elements nest more than 256 levels deep.");
}

TEST_F(CatalogueManagerTest, AddCatalogRefusalsKeepTheRecordWithTheCaller) {
    CatalogueManager manager;
    manager.load(settings, false);
    struct Case {
        const wchar_t* path;
        const wchar_t* id;
        bool accepted;
    };
    const Case cases[] = {
        {L"", L"New1", false},
        {L"/abs/x.xml", L"New2", false},
        {L"\\abs\\x.xml", L"New3", false},
        {L"C:/x.xml", L"New4", false},
        {L"../x.xml", L"New5", false},
        {L"sub/../../x.xml", L"New6", false},
        {L"sub/x.txt", L"New7", false},
        {L".xml", L"New8", false},
        {L"roads/Deutschland.xml", L"New9", false},
        {L"roads/./Deutschland.xml", L"New10", false},
        {L"other.xml", L"Deutschland", false},
        {L"sub/x.xml", L"New11", true},
        {L"sub\\y.XML", L"New12", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + wcslen(c.path)));
        std::unique_ptr<StyleCatalog<StreetStyle>> record(new StyleCatalog<StreetStyle>(c.id, L""));
        const bool added = manager.addCatalog(c.path, record.get());
        EXPECT_EQ(added, c.accepted);
        if (added)
            record.release();
    }
    ASSERT_EQ(manager.streetCatalogs.size(), 3u);
    EXPECT_EQ(manager.getCatalogueRelativePath(manager.streetCatalogs[2]), L"sub/y.XML");
    EXPECT_FALSE(manager.addCatalog<StreetStyle>(L"z.xml", nullptr));
    // Written where its relative path says, folders made on the way.
    EXPECT_TRUE(manager.saveCatalog(manager.streetCatalogs[1]));
    EXPECT_NE(svtest::ReadText(styles("sub/x.xml")).find("id=\"New11\""), std::string::npos);
}

TEST_F(CatalogueManagerTest, StylesAddUpdateRemove) {
    CatalogueManager manager;
    manager.load(settings, false);
    EXPECT_FALSE(manager.addStyle(L"NoSuchCatalogue", new StreetStyle(L"S", L"S")));
    EXPECT_TRUE(manager.addStyle(L"Deutschland", new StreetStyle(L"Bundesstrassen", L"B")));
    EXPECT_FALSE(manager.addStyle(L"Deutschland", new StreetStyle(L"Bundesstrassen", L"again")));
    const StreetStyle* b = manager.resolveStreetStyleID(L"Deutschland:Bundesstrassen");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->catId, L"Deutschland");

    StreetStyle edited(*b);
    edited.setName(L"Bundesstra\u00dfen");
    edited.setID(L"ignored");
    edited.setParameter(L"width", StyleParameter::Real, StyleParameter::FormatReal(9.25));
    EXPECT_TRUE(manager.updateStyle(L"Deutschland:Bundesstrassen", &edited));
    EXPECT_EQ(manager.resolveStreetStyleID(L"Deutschland:Bundesstrassen"), b);
    EXPECT_EQ(b->id, L"Bundesstrassen");
    EXPECT_EQ(b->name, L"Bundesstra\u00dfen");
    EXPECT_EQ(b->parameter(L"width")->value, L"9.25");
    EXPECT_FALSE(manager.updateStyle(L"Deutschland:Nothing", &edited));

    SP<StreetStyle> copy = manager.copyStyle<StreetStyle>(L"Deutschland:Bundesstrassen");
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), b);
    EXPECT_TRUE(manager.removeStyle(b));
    EXPECT_EQ(manager.resolveStreetStyleID(L"Deutschland:Bundesstrassen"), nullptr);
    EXPECT_FALSE(manager.removeStyle(copy.get()));
    EXPECT_EQ(copy->name, L"Bundesstra\u00dfen");
}

TEST_F(CatalogueManagerTest, RemoveCatalogAndLookups) {
    CatalogueManager manager;
    manager.load(settings, false);
    const StyleCatalog<Material>* colors = nullptr;
    manager.getAPICatalog(L"Colors", colors);
    ASSERT_NE(colors, nullptr);
    const StyleCatalog<Material>* none = nullptr;
    manager.getAPICatalog(L"Nothing", none);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(manager.removeCatalog(colors));
    EXPECT_TRUE(manager.materialCatalogs.empty());
    EXPECT_FALSE(manager.removeCatalog(colors));
    EXPECT_TRUE(manager.saveCatalogPathCollection());
    const std::string collection = svtest::ReadText(styles("CatalogCollection.xml"));
    EXPECT_EQ(collection.find("Colors.xml"), std::string::npos);
    EXPECT_NE(collection.find("Broken.xml"), std::string::npos);
    // The file stays on disk.
    EXPECT_EQ(svtest::ReadText(styles("Colors.xml")), kColors);

    std::unique_ptr<StyleCatalog<Material>> single(
        CatalogueManager::loadSingleCatalog<Material>(dir.wsub("town.files/styles/Colors.xml")));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->styles.size(), 1u);
    EXPECT_EQ(
        CatalogueManager::loadSingleCatalog<StreetStyle>(dir.wsub("town.files/styles/Colors.xml")),
        nullptr);
}

TEST_F(CatalogueManagerTest, ClearAndReload) {
    CatalogueManager manager;
    manager.load(settings, false);
    manager.clearCatalogs();
    EXPECT_FALSE(manager.loaded);
    EXPECT_TRUE(manager.streetCatalogs.empty());
    // Nothing loaded: the collection on disk must not be emptied.
    EXPECT_FALSE(manager.saveCatalogPathCollection());
    EXPECT_EQ(svtest::ReadText(styles("CatalogCollection.xml")), kCollection);

    manager.load(settings, false);
    const StyleCatalog<StreetStyle>* before = manager.streetCatalogs[0];
    dir.write("town.files/styles/roads/Deutschland.xml",
              std::string(kRoads).replace(std::string(kRoads).find("12.5"), 4, "13"));
    // A repaired merge: the conflicted file now reads.
    dir.write("town.files/styles/Broken.xml",
              "<?xml version=\"1.0\"?>\n<catalog version=\"1\" type=\"Barrier\" id=\"Fences\" "
              "name=\"Fences\"/>\n");
    EXPECT_TRUE(manager.reloadCatalogs({L"roads/Deutschland.xml", L"Broken.xml", L"unknown.xml"}));
    ASSERT_EQ(manager.streetCatalogs.size(), 1u);
    EXPECT_NE(manager.streetCatalogs[0], before);
    EXPECT_EQ(manager.resolveStreetStyleID(L"Deutschland:Autobahn")->parameter(L"width")->value,
              L"13");
    EXPECT_EQ(manager.barrierCatalogs.size(), 1u);
    EXPECT_TRUE(manager.reloadCatalogs({}));
    EXPECT_EQ(manager.barrierCatalogs.size(), 1u);
}

TEST(CatalogueManagerDecode, ThreeSplittersOverTheSameReferences) {
    struct Case {
        const wchar_t* text;
        const wchar_t* beforeSemicolon;
        const wchar_t* afterSemicolon;
        const wchar_t* catalogId;
        const wchar_t* styleId;
    };
    const Case cases[] = {
        {L"a:b", L"a:b", L"", L"a", L"b"},
        {L"a:b;x", L"a:b", L"x", L"a", L"b;x"},
        {L"a:b:c", L"a:b:c", L"", L"a", L"b:c"},
        {L":b", L":b", L"", L"", L"b"},
        {L"a:", L"a:", L"", L"a", L""},
        {L"a", L"a", L"", L"a", L""},
        {L"", L"", L"", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + wcslen(c.text)));
        std::wstring first = L"junk", second = L"junk";
        CatalogueManager::DecodeStyle(c.text, first, second, L";");
        EXPECT_EQ(first, c.beforeSemicolon);
        EXPECT_EQ(second, c.afterSemicolon);
        std::wstring catalogId = L"junk", styleId = L"junk";
        CatalogueManager::DecodeStyleRefID(c.text, catalogId, styleId, L":");
        EXPECT_EQ(catalogId, c.catalogId);
        EXPECT_EQ(styleId, c.styleId);
        const auto split = CatalogueCollection::SplitID(c.text);
        EXPECT_EQ(split.first, c.catalogId);
        EXPECT_EQ(split.second, c.styleId);
    }
    // The lookups' path: the part before ";" split at ":".
    std::wstring first, second, catalogId, styleId;
    CatalogueManager::DecodeStyle(L"a:b;x", first, second, L";");
    CatalogueManager::DecodeStyleRefID(first, catalogId, styleId, L":");
    EXPECT_EQ(catalogId, L"a");
    EXPECT_EQ(styleId, L"b");
}

// Workers copy styles out while the interface thread changes, removes and clears them.
TEST_F(CatalogueManagerTest, WorkersCopyWhileTheInterfaceChanges) {
    CatalogueManager manager;
    manager.load(settings, false);
    std::atomic<bool> stop{false};
    std::atomic<int> copies{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w)
        workers.emplace_back([&] {
            while (!stop) {
                SP<StreetStyle> s = manager.copyStyle<StreetStyle>(L"Deutschland:Autobahn");
                if (s && s->parameter(L"width") && !s->parameter(L"width")->value.empty())
                    ++copies;
                SP<Material> m = manager.copyStyle<Material>(L"Colors:Gray40");
                (void)m;
            }
        });
    for (int round = 0; round < 20; ++round) {
        StreetStyle edited(L"x", L"Autobahn " + std::to_wstring(round));
        edited.setParameter(L"width", StyleParameter::Real, std::to_wstring(round));
        manager.updateStyle(L"Deutschland:Autobahn", &edited);
        manager.addStyle(L"Colors", new Material(L"Tmp", L"Tmp"));
        manager.removeStyle(manager.resolveMaterialID(L"Colors:Tmp"));
        if (round % 5 == 4) {
            manager.clearCatalogs();
            manager.load(settings, true);
        }
    }
    stop = true;
    for (std::thread& t : workers)
        t.join();
    EXPECT_TRUE(manager.loaded);
    EXPECT_NE(manager.resolveStreetStyleID(L"Deutschland:Autobahn"), nullptr);
}

} // namespace
