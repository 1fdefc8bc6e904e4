#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>

#include "svcore/SvCoreExport.h"

namespace fdo {

class paged_file;

// Boxes of the index: minimum corner, maximum corner. Empty is +DBL_MAX .. -DBL_MAX.
struct SVCORE_EXPORT box2d {
    double minx = DBL_MAX;
    double miny = DBL_MAX;
    double maxx = -DBL_MAX;
    double maxy = -DBL_MAX;

    box2d() = default;
    box2d(double x0, double y0, double x1, double y1) : minx(x0), miny(y0), maxx(x1), maxy(y1) {}
    bool operator==(const box2d& o) const {
        return minx == o.minx && miny == o.miny && maxx == o.maxx && maxy == o.maxy;
    }
};

// Boxes indexed by a dense item id in an implicit 8-ary tree of float boxes: level 0 holds one
// record per item, record j of level k is the union of records 8j .. 8j+7 of level k-1. Records
// are kept relative to the first box's minimum corner. A level lives in memory until it needs an
// index of 2^20 or more; then it moves into a private temporary file (a paged_file), removed
// when the index is destroyed. File failures come out as std::runtime_error.
class SVCORE_EXPORT spatial_index {
public:
    static constexpr int MaxLevels = 10;
    // Ids must stay below 8^9.
    static constexpr uint64_t MaxId = uint64_t(1) << 27;

    struct record {
        float minx, miny, maxx, maxy;
    };

    // A null or empty name makes the level files private temporary files; otherwise they are
    // the name followed by ".si." and the level number.
    explicit spatial_index(const wchar_t* name = nullptr);
    ~spatial_index();
    spatial_index(const spatial_index&) = delete;
    spatial_index& operator=(const spatial_index&) = delete;

    // Widens the box of item id by b. Throws std::out_of_range for ids of MaxId and above.
    void insert(uint64_t id, const box2d& b);
    box2d bounds() const;
    uint64_t largest_id() const { return m_largestId; }
    int top_level() const { return m_top; }
    unsigned level_count(int level) const { return m_levels[level].count; }
    bool level_on_disk(int level) const { return m_levels[level].file != nullptr; }

    // Visits, in increasing id order, every item whose y range contains y.
    template <class Visitor> void walk_height(double y, Visitor&& visit);

    // Calls callback(id, user) for every item whose box holds (x, y), the minimum edges
    // excluded; stops with false as soon as the callback returns false.
    bool point_query(double x, double y, bool (*callback)(unsigned id, int user), int user);

    // Yields ranges [first, end) of consecutive ids whose boxes meet a query box.
    class SVCORE_EXPORT range_iterator {
    public:
        range_iterator(spatial_index& index, const box2d& query);
        bool next(unsigned& first, unsigned& end);

    private:
        spatial_index& m_index;
        record m_query;
        uint64_t m_position = 0;
        int m_level = 0;
    };

    // Record d of a level, copied out (the empty record past the level's count).
    record get(int level, uint64_t d);

private:
    struct Level {
        record* memory = nullptr;
        std::unique_ptr<paged_file> file;
        unsigned capacity = 0;
        unsigned count = 0;
    };

    void moveToDisk(int level);
    void unite(int level, unsigned j, const record& r);
    // Advances the walk position (d, level) past the current node.
    void advance(uint64_t& d, int& level) const;
    bool pointQuery(int level, unsigned first, float qx, float qy, bool (*callback)(unsigned, int),
                    int user);

    uint64_t m_largestId = 0;
    int m_top = 0;
    Level m_levels[MaxLevels];
    double m_originX = 0;
    double m_originY = 0;
    bool m_originSet = false;
    std::wstring m_baseName;
};

template <class Visitor> void spatial_index::walk_height(double y, Visitor&& visit) {
    const float e = static_cast<float>(y - m_originY);
    uint64_t d = 0;
    int level = m_top;
    const uint64_t count0 = m_levels[0].count;
    while ((d << (3 * level)) < count0) {
        const record r = get(level, d);
        if (r.miny <= e && e <= r.maxy) {
            if (level > 0) {
                --level;
                d *= 8;
                continue;
            }
            visit(static_cast<unsigned>(d));
        }
        advance(d, level);
    }
}

} // namespace fdo
