/*
 * Keeps the property values that themes classify, and makes the theme objects that use them. A
 * factory hands its one cache to each theme it creates, so two themes on the same column share a
 * single list. load() reads columns that are not yet held from the database; getValue(),
 * getMinMax() and forEachValue() then answer from memory. A list is a pair of parallel arrays, the
 * ids in strictly ascending order and the value of each id at the same position, so look-ups can
 * bisect. Readers share the cache's lock, and changes to the lists take it exclusively.
 */
#include "svcoreapi/Theming/ThemingFactory.h"

#include "Data/PooledTable.h"

#include "svcoreapi/Theming/ThemingClassifiers.h"

#include "svcore/fdo/FdoFilterBuilders.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svdata/Database.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/Row.h"
#include "featuredb/TableDef.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <mutex>

namespace orv {

using api::PooledTable;

namespace {

using Shared = std::shared_lock<std::shared_mutex>;
using Unique = std::unique_lock<std::shared_mutex>;

// Makes concurrent first calls of Instance() wait until one of them has created the factory.
std::once_flag g_once;
ThemingFactory* g_instance = nullptr;

// The cached list of a class's column in the cache's map (whose lock the caller holds), or null.
template <class Values>
auto CachedColumn(Values& values, std::int16_t classId, int column)
    -> decltype(&values.begin()->second.begin()->second) {
    // Looks up with find() and not with operator[], which would add an entry and so write to the
    // map under a shared lock. The pointer is good only while that lock is held.
    auto cls = values.find(classId);
    if (cls == values.end())
        return nullptr;
    auto list = cls->second.find(column);
    return list == cls->second.end() ? nullptr : &list->second;
}

} // namespace

ThemingCache::ThemingCache() = default;
ThemingCache::~ThemingCache() = default;

// Returns a copy of the column numbers, so that a caller can pass them to load(), which locks the
// mutex itself, after the lock taken here is gone.
std::vector<int> ThemingCache::cachedColumns(std::int16_t classId) const {
    std::vector<int> columns;
    Shared lock(m_mutex);
    auto cls = m_values.find(classId);
    if (cls != m_values.end())
        for (const auto& entry : cls->second)
            columns.push_back(entry.first);
    return columns;
}

// Reads the columns that are not yet cached, or with force all of them, in one query. True means
// that this call itself read each column asked for: with columns 5 and 7, of which 5 is cached,
// only 7 is read and the result is false. False therefore does not mean that values are absent, as
// it also comes back when nothing was left to read.
bool ThemingCache::load(const std::shared_ptr<Database>& db, std::int16_t classId,
                        const std::vector<int>& columns, FdoFilter* filter, bool force) {
    std::vector<int> missing;
    std::size_t asked = 0;
    {
        Shared lock(m_mutex);
        auto cls = m_values.find(classId);
        for (int c : columns) {
            // Column 0 stands for the feature id, which getValue() answers without a list.
            if (c == 0)
                continue;
            ++asked;
            if (!force && cls != m_values.end() && cls->second.count(c))
                continue;
            missing.push_back(c);
        }
    }
    if (missing.empty())
        return false;
    PooledTable table(db.get(), classId);
    if (!table)
        return false;
    const fdo::TableDef* def = table->Def();
    // One column number outside the table ends the whole load before any row is read, and the
    // cache stays as it was.
    for (int c : missing)
        if (c < 0 || c >= def->ColumnCount())
            return false;
    const int idIndex = def->IndexOfID();
    // Read without the cache's lock; the lists change only below, at once. Each column gets
    // one entry per row read, however large the ids are: a dense list by id would grow with
    // the largest id, and one feature with a huge id would take the memory.
    const std::size_t width = missing.size();
    std::vector<ColumnValues> loaded(width);
    std::vector<std::int64_t> ids;
    try {
        // Values have no cheap move: a list that grows copies each of them again, a text with
        // a fresh allocation. The count makes room for all of them at once; rows added
        // meanwhile only cost that copy.
        const std::int64_t expected = table->GetRowCount(filter, false);
        if (expected > 0) {
            ids.reserve(static_cast<std::size_t>(expected));
            for (ColumnValues& list : loaded)
                list.values.reserve(static_cast<std::size_t>(expected));
        }
        // The id column is requested too, since each row's ID() becomes its key in the lists. A
        // class without one requests column 0 in its place.
        std::vector<int> wanted{idIndex >= 0 ? idIndex : 0};
        wanted.insert(wanted.end(), missing.begin(), missing.end());
        table->SetDesiredFields(wanted.data(), static_cast<int>(wanted.size()));
        table->Query(filter, nullptr, true);
        while (const fdo::Row* row = table->Next()) {
            ids.push_back(row->ID());
            for (std::size_t k = 0; k < width; ++k) {
                loaded[k].values.emplace_back();
                loaded[k].values.back().CopyFrom(row->Get(missing[k]));
            }
        }
        table->EndQuery();
        table->SetDesiredFields(static_cast<const int*>(nullptr), 0);
    } catch (FdoException* e) {
        // A read that fails part-way drops the rows collected so far; the cached lists have not
        // been touched at this point.
        const FdoCaught caught(e);
        ORV_LOG_ERROR("theme values cannot be read: " << caught.Message());
        return false;
    }
    // By id, for the look-ups; rows usually come in id order already, each id once.
    if (std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<std::int64_t>()) ==
        ids.end()) {
        // Each list owns its ids, so all but the last column copy them and the last takes the
        // vector itself: three columns cost two copies and one move.
        for (std::size_t k = 0; k < width; ++k)
            loaded[k].ids = k + 1 < width ? ids : std::move(ids);
    } else {
        std::vector<std::size_t> order(ids.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorts positions instead of rows, so one order serves all columns. Ids 7, 3, 7 give the
        // order 1, 0, 2 and the list 3, 7, where 7 has the value of row 2. A sort that is not
        // stable could put row 2 before row 0 and keep the earlier value.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t x, std::size_t y) { return ids[x] < ids[y]; });
        for (ColumnValues& list : loaded) {
            ColumnValues sorted;
            sorted.ids.reserve(ids.size());
            sorted.values.reserve(ids.size());
            for (std::size_t i : order) {
                // A repeated id keeps its last row, as the lists by position did.
                if (!sorted.ids.empty() && sorted.ids.back() == ids[i]) {
                    sorted.values.back() = list.values[i];
                    continue;
                }
                sorted.ids.push_back(ids[i]);
                sorted.values.push_back(list.values[i]);
            }
            list = std::move(sorted);
        }
    }
    Unique lock(m_mutex);
    // The entries are created even if no row was read: an empty list counts as cached, and its
    // column is not read again without force.
    std::map<int, ColumnValues>& cls = m_values[classId];
    for (std::size_t k = 0; k < width; ++k) {
        ColumnValues& list = cls[missing[k]];
        if (!filter) {
            // The whole class was read: a feature that is gone has no value any more.
            list = std::move(loaded[k]);
            continue;
        }
        // With a filter, only the ids just read are replaced or added; the rest of the list keeps
        // its values.
        for (std::size_t i = 0; i < loaded[k].ids.size(); ++i) {
            const std::int64_t id = loaded[k].ids[i];
            auto at = std::lower_bound(list.ids.begin(), list.ids.end(), id);
            // Worked out before the insertion, which invalidates the iterator. Using the same
            // position in both arrays keeps each value beside its id.
            const std::size_t pos = static_cast<std::size_t>(at - list.ids.begin());
            if (at != list.ids.end() && *at == id) {
                list.values[pos] = std::move(loaded[k].values[i]);
            } else {
                list.ids.insert(at, id);
                list.values.insert(list.values.begin() + static_cast<std::ptrdiff_t>(pos),
                                   std::move(loaded[k].values[i]));
            }
        }
    }
    return missing.size() == asked;
}

// There are three outcomes: column 0 gives the feature id itself, a column that is not cached
// leaves out as the caller passed it, and a cached column without this id resets it.
void ThemingCache::getValue(fdo::Value& out, std::int16_t classId, int column,
                            std::int64_t featureId) const {
    if (column == 0) {
        out.Reset(featureId);
        return;
    }
    Shared lock(m_mutex);
    const auto* list = CachedColumn(m_values, classId, column);
    if (!list)
        return;
    const std::vector<std::int64_t>& ids = list->ids;
    auto at = std::lower_bound(ids.begin(), ids.end(), featureId);
    if (at == ids.end() || *at != featureId)
        out.Reset();
    else
        out.CopyFrom(list->values[static_cast<std::size_t>(at - ids.begin())]);
}

// True means that the column is cached, even if it holds no usable value; both results are then
// reset. Only false tells the caller to look elsewhere, as refresh() does by asking the database.
bool ThemingCache::getMinMax(fdo::Value& min, fdo::Value& max, std::int16_t classId,
                             int column) const {
    Shared lock(m_mutex);
    const auto* list = CachedColumn(m_values, classId, column);
    if (!list)
        return false;
    // These point into the cached list, so the copies at the end must be made while the lock is
    // still held.
    const fdo::Value* low = nullptr;
    const fdo::Value* high = nullptr;
    for (const fdo::Value& value : list->values) {
        if (value.IsNull() || !value.IsValid())
            continue;
        // The first usable value is both ends, and a later one moves at most one of them. Values
        // 5, 2, 9 take low through 5, 2, 2 and high through 5, 5, 9.
        if (!low) {
            low = high = &value;
        } else if (value < *low) {
            low = &value;
        } else if (*high < value) {
            high = &value;
        }
    }
    if (!low) {
        min.Reset();
        max.Reset();
        return true;
    }
    min.CopyFrom(*low);
    max.CopyFrom(*high);
    return true;
}

// The callback runs under the shared lock, so it must not call anything that changes this cache,
// such as load() or clear(), and must not keep the reference it is given.
bool ThemingCache::forEachValue(std::int16_t classId, int column,
                                const std::function<void(const fdo::Value&)>& use) const {
    Shared lock(m_mutex);
    const auto* list = CachedColumn(m_values, classId, column);
    if (!list)
        return false;
    for (const fdo::Value& value : list->values)
        use(value);
    return true;
}

std::size_t ThemingCache::cachedValueCount(std::int16_t classId, int column) const {
    Shared lock(m_mutex);
    const auto* list = CachedColumn(m_values, classId, column);
    return list ? list->values.size() : 0;
}

// A negative class id reloads all cached classes. Only columns already held are read again, and
// without a filter, so features that are gone drop out of the lists.
void ThemingCache::reloadClass(const std::shared_ptr<Database>& db, std::int16_t classId) {
    std::vector<std::int16_t> classes;
    {
        // The classes are gathered first because load() needs the lock exclusively and could not
        // get it while this one is held.
        Shared lock(m_mutex);
        for (const auto& entry : m_values)
            if (classId < 0 || entry.first == classId)
                classes.push_back(entry.first);
    }
    for (std::int16_t cls : classes)
        load(db, cls, cachedColumns(cls), nullptr, true);
}

// Reads one feature again through a filter on its id, for the columns already cached. A class with
// nothing cached needs no update, since a later load() reads the current values.
void ThemingCache::reloadFeature(const std::shared_ptr<Database>& db, std::int16_t classId,
                                 std::int64_t featureId) {
    const std::vector<int> columns = cachedColumns(classId);
    if (columns.empty() || !db || classId < 0 || classId >= db->Schema().Count())
        return;
    const fdo::TableDef& def = db->Schema()[classId];
    if (!def.HasID())
        return;
    FeedFromObject<std::int64_t> one(&featureId);
    FdoPtr<FdoFilter> filter(CreateFdoIdInFilter(def.ID().Name(), one));
    load(db, classId, columns, filter.p, true);
}

void ThemingCache::clear() {
    Unique lock(m_mutex);
    m_values.clear();
}

ThemingFactory::ThemingFactory() : m_cache(std::make_shared<ThemingCache>()) {}
// A copy shares the cache of the factory it comes from, as only the pointer is copied.
ThemingFactory::ThemingFactory(const ThemingFactory& other) = default;
ThemingFactory& ThemingFactory::operator=(const ThemingFactory& other) = default;
ThemingFactory::~ThemingFactory() = default;

void ThemingFactory::Initialize() {
    // Lives until the process ends, as themes of any thread may ask for it until then.
    g_instance = new ThemingFactory();
}

ThemingFactory& ThemingFactory::Instance() {
    std::call_once(g_once, &ThemingFactory::Initialize);
    return *g_instance;
}

std::shared_ptr<ThemingCache> ThemingFactory::GetCache() const {
    return m_cache;
}

// The theme returned has its settings but no buckets: configure() marks it outdated, and a call of
// refresh() has to follow before getColor() can find a bucket.
std::shared_ptr<ThemingItem> ThemingFactory::Create(const std::shared_ptr<Database>& db,
                                                    const ThemingConfig& config) const {
    std::shared_ptr<ThemingItem> theme;
    switch (config.type) {
    case Individual:
        theme.reset(new ThemingIndividual(db, m_cache));
        break;
    case Quantile:
        theme.reset(new ThemingQuantile(db, m_cache));
        break;
    case Equal:
        theme.reset(new ThemingEqual(db, m_cache));
        break;
    case Logarithm:
        theme.reset(new ThemingLogarithm(db, m_cache));
        break;
    case StandardDeviation:
        theme.reset(new ThemingStandardDev(db, m_cache));
        break;
    case Jenks:
        theme.reset(new ThemingJenks(db, m_cache));
        break;
    // An unknown type gives a null pointer, so callers have to check the result.
    default:
        ORV_LOG_ERROR("Unsupported theming");
        return nullptr;
    }
    theme->configure(config);
    return theme;
}

std::shared_ptr<ThemingItem> ThemingFactory::Create(const std::shared_ptr<Database>& db,
                                                    ThemingDistributionType type) const {
    ThemingConfig config;
    config.type = type;
    return Create(db, config);
}

} // namespace orv
