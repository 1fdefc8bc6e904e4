#pragma once

#include "featuredb/FeatureDbExport.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include <cstdint>
#include <string>
#include <vector>

class FdoIConnection;
class FdoIDirectRead;
class FdoIFeatureReader;
class FdoIInsert;
class FdoIDirectInsert;
class FdoIDirectUpdate;
class FdoIDelete;
class FdoIUpdate;
class FdoISelect;
class FdoComparisonCondition;
class FdoPropertyValue;
class FdoPropertyValueCollection;
class FdoValueExpression;

namespace fdo {

// A table over one feature class of an FDO connection. Commands are made on
// first use and kept (insert and update only during a write batch); one
// feature reader at a time, whose texts and geometries the current row
// borrows until the reader moves.
class FEATUREDB_EXPORT TableFdo : public Table {
public:
    // Takes a reference to the connection. `byName`: values are read from the
    // reader by property name, else by position in the select's property list.
    TableFdo(FdoIConnection* connection, const TableDef* def, bool byName);
    TableFdo(const TableFdo&) = delete;
    TableFdo& operator=(const TableFdo&) = delete;
    ~TableFdo() override;

    bool Insert(const Row& row, std::int64_t* newId, bool autoId) override;
    std::int64_t Update(const Row& row, FdoFilter* filter) override;
    bool Update(const Row& row, std::int64_t id) override;
    std::int64_t Delete(FdoFilter* filter) override;
    bool Delete(std::int64_t id) override;
    void Query(FdoFilter* filter, const wchar_t* orderBy, bool ascending) override;
    const Row* Query(std::int64_t id) override;
    void Query(const double* box, FdoFilter* filter) override;
    void Query() override;
    void QueryRange(std::int64_t first, std::int64_t last) override;
    void EndQuery() override;
    void BeginWrite() override;
    void CommitWrite() override;
    bool IsEmpty(FdoFilter* filter) override;
    std::int64_t GetRowCount(FdoFilter* filter, bool scan) override;
    void GetExtent(double* box, FdoFilter* filter) override;
    const Row* Next() override;
    const Row& At() override { return m_row; }
    // Takes the values from where the provider's reader keeps them when it offers that
    // (FdoIDirectRead) and the value is of a kind the column's type passes on unchanged;
    // else as At() does.
    void View(int column, ValueView& view) override;
    using Table::SetDesiredFields;
    void SetDesiredFields(const int* columns, int count) override;

    // Reads one column of the reader's current row into `value`.
    void ConvertValue(Value& value, int column) const;

protected:
    void FetchCurrentValue(Value& value, int column) const override { ConvertValue(value, column); }

private:
    void InitSelect();
    // The reused identity condition holding `id`, or null (with a diagnostic)
    // when the identity column cannot hold it.
    FdoFilter* GetIdFilter(std::int64_t id);
    void PrepareInsert();
    void FillValues(const Row& row, bool autoId);
    // The row handed to the insert command value by value (m_direct).
    void FillDirect(const Row& row, bool autoId);
    void ClearValues();
    void ReleaseInsert();
    // The update command, and its provider's way of taking rows by position when it offers one.
    void PrepareUpdate();
    void ReleaseUpdate();
    // The row written through m_directUpdate to the feature of identity `id`; the count
    // changed, -1 when the provider refused it.
    std::int64_t UpdateDirect(const Row& row, std::int64_t id);
    void Execute(FdoFilter* filter);
    // Count() over the filter, or Count(column) when a column is given.
    std::int64_t AggregateCount(FdoFilter* filter, const wchar_t* column);
    std::wstring QualifiedName() const;
    // Takes the reader a select returned.
    void SetReader(FdoIFeatureReader* reader);

    Row m_row;
    // Per column, its position among the values of a narrowed select (-1: not read); empty
    // when every column is read.
    std::vector<int> m_map;
    bool m_byName;
    FdoIConnection* m_connection = nullptr;
    FdoIFeatureReader* m_reader = nullptr;
    // m_reader's values in place, when it offers them (not counted).
    FdoIDirectRead* m_directRead = nullptr;
    FdoIInsert* m_insert = nullptr;
    FdoIDelete* m_delete = nullptr;
    FdoIUpdate* m_update = nullptr;
    FdoISelect* m_select = nullptr;
    FdoComparisonCondition* m_idFilter = nullptr;
    FdoPropertyValueCollection* m_values = nullptr;
    // Per column, the property value in m_values (null for a column of a
    // type that is not written).
    std::vector<FdoPropertyValue*> m_columnValues;
    // Per column, the value object of that property value (owned by it).
    std::vector<FdoValueExpression*> m_columnTargets;
    // The insert command's way of taking rows without value objects, when its provider
    // offers one (the command itself, not counted), and per column the position of its
    // value there (-1: not written).
    FdoIDirectInsert* m_direct = nullptr;
    std::vector<int> m_directPositions;
    // The same for the update command, the identity column left out.
    FdoIDirectUpdate* m_directUpdate = nullptr;
    std::vector<int> m_updatePositions;
    bool m_extended = false;
    bool m_batch = false;
};

} // namespace fdo
