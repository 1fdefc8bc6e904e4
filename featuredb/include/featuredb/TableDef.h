#pragma once

#include "featuredb/ColumnDef.h"
#include "featuredb/FeatureDbExport.h"
#include "featuredb/NameIndex.h"

#include <string>
#include <vector>

namespace fdo {

// A table (feature class): its columns, identity and geometry columns, tag
// and names. Indexes are the caller's to check.
class FEATUREDB_EXPORT TableDef {
public:
    TableDef() = default;
    TableDef(const TableDef& other);
    TableDef& operator=(const TableDef& other);

    // A null schema name keeps the previous one.
    void Initialize(const wchar_t* schemaName, const wchar_t* name, const ColumnDef* columns,
                    int count, int idIndex, int geomIndex, int tag);
    void Initialize(const wchar_t* schemaName, const wchar_t* name, const ColumnDef* const* columns,
                    int count, int idIndex, int geomIndex, int tag);
    void CopyFrom(const TableDef& other);

    const wchar_t* Name() const { return m_name.c_str(); }
    const wchar_t* SchemaName() const { return m_schemaName.c_str(); }
    int ColumnCount() const { return m_count; }
    int Tag() const { return m_tag; }
    int IndexOfID() const { return m_idIndex; }
    int IndexOfGeom() const { return m_geomIndex; }
    bool HasID() const { return m_idIndex >= 0; }
    bool HasGeom() const { return m_geomIndex >= 0; }
    const ColumnDef& ID() const { return m_columns[m_idIndex]; }
    const ColumnDef& Geom() const { return m_columns[m_geomIndex]; }
    const ColumnDef& operator[](int index) const { return m_columns[index]; }
    const ColumnDef* operator[](const wchar_t* name) const;
    int IndexOf(const wchar_t* name) const { return m_index.Find(name); }

private:
    void SetColumns(std::vector<ColumnDef>&& columns);

    NameIndex m_index;
    std::vector<ColumnDef> m_columns;
    int m_count = 0;
    int m_idIndex = -1;
    int m_geomIndex = -1;
    int m_tag = 0;
    std::wstring m_name;
    std::wstring m_schemaName;
};

} // namespace fdo
