#pragma once
// The commands that read or change the file's schema and spatial contexts, and the one that
// creates a new file.
#include "SqliteCommandSupport.h"

#include "Fdo/FdoCommands.h"
#include "Fdo/FdoPtr.h"

namespace sqlite_provider {

class DescribeSchemaCommand : public provider_support::DescribeSchemaCommandBase<Connection> {
public:
    using DescribeSchemaCommandBase::DescribeSchemaCommandBase;
    FdoFeatureSchemaCollection* Execute() override;

protected:
    ~DescribeSchemaCommand() override = default;
};

class ApplySchemaCommand : public Command<FdoIApplySchema> {
public:
    using Command::Command;
    FdoFeatureSchema* GetFeatureSchema() override { return m_schema.AddRefPtr(); }
    void SetFeatureSchema(FdoFeatureSchema* value) override { m_schema = FdoSafeAddRef(value); }
    void SetIgnoreStates(bool value) override { m_ignore = value; }
    bool GetIgnoreStates() override { return m_ignore; }
    void Execute() override;

protected:
    ~ApplySchemaCommand() override = default;

private:
    FdoPtr<FdoFeatureSchema> m_schema;
    bool m_ignore = false;
};

class CreateSpatialContextCommand : public Command<FdoICreateSpatialContext> {
public:
    using Command::Command;
    FdoString* GetName() override { return m_sc.name.c_str(); }
    void SetName(FdoString* v) override { m_sc.name = v ? v : L""; }
    FdoString* GetDescription() override { return m_sc.description.c_str(); }
    void SetDescription(FdoString* v) override { m_sc.description = v ? v : L""; }
    FdoString* GetCoordinateSystem() override { return m_sc.coordSys.c_str(); }
    void SetCoordinateSystem(FdoString* v) override { m_sc.coordSys = v ? v : L""; }
    FdoString* GetCoordinateSystemWkt() override { return m_sc.wkt.c_str(); }
    void SetCoordinateSystemWkt(FdoString* v) override { m_sc.wkt = v ? v : L""; }
    FdoSpatialContextExtentType GetExtentType() override { return m_sc.extentType; }
    void SetExtentType(FdoSpatialContextExtentType v) override { m_sc.extentType = v; }
    FdoByteArray* GetExtent() override;
    void SetExtent(FdoByteArray* v) override;
    double GetXYTolerance() override { return m_sc.xyTolerance; }
    void SetXYTolerance(double v) override { m_sc.xyTolerance = v; }
    double GetZTolerance() override { return m_sc.zTolerance; }
    void SetZTolerance(double v) override { m_sc.zTolerance = v; }
    bool GetUpdateExisting() override { return m_update; }
    void SetUpdateExisting(bool v) override { m_update = v; }
    void Execute() override;

protected:
    ~CreateSpatialContextCommand() override = default;

private:
    SpatialContextInfo m_sc;
    bool m_update = false;
};

class CreateDataStoreCommand : public Command<FdoICreateDataStore> {
public:
    explicit CreateDataStoreCommand(Connection* c);
    FdoIDataStorePropertyDictionary* GetDataStoreProperties() override;
    void Execute() override;

protected:
    ~CreateDataStoreCommand() override = default;

private:
    FdoPtr<PropertyDictionary> m_properties;
};

} // namespace sqlite_provider
