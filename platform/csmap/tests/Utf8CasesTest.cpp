#include <gtest/gtest.h>

#include <string>

#include "Utf8Text.h"
#include "csmap/Exception.h"
#include "svtest/Utf8Cases.h"

namespace utf8_cases_test {

// The layer converts through its own wrappers (it may not link the feature-data layer); they
// run the project's table of cases.
TEST(CsmapUtf8, ProjectTableOfCases) {
    for (const auto& c : svtest::Utf8DecodeCases())
        EXPECT_EQ(c.wide, csmap::detail::FromUtf8(c.bytes.c_str())) << c.what;
    for (const auto& c : svtest::Utf8EncodeCases()) {
        EXPECT_EQ(c.bytes, csmap::detail::ToUtf8(c.wide)) << c.what;
        // What an exception says in narrow text goes through the layer's library code.
        EXPECT_EQ(c.bytes, std::string(csmap::Exception(c.wide, L"").what())) << c.what;
    }
    EXPECT_EQ(L"", csmap::detail::FromUtf8(nullptr));
}

} // namespace utf8_cases_test
