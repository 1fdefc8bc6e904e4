/*
 * Runs ToUtf8 over a shared table of encoding cases and names the case that fails.
 */
#include <gtest/gtest.h>

#include "Vesk/Objects.h"
#include "svtest/Utf8Cases.h"

namespace utf8_cases_test {

TEST(VeskUtf8, ProjectTableOfCases) {
    for (const auto& c : svtest::Utf8EncodeCases())
        EXPECT_EQ(c.bytes, Vesk::Objects::ToUtf8(c.wide)) << c.what;
}

} // namespace utf8_cases_test
