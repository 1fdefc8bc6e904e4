#pragma once

#include "featuredb/DatabaseDef.h"

#include <string>
#include <vector>

namespace fdo {
class Database;
class DatabaseFdo;
} // namespace fdo

namespace orv {

class SchemaInfo;
struct ModelCoordSys;

// One class as the class registry lists it; the registry's order is the class-id order.
struct RegisteredClass {
    std::wstring name;
    int tag = 0;
};

// The model file on the feature database layer over the "OSGeo.SQLite" provider: the tables
// are the provider's own (geometry registration, spatial context, R*Trees, metadata); this
// library adds the class registry, the change journals and the city record.
class ModelStore {
public:
    static constexpr const wchar_t* Provider = L"OSGeo.SQLite";
    // The class registry: class_id (its order), name, tag. Not a class itself.
    static constexpr const wchar_t* RegistryTable = L"svdata_classes";

    // Empty when the path cannot be written into a connection string.
    static std::wstring ConnectionString(const std::wstring& path);
    // A connection of its own, outside the pool, with the schema loaded.
    static bool Connect(fdo::DatabaseFdo& db, const std::wstring& path);
    // A new model file (which must not exist) with the tables of `schema`, the journals, the
    // registry and the city record (id 1).
    static bool Create(const std::wstring& path, const SchemaInfo& schema, const ModelCoordSys& cs,
                       const std::wstring& cityName, std::wstring& error);
    // False when the database has no registry. An empty registry is rebuilt from the tables.
    static bool ReadRegistry(fdo::Database& db, std::vector<RegisteredClass>& classes);
    // The classes in the order the provider lists their tables, written into the registry.
    static void RebuildRegistry(fdo::Database& db, std::vector<RegisteredClass>& classes);
    // The journal table of `table` and its three triggers, and the modification stamps of a
    // table with that column. `whereMissing` keeps those that
    // exist (the statements then change nothing and need no write lock).
    // `installed` (may be null) is set when anything was missing and made.
    static bool InstallJournal(fdo::Database& db, const std::wstring& table, bool whereMissing,
                               std::wstring* error, bool* installed = nullptr);
    // Schema() of a model: the registered classes in class-id order with their tags (a class
    // whose table is gone keeps its place, without columns), then the journal tables.
    static void BuildSchema(const fdo::DatabaseDef& tables,
                            const std::vector<RegisteredClass>& classes, fdo::DatabaseDef& out);
    // Notes the class tags of the registry where the provider reads them (the identity's
    // description) for the classes whose tables lost them; false when that fails.
    static bool NoteClassTags(fdo::DatabaseFdo& db, const std::vector<RegisteredClass>& classes);
    // Names no template class may take: journals, the registry and the provider's own tables.
    static bool IsReservedName(const std::wstring& name);
    // Runs statements through the connection's SQL command.
    static bool RunSql(fdo::Database& db, const std::string& utf8, std::wstring* error);
};

} // namespace orv
