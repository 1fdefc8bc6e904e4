#pragma once

#include "featuredb/DatabaseDef.h"
#include "featuredb/FeatureDbExport.h"
#include "featuredb/Table.h"

#include <string>
#include <vector>

namespace fdo {

// One open connection with its schema and one table per table definition.
class FEATUREDB_EXPORT Database {
public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    virtual ~Database();

    virtual bool Connect(const wchar_t* connection, const wchar_t* provider,
                         const wchar_t* configuration, bool readOnly, bool loadSchema) = 0;
    virtual void Disconnect() = 0;
    virtual bool SetSchema(const DatabaseDef& def) = 0;
    // A second table over the same definition and connection, with its own cursor.
    virtual Table* DuplicateTable(Table* table) = 0;
    virtual void DestroyTable(Table* table) = 0;

    const DatabaseDef* Def() const { return m_def; }
    int Count() const { return m_def ? m_def->Count() : 0; }
    Table* operator[](int index) const { return m_tables[static_cast<size_t>(index)]; }
    Table* operator[](const wchar_t* name) const;
    const wchar_t* ConnId() const { return m_connId.c_str(); }
    void SetConnId(const wchar_t* id) { m_connId = id ? id : L""; }
    const wchar_t* ProviderName() const { return m_providerName.c_str(); }
    const wchar_t* ConnectionString() const { return m_connectionString.c_str(); }

protected:
    // Destroys every table and the definition.
    void ClearSchema();

    std::vector<Table*> m_tables;
    DatabaseDef* m_def = nullptr;
    std::wstring m_connId;
    std::wstring m_providerName;
    std::wstring m_connectionString;
};

} // namespace fdo
