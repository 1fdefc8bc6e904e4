/*
 * Checks that wexception keeps its wide message, offers it through what() as single-byte CP1252
 * text, and survives being thrown, caught as std::exception and copied.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "svcore/text/wexception.h"

namespace wexception_test {

TEST(Wexception, WhatIsCp1252AndStable) {
    const orv::wexception e(L"Fehler: Gr\x00F6\x00DF"
                            L"e \x20AC");
    const char* first = e.what();
    EXPECT_STREQ("Fehler: Gr\xF6\xDF"
                 "e \x80",
                 first);
    // Compares the pointers, not the text: a second call must return the same buffer, so a pointer
    // obtained earlier stays usable.
    EXPECT_EQ(first, e.what());
    EXPECT_STREQ(L"Fehler: Gr\x00F6\x00DF"
                 L"e \x20AC",
                 e.message());
}

TEST(Wexception, EmptyCopyAndThrow) {
    const orv::wexception empty;
    EXPECT_STREQ("", empty.what());
    EXPECT_STREQ(L"", empty.message());
    try {
        throw orv::wexception(L"boom");
    } catch (const std::exception& ex) {
        EXPECT_STREQ("boom", ex.what());
        const orv::wexception copy(dynamic_cast<const orv::wexception&>(ex));
        EXPECT_STREQ(L"boom", copy.message());
        EXPECT_STREQ("boom", copy.what());
    }
}

} // namespace wexception_test
