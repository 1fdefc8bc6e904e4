/*
 * Keeps an array of fixed-size records in a file and hands out pointers to them through a cache of
 * pages. read() and write() go through find(), which serves a cached page or has load() fill the
 * least recently used unpinned one. A page is either a shared mapping of the file or a heap
 * buffer, the latter put back by writeBack(). The pages form a ring with the latest at m_head, its
 * prev being the oldest. A pointer from write() holds its page until release(); one from read()
 * holds nothing, so a later call may reuse its page.
 */
#include "svcore/files/PagedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

namespace fdo {

namespace {

constexpr size_t PageBytes = paged_file::RecordSize * paged_file::PageRecords;
// Works as a mask only while PageRecords is a power of two.
constexpr unsigned PageMask = paged_file::PageRecords - 1;
const char* const ReleasedTooEarly = "Page was released before we were done using it!!!";

// The factor must equal RecordSize, by which lengths are counted: record 256 starts at byte 4096.
off_t ByteOffset(int64_t record) {
    return static_cast<off_t>(record) * 16;
}

} // namespace

paged_file::paged_file(int pages) {
    // find() follows m_head without a null test, so there must be at least one page.
    if (pages < 1)
        pages = 1;
    // The cache capacity in records must fit the record counter.
    const int maxPages = static_cast<int>(std::numeric_limits<unsigned>::max() / PageRecords);
    if (pages > maxPages)
        throw std::length_error("paged_file: too many cache pages");
    m_pages.reserve(static_cast<size_t>(pages));
    for (int i = 0; i < pages; ++i) {
        m_pages.emplace_back(new Page);
        Page* page = m_pages.back().get();
        if (!m_head) {
            m_head = page;
            page->next = page->prev = page;
        } else {
            // Appended behind the oldest page.
            Page* oldest = m_head->prev;
            page->prev = oldest;
            page->next = m_head;
            oldest->next = page;
            m_head->prev = page;
        }
    }
    // Pages that find() adds later do not raise this figure, which write() uses to decide when to
    // remap.
    m_cacheCapacity = static_cast<unsigned>(pages) * PageRecords;
}

paged_file::~paged_file() {
    try {
        close();
    } catch (const std::exception&) {
        // Already logged; a destructor has nobody to tell.
    }
    for (auto& page : m_pages) {
        if (page->data && !page->mapped)
            std::free(page->data);
        page->data = nullptr;
    }
    // create() clears m_ownsFile before it tries, so a file it failed to open is not deleted here.
    if (m_temporary && m_ownsFile && !m_name.empty())
        ::unlink(orv::W2A_SLOW(m_name).c_str());
}

// Logs and throws, so callers need no return after it.
void paged_file::fail(const char* function, int error) const {
    const std::string text = std::string(function) + " failed with error " + std::to_string(error) +
                             ": " + std::strerror(error);
    ORV_LOG_ERROR(text << L" (" << m_name << L")");
    throw std::runtime_error(text);
}

void paged_file::create(const wchar_t* name, bool temporary) {
    if (m_fd >= 0)
        close();
    m_name = name ? name : L"";
    m_temporary = temporary;
    m_writable = true;
    m_ownsFile = false;
    // With m_mappedCount at zero, load() uses heap buffers until the file is reopened.
    m_recordCount = m_mappedCount = m_highWater = 0;
    // Never through a symbolic link, and readable by the owner only: these are scratch files.
    m_fd = ::open(orv::W2A_SLOW(m_name).c_str(),
                  O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        fail("open", errno);
    m_ownsFile = true;
}

// With `existing`, a file that cannot be opened gives false; without it the file is created or
// emptied, and failure throws.
bool paged_file::open(const wchar_t* name, bool existing) {
    if (m_fd >= 0)
        close();
    m_name = name ? name : L"";
    m_writable = true;
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
    if (!existing)
        flags |= O_CREAT | O_TRUNC;
    m_fd = ::open(orv::W2A_SLOW(m_name).c_str(), flags, 0600);
    if (m_fd < 0) {
        if (existing)
            return false;
        fail("open", errno);
    }
    m_ownsFile = true;
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        fail("fstat", errno);
    // The division drops an incomplete record at the end of the file.
    const uint64_t records = static_cast<uint64_t>(st.st_size) / RecordSize;
    m_recordCount =
        static_cast<unsigned>(std::min<uint64_t>(records, std::numeric_limits<unsigned>::max()));
    m_mappedCount = m_highWater = m_recordCount;
    return true;
}

// close() writes the buffers out first, so open() counts them in the file size and load() may then
// map them.
void paged_file::reopen() {
    const std::wstring name = m_name;
    close();
    if (!open(name.c_str(), true))
        fail("open", errno);
}

bool paged_file::anyPinned() const {
    for (const auto& page : m_pages)
        if (page->pins > 0)
            return true;
    return false;
}

// A page outside the ring has a null next and is left alone.
void paged_file::unlink(Page* page) {
    if (!page->next)
        return;
    if (page->next == page) {
        m_head = nullptr;
    } else {
        page->prev->next = page->next;
        page->next->prev = page->prev;
        if (m_head == page)
            m_head = page->next;
    }
    page->next = page->prev = nullptr;
}

// The page must be out of the ring. It goes in between the oldest page and the head; moving m_head
// is what makes it the newest.
void paged_file::pushFront(Page* page) {
    if (!m_head) {
        page->next = page->prev = page;
    } else {
        page->next = m_head;
        page->prev = m_head->prev;
        m_head->prev->next = page;
        m_head->prev = page;
    }
    m_head = page;
}

paged_file::Page* paged_file::addPage() {
    m_pages.emplace_back(new Page);
    return m_pages.back().get();
}

// Keeps a heap buffer for reuse but merely forgets a mapped address, so munmap has to come first.
void paged_file::empty(Page* page) {
    if (page->mapped)
        page->data = nullptr;
    page->first = -1;
    page->count = 0;
    page->pins = 0;
    page->mapped = false;
}

// Changed pages are not marked: a buffer with content is written whenever the file is writable. If
// a write throws, the buffer is still allocated, even with `free`.
void paged_file::writeBack(Page* page, bool free) {
    if (page->first < 0 || page->count == 0) {
        if (free && page->data && !page->mapped) {
            std::free(page->data);
            page->data = nullptr;
        }
        return;
    }
    int64_t written = 0;
    if (m_writable && m_fd >= 0) {
        // A buffer spans a full page, but only records below m_recordCount are stored: a count of
        // page->first + 10 writes ten, a count of page->first or less writes none.
        const int64_t available = static_cast<int64_t>(m_recordCount) - page->first;
        const int64_t records =
            std::max<int64_t>(0, std::min<int64_t>(available, static_cast<int64_t>(page->count)));
        const char* data = page->data;
        size_t left = static_cast<size_t>(records) * RecordSize;
        off_t offset = ByteOffset(page->first);
        while (left > 0) {
            const ssize_t n = ::pwrite(m_fd, data, left, offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail("write", n < 0 ? errno : ENOSPC);
            data += n;
            left -= static_cast<size_t>(n);
            offset += n;
        }
        written = records;
    }
    const int64_t end = page->first + written;
    if (free) {
        std::free(page->data);
        page->data = nullptr;
        empty(page);
    }
    if (end > m_highWater)
        m_highWater = static_cast<unsigned>(end);
}

void paged_file::load(Page* page, unsigned base) {
    if (m_fd < 0)
        fail("read", EBADF);
    // In a writable file only full pages are mapped, since a shorter view has no room for records
    // appended to it. If m_mappedCount covers two and a half pages, two are mapped and the third
    // is read into a buffer.
    const bool map = base < m_mappedCount && (!m_writable || m_mappedCount - base >= PageRecords);
    // Put the old content away first.
    if (page->first >= 0 && !page->mapped) {
        // The buffer is freed only when a mapping takes its place; otherwise the read below fills
        // it again.
        writeBack(page, map);
        empty(page);
    } else if (page->mapped) {
        ::munmap(page->data, static_cast<size_t>(page->count) * RecordSize);
        empty(page);
    } else if (map && page->data) {
        std::free(page->data);
        page->data = nullptr;
    }

    if (map) {
        const uint64_t limit = m_writable ? m_highWater : m_mappedCount;
        const unsigned records =
            static_cast<unsigned>(std::min<uint64_t>(limit - base, PageRecords));
        const int protection = m_writable ? PROT_READ | PROT_WRITE : PROT_READ;
        // mmap needs an offset that is a multiple of the system's page size, so PageBytes must be
        // one too. MAP_SHARED carries changes to the file without writeBack().
        void* view = ::mmap(nullptr, static_cast<size_t>(records) * RecordSize, protection,
                            MAP_SHARED, m_fd, ByteOffset(base));
        if (view == MAP_FAILED)
            fail("mmap", errno);
        page->data = static_cast<char*>(view);
        page->first = base;
        page->count = records;
        page->mapped = true;
        page->pins = 0;
        return;
    }

    if (!page->data) {
        page->data = static_cast<char*>(std::aligned_alloc(4096, PageBytes));
        if (!page->data)
            throw std::bad_alloc();
    }
    // Read up to a whole page; the file may end earlier, and what lies past it has no
    // stored content yet (zero rather than garbage).
    size_t done = 0;
    while (done < PageBytes) {
        const ssize_t n = ::pread(m_fd, page->data + done, PageBytes - done,
                                  ByteOffset(base) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("read", errno);
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    std::memset(page->data + done, 0, PageBytes - done);
    // Set only once the content is in: after a failed read, first is still -1 and find() cannot
    // match the page.
    page->first = base;
    page->count = PageRecords;
    page->mapped = false;
    page->pins = 0;
}

paged_file::Page* paged_file::find(unsigned r) {
    // Rounds down to the page's first record: with 256 records to a page, 600 gives 512.
    const int64_t base = r & ~PageMask;
    if (m_head && m_head->first == base)
        return m_head;
    for (Page* page = m_head->next; page != m_head; page = page->next) {
        if (page->first == base) {
            // Moving a hit to the front keeps the ring in order of last use, which the victim
            // search relies on.
            unlink(page);
            pushFront(page);
            return page;
        }
    }
    // The least recently used page that nobody holds; a pinned page is never taken from
    // under its user, the cache grows instead.
    Page* victim = nullptr;
    Page* oldest = m_head->prev;
    for (Page* page = oldest;; page = page->prev) {
        if (page->pins == 0) {
            victim = page;
            break;
        }
        if (page == m_head)
            break;
    }
    if (!victim) {
        victim = addPage();
        pushFront(victim);
    }
    // The page stays in the ring while it loads, so close() still reaches it if load() throws.
    load(victim, static_cast<unsigned>(base));
    unlink(victim);
    pushFront(victim);
    return victim;
}

// Takes no pin and leaves m_recordCount alone, even for an index past the end.
void* paged_file::read(unsigned r) {
    Page* page = find(r);
    return page->data + static_cast<size_t>(r - page->first) * RecordSize;
}

void* paged_file::write(unsigned r) {
    if (r >= m_recordCount) {
        // For this index r + 1 would wrap to zero.
        if (r == std::numeric_limits<unsigned>::max())
            throw std::length_error("paged_file: record index out of range");
        m_recordCount = r + 1;
        // Records past the mapped part. With 1000 mapped and a capacity of 512, writing record
        // 1511 gives 512 and changes nothing; record 1512 gives 513 and remaps.
        const uint64_t beyond = static_cast<uint64_t>(r) + 1 - m_mappedCount;
        // Remapping writes every page back, so it waits while anyone holds a page.
        if (!m_noRemap && beyond > m_cacheCapacity && !anyPinned()) {
            const unsigned records = m_recordCount;
            reopen();
            // open() takes the count from the file size, which may not reach record r yet.
            m_recordCount = std::max(m_recordCount, records);
        }
    }
    Page* page = find(r);
    ++page->pins;
    return page->data + static_cast<size_t>(r - page->first) * RecordSize;
}

// Pins are counted per page, so an address anywhere in the page will do, and two write() calls on
// one page need two releases.
void paged_file::release(const void* record) {
    const char* p = static_cast<const char*>(record);
    Page* page = m_head;
    if (page) {
        do {
            if (page->data && page->first >= 0 && p >= page->data &&
                p < page->data + static_cast<size_t>(page->count) * RecordSize && page->pins > 0) {
                --page->pins;
                return;
            }
            page = page->next;
        } while (page != m_head);
    }
    ORV_LOG_ERROR(ReleasedTooEarly << L" (" << m_name << L")");
    throw std::runtime_error(ReleasedTooEarly);
}

// Looks at cached pages only, without changing their order; a page not in the cache gives false.
bool paged_file::is_mapped(unsigned r) const {
    const int64_t base = r & ~PageMask;
    for (const auto& page : m_pages)
        if (page->first == base)
            return page->mapped;
    return false;
}

void paged_file::close() {
    // Every page leaves the cache even when a write fails; the first failure is reported
    // once everything is released.
    std::string error;
    Page* page = m_head;
    if (page) {
        do {
            if (page->mapped) {
                ::munmap(page->data, static_cast<size_t>(page->count) * RecordSize);
                empty(page);
            } else {
                try {
                    writeBack(page, true);
                } catch (const std::exception& e) {
                    if (error.empty())
                        error = e.what();
                    // writeBack() threw before freeing the buffer, so it is freed here.
                    std::free(page->data);
                    page->data = nullptr;
                }
                // This drops the pins too: pointers from write() must be neither used nor released
                // after close().
                empty(page);
            }
            page = page->next;
        } while (page != m_head);
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!error.empty())
        throw std::runtime_error(error);
}

} // namespace fdo
