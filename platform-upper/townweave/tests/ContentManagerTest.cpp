// The content library over a folder and the read-only library of the shipped styles: ids and
// their escapes, what survives reopening, the callbacks of each change, refusals, and the
// content files (read without document types or entities, replaced in one step).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"
#include "townweave/content/ContentManager.h"
#include "townweave/content/ContentTypes.h"
#include "townweave/content/IContentManagerCallback.h"
#include "townweave/content/LegacyAPIWrapper.h"

namespace content_manager_test {

using orv::Content;
using orv::ContentManager;
using orv::IContentManager;

// Every callback as one line, with what the library shows at that moment.
class Recorder : public orv::IContentManagerCallback {
public:
    explicit Recorder(IContentManager& manager) : m_manager(manager) {
        m_manager.registerCallback(this);
    }
    ~Recorder() override { m_manager.unregisterCallback(this); }

    void contentAdded(const std::wstring& id) override { add(L"contentAdded " + id + seen(id)); }
    void contentModified(const std::wstring& id) override {
        add(L"contentModified " + id + seen(id));
    }
    void contentWillBeRemoved(const std::wstring& id) override {
        add(L"contentWillBeRemoved " + id + seen(id));
    }
    void contentRemoved(const std::wstring& id) override {
        add(L"contentRemoved " + id + seen(id));
    }
    void libraryAdded(const std::wstring& id) override { add(L"libraryAdded " + id + lib(id)); }
    void libraryWillBeRemoved(const std::wstring& id) override {
        add(L"libraryWillBeRemoved " + id + lib(id));
    }
    void libraryRemoved(const std::wstring& id) override { add(L"libraryRemoved " + id + lib(id)); }
    void libraryRenamed(const std::wstring& oldId, const std::wstring& newId) override {
        add(L"libraryRenamed " + oldId + lib(oldId) + L" " + newId + lib(newId));
    }
    void managerReset() override { add(L"managerReset"); }

    std::vector<std::wstring> take() { return std::move(m_events); }

private:
    void add(const std::wstring& line) { m_events.push_back(line); }
    std::wstring seen(const std::wstring& id) {
        const Content* c = m_manager.getContent(id);
        return c ? L" [" + c->name + L"]" : L" [-]";
    }
    std::wstring lib(const std::wstring& id) {
        return m_manager.libraryExists(id) ? L" [lib]" : L" [-]";
    }

    IContentManager& m_manager;
    std::vector<std::wstring> m_events;
};

std::unique_ptr<Content> Make(int type, const std::wstring& id, const std::wstring& name) {
    return Content::Create(type, id, name);
}

TEST(ContentIds, EncodeAndDecodeRoundTrip) {
    struct Case {
        std::vector<std::wstring> components;
        std::wstring id;
    };
    const Case cases[] = {
        {{}, L""},
        {{L"A"}, L"A"},
        {{L"A", L"B"}, L"A:B"},
        {{L"a:b", L"c"}, L"a%3Ab:c"},
        {{L"50%"}, L"50%25"},
        {{L"%3A"}, L"%253A"},
        {{L"Ziegel \u00e4 \U0001F9F1"}, L"Ziegel \u00e4 \U0001F9F1"},
    };
    for (const Case& c : cases) {
        std::wstring id;
        IContentManager::Encode(c.components, id);
        EXPECT_EQ(id, c.id);
        std::vector<std::wstring> back;
        IContentManager::Decode(c.id, back);
        EXPECT_EQ(back, c.components);
        EXPECT_TRUE(IContentManager::IsValidID(c.id)) << std::string(c.id.begin(), c.id.end());
    }
    EXPECT_EQ(IContentManager::ParentID(L"A:B%3AC:D"), L"A:B%3AC");
    EXPECT_EQ(IContentManager::ParentID(L"A"), L"");
}

TEST(ContentIds, IsValidIdRefusesUnsafeComponents) {
    const std::wstring longName(256, L'x');
    const std::wstring longest(255, L'x');
    const struct {
        std::wstring id;
        bool valid;
    } cases[] = {
        {L"", true},
        {L"A:B", true},
        {longest, true},
        {L"A:" + longName, false},
        {std::wstring(128, L'\u00e4'), false}, // 256 bytes in UTF-8
        {L"A::B", false},
        {L":A", false},
        {L"A:", false},
        {L".", false},
        {L"A:..", false},
        {L"..:A", false},
        {L"A/B", false},
        {L"A\\B", false},
        {L"A\nB", false},
        {std::wstring(L"A") + L'\0' + L"B", false},
        {L"A\u0085", false},
        {L"50%", false},
        {L"a%3ab", false},
        {L"a%2", false},
        {L"..a", true},
        {L"a.b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IContentManager::IsValidID(c.id), c.valid)
            << std::string(c.id.begin(), c.id.end());
}

TEST(ContentManagerFolder, TreeNamesAndFavouritesSurviveReopening) {
    svtest::TempDir dir("content");
    {
        ContentManager manager(dir.wsub("lib"));
        ASSERT_FALSE(manager.isReadOnly());
        ASSERT_TRUE(manager.createLibrary(L"A"));
        ASSERT_TRUE(manager.createLibrary(L"B"));
        ASSERT_TRUE(manager.createLibrary(L"A:C"));
        auto brick = Make(Content::MaterialType, L"A:x", L"Brick \u00e4 <&>\"");
        static_cast<orv::Material&>(*brick).colorOrTexture = L"textures/brick.png";
        brick->properties[L"favorite"] = L"";
        ASSERT_TRUE(manager.saveContent(*brick));
        auto tree = Make(Content::InstancedModelType, L"A:C:tree", L"Tree");
        static_cast<orv::InstancedModelContent&>(*tree).modelFile = L"/models/tree.fbx";
        ASSERT_TRUE(manager.saveContent(*tree));
        ASSERT_TRUE(manager.saveContent(*Make(Content::RoadType, L"top", L"Top road")));
    }
    ContentManager reopened(dir.wsub("lib"));
    IContentManager::IdSet ids;
    reopened.enumerateLibraries(ids, L"");
    EXPECT_EQ(ids, (IContentManager::IdSet{L"A", L"B"}));
    reopened.enumerateLibraries(ids, L"A");
    EXPECT_EQ(ids, (IContentManager::IdSet{L"A:C"}));
    reopened.enumerateContent(ids, L"A", false);
    EXPECT_EQ(ids, (IContentManager::IdSet{L"A:x"}));
    reopened.enumerateContent(ids, L"", false);
    EXPECT_EQ(ids, (IContentManager::IdSet{L"top"}));

    const Content* brick = reopened.getContent(L"A:x");
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(brick->type, Content::MaterialType);
    EXPECT_EQ(brick->id, L"A:x");
    EXPECT_EQ(brick->name, L"Brick \u00e4 <&>\"");
    EXPECT_EQ(brick->properties.count(L"favorite"), 1u);
    ASSERT_NE(dynamic_cast<const orv::Material*>(brick), nullptr);
    EXPECT_EQ(static_cast<const orv::Material*>(brick)->colorOrTexture, L"textures/brick.png");
    const auto* tree =
        dynamic_cast<const orv::InstancedModelContent*>(reopened.getContent(L"A:C:tree"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->modelFile, L"/models/tree.fbx");
    EXPECT_EQ(reopened.getContent(L"top")->type, Content::RoadType);
}

TEST(ContentManagerFolder, EscapedColonStaysOneComponentInsideTheFolder) {
    svtest::TempDir dir("content");
    ContentManager manager(dir.wsub("lib"));
    std::wstring libraryId, contentId;
    IContentManager::Encode({L"a:b"}, libraryId);
    IContentManager::Encode({L"a:b", L"50% grey"}, contentId);
    ASSERT_TRUE(manager.createLibrary(libraryId));
    ASSERT_TRUE(manager.saveContent(*Make(Content::FacadeType, contentId, L"Grey")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.sub("lib/a:b")));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.sub("lib/a:b/50% grey.content")));
    IContentManager::IdSet ids;
    manager.enumerateLibraries(ids, L"");
    EXPECT_EQ(ids, (IContentManager::IdSet{L"a%3Ab"}));
    manager.enumerateContent(ids, libraryId, false);
    EXPECT_EQ(ids, (IContentManager::IdSet{L"a%3Ab:50%25 grey"}));
}

TEST(ContentManagerFolder, UnsafeIdsAreRefusedAndNothingLeavesTheFolder) {
    svtest::TempDir dir("content");
    ContentManager manager(dir.wsub("lib"));
    ASSERT_TRUE(manager.createLibrary(L"A"));
    Recorder recorder(manager);
    const std::wstring ids[] = {L"..",   L"A:..", L"../escape", L"A:..:..:escape",
                                L"/etc", L"A\\B", L"A:\tB",     L"A::B",
                                L"A:",   L"."};
    for (const std::wstring& id : ids) {
        EXPECT_FALSE(manager.createLibrary(id));
        EXPECT_FALSE(manager.saveContent(*Make(Content::BarrierType, id, L"x")));
        EXPECT_FALSE(manager.removeLibrary(id));
        EXPECT_FALSE(manager.removeContent(id));
        EXPECT_EQ(manager.getContent(id), nullptr);
    }
    for (const std::wstring name : {L"..", L".", L"", L"a/b", L"a\\b", L"a\nb"})
        EXPECT_FALSE(manager.renameLibrary(L"A", name));
    EXPECT_TRUE(recorder.take().empty());
    // Only the folder itself holds anything.
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        entries.push_back(e.path().lexically_relative(dir.path()).string());
    EXPECT_EQ(entries, (std::vector<std::string>{"lib", "lib/A"}));
}

TEST(ContentManagerFolder, CallbacksComeInOrderAfterTheChangeIsVisible) {
    svtest::TempDir dir("content");
    ContentManager manager(dir.wsub("lib"));
    Recorder recorder(manager);
    ASSERT_TRUE(manager.createLibrary(L"A"));
    ASSERT_TRUE(manager.createLibrary(L"A:C"));
    auto brick = Make(Content::MaterialType, L"A:C:x", L"Brick");
    ASSERT_TRUE(manager.saveContent(*brick));
    brick->name = L"Stone";
    ASSERT_TRUE(manager.saveContent(*brick));
    ASSERT_TRUE(manager.renameLibrary(L"A:C", L"D"));
    EXPECT_EQ(manager.getContent(L"A:C:x"), nullptr);
    ASSERT_NE(manager.getContent(L"A:D:x"), nullptr);
    EXPECT_EQ(manager.getContent(L"A:D:x")->id, L"A:D:x");
    ASSERT_TRUE(manager.removeContent(L"A:D:x"));
    ASSERT_TRUE(manager.removeLibrary(L"A"));
    EXPECT_EQ(recorder.take(), (std::vector<std::wstring>{
                                   L"libraryAdded A [lib]",
                                   L"libraryAdded A:C [lib]",
                                   L"contentAdded A:C:x [Brick]",
                                   L"contentModified A:C:x [Stone]",
                                   L"libraryRenamed A:C [-] A:D [lib]",
                                   L"contentWillBeRemoved A:D:x [Stone]",
                                   L"contentRemoved A:D:x [-]",
                                   L"libraryWillBeRemoved A [lib]",
                                   L"libraryRemoved A [-]",
                               }));
    // Refusals report nothing: an existing library, a missing parent, a content without its
    // library, a content and a library under one id, a rename onto a sibling.
    ASSERT_TRUE(manager.createLibrary(L"L"));
    ASSERT_TRUE(manager.createLibrary(L"M"));
    ASSERT_TRUE(manager.saveContent(*Make(Content::RoadType, L"L:r", L"Road")));
    recorder.take();
    EXPECT_FALSE(manager.createLibrary(L"L"));
    EXPECT_FALSE(manager.createLibrary(L"Q:R"));
    EXPECT_FALSE(manager.saveContent(*Make(Content::RoadType, L"Q:r", L"Road")));
    EXPECT_FALSE(manager.saveContent(*Make(Content::RoadType, L"L", L"Road")));
    EXPECT_FALSE(manager.createLibrary(L"L:r"));
    EXPECT_FALSE(manager.renameLibrary(L"L", L"M"));
    EXPECT_FALSE(manager.renameLibrary(L"L", L"L"));
    EXPECT_FALSE(manager.removeContent(L"L:none"));
    EXPECT_FALSE(manager.removeLibrary(L"none"));
    EXPECT_TRUE(recorder.take().empty());
}

TEST(ContentManagerFolder, UnregisteredCallbackHearsNothing) {
    svtest::TempDir dir("content");
    ContentManager manager(dir.wsub("lib"));
    auto recorder = std::make_unique<Recorder>(manager);
    manager.registerCallback(recorder.get()); // twice: still called once
    ASSERT_TRUE(manager.createLibrary(L"A"));
    EXPECT_EQ(recorder->take().size(), 1u);
    manager.unregisterCallback(recorder.get());
    ASSERT_TRUE(manager.createLibrary(L"B"));
    EXPECT_TRUE(recorder->take().empty());
}

TEST(ContentManagerFolder, ReadOnlyFolderRefusesEveryChange) {
    svtest::TempDir dir("content");
    {
        ContentManager manager(dir.wsub("lib"));
        ASSERT_TRUE(manager.createLibrary(L"A"));
        ASSERT_TRUE(manager.saveContent(*Make(Content::FacadeType, L"A:f", L"Facade")));
    }
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(dir.sub("lib").c_str(), 0555);
    ::chmod(dir.sub("lib/A").c_str(), 0555);
    // The superuser may write anywhere: the check runs as an ordinary user.
    const svtest::ChildResult result = svtest::RunInChild([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 100;
        ContentManager manager(dir.wsub("lib"));
        Recorder recorder(manager);
        int failures = 0;
        const auto check = [&](bool ok) { failures = failures * 2 + (ok ? 0 : 1); };
        check(manager.isReadOnly());
        check(manager.getContent(L"A:f") && manager.getContent(L"A:f")->name == L"Facade");
        std::unique_ptr<Content> copy(manager.modifyContent(L"A:f"));
        check(copy != nullptr);
        if (copy) {
            copy->name = L"New";
            check(!manager.saveContent(*copy));
        }
        check(!manager.saveContent(*Make(Content::FacadeType, L"A:g", L"G")));
        check(!manager.removeContent(L"A:f"));
        check(!manager.createLibrary(L"B"));
        check(!manager.removeLibrary(L"A"));
        check(!manager.renameLibrary(L"A", L"Z"));
        check(recorder.take().empty());
        return failures;
    });
    EXPECT_EQ(result.exitCode, 0) << result.stderrText;
    EXPECT_TRUE(std::filesystem::exists(dir.sub("lib/A/f.content")));
}

TEST(ContentManagerFolder, ContentFilesWithDocumentTypesOrEntitiesAreNotRead) {
    svtest::TempDir dir("content");
    dir.write("secret.txt", "SECRET");
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const struct {
        const char* file;
        std::string text;
    } cases[] = {
        {"external", header + "<!DOCTYPE content [<!ENTITY x SYSTEM \"file://" +
                         dir.sub("secret.txt") +
                         "\">]>\n<content version=\"1\" type=\"6\" name=\"&x;\"/>\n"},
        {"internal", header + "<!DOCTYPE content [<!ENTITY x \"boom\">]>\n"
                              "<content version=\"1\" type=\"6\" name=\"&x;\"/>\n"},
        {"doctype", header + "<!DOCTYPE content SYSTEM \"content.dtd\">\n"
                             "<content version=\"1\" type=\"6\" name=\"n\"/>\n"},
        {"badtype", header + "<content version=\"1\" type=\"11\" name=\"n\"/>\n"},
        {"noname", header + "<content version=\"1\" type=\"6\"/>\n"},
        {"other", header + "<catalog version=\"1\" type=\"6\" name=\"n\"/>\n"},
        {"broken", header + "<content version=\"1\" type=\"6\" name=\"n\">\n"},
    };
    for (const auto& c : cases)
        dir.write(std::string("lib/") + c.file + ".content", c.text);
    dir.write("lib/good.content", header + "<content version=\"1\" type=\"6\" name=\"Good\" "
                                           "colorOrTexture=\"#ff0000\"/>\n");
    ContentManager manager(dir.wsub("lib"));
    svtest::LogCapture log;
    for (const auto& c : cases) {
        const std::wstring id = svtest::WidenUtf8(c.file);
        EXPECT_EQ(manager.getContent(id), nullptr) << c.file;
    }
    EXPECT_EQ(log.warnings().size(), std::size(cases));
    for (const std::string& line : log.warnings())
        EXPECT_EQ(line.find("SECRET"), std::string::npos);
    ASSERT_NE(manager.getContent(L"good"), nullptr);
    EXPECT_EQ(manager.getContent(L"good")->name, L"Good");
}

TEST(ContentManagerFolder, WritesReplaceTheFileInOneStepAndLeaveNoTemporaries) {
    svtest::TempDir dir("content");
    ContentManager manager(dir.wsub("lib"));
    auto content = Make(Content::RailwayType, L"rail", L"Rail");
    ASSERT_TRUE(manager.saveContent(*content));
    const auto inode = [&] {
        struct stat s {};
        ::stat(dir.sub("lib/rail.content").c_str(), &s);
        return s.st_ino;
    };
    const auto before = inode();
    content->name = L"Rail 2";
    ASSERT_TRUE(manager.saveContent(*content));
    // A new file renamed over the old one: a reader holds either the old or the new text.
    EXPECT_NE(inode(), before);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.sub("lib")))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"rail.content"});

    // What an interrupted write leaves is no content and goes at the next collection.
    dir.write("lib/rail.content.AbC123", "<content");
    IContentManager::IdSet ids;
    manager.enumerateContent(ids, L"", false);
    EXPECT_EQ(ids, (IContentManager::IdSet{L"rail"}));
    manager.garbageCollect();
    EXPECT_FALSE(std::filesystem::exists(dir.sub("lib/rail.content.AbC123")));
    EXPECT_TRUE(std::filesystem::exists(dir.sub("lib/rail.content")));
}

TEST(ContentManagerFolder, GetContentServesFromTheCacheUntilCleared) {
    svtest::TempDir dir("content");
    ContentManager manager(dir.wsub("lib"));
    ASSERT_TRUE(manager.saveContent(*Make(Content::PipelineType, L"p", L"Pipe")));
    const Content* first = manager.getContent(L"p");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager.getContent(L"p"), first);
    // Changed behind the library's back: the cache still answers, a cleared one reads again.
    dir.write("lib/p.content", "<content version=\"1\" type=\"8\" name=\"Changed\"/>");
    EXPECT_EQ(manager.getContent(L"p")->name, L"Pipe");
    manager.clearCache();
    EXPECT_EQ(manager.getContent(L"p")->name, L"Changed");
    // Listings likewise; the library's own changes show at once.
    IContentManager::IdSet ids;
    manager.enumerateContent(ids, L"", false);
    dir.write("lib/q.content", "<content version=\"1\" type=\"8\" name=\"Q\"/>");
    dir.mkdir("lib/L");
    ASSERT_TRUE(manager.saveContent(*Make(Content::PipelineType, L"r", L"R")));
    manager.enumerateContent(ids, L"", false);
    EXPECT_EQ(ids, (IContentManager::IdSet{L"p", L"r"}));
    manager.enumerateLibraries(ids, L"");
    EXPECT_EQ(ids, (IContentManager::IdSet{L"L"}));
    ASSERT_TRUE(manager.createLibrary(L"M"));
    manager.enumerateLibraries(ids, L"");
    EXPECT_EQ(ids, (IContentManager::IdSet{L"L", L"M"}));
    ASSERT_TRUE(manager.removeContent(L"r"));
    manager.enumerateContent(ids, L"", false);
    EXPECT_EQ(ids, (IContentManager::IdSet{L"p"}));
    manager.clearCache();
    manager.enumerateContent(ids, L"", false);
    EXPECT_EQ(ids, (IContentManager::IdSet{L"p", L"q"}));
    std::unique_ptr<Content> copy(manager.modifyContent(L"p"));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), manager.getContent(L"p"));
    EXPECT_NE(dynamic_cast<orv::PipelineStyle*>(copy.get()), nullptr);
}

TEST(LegacyContentLibrary, ListsTheShippedCataloguesAndStyles) {
    orv::LegacyAPIWrapper legacy(svtest::WidenUtf8(SV_TOWNWEAVE_RESOURCES "/styles"));
    EXPECT_TRUE(legacy.isReadOnly());
    IContentManager::IdSet ids;
    legacy.enumerateLibraries(ids, L"");
    EXPECT_EQ(ids, (IContentManager::IdSet{L"Bikepaths",
                                           L"City_Furniture",
                                           L"Colors",
                                           L"DefaultStreetStyles",
                                           L"Deutschland",
                                           L"Fences",
                                           L"Ground",
                                           L"Historic",
                                           L"Land_Cover",
                                           L"Mat_Cat_1",
                                           L"Rail",
                                           L"Roadways",
                                           L"Utilities",
                                           L"UtilityConnectors",
                                           L"Vegetation_3D_Models",
                                           L"Water",
                                           L"brick_facades",
                                           L"concrete_glass_facades",
                                           L"marble_stone_facades",
                                           L"metal_glass_facades"}));
    legacy.enumerateLibraries(ids, L"Colors");
    EXPECT_TRUE(ids.empty());
    legacy.enumerateContent(ids, L"Colors", false);
    EXPECT_EQ(ids.count(L"Colors:Gray40"), 1u);
    const auto* gray = dynamic_cast<const orv::Material*>(legacy.getContent(L"Colors:Gray40"));
    ASSERT_NE(gray, nullptr);
    EXPECT_EQ(gray->name, L"Gray 40 %");
    EXPECT_EQ(gray->colorOrTexture, L"#666666");
    const auto* stand = dynamic_cast<const orv::InstancedModelContent*>(
        legacy.getContent(L"City_Furniture:Bike_Stand_Bar"));
    ASSERT_NE(stand, nullptr);
    EXPECT_EQ(stand->modelFile, L"bike_stand_bar");
    EXPECT_EQ(stand->properties.at(L"height"), L"0.9");
    EXPECT_EQ(legacy.getContent(L"Fences:GardenFence")->type, Content::BarrierType);
    EXPECT_EQ(legacy.getContent(L"Deutschland:Autobahn")->type, Content::RoadType);
    EXPECT_EQ(legacy.getContent(L"metal_glass_facades:Lear")->type, Content::FacadeType);
    EXPECT_FALSE(legacy.libraryExists(L"WaterAreaStyles"));
    EXPECT_TRUE(legacy.libraryExists(L""));
}

TEST(LegacyContentLibrary, RefusesEveryChangeWithoutACallback) {
    orv::LegacyAPIWrapper legacy(svtest::WidenUtf8(SV_TOWNWEAVE_RESOURCES "/styles"));
    Recorder recorder(legacy);
    std::unique_ptr<Content> copy(legacy.modifyContent(L"Colors:Gray40"));
    ASSERT_NE(copy, nullptr);
    copy->name = L"Changed";
    EXPECT_FALSE(legacy.saveContent(*copy));
    EXPECT_EQ(legacy.getContent(L"Colors:Gray40")->name, L"Gray 40 %");
    EXPECT_FALSE(legacy.saveContent(*Make(Content::MaterialType, L"Colors:New", L"New")));
    EXPECT_FALSE(legacy.removeContent(L"Colors:Gray40"));
    EXPECT_FALSE(legacy.createLibrary(L"New"));
    EXPECT_FALSE(legacy.removeLibrary(L"Colors"));
    EXPECT_FALSE(legacy.renameLibrary(L"Colors", L"Farben"));
    legacy.garbageCollect();
    legacy.clearCache();
    EXPECT_NE(legacy.getContent(L"Colors:Gray40"), nullptr);
    EXPECT_TRUE(recorder.take().empty());
}

TEST(LegacyContentLibrary, RepeatedCatalogueIdIsSkippedWithAWarning) {
    svtest::TempDir dir("legacy");
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    dir.write("styles/CatalogCollection.xml", header +
                                                  "<collection version=\"1\">\n"
                                                  "  <catalog type=\"Material\" path=\"a.xml\"/>\n"
                                                  "  <catalog type=\"Road\" path=\"b.xml\"/>\n"
                                                  "  <catalog type=\"WaterArea\" path=\"c.xml\"/>\n"
                                                  "</collection>\n");
    dir.write("styles/a.xml", header + "<catalog version=\"1\" type=\"Material\" id=\"Same\" "
                                       "name=\"A\">\n  <style id=\"m\" name=\"M\"/>\n</catalog>\n");
    dir.write("styles/b.xml", header + "<catalog version=\"1\" type=\"Road\" id=\"Same\" "
                                       "name=\"B\">\n  <style id=\"r\" name=\"R\"/>\n</catalog>\n");
    dir.write("styles/c.xml", header + "<catalog version=\"1\" type=\"WaterArea\" id=\"W\" "
                                       "name=\"C\">\n  <style id=\"w\" name=\"W\"/>\n</catalog>\n");
    svtest::LogCapture log;
    orv::LegacyAPIWrapper legacy(dir.wsub("styles"));
    IContentManager::IdSet ids;
    legacy.enumerateLibraries(ids, L"");
    EXPECT_EQ(ids, (IContentManager::IdSet{L"Same"}));
    legacy.enumerateContent(ids, L"Same", false);
    EXPECT_EQ(ids, (IContentManager::IdSet{L"Same:m"}));
    EXPECT_EQ(legacy.getContent(L"Same:r"), nullptr);
    ASSERT_EQ(log.warnings().size(), 1u);
    EXPECT_NE(log.warnings()[0].find("b.xml"), std::string::npos);
}

} // namespace content_manager_test
