/*
 * Checks path helpers of File that work on wide strings alone, so the paths named here need not
 * exist. Tables hold inputs and expected texts; a loop passes each row to a static function,
 * compares the result and usually streams the input into the failure message, so that a broken row
 * can be told from its neighbours. Windows and POSIX forms stand side by side, since the same
 * functions take both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "svcore/files/File.h"

namespace file_test {

using orv::File;

// Path texts: no file system involved.

namespace {

struct Pair {
    const wchar_t* input;
    const wchar_t* expected;
};

struct Triple {
    const wchar_t* first;
    const wchar_t* second;
    const wchar_t* expected;
};

} // namespace

TEST(FilePathText, ConcatPaths) {
    // Joining leaves one slash at the seam, whichever side brought it, and turns backslashes into
    // forward ones. A second path with a drive does not replace the first but is appended, giving
    // C:/data/D:/x. A bare drive gets no slash, so C: and x become C:x, and an empty part adds
    // none.
    const Triple cases[] = {
        {LR"(C:\data)", LR"(tiles\0)", L"C:/data/tiles/0"},
        {LR"(C:\data\)", L"x", L"C:/data/x"},
        {L"", L"x", L"x"},
        {LR"(C:\data)", LR"(\x)", L"C:/data/x"},
        {LR"(C:\data)", LR"(D:\x)", L"C:/data/D:/x"},
        {L"C:", L"x", L"C:x"},
        {L"/home/u", L"a/b", L"/home/u/a/b"},
        {L"/", L"x", L"/x"},
        {L"/a", L"/x", L"/a/x"},
        {L"a", L"//:b", L"a/b"},
        {L"a", L"", L"a"},
        {L"", L"", L""},
    };
    for (const Triple& c : cases)
        EXPECT_EQ(File::ConcatPaths(c.first, c.second), c.expected) << c.first << " + " << c.second;
}

TEST(FilePathText, NamesAndExtensions) {
    const Pair fileNames[] = {
        {LR"(C:\a\b.txt)", L"b.txt"}, {LR"(C:\a\)", L"."}, {L"", L""},
        {L"/x/y.z", L"y.z"},          {L"/", L"/"},        {L"name", L"name"}};
    for (const Pair& c : fileNames)
        EXPECT_EQ(File::FileName(c.input), c.expected) << c.input;

    // The cut is at the last dot of the file name, so b.tar.gz keeps b.tar, and .hidden, whose
    // only dot comes first, has nothing left. The dot in /x.d belongs to a folder and does not
    // count.
    const Pair baseNames[] = {
        {LR"(C:\a\b.tar.gz)", L"b.tar"}, {L".hidden", L""}, {L"/x/y", L"y"}, {L"/x.d/y", L"y"}};
    for (const Pair& c : baseNames)
        EXPECT_EQ(File::BaseName(c.input), c.expected) << c.input;

    EXPECT_EQ(File::GetExtensionName(LR"(C:\a\B.TXT)", true), L".txt");
    EXPECT_EQ(File::GetExtensionName(LR"(C:\a\B.TXT)", false), L".TXT");
    EXPECT_EQ(File::GetExtensionName(LR"(C:\a.b\c)", false), L"");
    EXPECT_EQ(File::GetExtensionName(L"/home/u/.bashrc", false), L".bashrc");

    // An empty new extension strips just the last one, y.tar.gz becoming y.tar, and a missing dot
    // is supplied for png.
    const Triple replaced[] = {{LR"(C:\a\b.txt)", L"png", L"C:/a/b.png"},
                               {LR"(C:\a\b)", L".png", L"C:/a/b.png"},
                               {L"/a.d/b", L"", L"/a.d/b"},
                               {L"/x/y.tar.gz", L"", L"/x/y.tar"}};
    for (const Triple& c : replaced)
        EXPECT_EQ(File::ReplaceExtensionName(c.first, c.second), c.expected) << c.first;

    EXPECT_EQ(File::EnsureExtensionName(L"model", L"sqlite", false), L"model.sqlite");
    EXPECT_EQ(File::EnsureExtensionName(L"model.SQLITE", L"sqlite", true), L"model.SQLITE");
    EXPECT_EQ(File::EnsureExtensionName(L"model.SQLITE", L"sqlite", false), L"model.SQLITE.sqlite");
    EXPECT_EQ(File::EnsureExtensionName(L"model", L"", false), L"model");
    EXPECT_EQ(File::EnsureExtensionName(L"model", L".db", false), L"model.db");

    EXPECT_TRUE(File::IsExtensionName(L"a.sff", L"sff", false));
    EXPECT_TRUE(File::IsExtensionName(L"a.SFF", L".sff", true));
    EXPECT_FALSE(File::IsExtensionName(L"a.SFF", L".sff", false));
    // The text is shorter than the extension, so a comparison from the end must not run past its
    // start.
    EXPECT_FALSE(File::IsExtensionName(L"ff", L".sff", true));
    EXPECT_TRUE(File::IsExtensionName(L"", L"", true));
}

TEST(FilePathText, IsAbsoluteAndPathName) {
    // A drive letter with a colon is enough, even without a slash after it. A single leading slash
    // counts as a root, a single leading backslash does not.
    struct Case {
        const wchar_t* path;
        bool absolute;
    } cases[] = {{L"C:rel", true},    {L"//srv/x", true}, {LR"(\\srv\x)", true},
                 {LR"(\rel)", false}, {L"", false},       {L"/home", true},
                 {L"/", true},        {L"rel/x", false},  {L"a:", true}};
    for (const Case& c : cases)
        EXPECT_EQ(File::IsAbsolute(c.path), c.absolute) << c.path;

    const Pair folders[] = {{LR"(C:\a\b.txt)", L"C:/a/"},
                            {LR"(\\srv\share\f)", LR"(\\srv/share/)"},
                            {L"b.txt", L""},
                            {L"/home/u/f", L"/home/u/"},
                            {L"/f", L"/"},
                            {LR"(a/b\c)", L"a/b/"}};
    for (const Pair& c : folders)
        EXPECT_EQ(File::PathName(c.input), c.expected) << c.input;
}

TEST(FilePathText, NormalizedPathAndUrls) {
    const Pair cases[] = {
        {LR"(C:\a\.\b\..\c)", L"C:/a/c"},
        {LR"(..\x)", L"../x"},
        {LR"(\\srv\share)", L"//srv/share"},
        {LR"(..\..\x)", L"x"},
        {L"/home/u/../v", L"/home/v"},
        {L"/../x", L"/x"}, // nothing goes above the root
        {L"/", L"/"},
        {L"/a//b/", L"/a/b"},
        {L"http://host/a/../b", L"http://host/b"},
        {L"a//b", L"a/b"},
        {L"", L""},
    };
    for (const Pair& c : cases)
        EXPECT_EQ(File::NormalizedPathString(c.input), c.expected) << c.input;

    std::vector<std::wstring> elements;
    File::NormalizedPath(LR"(\\srv\share\x)", elements);
    // The two empty elements stand for the leading double slash: joined with slashes, the list
    // gives //srv/share/x again.
    EXPECT_EQ(elements, (std::vector<std::wstring>{L"", L"", L"srv", L"share", L"x"}));

    EXPECT_EQ(File::MakeFileUrl(LR"(C:\m\x.html)"), L"file://C:/m/x.html");
    EXPECT_EQ(File::MakeFileUrl(L"/m/x.html"), L"file:///m/x.html");
    EXPECT_EQ(File::MakeFileUrl(L"/m/./y/../x.html"), L"file:///m/x.html");
}

TEST(FilePathText, ComparisonsAndRelativePaths) {
    // Both sides are normalized before the comparison, which respects case, unlike IsRootFolderOf
    // below.
    EXPECT_TRUE(File::Equals(LR"(C:\a\..\b)", L"C:/b"));
    EXPECT_FALSE(File::Equals(L"C:/B", L"C:/b"));
    EXPECT_TRUE(File::Equals(L"/a/./b", L"/a/b"));
    EXPECT_FALSE(File::Equals(L"/a/b", L"a/b"));

    EXPECT_TRUE(File::IsRootFolderOf(LR"(C:\M)", LR"(c:\m\x)"));
    EXPECT_TRUE(File::IsRootFolderOf(L"C:/m", L"C:/m2/x"));
    EXPECT_TRUE(File::IsRootFolderOf(L"/data", L"/data/m/x"));
    EXPECT_FALSE(File::IsRootFolderOf(L"/data", L"/other"));

    // The first path is the folder to start from. From C:/m/a to C:/m/b/c one step up leads to
    // C:/m, then b/c follows. With no common root, as with two drives, the second path comes back
    // untouched, backslashes included.
    const Triple cases[] = {
        {LR"(C:\m)", LR"(C:\m\tiles\a.sff)", L"tiles/a.sff"},
        {LR"(C:\m\a)", LR"(C:\m\b\c)", L"../b/c"},
        {LR"(C:\m)", LR"(D:\x)", LR"(D:\x)"},
        {LR"(C:\m\a)", LR"(C:\m\a)", L""},
        {LR"(C:\m\a)", LR"(C:\m)", L"../"},
        {LR"(C:\M)", LR"(c:\m\x)", L"x"},
        {L"/home/u", L"/home/u/m/x", L"m/x"},
        {L"/a/b", L"/c", L"../../c"},
        {L"rel", L"other", L"other"},
    };
    for (const Triple& c : cases)
        EXPECT_EQ(File::RelativeFilePath(c.first, c.second), c.expected)
            << c.first << " " << c.second;

    // The two flags hold the expected answers for the second argument false and true. Separators
    // and the drive colon are allowed in a path but not in a file name, so a/b differs between the
    // two.
    struct Invalid {
        const wchar_t* text;
        bool path, name;
    } invalid[] = {{L"a?b", true, true},      {L"a/b", false, true}, {L"", false, false},
                   {LR"(C:\x)", false, true}, {L"a|b", true, true},  {L"plain", false, false},
                   {L"a\"b", true, true},     {L"<>", true, true},   {L"*", true, true}};
    for (const Invalid& c : invalid) {
        EXPECT_EQ(File::HasInvalidPathChars(c.text, false), c.path) << c.text;
        EXPECT_EQ(File::HasInvalidPathChars(c.text, true), c.name) << c.text;
    }
}

} // namespace file_test
