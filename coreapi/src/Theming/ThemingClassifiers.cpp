#include "svcoreapi/Theming/ThemingClassifiers.h"

#include "Data/PooledTable.h"
#include "Theming/NaturalBreaks.h"

#include "svcore/runtime/Log.h"
#include "svcore/runtime/Progress.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoCondition.h"
#include "Fdo/FdoDataValue.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoIdentifier.h"
#include "Fdo/FdoLogicalOperator.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/Row.h"
#include "featuredb/TableDef.h"

#include <cmath>
#include <set>

namespace orv {

using api::PooledTable;

namespace {

// The caller's FdoCaught releases the exception.
bool Failed(const char* what, FdoException* e) {
    ORV_LOG_ERROR(what << ": " << FdoExceptionMessage(e));
    return false;
}

// The property compared with 0 by `op`, inside the subset filter when there is one.
FdoFilter* SignFilter(const std::wstring& property, FdoComparisonOperations op, FdoFilter* subset) {
    FdoPtr<FdoIdentifier> id(FdoIdentifier::Create(property.c_str()));
    FdoPtr<FdoDoubleValue> zero(FdoDoubleValue::Create(0.0));
    FdoPtr<FdoFilter> sign(FdoComparisonCondition::Create(id.p, op, zero.p));
    if (!subset)
        return FdoSafeAddRef(sign.p);
    return FdoBinaryLogicalOperator::Create(subset, FdoBinaryLogicalOperations_And, sign.p);
}

} // namespace

ThemingIndividual::ThemingIndividual(const std::shared_ptr<Database>& db,
                                     const std::shared_ptr<ThemingCache>& cache)
    : ThemingItem(db, cache, Individual) {}
ThemingIndividual::~ThemingIndividual() = default;

bool ThemingIndividual::update() {
    PooledTable table(getDatabase().get(), classIdForUpdate());
    if (!table)
        return false;
    FdoPtr<FdoFilter> filter(subsetFilter());
    std::set<fdo::Value> distinct;
    try {
        table->GetDistinctValues(distinct, propertyName().c_str(), true, filter.p);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        return Failed("individual values", e);
    }
    const unsigned n = bucketCount();
    if (distinct.size() != n)
        return false;
    ThemingBuckets& b = buckets();
    b.breaks[n].Invalidate();
    unsigned i = 0;
    for (const fdo::Value& v : distinct) {
        b.breaks[i] = v;
        b.colorIndexes[i] = i;
        ++i;
    }
    return true;
}

ThemingQuantile::ThemingQuantile(const std::shared_ptr<Database>& db,
                                 const std::shared_ptr<ThemingCache>& cache)
    : ThemingItem(db, cache, Quantile) {}
ThemingQuantile::~ThemingQuantile() = default;

bool ThemingQuantile::update() {
    PooledTable table(getDatabase().get(), classIdForUpdate());
    if (!table)
        return false;
    FdoPtr<FdoFilter> filter(subsetFilter());
    const std::wstring property = propertyName();
    ThemingBuckets& b = buckets();
    const unsigned k = static_cast<unsigned>(b.colorIndexes.size());
    try {
        const std::int64_t rows = table->GetRowCount(filter.p, true);
        const double step = static_cast<double>(rows) / k;
        b.breaks[k] = m_maxValue;
        const int column = table->Def()->IndexOf(property.c_str());
        if (column >= 0)
            table->SetDesiredFields(&column, 1);
        table->Query(filter.p, property.c_str(), true);
        Progress progress(L"Collecting theme values", rows, Progress::AllowCancel, true);
        unsigned i = 0;
        std::int64_t j = 0;
        while (const fdo::Row* row = table->Next()) {
            progress.updateValue(j);
            if (i < k && j >= i * step && j < rows) {
                b.breaks[i] = (*row)[property.c_str()];
                b.colorIndexes[i] = i;
                ++i;
            }
            ++j;
        }
        table->EndQuery();
        table->SetDesiredFields(static_cast<const int*>(nullptr), 0);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        return Failed("quantiles", e);
    }
    return true;
}

ThemingEqual::ThemingEqual(const std::shared_ptr<Database>& db,
                           const std::shared_ptr<ThemingCache>& cache)
    : ThemingItem(db, cache, Equal) {}
ThemingEqual::~ThemingEqual() = default;

bool ThemingEqual::update() {
    ThemingBuckets& b = buckets();
    const unsigned k = static_cast<unsigned>(b.colorIndexes.size());
    const double low = m_minValue.AsReal();
    m_intervalWidth = (m_maxValue.AsReal() - low) / k;
    b.breaks[k] = m_maxValue;
    for (unsigned i = 0; i < k; ++i) {
        b.breaks[i].Reset(low + m_intervalWidth * i);
        b.colorIndexes[i] = i;
    }
    return true;
}

ThemingLogarithm::ThemingLogarithm(const std::shared_ptr<Database>& db,
                                   const std::shared_ptr<ThemingCache>& cache)
    : ThemingItem(db, cache, Logarithm) {}
ThemingLogarithm::~ThemingLogarithm() = default;

bool ThemingLogarithm::update() {
    PooledTable table(getDatabase().get(), classIdForUpdate());
    if (!table)
        return false;
    FdoPtr<FdoFilter> subset(subsetFilter());
    const std::wstring property = propertyName();
    FdoPtr<FdoFilter> negative(SignFilter(property, FdoComparisonOperations_LessThan, subset.p));
    FdoPtr<FdoFilter> positive(SignFilter(property, FdoComparisonOperations_GreaterThan, subset.p));
    double a = 0, b = 0, c = 0, d = 0;
    try {
        fdo::Value low, high;
        table->GetMinMax(low, high, property.c_str(), negative.p);
        if (!low.IsNull()) {
            a = std::log(-low.AsReal()) / std::log(10.0);
            b = std::log(-high.AsReal()) / std::log(10.0);
        }
        table->GetMinMax(low, high, property.c_str(), positive.p);
        if (!low.IsNull()) {
            c = std::log(low.AsReal()) / std::log(10.0);
            d = std::log(high.AsReal()) / std::log(10.0);
        }
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        return Failed("logarithmic intervals", e);
    }
    ThemingBuckets& bk = buckets();
    const unsigned n = static_cast<unsigned>(bk.colorIndexes.size());
    const double step = ((a - b) + (d - c)) / n;
    bk.breaks[0] = m_minValue;
    bk.breaks[n] = m_maxValue;
    for (unsigned i = 0; i < n; ++i)
        bk.colorIndexes[i] = i;
    unsigned i = 1;
    while (a > b && i < n) {
        a -= step;
        bk.breaks[i++].Reset(-std::pow(10.0, a));
    }
    while (d > c && i < n) {
        c += step;
        bk.breaks[i++].Reset(std::pow(10.0, c));
    }
    return true;
}

ThemingStandardDev::ThemingStandardDev(const std::shared_ptr<Database>& db,
                                       const std::shared_ptr<ThemingCache>& cache)
    : ThemingItem(db, cache, StandardDeviation) {}
ThemingStandardDev::~ThemingStandardDev() = default;

bool ThemingStandardDev::update() {
    PooledTable table(getDatabase().get(), classIdForUpdate());
    if (!table)
        return false;
    FdoPtr<FdoFilter> filter(subsetFilter());
    double variance = 0, mean = 0;
    try {
        table->GetStats(variance, mean, propertyName().c_str(), filter.p);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        return Failed("standard deviations", e);
    }
    const double sd = std::sqrt(variance);
    ThemingBuckets& b = buckets();
    const unsigned n = static_cast<unsigned>(b.colorIndexes.size());
    const double start = n % 2 ? (mean - sd * 0.5) - (n - 1) * sd * 0.5 : mean - n * sd * 0.5;
    for (unsigned i = 0; i < n; ++i) {
        b.breaks[i].Reset(start + sd * i);
        b.colorIndexes[i] = i;
    }
    b.breaks[n].Reset(start + sd * n);
    return true;
}

ThemingJenks::ThemingJenks(const std::shared_ptr<Database>& db,
                           const std::shared_ptr<ThemingCache>& cache)
    : ThemingItem(db, cache, Jenks) {}
ThemingJenks::~ThemingJenks() = default;

bool ThemingJenks::update() {
    PooledTable table(getDatabase().get(), classIdForUpdate());
    if (!table)
        return false;
    FdoPtr<FdoFilter> filter(subsetFilter());
    std::set<fdo::Value> distinct;
    try {
        table->GetDistinctValues(distinct, propertyName().c_str(), false, filter.p);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        return Failed("natural breaks", e);
    }
    if (distinct.empty())
        return false;
    m_minValue = *distinct.begin();
    m_maxValue = *distinct.rbegin();
    std::vector<double> data;
    data.reserve(distinct.size());
    for (const fdo::Value& v : distinct)
        data.push_back(v.AsReal());
    ThemingBuckets& b = buckets();
    // More buckets than values: one bucket per value.
    if (b.colorIndexes.size() > data.size())
        b = ThemingBuckets(static_cast<unsigned>(data.size()));
    const unsigned n = static_cast<unsigned>(b.colorIndexes.size());
    Progress progress(L"Calculating Jenks' values", static_cast<int64_t>(data.size()),
                      Progress::AllowCancel, true);
    std::vector<double> inner;
    if (!NaturalBreaks(data, n, inner, [&](std::size_t l) { progress.updateValue(l); }))
        return false;
    b.breaks[0] = m_minValue;
    b.breaks[n] = m_maxValue;
    for (unsigned c = 1; c < n; ++c) {
        b.breaks[c].Reset(inner[c - 1]);
        b.colorIndexes[c] = c;
    }
    return true;
}

} // namespace orv
