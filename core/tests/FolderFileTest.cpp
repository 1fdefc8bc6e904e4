// Files written inside a folder that may carry links out of itself (a model received from
// someone else).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "svcore/files/FolderFile.h"
#include "svcore/text/Utf8.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"

namespace folder_file_test {

namespace fs = std::filesystem;
using orv::FolderFile;
using svtest::ReadText;

// The names in a folder, hidden ones included.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FolderFile, WritesNewAndReplacedFilesWholeAndLeavesNothingElse) {
    svtest::TempDir dir;
    dir.mkdir("model");
    const std::wstring model = dir.wsub("model");
    // Relative, with missing folders on the way, in either slash form.
    EXPECT_TRUE(FolderFile::Write(model, L"styles\\new/a.xml", std::string("<a/>")));
    EXPECT_EQ(ReadText(dir.sub("model/styles/new/a.xml")), "<a/>");
    // Absolute inside the folder; an old file is replaced and keeps its permissions.
    dir.write("model/Thematics.xml", "old and longer than the new text");
    ::chmod(dir.sub("model/Thematics.xml").c_str(), 0640);
    std::wstring error = L"stale";
    EXPECT_TRUE(
        FolderFile::Write(model + L"/", model + L"/./Thematics.xml", std::string("new"), &error));
    EXPECT_EQ(error, L"");
    EXPECT_EQ(ReadText(dir.sub("model/Thematics.xml")), "new");
    struct stat st {};
    ASSERT_EQ(::stat(dir.sub("model/Thematics.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(dir.sub("model")), (std::vector<std::string>{"Thematics.xml", "styles"}));
    // An empty file is a file; a name with a colon is a name.
    EXPECT_TRUE(FolderFile::Write(model, L"empty", std::string()));
    EXPECT_TRUE(fs::is_regular_file(dir.sub("model/empty")));
    EXPECT_TRUE(FolderFile::Write(model, L"a:b/c:d.xml", std::string("c")));
    EXPECT_EQ(ReadText(dir.sub("model/a:b/c:d.xml")), "c");
}

TEST(FolderFile, TheOldFileStaysWholeUntilTheNewOneIsComplete) {
    svtest::TempDir dir;
    dir.write("model/ModelExplorer.xml", "old");
    {
        FolderFile file(dir.wsub("model"), L"ModelExplorer.xml");
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write(std::string("new, first half")));
        // A crash here would leave the old file as it was.
        EXPECT_EQ(ReadText(dir.sub("model/ModelExplorer.xml")), "old");
        ASSERT_TRUE(file.write(std::string(" and second half")));
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(ReadText(dir.sub("model/ModelExplorer.xml")), "new, first half and second half");
    {
        // Given up before commit: the old file stays and nothing is left beside it.
        FolderFile file(dir.wsub("model"), L"ModelExplorer.xml");
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write(std::string("abandoned")));
    }
    EXPECT_EQ(ReadText(dir.sub("model/ModelExplorer.xml")), "new, first half and second half");
    EXPECT_EQ(Names(dir.sub("model")), (std::vector<std::string>{"ModelExplorer.xml"}));
}

TEST(FolderFile, LinksAndPathsOutOfTheFolderAreRefusedAndTheOutsideIsUntouched) {
    svtest::TempDir dir;
    dir.write("outside/user.txt", "the user's own");
    dir.mkdir("model/sub");
    fs::create_symlink(dir.sub("outside/user.txt"), dir.sub("model/ModelExplorer.xml"));
    fs::create_symlink(dir.sub("outside/missing.txt"), dir.sub("model/dangling.xml"));
    fs::create_directory_symlink(dir.sub("outside"), dir.sub("model/styles"));
    fs::create_directory_symlink(dir.sub("outside"), dir.sub("model/sub/deeper"));
    dir.mkdir("model/folder.xml");
    const std::wstring model = dir.wsub("model");
    struct Case {
        std::wstring path;
        std::string reason; // part of the error
    } cases[] = {
        {L"ModelExplorer.xml", "symbolic link"},
        {L"dangling.xml", "symbolic link"},
        {L"styles/user.txt", "\"styles\" is a symbolic link"},
        {L"styles/new.xml", "\"styles\" is a symbolic link"},
        {L"sub/deeper/user.txt", "\"deeper\" is a symbolic link"},
        {L"../outside/user.txt", "\"..\""},
        {L"sub/../../outside/user.txt", "\"..\""},
        {dir.wsub("outside/user.txt"), "outside the folder"},
        {dir.wsub("model-other/x.xml"), "outside the folder"},
        {model, "names no file"},
        {L"", "names no file"},
        {L"folder.xml", "not a plain file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(orv::W2A_SLOW(c.path));
        EXPECT_NE(FolderFile::Refusal(model, c.path), L"");
        svtest::LogCapture log;
        std::wstring error;
        EXPECT_FALSE(FolderFile::Write(model, c.path, std::string("hostile"), &error));
        EXPECT_NE(orv::W2A_SLOW(error).find(c.reason), std::string::npos) << orv::W2A_SLOW(error);
        ASSERT_EQ(log.errors().size(), 1u);
        EXPECT_NE(log.errors()[0].find(orv::W2A_SLOW(error)), std::string::npos);
    }
    EXPECT_EQ(ReadText(dir.sub("outside/user.txt")), "the user's own");
    EXPECT_EQ(Names(dir.sub("outside")), (std::vector<std::string>{"user.txt"}));
    EXPECT_FALSE(fs::exists(dir.sub("model-other")));
    EXPECT_TRUE(fs::is_symlink(dir.sub("model/ModelExplorer.xml")));
    EXPECT_EQ(Names(dir.sub("model")),
              (std::vector<std::string>{"ModelExplorer.xml", "dangling.xml", "folder.xml", "styles",
                                        "sub"}));
    // The folder itself may be reached through a link: that is where the user keeps it.
    fs::create_directory_symlink(dir.sub("model/sub"), dir.sub("linked-model"));
    EXPECT_EQ(FolderFile::Refusal(dir.wsub("linked-model"), L"a.xml"), L"");
    EXPECT_TRUE(FolderFile::Write(dir.wsub("linked-model"), L"a.xml", std::string("a")));
    EXPECT_EQ(ReadText(dir.sub("model/sub/a.xml")), "a");
}

} // namespace folder_file_test
