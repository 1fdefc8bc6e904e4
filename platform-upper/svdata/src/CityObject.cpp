/*
 * Builds the FDO filters that select city objects by data source, external id, or area and
 * modification time. The comparisons go through one helper, and the area filter starts from a
 * spatial condition and joins further conditions to it with And. Each filter is returned as a new
 * reference that the caller must release.
 */
#include "svdata/CityObject.h"

#include "svdata/FgfWriter.h"

#include "featuredb/DateTimeText.h"

#include "Fdo/FdoByteArray.h"
#include "Fdo/FdoCondition.h"
#include "Fdo/FdoDataValue.h"
#include "Fdo/FdoDateTime.h"
#include "Fdo/FdoGeometricCondition.h"
#include "Fdo/FdoGeometryValue.h"
#include "Fdo/FdoPtr.h"

namespace orv {

namespace {

// The condition keeps its own reference to the identifier, so the local pointer may release it on
// return.
FdoFilter* Compare(const wchar_t* column, FdoComparisonOperations op, FdoExpression* value) {
    FdoPtr<FdoIdentifier> id(FdoIdentifier::Create(column));
    return FdoComparisonCondition::Create(id, op, value);
}

} // namespace

FdoFilter* CityObject::CreateFilterByDataSourceID(const std::wstring& id,
                                                  FdoComparisonOperations op) {
    FdoPtr<FdoStringValue> value(FdoStringValue::Create(id.c_str()));
    return Compare(_DataSourceID, op, value);
}

FdoFilter* CityObject::CreateFilterByExternalID(const std::wstring& id,
                                                FdoComparisonOperations op) {
    FdoPtr<FdoStringValue> value(FdoStringValue::Create(id.c_str()));
    return Compare(_ExternalID, op, value);
}

// A null id gives a null filter, so callers must check the result before using it.
FdoFilter* CityObject::CreateFilterByExternalID(FdoStringValue* id, FdoComparisonOperations op) {
    if (!id)
        return nullptr;
    return Compare(_ExternalID, op, id);
}

FdoFilter* CityObject::CreateFilter(const BBox<2, double>& box, FdoFilter* filter,
                                    const std::wstring& time, FdoSpatialOperations op) {
    const std::vector<unsigned char> fgf = FgfWriter::Rectangle(box);
    FdoPtr<FdoByteArray> bytes(FdoByteArray::Create(fgf.data(), static_cast<FdoInt32>(fgf.size())));
    FdoPtr<FdoGeometryValue> geometry(FdoGeometryValue::Create(bytes));
    FdoPtr<FdoFilter> result(FdoSpatialCondition::Create(_Geometry, op, geometry));
    if (!time.empty()) {
        // The model stores the time as the provider writes date-times ("YYYY-MM-DD HH:MM:SS"):
        // the given text ("YYYY-MM-DDTHH:MM:SSZ" as the system passes times) is compared as a
        // date-time, so that both have one form.
        FdoDateTime parsed;
        // Text that does not parse, or that holds only a time of day (year -1), is compared as a
        // plain string instead.
        FdoPtr<FdoExpression> when;
        if (fdo::TextToDateTime(time.c_str(), parsed) && parsed.year != -1)
            when = FdoDateTimeValue::Create(parsed);
        else
            when = FdoStringValue::Create(time.c_str());
        // The comparison includes equality, so an object modified exactly at the given time is
        // selected.
        FdoPtr<FdoFilter> changed(
            Compare(_ModifiedDateTime, FdoComparisonOperations_GreaterThanOrEqualTo, when));
        result = FdoFilter::Combine(result, FdoBinaryLogicalOperations_And, changed);
    }
    // The caller's filter narrows the result further; null adds no condition.
    if (filter)
        result = FdoFilter::Combine(result, FdoBinaryLogicalOperations_And, filter);
    // Detach hands the reference to the caller; without it the smart pointer would release the
    // filter on return.
    return result.Detach();
}

} // namespace orv
