/*
 * Computes the break values and colour indexes of a theming's buckets, with one classification
 * method per class. All but ThemingEqual first try the cached values and turn to the database only
 * when the cache cannot serve them; ThemingEqual needs just the minimum and maximum. There is one
 * more break than there are buckets: bucket i starts at break i, and the last break closes the
 * range. Quantile, equal and logarithmic intervals expect the minimum and maximum to be set before
 * update, whereas ThemingJenks sets them itself.
 */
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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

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
    // Both returns give the caller a reference of its own. The extra one is needed here because
    // the smart pointer releases the condition on leaving.
    if (!subset)
        return FdoSafeAddRef(sign.p);
    return FdoBinaryLogicalOperator::Create(subset, FdoBinaryLogicalOperations_And, sign.p);
}

// The numbers of the property as the value cache holds them, in id order, nulls counted apart.
struct CachedNumbers {
    // Kept in the order visited; ThemingQuantile sorts them itself, while ThemingStandardDev
    // depends on the original order.
    std::vector<double> values;
    std::int64_t nulls = 0;
    bool integers = false;
};

// False when the cache does not hold the property, or holds more than numbers of one type in it
// (a text in a number column, integers beside reals, an integer a double cannot hold): the
// classifier then leaves the order of the values to the database.
template <class Visit> bool CollectNumbers(Visit&& visit, CachedNumbers& out) {
    // 2^53: up to this magnitude a double holds every integer exactly, so converting there and
    // back loses nothing.
    constexpr std::int64_t kExact = std::int64_t(1) << 53;
    int type = fdo::Value::kUndefined;
    bool usable = true;
    const bool cached = visit([&](const fdo::Value& v) {
        // The visit cannot be stopped from here, so after the first unsuitable value the remaining
        // ones are ignored. What was collected by then is incomplete and counts only when the
        // function returns true.
        if (!usable)
            return;
        if (v.IsNull()) {
            ++out.nulls;
            return;
        }
        const int t = v.Type();
        if ((t != fdo::Value::kInt && t != fdo::Value::kReal) ||
            (type != fdo::Value::kUndefined && t != type) ||
            (t == fdo::Value::kInt && (v.AsInt() > kExact || v.AsInt() < -kExact))) {
            usable = false;
            return;
        }
        type = t;
        out.values.push_back(t == fdo::Value::kReal ? v.AsReal() : static_cast<double>(v.AsInt()));
    });
    out.integers = type == fdo::Value::kInt;
    return cached && usable;
}

// Turns a collected number back into the type it had in the cache, so that breaks of an integer
// property are integers again.
void SetNumber(fdo::Value& out, double v, bool integer) {
    if (integer)
        out.Reset(static_cast<std::int64_t>(v));
    else
        out.Reset(v);
}

} // namespace

ThemingIndividual::ThemingIndividual(const std::shared_ptr<Database>& db,
                                     const std::shared_ptr<ThemingCache>& cache)
    : ThemingItem(db, cache, Individual) {}
ThemingIndividual::~ThemingIndividual() = default;

// Gives every distinct value a bucket of its own, in ascending order because the set is sorted.
// Null counts as a value here, unlike in ThemingJenks.
bool ThemingIndividual::update() {
    PooledTable table(getDatabase().get(), classIdForUpdate());
    if (!table)
        return false;
    std::set<fdo::Value> distinct;
    if (!forEachCachedValue([&](const fdo::Value& v) {
            if (v.IsValid())
                distinct.insert(v);
        })) {
        FdoPtr<FdoFilter> filter(subsetFilter());
        try {
            table->GetDistinctValues(distinct, propertyName().c_str(), true, filter.p);
        } catch (FdoException* e) {
            // Keeps the exception alive until the scope ends, by which time Failed has read its
            // message.
            const FdoCaught caught(e);
            return Failed("individual values", e);
        }
    }
    const unsigned n = bucketCount();
    // The buckets were sized beforehand. If the data now holds another number of distinct values,
    // nothing is written, as the loop below would overrun or leave buckets unfilled.
    if (distinct.size() != n)
        return false;
    ThemingBuckets& b = buckets();
    // Single values have no upper bound, so the closing break is marked as holding nothing.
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

// Places the breaks so that buckets hold about equally many rows. Nulls count as rows and sort
// first, so the lowest breaks can be null.
bool ThemingQuantile::update() {
    PooledTable table(getDatabase().get(), classIdForUpdate());
    if (!table)
        return false;
    ThemingBuckets& b = buckets();
    const unsigned k = static_cast<unsigned>(b.colorIndexes.size());
    CachedNumbers numbers;
    if (CollectNumbers([&](const auto& use) { return forEachCachedValue(use); }, numbers)) {
        // The breaks the walk below takes from the rows in the database's ascending order,
        // where nulls come first: bucket i starts at the first row at or past i * step.
        const std::int64_t rows = numbers.nulls + static_cast<std::int64_t>(numbers.values.size());
        // With 10 rows and 4 buckets the step is 2.5, and the buckets start at rows 0, 3, 5 and 8.
        const double step = static_cast<double>(rows) / k;
        b.breaks[k] = m_maxValue;
        std::sort(numbers.values.begin(), numbers.values.end());
        std::int64_t next = 0;
        for (unsigned i = 0; i < k; ++i) {
            // next keeps two buckets from starting at the same row. With 2 rows and 4 buckets the
            // step is 0.5: buckets 0 and 1 take rows 0 and 1, then the rows run out and the loop
            // ends.
            const std::int64_t j = std::max(next, static_cast<std::int64_t>(std::ceil(i * step)));
            if (j >= rows)
                break;
            // Row numbers count the nulls, which are not in values, hence the shift by their
            // number when a value is fetched.
            if (j < numbers.nulls)
                b.breaks[i].Reset();
            else
                SetNumber(b.breaks[i], numbers.values[static_cast<std::size_t>(j - numbers.nulls)],
                          numbers.integers);
            b.colorIndexes[i] = i;
            next = j + 1;
        }
        return true;
    }
    FdoPtr<FdoFilter> filter(subsetFilter());
    const std::wstring property = propertyName();
    try {
        const std::int64_t rows = table->GetRowCount(filter.p, true);
        const double step = static_cast<double>(rows) / k;
        b.breaks[k] = m_maxValue;
        const int column = table->Def()->IndexOf(property.c_str());
        if (column >= 0)
            table->SetDesiredFields(&column, 1);
        // Sorted by the property in ascending order, which is what makes a row's position its
        // rank.
        table->Query(filter.p, property.c_str(), true);
        Progress progress(L"Collecting theme values", rows, Progress::AllowCancel, true);
        unsigned i = 0;
        std::int64_t j = 0;
        while (const fdo::Row* row = table->Next()) {
            progress.updateValue(j);
            // An if rather than a loop, so one row starts at most one bucket, even when the step
            // is below 1.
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

// Cuts the range from minimum to maximum into intervals of equal width: 0 to 100 in 4 buckets
// gives 0, 25, 50, 75 and 100. No table is read.
bool ThemingEqual::update() {
    ThemingBuckets& b = buckets();
    const unsigned k = static_cast<unsigned>(b.colorIndexes.size());
    const double low = m_minValue.AsReal();
    m_intervalWidth = (m_maxValue.AsReal() - low) / k;
    // The maximum is copied, not computed, so rounding cannot leave the largest value outside the
    // last bucket.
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

// Spaces the breaks evenly in powers of ten. Negative and positive values are measured apart,
// since a logarithm exists only for positive numbers; zeros belong to neither side.
bool ThemingLogarithm::update() {
    PooledTable table(getDatabase().get(), classIdForUpdate());
    if (!table)
        return false;
    // Decimal logarithms of magnitudes: a and b for the negative values farthest from and nearest
    // to zero, c and d for the smallest and largest positive ones. A side without values keeps 0
    // for both and so adds no width.
    double a = 0, b = 0, c = 0, d = 0;
    CachedNumbers numbers;
    if (CollectNumbers([&](const auto& use) { return forEachCachedValue(use); }, numbers)) {
        // The ranges of the negative and of the positive values, as the two filtered reads
        // below find them.
        bool negatives = false, positives = false;
        double negLow = 0, negHigh = 0, posLow = 0, posHigh = 0;
        for (double v : numbers.values) {
            if (v < 0) {
                negLow = negatives ? std::min(negLow, v) : v;
                negHigh = negatives ? std::max(negHigh, v) : v;
                negatives = true;
            } else if (v > 0) {
                posLow = positives ? std::min(posLow, v) : v;
                posHigh = positives ? std::max(posHigh, v) : v;
                positives = true;
            }
        }
        if (negatives) {
            // The lowest negative value has the largest magnitude, so a is at least b: for -1000
            // to -1, a is 3 and b is 0.
            a = std::log(-negLow) / std::log(10.0);
            b = std::log(-negHigh) / std::log(10.0);
        }
        if (positives) {
            c = std::log(posLow) / std::log(10.0);
            d = std::log(posHigh) / std::log(10.0);
        }
    } else {
        FdoPtr<FdoFilter> subset(subsetFilter());
        const std::wstring property = propertyName();
        FdoPtr<FdoFilter> negative(
            SignFilter(property, FdoComparisonOperations_LessThan, subset.p));
        FdoPtr<FdoFilter> positive(
            SignFilter(property, FdoComparisonOperations_GreaterThan, subset.p));
        try {
            fdo::Value low, high;
            table->GetMinMax(low, high, property.c_str(), negative.p);
            // A null minimum means that no row has this sign.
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
    }
    ThemingBuckets& bk = buckets();
    const unsigned n = static_cast<unsigned>(bk.colorIndexes.size());
    // The decades of both sides together, shared among the buckets. Values from 1 to 1000 in 3
    // buckets give a step of 1 and the breaks 1, 10, 100 and 1000.
    const double step = ((a - b) + (d - c)) / n;
    bk.breaks[0] = m_minValue;
    bk.breaks[n] = m_maxValue;
    for (unsigned i = 0; i < n; ++i)
        bk.colorIndexes[i] = i;
    unsigned i = 1;
    // Walks from the largest magnitude towards zero, so the negative breaks ascend: -1000 to -1 in
    // 3 buckets gives -100, then -10. The test on i protects the closing break, which is already
    // set, from an extra step caused by rounding.
    while (a > b && i < n) {
        a -= step;
        bk.breaks[i++].Reset(-std::pow(10.0, a));
    }
    // Continues at the bucket the negative side stopped at, now moving away from zero.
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

// Makes buckets one standard deviation wide, laid out symmetrically around the mean. The outer
// breaks follow from that alone, so they need not match the smallest and largest value.
bool ThemingStandardDev::update() {
    PooledTable table(getDatabase().get(), classIdForUpdate());
    if (!table)
        return false;
    double variance = 0, mean = 0;
    CachedNumbers numbers;
    if (CollectNumbers([&](const auto& use) { return forEachCachedValue(use); }, numbers)) {
        // In id order, as the database's scan gives them, so that the sums round alike.
        double sum = 0;
        std::int64_t n = 0;
        for (double x : numbers.values) {
            ++n;
            // The running update multiplies the distance to the mean before and after x is
            // included, which avoids large sums of squares. For 2, 4, 6 the mean goes 2, 3, 4 and
            // the sum 0, 2, 8.
            const double oldMean = mean;
            mean += (x - mean) / static_cast<double>(n);
            sum += (x - oldMean) * (x - mean);
        }
        // The sample variance, 8 / 2 = 4 in that example. A single value has no spread, and the
        // test also avoids dividing by zero.
        variance = n > 1 ? sum / static_cast<double>(n - 1) : 0;
    } else {
        FdoPtr<FdoFilter> filter(subsetFilter());
        try {
            table->GetStats(variance, mean, propertyName().c_str(), filter.p);
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            return Failed("standard deviations", e);
        }
    }
    const double sd = std::sqrt(variance);
    ThemingBuckets& b = buckets();
    const unsigned n = static_cast<unsigned>(b.colorIndexes.size());
    // An odd number of buckets puts the mean in the middle of one, an even number puts it on a
    // break. With mean 4 and deviation 2, three buckets give 1, 3, 5, 7 and four give 0, 2, 4, 6,
    // 8.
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

// Finds natural breaks over the distinct values, so how often a value occurs has no influence.
// Nulls are left out, as they have no place on the number line.
bool ThemingJenks::update() {
    PooledTable table(getDatabase().get(), classIdForUpdate());
    if (!table)
        return false;
    std::set<fdo::Value> distinct;
    if (!forEachCachedValue([&](const fdo::Value& v) {
            if (v.IsValid() && !v.IsNull())
                distinct.insert(v);
        })) {
        FdoPtr<FdoFilter> filter(subsetFilter());
        try {
            table->GetDistinctValues(distinct, propertyName().c_str(), false, filter.p);
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            return Failed("natural breaks", e);
        }
    }
    if (distinct.empty())
        return false;
    // The set is sorted, so its ends are the extremes. They replace the stored minimum and
    // maximum, keeping these in line with the values classified here.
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
    // Read only after the possible shrinking above, because NaturalBreaks refuses more classes
    // than values.
    const unsigned n = static_cast<unsigned>(b.colorIndexes.size());
    Progress progress(L"Calculating Jenks' values", static_cast<int64_t>(data.size()),
                      Progress::AllowCancel, true);
    std::vector<double> inner;
    if (!NaturalBreaks(data, n, inner, [&](std::size_t l) { progress.updateValue(l); }))
        return false;
    b.breaks[0] = m_minValue;
    b.breaks[n] = m_maxValue;
    // Starts at 1 because break 0 is the minimum, so inner break c - 1 lands at position c. The
    // inner breaks are stored as reals, while the two outer ones keep the type of the property.
    for (unsigned c = 1; c < n; ++c) {
        b.breaks[c].Reset(inner[c - 1]);
        b.colorIndexes[c] = c;
    }
    return true;
}

} // namespace orv
