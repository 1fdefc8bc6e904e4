// The library's resource preprocessing: every catalogue the styles collection of a resource
// folder lists is read as the kind its line names, and the first folder that does not serve
// the library is told apart from one that does.

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

#include "TownweaveUITestScene.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"
#include "townweaveui/TownweaveUIWrapperImpl.h"

namespace resource_preprocessing_test {

namespace fs = std::filesystem;

// A copy of the styles folder the program ships, changed by one case.
struct Case {
    // Also the source of the test's name, where only letters and digits are kept, so two cases
    // must still differ once spaces are dropped.
    const char* name;
    // Writes into the copy's "styles" folder (given as a path ending in "/").
    void (*change)(const std::string& styles);
    bool expected;
    // A text the log must hold (WARN or ERROR), empty for none.
    const char* logged;
};

// Replaces the whole collection file, so only the catalogues named in the given lines are listed
// afterwards. The lines go in unescaped between the root tags, which lets a case insert any markup
// it needs.
void Collection(const std::string& styles, const std::string& lines) {
    svtest::WriteText(styles + "CatalogCollection.xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection version=\"1\">\n" +
                          lines + "</collection>\n");
}

// A missing collection is expected to succeed in silence, while one that is there but cannot be
// parsed fails. The changes are lambdas without captures because they are stored as plain function
// pointers.
const Case kCases[] = {
    {"shipped", [](const std::string&) {}, true, ""},
    {"no styles folder", [](const std::string& styles) { fs::remove_all(styles); }, false,
     "no styles folder"},
    {"broken catalogue",
     [](const std::string& styles) {
         // The text stops inside an attribute, so it is not well-formed XML. The collection is
         // left as shipped and still leads the reader to this file.
         svtest::WriteText(styles + "barriers/Fences.xml", "<catalog type=\"Barrier\" id=");
     },
     false, "barriers/Fences.xml"},
    {"unknown kind",
     [](const std::string& styles) {
         // The second line points at a file the copy holds, so it is the kind that must be
         // refused, and the log has to name the kind rather than the path.
         Collection(styles, "  <catalog type=\"Material\" path=\"materials/Colors.xml\"/>\n"
                            "  <catalog type=\"Hedge\" path=\"barriers/Fences.xml\"/>\n");
     },
     false, "Hedge"},
    {"listed as another kind",
     [](const std::string& styles) {
         // The file itself stays as shipped; only the kind in the collection disagrees with it.
         Collection(styles, "  <catalog type=\"Material\" path=\"barriers/Fences.xml\"/>\n");
     },
     false, "barriers/Fences.xml"},
    {"path leaving the folder",
     [](const std::string& styles) {
         // Taken from the styles folder, this path leads to a folder beside it.
         Collection(styles, "  <catalog type=\"Material\" path=\"../materials/Colors.xml\"/>\n");
     },
     false, "../materials/Colors.xml"},
    {"missing catalogue file",
     [](const std::string& styles) { fs::remove(styles + "railways/Rail.xml"); }, false,
     "railways/Rail.xml"},
    {"unreadable collection",
     [](const std::string& styles) { svtest::WriteText(styles + "CatalogCollection.xml", "<c"); },
     false, "CatalogCollection.xml"},
    {"collection nested too deep",
     [](const std::string& styles) {
         // Each opened element is closed again, so the text is well-formed and the refusal must
         // come from the depth: 50000 levels below the root against a limit of 256.
         std::string deep;
         for (int i = 0; i < 50000; ++i)
             deep += "<x>";
         for (int i = 0; i < 50000; ++i)
             deep += "</x>";
         Collection(styles, deep);
     },
     false, "CatalogCollection.xml\" is not read: its elements nest more than 256 levels deep."},
    {"no collection",
     [](const std::string& styles) { fs::remove(styles + "CatalogCollection.xml"); }, true, ""},
};

class ResourcePreprocessing : public ::testing::TestWithParam<Case> {};

TEST_P(ResourcePreprocessing, ReadsEveryListedCatalogue) {
    twuitest::App();
    const Case& c = GetParam();
    svtest::TempDir dir("twui-resources");
    fs::copy(SV_TOWNWEAVE_RESOURCES "/styles", dir.sub("styles"), fs::copy_options::recursive);
    // The trailing slash matters: the cases append file names directly, and without it
    // "CatalogCollection.xml" would end up in a file beside the folder, called
    // "stylesCatalogCollection.xml".
    c.change(dir.sub("styles/"));
    // Made after the copy and the change, so that the capture spans just the preprocessing call.
    svtest::LogCapture log;
    const bool result = orv::TownweaveUIWrapperImpl::Instance()->PreprocessResources(
        QString::fromStdString(dir.path()));
    EXPECT_EQ(result, c.expected);
    std::string problems;
    for (const std::vector<std::string>& level : {log.warnings(), log.errors()})
        for (const std::string& line : level)
            problems += line + "\n";
    // An empty expectation is strict: not a single warning or error may be logged. Otherwise the
    // text only has to occur somewhere, and further problems may stand beside it.
    if (*c.logged)
        EXPECT_NE(problems.find(c.logged), std::string::npos) << problems;
    else
        EXPECT_EQ(problems, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ResourcePreprocessing, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest refuses spaces in a test name, so "no styles folder"
                             // becomes "nostylesfolder". The cast to unsigned char is needed
                             // because isalnum is undefined for negative values.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

// Every line is read even after one failed: the log names each catalogue that fails.
TEST(ResourcePreprocessingLog, NamesEachFailingCatalogue) {
    twuitest::App();
    svtest::TempDir dir("twui-resources");
    fs::copy(SV_TOWNWEAVE_RESOURCES "/styles", dir.sub("styles"), fs::copy_options::recursive);
    // Both files go while the collection still lists them. A reader that stopped at the first
    // failure would name one of them, and one of the two searches below would fail.
    fs::remove(dir.sub("styles/barriers/Fences.xml"));
    fs::remove(dir.sub("styles/railways/Rail.xml"));
    svtest::LogCapture log;
    EXPECT_FALSE(orv::TownweaveUIWrapperImpl::Instance()->PreprocessResources(
        QString::fromStdString(dir.path())));
    std::string all;
    for (const svtest::LogEntry& line : log.entries())
        all += std::to_string(line.level) + " " + line.message + "\n";
    EXPECT_NE(all.find("barriers/Fences.xml"), std::string::npos) << all;
    EXPECT_NE(all.find("railways/Rail.xml"), std::string::npos) << all;
}

// A library that offers nothing to prepare serves any folder.
TEST(ResourcePreprocessingLog, TheFrameworksDefaultPreparesNothing) {
    // PreprocessResources is deliberately left out of the overrides, so the call below runs the
    // base class's own version.
    struct Bare : orv::TownweaveUIWrapper {
        QString ChooseMaterial(const QString&) override { return {}; }
        QString ChooseStyleForClass(const QString&, const QString&) override { return {}; }
        QString ChooseStyleForClassValue(const QString&, const QString&) override { return {}; }
        const QPixmap& stylePreview(const Townweave::APIStyles::StyleBase*, bool) override {
            // The method returns a reference, so the pixmap has to outlive the call.
            static const QPixmap none;
            return none;
        }
        void styleAboutToBeRemoved(const Townweave::APIStyles::StyleBase*, bool) override {}
        void stylesReset() override {}
        void catalogsChanged(const QStringList&) override {}
    } bare;
    // The folder does not exist, so a default that tried to read it could not succeed.
    EXPECT_TRUE(bare.PreprocessResources(QStringLiteral("/no/such/folder")));
}

} // namespace resource_preprocessing_test
