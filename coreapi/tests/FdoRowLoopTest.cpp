// The row loop of FDO imports over a stand-in source table: rows reach the importer in source
// order with their own values while the source is read beside it, and cancelling, stopping,
// exceptions on either side and a read that breaks off end the reading as the run requires.
#include "ApiTestSupport.h"

#include "svcoreapi/Import/BaseFdoDataImporter.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"

#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Progress.h"

#include "featuredb/ColumnDef.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"
#include "featuredb/TableDef.h"

#include "svtest/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fdo_row_loop_test {

using apitest::LogCapture;
using orv::api::FdoDataImportConfig;

namespace {

constexpr int kIdColumn = 0, kNameColumn = 1, kGeometryColumn = 2;

// Source row i: id i + 1, name "row <i>", and as geometry the point (i, 2i), except that every
// seventh row (i % 7 == 3) has none and every hundredth (i % 100 == 50) is a line of 5000
// points from (i, 0) in steps of 0.001 in x.
bool HasGeometry(std::int64_t i) {
    return i % 7 != 3;
}
bool IsLong(std::int64_t i) {
    return i % 100 == 50;
}
constexpr int kLongPoints = 5000;
// A line of this many points fills a block of the row loop on its own.
constexpr int kBlockFillingPoints = 1 << 16;
// The rows with a geometry among the first n.
std::size_t WithGeometry(std::int64_t n) {
    std::size_t count = 0;
    for (std::int64_t i = 0; i < n; ++i)
        count += HasGeometry(i) ? 1 : 0;
    return count;
}

// FGF written by hand: type, dimensionality (0: XY), then the points.
void AppendInt(std::vector<unsigned char>& out, std::int32_t v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}
void AppendDouble(std::vector<unsigned char>& out, double v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}
// A line of `points` points instead where given.
std::vector<unsigned char> Fgf(std::int64_t i, int points = 0) {
    std::vector<unsigned char> out;
    if (IsLong(i) && points == 0)
        points = kLongPoints;
    if (points > 0) {
        AppendInt(out, 2); // line string
        AppendInt(out, 0);
        AppendInt(out, points);
        for (int k = 0; k < points; ++k) {
            AppendDouble(out, static_cast<double>(i) + k * 0.001);
            AppendDouble(out, 0.0);
        }
    } else {
        AppendInt(out, 1); // point
        AppendInt(out, 0);
        AppendDouble(out, static_cast<double>(i));
        AppendDouble(out, 2.0 * static_cast<double>(i));
    }
    return out;
}

fdo::ColumnDef Column(const wchar_t* name, fdo::ColumnDef::DataType type) {
    fdo::ColumnDef c;
    fdo::Value undefined;
    undefined.Invalidate();
    c.Initialize(name, type, 0, undefined, nullptr);
    return c;
}

// A source of `rows` rows made on demand, whose texts and geometries are borrowed from buffers
// the next row overwrites, as a provider's reader does. Hooks run on the reading thread.
class SourceTable : public fdo::Table {
public:
    SourceTable(const fdo::TableDef* def, std::int64_t rows)
        : fdo::Table(def), m_rows(rows), m_current(this) {}

    // Called before row `i` is returned; may block or throw.
    std::function<void(std::int64_t i)> beforeRow;
    // The read breaks off here: Next answers null and the query counts as failed.
    std::int64_t breaksAt = -1;
    // Characters the name of every row is padded to, if more than its own.
    std::size_t nameLength = 0;
    // Row 0 is a line that fills a block on its own, and the reading waits before row 1 until
    // `firstRowTaken` opens; see kHeldAtFirstBlock.
    bool firstRowAlone = false;
    svtest::Gate firstRowTaken;

    std::atomic<std::int64_t> nexts{0};
    std::atomic<int> endQueries{0};
    std::atomic<bool> ended{false};

    bool Insert(const fdo::Row&, std::int64_t*, bool) override { return false; }
    std::int64_t Update(const fdo::Row&, FdoFilter*) override { return -1; }
    bool Update(const fdo::Row&, std::int64_t) override { return false; }
    std::int64_t Delete(FdoFilter*) override { return 0; }
    bool Delete(std::int64_t) override { return false; }
    void Query(FdoFilter*, const wchar_t*, bool) override { Open(); }
    const fdo::Row* Query(std::int64_t) override { return nullptr; }
    void Query(const double*, FdoFilter*) override { Open(); }
    void Query() override { Open(); }
    void QueryRange(std::int64_t, std::int64_t) override { Open(); }
    void EndQuery() override {
        ++endQueries;
        m_open = false;
    }
    std::int64_t GetRowCount(FdoFilter*, bool) override { return m_rows; }
    const fdo::Row* Next() override {
        ++nexts;
        if (!m_open)
            return nullptr;
        const std::int64_t i = ++m_pos;
        if (i == breaksAt) {
            m_queryFailed = true;
            return End();
        }
        if (i >= m_rows)
            return End();
        if (firstRowAlone && i == 1)
            firstRowTaken.pass();
        if (beforeRow)
            beforeRow(i);
        m_name = L"row " + std::to_wstring(i);
        if (m_name.size() < nameLength)
            m_name.resize(nameLength, L'x');
        m_fgf = Fgf(i, firstRowAlone && i == 0 ? kBlockFillingPoints : 0);
        m_current.Invalidate();
        return &m_current;
    }
    const fdo::Row& At() override { return m_current; }
    using fdo::Table::SetDesiredFields;
    void SetDesiredFields(const int*, int) override {}

protected:
    void FetchCurrentValue(fdo::Value& value, int column) const override {
        if (column == kIdColumn)
            value.Reset(m_pos + 1);
        else if (column == kNameColumn)
            value.Reset(m_name.c_str(), false);
        else if (HasGeometry(m_pos))
            value.Reset(m_fgf.data(), static_cast<int>(m_fgf.size()), false);
        else
            value.Reset();
    }

private:
    void Open() {
        m_open = true;
        m_pos = -1;
        m_queryFailed = false;
    }
    const fdo::Row* End() {
        m_open = false;
        ended = true;
        return nullptr;
    }

    std::int64_t m_rows;
    fdo::Row m_current;
    bool m_open = false;
    std::int64_t m_pos = -1;
    std::wstring m_name;
    std::vector<unsigned char> m_fgf;
};

// What the importer got of one row.
struct Seen {
    std::int64_t id;
    std::wstring name;
    int points;
    double x, y;
};

class LoopImporter : public orv::api::BaseFdoDataImporter {
public:
    explicit LoopImporter(FdoDataImportConfig* config) : BaseFdoDataImporter(config) {}
    using BaseFdoDataImporter::rowLoop;

    // Called for every row with a geometry after it is recorded; false stops the run.
    std::function<bool(std::int64_t index)> onRow;
    std::vector<Seen> seen;

protected:
    bool processRow(const fdo::Row* row, const orv::GeometryBuffer* geometry) override {
        const fdo::Value& name = (*row)[kNameColumn];
        seen.push_back({(*row)[kIdColumn].AsInt(), name.AsString() ? name.AsString() : L"",
                        geometry->point_count(), geometry->x_coord(0), geometry->y_coord(0)});
        return !onRow || onRow(static_cast<std::int64_t>(seen.size()) - 1);
    }
};

class FdoRowLoopTest : public ::testing::Test {
protected:
    FdoRowLoopTest() {
        std::vector<fdo::ColumnDef> columns = {Column(L"FeatId", fdo::ColumnDef::Int64),
                                               Column(L"name", fdo::ColumnDef::String),
                                               Column(L"Geometry", fdo::ColumnDef::Geometry)};
        def.Initialize(L"Default", L"source", columns.data(), static_cast<int>(columns.size()),
                       kIdColumn, kGeometryColumn, 0);
    }
    // The import's progress node, a child of `parent` (made on the importing thread).
    orv::Progress* importNode() {
        while (!orv::Progress::LockProgressInfo())
            std::this_thread::yield();
        orv::Progress* node = parent.children().empty() ? nullptr : *parent.children().begin();
        orv::Progress::UnlockProgressInfo();
        return node;
    }

    fdo::TableDef def;
    FdoDataImportConfig config{nullptr};
    LoopImporter importer{&config};
    orv::Progress parent{L"test", 1, orv::Progress::AllowCancel, true};
};

// Waits up to a minute for `done`.
bool WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Makes the number of rows the reading of an endless source takes before it waits for room an
// exact one. Row 0 fills the first block on its own, and the reading starts on the next block
// only once the importer holds row 0: from then on the importer takes its rows from blocks
// already full and never waits for one, so no block is handed over before its size ends it.
// With rows of a few bytes a block ends at 256 rows, and four blocks are under way: while the
// importer holds row 0 the reading takes row 0 and three blocks, 769 rows; when the importer,
// having held row 0 until then, has moved on to the second block, one block more, 1025 rows.
constexpr std::int64_t kHeldAtFirstBlock = 1 + 3 * 256;
constexpr std::int64_t kHeldAtSecondBlock = kHeldAtFirstBlock + 256;
// Called by the importer: lets the reading go on past row 0 and waits until it has taken `rows`
// rows, after which it must wait for room.
bool ReadingWaitsAfter(SourceTable& table, std::int64_t rows) {
    table.firstRowTaken.open();
    return WaitFor([&] { return table.nexts >= rows; });
}

} // namespace

// Several thousand rows pass many blocks; each row arrives once, in order, with the values and
// the geometry of its own row, also after entries that held long lines are reused.
TEST_F(FdoRowLoopTest, RowsArriveInOrderWithTheirOwnValues) {
    constexpr std::int64_t kRows = 5000;
    SourceTable table(&def, kRows);
    LogCapture log(log4cplus::INFO_LOG_LEVEL);
    ASSERT_TRUE(importer.rowLoop(&table, nullptr));
    EXPECT_FALSE(importer.cancelled());
    std::vector<std::int64_t> expected;
    for (std::int64_t i = 0; i < kRows; ++i)
        if (HasGeometry(i))
            expected.push_back(i);
    ASSERT_EQ(importer.seen.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const std::int64_t i = expected[k];
        const Seen& s = importer.seen[k];
        ASSERT_EQ(s.id, i + 1) << k;
        ASSERT_EQ(s.name, L"row " + std::to_wstring(i)) << k;
        ASSERT_EQ(s.points, IsLong(i) ? kLongPoints : 1) << k;
        ASSERT_EQ(s.x, static_cast<double>(i)) << k;
        ASSERT_EQ(s.y, IsLong(i) ? 0.0 : 2.0 * static_cast<double>(i)) << k;
    }
    // Rows without geometry are reported by their place, counted from 0.
    EXPECT_TRUE(log.contains("INFO No source geometry found: #3 / 5000"));
    EXPECT_TRUE(log.contains("INFO No source geometry found: #4994 / 5000"));
    EXPECT_EQ(table.endQueries, 1);
}

// An interrupted progress node stops the reading at the next row, not when the importer gets
// there: the source is not read ahead any further.
TEST_F(FdoRowLoopTest, AnInterruptStopsTheReadingAtOnce) {
    SourceTable table(&def, 1000000);
    table.beforeRow = [&](std::int64_t i) {
        if (i == 300)
            importNode()->interrupt();
    };
    ASSERT_TRUE(importer.rowLoop(&table, nullptr));
    EXPECT_TRUE(importer.cancelled());
    EXPECT_EQ(table.nexts, 301);
    EXPECT_LE(importer.seen.size(), 300u);
    EXPECT_EQ(table.endQueries, 1);
}

// The importer interrupts while the reading waits for room: the reading ends and the loop
// returns, and the table is not read after that.
TEST_F(FdoRowLoopTest, CancelledByTheImporterWhileTheReadingWaits) {
    SourceTable table(&def, 1000000);
    table.firstRowAlone = true;
    importer.onRow = [&](std::int64_t row) {
        if (row == 0) {
            EXPECT_TRUE(ReadingWaitsAfter(table, kHeldAtFirstBlock));
        }
        if (row == 5) {
            EXPECT_TRUE(ReadingWaitsAfter(table, kHeldAtSecondBlock));
            importNode()->interrupt();
        }
        return true;
    };
    ASSERT_TRUE(importer.rowLoop(&table, nullptr));
    EXPECT_TRUE(importer.cancelled());
    const std::int64_t read = table.nexts;
    EXPECT_LT(read, 1400);
    // Nothing beyond the blocks under way.
    EXPECT_EQ(read, kHeldAtSecondBlock);
    EXPECT_EQ(importer.seen.size(), 6u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(table.nexts, read);
    EXPECT_EQ(table.endQueries, 1);
}

// An importer that stops after rows the reading went beyond: the stop ends the reading,
// waiting for room or not.
TEST_F(FdoRowLoopTest, StoppedByTheImporterWhileTheReadingWaits) {
    SourceTable table(&def, 1000000);
    table.firstRowAlone = true;
    importer.onRow = [&](std::int64_t row) {
        if (row == 0) {
            EXPECT_TRUE(ReadingWaitsAfter(table, kHeldAtFirstBlock));
        }
        if (row < 2)
            return true;
        EXPECT_TRUE(ReadingWaitsAfter(table, kHeldAtSecondBlock));
        return false;
    };
    ASSERT_TRUE(importer.rowLoop(&table, nullptr));
    EXPECT_FALSE(importer.cancelled());
    EXPECT_EQ(importer.seen.size(), 3u);
    const std::int64_t read = table.nexts;
    EXPECT_EQ(read, kHeldAtSecondBlock);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(table.nexts, read);
    EXPECT_EQ(table.endQueries, 1);
}

// Rows with large attributes fill the blocks under way by their size, not only by their count:
// with an importer that waits, the reading holds a bounded amount of the source, not a thousand
// rows of 256 K characters each.
TEST_F(FdoRowLoopTest, LargeAttributesBoundWhatTheReadingHoldsAhead) {
    SourceTable table(&def, 1000000);
    table.nameLength = 256 * 1024;
    table.firstRowAlone = true;
    // Row 0, then three blocks that each end at their eighth row with a name of 1 MiB: rows
    // 1-9, 10-19 and 20-28 (rows 3, 10, 17 and 24 have no geometry, and the loop keeps no
    // values of them).
    constexpr std::int64_t kHeld = 29;
    importer.onRow = [&](std::int64_t row) {
        if (row == 0) {
            EXPECT_TRUE(ReadingWaitsAfter(table, kHeld));
            // A reading that did not stop there would go on while the importer holds row 0.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    ASSERT_TRUE(importer.rowLoop(&table, nullptr));
    // All the reading took while the importer held row 0.
    const std::int64_t read = table.nexts;
    // Four blocks of at most 8 MiB of text (one row of 1 MiB over) and the row being filled.
    EXPECT_GT(read, 4);
    EXPECT_LE(read, 4 * 9 + 2);
    EXPECT_EQ(read, kHeld);
    EXPECT_EQ(importer.seen.size(), 1u);
    EXPECT_EQ(importer.seen[0].name.size(), 256u * 1024u);
}

// A read that breaks off fails the run once the importer gets there; an importer that stopped
// before that point keeps its run, however far the reading went.
TEST_F(FdoRowLoopTest, ABreakCountsOnlyWhereTheImporterGetsToIt) {
    {
        SourceTable table(&def, 1000);
        table.breaksAt = 600;
        LogCapture log;
        EXPECT_FALSE(importer.rowLoop(&table, nullptr));
        EXPECT_TRUE(log.contains("ERROR Reading the source data failed after 600 features"));
        EXPECT_EQ(importer.seen.size(), WithGeometry(600));
    }
    importer.seen.clear();
    {
        // The break lies a few rows beyond where the importer stops, close enough that the
        // reading reaches it with the few blocks under way whatever their sizes (blocks handed
        // over early while the importer waited for rows may hold a single row each). A break
        // further on would be reached only if the blocks happened to fill up.
        SourceTable table(&def, 1000);
        table.breaksAt = 5;
        importer.onRow = [&](std::int64_t row) {
            if (row < 2)
                return true;
            EXPECT_TRUE(svtest::Eventually([&] { return table.ended.load(); }));
            return false;
        };
        LogCapture log;
        EXPECT_TRUE(importer.rowLoop(&table, nullptr));
        EXPECT_FALSE(log.contains("ERROR Reading the source data failed"));
        EXPECT_EQ(importer.seen.size(), 3u);
    }
}

// The time the run reports is the processor time it used: a row that the importer spends
// waiting adds wall time but no processor time, so the report stays below what the process
// used around the run.
TEST_F(FdoRowLoopTest, TheReportedTimeIsProcessorTime) {
    SourceTable table(&def, 20);
    importer.onRow = [&](std::int64_t row) {
        if (row == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return true;
    };
    // A configured logger: the rows without geometry go to the log, not to standard error.
    LogCapture log(log4cplus::INFO_LOG_LEVEL);
    const std::clock_t before = std::clock();
    apitest::StderrCapture capture;
    ASSERT_TRUE(importer.rowLoop(&table, nullptr));
    const std::string written = capture.text();
    const double used = static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
    const std::string prefix = "time used for data import: ";
    ASSERT_EQ(written.rfind(prefix, 0), 0u) << written;
    ASSERT_EQ(written.back(), '\n') << written;
    const double reported = std::stod(written.substr(prefix.size()));
    EXPECT_GE(reported, 0.0);
    // %g keeps six digits: the report may round up by a little.
    EXPECT_LE(reported, used * (1 + 1e-5)) << written;
}

// An exception of the importer ends the reading before it leaves the loop.
TEST_F(FdoRowLoopTest, AnExceptionOfTheImporterEndsTheReading) {
    SourceTable table(&def, 1000000);
    importer.onRow = [&](std::int64_t row) -> bool {
        if (row == 3)
            throw std::runtime_error("mapping failed");
        return true;
    };
    EXPECT_THROW(importer.rowLoop(&table, nullptr), std::runtime_error);
    const std::int64_t read = table.nexts;
    EXPECT_LT(read, 1400);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(table.nexts, read);
}

// An exception of the reading reaches the importing thread after the rows read before it, as
// the same exception.
TEST_F(FdoRowLoopTest, AnExceptionOfTheReadingComesAfterTheRowsBeforeIt) {
    SourceTable table(&def, 1000000);
    table.beforeRow = [](std::int64_t i) {
        if (i == 700)
            throw std::logic_error("source gone");
    };
    try {
        importer.rowLoop(&table, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "source gone");
    }
    EXPECT_EQ(importer.seen.size(), WithGeometry(700));
    ASSERT_FALSE(importer.seen.empty());
    EXPECT_EQ(importer.seen.back().id, 700);
}

} // namespace fdo_row_loop_test
