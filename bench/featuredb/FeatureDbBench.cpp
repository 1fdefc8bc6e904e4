// Column lookup by name against a hash map, and expression evaluation over a million rows held
// in memory against SQLite evaluating the same expressions over the same rows in an in-memory
// database, each timed interleaved with its peer.
#include "featuredb/ExprEval.h"
#include "featuredb/Row.h"
#include "featuredb/TableDef.h"

#include "Fdo/FdoExpression.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kColumns = 24;

// The definition, the hash map and the lookups all take their names from here, so every name
// looked up exists on both sides.
std::vector<std::wstring> Names() {
    std::vector<std::wstring> names;
    for (int i = 0; i < kColumns; ++i)
        names.push_back(L"COLUMN_" + std::to_wstring(i));
    return names;
}

fdo::TableDef MakeDef() {
    const auto names = Names();
    std::vector<fdo::ColumnDef> columns(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        columns[i].Initialize(names[i].c_str(), fdo::ColumnDef::Double, 0, fdo::Value(), nullptr);
    fdo::TableDef def;
    def.Initialize(L"S", L"T", columns.data(), kColumns, -1, -1, 0);
    return def;
}

void BM_ColumnLookupInOrder(benchmark::State& state) {
    const fdo::TableDef def = MakeDef();
    const auto names = Names();
    std::unordered_map<std::wstring, int> map;
    for (int i = 0; i < kColumns; ++i)
        map.emplace(names[static_cast<size_t>(i)], i);
    // One run looks up all 24 names in the order of the columns. The peer does the same, so the
    // times compare pass for pass.
    const svbench::Side subject{[&] {
        for (const auto& name : names)
            benchmark::DoNotOptimize(def.IndexOf(name.c_str()));
    }};
    // The result of find is used without a test for the end, which holds because the map was
    // filled from these same names.
    const svbench::Side peer{[&] {
        for (const auto& name : names)
            benchmark::DoNotOptimize(map.find(name)->second);
    }};
    // Lookups in memory on this thread alone.
    svbench::InterleavedOptions options;
    options.clock = svbench::InterleavedOptions::Clock::ThreadCpu;
    svbench::ReportInterleaved(state, "HashMapPeer", subject, peer, options);
}
BENCHMARK(BM_ColumnLookupInOrder)->Apply(svbench::Interleaved);

// --- expressions over a million rows --------------------------------------------------------

constexpr int kRows = 1000000;

// Row i: a = i mod 10 (integer), b = i mod 100 (real), name = "parcel <i>", code = "K<i mod
// 1000>". Three rows in four pass "a*2+sqrt(b) > 10".
struct Rows {
    // Every row is constructed with a pointer to this definition. Declared before the rows, it is
    // destroyed after them.
    fdo::TableDef def;
    std::vector<fdo::Row> rows;
};

const Rows& OurRows() {
    // Built on the first call and kept until the program ends, so both expression benchmarks share
    // the rows. Holding Rows on the heap keeps the address of def unchanged when the lambda
    // returns.
    static const std::unique_ptr<Rows> rows = [] {
        auto r = std::make_unique<Rows>();
        fdo::ColumnDef columns[4];
        columns[0].Initialize(L"a", fdo::ColumnDef::Int32, 0, fdo::Value(), nullptr);
        columns[1].Initialize(L"b", fdo::ColumnDef::Double, 0, fdo::Value(), nullptr);
        columns[2].Initialize(L"name", fdo::ColumnDef::String, 0, fdo::Value(), nullptr);
        columns[3].Initialize(L"code", fdo::ColumnDef::String, 0, fdo::Value(), nullptr);
        r->def.Initialize(L"S", L"T", columns, 4, -1, -1, 0);
        // Room for all rows at once, which spares moving them as the vector grows.
        r->rows.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            fdo::Row row(&r->def);
            // These four values have to match those bound in PeerRows row for row, or the
            // comparisons of the results would fail.
            row[0].Reset(static_cast<std::int64_t>(i % 10));
            row[1].Reset(static_cast<double>(i % 100));
            row[2].Reset((L"parcel " + std::to_wstring(i)).c_str(), true);
            row[3].Reset((L"K" + std::to_wstring(i % 1000)).c_str(), true);
            r->rows.push_back(std::move(row));
        }
        return r;
    }();
    return *rows;
}

struct SqliteRows {
    sqlite3* db = nullptr;
    // Runs when the static owner is destroyed at exit. By then each benchmark has finalized its
    // statement, as closing requires.
    ~SqliteRows() { sqlite3_close(db); }
};

// An in-memory database exists only within its connection, so one connection is made, filled once
// and handed to every caller. It stays owned by the static here and must not be closed outside.
sqlite3* PeerRows() {
    static const std::unique_ptr<SqliteRows> rows = [] {
        auto r = std::make_unique<SqliteRows>();
        sqlite3_open(":memory:", &r->db);
        // The trailing BEGIN opens the transaction that the COMMIT after the loop ends, so the
        // million inserts are not committed one at a time.
        sqlite3_exec(r->db, "CREATE TABLE t (a INTEGER, b REAL, name TEXT, code TEXT); BEGIN",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(r->db, "INSERT INTO t VALUES (?, ?, ?, ?)", -1, &ins, nullptr);
        for (int i = 0; i < kRows; ++i) {
            const std::string name = "parcel " + std::to_string(i);
            const std::string code = "K" + std::to_string(i % 1000);
            sqlite3_bind_int(ins, 1, i % 10);
            sqlite3_bind_double(ins, 2, i % 100);
            sqlite3_bind_text(ins, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 4, code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(r->db, "COMMIT", nullptr, nullptr, nullptr);
        return r;
    }();
    return rows->db;
}

// The statement's rows, each read as the evaluator's results are; the passed rows counted.
long PeerFilter(sqlite3_stmt* s) {
    long passed = 0;
    // The query returns a row for every table row, with 1 or 0 as the value of the comparison, so
    // adding up the column counts the rows that pass.
    while (sqlite3_step(s) == SQLITE_ROW)
        passed += sqlite3_column_int(s, 0);
    // Rewinds the statement so that the next repetition can step through it from the start.
    sqlite3_reset(s);
    return passed;
}

size_t PeerConcat(sqlite3_stmt* s) {
    size_t characters = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        // Fetching the text first makes the byte count that of its UTF-8 form. Row 12345 gives
        // "parcel 12345-K345", which is 17 bytes.
        sqlite3_column_text(s, 0);
        characters += static_cast<size_t>(sqlite3_column_bytes(s, 0));
    }
    sqlite3_reset(s);
    return characters;
}

// The first call also fills the peer's table, before any timing. If the SQL does not compile, the
// benchmark is marked as skipped and the result is null, which callers must test for before going
// on. The statement returned is theirs to finalize.
sqlite3_stmt* Prepare(benchmark::State& state, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(PeerRows(), sql, -1, &s, nullptr) != SQLITE_OK)
        state.SkipWithError(sqlite3_errmsg(PeerRows()));
    return s;
}

void BM_ExprFilterMillionRows(benchmark::State& state) {
    const Rows& rows = OurRows();
    FdoPtr<FdoFilter> filter(FdoFilter::Parse(L"a*2+sqrt(b) > 10"));
    // Evaluator and statement are both prepared once, ahead of the timing, so the runs measure
    // evaluation over the rows and no parsing.
    fdo::ExprEval eval(filter, &rows.def, nullptr);
    sqlite3_stmt* s = Prepare(state, "SELECT a*2+sqrt(b) > 10 FROM t");
    if (!s)
        return;
    long ours = 0, theirs = 0;
    svbench::Side subject{[&] {
        long passed = 0;
        for (const fdo::Row& row : rows.rows)
            passed += eval.Eval(&row, nullptr) ? 1 : 0;
        ours = passed;
    }};
    svbench::Side peer{[&] { theirs = PeerFilter(s); }};
    svbench::ReportInterleaved(state, "SqlitePeer", subject, peer, svbench::OnThisThread());
    sqlite3_finalize(s);
    // The outcome repeats every 100 rows. With a from 0 to 9, the numbers passing are 0, 3, 6, 8,
    // 9 and then 10 for each of the remaining five, 76 in all, so 760,000 in a million. The
    // comparison is strict: row 4 gives 4*2 + 2 = 10 and does not pass. A change to kRows, the row
    // values or the expression needs a new number here.
    if (ours != 760000 || theirs != 760000)
        state.SkipWithError("wrong count of rows passed");
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_ExprFilterMillionRows)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

void BM_ExprConcatMillionRows(benchmark::State& state) {
    const Rows& rows = OurRows();
    FdoPtr<FdoExpression> expr(FdoExpression::Parse(L"concat(name, '-', code)"));
    fdo::ExprEval eval(expr, &rows.def, nullptr);
    sqlite3_stmt* s = Prepare(state, "SELECT name || '-' || code FROM t");
    if (!s)
        return;
    // One value receives the result of every row in turn, so its text has to be measured before
    // the next evaluation replaces it.
    fdo::Value result;
    size_t ours = 0, theirs = 0;
    svbench::Side subject{[&] {
        size_t characters = 0;
        for (const fdo::Row& row : rows.rows) {
            eval.Eval(&row, &result);
            characters += std::wcslen(result.AsString());
        }
        ours = characters;
    }};
    svbench::Side peer{[&] { theirs = PeerConcat(s); }};
    svbench::ReportInterleaved(state, "SqlitePeer", subject, peer, svbench::OnThisThread());
    sqlite3_finalize(s);
    if (ours != theirs) // ASCII: as many characters as bytes
        state.SkipWithError("the two concatenations differ");
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_ExprConcatMillionRows)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return svbench::RunWithRatios(argc, argv);
}
