#pragma once

#include "svcoreapi/SvCoreApiExport.h"
#include "svcoreapi/Theming/ThemingConfig.h"
#include "svcoreapi/Theming/ThemingDistributionType.h"

#include "svcore/images/Color4B.h"
#include "svcore/images/ColorUtil.h"
#include "svcore/runtime/ObjectInfo.h"

#include "featuredb/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

class FdoFilter;

namespace orv {

class Database;
class ThemingCache;

// The buckets of a theme: per bucket the position of its colour in the colour table, and the
// breaks, one more than the buckets. In range mode bucket i runs from break i to break i + 1;
// when the last break is undefined or null the table is in value mode and break i is the one
// value of bucket i.
struct SVCOREAPI_EXPORT ThemingBuckets {
    explicit ThemingBuckets(unsigned count = 0);

    bool valueMode() const;
    // The colour-table position for a value, or -1. In range mode a value on an inner break
    // belongs to the upper bucket and the last bucket includes its upper break.
    int lookup(const fdo::Value& value) const;

    std::vector<unsigned> colorIndexes;
    std::vector<fdo::Value> breaks;
};

// One theme: the features of a class (or of a subset of it) coloured by the bucket their
// value of one property falls into. The classifiers fill the buckets in `update`. Colour
// queries may run on any thread while `refresh` runs on another: the buckets are swapped in
// whole under the theme's lock.
class SVCOREAPI_EXPORT ThemingItem {
public:
    virtual ~ThemingItem();
    // The empty colour (0, 0, 0, 0) for an object the theme does not colour.
    virtual Color4B getColor(const ObjectInfo& object) const;
    virtual bool validateCurrentConfig() const;

protected:
    // Fills the fresh table of `buckets()` from the database; true on success.
    virtual bool update() = 0;

public:
    std::int64_t uniqueID() const;
    std::int16_t classID() const;
    void setPriority(std::uint32_t priority);
    std::uint32_t priority() const;
    void setEnabled(bool enabled);
    bool enabled() const;
    const std::shared_ptr<Database>& getDatabase() const;
    void setName(const std::wstring& name);
    std::wstring name() const;
    std::wstring className() const;
    std::wstring subsetPath() const;
    ThemingDistributionType type() const;
    void setOutdated();
    bool outdated() const;
    std::vector<Color4B> getColorTable() const;
    void setColorTable(const std::vector<Color4B>& colors);
    ColorUtil::EColorPaletteType paletteType() const;
    void setPaletteType(ColorUtil::EColorPaletteType type);
    // The FDO data type of the property (a fdo::ColumnDef::DataType value).
    int fdoDataType() const;
    // The buckets the last refresh made.
    unsigned getNumValidBuckets() const;
    bool isSubsetTheme() const;
    std::uint16_t transparencyInPercent() const;
    // The opacity the colours' alpha is multiplied by, 1 for opaque.
    float commonAlphaFactor() const;

    void configure(const ThemingConfig& config);
    void getConfig(ThemingConfig& config) const;
    // Distinct values of the property (in the subset), null counting as one.
    unsigned getNumDistinctValuesFromDB() const;
    // Lowers the bucket count to the distinct values, or raises it back to the one asked for.
    void validateBucketNumber();
    // Validates; true when the count is lowered, with the count asked for in `requested`.
    bool bucketNumInvalid(unsigned& requested);
    // Recomputes the buckets of an outdated theme; false when it was not outdated or failed.
    bool refresh();
    // Both undefined for an index past the buckets; in value mode high stays undefined.
    void getRangeAtIndex(fdo::Value& low, fdo::Value& high, unsigned index) const;
    // The empty colour for an index past the buckets or the colour table.
    Color4B getColorAtIndex(unsigned index) const;
    void setColorAtIndex(const Color4B& color, unsigned index);

protected:
    ThemingItem(const std::shared_ptr<Database>& db, const std::shared_ptr<ThemingCache>& cache,
                ThemingDistributionType type);
    ThemingItem(const ThemingItem& other);
    ThemingItem& operator=(const ThemingItem& other);

    // Smallest and largest non-null value of the property (in the subset); null when none.
    void setMinMaxValue();
    // For `update`, without a subset: `use` with the value of every feature of the class, in id
    // order, from the value cache, when this refresh has just read them from the database into
    // it (the values the colours are then looked up from), under the cache's lock. False,
    // calling nothing, otherwise (a subset theme; values cached before, which the file may have
    // changed under): the classifier reads the class itself.
    bool forEachCachedValue(const std::function<void(const fdo::Value&)>& use) const;

    // For `update`, on the refreshing thread: the table being filled, the bucket count, the
    // class and property, and the parsed subset filter (a new reference, or null).
    ThemingBuckets& buckets() { return m_work; }
    unsigned bucketCount() const;
    std::int16_t classIdForUpdate() const;
    std::wstring propertyName() const;
    FdoFilter* subsetFilter() const;

    fdo::Value m_minValue;
    fdo::Value m_maxValue;

private:
    void copyFrom(const ThemingItem& other);
    // With m_lock held.
    void validateBucketNumberLocked(unsigned distinct);
    // Distinct values as getNumDistinctValuesFromDB counts them, but only up to `cap`: `cap`
    // when there are at least that many, which stops the scan there.
    unsigned countDistinctValues(unsigned cap) const;

    // Guards everything below that colour queries read or setters write.
    mutable std::shared_mutex m_lock;
    // One refresh at a time.
    mutable std::mutex m_refreshMutex;

    std::shared_ptr<Database> m_db;
    std::int16_t m_classId = 0;
    std::uint32_t m_priority = 0;
    bool m_enabled = false;
    std::int64_t m_uniqueId;
    ThemingBuckets m_buckets;
    ThemingBuckets m_work;
    std::shared_ptr<ThemingCache> m_cache;
    std::vector<std::int64_t> m_subsetIds;
    std::wstring m_className;
    std::wstring m_propertyName;
    ThemingDistributionType m_type;
    unsigned m_bucketCount = 0;
    std::wstring m_name;
    std::wstring m_subsetPath;
    std::wstring m_subsetName;
    std::wstring m_subsetExpression;
    float m_opacity = 1.0f;
    ColorUtil::EColorPaletteType m_paletteType = ColorUtil::HSVIncreasingHue;
    std::vector<Color4B> m_colorTable;
    bool m_outdated = true;
    int m_fdoDataType;
    int m_propertyColumn = -1;
    int m_idColumn = -1;
    bool m_bucketCountReduced = false;
    unsigned m_requestedBucketCount = 0;
    // Set by `refresh` for its `update`: the cache's values of the property were read by it.
    bool m_valuesReadByRefresh = false;
};

} // namespace orv
