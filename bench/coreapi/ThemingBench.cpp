// Classifying 1 000 000 values of a feature class into 7 buckets with each theme classifier
// (a theme refresh with the value cache read anew: the database reads and the bucket
// computation), against SQLite's library reading the same (id, value) pairs from the same
// file and code of this file computing the same breaks from them (sorting, scanning and, for
// natural breaks, a dynamic programme over prefix sums); and natural breaks over 10 000
// distinct values the same way. The theme classifiers read the model through the feature
// database layer. Each theme and its peer are timed interleaved in the same benchmark.
#include "svcoreapi/Theming/ThemingFactory.h"
#include "svcoreapi/Theming/ThemingItem.h"

#include "svdata/Database.h"

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svtest/TempDir.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kValues = 1000000;
constexpr int kDistinct = 10000;
constexpr unsigned kBuckets = 7;

struct Data {
    svtest::TempDir dir{"coreapi-bench"};
    std::shared_ptr<orv::Database> db;
    // Coverages: _Area (1000 distinct values from -500 to 499.9) and _CoverageType (7 texts);
    // Forests: _TreeHeight, 10 000 distinct values.
    std::vector<double> areas;
    std::vector<double> heights;
    bool ok = false;
};

bool Fill(const std::string& file, const char* sql, int rows,
          const std::function<void(sqlite3_stmt*, int)>& bind) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < rows; ++i) {
        bind(st, i);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ok;
}

bool Make(Data& d) {
    {
        const std::string file = d.dir.sub("themes.sqlite");
        {
            orv::Database created;
            if (!created.Create(std::wstring(file.begin(), file.end()), L"UTM84-32N", L""))
                return false;
            created.Close();
        }
        std::uint64_t state = 7;
        auto next = [&] {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return state >> 33;
        };
        const char* types[kBuckets] = {"park", "field", "yard", "lot", "lawn", "heath", "wood"};
        d.areas.resize(kValues);
        if (!Fill(file, "INSERT INTO \"Coverages\" (\"_Area\", \"_CoverageType\") VALUES (?, ?)",
                  kValues, [&](sqlite3_stmt* st, int i) {
                      d.areas[i] = static_cast<double>(next() % 10000) / 10.0 - 500.0;
                      sqlite3_bind_double(st, 1, d.areas[i]);
                      sqlite3_bind_text(st, 2, types[i % kBuckets], -1, SQLITE_STATIC);
                  }))
            return false;
        d.heights.resize(kDistinct);
        if (!Fill(file, "INSERT INTO \"Forests\" (\"_TreeHeight\") VALUES (?)", kDistinct,
                  [&](sqlite3_stmt* st, int i) {
                      d.heights[i] = static_cast<double>(next() % 1000000) / 100.0 + i * 1e-7;
                      sqlite3_bind_double(st, 1, d.heights[i]);
                  }))
            return false;
        d.db = std::make_shared<orv::Database>();
        d.ok = d.db->Open(std::wstring(file.begin(), file.end()));
    }
    return d.ok;
}

Data* g_model = nullptr;

Data& Model() {
    static Data data;
    static const bool made = Make(data);
    (void)made;
    g_model = &data;
    return data;
}

std::shared_ptr<orv::ThemingItem> Theme(const wchar_t* cls, const wchar_t* property,
                                        orv::ThemingDistributionType type) {
    orv::ThemingConfig c;
    c.name = L"bench";
    c.className = cls;
    c.propertyName = property;
    c.bucketCount = kBuckets;
    c.colorTable.assign(kBuckets, orv::Color4B(1, 2, 3, 255));
    c.type = type;
    c.enabled = true;
    return orv::ThemingFactory::Instance().Create(Model().db, c);
}

// The peers read the same (id, value) pairs the theme reads, with SQLite's library in this
// process, then compute the same breaks from them.
template <class Use> bool ReadPairs(const char* sql, Use&& use) {
    sqlite3* db = nullptr;
    const std::string file = Model().dir.sub("themes.sqlite");
    bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW)
        use(sqlite3_column_int64(st, 0), st);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok && rc == SQLITE_DONE;
}

// The values of a real column, read with their ids.
std::vector<double> ReadValues(const char* sql) {
    std::vector<double> values;
    std::vector<std::int64_t> ids;
    ReadPairs(sql, [&](std::int64_t id, sqlite3_stmt* st) {
        ids.push_back(id);
        values.push_back(sqlite3_column_double(st, 1));
    });
    benchmark::DoNotOptimize(ids.data());
    return values;
}

std::vector<double> Areas() {
    return ReadValues("SELECT \"_ID\", \"_Area\" FROM \"Coverages\"");
}

std::vector<double> Sorted(const std::vector<double>& values) {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<double> Distinct(const std::vector<double>& values) {
    std::vector<double> v = Sorted(values);
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Optimal classes by squared deviations, over prefix sums.
std::vector<double> OptimalBreaks(const std::vector<double>& x, unsigned k) {
    const size_t s = x.size();
    std::vector<double> sum(s + 1, 0), squares(s + 1, 0);
    for (size_t i = 0; i < s; ++i) {
        sum[i + 1] = sum[i] + x[i];
        squares[i + 1] = squares[i] + x[i] * x[i];
    }
    auto cost = [&](size_t a, size_t b) {
        const double t = sum[b] - sum[a];
        return squares[b] - squares[a] - t * t / static_cast<double>(b - a);
    };
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> prev(s + 1, inf), cur(s + 1, inf);
    std::vector<std::vector<size_t>> start(k + 1, std::vector<size_t>(s + 1, 0));
    prev[0] = 0;
    for (unsigned j = 1; j <= k; ++j) {
        std::fill(cur.begin(), cur.end(), inf);
        for (size_t i = j; i <= s; ++i)
            for (size_t a = j - 1; a < i; ++a) {
                const double c = prev[a] + cost(a, i);
                if (c < cur[i]) {
                    cur[i] = c;
                    start[j][i] = a;
                }
            }
        prev.swap(cur);
    }
    std::vector<double> breaks(k + 1);
    breaks[0] = x.front();
    breaks[k] = x.back();
    for (size_t j = k, end = s; j > 1; --j) {
        end = start[j][end];
        breaks[j - 1] = x[end - 1];
    }
    return breaks;
}

// Each call takes from a fifth of a second to two seconds: few repetitions of one call each.
// Both sides read and classify on the calling thread alone: timed by its processor clock, which
// leaves out the waits for a processor that swing the wall clock on a loaded machine.
svbench::InterleavedOptions Slow() {
    svbench::InterleavedOptions options = svbench::OnThisThread();
    options.repetitions = 5;
    options.minRepetitionSeconds = 0;
    return options;
}

// The theme's refresh timed interleaved with `peer`, its SQLite peer.
void Classify(benchmark::State& state, const wchar_t* cls, const wchar_t* property,
              orv::ThemingDistributionType type, std::function<void()> peer) {
    if (!Model().ok) {
        state.SkipWithError("the model cannot be made");
        return;
    }
    auto theme = Theme(cls, property, type);
    const std::shared_ptr<orv::ThemingCache> cache = orv::ThemingFactory::Instance().GetCache();
    bool refreshed = true;
    const svbench::Side subject{[&] {
        // As after the class's features changed: the values the colours come from are read
        // again with the refresh, as the peer reads them.
        cache->clear();
        theme->setOutdated();
        refreshed = theme->refresh();
    }};
    svbench::ReportInterleaved(state, "SqlitePeer", subject, svbench::Side{std::move(peer)},
                               Slow());
    if (!refreshed)
        state.SkipWithError("the theme did not refresh");
}

void BM_ClassifyIndividual(benchmark::State& state) {
    Classify(state, L"Coverages", L"_CoverageType", orv::Individual, [] {
        std::set<std::string> distinct;
        std::vector<std::int64_t> ids;
        ReadPairs("SELECT \"_ID\", \"_CoverageType\" FROM \"Coverages\"",
                  [&](std::int64_t id, sqlite3_stmt* st) {
                      ids.push_back(id);
                      const unsigned char* text = sqlite3_column_text(st, 1);
                      distinct.emplace(text ? reinterpret_cast<const char*>(text) : "");
                  });
        benchmark::DoNotOptimize(distinct);
    });
}
BENCHMARK(BM_ClassifyIndividual)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

void BM_ClassifyQuantile(benchmark::State& state) {
    Classify(state, L"Coverages", L"_Area", orv::Quantile, [] {
        const std::vector<double> v = Sorted(Areas());
        std::vector<double> breaks;
        for (unsigned i = 0; i < kBuckets; ++i)
            breaks.push_back(v[static_cast<size_t>(std::ceil(i * double(v.size()) / kBuckets))]);
        breaks.push_back(v.back());
        benchmark::DoNotOptimize(breaks);
    });
}
BENCHMARK(BM_ClassifyQuantile)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

void BM_ClassifyEqual(benchmark::State& state) {
    Classify(state, L"Coverages", L"_Area", orv::Equal, [] {
        const std::vector<double> areas = Areas();
        const auto [low, high] = std::minmax_element(areas.begin(), areas.end());
        std::vector<double> breaks;
        for (unsigned i = 0; i <= kBuckets; ++i)
            breaks.push_back(*low + (*high - *low) * i / kBuckets);
        benchmark::DoNotOptimize(breaks);
    });
}
BENCHMARK(BM_ClassifyEqual)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

void BM_ClassifyLogarithm(benchmark::State& state) {
    Classify(state, L"Coverages", L"_Area", orv::Logarithm, [] {
        const std::vector<double> areas = Areas();
        double negLow = 0, negHigh = -std::numeric_limits<double>::infinity();
        double posLow = std::numeric_limits<double>::infinity(), posHigh = 0;
        for (double v : areas) {
            if (v < 0) {
                negLow = std::min(negLow, v);
                negHigh = std::max(negHigh, v);
            } else if (v > 0) {
                posLow = std::min(posLow, v);
                posHigh = std::max(posHigh, v);
            }
        }
        const double span =
            std::log10(-negLow) - std::log10(-negHigh) + std::log10(posHigh) - std::log10(posLow);
        benchmark::DoNotOptimize(span);
    });
}
BENCHMARK(BM_ClassifyLogarithm)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

void BM_ClassifyStandardDeviation(benchmark::State& state) {
    Classify(state, L"Coverages", L"_Area", orv::StandardDeviation, [] {
        double mean = 0, m2 = 0;
        std::int64_t n = 0;
        for (double v : Areas()) {
            const double delta = v - mean;
            mean += delta / static_cast<double>(++n);
            m2 += delta * (v - mean);
        }
        const double sd = std::sqrt(m2 / static_cast<double>(n - 1));
        std::vector<double> breaks;
        for (unsigned i = 0; i <= kBuckets; ++i)
            breaks.push_back(mean - kBuckets * sd * 0.5 + sd * i);
        benchmark::DoNotOptimize(breaks);
    });
}
BENCHMARK(BM_ClassifyStandardDeviation)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

void BM_ClassifyJenks(benchmark::State& state) {
    Classify(state, L"Coverages", L"_Area", orv::Jenks,
             [] { benchmark::DoNotOptimize(OptimalBreaks(Distinct(Areas()), kBuckets)); });
}
BENCHMARK(BM_ClassifyJenks)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

void BM_NaturalBreaks10k(benchmark::State& state) {
    Classify(state, L"Forests", L"_TreeHeight", orv::Jenks, [] {
        benchmark::DoNotOptimize(OptimalBreaks(
            Distinct(ReadValues("SELECT \"_ID\", \"_TreeHeight\" FROM \"Forests\"")), kBuckets));
    });
}
BENCHMARK(BM_NaturalBreaks10k)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const int result = svbench::RunWithRatios(argc, argv);
    // Closed before the program's statics go: the model's hold of its connection is this
    // thread's.
    if (g_model && g_model->db)
        g_model->db->Close();
    return result;
}
