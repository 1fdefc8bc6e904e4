// The memory under the renderer's large per-tile tables: blocks of 2 MiB and more are mapped on
// their own, aligned for huge pages and offered to the kernel for them; smaller ones come from
// the heap. What the kernel holds of the mapping is read back from /proc.

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <string>

#include "svvisual/TileCacheRenderer/Misc/LargeTableMemory.h"

namespace large_table_memory_test {

namespace {

using orv::LargeTableMemory;

constexpr std::size_t kMiB = std::size_t(1) << 20;

// The VmFlags line of the mapping that holds the address, or "" when there is none.
std::string VmFlagsOf(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        // A mapping's first line starts with its address range; its fields are "Name: value".
        if (head >> std::hex >> start >> dash >> end && dash == '-' &&
            line.find(':') > line.find(' '))
            inside = at >= start && at < end;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return std::string();
}

TEST(LargeTableMemory, BlocksAreWholeAndLargeOnesLieOnHugePageBoundaries) {
    const struct {
        std::size_t bytes;
        bool mapped;
    } cases[] = {
        {1, false},           {2 * kMiB - 1, false}, {2 * kMiB, true},
        {2 * kMiB + 1, true}, {5 * kMiB + 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto* block = static_cast<unsigned char*>(LargeTableMemory::Allocate(c.bytes));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xA5, c.bytes);
        EXPECT_EQ(block[0], 0xA5);
        EXPECT_EQ(block[c.bytes - 1], 0xA5);
        const std::size_t rounded = (c.bytes + 2 * kMiB - 1) / (2 * kMiB) * (2 * kMiB);
        if (c.mapped) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (2 * kMiB), 0u);
            // The whole rounded block is mapped (msync fails with ENOMEM on any unmapped page).
            EXPECT_EQ(msync(block, rounded, MS_ASYNC), 0) << std::strerror(errno);
            // "hg": the mapping carries the advice to back it with huge pages.
            const std::string flags = VmFlagsOf(block);
            std::istringstream words(flags);
            bool advised = false;
            for (std::string word; words >> word;)
                advised = advised || word == "hg";
            // A kernel without huge pages refuses the advice, which is only advice.
            if (std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
                EXPECT_TRUE(advised) << flags;
            }
        }
        LargeTableMemory::Deallocate(block, c.bytes);
        if (c.mapped) {
            // Gone to its last page, also where the size asked for ends short of the block's;
            // nothing in between could have mapped the range again.
            for (std::size_t page = 0; page < rounded; page += 2 * kMiB) {
                for (const std::size_t at : {page, page + 2 * kMiB - 4096}) {
                    errno = 0;
                    EXPECT_EQ(msync(block + at, 4096, MS_ASYNC), -1) << at;
                    EXPECT_EQ(errno, ENOMEM) << at;
                }
            }
        }
    }
    LargeTableMemory::Deallocate(nullptr, 4 * kMiB);
}

TEST(LargeTableMemory, ImpossibleSizesThrowBadAlloc) {
    for (const std::size_t bytes :
         {std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max() - kMiB,
          std::numeric_limits<std::size_t>::max() / 2}) {
        SCOPED_TRACE(bytes);
        EXPECT_THROW(LargeTableMemory::Allocate(bytes), std::bad_alloc);
    }
}

} // namespace

} // namespace large_table_memory_test
