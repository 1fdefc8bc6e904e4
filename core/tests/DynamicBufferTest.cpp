/*
 * Checks when a buffer grows, that its storage stays aligned, and what the two forms of append
 * add. Capacity and size are asserted apart, because reserving room changes only the capacity.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "svcore/runtime/DynamicBuffer.h"

namespace dynamic_buffer_test {

TEST(DynamicBuffer, ReserveDoublesOrGrowsToRequest) {
    orv::DynamicBuffer<unsigned char> buffer(100);
    EXPECT_EQ(buffer.capacity(), 100u);
    EXPECT_EQ(buffer.size(), 0u);
    // The new capacity is the larger of twice the old one and the request: 200 beats 150 here, 500
    // then beats 400, and 10 already fits.
    buffer.reserve(150);
    EXPECT_EQ(buffer.capacity(), 200u);
    buffer.reserve(500);
    EXPECT_EQ(buffer.capacity(), 500u);
    buffer.reserve(10);
    EXPECT_EQ(buffer.capacity(), 500u);
}

TEST(DynamicBuffer, StorageIsAlignedAndKeptOnGrowth) {
    orv::DynamicBuffer<float> buffer;
    EXPECT_EQ(buffer.capacity(), 0u);
    for (int i = 0; i < 1000; ++i) {
        buffer.append(1, float(i));
        // Checked after each append, since a growth may move the storage to a new block.
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % 16, 0u);
    }
    ASSERT_EQ(buffer.size(), 1000u);
    for (std::uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(buffer[i], float(i));
}

TEST(DynamicBuffer, AppendValueAndView) {
    orv::DynamicBuffer<std::int32_t> buffer(2);
    buffer.append(3, 7);
    EXPECT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer.capacity(), 4u); // twice 2 beats the 3 needed
    std::vector<std::int32_t> more{1, 2, 3, 4, 5, 6};
    buffer.append(more.data(), std::uint32_t(more.size()));
    EXPECT_EQ(buffer.size(), 9u);
    EXPECT_EQ(buffer.capacity(), 9u); // the 9 needed beat twice 4
    std::vector<std::int32_t> got(buffer.data(), buffer.data() + buffer.size());
    EXPECT_EQ(got, (std::vector<std::int32_t>{7, 7, 7, 1, 2, 3, 4, 5, 6}));
    // Adding nothing is allowed in both forms: a null view of length 0, and zero copies of the
    // value 1.
    buffer.append(nullptr, 0);
    EXPECT_EQ(buffer.size(), 9u);
    buffer.append(0, 1);
    EXPECT_EQ(buffer.size(), 9u);
}

} // namespace dynamic_buffer_test
