#pragma once

#include "featuredb/FeatureDbExport.h"
#include "featuredb/NameIndex.h"
#include "featuredb/TableDef.h"

#include <string>

namespace fdo {

// A database (feature schema): its table definitions, found by name or by
// "Schema:Class".
class FEATUREDB_EXPORT DatabaseDef {
public:
    DatabaseDef() = default;
    DatabaseDef(const DatabaseDef& other);
    DatabaseDef& operator=(const DatabaseDef& other);
    ~DatabaseDef();

    // Takes ownership of `tables`, an array made with new[] of `count` entries.
    void Initialize(const wchar_t* name, TableDef* tables, int count);
    void CopyFrom(const DatabaseDef& other);
    void Cleanup();

    const wchar_t* Name() const { return m_name.c_str(); }
    int Count() const { return m_count; }
    const TableDef& operator[](int index) const { return m_tables[index]; }
    const TableDef* operator[](const wchar_t* name) const;
    int IndexOf(const wchar_t* name) const;

private:
    void BuildIndex();

    NameIndex m_index;
    TableDef* m_tables = nullptr;
    int m_count = 0;
    std::wstring m_name;
};

} // namespace fdo
