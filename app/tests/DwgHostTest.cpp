#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Application/DwgHost.h"
#include "svcore/files/File.h"
#include "svcore/text/Utf8.h"
#include "svtest/ScopedEnv.h"
#include "svtest/TempDir.h"

namespace dwg_host_test {

TEST(DwgHost, SetUpTwiceMakesOneHostAndCleanUpReleasesIt) {
    CleanUpDwgHost(); // nothing set up: nothing happens
    EXPECT_EQ(DwgHost(), nullptr);
    SetUpDwgHost();
    DfDsHostApp* host = DwgHost();
    ASSERT_NE(host, nullptr);
    EXPECT_NE(host->workingDatabase(), nullptr);
    EXPECT_EQ(dfdbHostApplicationServices(), host);
    SetUpDwgHost();
    EXPECT_EQ(DwgHost(), host);
    CleanUpDwgHost();
    EXPECT_EQ(DwgHost(), nullptr);
    EXPECT_EQ(dfdbHostApplicationServices(), nullptr);
    CleanUpDwgHost();
    EXPECT_EQ(DwgHost(), nullptr);
}

struct LocateCase {
    const char* name;
    int hint;
    const char* expected; // relative to the folder on PATH; null: not found
};

// The file search: the default extension of the hint only for a name without one, the
// program folder before the folders of PATH, and 76 for a missing file.
TEST(DwgHost, LocateFileSearchesWithTheHintsExtension) {
    svtest::TempDir dir("dwg-fonts");
    for (const char* file : {"romans.ttf", "romans.shx", "hatch.pat", "plain", "own.ext"})
        dir.write(file, "x");
    svtest::ScopedEnv path("PATH", dir.path() + ":/nonexistent");
    const LocateCase cases[] = {
        {"romans", 3, "romans.ttf"}, {"romans", 2, "romans.shx"}, {"hatch", 6, "hatch.pat"},
        {"plain", 4, "plain"},       {"plain", 3, nullptr},       {"own.ext", 3, "own.ext"},
        {"own", 3, nullptr},         {"missing", 2, nullptr},     {"romans", 9, nullptr},
    };
    DfDsHostApp host;
    for (const LocateCase& c : cases) {
        std::vector<wchar_t> buffer(4096, L'\0');
        const std::wstring name = orv::A2W_SLOW(c.name);
        const int status = host.LocateFile(buffer.data(), static_cast<int>(buffer.size()),
                                           name.c_str(), nullptr, c.hint);
        if (!c.expected) {
            EXPECT_EQ(status, 76) << c.name << " hint " << c.hint;
            continue;
        }
        EXPECT_EQ(status, 0) << c.name << " hint " << c.hint;
        EXPECT_EQ(std::wstring(buffer.data()), orv::A2W_SLOW(dir.sub(c.expected)))
            << c.name << " hint " << c.hint;
    }
}

// The program folder comes first; a buffer one character short of the path and its
// terminator gives 76, an exact one the path.
TEST(DwgHost, LocateFileFindsTheProgramFolderFirstAndNeedsRoomForTheTerminator) {
    svtest::TempDir dir("dwg-shadow");
    dir.write("stratavo_tests", "not the program");
    svtest::ScopedEnv path("PATH", dir.path());
    const std::wstring expected = orv::A2W_SLOW(std::string(SV_BIN_DIR) + "/stratavo_tests");
    DfDsHostApp host;
    std::vector<wchar_t> buffer(expected.size() + 1, L'\0');
    EXPECT_EQ(host.LocateFile(buffer.data(), static_cast<int>(buffer.size()), L"stratavo_tests",
                              nullptr, 4),
              0);
    EXPECT_EQ(std::wstring(buffer.data()), expected);
    EXPECT_EQ(host.LocateFile(buffer.data(), static_cast<int>(expected.size()), L"stratavo_tests",
                              nullptr, 4),
              76);
}

} // namespace dwg_host_test
