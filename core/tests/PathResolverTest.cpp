/*
 * Turns file names into paths by searching a stack of folders from the last pushed to the first,
 * and refuses names that lead outside them. The table-driven tests put each name through resolve
 * and canResolve, and the second also through refuses, which separates a forbidden name from one
 * that is merely missing. Captured log output shows that refusals are reported and ordinary misses
 * are not. Files are created in a temporary folder first, because relative names resolve only when
 * the file exists.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "svcore/files/PathResolver.h"
#include "svcore/text/Utf8.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"

namespace path_resolver_test {

using orv::PathResolver;

TEST(PathResolver, LastPushedFolderWins) {
    svtest::TempDir dir;
    dir.write("res/tex.dds", "r");
    dir.write("model/tex.dds", "m");
    dir.write("res/only.dds", "r");
    PathResolver resolver;
    resolver.push(dir.wsub("res"));
    resolver.push(dir.wpath() + LR"(\model)"); // kept as given
    struct Case {
        // An empty out means nothing was found. The folder is expected to change only when a
        // relative name is found.
        std::wstring name;
        std::wstring out;
        std::wstring folder;
    } cases[] = {
        {L"tex.dds", dir.wsub("model/tex.dds"), dir.wpath() + LR"(\model)"},
        {L"only.dds", dir.wsub("res/only.dds"), dir.wsub("res")},
        {L"missing.dds", L"", L"untouched"},
        // Absolute names inside a folder come back as given, whether or not they exist.
        {dir.wsub("res/only.dds"), dir.wsub("res/only.dds"), L"untouched"},
        {dir.wsub("model/later.dds"), dir.wsub("model/later.dds"), L"untouched"},
    };
    for (const Case& c : cases) {
        // The starting values show what resolve writes: a miss must clear the old path but leave
        // the folder alone.
        std::wstring out = L"stale", folder = L"untouched";
        resolver.resolve(out, c.name, &folder);
        EXPECT_EQ(out, c.out) << orv::W2A_SLOW(c.name);
        EXPECT_EQ(folder, c.folder) << orv::W2A_SLOW(c.name);
        EXPECT_EQ(resolver.canResolve(c.name), !c.out.empty()) << orv::W2A_SLOW(c.name);
    }
    EXPECT_FALSE(resolver.canResolve(L""));
    std::wstring out;
    resolver.resolve(out, L"tex.dds", nullptr);
    EXPECT_EQ(out, dir.wsub("model/tex.dds"));

    // The copy has a stack of its own: popping the original down to nothing leaves both folders in
    // it, and assigning it back restores them.
    PathResolver copy(resolver);
    resolver.pop();
    EXPECT_EQ(resolver.top(), dir.wsub("res"));
    EXPECT_EQ(copy.paths().size(), 2u);
    resolver.pop();
    resolver.pop(); // nothing left: no effect
    EXPECT_TRUE(resolver.paths().empty());
    resolver.resolve(out, L"", nullptr);
    EXPECT_EQ(out, L"");
    resolver = copy;
    EXPECT_EQ(resolver.paths(), copy.paths());
}

// Tile and model files travel between users: what they name is read only inside the folders.
TEST(PathResolver, NamesLeadingOutOfTheFoldersAreRefused) {
    svtest::TempDir dir;
    // Lies beside the pushed folders, not in any of them, so each route to it has to be refused.
    dir.write("secret.txt", "secret");
    dir.write("cache/tile/tex.dds", "t");
    dir.write("cache/shared.dds", "s");
    dir.write("city/Resources/model.sff", "m");
    std::filesystem::create_symlink(dir.sub("secret.txt"), dir.sub("cache/tile/link.dds"));
    // Points back to the root of the temporary folder, so up/secret.txt has no ".." and still
    // leads outside.
    std::filesystem::create_directory_symlink(dir.path(), dir.sub("cache/tile/up"));
    PathResolver resolver;
    resolver.push(dir.wsub("city"));
    resolver.push(dir.wsub("cache"));
    // Pushed last and so searched first: "../shared.dds" becomes cache/tile/../shared.dds, which
    // ends in cache. The ".." stays in the returned path. A name may also cross into another
    // pushed folder, as the one ending in city does.
    resolver.push(dir.wsub("cache/tile"));
    struct Case {
        std::wstring name;
        std::wstring out; // empty: nothing read
        // Depends on where the name leads, not on whether a file is there: "missing.dds" is only
        // absent, but "../../missing.txt" is refused.
        bool refused;
    } cases[] = {
        {L"tex.dds", dir.wsub("cache/tile/tex.dds"), false},
        {L"shared.dds", dir.wsub("cache/shared.dds"), false},
        // ".." that stays inside the folders is a name like any other.
        {L"../shared.dds", dir.wsub("cache/tile/../shared.dds"), false},
        {L"../../city/Resources/model.sff", dir.wsub("cache/tile/../../city/Resources/model.sff"),
         false},
        {L"missing.dds", L"", false},
        {dir.wsub("secret.txt"), L"", true},
        {L"/etc/passwd", L"", true},
        {LR"(D:\x.dds)", L"", true},
        {L"../../secret.txt", L"", true},
        {L"../../../../../../../../etc/passwd", L"", true},
        {L"..\\..\\secret.txt", L"", true},
        {L"../../missing.txt", L"", true},
        {L"link.dds", L"", true},
        {L"up/secret.txt", L"", true},
        {dir.wsub("cache/tile/link.dds"), L"", true},
    };
    for (const Case& c : cases) {
        svtest::LogCapture log;
        std::wstring out = L"stale", folder = L"untouched";
        resolver.resolve(out, c.name, &folder);
        EXPECT_EQ(out, c.out) << orv::W2A_SLOW(c.name);
        EXPECT_EQ(resolver.canResolve(c.name), !c.out.empty()) << orv::W2A_SLOW(c.name);
        EXPECT_EQ(resolver.refuses(c.name), c.refused) << orv::W2A_SLOW(c.name);
        // Read after all three calls: together they may log a refused name only once.
        const std::vector<std::string> errors = log.errors();
        if (c.refused) {
            // Fatal, because the next check reads the first element.
            ASSERT_EQ(errors.size(), 1u) << orv::W2A_SLOW(c.name);
            EXPECT_NE(errors[0].find(orv::W2A_SLOW(c.name)), std::string::npos) << errors[0];
            EXPECT_EQ(folder, L"untouched");
        } else {
            EXPECT_TRUE(errors.empty()) << orv::W2A_SLOW(c.name);
        }
    }
    // A folder reached through a link of the user's own is a folder like any other.
    std::filesystem::create_directory_symlink(dir.sub("cache"), dir.sub("linked-cache"));
    PathResolver linked;
    linked.push(dir.wsub("linked-cache"));
    std::wstring out;
    linked.resolve(out, L"shared.dds", nullptr);
    // The path keeps the link's name instead of the folder behind it.
    EXPECT_EQ(out, dir.wsub("linked-cache/shared.dds"));
    // Created after the successful lookup, so it counts only the refusal of the link inside the
    // folder.
    svtest::LogCapture log;
    linked.resolve(out, L"tile/link.dds", nullptr);
    EXPECT_EQ(out, L"");
    EXPECT_EQ(log.errors().size(), 1u);
}

TEST(PathResolver, RelativeFolderGivesAbsolutePath) {
    svtest::TempDir dir;
    dir.write("res/a.png", "");
    const auto cwd = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back before the checks. The
    // lookup must come in between, while "res" can still be found.
    std::filesystem::current_path(dir.path());
    PathResolver resolver;
    resolver.push(L"res");
    std::wstring out, folder;
    resolver.resolve(out, L"a.png", &folder);
    std::filesystem::current_path(cwd);
    // The expected path is canonical because the temporary folder may itself be reached through a
    // link, which the current directory would show resolved. The folder, in contrast, comes back
    // as pushed.
    EXPECT_EQ(out, orv::A2W_SLOW(std::filesystem::canonical(dir.path()).string()) + L"/res/a.png");
    EXPECT_EQ(folder, L"res");
}

} // namespace path_resolver_test
