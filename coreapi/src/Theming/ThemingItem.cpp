/*
 * Sorts the features of a class into buckets by one property and gives each feature the colour of
 * its bucket. configure() takes the settings and marks the theme outdated; refresh() then loads
 * the values, gathers the ids of the subset, lets update() work in m_work and swaps the result in,
 * and getColor() reads that finished result. m_lock guards the settings and the buckets, while
 * m_refreshMutex lets one refresh or copy run at a time. m_lock is not recursive, so a method that
 * takes it must not be called with it held.
 */
#include "svcoreapi/Theming/ThemingItem.h"

#include "Data/PooledTable.h"

#include "svcoreapi/Theming/ThemingFactory.h"

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/runtime/Log.h"
#include "svdata/Database.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/Row.h"
#include "featuredb/TableDef.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>

namespace orv {

using api::PooledTable;

namespace {

// Starts at 1 because validateCurrentConfig() takes an id of 0 as not set.
std::atomic<std::uint32_t> g_nextUniqueId{1};

using Shared = std::shared_lock<std::shared_mutex>;
using Unique = std::unique_lock<std::shared_mutex>;

// The fully transparent answer for whatever the theme does not colour: a disabled theme, another
// class, a feature outside the subset, or a value without a bucket.
const Color4B kNoColor(0, 0, 0, 0);

// A number's text form is made on first use and kept inside the value; making it before the
// table is shared keeps concurrent comparisons of mixed types read-only.
void WarmTextForms(std::vector<fdo::Value>& values) {
    for (const fdo::Value& v : values)
        if (v.Type() == fdo::Value::kInt || v.Type() == fdo::Value::kReal ||
            v.Type() == fdo::Value::kBool)
            v.AsString();
}

// The caller's FdoCaught releases the exception.
void LogFdoError(const char* what, FdoException* e) {
    ORV_LOG_ERROR(what << ": " << FdoExceptionMessage(e));
}

} // namespace

// There is one break more than buckets, as neighbours share an edge: 3 buckets have 4 breaks, and
// bucket i runs from breaks[i] to breaks[i + 1].
ThemingBuckets::ThemingBuckets(unsigned count) : colorIndexes(count, 0u), breaks(count + 1) {}

// The last break tells the two kinds of table apart. If it holds no usable value, the breaks
// before it are single values to be matched exactly; otherwise the breaks are the edges of ranges.
bool ThemingBuckets::valueMode() const {
    return breaks.empty() || !breaks.back().IsValid() || breaks.back().IsNull();
}

// Returns an index into the colour table, not the number of the bucket, or -1 if no bucket takes
// the value.
int ThemingBuckets::lookup(const fdo::Value& v) const {
    const size_t m = breaks.size();
    const bool values = valueMode();
    for (size_t i = 0; i + 1 < m; ++i) {
        if (values) {
            if (v == breaks[i])
                return static_cast<int>(colorIndexes[i]);
            continue;
        }
        if (v < breaks[i] || breaks[i + 1] < v)
            continue;
        // A value on a shared edge belongs to the upper bucket, and only the last bucket includes
        // its upper edge. With breaks 0, 10, 20 the value 10 passes the test of bucket 0 but also
        // fits 10 to 20, so it gets colorIndexes[1]; 20 gets the same, and 25 gives -1.
        if (i + 2 >= m || v < breaks[i + 1] || breaks[i + 2] < v)
            return static_cast<int>(colorIndexes[i]);
        return static_cast<int>(colorIndexes[i + 1]);
    }
    return -1;
}

// A missing database or coordinate system is only logged; the theme is still made. The data type
// stays String until configure() finds the property's column.
ThemingItem::ThemingItem(const std::shared_ptr<Database>& db,
                         const std::shared_ptr<ThemingCache>& cache, ThemingDistributionType type)
    : m_db(db), m_uniqueId(static_cast<std::int64_t>(g_nextUniqueId.fetch_add(1))), m_cache(cache),
      m_type(type), m_fdoDataType(fdo::ColumnDef::String) {
    if (!m_db || !m_db->GetCoordinateSystem())
        ORV_LOG_WARN("Database CRS is empty");
}

ThemingItem::ThemingItem(const ThemingItem& other) {
    copyFrom(other);
}

ThemingItem& ThemingItem::operator=(const ThemingItem& other) {
    if (this != &other)
        copyFrom(other);
    return *this;
}

// The copy keeps the unique id of its source, so the two cannot be told apart by uniqueID(). Both
// also go on using the same cache and database objects.
void ThemingItem::copyFrom(const ThemingItem& other) {
    // Both refresh mutexes are taken together, which scoped_lock does without deadlock even if two
    // threads assign two themes to each other. This also keeps a running refresh from changing
    // m_work and the range, which it writes without m_lock, while they are copied.
    std::scoped_lock locks(m_refreshMutex, other.m_refreshMutex);
    Shared theirs(other.m_lock);
    Unique mine(m_lock);
    m_minValue = other.m_minValue;
    m_maxValue = other.m_maxValue;
    m_db = other.m_db;
    m_classId = other.m_classId;
    m_priority = other.m_priority;
    m_enabled = other.m_enabled;
    m_uniqueId = other.m_uniqueId;
    m_buckets = other.m_buckets;
    WarmTextForms(m_buckets.breaks);
    m_work = other.m_work;
    m_cache = other.m_cache;
    m_subsetIds = other.m_subsetIds;
    m_className = other.m_className;
    m_propertyName = other.m_propertyName;
    m_type = other.m_type;
    m_bucketCount = other.m_bucketCount;
    m_name = other.m_name;
    m_subsetPath = other.m_subsetPath;
    m_subsetName = other.m_subsetName;
    m_subsetExpression = other.m_subsetExpression;
    m_opacity = other.m_opacity;
    m_paletteType = other.m_paletteType;
    m_colorTable = other.m_colorTable;
    m_outdated = other.m_outdated;
    m_fdoDataType = other.m_fdoDataType;
    m_propertyColumn = other.m_propertyColumn;
    m_idColumn = other.m_idColumn;
    m_bucketCountReduced = other.m_bucketCountReduced;
    m_requestedBucketCount = other.m_requestedBucketCount;
}

ThemingItem::~ThemingItem() = default;

std::int64_t ThemingItem::uniqueID() const {
    return m_uniqueId;
}

std::int16_t ThemingItem::classID() const {
    Shared lock(m_lock);
    return m_classId;
}

void ThemingItem::setPriority(std::uint32_t priority) {
    Unique lock(m_lock);
    m_priority = priority;
}

std::uint32_t ThemingItem::priority() const {
    Shared lock(m_lock);
    return m_priority;
}

void ThemingItem::setEnabled(bool enabled) {
    Unique lock(m_lock);
    m_enabled = enabled;
}

bool ThemingItem::enabled() const {
    Shared lock(m_lock);
    return m_enabled;
}

const std::shared_ptr<Database>& ThemingItem::getDatabase() const {
    return m_db;
}

void ThemingItem::setName(const std::wstring& name) {
    Unique lock(m_lock);
    m_name = name;
}

std::wstring ThemingItem::name() const {
    Shared lock(m_lock);
    return m_name;
}

std::wstring ThemingItem::className() const {
    Shared lock(m_lock);
    return m_className;
}

std::wstring ThemingItem::subsetPath() const {
    Shared lock(m_lock);
    return m_subsetPath;
}

ThemingDistributionType ThemingItem::type() const {
    return m_type;
}

// The old buckets go on serving getColor() until the next refresh() replaces them.
void ThemingItem::setOutdated() {
    Unique lock(m_lock);
    m_outdated = true;
}

bool ThemingItem::outdated() const {
    Shared lock(m_lock);
    return m_outdated;
}

std::vector<Color4B> ThemingItem::getColorTable() const {
    Shared lock(m_lock);
    return m_colorTable;
}

// Needs no refresh: buckets hold indexes into this table, so the next getColor() already uses the
// new colours. The size is not checked here, which is why readers test each index against it.
void ThemingItem::setColorTable(const std::vector<Color4B>& colors) {
    Unique lock(m_lock);
    m_colorTable = colors;
}

ColorUtil::EColorPaletteType ThemingItem::paletteType() const {
    Shared lock(m_lock);
    return m_paletteType;
}

void ThemingItem::setPaletteType(ColorUtil::EColorPaletteType type) {
    Unique lock(m_lock);
    m_paletteType = type;
}

int ThemingItem::fdoDataType() const {
    Shared lock(m_lock);
    return m_fdoDataType;
}

unsigned ThemingItem::getNumValidBuckets() const {
    Shared lock(m_lock);
    return static_cast<unsigned>(m_buckets.colorIndexes.size());
}

// A subset needs both a name and an expression; with only one of them the theme covers the whole
// class.
bool ThemingItem::isSubsetTheme() const {
    Shared lock(m_lock);
    return !m_subsetName.empty() && !m_subsetExpression.empty();
}

// Turns the opacity back into a rounded percentage: a transparency of 30 is stored as an opacity
// of 0.7 and comes back as 30. Without the added half, a float result just below 30 would be cut
// to 29.
std::uint16_t ThemingItem::transparencyInPercent() const {
    Shared lock(m_lock);
    return static_cast<std::uint16_t>(std::floor(100.0f - 100.0f * m_opacity + 0.5f));
}

float ThemingItem::commonAlphaFactor() const {
    Shared lock(m_lock);
    return m_opacity;
}

// This is the count in force, which may be lower than the configured one if the property has too
// few distinct values.
unsigned ThemingItem::bucketCount() const {
    Shared lock(m_lock);
    return m_bucketCount;
}

std::int16_t ThemingItem::classIdForUpdate() const {
    return classID();
}

std::wstring ThemingItem::propertyName() const {
    Shared lock(m_lock);
    return m_propertyName;
}

// The caller owns the filter returned, and the callers here hold it in an FdoPtr. Null means
// either no subset or an expression that does not parse. In the second case the statistics cover
// the whole class, but getColor() still sees a subset, one without ids, and gives no colour.
FdoFilter* ThemingItem::subsetFilter() const {
    std::wstring expression;
    {
        // The expression is copied so that parsing runs without the lock.
        Shared lock(m_lock);
        if (m_subsetName.empty() || m_subsetExpression.empty())
            return nullptr;
        expression = m_subsetExpression;
    }
    try {
        return FdoFilter::Parse(expression.c_str());
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        LogFdoError("the subset filter of a theme does not parse", e);
    }
    return nullptr;
}

// Replaces all settings and looks up the class and the property's column. A class or property that
// is not found is no error here: the column stays -1, and refresh() then returns false without
// building buckets.
void ThemingItem::configure(const ThemingConfig& config) {
    {
        Unique lock(m_lock);
        m_bucketCountReduced = false;
        m_name = config.name;
        m_className = config.className;
        m_propertyName = config.propertyName;
        m_subsetPath = config.subsetPath;
        m_subsetName = config.subsetName;
        m_bucketCount = config.bucketCount;
        m_subsetExpression = config.subsetExpression;
        m_priority = config.priority;
        // More than fully transparent is fully transparent: a negative opacity makes no alpha.
        if (config.transparency > 100)
            ORV_LOG_WARN("theme " << config.name << ": transparency " << config.transparency
                                  << " % is taken as 100 %");
        m_opacity = (100 - std::min<int>(config.transparency, 100)) * 0.01f;
        m_paletteType = config.paletteType;
        m_colorTable = config.colorTable;
        m_enabled = config.enabled;
        m_classId = m_db ? m_db->GetClassID(m_className) : static_cast<std::int16_t>(-1);
        // Cleared before the look-up, so that a column of the class configured earlier cannot
        // remain if the new one is not found.
        m_propertyColumn = -1;
        m_idColumn = -1;
        PooledTable table(m_db.get(), m_classId);
        if (table) {
            const fdo::TableDef* def = table->Def();
            m_propertyColumn = def->IndexOf(m_propertyName.c_str());
            if (m_propertyColumn >= 0)
                m_fdoDataType = (*def)[m_propertyColumn].Type();
            m_idColumn = def->IndexOfID();
        }
        if (m_propertyColumn < 0)
            ORV_LOG_WARN("theme " << m_name << ": no property " << m_propertyName << " in class "
                                  << m_className);
        m_outdated = true;
    }
    // Called after the block above has released m_lock, since it takes the lock itself.
    validateBucketNumber();
}

void ThemingItem::getConfig(ThemingConfig& config) const {
    Shared lock(m_lock);
    config.name = m_name;
    config.className = m_className;
    config.propertyName = m_propertyName;
    config.subsetPath = m_subsetPath;
    config.subsetName = m_subsetName;
    config.subsetExpression = m_subsetExpression;
    // Hands out the count in force, so a reduced count is what a theme configured from this result
    // starts with.
    config.bucketCount = m_bucketCount;
    config.priority = m_priority;
    config.transparency =
        static_cast<std::uint16_t>(std::floor(100.0f - 100.0f * m_opacity + 0.5f));
    config.paletteType = m_paletteType;
    config.colorTable = m_colorTable;
    config.type = m_type;
    config.enabled = m_enabled;
}

// Asks for more than ThemingConfig::validate(): the priority and the unique id must not be 0
// either.
bool ThemingItem::validateCurrentConfig() const {
    Shared lock(m_lock);
    return m_uniqueId != 0 && !m_name.empty() && !m_className.empty() && !m_propertyName.empty() &&
           m_priority != 0 && m_bucketCount != 0 && m_colorTable.size() == m_bucketCount;
}

// Counts over all rows of the class or subset; countDistinctValues() is the variant that stops
// early. A failed read is logged and does not reach the caller.
unsigned ThemingItem::getNumDistinctValuesFromDB() const {
    PooledTable table(m_db.get(), classID());
    if (!table)
        return 0;
    FdoPtr<FdoFilter> filter(subsetFilter());
    std::set<fdo::Value> values;
    try {
        table->GetDistinctValues(values, propertyName().c_str(), true, filter.p);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        LogFdoError("the values of a theme's property cannot be read", e);
    }
    return static_cast<unsigned>(values.size());
}

// Counts distinct valid values but stops at cap, so a result equal to cap means "at least that
// many". With cap 5, a column of 1000 different values gives 5 after the fifth new one. A missing
// class or property gives 0.
unsigned ThemingItem::countDistinctValues(unsigned cap) const {
    if (cap == 0)
        return 0;
    PooledTable table(m_db.get(), classID());
    if (!table)
        return 0;
    const int column = table->Def()->IndexOf(propertyName().c_str());
    if (column < 0)
        return 0;
    FdoPtr<FdoFilter> filter(subsetFilter());
    std::set<fdo::Value> values;
    try {
        // Only the one column is needed, so the rows are read without their other fields.
        table->SetDesiredFields(&column, 1);
        table->Query(filter.p, nullptr, true);
        while (values.size() < cap) {
            const fdo::Row* row = table->Next();
            if (!row)
                break;
            const fdo::Value& value = (*row)[column];
            if (value.IsValid())
                values.insert(value);
        }
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        LogFdoError("the values of a theme's property cannot be read", e);
    }
    table->EndQuery();
    // Takes the restriction to one column back, so that it does not stay on the table after this
    // call.
    table->SetDesiredFields(static_cast<const int*>(nullptr), 0);
    return static_cast<unsigned>(values.size());
}

void ThemingItem::validateBucketNumber() {
    // Only a count below the bucket counts changes anything, so the distinct values are
    // counted up to the larger of the two: on a large class the scan stops after a few rows
    // instead of going through every row.
    for (;;) {
        unsigned cap;
        {
            Shared lock(m_lock);
            cap = std::max(m_bucketCount, m_requestedBucketCount);
        }
        const unsigned distinct = countDistinctValues(cap);
        Unique lock(m_lock);
        // A count that reached its cap decides as the full count would, unless another thread
        // raised a bucket count meanwhile: then count again.
        if (distinct < cap || cap >= std::max(m_bucketCount, m_requestedBucketCount)) {
            validateBucketNumberLocked(distinct);
            return;
        }
    }
}

// Lowers the bucket count to the number of distinct values and remembers the count asked for, to
// restore it once there are enough values. With 10 buckets asked for, 4 distinct values give 4
// buckets, 7 later give 7, and 10 or more bring back 10 and clear the flag. The caller holds
// m_lock exclusively.
void ThemingItem::validateBucketNumberLocked(unsigned distinct) {
    if (!m_bucketCountReduced) {
        if (distinct < m_bucketCount) {
            // Saved only on the first reduction: saving it again later would replace the count
            // asked for by one already reduced.
            m_requestedBucketCount = m_bucketCount;
            m_bucketCount = distinct;
            m_bucketCountReduced = true;
        }
    } else if (distinct < m_requestedBucketCount) {
        m_bucketCount = distinct;
    } else {
        m_bucketCountReduced = false;
        m_bucketCount = m_requestedBucketCount;
    }
}

// Counts again before answering, so the call may read from the database. The requested count is
// set when a reduction takes place, so use it only together with a result of true.
bool ThemingItem::bucketNumInvalid(unsigned& requested) {
    validateBucketNumber();
    Shared lock(m_lock);
    requested = m_requestedBucketCount;
    return m_bucketCountReduced;
}

// Reads the range from the database, limited to the subset if there is one. Both ends are reset
// first, so that a missing table does not leave the range of an earlier refresh. refresh() calls
// it while holding m_refreshMutex but not m_lock, which the calls in here take themselves.
void ThemingItem::setMinMaxValue() {
    m_minValue.Reset();
    m_maxValue.Reset();
    PooledTable table(m_db.get(), classID());
    if (!table)
        return;
    FdoPtr<FdoFilter> filter(subsetFilter());
    try {
        table->GetMinMax(m_minValue, m_maxValue, propertyName().c_str(), filter.p);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        LogFdoError("the range of a theme's property cannot be read", e);
    }
}

// Offers the cached values to a classifier in place of a second read of the class. False means
// that no value was passed on: the theme has a subset, while the cached list covers more than
// that, or the values were not read by the refresh now running.
bool ThemingItem::forEachCachedValue(const std::function<void(const fdo::Value&)>& use) const {
    std::int16_t classId;
    int column;
    {
        // The lock covers only the copying of these two numbers, so setters need not wait for the
        // walk over all values.
        Shared lock(m_lock);
        if (!m_subsetName.empty() && !m_subsetExpression.empty())
            return false;
        classId = m_classId;
        column = m_propertyColumn;
    }
    return m_valuesReadByRefresh && m_cache && column >= 0 &&
           m_cache->forEachValue(classId, column, use);
}

// Rebuilds the buckets if the theme is outdated. True means that new buckets are in place; false
// means either that nothing had to be done or that no table could be made, and outdated() tells
// which.
bool ThemingItem::refresh() {
    // Held to the end: m_work, the range and m_valuesReadByRefresh are changed without m_lock and
    // rely on there being one refresh at a time.
    std::lock_guard<std::mutex> refreshing(m_refreshMutex);
    std::int16_t classId;
    int column;
    {
        Unique lock(m_lock);
        // Looked up on each call, even if the theme is not outdated, because getColor() compares
        // the class ids of objects with it.
        m_classId = m_db ? m_db->GetClassID(m_className) : static_cast<std::int16_t>(-1);
        if (!m_outdated)
            return false;
        classId = m_classId;
        column = m_propertyColumn;
    }
    // The data may have changed since configure(), so the bucket count is settled again before
    // m_work is sized from it below.
    validateBucketNumber();
    m_valuesReadByRefresh = false;
    if (m_cache && column >= 0) {
        // The whole class is loaded even for a subset theme, as the cache is shared with other
        // themes. The flag becomes true only if the column was read just now, not if it was cached
        // already.
        m_valuesReadByRefresh = m_cache->load(m_db, classId, {column}, nullptr, false);
    }

    std::vector<std::int64_t> subsetIds;
    // The ids of the subset are collected once here, so that getColor() needs no query for each
    // feature.
    FdoPtr<FdoFilter> filter(subsetFilter());
    if (filter.p) {
        PooledTable table(m_db.get(), classId);
        if (table) {
            const int idIndex = table->Def()->IndexOfID();
            try {
                if (idIndex >= 0)
                    table->SetDesiredFields(&idIndex, 1);
                table->Query(filter.p, nullptr, true);
                while (const fdo::Row* row = table->Next())
                    subsetIds.push_back(row->ID());
                table->EndQuery();
                table->SetDesiredFields(static_cast<const int*>(nullptr), 0);
            } catch (FdoException* e) {
                const FdoCaught caught(e);
                LogFdoError("the subset of a theme cannot be read", e);
            }
        }
        // getColor() finds ids by binary search, which needs them in order.
        std::sort(subsetIds.begin(), subsetIds.end());
    }
    // The values just cached are those the colours are looked up from: without a subset
    // their range needs no second read of the class. Individual values, standard deviations
    // and natural breaks do not start from the range.
    const bool ranged = m_type == Quantile || m_type == Equal || m_type == Logarithm;
    if (!ranged) {
        // Clears a range left from before, so that these types cannot pick up old ends.
        m_minValue.Invalidate();
        m_maxValue.Invalidate();
    } else if (filter.p || !m_cache || column < 0 ||
               !m_cache->getMinMax(m_minValue, m_maxValue, classId, column)) {
        setMinMaxValue();
    }
    // The new table is built apart from m_buckets, so getColor() goes on answering from the old
    // one while update() runs.
    m_work = ThemingBuckets(bucketCount());
    // No bucket (no value to classify) makes no table: the classifiers would divide by zero.
    const bool ok = column >= 0 && m_work.colorIndexes.size() > 0 && update();
    // Ends the time in which forEachCachedValue() answers; later the cached list may no longer be
    // the one this refresh read.
    m_valuesReadByRefresh = false;
    WarmTextForms(m_work.breaks);

    // The slow work is done, and readers are shut out only for these swaps. Buckets and subset ids
    // change under one lock, so no reader sees new buckets with an old subset.
    Unique lock(m_lock);
    m_buckets.colorIndexes.swap(m_work.colorIndexes);
    m_buckets.breaks.swap(m_work.breaks);
    m_work = ThemingBuckets();
    m_subsetIds.swap(subsetIds);
    // After a failure the theme stays outdated, and the next refresh() tries again. The swap has
    // taken place all the same, so the earlier buckets are gone.
    m_outdated = !ok;
    return ok;
}

// May run in many threads at once, as it takes only shared locks, first the theme's and then the
// cache's. Each call finds the feature's value, then its bucket, then the colour, and any step
// that finds nothing leads to kNoColor.
Color4B ThemingItem::getColor(const ObjectInfo& object) const {
    Shared lock(m_lock);
    if (!m_enabled || object.classID() != m_classId)
        return kNoColor;
    // Tested before the value is looked up, so features outside the subset cost no access to the
    // cache.
    if (!m_subsetName.empty() && !m_subsetExpression.empty() &&
        !std::binary_search(m_subsetIds.begin(), m_subsetIds.end(), object.featureID()))
        return kNoColor;
    fdo::Value value;
    if (m_cache)
        m_cache->getValue(value, m_classId, m_propertyColumn, object.featureID());
    const int index = m_buckets.lookup(value);
    // The second test matters if the colour table is shorter than the number of buckets, as
    // setColorTable() accepts any size.
    if (index < 0 || static_cast<size_t>(index) >= m_colorTable.size())
        return kNoColor;
    const Color4B& c = m_colorTable[static_cast<size_t>(index)];
    // The opacity scales the alpha that the colour already has: an alpha of 200 at an opacity of
    // 0.5 becomes 100. The half added before floor() rounds to the nearest whole number.
    if (m_opacity < 1.0f)
        return Color4B(c.r(), c.g(), c.b(),
                       static_cast<unsigned char>(std::floor(c.a() * m_opacity + 0.5f)));
    return c;
}

// Gives the edges of a bucket for display. An index out of range leaves both ends invalid. For a
// table of single values only low is set, and high stays invalid, which is how a caller can tell
// the two kinds apart.
void ThemingItem::getRangeAtIndex(fdo::Value& low, fdo::Value& high, unsigned index) const {
    low.Invalidate();
    high.Invalidate();
    Shared lock(m_lock);
    if (index >= m_buckets.colorIndexes.size())
        return;
    low = m_buckets.breaks[index];
    // index + 1 is within the breaks, because they have one entry more than the buckets.
    if (!m_buckets.valueMode())
        high = m_buckets.breaks[index + 1];
}

// Gives the table's colour as it is stored, without the theme's opacity that getColor() applies.
Color4B ThemingItem::getColorAtIndex(unsigned index) const {
    Shared lock(m_lock);
    if (index >= m_buckets.colorIndexes.size() ||
        m_buckets.colorIndexes[index] >= m_colorTable.size())
        return kNoColor;
    return m_colorTable[m_buckets.colorIndexes[index]];
}

// Writes through the bucket's index into the colour table, so buckets that share an entry change
// together. An index out of range is ignored. No refresh is needed, as getColor() reads the table
// on each call.
void ThemingItem::setColorAtIndex(const Color4B& color, unsigned index) {
    Unique lock(m_lock);
    if (index < m_buckets.colorIndexes.size() &&
        m_buckets.colorIndexes[index] < m_colorTable.size())
        m_colorTable[m_buckets.colorIndexes[index]] = color;
}

} // namespace orv
