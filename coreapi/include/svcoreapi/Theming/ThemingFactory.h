#pragma once

#include "svcoreapi/SvCoreApiExport.h"
#include "svcoreapi/Theming/ThemingConfig.h"
#include "svcoreapi/Theming/ThemingDistributionType.h"

#include "featuredb/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <vector>

class FdoFilter;

namespace orv {

class Database;
class ThemingItem;

// Per class and property column, the value of every feature keyed by feature id, so that a
// colour query is a lookup; memory follows the number of features, not the largest id. Column 0
// stands for the feature id itself. Keyed by class id only: the user interface empties it when it
// binds another model. Loads and reads may run on several threads at once.
class SVCOREAPI_EXPORT ThemingCache {
public:
    ThemingCache();
    ~ThemingCache();
    ThemingCache(const ThemingCache&) = delete;
    ThemingCache& operator=(const ThemingCache&) = delete;

    // Reads the columns not cached yet (all of them with `force`) for the rows the filter
    // (which stays the caller's) selects. Without a filter the read replaces the columns'
    // values; with one it adds to them and replaces those of the rows it read. True when this
    // call read every column asked for (none was cached, or `force`); false when it read none
    // or only some, or the read failed.
    bool load(const std::shared_ptr<Database>& db, std::int16_t classId,
              const std::vector<int>& columns, FdoFilter* filter, bool force);
    // Column 0 gives the id; a cached column the feature's value, null for an id outside the
    // last load; a column not cached leaves `out` as it is.
    void getValue(fdo::Value& out, std::int16_t classId, int column, std::int64_t featureId) const;
    // Reloads the cached columns of the class (negative: of every cached class).
    void reloadClass(const std::shared_ptr<Database>& db, std::int16_t classId);
    void reloadFeature(const std::shared_ptr<Database>& db, std::int16_t classId,
                       std::int64_t featureId);
    void clear();
    // The smallest and largest non-null value of a cached column, compared as the feature
    // database compares values (both null when it holds none); false, and both left as they
    // are, for a column not cached.
    bool getMinMax(fdo::Value& min, fdo::Value& max, std::int16_t classId, int column) const;
    // Calls `use` with every value of a cached column, in id order, under the cache's lock (so
    // `use` must not call back into the cache); false, calling nothing, for a column not cached.
    bool forEachValue(std::int16_t classId, int column,
                      const std::function<void(const fdo::Value&)>& use) const;
    // How many feature values the cache holds for the column (statistics and tests).
    std::size_t cachedValueCount(std::int16_t classId, int column) const;

private:
    // Sorted by id; values[i] belongs to ids[i].
    struct ColumnValues {
        std::vector<std::int64_t> ids;
        std::vector<fdo::Value> values;
    };

    std::vector<int> cachedColumns(std::int16_t classId) const;

    mutable std::shared_mutex m_mutex;
    std::map<std::int16_t, std::map<int, ColumnValues>> m_values;
};

// The process-wide maker of themes by distribution type, owner of the one value cache.
class SVCOREAPI_EXPORT ThemingFactory {
public:
    // Made on first use, once, also when several threads ask at the same time.
    static ThemingFactory& Instance();

    ThemingFactory(const ThemingFactory& other);
    ThemingFactory& operator=(const ThemingFactory& other);
    ~ThemingFactory();

    std::shared_ptr<ThemingCache> GetCache() const;
    // A configured, outdated theme of the configuration's type; null (and an ERROR line) for
    // an unknown type.
    std::shared_ptr<ThemingItem> Create(const std::shared_ptr<Database>& db,
                                        const ThemingConfig& config) const;
    std::shared_ptr<ThemingItem> Create(const std::shared_ptr<Database>& db,
                                        ThemingDistributionType type) const;

private:
    ThemingFactory();
    static void Initialize();

    std::shared_ptr<ThemingCache> m_cache;
};

} // namespace orv
