/*
 * Wraps a shared native feature set for scripts. Arguments that need checking are tested first; a
 * wrong one raises a script type error listing the accepted signatures, and the native set is left
 * untouched. The Combine methods then change the set, and the Query methods answer from it.
 * Enumerations deliver their results through a sink that notes a failure in a string, which
 * becomes a script error once the native call has returned.
 */
#include "svscript/FeatureSet.h"

#include <cmath>

#include <QScriptEngine>
#include <QStringList>

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "NativeGuard.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svscript/EnumerateCallback.h"
#include "svscript/ScriptConversions.h"

namespace velm {
namespace js {

namespace {

const QString kOperationAndIds = QStringLiteral("(orv.Enums.OperationType, unsigned int array[])");

} // namespace

// Takes over the caller's reference: FdoPtr adopts the raw pointer without adding one and releases
// it on return. The text is therefore copied into the QString while the filter is still held. A
// null filter returns false and leaves *text as it was, which ToString uses to recognise an empty
// set.
bool FeatureSet::TakeFilterText(FdoFilter* owned, QString* text) {
    FdoPtr<FdoFilter> filter(owned);
    if (!filter)
        return false;
    FdoString* chars = filter->ToString();
    *text = chars ? QString::fromWCharArray(chars) : QString();
    return true;
}

FeatureSet::FeatureSet(const std::shared_ptr<orv::api::FeatureSet>& set) : m_set(set) {}

// Appends one ID per array element and returns whether none was negative. For [5, "x", -2] it
// appends 5, 0 and -2 and returns false. An empty array returns true and appends nothing.
bool FeatureSet::ConvertToInts(const QScriptValue& value, std::vector<std::int64_t>& out) {
    if (!value.isArray())
        return false;
    bool allPositive = true;
    const quint32 count = value.property(QStringLiteral("length")).toUInt32();
    for (quint32 i = 0; i < count; ++i) {
        const QScriptValue element = value.property(i);
        std::int64_t id = 0;
        // An element that is not a number skips the conversion and keeps the ID 0, which passes
        // the sign test.
        if (!std::isnan(element.toNumber())) {
            Int64 converted;
            ScriptConversions::Int64FromScript(element, converted);
            id = converted.value();
        }
        // The ID is appended even when negative, so a caller must go by the return value and not
        // by what is in out.
        out.push_back(id);
        allPositive = allPositive && id >= 0;
    }
    return allPositive;
}

int FeatureSet::GetClassID() const {
    return m_set->getClassID();
}

void FeatureSet::CombineFeature(Enums::OperationType op, Int64 featID) {
    // Checked before the cast below, since a script can pass a number that is no member of the
    // enum.
    if (!Enums::IsValidEnum(op)) {
        ThrowTypeError(QStringLiteral("CombineFeature"), {kOperationAndIds});
        return;
    }
    m_set->combineFeature(static_cast<orv::api::FeatureSet::OperationType>(op), featID.value());
}

void FeatureSet::CombineFeatures(Enums::OperationType op, const QScriptValue& featIDs) {
    std::vector<std::int64_t> ids;
    // Nothing is combined unless the whole list passes: a single negative ID rejects the call.
    if (!Enums::IsValidEnum(op) || !ConvertToInts(featIDs, ids)) {
        ThrowTypeError(QStringLiteral("CombineFeatures"), {kOperationAndIds});
        return;
    }
    // The feed is given a pointer to ids, so the vector has to stay alive and unchanged until
    // combineFeatures returns.
    orv::FeedFromContainer<std::int64_t, std::vector<std::int64_t>> feed(&ids);
    m_set->combineFeatures(static_cast<orv::api::FeatureSet::OperationType>(op), feed);
}

void FeatureSet::CombineExtent(Enums::OperationType op, BBox2d* extent,
                               Enums::FdoSpatialOperation spatialOp) {
    // Both enums and the box are checked together, because extent is dereferenced below.
    if (!Enums::IsValidEnum(op) || !Enums::IsValidEnum(spatialOp) || !extent) {
        ThrowTypeError(QStringLiteral("CombineExtent"),
                       {QStringLiteral("(orv.Enums.OperationType, BBox2d, "
                                       "orv.Enums.FdoSpatialOperations)")});
        return;
    }
    m_set->combineExtent(static_cast<orv::api::FeatureSet::OperationType>(op), extent->value(),
                         static_cast<FdoSpatialOperations>(spatialOp));
}

void FeatureSet::CombineFilter(Enums::OperationType op, const QString& filter) {
    if (!Enums::IsValidEnum(op)) {
        ThrowTypeError(QStringLiteral("CombineFilter"),
                       {QStringLiteral("(orv.Enums.OperationType, Filter)")});
        return;
    }
    GuardedCall(engine(), false, [&] {
        FdoPtr<FdoFilter> parsed = ParseScriptFilter(filter);
        // The raw pointer is only lent: parsed holds the filter until the lambda ends.
        m_set->combineFilter(static_cast<orv::api::FeatureSet::OperationType>(op), parsed.p);
        return true;
    });
}

void FeatureSet::Invert() {
    m_set->invert();
}

void FeatureSet::Clear() {
    m_set->clear();
}

void FeatureSet::AddAllFeatures() {
    m_set->addAllFeatures();
}

QString FeatureSet::GetFilter() const {
    QString text;
    // The result can be ignored because a null filter leaves text as a null string, and that is
    // what the script gets.
    TakeFilterText(m_set->getFilter(true), &text);
    return text;
}

bool FeatureSet::QueryIsEmpty() const {
    return m_set->queryIsEmpty();
}

bool FeatureSet::QueryContains(Int64 featID) const {
    return m_set->queryContains(featID.value());
}

bool FeatureSet::QueryContainsOnly(Int64 featID) const {
    return m_set->queryContainsOnly(featID.value());
}

Int64 FeatureSet::QueryCount() const {
    return m_set->queryCount(-1);
}

Int64 FeatureSet::QueryFeatureIDs(const QScriptValue& outFeatIDsCB) {
    // The IDs go either into an array or to a function, so both forms are accepted.
    if (!outFeatIDsCB.isArray() && !outFeatIDsCB.isFunction()) {
        ThrowTypeError(QStringLiteral("QueryFeatureIDs"),
                       {QStringLiteral("(Int64 array[])"), QStringLiteral("(function(Int64))")});
        return 0;
    }
    QString error;
    EnumerateCallback<std::int64_t, Int64> sink(engine(), outFeatIDsCB, &error);
    const std::int64_t count = m_set->queryFeatureIDs(sink, -1);
    // The error is raised only after the enumeration has finished, and 0 then replaces the count
    // so that a partial run is not reported as a result.
    if (!error.isEmpty()) {
        ThrowError(error);
        return 0;
    }
    return count;
}

Int64 FeatureSet::QueryFeatures(const QScriptValue& outFeatRowsCB) {
    // Unlike QueryFeatureIDs, this takes no array: the rows belong to the enumeration and could
    // not be kept in one.
    if (!outFeatRowsCB.isFunction()) {
        ThrowTypeError(QStringLiteral("QueryFeatures"),
                       {QStringLiteral("(function(FdoRow, int))")});
        return 0;
    }
    QString error;
    // Declared outside the block so that the count outlives the sink.
    std::int64_t count = 0;
    {
        // The row objects go before the enumeration's rows do.
        EnumerateRowCallback sink(engine(), outFeatRowsCB, &error);
        count = m_set->queryFeatures(sink, -1);
    }
    if (!error.isEmpty()) {
        ThrowError(error);
        return 0;
    }
    return count;
}

BBox2d* FeatureSet::QueryExtent() const {
    return new BBox2d(m_set->queryExtent());
}

void FeatureSet::QueryRefresh() {
    m_set->queryRefresh();
}

// A set without a filter reads "<Empty set>"; otherwise the filter text follows "Set: ".
QString FeatureSet::ToString() const {
    QString text;
    if (!TakeFilterText(m_set->getFilter(true), &text))
        return QStringLiteral("<Empty set>");
    return QStringLiteral("Set: ") + text;
}

} // namespace js
} // namespace velm
