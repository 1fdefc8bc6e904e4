#include "featuredb/DatabaseFdo.h"

#include "Diagnostics.h"
#include "NumberText.h"
#include "featuredb/DbPool.h"
#include "featuredb/FdoProviders.h"
#include "featuredb/TableFdo.h"
#include "featuredb/Utf8.h"

#include "Fdo/Fdo.h"
#include "Fdo/FdoCaught.h"
#include "Fdo/FdoConnectionString.h"
#include "Fdo/FdoIConnection.h"

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

namespace fdo {

namespace {

const wchar_t kSqliteProvider[] = L"OSGeo.SQLite";

std::string Utf8(const wchar_t* text) {
    return ToUtf8(text ? text : L"");
}

// Connection strings may carry passwords: they are printed masked only.
std::string Masked(const std::wstring& connection) {
    return Utf8(detail::MaskConnectionString(connection.c_str()).c_str());
}

void ReportConnectionFailure(const wchar_t* message, const std::wstring& connection) {
    // A provider's message may repeat what it was given.
    const std::wstring scrubbed =
        FdoConnectionString::Scrub(message ? message : L"", connection.c_str());
    std::fprintf(stderr, "FDO connection failure: %s, ConnStr: %s\n",
                 Utf8(scrubbed.c_str()).c_str(), Masked(connection).c_str());
    detail::SetConnectionFailure(scrubbed);
}

bool EqualsNoCase(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b)
        if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b)))
            return false;
    return *a == *b;
}

Value DefaultValue(FdoDataType type, const wchar_t* text) {
    if (!text || !*text)
        return Value();
    switch (type) {
    case FdoDataType_Boolean:
        return Value(EqualsNoCase(text, L"true"));
    case FdoDataType_DateTime:
    case FdoDataType_String:
        return Value(text);
    case FdoDataType_Decimal:
    case FdoDataType_Double:
    case FdoDataType_Single:
        // In the C locale whatever LC_NUMERIC the program runs with.
        return Value(detail::ParseLeadingReal(text));
    case FdoDataType_Byte:
    case FdoDataType_Int16:
    case FdoDataType_Int32:
    case FdoDataType_Int64:
        return Value(static_cast<std::int64_t>(std::wcstoll(text, nullptr, 10)));
    default:
        return Value();
    }
}

const CoordSys* FindCoordSys(const CoordSys* coordSystems, int count, const wchar_t* name) {
    for (int i = 0; coordSystems && i < count; ++i)
        if (std::wcscmp(coordSystems[i].Name(), name ? name : L"") == 0)
            return &coordSystems[i];
    return nullptr;
}

Database* MakeDatabaseFdo() {
    return new DatabaseFdo();
}

// The pool tries this back end before OGR from the moment the library loads.
const bool kRegistered = (DbPool::SetFdoBackEnd(&MakeDatabaseFdo), true);

} // namespace

void ClassToTableDef(const wchar_t* schemaName, TableDef& def, FdoClassDefinition* classDef,
                     const CoordSys* coordSystems, int count) {
    std::wstring idName;
    std::wstring geomName;
    bool hasId = false;
    bool hasGeom = false;
    int tag = 0;
    FdoPtr<FdoDataPropertyDefinitionCollection> identity = classDef->GetIdentityProperties();
    if (identity && identity->GetCount() > 0) {
        FdoPtr<FdoDataPropertyDefinition> id = identity->GetItem(0);
        idName = id->GetName();
        hasId = true;
        if (const wchar_t* description = id->GetDescription())
            tag = static_cast<int>(std::wcstol(description, nullptr, 10));
    }
    if (classDef->GetClassType() == FdoClassType_FeatureClass) {
        FdoPtr<FdoGeometricPropertyDefinition> geometry =
            static_cast<FdoFeatureClass*>(classDef)->GetGeometryProperty();
        if (geometry) {
            geomName = geometry->GetName();
            hasGeom = true;
        }
    }
    FdoPtr<FdoPropertyDefinitionCollection> properties = classDef->GetProperties();
    const int n = properties ? properties->GetCount() : 0;
    std::vector<ColumnDef> columns(static_cast<size_t>(n));
    int idIndex = -1;
    int geomIndex = -1;
    for (int i = 0; i < n; ++i) {
        FdoPtr<FdoPropertyDefinition> property = properties->GetItem(i);
        ColumnDef& column = columns[static_cast<size_t>(i)];
        if (property->GetPropertyType() == FdoPropertyType_DataProperty) {
            auto* data = static_cast<FdoDataPropertyDefinition*>(property.Get());
            column.Initialize(data->GetName(),
                              static_cast<ColumnDef::DataType>(data->GetDataType()), 0,
                              DefaultValue(data->GetDataType(), data->GetDefaultValue()), nullptr);
            if (idIndex < 0 && hasId && idName == data->GetName())
                idIndex = i;
        } else if (property->GetPropertyType() == FdoPropertyType_GeometricProperty) {
            auto* geometry = static_cast<FdoGeometricPropertyDefinition*>(property.Get());
            column.Initialize(
                geometry->GetName(), ColumnDef::Geometry, geometry->GetGeometryTypes(), Value(),
                FindCoordSys(coordSystems, count, geometry->GetSpatialContextAssociation()));
            if (geomIndex < 0 && hasGeom && geomName == geometry->GetName())
                geomIndex = i;
        }
    }
    def.Initialize(schemaName, classDef->GetName(), columns.data(), n, idIndex, geomIndex, tag);
}

void SchemaToDbDef(DatabaseDef& def, FdoFeatureSchema* schema, const CoordSys* coordSystems,
                   int count) {
    FdoPtr<FdoClassCollection> classes = schema->GetClasses();
    const int n = classes ? classes->GetCount() : 0;
    TableDef* tables = new TableDef[static_cast<size_t>(n)];
    for (int i = 0; i < n; ++i) {
        FdoPtr<FdoClassDefinition> classDef = classes->GetItem(i);
        ClassToTableDef(schema->GetName(), tables[i], classDef, coordSystems, count);
    }
    def.Initialize(schema->GetName(), tables, n);
}

FdoClassDefinition* TableDefToFdoClass(const TableDef& def) {
    FdoPtr<FdoClassDefinition> result;
    if (def.HasGeom())
        result = FdoFeatureClass::Create(def.Name(), nullptr);
    else
        result = FdoClass::Create(def.Name(), nullptr);
    FdoPtr<FdoPropertyDefinitionCollection> properties = result->GetProperties();
    FdoPtr<FdoDataPropertyDefinitionCollection> identity = result->GetIdentityProperties();
    for (int i = 0; i < def.ColumnCount(); ++i) {
        const ColumnDef& column = def[i];
        if (column.Type() == ColumnDef::Geometry) {
            FdoPtr<FdoGeometricPropertyDefinition> geometry =
                FdoGeometricPropertyDefinition::Create(column.Name(), nullptr);
            if (column.SRS())
                geometry->SetSpatialContextAssociation(column.SRS()->Name());
            geometry->SetGeometryTypes(column.GeomTypes());
            properties->Add(geometry);
            if (i == def.IndexOfGeom())
                static_cast<FdoFeatureClass*>(result.Get())->SetGeometryProperty(geometry);
        } else {
            FdoPtr<FdoDataPropertyDefinition> data =
                FdoDataPropertyDefinition::Create(column.Name(), nullptr);
            data->SetDataType(static_cast<FdoDataType>(column.Type()));
            const Value& defaultValue = column.DefaultValue();
            if (defaultValue.IsValid() && !defaultValue.IsNull())
                data->SetDefaultValue(defaultValue.AsString());
            properties->Add(data);
            if (i == def.IndexOfID()) {
                if (def.Tag() != 0)
                    data->SetDescription(std::to_wstring(def.Tag()).c_str());
                data->SetIsAutoGenerated(true);
                data->SetNullable(false);
                identity->Add(data);
            }
        }
    }
    return result.Detach();
}

DatabaseFdo::~DatabaseFdo() {
    Disconnect();
}

bool DatabaseFdo::Connect(const wchar_t* connection, const wchar_t* provider,
                          const wchar_t* configuration, bool /*readOnly*/, bool loadSchema) {
    Disconnect();
    std::wstring providerName;
    std::wstring connectionString;
    if (provider && *provider) {
        providerName = provider;
        connectionString = connection ? connection : L"";
    } else {
        const wchar_t* found = ProviderForFile(connection);
        if (!found)
            return false;
        providerName = found;
        connectionString = MakeConnectionString(found, connection);
        if (connectionString.empty())
            return false;
    }
    bool ok = true;
    try {
        m_connection =
            OpenFdoConnection(connectionString.c_str(), providerName.c_str(), configuration, true);
        if (!m_connection) {
            detail::SetConnectionFailure(L"The provider " + providerName + L" is not installed.");
            return false;
        }
        m_close = true;
        const wchar_t* reported = m_connection->GetConnectionString();
        m_connectionString = reported ? reported : L"";
        FdoPtr<FdoIConnectionInfo> info = m_connection->GetConnectionInfo();
        const wchar_t* name = info ? info->GetProviderName() : nullptr;
        m_providerName = name ? name : providerName;
        if (loadSchema && !InitSchema()) {
            std::fprintf(stderr,
                         "FDO connection failure: schema initialization failed, ConnStr: %s\n",
                         Masked(m_connectionString).c_str());
            ok = false;
        }
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ReportConnectionFailure(e->GetExceptionMessage(), connectionString);
        // Whatever was opened before the failure is not kept half-connected.
        Disconnect();
        return false;
    }
    return ok;
}

bool DatabaseFdo::Connect(FdoIConnection* connection) {
    Disconnect();
    if (!connection)
        return false;
    m_connection = FdoSafeAddRef(connection);
    m_close = false;
    try {
        const wchar_t* reported = m_connection->GetConnectionString();
        m_connectionString = reported ? reported : L"";
        FdoPtr<FdoIConnectionInfo> info = m_connection->GetConnectionInfo();
        const wchar_t* name = info ? info->GetProviderName() : nullptr;
        m_providerName = name ? name : L"";
        InitSchema();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ReportConnectionFailure(e->GetExceptionMessage(), m_connectionString);
    }
    return true;
}

void DatabaseFdo::Disconnect() {
    ClearSchema();
    if (m_connection && m_close) {
        try {
            m_connection->Close();
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            detail::ReportError(e->GetExceptionMessage());
        }
    }
    FDO_SAFE_RELEASE(m_connection);
    m_close = false;
}

bool DatabaseFdo::MustAccessByName() const {
    return m_providerName != kSqliteProvider;
}

FdoIConnection* DatabaseFdo::FdoConnection() {
    return FdoSafeAddRef(m_connection);
}

Table* DatabaseFdo::DuplicateTable(Table* table) {
    if (!table || !m_connection)
        return nullptr;
    return new TableFdo(m_connection, table->Def(), MustAccessByName());
}

void DatabaseFdo::DestroyTable(Table* table) {
    delete table;
}

bool DatabaseFdo::InitSchema() {
    std::vector<CoordSys> coordSystems;
    {
        FdoPtr<FdoIGetSpatialContexts> command = FdoCreateCommandAs<FdoIGetSpatialContexts>(
            m_connection, FdoCommandType_GetSpatialContexts);
        FdoPtr<FdoISpatialContextReader> reader = command->Execute();
        while (reader && reader->ReadNext())
            coordSystems.emplace_back(reader->GetName(), reader->GetCoordinateSystem(),
                                      reader->GetCoordinateSystemWkt());
    }
    FdoPtr<FdoFeatureSchemaCollection> schemas;
    try {
        FdoPtr<FdoIDescribeSchema> command =
            FdoCreateCommandAs<FdoIDescribeSchema>(m_connection, FdoCommandType_DescribeSchema);
        schemas = command->Execute();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        return false;
    }
    if (!schemas)
        return false;
    const bool sqlite = m_providerName == kSqliteProvider;
    const CoordSys* cs = coordSystems.empty() ? nullptr : coordSystems.data();
    const int csCount = static_cast<int>(coordSystems.size());
    std::wstring name;
    if (schemas->GetCount() == 1) {
        FdoPtr<FdoFeatureSchema> only = schemas->GetItem(0);
        name = only->GetName();
    }
    std::vector<TableDef> defs;
    for (FdoInt32 s = 0; s < schemas->GetCount(); ++s) {
        FdoPtr<FdoFeatureSchema> schema = schemas->GetItem(s);
        FdoPtr<FdoClassCollection> classes = schema->GetClasses();
        for (FdoInt32 c = 0; c < classes->GetCount(); ++c) {
            FdoPtr<FdoClassDefinition> classDef = classes->GetItem(c);
            TableDef def;
            if (!sqlite) {
                ClassToTableDef(schema->GetName(), def, classDef, cs, csCount);
                defs.push_back(def);
                continue;
            }
            // The SQLite provider describes a class fully only through a reader.
            try {
                FdoPtr<FdoISelect> select =
                    FdoCreateCommandAs<FdoISelect>(m_connection, FdoCommandType_Select);
                const std::wstring qualified =
                    std::wstring(schema->GetName()) + L":" + classDef->GetName();
                select->SetFeatureClassName(qualified.c_str());
                FdoPtr<FdoIFeatureReader> reader = select->Execute();
                FdoPtr<FdoClassDefinition> readerClass = reader->GetClassDefinition();
                ClassToTableDef(schema->GetName(), def, readerClass, cs, csCount);
                reader->Close();
                defs.push_back(def);
            } catch (FdoException* e) {
                const FdoCaught caught(e);
                std::fprintf(stderr, "Can't query db object: %s, ConnStr: %s\n",
                             Utf8(classDef->GetName()).c_str(), Masked(m_connectionString).c_str());
            }
        }
    }
    TableDef* tables = new TableDef[defs.size()];
    for (size_t i = 0; i < defs.size(); ++i)
        tables[i] = defs[i];
    m_def = new DatabaseDef();
    m_def->Initialize(name.c_str(), tables, static_cast<int>(defs.size()));
    const bool byName = MustAccessByName();
    for (int i = 0; i < m_def->Count(); ++i)
        m_tables.push_back(new TableFdo(m_connection, &(*m_def)[i], byName));
    return true;
}

bool DatabaseFdo::SetCoordSys(const DatabaseDef& def) {
    std::map<std::wstring, const CoordSys*> byName;
    for (int i = 0; i < def.Count(); ++i) {
        const TableDef& table = def[i];
        if (table.HasGeom() && table.Geom().SRS())
            byName[table.Geom().SRS()->Name()] = table.Geom().SRS();
    }
    try {
        for (const auto& entry : byName) {
            FdoPtr<FdoICreateSpatialContext> command = FdoCreateCommandAs<FdoICreateSpatialContext>(
                m_connection, FdoCommandType_CreateSpatialContext);
            command->SetName(entry.second->Name());
            command->SetCoordinateSystem(entry.second->Code());
            command->SetCoordinateSystemWkt(entry.second->Wkt());
            command->Execute();
        }
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        std::fprintf(stderr, "Failed to create spatial context, because: %s\n",
                     Utf8(e->GetExceptionMessage()).c_str());
        return false;
    }
    return true;
}

bool DatabaseFdo::SetSchema(const DatabaseDef& def) {
    if (!m_connection) {
        detail::ReportError(L"not connected");
        return false;
    }
    // Tables are addressed as "Schema:Class", and a '.' in an identifier separates scopes: a
    // class so named could be made but never found again.
    for (int i = 0; i < def.Count(); ++i) {
        const std::wstring name = def[i].Name();
        const size_t bad = name.find_first_of(L".:");
        if (name.empty() || bad != std::wstring::npos) {
            const std::wstring why = name.empty()
                                         ? std::wstring(L"a class has no name")
                                         : L"the class name '" + name + L"' holds '" + name[bad] +
                                               L"', which is not allowed in a class name";
            std::fprintf(stderr, "Failed to apply schema, because: %s\n",
                         Utf8(why.c_str()).c_str());
            return false;
        }
    }
    SetCoordSys(def);
    try {
        FdoPtr<FdoFeatureSchema> schema = FdoFeatureSchema::Create(def.Name(), nullptr);
        FdoPtr<FdoClassCollection> classes = schema->GetClasses();
        for (int i = 0; i < def.Count(); ++i) {
            FdoPtr<FdoClassDefinition> classDef = TableDefToFdoClass(def[i]);
            classes->Add(classDef);
        }
        FdoPtr<FdoIApplySchema> command =
            FdoCreateCommandAs<FdoIApplySchema>(m_connection, FdoCommandType_ApplySchema);
        command->SetFeatureSchema(schema);
        command->SetIgnoreStates(true);
        command->Execute();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        std::fprintf(stderr, "Failed to apply schema, because: %s\n",
                     Utf8(e->GetExceptionMessage()).c_str());
        return false;
    }
    // The schema is in the data store now; a failure from here on is one of reading it back,
    // and leaves this object without tables rather than with the old ones.
    ClearSchema();
    try {
        if (!InitSchema()) {
            std::fprintf(stderr, "The schema was applied, but reading it back failed\n");
            return false;
        }
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ClearSchema();
        std::fprintf(stderr, "The schema was applied, but reading it back failed, because: %s\n",
                     Utf8(e->GetExceptionMessage()).c_str());
        return false;
    }
    return true;
}

bool DatabaseFdo::Create(const wchar_t* file, const wchar_t* provider) {
    const wchar_t* name = provider && *provider ? provider : ProviderForFile(file);
    if (!name)
        return false;
    const std::wstring connectionString = MakeConnectionString(name, file);
    if (connectionString.empty())
        return false;
    try {
        FdoPtr<FdoIConnection> connection = CreateFdoConnection(name);
        if (!connection)
            return false;
        connection->SetConnectionString(connectionString.c_str());
        FdoPtr<FdoICreateDataStore> command =
            FdoCreateCommandAs<FdoICreateDataStore>(connection, FdoCommandType_CreateDataStore);
        FdoPtr<FdoIDataStorePropertyDictionary> properties = command->GetDataStoreProperties();
        properties->SetProperty(L"File", file);
        properties->SetProperty(L"UseFdoMetadata", L"TRUE");
        command->Execute();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        std::fprintf(stderr, "Failed to create database, because: %s\n",
                     Utf8(e->GetExceptionMessage()).c_str());
        return false;
    }
    return true;
}

} // namespace fdo
