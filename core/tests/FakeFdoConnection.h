/*
 * Lets tests run code that reads schemas and spatial contexts without a real data source. A test
 * fills the public members of the connection, and CreateCommand passes them to a new command
 * object on each request. Whether mappings is set steers two answers together: the capabilities
 * list the mapping command, and CreateCommand builds it, only when it is not null.
 */
#pragma once
// An FDO connection held in memory: it describes the schemas it was given and
// lists the spatial contexts it was given; every other command is refused.
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoPhysicalSchemaMapping.h"
#include "Fdo/FdoPtr.h"

#include "svtest/FakeFdo.h"

#include <string>
#include <vector>

namespace svtest {

class FakeDescribeSchemaMapping : public FdoIDescribeSchemaMapping {
public:
    FakeDescribeSchemaMapping(FdoIConnection* connection,
                              FdoPhysicalSchemaMappingCollection* mappings)
        : m_connection(connection), m_mappings(FdoSafeAddRef(mappings)) {}
    // Hands out an added reference, which the caller has to release; Execute does the same.
    FdoIConnection* GetConnection() override { return FdoSafeAddRef(m_connection); }
    FdoString* GetSchemaName() override { return m_name.c_str(); }
    void SetSchemaName(FdoString* v) override { m_name = v ? v : L""; }
    bool GetIncludeDefaults() override { return m_defaults; }
    void SetIncludeDefaults(bool v) override { m_defaults = v; }
    FdoPhysicalSchemaMappingCollection* Execute() override { return m_mappings.AddRefPtr(); }

private:
    // Held without a reference, so the connection must outlive the command.
    FdoIConnection* m_connection;
    FdoPtr<FdoPhysicalSchemaMappingCollection> m_mappings;
    std::wstring m_name;
    bool m_defaults = false;
};

class FakeConnection : public FakeConnectionBase {
public:
    static FakeConnection* Create() { return new FakeConnection(); }

    std::vector<FakeSpatialContext> contexts;
    FdoPtr<FdoFeatureSchemaCollection> schemas = FdoFeatureSchemaCollection::Create(nullptr);
    /// Null: the connection has no DescribeSchemaMapping command.
    FdoPtr<FdoPhysicalSchemaMappingCollection> mappings;
    // Counts commands created, not executed, so a test can tell how often a description was asked
    // for.
    int describeCalls = 0;

    FdoICommandCapabilities* GetCommandCapabilities() override {
        std::vector<FdoInt32> commands{FdoCommandType_DescribeSchema,
                                       FdoCommandType_GetSpatialContexts};
        if (mappings)
            commands.push_back(FdoCommandType_DescribeSchemaMapping);
        return new FakeCapabilities(commands);
    }
    FdoIConnectionInfo* GetConnectionInfo() override {
        return new FakeConnectionInfo(L"OSGeo.ODBC.3.x", L"ODBC", L"3.0");
    }
    FdoICommand* CreateCommand(FdoInt32 type) override {
        switch (type) {
        case FdoCommandType_GetSpatialContexts:
            return new FakeGetSpatialContexts(this, contexts);
        case FdoCommandType_DescribeSchema:
            ++describeCalls;
            return new FakeDescribeSchema(this, schemas);
        case FdoCommandType_DescribeSchemaMapping:
            if (mappings)
                return new FakeDescribeSchemaMapping(this, mappings);
            // Without mappings this goes on to the throw below, like a type the switch does not
            // name.
            break;
        default:
            break;
        }
        // Thrown as a pointer, as is usual in FDO, so a handler catches the pointer type and
        // releases it.
        throw FdoCommandException::Create(L"Command not supported.");
    }

protected:
    FakeConnection() = default;
};

} // namespace svtest
