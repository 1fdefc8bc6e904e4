#pragma once

// Pieces of FDO connections held in memory, for tests of code that talks to a provider:
// spatial contexts, a schema description, capabilities, provider information, and a
// connection that is always open. Test programs using them link the FDO layer.

#include "Fdo/FdoCommands.h"
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoPtr.h"
#include "Fdo/FdoReaders.h"
#include "Fdo/FdoSchema.h"

#include <string>
#include <utility>
#include <vector>

namespace svtest {

struct FakeSpatialContext {
    std::wstring name, description, coordSys, wkt;
};

// Reads the contexts in order; the first one is the active one.
class FakeSpatialContextReader : public FdoISpatialContextReader {
public:
    explicit FakeSpatialContextReader(std::vector<FakeSpatialContext> items)
        : m_items(std::move(items)) {}
    FdoString* GetName() override { return m_items[m_at].name.c_str(); }
    FdoString* GetDescription() override { return m_items[m_at].description.c_str(); }
    FdoString* GetCoordinateSystem() override { return m_items[m_at].coordSys.c_str(); }
    FdoString* GetCoordinateSystemWkt() override { return m_items[m_at].wkt.c_str(); }
    FdoSpatialContextExtentType GetExtentType() override {
        return FdoSpatialContextExtentType_Dynamic;
    }
    FdoByteArray* GetExtent() override { return nullptr; }
    double GetXYTolerance() override { return 0.001; }
    double GetZTolerance() override { return 0.001; }
    bool IsActive() override { return m_at == 0; }
    bool ReadNext() override { return ++m_at < m_items.size(); }

private:
    std::vector<FakeSpatialContext> m_items;
    size_t m_at = static_cast<size_t>(-1);
};

// Lists the contexts of its connection as they are when it runs. Lives within the life of
// the connection, which holds the list.
class FakeGetSpatialContexts : public FdoIGetSpatialContexts {
public:
    FakeGetSpatialContexts(FdoIConnection* connection,
                           const std::vector<FakeSpatialContext>& contexts)
        : m_connection(connection), m_contexts(contexts) {}
    FdoIConnection* GetConnection() override { return FdoSafeAddRef(m_connection); }
    bool GetActiveOnly() override { return m_active; }
    void SetActiveOnly(bool v) override { m_active = v; }
    FdoISpatialContextReader* Execute() override {
        return new FakeSpatialContextReader(m_contexts);
    }

private:
    FdoIConnection* m_connection;
    const std::vector<FakeSpatialContext>& m_contexts;
    bool m_active = true;
};

// Describes every schema it was given, whatever schema name is asked for.
class FakeDescribeSchema : public FdoIDescribeSchema {
public:
    FakeDescribeSchema(FdoIConnection* connection, FdoFeatureSchemaCollection* schemas)
        : m_connection(connection), m_schemas(FdoSafeAddRef(schemas)) {}
    FdoIConnection* GetConnection() override { return FdoSafeAddRef(m_connection); }
    FdoString* GetSchemaName() override { return m_name.c_str(); }
    void SetSchemaName(FdoString* v) override { m_name = v ? v : L""; }
    FdoFeatureSchemaCollection* Execute() override { return m_schemas.AddRefPtr(); }

private:
    FdoIConnection* m_connection;
    FdoPtr<FdoFeatureSchemaCollection> m_schemas;
    std::wstring m_name;
};

// The commands given, and none of the optional select features.
class FakeCapabilities : public FdoICommandCapabilities {
public:
    explicit FakeCapabilities(std::vector<FdoInt32> commands) : m_commands(std::move(commands)) {}
    FdoInt32* GetCommands(FdoInt32& size) override {
        size = static_cast<FdoInt32>(m_commands.size());
        return m_commands.data();
    }
    bool SupportsParameters() override { return false; }
    bool SupportsTimeout() override { return false; }
    bool SupportsSelectExpressions() override { return false; }
    bool SupportsSelectFunctions() override { return false; }
    bool SupportsSelectDistinct() override { return false; }
    bool SupportsSelectOrdering() override { return false; }
    bool SupportsSelectGrouping() override { return false; }

private:
    std::vector<FdoInt32> m_commands;
};

class FakeConnectionInfo : public FdoIConnectionInfo {
public:
    FakeConnectionInfo(std::wstring name, std::wstring displayName, std::wstring version)
        : m_name(std::move(name)), m_displayName(std::move(displayName)),
          m_version(std::move(version)) {}
    FdoString* GetProviderName() override { return m_name.c_str(); }
    FdoString* GetProviderDisplayName() override { return m_displayName.c_str(); }
    FdoString* GetProviderDescription() override { return L""; }
    FdoString* GetProviderVersion() override { return m_version.c_str(); }
    FdoString* GetFeatureDataObjectsVersion() override { return m_version.c_str(); }
    FdoIDataStorePropertyDictionary* GetConnectionProperties() override { return nullptr; }

private:
    std::wstring m_name, m_displayName, m_version;
};

// A connection that is open from the start and stays open; the connection string it reports
// is `connectionString`. Derived fakes say what it can do and make its commands.
class FakeConnectionBase : public FdoIConnection {
public:
    FdoString* GetConnectionString() override { return connectionString.c_str(); }
    void SetConnectionString(FdoString*) override {}
    FdoConnectionState GetConnectionState() override { return FdoConnectionState_Open; }
    FdoInt32 GetConnectionTimeout() override { return 0; }
    void SetConnectionTimeout(FdoInt32) override {}
    FdoConnectionState Open() override { return FdoConnectionState_Open; }
    void Close() override {}
    void SetConfiguration(FdoIoStream*) override {}

    std::wstring connectionString;
};

} // namespace svtest
