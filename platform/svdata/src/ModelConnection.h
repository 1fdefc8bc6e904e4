#pragma once

#include "Sql.h"

#include "featuredb/Database.h"

#include <string>

namespace orv {

class SchemaInfo;

// One connection to a model file, as a feature database: the classes in class-id order
// (the registry table keeps that order), then the journal tables.
class ModelConnection : public fdo::Database {
public:
    // The table that keeps class names, types and ids; not a class itself.
    static constexpr const wchar_t* RegistryTable = L"svdata_classes";

    ModelConnection() = default;
    ~ModelConnection() override;

    // connection: the model file's path.
    bool Connect(const wchar_t* connection, const wchar_t* provider, const wchar_t* configuration,
                 bool readOnly, bool loadSchema) override;
    void Disconnect() override;
    // Schemas change only through the model's own creation.
    bool SetSchema(const fdo::DatabaseDef& def) override;
    fdo::Table* DuplicateTable(fdo::Table* table) override;
    void DestroyTable(fdo::Table* table) override;

    sqlite3* Handle() const { return m_db; }
    bool LoadSchema();

    // Creates the tables of a template in a new file, with their R*Trees, geometry
    // registration, coordinate system and journals. Names are checked and quoted.
    static bool CreateTables(sqlite3* db, const SchemaInfo& schema, const std::wstring& wkt,
                             std::wstring* error);
    // Creates the journal table and triggers of every class that lacks them.
    static void InstallMissingJournals(sqlite3* db);
    // Notes each class's tag where the feature provider reads it (the description of the
    // identity column), so that the pooled feature database tags its tables as Schema() does.
    static void InstallClassTags(sqlite3* db);

private:
    sqlite3* m_db = nullptr;
};

} // namespace orv
