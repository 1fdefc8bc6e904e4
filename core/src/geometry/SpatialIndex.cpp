/*
 * Stores item boxes in a tree with eight children per node, addressed purely by number: item id
 * sits at level 0, and its ancestor at level k is record id >> 3k. Inserting widens the boxes on
 * the path to the top and adds levels as ids grow. Point queries descend from the top, while range
 * iteration walks nodes in id order and skips whole subtrees. Each level starts in memory and
 * moves to a paged file once its record numbers get large.
 */
#include "svcore/geometry/SpatialIndex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include <unistd.h>

#include "svcore/files/File.h"
#include "svcore/files/PagedFile.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

namespace fdo {

namespace {

using record = spatial_index::record;

// Applies to record numbers within a level, so level 0 moves at id 1048576 and level 1 only at id
// 8388608.
constexpr unsigned DiskThreshold = 1u << 20;
constexpr int StorePages = 20;

// Inverted limits make this the neutral element of Unite: the first real box replaces it entirely.
constexpr record EmptyRecord = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};

inline void Unite(record& a, const record& b) {
    a.minx = std::min(a.minx, b.minx);
    a.miny = std::min(a.miny, b.miny);
    a.maxx = std::max(a.maxx, b.maxx);
    a.maxy = std::max(a.maxy, b.maxy);
}

// A pinned record of a level on disk, released however the scope ends.
class PinnedRecord {
public:
    PinnedRecord(paged_file& file, unsigned r)
        : m_file(file), m_record(static_cast<record*>(file.write(r))) {}
    ~PinnedRecord() {
        // An exception leaving a destructor during unwinding would end the program.
        try {
            m_file.release(m_record);
        } catch (const std::exception&) {
            // Logged by the store.
        }
    }
    record& operator*() { return *m_record; }

private:
    paged_file& m_file;
    record* m_record;
};

} // namespace

spatial_index::spatial_index(const wchar_t* name) {
    // The level number is appended later: "roads" gives "roads.si.0", "roads.si.1" and so on.
    if (name && *name)
        m_baseName = std::wstring(name) + L".si.";
}

spatial_index::~spatial_index() {
    for (Level& level : m_levels) {
        level.file.reset();
        std::free(level.memory);
        level.memory = nullptr;
    }
}

// The memory copy is released only after the file holds the records, so a throw on the way leaves
// the level usable in memory.
void spatial_index::moveToDisk(int c) {
    Level& level = m_levels[c];
    std::wstring fileName;
    if (m_baseName.empty()) {
        // A fresh private file per level (created exclusively, mode 0600); the store owns it
        // from here on and deletes it.
        fileName = orv::File::TempFileName(nullptr, L"si", nullptr);
        if (fileName.empty())
            throw std::runtime_error("Cannot create a temporary file for the spatial index");
    } else {
        fileName = m_baseName + std::to_wstring(c);
    }
    auto file = std::make_unique<paged_file>(StorePages);
    try {
        file->create(fileName.c_str(), true);
    } catch (...) {
        if (m_baseName.empty())
            ::unlink(orv::W2A_SLOW(fileName).c_str());
        throw;
    }
    for (unsigned i = 0; i < level.count; ++i) {
        PinnedRecord slot(*file, i);
        *slot = level.memory[i];
    }
    std::free(level.memory);
    level.memory = nullptr;
    level.capacity = 0;
    level.file = std::move(file);
}

// Widens record j of level c to include r, creating it and any records skipped before it as empty
// ones.
void spatial_index::unite(int c, unsigned j, const record& r) {
    Level& level = m_levels[c];
    if (level.file) {
        paged_file& file = *level.file;
        for (unsigned i = file.record_count(); i < j; ++i) {
            PinnedRecord slot(file, i);
            *slot = EmptyRecord;
        }
        // Determined before j is pinned: a new slot must become empty first, or its box would be
        // united with leftover bytes.
        const bool fresh = j >= file.record_count();
        PinnedRecord slot(file, j);
        if (fresh)
            *slot = EmptyRecord;
        Unite(*slot, r);
    } else {
        if (j >= level.capacity) {
            // Growth roughly doubles: inserting 0, 1, 3 and 7 in order gives capacities 1, 3, 7
            // and 15. The size is rounded up to 16 because aligned_alloc wants a multiple of the
            // alignment.
            const uint64_t wanted = 2 * static_cast<uint64_t>(j) + 1;
            const size_t bytes = static_cast<size_t>((wanted * sizeof(record) + 15) / 16 * 16);
            auto* grown = static_cast<record*>(std::aligned_alloc(16, bytes));
            if (!grown)
                throw std::bad_alloc();
            if (level.memory)
                std::memcpy(grown, level.memory, sizeof(record) * level.count);
            // Slots past count stay empty, so ids that are skipped read as empty boxes.
            for (uint64_t i = level.count; i < wanted; ++i)
                grown[i] = EmptyRecord;
            std::free(level.memory);
            level.memory = grown;
            level.capacity = static_cast<unsigned>(wanted);
        }
        Unite(level.memory[j], r);
    }
    level.count = std::max(level.count, j + 1);
}

void spatial_index::insert(uint64_t id, const box2d& b) {
    if (id >= MaxId)
        throw std::out_of_range("spatial index: item id out of range");
    // Boxes are stored as floats relative to the first one. Near 4000000 a float moves in steps of
    // 0.25, while small offsets keep much finer detail.
    if (!m_originSet) {
        m_originX = b.minx;
        m_originY = b.miny;
        m_originSet = true;
    }
    const record r = {
        static_cast<float>(b.minx - m_originX), static_cast<float>(b.miny - m_originY),
        static_cast<float>(b.maxx - m_originX), static_cast<float>(b.maxy - m_originY)};
    m_largestId = std::max(m_largestId, id);

    unsigned j = static_cast<unsigned>(id);
    unsigned below = 0; // the index the walk used on the level below the current one
    int c = 0;
    // For id 100 the walk touches records 100, 12, 1 and 0 on levels 0 to 3, so c ends at 3.
    for (;; ++c) {
        if (j >= DiskThreshold && !m_levels[c].file)
            moveToDisk(c);
        unite(c, j, r);
        if (j == 0)
            break;
        below = j;
        j /= 8;
    }
    if (c > m_top) {
        // The tree grew. The old top's record 0 covers every earlier item; each new level's
        // record 0 takes it over, also when the tree grew by several levels at once.
        for (int k = m_top + 1; k <= c; ++k)
            unite(k, 0, get(k - 1, 0));
        for (unsigned i = 1; i < below; ++i)
            unite(c, 0, get(c - 1, i));
        m_top = c;
    } else {
        // The walk stops where the number reaches 0, which may be below the top. With id 5 and a
        // top of 3 it ends at level 1, and this loop also widens record 0 of levels 2 and 3.
        // Repeating a union changes nothing.
        for (int k = 1; k <= m_top; ++k)
            unite(k, static_cast<unsigned>(id >> (3 * k)), r);
    }
}

spatial_index::record spatial_index::get(int c, uint64_t d) {
    Level& level = m_levels[c];
    if (d >= level.count)
        return EmptyRecord;
    if (level.file)
        return *static_cast<const record*>(level.file->read(static_cast<unsigned>(d)));
    return level.memory[d];
}

box2d spatial_index::bounds() const {
    if (m_levels[0].count == 0)
        return box2d();
    const record r = const_cast<spatial_index*>(this)->get(m_top, 0);
    return box2d(r.minx + m_originX, r.miny + m_originY, r.maxx + m_originX, r.maxy + m_originY);
}

// Moves to the next node in id order, climbing when a group of eight is finished: position 63 on
// level 0 becomes 8 on level 1, then 1 on level 2, which still starts at id 64.
void spatial_index::advance(uint64_t& d, int& level) const {
    ++d;
    while (d % 8 == 0 && level < m_top) {
        d /= 8;
        ++level;
    }
}

// Tests up to eight siblings and descends into those that contain the point. Boxes exclude their
// minimum and include their maximum, so x = 1 matches a box from 0 to 1 but not one from 1 to 2. A
// false from the callback unwinds the whole search.
bool spatial_index::pointQuery(int level, unsigned first, float qx, float qy,
                               bool (*callback)(unsigned, int), int user) {
    const unsigned end =
        static_cast<unsigned>(std::min<uint64_t>(uint64_t(first) + 8, m_levels[level].count));
    for (unsigned i = first; i < end; ++i) {
        const record r = get(level, i);
        if (!(r.minx < qx && qx <= r.maxx && r.miny < qy && qy <= r.maxy))
            continue;
        if (level > 0) {
            if (!pointQuery(level - 1, i * 8, qx, qy, callback, user))
                return false;
        } else if (!callback(i, user)) {
            return false;
        }
    }
    return true;
}

bool spatial_index::point_query(double x, double y, bool (*callback)(unsigned id, int user),
                                int user) {
    if (m_levels[0].count == 0)
        return true;
    return pointQuery(m_top, 0, static_cast<float>(x - m_originX),
                      static_cast<float>(y - m_originY), callback, user);
}

spatial_index::range_iterator::range_iterator(spatial_index& index, const box2d& query)
    : m_index(index), m_query{static_cast<float>(query.minx - index.m_originX),
                              static_cast<float>(query.miny - index.m_originY),
                              static_cast<float>(query.maxx - index.m_originX),
                              static_cast<float>(query.maxy - index.m_originY)},
      m_level(index.m_top) {}

// Delivers the next run of ids as first up to but excluding end. Position and level persist
// between calls, so the walk resumes where the last run stopped.
bool spatial_index::range_iterator::next(unsigned& first, unsigned& end) {
    const uint64_t count0 = m_index.m_levels[0].count;
    bool started = false;
    while ((m_position << (3 * m_level)) < count0) {
        const record r = m_index.get(m_level, m_position);
        const uint64_t firstId = m_position << (3 * m_level);
        const bool disjoint = r.maxx < m_query.minx || r.maxy < m_query.miny ||
                              m_query.maxx < r.minx || m_query.maxy < r.miny;
        if (disjoint) {
            // Returns without advancing; the next call sees this node again, finds it disjoint and
            // moves past it.
            if (started) {
                end = static_cast<unsigned>(firstId);
                return true;
            }
        } else {
            const bool inside = m_query.minx <= r.minx && m_query.miny <= r.miny &&
                                r.maxx <= m_query.maxx && r.maxy <= m_query.maxy;
            // Only a partly covered node is opened. One wholly inside the query joins the run
            // without testing its ids singly.
            if (m_level > 0 && !inside) {
                --m_level;
                m_position *= 8;
                continue;
            }
            if (!started) {
                first = static_cast<unsigned>(firstId);
                started = true;
            }
        }
        m_index.advance(m_position, m_level);
    }
    if (started) {
        end = static_cast<unsigned>(count0);
        return true;
    }
    return false;
}

} // namespace fdo
