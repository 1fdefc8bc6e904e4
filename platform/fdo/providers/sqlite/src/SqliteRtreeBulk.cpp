#include "SqliteRtreeBulk.h"

#include "Fdo/FdoCaught.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace sqlite_provider {

namespace {

// SQLite's own limit of cells per node, whatever the page size.
constexpr size_t kMaxCells = 51;
// A cell: the 64-bit id and four 32-bit coordinates.
constexpr size_t kCellBytes = 8 + 4 * 4;

// A cell as the tree stores it (not the providers' value Cell): minx, maxx, miny, maxy as 32-bit
// floats rounded outwards.
struct TreeCell {
    sqlite3_int64 id;
    float c[4];
};

float Down(double d) {
    float f = static_cast<float>(d);
    if (static_cast<double>(f) > d)
        f = std::nextafter(f, -INFINITY);
    return f;
}

float Up(double d) {
    float f = static_cast<float>(d);
    if (static_cast<double>(f) < d)
        f = std::nextafter(f, INFINITY);
    return f;
}

void Put16(std::string& out, size_t at, unsigned v) {
    out[at] = static_cast<char>((v >> 8) & 0xff);
    out[at + 1] = static_cast<char>(v & 0xff);
}

void Put32(std::string& out, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}

void Put64(std::string& out, size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (56 - 8 * i)) & 0xff);
}

std::string Compact(std::string text) {
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

sqlite3_int64 ColumnCount(Db& db, const std::string& table) {
    Stmt s(db.handle(), "SELECT count(*) FROM pragma_table_info(?)");
    s.BindText(1, table);
    return s.Step() ? s.Int(0) : 0;
}

// The byte size of the tree's nodes; 0 when `rtree` is not a two-dimensional R*Tree of 32-bit
// coordinates without further columns, kept in the three shadow tables this writer knows.
int NodeSize(Db& db, const std::string& rtree) {
    {
        Stmt s(db.handle(), "SELECT sql FROM sqlite_master WHERE type='table' AND name=?");
        s.BindText(1, rtree);
        if (!s.Step() || Compact(s.TextUtf8(0)).find("usingrtree(") == std::string::npos)
            return 0;
    }
    if (ColumnCount(db, rtree) != 5 || ColumnCount(db, rtree + "_node") != 2 ||
        ColumnCount(db, rtree + "_rowid") != 2 || ColumnCount(db, rtree + "_parent") != 2)
        return 0;
    Stmt root(db.handle(),
              "SELECT length(data) FROM " + Quote(rtree + "_node") + " WHERE nodeno=1");
    if (!root.Step())
        return 0;
    const sqlite3_int64 size = root.Int(0);
    return size >= static_cast<sqlite3_int64>(4 + 3 * kCellBytes) && size <= 65536
               ? static_cast<int>(size)
               : 0;
}

// Writes the nodes of a tree packed bottom-up: each level sorted into vertical slices by the
// centres' x, each slice by y, and cut into nodes of nearly equal counts.
class TreeWriter {
public:
    TreeWriter(Db& db, const std::string& rtree, int nodeSize)
        : m_nodeSize(static_cast<size_t>(nodeSize)),
          m_fanout(std::min(kMaxCells, (m_nodeSize - 4) / kCellBytes)),
          m_node(db.handle(),
                 "INSERT INTO " + Quote(rtree + "_node") + " (nodeno, data) VALUES (?, ?)"),
          m_parent(db.handle(), "INSERT INTO " + Quote(rtree + "_parent") +
                                    " (nodeno, parentnode) VALUES (?, ?)"),
          m_rowid(db.handle(),
                  "INSERT INTO " + Quote(rtree + "_rowid") + " (rowid, nodeno) VALUES (?, ?)") {}

    void Write(std::vector<TreeCell> cells) {
        int depth = 0;
        bool leaves = true;
        m_rowids.reserve(cells.size());
        while (cells.size() > m_fanout) {
            cells = Pack(cells, leaves);
            leaves = false;
            ++depth;
        }
        WriteNode(1, depth, cells.data(), cells.size());
        Adopt(1, cells.data(), cells.size(), leaves);
        // Row ids in ascending order: appends to the end of the table's tree.
        std::sort(m_rowids.begin(), m_rowids.end());
        for (const auto& [row, node] : m_rowids) {
            m_rowid.Reset();
            m_rowid.BindInt(1, row);
            m_rowid.BindInt(2, node);
            m_rowid.StepOnce();
        }
    }

private:
    std::vector<TreeCell> Pack(std::vector<TreeCell>& cells, bool leaves) {
        const size_t n = cells.size();
        const size_t nodes = (n + m_fanout - 1) / m_fanout;
        const size_t slices = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(nodes))));
        auto byX = [](const TreeCell& a, const TreeCell& b) {
            return a.c[0] + a.c[1] < b.c[0] + b.c[1];
        };
        auto byY = [](const TreeCell& a, const TreeCell& b) {
            return a.c[2] + a.c[3] < b.c[2] + b.c[3];
        };
        std::sort(cells.begin(), cells.end(), byX);
        std::vector<TreeCell> up;
        up.reserve(nodes);
        for (size_t s = 0; s < slices; ++s) {
            const auto begin = cells.begin() + static_cast<std::ptrdiff_t>(n * s / slices);
            const auto end = cells.begin() + static_cast<std::ptrdiff_t>(n * (s + 1) / slices);
            std::sort(begin, end, byY);
            const size_t count = static_cast<size_t>(end - begin);
            const size_t groups = (count + m_fanout - 1) / m_fanout;
            for (size_t g = 0; g < groups; ++g) {
                const TreeCell* first = &*begin + count * g / groups;
                const size_t size = count * (g + 1) / groups - count * g / groups;
                TreeCell parent{m_next++, {first->c[0], first->c[1], first->c[2], first->c[3]}};
                for (size_t i = 1; i < size; ++i) {
                    parent.c[0] = std::min(parent.c[0], first[i].c[0]);
                    parent.c[1] = std::max(parent.c[1], first[i].c[1]);
                    parent.c[2] = std::min(parent.c[2], first[i].c[2]);
                    parent.c[3] = std::max(parent.c[3], first[i].c[3]);
                }
                WriteNode(parent.id, 0, first, size);
                Adopt(parent.id, first, size, leaves);
                up.push_back(parent);
            }
        }
        return up;
    }

    // Notes where the children of node `node` live: rows in the row table, nodes in the parent
    // table.
    void Adopt(sqlite3_int64 node, const TreeCell* cells, size_t count, bool leaves) {
        for (size_t i = 0; i < count; ++i) {
            if (leaves) {
                m_rowids.emplace_back(cells[i].id, node);
                continue;
            }
            m_parent.Reset();
            m_parent.BindInt(1, cells[i].id);
            m_parent.BindInt(2, node);
            m_parent.StepOnce();
        }
    }

    // A node: the tree's depth (read from the root only), the cell count, then the cells, all
    // big-endian, padded with zeros to the node size.
    void WriteNode(sqlite3_int64 node, int depth, const TreeCell* cells, size_t count) {
        std::string data(m_nodeSize, '\0');
        Put16(data, 0, static_cast<unsigned>(depth));
        Put16(data, 2, static_cast<unsigned>(count));
        for (size_t i = 0; i < count; ++i) {
            const size_t at = 4 + i * kCellBytes;
            Put64(data, at, static_cast<std::uint64_t>(cells[i].id));
            for (size_t k = 0; k < 4; ++k) {
                std::uint32_t bits = 0;
                std::memcpy(&bits, &cells[i].c[k], sizeof bits);
                Put32(data, at + 8 + 4 * k, bits);
            }
        }
        m_node.Reset();
        m_node.BindInt(1, node);
        m_node.BindBlob(2, data.data(), static_cast<int>(data.size()));
        m_node.StepOnce();
    }

    const size_t m_nodeSize;
    const size_t m_fanout;
    sqlite3_int64 m_next = 2;
    Stmt m_node, m_parent, m_rowid;
    std::vector<std::pair<sqlite3_int64, sqlite3_int64>> m_rowids; // row, leaf
};

} // namespace

sqlite3_int64 RtreeSize(Db& db, const std::string& rtree) {
    Stmt s(db.handle(), "SELECT count(*) FROM " + Quote(rtree + "_rowid"));
    return s.Step() ? s.Int(0) : 0;
}

std::vector<Envelope> RtreeEntries(Db& db, const std::string& rtree) {
    std::vector<Envelope> out;
    Stmt s(db.handle(), "SELECT id, minx, maxx, miny, maxy FROM " + Quote(rtree));
    while (s.Step())
        out.push_back(Envelope{s.Int(0), s.Double(1), s.Double(3), s.Double(2), s.Double(4)});
    return out;
}

bool RebuildRtree(Db& db, const std::string& rtree, size_t count,
                  const std::function<bool(Envelope&)>& next) {
    const int nodeSize = NodeSize(db, rtree);
    if (nodeSize == 0)
        return false;
    std::vector<TreeCell> cells;
    cells.reserve(count);
    Envelope e;
    while (next(e))
        cells.push_back(TreeCell{e.id, {Down(e.minx), Up(e.maxx), Down(e.miny), Up(e.maxy)}});
    db.Run("SAVEPOINT fdo_rtree_bulk");
    try {
        for (const char* shadow : {"_node", "_parent", "_rowid"})
            db.Exec("DELETE FROM " + Quote(rtree + shadow));
        TreeWriter(db, rtree, nodeSize).Write(std::move(cells));
    } catch (...) {
        try {
            db.Run("ROLLBACK TO fdo_rtree_bulk");
            db.Run("RELEASE fdo_rtree_bulk");
        } catch (FdoException* e) {
            const FdoCaught caught(e);
        }
        throw;
    }
    db.Run("RELEASE fdo_rtree_bulk");
    return true;
}

} // namespace sqlite_provider
