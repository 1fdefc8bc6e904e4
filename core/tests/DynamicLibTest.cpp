/*
 * Loads shared libraries by bare name, full path and system name, looks up symbols in the handle
 * and unloads it again. The log capture around the calls shows that success logs nothing, while a
 * failure gives null and one error line.
 */
#include <gtest/gtest.h>

#include <string>

#include "svcore/files/DynamicLib.h"
#include "svtest/LogCapture.h"

namespace dynamic_lib_test {

using svtest::LogCapture;

TEST(DynamicLib, LoadsByPlatformNameAndFindsSymbols) {
    LogCapture capture;
    // "svcore" in the program folder is found as "libsvcore.so".
    void* handle = orv::DynamicLib::Load(L"" SV_BIN_DIR "/svcore");
    ASSERT_NE(handle, nullptr);
    // The lookup takes the mangled name, so renaming the function, moving its namespace or
    // changing its parameters changes this string too.
    EXPECT_NE(orv::DynamicLib::GetSymbol(handle, "_ZN3orv11CoreVersionB5cxx11Ev"), nullptr);
    orv::DynamicLib::Unload(handle);

    void* libc = orv::DynamicLib::Load(L"libc.so.6");
    ASSERT_NE(libc, nullptr);
    EXPECT_NE(orv::DynamicLib::GetSymbol(libc, "strlen"), nullptr);
    orv::DynamicLib::Unload(libc);
    EXPECT_TRUE(capture.entries().empty());
}

TEST(DynamicLib, FailuresGiveNullAndOneErrorLine) {
    struct Case {
        const wchar_t* library;
        // Null when the load itself must fail; otherwise the load must succeed and only the lookup
        // fails.
        const char* symbol;
        std::string expected;
    };
    const Case cases[] = {
        {L"svcore-no-such-library", nullptr, "Failed to load library: svcore-no-such-library"},
        {L"/nowhere/libx.so", nullptr, "Failed to load library: /nowhere/libx.so"},
        {L"libc.so.6", "no_such_symbol_here", "Failed to find symbol: no_such_symbol_here"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the count of one error covers that case alone.
        LogCapture capture;
        void* handle = orv::DynamicLib::Load(c.library);
        if (c.symbol) {
            ASSERT_NE(handle, nullptr);
            EXPECT_EQ(orv::DynamicLib::GetSymbol(handle, c.symbol), nullptr);
            orv::DynamicLib::Unload(handle);
        } else {
            EXPECT_EQ(handle, nullptr);
        }
        auto errors = capture.at(log4cplus::ERROR_LOG_LEVEL);
        ASSERT_EQ(errors.size(), 1u) << c.expected;
        EXPECT_EQ(errors[0].message, c.expected);
        EXPECT_NE(errors[0].file.find("DynamicLib"), std::string::npos);
    }
}

} // namespace dynamic_lib_test
