#include "svcoreapi/Theming/ThemingFactory.h"

#include "Data/PooledTable.h"

#include "svcoreapi/Theming/ThemingClassifiers.h"

#include "svcore/EnumerateAdapters.h"
#include "svcore/FdoFilterBuilders.h"
#include "svcore/Log.h"
#include "svdata/Database.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/Row.h"
#include "featuredb/TableDef.h"

#include <mutex>

namespace orv {

using api::PooledTable;

namespace {

using Shared = std::shared_lock<std::shared_mutex>;
using Unique = std::unique_lock<std::shared_mutex>;

// Lists are dense by feature id: a class whose largest id asks for more entries than this is
// not cached (its features get no theme colour) rather than exhausting memory.
constexpr std::int64_t kMaxCachedId = std::int64_t(1) << 26;

std::once_flag g_once;
ThemingFactory* g_instance = nullptr;

} // namespace

ThemingCache::ThemingCache() = default;
ThemingCache::~ThemingCache() = default;

std::vector<int> ThemingCache::cachedColumns(std::int16_t classId) const {
    std::vector<int> columns;
    Shared lock(m_mutex);
    auto cls = m_values.find(classId);
    if (cls != m_values.end())
        for (const auto& entry : cls->second)
            columns.push_back(entry.first);
    return columns;
}

void ThemingCache::load(const std::shared_ptr<Database>& db, std::int16_t classId,
                        const std::vector<int>& columns, FdoFilter* filter, bool force) {
    std::vector<int> missing;
    {
        Shared lock(m_mutex);
        auto cls = m_values.find(classId);
        for (int c : columns) {
            if (c == 0)
                continue;
            if (!force && cls != m_values.end() && cls->second.count(c))
                continue;
            missing.push_back(c);
        }
    }
    if (missing.empty())
        return;
    PooledTable table(db.get(), classId);
    if (!table)
        return;
    const fdo::TableDef* def = table->Def();
    for (int c : missing)
        if (c < 0 || c >= def->ColumnCount())
            return;
    const int idIndex = def->IndexOfID();
    // Read without the cache's lock; the lists change only below, at once.
    std::vector<std::pair<std::int64_t, std::vector<fdo::Value>>> rows;
    std::int64_t largest = 0;
    try {
        fdo::Value low, high;
        if (idIndex >= 0)
            table->GetMinMax(low, high, (*def)[idIndex].Name(), nullptr);
        largest = high.IsNull() || !high.IsValid() ? 0 : high.AsInt();
        if (largest >= kMaxCachedId) {
            ORV_LOG_ERROR("feature ids of " << def->Name()
                                            << " too large to cache theme values: " << largest);
            return;
        }
        std::vector<int> wanted{idIndex >= 0 ? idIndex : 0};
        wanted.insert(wanted.end(), missing.begin(), missing.end());
        table->SetDesiredFields(wanted.data(), static_cast<int>(wanted.size()));
        table->Query(filter, nullptr, true);
        while (const fdo::Row* row = table->Next()) {
            std::vector<fdo::Value> values;
            values.reserve(missing.size());
            for (int c : missing) {
                values.emplace_back();
                values.back().CopyFrom(row->Get(c));
            }
            rows.emplace_back(row->ID(), std::move(values));
        }
        table->EndQuery();
        table->SetDesiredFields(static_cast<const int*>(nullptr), 0);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_ERROR("theme values cannot be read: " << caught.Message());
        return;
    }
    Unique lock(m_mutex);
    std::map<int, std::vector<fdo::Value>>& cls = m_values[classId];
    for (size_t k = 0; k < missing.size(); ++k) {
        std::vector<fdo::Value>& list = cls[missing[k]];
        list.resize(static_cast<size_t>(largest) + 1);
        for (auto& [id, values] : rows)
            if (id >= 0 && id <= largest)
                list[static_cast<size_t>(id)] = values[k];
    }
}

void ThemingCache::getValue(fdo::Value& out, std::int16_t classId, int column,
                            std::int64_t featureId) const {
    if (column == 0) {
        out.Reset(featureId);
        return;
    }
    Shared lock(m_mutex);
    auto cls = m_values.find(classId);
    if (cls == m_values.end())
        return;
    auto list = cls->second.find(column);
    if (list == cls->second.end())
        return;
    if (featureId < 0 || static_cast<std::uint64_t>(featureId) >= list->second.size())
        out.Reset();
    else
        out.CopyFrom(list->second[static_cast<size_t>(featureId)]);
}

void ThemingCache::reloadClass(const std::shared_ptr<Database>& db, std::int16_t classId) {
    std::vector<std::int16_t> classes;
    {
        Shared lock(m_mutex);
        for (const auto& entry : m_values)
            if (classId < 0 || entry.first == classId)
                classes.push_back(entry.first);
    }
    for (std::int16_t cls : classes)
        load(db, cls, cachedColumns(cls), nullptr, true);
}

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
