/*
 * Gives scripts one feature table to query, read and change. A script starts a query, calls Next
 * until it returns null, and reads each result through a single reused read row; for changes it
 * fills the single write row and passes it to Insert, Update or UpdateFeature. The shared
 * positioned flag tells the read row whether the cursor is on a row: it is cleared when a query
 * starts or ends and set when a row is found. Filter texts are parsed inside GuardedCall, whose
 * second argument is the result used when the guarded work fails.
 */
#include "svscript/FdoTable.h"

#include <string>

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "NativeGuard.h"
#include "featuredb/TableDef.h"

namespace velm {
namespace js {

// With a connection, the positioned flag comes from it for this table, so its other holders see
// the same state. Without one, the table makes its own flag, which starts out false.
FdoTable::FdoTable(QScriptEngine* engine, fdo::Table* table,
                   std::shared_ptr<FdoConnection> connection)
    : m_connection(std::move(connection)), m_table(table), m_writeRow(table->Def()),
      m_positioned(m_connection ? m_connection->positioned(table) : std::make_shared<bool>(false)) {
    setEngine(engine);
    const fdo::TableDef* def = table->Def();
    // The names are copied once in definition order, hidden columns included, so positions in the
    // list agree with the indices FdoRow accepts.
    for (int i = 0; i < def->ColumnCount(); ++i)
        m_columnNames.append(QString::fromWCharArray((*def)[i].Name()));
    // The callback captures the shared flag by value, not this, so it does not depend on the
    // FdoTable's lifetime.
    const std::shared_ptr<bool> positioned = m_positioned;
    m_readRow =
        std::make_unique<FdoRow>(engine, &table->At(), [positioned] { return *positioned; });
    // Passing a mutable pointer picks the FdoRow constructor that allows writes.
    m_writeRowObject = std::make_unique<FdoRow>(engine, &m_writeRow);
}

// The row objects go first: they refer to the write row and to the connection's table.
FdoTable::~FdoTable() {
    m_readRow.reset();
    m_writeRowObject.reset();
}

QString FdoTable::GetName() const {
    return QString::fromWCharArray(m_table->Def()->Name());
}

QStringList FdoTable::GetColumnNames() const {
    return m_columnNames;
}

// An index out of range gives a null string, not a script error.
QString FdoTable::ColumnName(int columnIndex) const {
    if (columnIndex < 0 || columnIndex >= m_columnNames.size())
        return QString();
    return m_columnNames.at(columnIndex);
}

int FdoTable::ColumnIndex(const QString& columnName) const {
    const std::wstring wide = columnName.toStdWString();
    return m_table->Def()->IndexOf(wide.c_str());
}

void FdoTable::StartQuery(const QString& filter, const QString& orderByCol, bool ascending) {
    // Cleared before the filter is parsed, so after a bad filter the read row gives undefined
    // instead of values from the previous query.
    SetPositioned(false);
    GuardedCall(engine(), false, [&] {
        FdoPtr<FdoFilter> parsed = ParseScriptFilter(filter);
        const std::wstring order = orderByCol.toStdWString();
        // An empty column name is passed as null, meaning no sort column.
        m_table->Query(parsed, order.empty() ? nullptr : order.c_str(), ascending);
        return true;
    });
}

void FdoTable::StartSpatialQuery(BBox2d* bbox, const QString& filter) {
    // Without a usable box this becomes a plain filter query with StartQuery's default order.
    if (!bbox || !bbox->GetIsValid()) {
        StartQuery(filter);
        return;
    }
    SetPositioned(false);
    const BBox2d::Value& value = bbox->value();
    // Minimum corner first, then maximum: a box from (1, 2) to (5, 8) is passed as {1, 2, 5, 8}.
    const double box[4] = {value.minimum()[0], value.minimum()[1], value.maximum()[0],
                           value.maximum()[1]};
    GuardedCall(engine(), false, [&] {
        FdoPtr<FdoFilter> parsed = ParseScriptFilter(filter);
        m_table->Query(box, parsed);
        return true;
    });
}

void FdoTable::StartRangeQuery(Int64 startFeatID, Int64 endFeatID) {
    SetPositioned(false);
    m_table->QueryRange(startFeatID.value(), endFeatID.value());
}

// Returns the same row object for each hit. A script that keeps it sees the newer row's values
// after the next call, so it must copy what it wants to keep.
FdoRow* FdoTable::Next() {
    const fdo::Row* row = m_table->Next();
    SetPositioned(row != nullptr);
    return row ? m_readRow.get() : nullptr;
}

void FdoTable::EndQuery() {
    SetPositioned(false);
    m_table->EndQuery();
}

// Shares the read row and the flag with Next, so a row a script still holds from a running query
// stops showing that query's values.
FdoRow* FdoTable::QueryFeature(Int64 featID) {
    SetPositioned(false);
    const fdo::Row* row = m_table->Query(featID.value());
    SetPositioned(row != nullptr);
    return row ? m_readRow.get() : nullptr;
}

// There is one write row per table and nothing here clears it between writes; a script calls
// Invalidate on it to start afresh.
FdoRow* FdoTable::GetWriteRow() {
    return m_writeRowObject.get();
}

void FdoTable::BeginWriteBatch() {
    m_table->BeginWrite();
}

void FdoTable::CommitWriteBatch() {
    m_table->CommitWrite();
}

bool FdoTable::DeleteFeature(Int64 featID) {
    return m_table->Delete(featID.value());
}

Int64 FdoTable::Delete(const QString& filter) {
    return GuardedCall(engine(), Int64(0), [&] {
        FdoPtr<FdoFilter> parsed = ParseScriptFilter(filter);
        const std::int64_t deleted = m_table->Delete(parsed);
        // A negative count from the table is reported as 0, the same as a failed call.
        return Int64(deleted < 0 ? 0 : deleted);
    });
}

bool FdoTable::UpdateFeature(FdoRow* writeRow, Int64 featID) {
    if (!writeRow || !writeRow->row())
        return false;
    return m_table->Update(*writeRow->row(), featID.value());
}

// Returns 0 when no row is given and -1 when the guarded call fails, so a script can tell the two
// apart.
Int64 FdoTable::Update(FdoRow* writeRow, const QString& filter) {
    if (!writeRow || !writeRow->row())
        return 0;
    return GuardedCall(engine(), Int64(-1), [&] {
        FdoPtr<FdoFilter> parsed = ParseScriptFilter(filter);
        return Int64(m_table->Update(*writeRow->row(), parsed));
    });
}

// Returns the new row's ID, -1 when the table refuses the insert, or 0 when no row is given.
Int64 FdoTable::Insert(FdoRow* writeRow) {
    if (!writeRow || !writeRow->row())
        return 0;
    const fdo::Row& row = *writeRow->row();
    const fdo::TableDef* def = row.Def();
    // A row that holds its own identity value is written with it; otherwise the provider picks.
    bool autoId = true;
    if (def && def->HasID()) {
        const fdo::Value& id = row.ValPtr()[def->IndexOfID()];
        autoId = !id.IsValid() || id.IsNull();
    }
    std::int64_t id = 0;
    if (!m_table->Insert(row, &id, autoId))
        return -1;
    return id;
}

bool FdoTable::QueryIsEmpty(const QString& filter) {
    // The answer comes through the shared cursor on some back ends; end the running query on all
    // of them alike.
    SetPositioned(false);
    m_table->EndQuery();
    // A failed call counts as empty.
    return GuardedCall(engine(), true, [&] {
        FdoPtr<FdoFilter> parsed = ParseScriptFilter(filter);
        return m_table->IsEmpty(parsed);
    });
}

Int64 FdoTable::QueryRowCount(const QString& filter) {
    return GuardedCall(engine(), Int64(0), [&] {
        FdoPtr<FdoFilter> parsed = ParseScriptFilter(filter);
        return Int64(m_table->GetRowCount(parsed, true));
    });
}

BBox2d* FdoTable::QueryExtent(const QString& filter) {
    // Starts inverted, with minimum 1 above maximum 0, so if no extent is filled in the script
    // gets a box that cannot be mistaken for a real area.
    double box[4] = {1, 1, 0, 0};
    GuardedCall(engine(), false, [&] {
        FdoPtr<FdoFilter> parsed = ParseScriptFilter(filter);
        m_table->GetExtent(box, parsed);
        return true;
    });
    BBox2d::Value value;
    value.minimum()[0] = box[0];
    value.minimum()[1] = box[1];
    value.maximum()[0] = box[2];
    value.maximum()[1] = box[3];
    return new BBox2d(value);
}

} // namespace js
} // namespace velm
