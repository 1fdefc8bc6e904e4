/*
 * Lets scripts read and change a native selection, which is organised by feature class and shared
 * through m_selection. Changes go straight to that native object, so other holders of it see them
 * at once. The combining methods that take an operation check their script arguments first and
 * raise a type error with the expected signature before anything is changed. Class IDs are int on
 * the script side but 16 bits wide in the native calls, so callers must stay between -32768 and
 * 32767. Queries return plain values or newly created wrapper objects.
 */
#include "svscript/SelectionSet.h"

#include <cstdint>
#include <vector>

#include <QStringList>

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "NativeGuard.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svscript/EnumerateCallback.h"

namespace velm {
namespace js {

namespace {

using SelectionOperation = orv::api::FeatureSet::OperationType;

// A plain numeric cast: the script enumeration must keep the same numbers as the native one.
// Callers check the value with IsValidEnum first, since the undefined marker would pass through
// here unnoticed.
SelectionOperation ToSelectionOperation(Enums::OperationType op) {
    return static_cast<SelectionOperation>(op);
}

// Collects the IDs the native enumeration hands over, widened to int for the script vector.
// Returning true asks for the next one.
class SelectionClassIds : public orv::IEnumerate<std::int16_t> {
public:
    bool Enumerate(const std::int16_t& id) override {
        ids.append(id);
        return true;
    }
    QVector<int> ids;
};

} // namespace

SelectionSet::SelectionSet(const std::shared_ptr<orv::api::SelectionSet>& selection)
    : m_selection(selection) {}

QVector<int> SelectionSet::GetUsedClassIDs() const {
    SelectionClassIds ids;
    m_selection->getUsedClassIDs(ids);
    return ids.ids;
}

QVector<int> SelectionSet::GetSelectableClassIDs() const {
    SelectionClassIds ids;
    m_selection->getSelectableClassIDs(ids);
    return ids.ids;
}

// Returns null when the native selection gives no set for the class. Otherwise the new wrapper
// shares ownership of the native set, so changes made through it act on the same data.
FeatureSet* SelectionSet::GetFeatureSet(int classID, bool create) {
    std::shared_ptr<orv::api::FeatureSet> set =
        m_selection->getFeatureSet(static_cast<std::int16_t>(classID), create);
    return set ? new FeatureSet(set) : nullptr;
}

bool SelectionSet::IsSelectableClassID(int classID) const {
    return m_selection->isSelectableClassID(static_cast<std::int16_t>(classID));
}

// The feed reads from the local vector through a pointer, so the vector has to outlive the native
// call.
void SelectionSet::SetSelectableClassIDs(const QVector<int>& classIDs) {
    std::vector<std::int16_t> ids;
    for (int id : classIDs)
        ids.push_back(static_cast<std::int16_t>(id));
    orv::FeedFromContainer<std::int16_t, std::vector<std::int16_t>> feed(&ids);
    m_selection->setSelectableClassIDs(feed);
}

void SelectionSet::SetSelectableClassID(int classID, bool isSelectable) {
    m_selection->setSelectableClassID(static_cast<std::int16_t>(classID), isSelectable);
}

void SelectionSet::Clear(int classID) {
    m_selection->clear(static_cast<std::int16_t>(classID));
}

void SelectionSet::AddAllFeatures(int classID) {
    m_selection->addAllFeatures(static_cast<std::int16_t>(classID));
}

// The return after the type error matters: without it the undefined marker would be cast and
// handed to the native selection.
void SelectionSet::CombineFeature(Enums::OperationType op, int classID, Int64 featID) {
    if (!Enums::IsValidEnum(op)) {
        ThrowTypeError(QStringLiteral("CombineFeature"),
                       {QStringLiteral("(orv.Enums.OperationType, int, int)")});
        return;
    }
    m_selection->combineFeature(ToSelectionOperation(op), static_cast<std::int16_t>(classID),
                                featID.value());
}

// The IDs are converted only once the operation has proved valid. If the conversion fails, the
// whole call is refused and the selection stays as it was, with no part of the list applied.
void SelectionSet::CombineFeatures(Enums::OperationType op, int classID,
                                   const QScriptValue& featIDs) {
    std::vector<std::int64_t> ids;
    if (!Enums::IsValidEnum(op) || !FeatureSet::ConvertToInts(featIDs, ids)) {
        ThrowTypeError(QStringLiteral("CombineFeatures"),
                       {QStringLiteral("(orv.Enums.OperationType, int, unsigned int array[])")});
        return;
    }
    orv::FeedFromContainer<std::int64_t, std::vector<std::int64_t>> feed(&ids);
    m_selection->combineFeatures(ToSelectionOperation(op), static_cast<std::int16_t>(classID),
                                 feed);
}

// Parsing and combining both run inside GuardedCall, so a failure in either ends there rather than
// unwinding into the script engine. The lambda returns true merely to match the fallback's type;
// the result is not used.
void SelectionSet::CombineFilter(Enums::OperationType op, const QString& filter, int classID) {
    if (!Enums::IsValidEnum(op)) {
        ThrowTypeError(QStringLiteral("CombineFilter"),
                       {QStringLiteral("(orv.Enums.OperationType, Filter, int)")});
        return;
    }
    GuardedCall(engine(), false, [&] {
        // Holds the parsed filter while combineFilter works on the raw pointer, and releases it on
        // leaving the lambda, also when that call throws.
        FdoPtr<FdoFilter> parsed = ParseScriptFilter(filter);
        m_selection->combineFilter(ToSelectionOperation(op), parsed.p,
                                   static_cast<std::int16_t>(classID));
        return true;
    });
}

// The extent arrives as a pointer because it is a script object; a missing or wrong one shows up
// as null and is refused together with invalid enumerations.
void SelectionSet::CombineExtent(Enums::OperationType op, BBox2d* extent,
                                 Enums::FdoSpatialOperation spatialOp) {
    if (!Enums::IsValidEnum(op) || !Enums::IsValidEnum(spatialOp) || !extent) {
        ThrowTypeError(QStringLiteral("CombineExtent"),
                       {QStringLiteral("(orv.Enums.OperationType, BBox2d, "
                                       "orv.Enums.FdoSpatialOperations)")});
        return;
    }
    m_selection->combineExtent(ToSelectionOperation(op), extent->value(),
                               static_cast<FdoSpatialOperations>(spatialOp));
}

void SelectionSet::CombineSpatialFilter(Enums::OperationType op, const QString& wktGeometry,
                                        Enums::FdoSpatialOperation spatialOp) {
    // Stays null if either enumeration is invalid or the text yields no geometry, so the single
    // test below covers every bad argument. The text is not parsed at all when an enumeration has
    // already failed.
    std::shared_ptr<orv::GeometryBuffer> geometry;
    if (Enums::IsValidEnum(op) && Enums::IsValidEnum(spatialOp))
        geometry = orv::GeometryBuffer::FromWKT(wktGeometry.toStdWString());
    if (!geometry) {
        ThrowTypeError(QStringLiteral("CombineSpatialFilter"),
                       {QStringLiteral("(orv.Enums.OperationType, WktGeometry, "
                                       "orv.Enums.FdoSpatialOperations)")});
        return;
    }
    m_selection->combineSpatialFilter(ToSelectionOperation(op), *geometry,
                                      static_cast<FdoSpatialOperations>(spatialOp));
}

void SelectionSet::CombineSet(Enums::OperationType op, SelectionSet* other) {
    if (!Enums::IsValidEnum(op) || !other) {
        ThrowTypeError(QStringLiteral("CombineSet"),
                       {QStringLiteral("(orv.Enums.OperationType, SelectionSet)")});
        return;
    }
    m_selection->combineSet(ToSelectionOperation(op), other->GetSelectionSet());
}

void SelectionSet::ToggleFeature(int classID, Int64 featID) {
    m_selection->toggleFeature(static_cast<std::int16_t>(classID), featID.value());
}

void SelectionSet::Invert(int classID) {
    m_selection->invert(static_cast<std::int16_t>(classID));
}

// The text stays empty when there is no filter to take; ToString shows how to tell that case apart
// by the return value of TakeFilterText.
QString SelectionSet::GetFilter(int classID) const {
    QString text;
    FeatureSet::TakeFilterText(m_selection->getFilter(static_cast<std::int16_t>(classID), true),
                               &text);
    return text;
}

bool SelectionSet::QueryIsEmpty(int classID) const {
    return m_selection->queryIsEmpty(static_cast<std::int16_t>(classID));
}

bool SelectionSet::QueryContains(int classID, Int64 featID) const {
    return m_selection->queryContains(static_cast<std::int16_t>(classID), featID.value());
}

bool SelectionSet::QueryContainsOnly(int classID, Int64 featID) const {
    return m_selection->queryContainsOnly(static_cast<std::int16_t>(classID), featID.value());
}

Int64 SelectionSet::QueryCount(int classID) const {
    return m_selection->queryCount(static_cast<std::int16_t>(classID), -1);
}

// Runs the script function for the rows found and returns the native count. An error met in the
// callback is gathered in a string and raised after the enumeration has ended, in which case the
// count is dropped and 0 returned.
Int64 SelectionSet::QueryFeatures(const QScriptValue& outFeatRowsCB, int classID) {
    if (!outFeatRowsCB.isFunction()) {
        ThrowTypeError(QStringLiteral("QueryFeatures"),
                       {QStringLiteral("(function(FdoRow, int), int)")});
        return 0;
    }
    // Declared outside the block because the sink writes to it through a pointer and it is read
    // after the sink is gone.
    QString error;
    std::int64_t count = 0;
    {
        // The row objects go before the enumeration's rows do.
        EnumerateRowCallback sink(engine(), outFeatRowsCB, &error);
        count = m_selection->queryFeatures(sink, static_cast<std::int16_t>(classID), -1);
    }
    if (!error.isEmpty()) {
        ThrowError(error);
        return 0;
    }
    return count;
}

// Builds a new box on each call, so a script that edits it does not alter the selection.
BBox2d* SelectionSet::QueryExtent(int classID) const {
    return new BBox2d(m_selection->queryExtent(static_cast<std::int16_t>(classID)));
}

void SelectionSet::QueryRefresh(int classID) {
    m_selection->queryRefresh(static_cast<std::int16_t>(classID));
}

// Gives one line per used class, such as "ClassID: 3 - <Empty set>" when class 3 has no filter
// text. Without used classes the result is an empty string.
QString SelectionSet::ToString() const {
    QStringList lines;
    for (int classID : GetUsedClassIDs()) {
        QString text;
        if (!FeatureSet::TakeFilterText(
                m_selection->getFilter(static_cast<std::int16_t>(classID), true), &text))
            text = QStringLiteral("<Empty set>");
        // The number is filled in before the filter text is appended, so a percent sign and digit
        // inside a filter is not taken for a placeholder.
        lines << QStringLiteral("ClassID: %1 - ").arg(classID) + text;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace js
} // namespace velm
