#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "svcore/files/PathResolver.h"
#include "svcore/text/Utf8.h"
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
        const wchar_t* name;
        std::wstring out;
        std::wstring folder;
    } cases[] = {
        {L"tex.dds", dir.wsub("model/tex.dds"), dir.wpath() + LR"(\model)"},
        {L"only.dds", dir.wsub("res/only.dds"), dir.wsub("res")},
        {L"missing.dds", L"", L"untouched"},
        {LR"(D:\x.dds)", LR"(D:\x.dds)", L"untouched"},
        {L"/abs/x.dds", L"/abs/x.dds", L"untouched"},
    };
    for (const Case& c : cases) {
        std::wstring out = L"stale", folder = L"untouched";
        resolver.resolve(out, c.name, &folder);
        EXPECT_EQ(out, c.out) << c.name;
        EXPECT_EQ(folder, c.folder) << c.name;
        EXPECT_EQ(resolver.canResolve(c.name), !c.out.empty()) << c.name;
    }
    EXPECT_FALSE(resolver.canResolve(L""));
    std::wstring out;
    resolver.resolve(out, L"tex.dds", nullptr);
    EXPECT_EQ(out, dir.wsub("model/tex.dds"));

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

TEST(PathResolver, RelativeFolderGivesAbsolutePath) {
    svtest::TempDir dir;
    dir.write("res/a.png", "");
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    PathResolver resolver;
    resolver.push(L"res");
    std::wstring out, folder;
    resolver.resolve(out, L"a.png", &folder);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(out, orv::A2W_SLOW(std::filesystem::canonical(dir.path()).string()) + L"/res/a.png");
    EXPECT_EQ(folder, L"res");
}

} // namespace path_resolver_test
