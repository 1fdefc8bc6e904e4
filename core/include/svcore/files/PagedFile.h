#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "svcore/SvCoreExport.h"

namespace fdo {

// A large array of 16-byte records kept in a file and reached through a small cache of
// 1 MiB pages. Pages inside the region mapped at open time are used in place; pages past it
// are read into private buffers and written back when they leave the cache. A store belongs
// to one thread at a time: every access, even a read, may reorder and reload the cache.
//
// Failures of the file system are logged and thrown as std::runtime_error.
class SVCORE_EXPORT paged_file {
public:
    static constexpr size_t RecordSize = 16;
    static constexpr unsigned PageRecords = 65536;

    explicit paged_file(int pages);
    ~paged_file();
    paged_file(const paged_file&) = delete;
    paged_file& operator=(const paged_file&) = delete;

    // Creates (or truncates) the file. A temporary store deletes its file when destroyed.
    void create(const wchar_t* name, bool temporary = true);
    // Opens an existing file (existing = true) or creates a new one. Returns false when an
    // existing file cannot be opened.
    bool open(const wchar_t* name, bool existing);
    // Record r through the cache; the pointer stays valid until the next access.
    void* read(unsigned r);
    // Record r through the cache, pinned until release(); grows the store when r is at or
    // beyond the record count.
    void* write(unsigned r);
    void release(const void* record);
    // Writes every page back and closes the file.
    void close();
    void reopen();

    unsigned record_count() const { return m_recordCount; }
    unsigned mapped_count() const { return m_mappedCount; }
    // Cache pages; grows only when every page is pinned and another page is needed.
    int page_count() const { return static_cast<int>(m_pages.size()); }
    // True when record r currently sits in a page mapped from the file.
    bool is_mapped(unsigned r) const;
    const std::wstring& name() const { return m_name; }
    bool is_open() const { return m_fd >= 0; }

private:
    struct Page {
        char* data = nullptr;
        int64_t first = -1;
        unsigned count = 0;
        int pins = 0;
        Page* next = nullptr;
        Page* prev = nullptr;
        bool mapped = false;
    };

    Page* find(unsigned r);
    void load(Page* page, unsigned base);
    void writeBack(Page* page, bool free);
    void empty(Page* page);
    void unlink(Page* page);
    void pushFront(Page* page);
    Page* addPage();
    bool anyPinned() const;
    [[noreturn]] void fail(const char* function, int error) const;

    std::vector<std::unique_ptr<Page>> m_pages;
    Page* m_head = nullptr;
    int m_fd = -1;
    bool m_writable = true;
    unsigned m_cacheCapacity = 0;
    unsigned m_recordCount = 0;
    unsigned m_mappedCount = 0;
    unsigned m_highWater = 0;
    std::wstring m_name;
    bool m_noRemap = false;
    bool m_temporary = true;
    bool m_ownsFile = false;
};

} // namespace fdo
