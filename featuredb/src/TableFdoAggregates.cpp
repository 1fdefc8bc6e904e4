/*
 * Answers whole-table questions for an FDO table: whether a filter leaves any row, how many rows
 * it leaves, and which box they cover. The counts and the extent run on commands and readers of
 * their own, while the emptiness test goes through the table's normal query and so ends one that
 * is open. Exceptions from counting and measuring are reported and lead to the next, slower way of
 * getting the answer.
 */
#include "featuredb/TableFdo.h"

#include "TableFdoPrivate.h"

#include "Fdo/Fdo.h"
#include "Fdo/FdoCaught.h"
#include "Fdo/FdoIConnection.h"

#include <cfloat>
#include <cstring>

namespace fdo {

using table_fdo_detail::Report;

namespace {

// An aggregate call on a column (none: no argument), built as objects so that a column
// named like a keyword or holding quotes reaches the provider as the identifier it is.
FdoExpression* Call(const wchar_t* function, const wchar_t* column) {
    // Without a column the array holds a null, and the length of 0 passed below keeps it out of
    // the call.
    FdoPtr<FdoIdentifier> argument = column ? FdoIdentifier::Create(column) : nullptr;
    FdoExpression* arguments[] = {argument.Get()};
    return FdoFunction::Create(function, arguments, column ? 1 : 0);
}

} // namespace

bool TableFdo::IsEmpty(FdoFilter* filter) {
    // One row settles the question, so the select is narrowed to the id. The map must be set
    // before Query, which builds the select from it.
    if (m_def->HasID()) {
        const int id = m_def->IndexOfID();
        SetDesiredFields(&id, 1);
    }
    Query(filter, nullptr, true);
    const bool empty = Next() == nullptr;
    EndQuery();
    // An empty list clears the map, so the next query selects every column again.
    SetDesiredFields(static_cast<const int*>(nullptr), 0);
    return empty;
}

// Lets provider exceptions out: GetRowCount catches them and picks its next attempt.
std::int64_t TableFdo::AggregateCount(FdoFilter* filter, const wchar_t* column) {
    FdoPtr<FdoISelectAggregates> command =
        FdoCreateCommandAs<FdoISelectAggregates>(m_connection, FdoCommandType_SelectAggregates);
    command->SetFeatureClassName(m_def->Name());
    command->SetFilter(filter);
    FdoPtr<FdoIdentifierCollection> names = command->GetPropertyNames();
    FdoPtr<FdoExpression> count = Call(L"Count", column);
    // The alias is the name under which the reader finds the number.
    FdoPtr<FdoComputedIdentifier> computed = FdoComputedIdentifier::Create(L"TheCount", count);
    names->Add(computed);
    FdoPtr<FdoIDataReader> reader = command->Execute();
    std::int64_t result = 0;
    if (reader->ReadNext())
        result = reader->GetInt64(L"TheCount");
    reader->Close();
    return result;
}

// Takes the first way that works: Count without an argument, Count over the id, then reading the
// rows. The last runs only when scan is set; -1 means that no count was obtained.
std::int64_t TableFdo::GetRowCount(FdoFilter* filter, bool scan) {
    // FdoPtr takes over a reference without adding one, so the caller's filter needs an extra one
    // here.
    FdoPtr<FdoFilter> used = FdoSafeAddRef(filter);
    try {
        if (scan && !filter)
            used = FdoFilter::Parse(L"1=1");
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
    }
    try {
        return AggregateCount(used, nullptr);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
    }
    // Count over a column counts its non-null values, which for an identity column is the number
    // of rows.
    if (m_def->HasID()) {
        try {
            return AggregateCount(used, m_def->ID().Name());
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            Report(e);
        }
    }
    if (!scan)
        return -1;
    try {
        FdoPtr<FdoISelect> select =
            FdoCreateCommandAs<FdoISelect>(m_connection, FdoCommandType_Select);
        select->SetFeatureClassName(m_def->Name());
        // Only the rows are counted: a provider that reads what it selects (an OGR source)
        // need not make every geometry and text of the class for it.
        select->SetFilter(used);
        if (m_def->HasID()) {
            FdoPtr<FdoIdentifierCollection> names = select->GetPropertyNames();
            FdoPtr<FdoIdentifier> id = FdoIdentifier::Create(m_def->ID().Name());
            names->Add(id);
        }
        FdoPtr<FdoIFeatureReader> reader = select->Execute();
        std::int64_t count = 0;
        while (reader->ReadNext())
            ++count;
        reader->Close();
        return count;
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        return -1;
    }
}

void TableFdo::GetExtent(double* box, FdoFilter* filter) {
    // An inverted box, minimum above maximum, stands for no extent and is what the caller gets
    // when there is nothing to measure.
    box[0] = box[1] = DBL_MAX;
    box[2] = box[3] = -DBL_MAX;
    if (!m_def->HasGeom())
        return;
    try {
        FdoPtr<FdoISelectAggregates> command =
            FdoCreateCommandAs<FdoISelectAggregates>(m_connection, FdoCommandType_SelectAggregates);
        command->SetFeatureClassName(m_def->Name());
        command->SetFilter(filter);
        FdoPtr<FdoIdentifierCollection> names = command->GetPropertyNames();
        FdoPtr<FdoExpression> extents = Call(L"SpatialExtents", m_def->Geom().Name());
        FdoPtr<FdoComputedIdentifier> extentsName =
            FdoComputedIdentifier::Create(L"Extents", extents);
        names->Add(extentsName);
        FdoPtr<FdoExpression> count = Call(L"Count", nullptr);
        FdoPtr<FdoComputedIdentifier> countName = FdoComputedIdentifier::Create(L"TheCount", count);
        names->Add(countName);
        FdoPtr<FdoIDataReader> reader = command->Execute();
        // The count comes from the same command, so an empty result leaves the inverted box
        // untouched.
        if (reader->ReadNext() && reader->GetInt64(L"TheCount") > 0 &&
            !reader->IsNull(L"Extents")) {
            FdoPtr<FdoByteArray> fgf = reader->GetGeometry(L"Extents");
            // The ring is taken as BoxPolygon lays it out: 16 bytes of header, then points of 16
            // bytes. The first point at 16 is the lower corner, the third at 16 + 2 * 16 = 48 the
            // upper one, ending at byte 64.
            if (fgf && fgf->GetCount() >= 64) {
                const FdoByte* data = fgf->GetData();
                std::memcpy(&box[0], data + 16, 8);
                std::memcpy(&box[1], data + 24, 8);
                std::memcpy(&box[2], data + 48, 8);
                std::memcpy(&box[3], data + 56, 8);
            }
        }
        reader->Close();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        Report(e);
        Table::GetExtent(box, filter);
    }
}

} // namespace fdo
