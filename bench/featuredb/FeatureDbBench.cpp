// Column lookup by name and expression evaluation per row, each against a
// plain peer measured in the same run (a hash map; hand-written arithmetic).
#include "featuredb/ExprEval.h"
#include "featuredb/Row.h"
#include "featuredb/TableDef.h"

#include "Fdo/FdoExpression.h"
#include "Fdo/FdoPtr.h"

#include <benchmark/benchmark.h>

#include "svbench/RatioReporter.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kColumns = 24;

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
    for (auto _ : state)
        for (const auto& name : names)
            benchmark::DoNotOptimize(def.IndexOf(name.c_str()));
}
BENCHMARK(BM_ColumnLookupInOrder);

void BM_ColumnLookupInOrder_HashMapPeer(benchmark::State& state) {
    const auto names = Names();
    std::unordered_map<std::wstring, int> map;
    for (int i = 0; i < kColumns; ++i)
        map.emplace(names[static_cast<size_t>(i)], i);
    for (auto _ : state)
        for (const auto& name : names)
            benchmark::DoNotOptimize(map.find(name)->second);
}
BENCHMARK(BM_ColumnLookupInOrder_HashMapPeer);

void BM_ExprEvalPerRow(benchmark::State& state) {
    const fdo::TableDef def = MakeDef();
    fdo::Row row(&def);
    for (int i = 0; i < kColumns; ++i)
        row[i].Reset(static_cast<double>(i));
    FdoPtr<FdoExpression> expr(
        FdoExpression::Parse(L"(COLUMN_3 * 2 + COLUMN_7) / 4 - sqrt(COLUMN_9)"));
    fdo::ExprEval eval(expr, &def, nullptr);
    fdo::Value result;
    for (auto _ : state) {
        eval.Eval(&row, &result);
        benchmark::DoNotOptimize(result.AsReal());
    }
}
BENCHMARK(BM_ExprEvalPerRow);

void BM_ExprEvalPerRow_NativePeer(benchmark::State& state) {
    const fdo::TableDef def = MakeDef();
    fdo::Row row(&def);
    for (int i = 0; i < kColumns; ++i)
        row[i].Reset(static_cast<double>(i));
    fdo::Value result;
    for (auto _ : state) {
        const double v = (row[3].AsReal() * 2 + row[7].AsReal()) / 4 - std::sqrt(row[9].AsReal());
        result.Reset(v);
        benchmark::DoNotOptimize(result.AsReal());
    }
}
BENCHMARK(BM_ExprEvalPerRow_NativePeer);

} // namespace

int main(int argc, char** argv) {
    return svbench::RunWithRatios(argc, argv);
}
