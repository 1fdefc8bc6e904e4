/*
 * Stores numbered 16-byte records through a small page cache and checks that they survive
 * eviction, remapping, reopening and failed writes. Put fills a record with values derived from
 * its number and releases it; Holds reads it back and recomputes them, so a misplaced or stale
 * page shows up. The tests pick record numbers as multiples of Page to decide when the cache
 * overflows. Each store works on a file in its own temporary folder, and the file's size or
 * absence is checked as well.
 */
#include "svcore/files/PagedFile.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"

namespace paged_file_test {

namespace {

// Record numbers are built from this: 2 * Page is the first record of the third page.
constexpr unsigned Page = fdo::paged_file::PageRecords;

// The size of 16 bytes is built into the expected file sizes and the limit in the write failure
// test, so adding a field means changing those too.
struct Rec {
    uint32_t a, b, c, d;
};

// The salt tells a rewritten record from its first version, which otherwise has the same contents.
void Put(fdo::paged_file& store, unsigned r, uint32_t salt = 0) {
    auto* rec = static_cast<Rec*>(store.write(r));
    *rec = Rec{r, r ^ 0xA5A5A5A5u, salt, ~r};
    // write pins the page until this release; without it every page touched would stay in the
    // cache, which would grow instead of evicting.
    store.release(rec);
}

// Nothing is released here, as read leaves no pin behind: the first test reads three pages over
// and over and still ends with two cached. The pointer is therefore used at once, before another
// call can reuse the page.
bool Holds(fdo::paged_file& store, unsigned r, uint32_t salt = 0) {
    const auto* rec = static_cast<const Rec*>(store.read(r));
    return rec->a == r && rec->b == (r ^ 0xA5A5A5A5u) && rec->c == salt && rec->d == ~r;
}

// A missing file gives -1, which keeps it distinct from an empty one with size 0.
int64_t FileSize(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(PagedFileTest, EvictedPagesAreWrittenBackAndReloaded) {
    svtest::TempDir dir;
    const std::string path = dir.sub("store.bin");
    {
        fdo::paged_file store(2);
        store.create(dir.wsub("store.bin").c_str(), true);
        // Three pages through a cache of two: the first page must leave and come back.
        for (unsigned r = 0; r < 3 * Page; ++r)
            Put(store, r);
        EXPECT_EQ(store.record_count(), 3 * Page);
        // The order hops between pages 0, 1, 2 and back to 0, so pages have to be fetched again
        // after others took their place.
        for (unsigned r : {0u, 1u, Page - 1, Page, 2 * Page + 7, 3 * Page - 1, 5u})
            EXPECT_TRUE(Holds(store, r)) << r;
        // Counting gives one failure for a broken store rather than one per record.
        unsigned bad = 0;
        for (unsigned r = 0; r < 3 * Page; ++r)
            bad += Holds(store, r) ? 0 : 1;
        EXPECT_EQ(bad, 0u);
        EXPECT_EQ(store.page_count(), 2);
        // The size is taken after closing, when buffered pages have reached the file. The file
        // still exists at this point; it goes when the store is destroyed.
        store.close();
        EXPECT_EQ(FileSize(path), int64_t(3) * Page * 16);
    }
    // A temporary store takes its file with it.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PagedFileTest, GrowingPastTheCacheRemapsTheFile) {
    svtest::TempDir dir;
    fdo::paged_file store(2);
    store.create(dir.wsub("grow.bin").c_str(), true);
    EXPECT_EQ(store.mapped_count(), 0u);
    for (unsigned r = 0; r < 2 * Page; ++r)
        Put(store, r);
    // Two buffered pages fill the cache; nothing is mapped yet.
    EXPECT_EQ(store.mapped_count(), 0u);
    EXPECT_FALSE(store.is_mapped(0));
    // The first record of the third page exceeds the cache: one close and reopen.
    Put(store, 2 * Page);
    // The two full pages are now mapped, while the new record sits in a buffered third page; hence
    // one more record than is mapped.
    EXPECT_EQ(store.mapped_count(), 2 * Page);
    EXPECT_EQ(store.record_count(), 2 * Page + 1);
    EXPECT_TRUE(Holds(store, 17));
    EXPECT_TRUE(store.is_mapped(17));
    EXPECT_TRUE(Holds(store, Page + 3));
    EXPECT_TRUE(store.is_mapped(Page + 3));
    EXPECT_TRUE(Holds(store, 2 * Page));
    EXPECT_FALSE(store.is_mapped(2 * Page));
    // Changes made through a mapped page reach the file.
    Put(store, 17, 99);
    // Fills pages three and four and adds the first record of page five. That again exceeds two
    // buffered pages, so the mapping grows from two pages to four.
    for (unsigned r = 2 * Page + 1; r < 4 * Page + 1; ++r)
        Put(store, r);
    EXPECT_EQ(store.mapped_count(), 4 * Page);
    // Reopening makes the checks below read from the file, including the single record of the
    // unfinished fifth page.
    store.reopen();
    EXPECT_EQ(store.record_count(), 4 * Page + 1);
    EXPECT_TRUE(Holds(store, 17, 99));
    EXPECT_TRUE(Holds(store, 4 * Page));
    EXPECT_TRUE(Holds(store, 3 * Page + 5));
}

TEST(PagedFileTest, PinnedPagesStayAndTheCacheGrows) {
    svtest::TempDir dir;
    fdo::paged_file store(1);
    store.create(dir.wsub("pinned.bin").c_str(), true);
    // Both pointers are filled only after the second write call, so the first must still point
    // into its page by then.
    auto* first = static_cast<Rec*>(store.write(3));
    // The only page is pinned: a second page is added rather than taking it away.
    auto* second = static_cast<Rec*>(store.write(Page + 3));
    EXPECT_EQ(store.page_count(), 2);
    *first = Rec{3, 3 ^ 0xA5A5A5A5u, 0, ~3u};
    *second = Rec{Page + 3, (Page + 3) ^ 0xA5A5A5A5u, 0, ~(Page + 3)};
    store.release(second);
    store.release(first);
    // Unpinned pages are reused again.
    Put(store, 5 * Page);
    // The count stays at two although the store was made for one: the added page is kept for
    // reuse. Record 5 * Page took one of the two buffers, so the checks below also cover writing
    // back what was stored through the pinned pointers.
    EXPECT_EQ(store.page_count(), 2);
    EXPECT_TRUE(Holds(store, 3));
    EXPECT_TRUE(Holds(store, Page + 3));
}

TEST(PagedFileTest, ReleasingAnUnknownPointerThrows) {
    svtest::TempDir dir;
    svtest::LogCapture capture;
    fdo::paged_file store(1);
    store.create(dir.wsub("release.bin").c_str(), true);
    Rec outside{};
    try {
        store.release(&outside);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Page was released before we were done using it!!!");
    }
    // A second release of a pointer already released is just as wrong.
    void* rec = store.write(0);
    store.release(rec);
    EXPECT_THROW(store.release(rec), std::runtime_error);
    // One error for each of the two wrong releases; the valid one logs nothing.
    EXPECT_EQ(capture.at(log4cplus::ERROR_LOG_LEVEL).size(), 2u);
}

TEST(PagedFileTest, EmptyAndKeptStores) {
    svtest::TempDir dir;
    {
        fdo::paged_file store(4);
        store.create(dir.wsub("empty.bin").c_str(), false);
        store.close();
        EXPECT_EQ(FileSize(dir.sub("empty.bin")), 0);
    }
    // Not temporary: the file stays and opens again with its records.
    {
        fdo::paged_file store(2);
        store.create(dir.wsub("kept.bin").c_str(), false);
        for (unsigned r = 0; r < 10; ++r)
            Put(store, r);
    }
    // No close was called, so the destructor wrote the records. Ten records of 16 bytes make 160:
    // the file has neither a header nor padding to a full page.
    ASSERT_EQ(FileSize(dir.sub("kept.bin")), 160);
    fdo::paged_file store(2);
    ASSERT_TRUE(store.open(dir.wsub("kept.bin").c_str(), true));
    EXPECT_EQ(store.record_count(), 10u);
    EXPECT_TRUE(Holds(store, 9));
    // Opening a missing file returns false, whereas a failing create throws.
    EXPECT_FALSE(fdo::paged_file(1).open(dir.wsub("missing.bin").c_str(), true));
}

TEST(PagedFileTest, CreateFailuresAreLoggedAndThrown) {
    svtest::TempDir dir;
    dir.write("target.bin", "keep");
    std::filesystem::create_symlink(dir.sub("target.bin"), dir.sub("link.bin"));
    for (const char* name : {"no-such-folder/store.bin", "link.bin"}) {
        svtest::LogCapture capture;
        fdo::paged_file store(1);
        try {
            // The store is temporary on purpose: destroying it after the failure must not delete
            // what the link points to.
            store.create(dir.wsub(name).c_str(), true);
            FAIL() << name;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("open failed with error ", 0), 0u) << e.what();
        }
        EXPECT_EQ(capture.at(log4cplus::ERROR_LOG_LEVEL).size(), 1u) << name;
    }
    // The file behind the link is neither truncated nor deleted.
    EXPECT_EQ(svtest::ReadText(dir.sub("target.bin")), "keep");
}

TEST(PagedFileTest, WriteFailureIsThrownNotIgnored) {
    svtest::TempDir dir;
    const std::wstring path = dir.wsub("full.bin");
    // A file-size limit of one page stands in for a full disk.
    const auto result = svtest::RunInChild([&]() {
        // By default this signal ends the process; ignored, the write fails with an error that the
        // store can report. Signal handling and limits apply to the whole process, which is why
        // this runs in a child.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{Page * 16, Page * 16};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 10;
        // Exit codes: 0 for the expected exception, 1 for none, 2 for another message, 10 if the
        // limit could not be set.
        int rc = 1;
        try {
            fdo::paged_file store(1);
            store.create(path.c_str(), true);
            // With one cached page, the second must be written out by the time the third needs
            // room, and it no longer fits within the limit.
            for (unsigned r = 0; r < 3 * Page; ++r)
                Put(store, r);
        } catch (const std::runtime_error& e) {
            rc = std::string(e.what()).rfind("write failed with error ", 0) == 0 ? 0 : 2;
        }
        return rc;
    });
    EXPECT_EQ(result.exitCode, 0) << result.stderrText;
    EXPECT_FALSE(std::filesystem::exists(dir.sub("full.bin")));
}

} // namespace

} // namespace paged_file_test
