#pragma once

#include "svcoreapi/SvCoreApiExport.h"

#include "svcore/BBox.h"
#include "svcore/runtime/Enumerate.h"

#include "Fdo/FdoFilter.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace fdo {
class Row;
class TableDef;
} // namespace fdo

namespace orv {

class Database;
class GeometryBuffer;

namespace api {

// A set of features of one feature class: explicit ids (possibly complemented: every feature
// but these) or an FDO filter, inside an optional base filter that restricts every database
// query. The explicit form answers from its ids wherever they decide the answer. One thread at
// a time.
class SVCOREAPI_EXPORT FeatureSet {
public:
    enum OperationType : std::int32_t { Set = 0, Add = 1, Remove = 2, Intersect = 3 };
    using ClassRow = std::pair<std::int16_t, const fdo::Row*>;

    // Takes over one reference of the base filter, which may be null.
    FeatureSet(const std::shared_ptr<Database>& db, std::int32_t classId, FdoFilter* baseFilter);
    FeatureSet(const FeatureSet& other);
    FeatureSet& operator=(const FeatureSet& other);
    ~FeatureSet();

    std::int32_t getClassID() const;

    void clear();
    void addAllFeatures();
    void invert();

    void combineFeature(OperationType op, std::int64_t id);
    void combineFeatures(OperationType op, IEnumeration<std::int64_t>& ids);
    // The filter stays the caller's; one naming another class or a property the class lacks
    // counts as no filter.
    void combineFilter(OperationType op, FdoFilter* filter);
    void combineExtent(OperationType op, const BBox<2, double>& box,
                       FdoSpatialOperations spatialOp);
    void combineSpatialFilter(OperationType op, const GeometryBuffer& geometry,
                              FdoSpatialOperations spatialOp);
    // `other` is a set of the same class.
    void combineSet(OperationType op, const FeatureSet& other);

    // The members as one filter (with a reference for the caller), joined with the base
    // filter when asked.
    FdoFilter* getFilter(bool withBaseFilter) const;

    bool queryIsEmpty() const;
    bool queryContains(std::int64_t id) const;
    bool queryContainsOnly(std::int64_t id) const;
    // A negative limit means no limit.
    std::int64_t queryCount(std::int64_t limit) const;
    std::int64_t queryFeatureIDs(IEnumerate<std::int64_t>& sink, std::int64_t limit) const;
    // The row is valid during the call only.
    std::int64_t queryFeatures(IEnumerate<ClassRow>& sink, std::int64_t limit) const;
    BBox<2, double> queryExtent() const;
    void queryRefresh();

    std::wstring prettyPrint() const;

private:
    FdoFilter* convertExplicitFeatureIDsToFilter() const;
    bool isEmpty() const;
    bool isExplicitPlain() const { return !m_filter && !m_complemented && !m_ids.empty(); }
    const fdo::TableDef* tableDef() const;
    const wchar_t* idColumn() const;
    void toFilterForm();
    void applyIds(OperationType op, const std::set<std::int64_t>& ids, bool complemented);

    std::shared_ptr<Database> m_db;
    std::int32_t m_classId;
    FdoFilter* m_baseFilter;
    FdoFilter* m_filter = nullptr;
    std::set<std::int64_t> m_ids;
    bool m_complemented = false;
};

} // namespace api
} // namespace orv
