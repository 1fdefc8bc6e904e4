/*
 * Compares the version string reported by the core with the one the build passes in as
 * SV_PROJECT_VERSION, after checking that it has two or three numeric parts.
 */
#include <gtest/gtest.h>

#include <string>

#include "svcore/runtime/Version.h"

namespace version_test {

namespace {

// "major.minor" or "major.minor.patch", decimal numbers.
bool IsVersionForm(const std::wstring& text) {
    // Counts completed parts, that is dots, while digits holds the length of the current run.
    // Resetting it at each dot makes "1..2" fail at the second dot and "1." fail at the end.
    int parts = 0;
    std::size_t digits = 0;
    for (wchar_t c : text) {
        if (c >= L'0' && c <= L'9') {
            ++digits;
        } else if (c == L'.' && digits > 0) {
            ++parts;
            digits = 0;
        } else {
            return false;
        }
    }
    return digits > 0 && (parts == 1 || parts == 2);
}

} // namespace

// The core's version is the project's, as the build gives it.
TEST(CoreVersion, IsTheProjectVersion) {
    const std::wstring version = orv::CoreVersion();
    EXPECT_TRUE(IsVersionForm(version)) << std::string(version.begin(), version.end());
    const std::string project = SV_PROJECT_VERSION;
    EXPECT_EQ(version, std::wstring(project.begin(), project.end()));
    EXPECT_FALSE(IsVersionForm(L"1"));
    EXPECT_FALSE(IsVersionForm(L"1..2"));
    EXPECT_FALSE(IsVersionForm(L"v1.2"));
}

} // namespace version_test
