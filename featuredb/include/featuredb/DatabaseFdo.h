#pragma once

#include "featuredb/CoordSys.h"
#include "featuredb/Database.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/FeatureDbExport.h"
#include "featuredb/TableDef.h"

class FdoIConnection;
class FdoFeatureSchema;
class FdoClassDefinition;

namespace fdo {

// A database over one FDO connection: one TableFdo per feature class.
class FEATUREDB_EXPORT DatabaseFdo : public Database {
public:
    DatabaseFdo() = default;
    ~DatabaseFdo() override;

    // Without `provider`, `connection` is a file path whose extension picks
    // the provider. `readOnly` is not used by this back end.
    bool Connect(const wchar_t* connection, const wchar_t* provider, const wchar_t* configuration,
                 bool readOnly, bool loadSchema) override;
    // Adopts an open connection (it is not closed on disconnect).
    bool Connect(FdoIConnection* connection);
    void Disconnect() override;
    // Creates the spatial contexts the definition needs and applies it; table
    // pointers taken before are invalid afterwards. A class name holding '.'
    // or ':' (which separate scopes and the schema in a qualified name) is
    // refused before anything is applied. False, with a line on
    // standard error, when the apply fails, or when it succeeded but the schema
    // cannot be read back (this object then has no tables).
    bool SetSchema(const DatabaseDef& def) override;
    Table* DuplicateTable(Table* table) override;
    void DestroyTable(Table* table) override;

    // The connection with a reference for the caller, or null.
    FdoIConnection* FdoConnection();
    bool MustAccessByName() const;

    // Creates a new, empty data store file.
    static bool Create(const wchar_t* file, const wchar_t* provider);

private:
    bool InitSchema();
    bool SetCoordSys(const DatabaseDef& def);

    FdoIConnection* m_connection = nullptr;
    bool m_close = false;
};

FEATUREDB_EXPORT void SchemaToDbDef(DatabaseDef& def, FdoFeatureSchema* schema,
                                    const CoordSys* coordSystems, int count);
// A new class definition (one reference for the caller).
FEATUREDB_EXPORT FdoClassDefinition* TableDefToFdoClass(const TableDef& def);
FEATUREDB_EXPORT void ClassToTableDef(const wchar_t* schemaName, TableDef& def,
                                      FdoClassDefinition* classDef, const CoordSys* coordSystems,
                                      int count);

} // namespace fdo
