#include <gtest/gtest.h>

#include "svcore/Version.h"

TEST(CoreVersion, IsNotEmpty) {
    EXPECT_FALSE(orv::CoreVersion().empty());
}
