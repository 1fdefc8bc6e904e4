/*
 * Keeps a selection of features from one class and answers questions about it. The selection is
 * held either as a set of ids, which may be complemented to mean everything except them, or as a
 * filter. Combining stays with exact ids while it can. Otherwise the ids are turned into a filter,
 * and the set keeps that form until it is cleared or assigned anew. While a filter is held, the
 * ids are empty and the complement flag is off. Queries use the ids directly where they suffice,
 * and otherwise read the class table with the base filter added.
 */
#include "svcoreapi/Data/FeatureSet.h"

#include "Data/PooledTable.h"

#include "svcore/fdo/FdoFilterBuilders.h"
#include "svcore/fdo/FdoFilterParser.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svdata/Database.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoCondition.h"
#include "Fdo/FdoLogicalOperator.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace orv {
namespace api {

namespace {

// The operator holds its own reference to the operand, so the caller still has to release the one
// it owns.
FdoFilter* Not(FdoFilter* operand) {
    return FdoUnaryLogicalOperator::Create(operand, FdoUnaryLogicalOperations_Not);
}

// Swallows the messages of the filter check; the caller only needs the verdict.
class IgnoreMessages : public IEnumerate<const wchar_t*> {
public:
    bool Enumerate(const wchar_t* const&) override { return true; }
};

// Accepts every row without looking at it. The number comes from the return value of
// queryFeatures.
class CountRows : public IEnumerate<FeatureSet::ClassRow> {
public:
    bool Enumerate(const FeatureSet::ClassRow&) override { return true; }
};

// Passes on just the id of each row, and hands back the sink's answer so that the sink can still
// stop the query.
class RowIds : public IEnumerate<FeatureSet::ClassRow> {
public:
    explicit RowIds(IEnumerate<std::int64_t>& sink) : m_sink(sink) {}
    bool Enumerate(const FeatureSet::ClassRow& row) override {
        return m_sink.Enumerate(row.second->ID());
    }

private:
    IEnumerate<std::int64_t>& m_sink;
};

class RowBoxes : public IEnumerate<FeatureSet::ClassRow> {
public:
    bool Enumerate(const FeatureSet::ClassRow& row) override {
        double b[4];
        row.second->GeomBBOX(b, -1);
        // A row whose box has its minimum above its maximum has no usable extent and adds nothing,
        // so it cannot distort the total.
        if (b[0] <= b[2] && b[1] <= b[3]) {
            m_box.extend(Vec2d(b[0], b[1]));
            m_box.extend(Vec2d(b[2], b[3]));
        }
        return true;
    }
    const BBox<2, double>& box() const { return m_box; }

private:
    BBox<2, double> m_box;
};

// The caller's FdoCaught releases the exception.
void LogFdoError(const char* what, FdoException* e) {
    ORV_LOG_ERROR(what << ": " << FdoExceptionMessage(e));
}

} // namespace

// Takes over the caller's reference to the base filter: no reference is added here, and the
// destructor releases it.
FeatureSet::FeatureSet(const std::shared_ptr<Database>& db, std::int32_t classId,
                       FdoFilter* baseFilter)
    : m_db(db), m_classId(classId), m_baseFilter(baseFilter) {}

// The copy shares the filters by adding references. That works because changes to a set replace
// its filter with a new object and do not edit the old one.
FeatureSet::FeatureSet(const FeatureSet& other)
    : m_db(other.m_db), m_classId(other.m_classId), m_baseFilter(FdoSafeAddRef(other.m_baseFilter)),
      m_filter(FdoSafeAddRef(other.m_filter)), m_ids(other.m_ids),
      m_complemented(other.m_complemented) {}

FeatureSet& FeatureSet::operator=(const FeatureSet& other) {
    if (this == &other)
        return *this;
    // The new references are taken before the old filters are let go, so the members are replaced
    // only once their successors are held.
    FdoFilter* base = FdoSafeAddRef(other.m_baseFilter);
    FdoFilter* filter = FdoSafeAddRef(other.m_filter);
    FDO_SAFE_RELEASE(m_baseFilter);
    FDO_SAFE_RELEASE(m_filter);
    m_db = other.m_db;
    m_classId = other.m_classId;
    m_baseFilter = base;
    m_filter = filter;
    m_ids = other.m_ids;
    m_complemented = other.m_complemented;
    return *this;
}

FeatureSet::~FeatureSet() {
    FDO_SAFE_RELEASE(m_filter);
    FDO_SAFE_RELEASE(m_baseFilter);
}

std::int32_t FeatureSet::getClassID() const {
    return m_classId;
}

const fdo::TableDef* FeatureSet::tableDef() const {
    // The class ID indexes the schema directly, so it is checked against both ends. Callers get
    // null for a missing database or an unknown class.
    if (!m_db || m_classId < 0 || m_classId >= m_db->Schema().Count())
        return nullptr;
    return &m_db->Schema()[m_classId];
}

const wchar_t* FeatureSet::idColumn() const {
    const fdo::TableDef* def = tableDef();
    return def && def->HasID() ? def->ID().Name() : nullptr;
}

// Tells whether the set is empty by its form, without a query. A filter that matches no row still
// counts as not empty here, and so does the complement of no ids, which means all features.
bool FeatureSet::isEmpty() const {
    return !m_filter && m_ids.empty() && !m_complemented;
}

// Leaves the class and the base filter alone, so the set can be filled again for the same class.
void FeatureSet::clear() {
    FDO_SAFE_RELEASE(m_filter);
    m_ids.clear();
    m_complemented = false;
}

void FeatureSet::addAllFeatures() {
    clear();
    // Excluding no ids means that all features are in.
    m_complemented = true;
}

void FeatureSet::invert() {
    if (!m_filter) {
        m_complemented = !m_complemented;
        return;
    }
    // A filter that is already a negation is unwrapped instead of being negated again, so
    // inverting twice gives back the first filter and the nesting does not grow.
    auto* unary = dynamic_cast<FdoUnaryLogicalOperator*>(m_filter);
    FdoFilter* inverted = unary && unary->GetOperation() == FdoUnaryLogicalOperations_Not
                              ? unary->GetOperand()
                              : Not(m_filter);
    // The operand or the new negation holds its own reference by now, so the old filter can go.
    // Releasing it earlier would leave nothing to read the operand from.
    FDO_SAFE_RELEASE(m_filter);
    m_filter = inverted;
}

// Expresses the ids as a filter that the caller must release. Null comes back when the class has
// no ID column.
FdoFilter* FeatureSet::convertExplicitFeatureIDsToFilter() const {
    const wchar_t* id = idColumn();
    if (!id)
        return nullptr;
    FdoFilter* filter = nullptr;
    if (!m_ids.empty()) {
        FeedFromContainer<std::int64_t, std::set<std::int64_t>> feed(&m_ids);
        filter = CreateFdoIdInFilter(id, feed);
    } else {
        // A stored feature has an ID, so this condition matches nothing and stands for the empty
        // set. Negated below, it matches every feature, which is what a complement of no ids
        // means.
        filter = FdoNullCondition::Create(id);
    }
    if (m_complemented) {
        FdoFilter* inverted = Not(filter);
        // The negation keeps the operand alive, so the local reference is given up here to avoid a
        // leak.
        filter->Release();
        filter = inverted;
    }
    return filter;
}

// Returns a reference that the caller must release, whichever path is taken. The base filter
// restricts queries, and it is left out when one set is combined into another.
FdoFilter* FeatureSet::getFilter(bool withBaseFilter) const {
    // FdoPtr releases what it holds at the end, so the member filter needs an added reference,
    // while a newly converted one is already owned.
    FdoPtr<FdoFilter> members(m_filter ? FdoSafeAddRef(m_filter)
                                       : convertExplicitFeatureIDsToFilter());
    if (withBaseFilter && m_baseFilter)
        return FdoFilter::Combine(members.p, FdoBinaryLogicalOperations_And, m_baseFilter);
    return FdoSafeAddRef(members.p);
}

// Changes the form but not the members. The filter has to be built before the ids and the flag are
// reset, because it is made from them.
void FeatureSet::toFilterForm() {
    FdoFilter* filter = convertExplicitFeatureIDsToFilter();
    m_ids.clear();
    m_complemented = false;
    FDO_SAFE_RELEASE(m_filter);
    m_filter = filter;
}

// Combines the set with a filter, to which the caller keeps its own reference. A null filter, or
// one that does not fit the table of the class, counts as matching nothing: Set and Intersect then
// leave an empty set, while Add and Remove change nothing.
void FeatureSet::combineFilter(OperationType op, FdoFilter* filter) {
    if (filter) {
        const fdo::TableDef* def = tableDef();
        FdoFilterParser parser;
        filter->Process(&parser);
        IgnoreMessages reasons;
        if (!def || !parser.IsFilterApplicable(*def, reasons))
            filter = nullptr;
    }
    if (op == Set || (op == Intersect && !filter))
        clear();
    if (!filter)
        return;
    // Noted before the conversion, because Add, Remove and Intersect treat an empty set
    // differently from one with members. After the conversion a set that is not empty has its
    // whole membership in the filter, so the cases below can join filters alone.
    const bool empty = isEmpty();
    if (!m_filter && !empty)
        toFilterForm();
    switch (op) {
    case Set:
        FDO_SAFE_RELEASE(m_filter);
        m_filter = FdoSafeAddRef(filter);
        break;
    case Add:
        // With nothing to join, the given filter becomes the membership itself.
        if (empty) {
            m_filter = FdoSafeAddRef(filter);
        } else {
            FdoFilter* joined = FdoFilter::Combine(m_filter, FdoBinaryLogicalOperations_Or, filter);
            FDO_SAFE_RELEASE(m_filter);
            m_filter = joined;
        }
        break;
    case Remove:
    case Intersect:
        // Taking from an empty set or intersecting it leaves it empty, so there is nothing to
        // build.
        if (!empty) {
            // Removing is done as an intersection with the negation: A without B is A and not B.
            FdoPtr<FdoFilter> other(op == Remove ? Not(filter) : FdoSafeAddRef(filter));
            FdoFilter* joined =
                FdoFilter::Combine(m_filter, FdoBinaryLogicalOperations_And, other.p);
            FDO_SAFE_RELEASE(m_filter);
            m_filter = joined;
        }
        break;
    default:
        ORV_LOG_ERROR("unknown filter operation used: " << static_cast<int>(op));
        break;
    }
}

void FeatureSet::combineFeature(OperationType op, std::int64_t id) {
    FeedFromObject<std::int64_t> one(&id);
    combineFeatures(op, one);
}

void FeatureSet::combineFeatures(OperationType op, IEnumeration<std::int64_t>& ids) {
    // A set in filter form cannot take loose ids, so they become a filter too and go the same way
    // as any other.
    if (m_filter) {
        FdoPtr<FdoFilter> in(CreateFdoIdInFilter(idColumn(), ids));
        combineFilter(op, in.p);
        return;
    }
    std::set<std::int64_t> given;
    for (std::int64_t id; ids.Next(id);)
        given.insert(id);
    switch (op) {
    case Set:
        m_ids = given;
        m_complemented = false;
        break;
    case Add:
    case Remove:
        // Adding to a complement takes ids out of the excluded ones, and the other way round.
        for (std::int64_t id : given) {
            // The stored ids are members in a plain set and exclusions in a complement, so the
            // action flips. Removing 5 from "all but 3" inserts 5 and gives "all but 3 and 5",
            // while adding 3 to it erases 3 and gives all.
            if ((op == Add) != m_complemented)
                m_ids.insert(id);
            else
                m_ids.erase(id);
        }
        break;
    case Intersect: {
        std::set<std::int64_t> result;
        // The common part of a finite list and a complement is again a finite list, so the flag is
        // dropped. "All but 2 and 3" intersected with 1 and 2 leaves 1.
        if (m_complemented)
            std::set_difference(given.begin(), given.end(), m_ids.begin(), m_ids.end(),
                                std::inserter(result, result.end()));
        else
            std::set_intersection(m_ids.begin(), m_ids.end(), given.begin(), given.end(),
                                  std::inserter(result, result.end()));
        m_ids.swap(result);
        m_complemented = false;
        break;
    }
    default: {
        ORV_LOG_ERROR("invalid operation used: " << static_cast<int>(op));
        // The enumeration was drained into the set above, so the ids have to be fed again from
        // there.
        FeedFromContainer<std::int64_t, std::set<std::int64_t>> feed(&given);
        FdoPtr<FdoFilter> in(CreateFdoIdInFilter(idColumn(), feed));
        combineFilter(op, in.p);
        break;
    }
    }
}

void FeatureSet::combineExtent(OperationType op, const BBox<2, double>& box,
                               FdoSpatialOperations spatialOp) {
    // A box that is not valid covers nothing: Set and Intersect give an empty set, Add and Remove
    // leave the set as it is.
    if (op == Set || (op == Intersect && !box.isValid()))
        clear();
    if (!box.isValid())
        return;
    const fdo::TableDef* def = tableDef();
    // A class without a geometry column gives a null filter, which combineFilter treats as
    // matching nothing.
    FdoPtr<FdoFilter> spatial(def && def->HasGeom()
                                  ? CreateFdoSpatialExtentFilter(def->Geom().Name(), box, spatialOp)
                                  : nullptr);
    combineFilter(op, spatial.p);
}

void FeatureSet::combineSpatialFilter(OperationType op, const GeometryBuffer& geometry,
                                      FdoSpatialOperations spatialOp) {
    // A geometry without points selects nothing and is handled like an invalid box in
    // combineExtent.
    const bool none = geometry.point_count() == 0;
    if (op == Set || (op == Intersect && none))
        clear();
    if (none)
        return;
    const fdo::TableDef* def = tableDef();
    FdoPtr<FdoFilter> spatial(def && def->HasGeom() ? CreateFdoSpatialGeometryFilter(
                                                          def->Geom().Name(), geometry, spatialOp)
                                                    : nullptr);
    combineFilter(op, spatial.p);
}

// Works on ids alone, so it may be called only while this set holds no filter. The result is
// collected apart, because the lambdas read the members until the swap at the end.
void FeatureSet::applyIds(OperationType op, const std::set<std::int64_t>& ids, bool complemented) {
    // Exact algebra of (ids, complemented) pairs; an empty set is ({}, false), all is ({}, true).
    std::set<std::int64_t> result;
    const auto both = [&] {
        std::set_intersection(m_ids.begin(), m_ids.end(), ids.begin(), ids.end(),
                              std::inserter(result, result.end()));
    };
    const auto mineOnly = [&] {
        std::set_difference(m_ids.begin(), m_ids.end(), ids.begin(), ids.end(),
                            std::inserter(result, result.end()));
    };
    const auto theirsOnly = [&] {
        std::set_difference(ids.begin(), ids.end(), m_ids.begin(), m_ids.end(),
                            std::inserter(result, result.end()));
    };
    const auto either = [&] {
        std::set_union(m_ids.begin(), m_ids.end(), ids.begin(), ids.end(),
                       std::inserter(result, result.end()));
    };
    bool resultComplemented = false;
    switch (op) {
    case Set:
        result = ids;
        resultComplemented = complemented;
        break;
    case Add:
        // The union is a complement as soon as one side is. For 1 and 2 joined with "all but 2 and
        // 3", just 3 stays excluded, which is the difference of the other's ids and mine.
        if (!m_complemented && !complemented)
            either();
        else if (!m_complemented)
            theirsOnly(); // A or not B = not (B - A)
        else if (!complemented)
            mineOnly(); // not A or B = not (A - B)
        else
            both(); // not A or not B = not (A and B)
        resultComplemented = m_complemented || complemented;
        break;
    case Remove:
        // Taking a complement away always leaves a finite list. "All but 1 and 2" without "all but
        // 2 and 3" leaves 3, as the one id that the first holds and the second lacks.
        if (!m_complemented && !complemented)
            mineOnly();
        else if (!m_complemented)
            both(); // A - not B = A and B
        else if (!complemented)
            either(); // not A - B = not (A or B)
        else
            theirsOnly(); // not A - not B = B - A
        resultComplemented = m_complemented && !complemented;
        break;
    default:
        // Leaves before the swap, so the set stays as it was for other operations. The caller in
        // combineSet sends Set, Add and Remove only.
        return;
    }
    m_ids.swap(result);
    m_complemented = resultComplemented;
}

void FeatureSet::combineSet(OperationType op, const FeatureSet& other) {
    // Combining a set with itself would change the ids while they are being read, and Set would
    // clear them before they are copied. A copy keeps the source steady.
    if (&other == this) {
        const FeatureSet copy(other);
        combineSet(op, copy);
        return;
    }
    const bool otherExplicit = !other.m_filter && (other.m_complemented || !other.m_ids.empty());
    if (otherExplicit) {
        // The ids of a complement name what is excluded, so they must not go through
        // combineFeatures, which would take them for members.
        if (other.m_complemented && (op == Set || op == Add || op == Remove)) {
            // The union or difference with a complement: exact on ids while this set has no
            // filter, else through the other's filter.
            if (!m_filter) {
                applyIds(op, other.m_ids, true);
            } else {
                FdoPtr<FdoFilter> members(other.getFilter(false));
                combineFilter(op, members.p);
            }
            return;
        }
        FeedFromContainer<std::int64_t, std::set<std::int64_t>> ids(&other.m_ids);
        switch (op) {
        case Set:
            // Clearing first drops a filter this set may hold, so the ids are then added in their
            // exact form instead of being turned into a filter.
            clear();
            combineFeatures(Add, ids);
            return;
        case Add:
        case Remove:
            combineFeatures(op, ids);
            return;
        case Intersect:
            if (!other.m_complemented) {
                combineFeatures(Intersect, ids);
                return;
            }
            // An intersection with a complement goes on to the filter path below.
            break;
        default:
            ORV_LOG_ERROR("invalid set operation used: " << static_cast<int>(op));
            break;
        }
    }
    // Also reached for another set that is empty or in filter form. The other set's base filter is
    // left out, so only its own membership is taken over.
    FdoPtr<FdoFilter> members(other.getFilter(false));
    combineFilter(op, members.p);
}

bool FeatureSet::queryIsEmpty() const {
    if (isEmpty())
        return true;
    if (isExplicitPlain())
        return false;
    // One row is enough to know the answer, so the count stops there.
    return queryCount(1) == 0;
}

bool FeatureSet::queryContains(std::int64_t id) const {
    if (isEmpty())
        return false;
    // Membership in the list flips for a complement. With 3 excluded, the test for 3 gives true !=
    // true, so it is out, and for 5 it gives false != true, so it is in.
    if (!m_filter)
        return (m_ids.count(id) != 0) != m_complemented;
    PooledTable table(m_db.get(), m_classId);
    if (!table)
        return false;
    const int idIndex = table->Def()->IndexOfID();
    const wchar_t* idName = idIndex >= 0 ? (*table->Def())[idIndex].Name() : nullptr;
    FeedFromObject<std::int64_t> one(&id);
    FdoPtr<FdoFilter> in(CreateFdoIdInFilter(idName, one));
    FdoPtr<FdoFilter> members(getFilter(true));
    FdoPtr<FdoFilter> filter(FdoFilter::Combine(members.p, FdoBinaryLogicalOperations_And, in.p));
    bool found = false;
    try {
        // Whether a row exists is all that matters, so only the ID column is fetched.
        if (idIndex >= 0)
            table->SetDesiredFields(&idIndex, 1);
        table->Query(filter.p, nullptr, true);
        found = table->Next() != nullptr;
        table->EndQuery();
        table->SetDesiredFields(static_cast<const int*>(nullptr), 0);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        LogFdoError("feature set query failed", e);
    }
    return found;
}

bool FeatureSet::queryContainsOnly(std::int64_t id) const {
    if (isEmpty())
        return false;
    if (isExplicitPlain())
        return m_ids.size() == 1 && *m_ids.begin() == id;
    std::vector<std::int64_t> ids;
    EnumerateIntoPushBackContainer<std::int64_t, std::vector<std::int64_t>> collect(&ids);
    // Two ids are enough to tell a single match from several, so the query need not read further.
    queryFeatureIDs(collect, 2);
    return ids.size() == 1 && ids[0] == id;
}

std::int64_t FeatureSet::queryCount(std::int64_t limit) const {
    if (isEmpty())
        return 0;
    if (isExplicitPlain())
        return static_cast<std::int64_t>(m_ids.size());
    // A limited count walks the rows and stops at the limit. An unlimited one lets the table
    // count, which hands no rows to a sink.
    if (limit >= 0) {
        CountRows count;
        return queryFeatures(count, limit);
    }
    PooledTable table(m_db.get(), m_classId);
    if (!table)
        return 0;
    FdoPtr<FdoFilter> filter(getFilter(true));
    try {
        return table->GetRowCount(filter.p, true);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        LogFdoError("feature set count failed", e);
    }
    return 0;
}

std::int64_t FeatureSet::queryFeatureIDs(IEnumerate<std::int64_t>& sink, std::int64_t limit) const {
    if (isEmpty())
        return 0;
    if (isExplicitPlain()) {
        std::int64_t count = 0;
        for (std::int64_t id : m_ids) {
            if (limit >= 0 && count >= limit)
                break;
            // The sink ends the listing by returning false, and the id it refused is not counted.
            if (!sink.Enumerate(id))
                break;
            ++count;
        }
        return count;
    }
    RowIds ids(sink);
    return queryFeatures(ids, limit);
}

// Hands the matching rows to the sink and returns how many were read. A negative limit means no
// limit, and zero returns before a table is opened. A failed query is logged, and the rows counted
// up to then are still reported.
std::int64_t FeatureSet::queryFeatures(IEnumerate<ClassRow>& sink, std::int64_t limit) const {
    if (isEmpty() || limit == 0)
        return 0;
    PooledTable table(m_db.get(), m_classId);
    if (!table)
        return 0;
    FdoPtr<FdoFilter> filter(getFilter(true));
    std::int64_t count = 0;
    try {
        table->Query(filter.p, nullptr, true);
        while (limit < 0 || count < limit) {
            const fdo::Row* row = table->Next();
            if (!row)
                break;
            // Counted before the sink sees the row, so the row at which the sink stops is
            // included.
            ++count;
            if (!sink.Enumerate(ClassRow(static_cast<std::int16_t>(m_classId), row)))
                break;
        }
        table->EndQuery();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        LogFdoError("feature set query failed", e);
    }
    return count;
}

BBox<2, double> FeatureSet::queryExtent() const {
    if (isEmpty())
        return BBox<2, double>();
    RowBoxes boxes;
    // A limit of -1 reads all rows. If none has a usable box, the result is the same default box
    // as for an empty set.
    queryFeatures(boxes, -1);
    return boxes.box();
}

void FeatureSet::queryRefresh() {}

std::wstring FeatureSet::prettyPrint() const {
    std::wstring text = L"class ID #" + std::to_wstring(m_classId) + L": ";
    // Marks a set held as ids. The text after it is the equivalent filter, without the base
    // filter.
    if (!m_ids.empty() || m_complemented)
        text += L" [optimized] ";
    FdoPtr<FdoFilter> filter(m_filter ? FdoSafeAddRef(m_filter)
                                      : convertExplicitFeatureIDsToFilter());
    if (filter.p)
        text += filter->ToString();
    return text;
}

} // namespace api
} // namespace orv
