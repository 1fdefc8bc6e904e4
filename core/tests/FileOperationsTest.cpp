/*
 * Runs the file helpers on real folders: queries, creation, removal, copying, pattern matching,
 * temporary names and the paths of the process. Tests work in a TempDir of their own and name its
 * entries in two forms, dir.sub as narrow text for the standard library and dir.wsub as wide text
 * for the helpers. A LogCapture tells a quiet refusal from a failure that leaves an error line, so
 * it must exist before the calls it is to judge. The current folder belongs to the whole process,
 * and a test that changes it has to put it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "svcore/files/File.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/text/Utf8.h"
#include "svtest/LogCapture.h"
#include "svtest/ScopedEnv.h"
#include "svtest/TempDir.h"

namespace file_operations_test {

namespace fs = std::filesystem;
using orv::File;
using svtest::LogCapture;
using svtest::TempDir;

namespace {

std::string Narrow(const std::wstring& text) {
    return orv::W2A_SLOW(text);
}

std::wstring Widen(const std::string& text) {
    return orv::A2W_SLOW(text);
}

void SetModified(const std::string& path, time_t seconds) {
    // Access and modification time are both set, without a fraction, so differences come out in
    // whole seconds.
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

bool IsReadOnly(const std::string& path) {
    // Only the owner's write bit counts. A path that stat cannot find also gives false, so false
    // alone does not prove that a writable file is there.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && !(info.st_mode & S_IWUSR);
}

void MakeReadOnly(const std::string& path) {
    // The remove option clears just the three write bits; the default option would replace the
    // whole mode and take the read permission too.
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

std::vector<std::wstring> Match(const std::wstring& folder, const std::wstring& pattern,
                                int flags) {
    std::vector<std::wstring> found;
    orv::EnumerateIntoStdWStringPushBackContainer<std::vector<std::wstring>> sink(&found);
    File::MatchingEntries(sink, folder, pattern, flags);
    // Sorted by character code, so upper case comes before lower case and a leading dot before
    // both; the expected lists are written in that order.
    std::sort(found.begin(), found.end());
    return found;
}

bool HasMessage(LogCapture& capture, const std::string& part) {
    // A part of the message is enough, so a test need not spell out the rest of the line.
    for (auto& e : capture.entries())
        if (e.message.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(FileOperations, KindsSizesAndTimes) {
    TempDir dir;
    dir.write("f.txt", "12345");
    dir.mkdir("d");
    LogCapture capture;
    EXPECT_TRUE(File::Exists(dir.wsub("f.txt")));
    EXPECT_TRUE(File::Exists(dir.wsub("d")));
    EXPECT_FALSE(File::Exists(dir.wsub("none")));
    EXPECT_FALSE(File::Exists(L""));
    EXPECT_TRUE(File::IsFile(dir.wsub("f.txt")));
    EXPECT_FALSE(File::IsFile(dir.wsub("d")));
    EXPECT_TRUE(File::IsDir(dir.wsub("d")));
    EXPECT_FALSE(File::IsDir(dir.wsub("none")));
    EXPECT_EQ(File::Size(dir.wsub("f.txt")), 5);
    // A folder gives -1 just like a missing path, so the result does not tell the two apart.
    EXPECT_EQ(File::Size(dir.wsub("d")), -1);
    EXPECT_EQ(File::Size(dir.wsub("none")), -1);
    // Backslashes are separators on input.
    EXPECT_TRUE(File::IsFile(dir.wpath() + LR"(\f.txt)"));

    SetModified(dir.sub("f.txt"), 1299488700); // 2011-03-07 09:05:00 UTC
    // The fields are not padded with zeros: month 03 becomes 3, and 09:05:00 becomes 9-5-0.
    EXPECT_EQ(File::LastModifiedDateTime(dir.wsub("f.txt")), L"2011-3-7_9-5-0");
    EXPECT_EQ(File::LastModifiedDateTime(dir.wsub("d")), L"");
    EXPECT_EQ(File::LastModifiedDateTime(dir.wsub("none")), L"");

    dir.write("g.txt", "x");
    SetModified(dir.sub("g.txt"), 1299488800);
    // The result is the first time minus the second in seconds, 1299488700 - 1299488800 = -100, so
    // a negative number means that the first file is older.
    EXPECT_EQ(File::CompareLastModifiedDateTime(dir.wsub("f.txt"), dir.wsub("g.txt")), -100);
    File::SyncLastModifiedDateTime(dir.wsub("f.txt"), dir.wsub("g.txt"));
    EXPECT_EQ(File::CompareLastModifiedDateTime(dir.wsub("f.txt"), dir.wsub("g.txt")), 0);
    // A missing file throws here, unlike in the queries above, which answer with false, -1 or
    // empty text.
    EXPECT_THROW(File::CompareLastModifiedDateTime(dir.wsub("none"), dir.wsub("g.txt")),
                 fs::filesystem_error);
    EXPECT_THROW(File::SyncLastModifiedDateTime(dir.wsub("none"), dir.wsub("g.txt")),
                 fs::filesystem_error);
    EXPECT_TRUE(capture.entries().empty());
}

TEST(FileOperations, CreatingFolders) {
    TempDir dir;
    LogCapture capture;
    EXPECT_TRUE(File::MakePath(dir.wsub("a/b/c")));
    EXPECT_TRUE(File::IsDir(dir.wsub("a/b/c")));
    // True means that a folder was made. An existing one gives false without a log line, while
    // CheckCreateDirectory accepts both cases.
    EXPECT_FALSE(File::MakePath(dir.wsub("a/b/c"))); // exists already
    EXPECT_FALSE(File::MakePath(L""));
    EXPECT_TRUE(File::CheckCreateDirectory(dir.wsub("a/b/c")));
    EXPECT_TRUE(File::CheckCreateDirectory(dir.wsub("x/y")));
    EXPECT_TRUE(capture.entries().empty());

    dir.write("file", "x");
    // A file in the way is a failure, not the quiet false of an existing folder, and leaves a line
    // that names the path.
    EXPECT_FALSE(File::MakePath(dir.wsub("file")));
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_NE(capture.entries()[0].message.find(" Dir:" + dir.sub("file")), std::string::npos);
    EXPECT_TRUE(File::CheckCreateDirectory(dir.wsub("file"))); // anything of that name counts
    EXPECT_FALSE(File::MakePath(dir.wsub("file/below")));
    // The second line comes from the path below a file; CheckCreateDirectory in between added
    // none.
    EXPECT_EQ(capture.entries().size(), 2u);
}

TEST(FileOperations, RemoveRenameCopy) {
    TempDir dir;
    dir.write("a.txt", "A");
    dir.write("full/x", "x");
    LogCapture capture;
    // Removing what is not there is refused quietly, whereas a folder that still has entries gives
    // an error line.
    EXPECT_FALSE(File::Remove(dir.wsub("none")));
    EXPECT_TRUE(capture.entries().empty());
    EXPECT_FALSE(File::Remove(dir.wsub("full")));
    EXPECT_TRUE(HasMessage(capture, "File: " + dir.sub("full")));

    EXPECT_TRUE(File::Rename(dir.wsub("a.txt"), dir.wsub("b.txt")));
    EXPECT_FALSE(File::Exists(dir.wsub("a.txt")));
    EXPECT_FALSE(File::Rename(dir.wsub("a.txt"), dir.wsub("c.txt")));
    // One line is for the full folder and one for the second rename, whose source is already gone.
    EXPECT_EQ(capture.entries().size(), 2u);

    // With true as the last argument an existing target is kept: the first copy creates c.txt, and
    // the second one fails and is logged.
    EXPECT_TRUE(File::Copy(dir.wsub("b.txt"), dir.wsub("c.txt"), true));
    EXPECT_EQ(svtest::ReadText(dir.sub("c.txt")), "A");
    EXPECT_FALSE(File::Copy(dir.wsub("b.txt"), dir.wsub("c.txt"), true));
    EXPECT_TRUE(HasMessage(capture, "Cannot copy file from '" + dir.sub("b.txt") + "' to '" +
                                        dir.sub("c.txt") + "': "));

    // A read-only target is replaced.
    dir.write("ro.txt", "old");
    MakeReadOnly(dir.sub("ro.txt"));
    EXPECT_TRUE(File::Copy(dir.wsub("b.txt"), dir.wsub("ro.txt"), false));
    EXPECT_EQ(svtest::ReadText(dir.sub("ro.txt")), "A");
    EXPECT_FALSE(IsReadOnly(dir.sub("ro.txt")));

    EXPECT_TRUE(File::Remove(dir.wsub("c.txt")));
    EXPECT_FALSE(File::Exists(dir.wsub("c.txt")));

    dir.write("r.txt", "");
    MakeReadOnly(dir.sub("r.txt"));
    EXPECT_TRUE(File::RemoveReadOnlyAttribute(dir.wsub("r.txt")));
    EXPECT_FALSE(IsReadOnly(dir.sub("r.txt")));
    EXPECT_FALSE(File::RemoveReadOnlyAttribute(dir.wsub("none")));
}

TEST(FileOperations, DeleteFolderNeverFollowsLinks) {
    TempDir dir;
    dir.write("outside/keep.txt", "keep");
    dir.write("tree/a.txt", "a");
    dir.write("tree/ro/b.txt", "b");
    dir.write("tree/.hidden", "h");
    MakeReadOnly(dir.sub("tree/ro/b.txt"));
    // On POSIX systems removing an entry needs write permission on its folder, not on the file.
    // For an ordinary user tree/ro must therefore become writable again before b.txt can go.
    MakeReadOnly(dir.sub("tree/ro"));
    // Three links, to a folder, to a file and to nothing. Following either of the first two could
    // destroy keep.txt, and the dangling one must still be removed or the tree would not be empty.
    fs::create_directory_symlink(dir.sub("outside"), dir.sub("tree/linkdir"));
    fs::create_symlink(dir.sub("outside/keep.txt"), dir.sub("tree/linkfile"));
    fs::create_symlink(dir.sub("nowhere"), dir.sub("tree/dangling"));

    LogCapture capture;
    // With false a folder that has entries is refused, logged and left as it was.
    EXPECT_FALSE(File::DeleteFolder(dir.wsub("tree"), false));
    EXPECT_TRUE(HasMessage(capture, " Dir:" + dir.sub("tree")));
    EXPECT_TRUE(File::Exists(dir.wsub("tree/a.txt")));

    EXPECT_TRUE(File::DeleteFolder(dir.wsub("tree"), true));
    // symlink_status looks at the name itself. exists on the plain path would follow a link, and
    // would miss a dangling one that is still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.sub("tree"))));
    EXPECT_EQ(svtest::ReadText(dir.sub("outside/keep.txt")), "keep");
    // A folder that is already gone and a plain file both give false, even with true as the last
    // argument.
    EXPECT_FALSE(File::DeleteFolder(dir.wsub("tree"), true));
    EXPECT_FALSE(File::DeleteFolder(dir.wsub("outside/keep.txt"), true));

    dir.mkdir("empty");
    EXPECT_TRUE(File::DeleteFolder(dir.wsub("empty"), false));

    // A link named as the folder to delete goes itself; its target stays.
    fs::create_directory_symlink(dir.sub("outside"), dir.sub("linked"));
    EXPECT_TRUE(File::DeleteFolder(dir.wsub("linked"), true));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.sub("linked"))));
    EXPECT_EQ(svtest::ReadText(dir.sub("outside/keep.txt")), "keep");
    // Named with a separator at its end (as the generator names the old tile cache), which
    // the system's own path lookup follows through a link.
    for (const wchar_t* end : {L"/", L"//", L"\\"}) {
        // Made again in each round, because the round before has deleted the link.
        fs::create_directory_symlink(dir.sub("outside"), dir.sub("linked"));
        EXPECT_TRUE(File::DeleteFolder(dir.wsub("linked") + end, true));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.sub("linked"))));
        EXPECT_EQ(svtest::ReadText(dir.sub("outside/keep.txt")), "keep");
    }
    dir.write("tree/a.txt", "a");
    EXPECT_TRUE(File::DeleteFolder(dir.wsub("tree") + L"/", true));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.sub("tree"))));
}

TEST(FileOperations, CopyDirIntoTarget) {
    TempDir dir;
    dir.write("src/a.txt", "a");
    dir.write("src/sub/b.txt", "b");
    dir.write("src/.hidden/c.txt", "c");
    dir.mkdir("src/emptysub");
    // Two leftovers in the target: stale.txt shows whether the target is merged or replaced, and
    // the read-only a.txt must be overwritten all the same.
    dir.write("dst/src/stale.txt", "stale");
    dir.write("dst/src/a.txt", "old");
    MakeReadOnly(dir.sub("dst/src/a.txt"));
    LogCapture capture;

    // 30: files, folders, recursive, ignoring case.
    EXPECT_TRUE(File::CopyDir(dir.wsub("src"), dir.wsub("dst"), 30));
    // The source folder itself is recreated in the target, so a.txt lands in dst/src and not
    // directly in dst.
    EXPECT_EQ(svtest::ReadText(dir.sub("dst/src/a.txt")), "a");
    EXPECT_EQ(svtest::ReadText(dir.sub("dst/src/sub/b.txt")), "b");
    EXPECT_TRUE(File::IsDir(dir.wsub("dst/src/emptysub")));
    EXPECT_FALSE(File::Exists(dir.wsub("dst/src/.hidden")));
    EXPECT_TRUE(File::Exists(dir.wsub("dst/src/stale.txt")));

    // 126 adds hidden entries and replaces the target.
    EXPECT_TRUE(File::CopyDir(dir.wsub("src"), dir.wsub("dst"), 126));
    // 126 is 30 + 32 + 64. With the two added flags the old target goes first, so stale.txt
    // disappears instead of surviving the merge.
    EXPECT_FALSE(File::Exists(dir.wsub("dst/src/stale.txt")));
    EXPECT_EQ(svtest::ReadText(dir.sub("dst/src/.hidden/c.txt")), "c");
    EXPECT_TRUE(capture.entries().empty());

    EXPECT_FALSE(File::CopyDir(dir.wsub("none"), dir.wsub("dst"), 30));
    EXPECT_TRUE(HasMessage(capture, "invalid source directory: " + dir.sub("none")));
    EXPECT_FALSE(File::CopyDir(dir.wsub("src"), L"", 30));
    EXPECT_TRUE(HasMessage(capture, "invalid target directory: "));
}

class MatchingEntriesTest : public testing::Test {
protected:
    void SetUp() override {
        // The names are picked so that a flag or pattern changes the result; a.sff and A.SFF are
        // two files only on a case-sensitive file system. outside/o.sff alone stays out of root
        // and can be reached only through the link, so finding it would mean that the link was
        // followed.
        for (const char* f : {"a.sff", "A.SFF", "a.sffx", "aa.sff", "b.txt", "z.txt", ".hidden.sff",
                              "sub/c.sff", "sub/deep/d.sff", ".hiddendir/e.sff", "outside/o.sff"})
            dir.write(f == std::string("outside/o.sff") ? f : std::string("root/") + f, "");
        fs::create_directory_symlink(dir.sub("outside"), dir.sub("root/link"));
        root = dir.wsub("root");
    }
    TempDir dir;
    std::wstring root;
};

TEST_F(MatchingEntriesTest, FlagCombinations) {
    using V = std::vector<std::wstring>;
    const int F = File::MatchFiles, D = File::MatchFolders, R = File::MatchRecursive,
              I = File::MatchIgnoreCase, H = File::MatchHidden;
    // The expected names are relative to root, with a slash between their parts, and sorted as
    // Match sorts them. An empty pattern accepts any name, and flags that select neither files nor
    // folders find nothing. The link is listed among the folders, but its content is not.
    struct Case {
        const wchar_t* pattern;
        int flags;
        V expected;
    } cases[] = {
        {L"*.sff", F, {L"a.sff", L"aa.sff"}},
        {L"*.sff", F | I, {L"A.SFF", L"a.sff", L"aa.sff"}},
        {L"*.sff", F | H, {L".hidden.sff", L"a.sff", L"aa.sff"}},
        {L"*.sff", F | R, {L"a.sff", L"aa.sff", L"sub/c.sff", L"sub/deep/d.sff"}},
        {L"*.sff",
         F | R | H,
         {L".hidden.sff", L".hiddendir/e.sff", L"a.sff", L"aa.sff", L"sub/c.sff",
          L"sub/deep/d.sff"}},
        {L"*", D | R, {L"link", L"sub", L"sub/deep"}},
        {L"",
         F | D,
         {L"A.SFF", L"a.sff", L"a.sffx", L"aa.sff", L"b.txt", L"link", L"sub", L"z.txt"}},
        {L"a+.sff", F, {L"a.sff", L"aa.sff"}}, // other metacharacters reach the expression
        {L"?.sff", F | I, {L"A.SFF", L"a.sff"}},
        {L"*.SFF", F, {L"A.SFF"}},
        {L"*.sff", 0, {}},
        {L"*.txt", D, {}},
    };
    LogCapture capture;
    for (const Case& c : cases)
        EXPECT_EQ(Match(root, c.pattern, c.flags), c.expected) << c.pattern << " " << c.flags;
    EXPECT_TRUE(capture.entries().empty());

    // The folder is put in front of each name just as it was passed; the matches are the same as
    // for these flags without MatchFullPath.
    const V full = Match(root, L"*.sff", F | R | File::MatchFullPath);
    EXPECT_EQ(full, (V{root + L"/a.sff", root + L"/aa.sff", root + L"/sub/c.sff",
                       root + L"/sub/deep/d.sff"}));
    EXPECT_TRUE(Match(dir.wsub("none"), L"*", F).empty());
    EXPECT_TRUE(Match(dir.wsub("root/b.txt"), L"*", F).empty());
}

TEST_F(MatchingEntriesTest, InvalidPatternIsLoggedNotThrown) {
    LogCapture capture;
    // Each pattern leaves a construct of the regular expression open: a bracket, a group or a
    // repeat count. The result is one error line and no matches.
    for (const wchar_t* pattern : {L"[", L"(a", L"a{2"}) {
        std::vector<std::wstring> found;
        EXPECT_NO_THROW(found = Match(root, pattern, File::MatchFiles)) << pattern;
        EXPECT_TRUE(found.empty());
    }
    EXPECT_EQ(capture.at(log4cplus::ERROR_LOG_LEVEL).size(), 3u);
}

TEST_F(MatchingEntriesTest, SinkStopEndsOnlyTheCurrentFolder) {
    struct StopInSub : orv::IEnumerate<const wchar_t*> {
        std::vector<std::wstring> seen;
        bool Enumerate(const wchar_t* const& text) override {
            seen.push_back(text);
            // rfind with position 0 tests only the start of the text, so this is false for names
            // inside sub and true for the others, including sub itself.
            return std::wstring(text).rfind(L"sub/", 0) != 0;
        }
    } sink;
    File::MatchingEntries(sink, root, L"",
                          File::MatchFiles | File::MatchFolders | File::MatchRecursive);
    // Compared without sorting, so this fixes the order of the walk too: names in character order,
    // with a folder's content right after the folder. The stop at sub/c.sff drops sub/deep, yet
    // the walk goes on in root with z.txt.
    EXPECT_EQ(sink.seen,
              (std::vector<std::wstring>{L"A.SFF", L"a.sff", L"a.sffx", L"aa.sff", L"b.txt",
                                         L"link", L"sub", L"sub/c.sff", L"z.txt"}));

    struct StopAtOnce : orv::IEnumerate<const wchar_t*> {
        int calls = 0;
        bool Enumerate(const wchar_t* const&) override {
            ++calls;
            return false;
        }
    } first;
    // The first match lies in root itself, so stopping there ends the whole walk, subfolders
    // included.
    File::MatchingEntries(first, root, L"*", File::MatchFiles | File::MatchRecursive);
    EXPECT_EQ(first.calls, 1);
}

TEST(FileOperations, TemporaryNames) {
    TempDir dir;
    const std::wstring folder = dir.wpath();
    const std::wstring a = File::TempFileName(folder.c_str(), L"sv", L"tmp");
    const std::wstring b = File::TempFileName(folder.c_str(), L"sv", L"tmp");
    const std::wstring c = File::TempFileName(folder.c_str(), L"sv", nullptr);
    EXPECT_NE(a, b);
    for (const std::wstring& name : {a, b, c}) {
        // rfind from position 0 yields 0 only when the name starts with this text, here the
        // folder, a slash and the prefix.
        EXPECT_EQ(name.rfind(folder + L"/sv", 0), 0u) << name;
        struct stat info;
        // The file already exists when its name is returned, which keeps the next call from
        // choosing the same one. Mode 0600 leaves it to its owner alone.
        ASSERT_EQ(stat(Narrow(name).c_str(), &info), 0) << Narrow(name);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(a.substr(a.size() - 4), L".tmp");
    // A null extension adds no dot either. The search covers the full path, so the temporary
    // folder's own path must not hold a dot.
    EXPECT_EQ(c.find(L'.'), std::wstring::npos);
    // No placeholder is left beside the names handed out.
    size_t count = 0;
    for (auto& entry : fs::directory_iterator(dir.path())) {
        (void)entry;
        ++count;
    }
    // One file for each of the three names; any helper file made along the way must be gone.
    EXPECT_EQ(count, 3u);

    {
        svtest::ScopedEnv tmp("TMPDIR", dir.path());
        // The temporary path ends with a separator, so a name can be appended directly. A null
        // folder in the next call stands for this path.
        EXPECT_EQ(File::TempPath(), folder + L"/");
        const std::wstring inTemp = File::TempFileName(nullptr, L"p", L"x");
        EXPECT_EQ(inTemp.rfind(folder + L"/p", 0), 0u);
    }

    LogCapture capture;
    // A folder that does not exist gives empty text and one error line, not an exception.
    EXPECT_EQ(File::TempFileName(dir.wsub("none").c_str(), L"p", nullptr), L"");
    EXPECT_EQ(capture.at(log4cplus::ERROR_LOG_LEVEL).size(), 1u);
}

TEST(FileOperations, UniqueApplicationAndWorkingPaths) {
    TempDir dir;
    const std::wstring unique = File::UniquePath(dir.wsub("model"));
    // "model_" and a stamp such as 2011_03_07T_09_05_00Z.
    const std::wstring prefix = dir.wsub("model_");
    ASSERT_EQ(unique.rfind(prefix, 0), 0u);
    const std::wstring stamp = unique.substr(prefix.size());
    // A 9 stands for any digit and the other characters for themselves, so the form of the stamp
    // is checked and not the time, which is not known beforehand.
    const std::wstring shape = L"9999_99_99T_99_99_99Z";
    ASSERT_EQ(stamp.size(), shape.size()) << Narrow(unique);
    for (size_t i = 0; i < shape.size(); ++i)
        EXPECT_TRUE(shape[i] == L'9' ? iswdigit(stamp[i]) != 0 : stamp[i] == shape[i]) << i;
    // The name is only proposed; unlike TempFileName, nothing is created under it.
    EXPECT_FALSE(File::Exists(unique));

    // canonical resolves links and dots, so the application folder must come back resolved as
    // well, without a separator at its end.
    EXPECT_EQ(File::ApplicationFolder(), Widen(fs::canonical(SV_BIN_DIR).string()));

    const std::wstring cwd = Widen(fs::current_path().string());
    // Asked while the current folder is still cwd. After the move below, the same call must give
    // this text again and not the new folder.
    const std::wstring initial = File::InitialPath();
    EXPECT_EQ(initial, cwd);
    fs::current_path(dir.path());
    EXPECT_EQ(File::InitialPath(), initial);
    // Relative paths start from the current folder, not the initial one. rel does not exist, so
    // the path need not be there, and AbsoluteDir just drops the last part.
    EXPECT_EQ(File::AbsoluteFilePath(L"rel/x"), Widen(dir.path()) + L"/rel/x");
    EXPECT_EQ(File::AbsoluteDir(L"rel/x"), Widen(dir.path()) + L"/rel");
    EXPECT_EQ(File::AbsoluteFilePath(L"/a/../b"), L"/b");
    // Put back before dir is destroyed, because later tests in this process would otherwise start
    // in a folder that is gone.
    fs::current_path(Narrow(cwd));
}

} // namespace file_operations_test
