#pragma once
// An FDO connection held in memory: it describes the schemas it was given and
// lists the spatial contexts it was given; every other command is refused.
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoPhysicalSchemaMapping.h"
#include "Fdo/FdoPtr.h"

#include <string>
#include <vector>

namespace svtest {

struct FakeSpatialContext {
    std::wstring name, description, coordSys, wkt;
};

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

class FakeConnection;

class FakeGetSpatialContexts : public FdoIGetSpatialContexts {
public:
    explicit FakeGetSpatialContexts(FakeConnection* c) : m_connection(c) {}
    FdoIConnection* GetConnection() override;
    bool GetActiveOnly() override { return m_active; }
    void SetActiveOnly(bool v) override { m_active = v; }
    FdoISpatialContextReader* Execute() override;

private:
    FakeConnection* m_connection;
    bool m_active = true;
};

class FakeDescribeSchema : public FdoIDescribeSchema {
public:
    explicit FakeDescribeSchema(FakeConnection* c) : m_connection(c) {}
    FdoIConnection* GetConnection() override;
    FdoString* GetSchemaName() override { return m_name.c_str(); }
    void SetSchemaName(FdoString* v) override { m_name = v ? v : L""; }
    FdoFeatureSchemaCollection* Execute() override;

private:
    FakeConnection* m_connection;
    std::wstring m_name;
};

class FakeDescribeSchemaMapping : public FdoIDescribeSchemaMapping {
public:
    explicit FakeDescribeSchemaMapping(FakeConnection* c) : m_connection(c) {}
    FdoIConnection* GetConnection() override;
    FdoString* GetSchemaName() override { return m_name.c_str(); }
    void SetSchemaName(FdoString* v) override { m_name = v ? v : L""; }
    bool GetIncludeDefaults() override { return m_defaults; }
    void SetIncludeDefaults(bool v) override { m_defaults = v; }
    FdoPhysicalSchemaMappingCollection* Execute() override;

private:
    FakeConnection* m_connection;
    std::wstring m_name;
    bool m_defaults = false;
};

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
    FdoString* GetProviderName() override { return L"OSGeo.ODBC.3.x"; }
    FdoString* GetProviderDisplayName() override { return L"ODBC"; }
    FdoString* GetProviderDescription() override { return L""; }
    FdoString* GetProviderVersion() override { return L"3.0"; }
    FdoString* GetFeatureDataObjectsVersion() override { return L"3.0"; }
    FdoIDataStorePropertyDictionary* GetConnectionProperties() override { return nullptr; }
};

class FakeConnection : public FdoIConnection {
public:
    static FakeConnection* Create() { return new FakeConnection(); }

    std::vector<FakeSpatialContext> contexts;
    FdoPtr<FdoFeatureSchemaCollection> schemas = FdoFeatureSchemaCollection::Create(nullptr);
    /// Null: the connection has no DescribeSchemaMapping command.
    FdoPtr<FdoPhysicalSchemaMappingCollection> mappings;
    int describeCalls = 0;

    FdoICommandCapabilities* GetCommandCapabilities() override {
        std::vector<FdoInt32> commands{FdoCommandType_DescribeSchema,
                                       FdoCommandType_GetSpatialContexts};
        if (mappings)
            commands.push_back(FdoCommandType_DescribeSchemaMapping);
        return new FakeCapabilities(commands);
    }
    FdoIConnectionInfo* GetConnectionInfo() override { return new FakeConnectionInfo(); }
    FdoString* GetConnectionString() override { return L""; }
    void SetConnectionString(FdoString*) override {}
    FdoConnectionState GetConnectionState() override { return FdoConnectionState_Open; }
    FdoInt32 GetConnectionTimeout() override { return 0; }
    void SetConnectionTimeout(FdoInt32) override {}
    FdoConnectionState Open() override { return FdoConnectionState_Open; }
    void Close() override {}
    FdoICommand* CreateCommand(FdoInt32 type) override {
        switch (type) {
        case FdoCommandType_GetSpatialContexts:
            return new FakeGetSpatialContexts(this);
        case FdoCommandType_DescribeSchema:
            ++describeCalls;
            return new FakeDescribeSchema(this);
        case FdoCommandType_DescribeSchemaMapping:
            if (mappings)
                return new FakeDescribeSchemaMapping(this);
            break;
        default:
            break;
        }
        throw FdoCommandException::Create(L"Command not supported.");
    }
    void SetConfiguration(FdoIoStream*) override {}

protected:
    FakeConnection() = default;
};

inline FdoIConnection* FakeGetSpatialContexts::GetConnection() {
    return FdoSafeAddRef(m_connection);
}
inline FdoISpatialContextReader* FakeGetSpatialContexts::Execute() {
    return new FakeSpatialContextReader(m_connection->contexts);
}
inline FdoIConnection* FakeDescribeSchema::GetConnection() {
    return FdoSafeAddRef(m_connection);
}
inline FdoFeatureSchemaCollection* FakeDescribeSchema::Execute() {
    return FdoSafeAddRef(m_connection->schemas.operator->());
}
inline FdoIConnection* FakeDescribeSchemaMapping::GetConnection() {
    return FdoSafeAddRef(m_connection);
}
inline FdoPhysicalSchemaMappingCollection* FakeDescribeSchemaMapping::Execute() {
    return FdoSafeAddRef(m_connection->mappings.operator->());
}

} // namespace svtest
