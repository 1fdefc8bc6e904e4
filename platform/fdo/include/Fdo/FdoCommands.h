#pragma once
// Commands a connection creates (FdoIConnection::CreateCommand).
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoIdentifier.h"
#include "Fdo/FdoPropertyValue.h"
#include "Fdo/FdoReaders.h"
#include "Fdo/FdoSchema.h"

class FdoIConnection;

/// Command types, numbered as FDO numbers them.
enum FdoCommandType {
    FdoCommandType_Select = 0,
    FdoCommandType_Insert = 1,
    FdoCommandType_Delete = 2,
    FdoCommandType_Update = 3,
    FdoCommandType_DescribeSchema = 4,
    FdoCommandType_DescribeSchemaMapping = 5,
    FdoCommandType_ApplySchema = 6,
    FdoCommandType_DestroySchema = 7,
    FdoCommandType_ActivateSpatialContext = 8,
    FdoCommandType_CreateSpatialContext = 9,
    FdoCommandType_DestroySpatialContext = 10,
    FdoCommandType_GetSpatialContexts = 11,
    FdoCommandType_CreateMeasureUnit = 12,
    FdoCommandType_DestroyMeasureUnit = 13,
    FdoCommandType_GetMeasureUnits = 14,
    FdoCommandType_SQLCommand = 15,
    FdoCommandType_SelectAggregates = 47,
    FdoCommandType_CreateDataStore = 48,
    FdoCommandType_DestroyDataStore = 49,
    FdoCommandType_ListDataStores = 50,
    FdoCommandType_GetSchemaNames = 51,
    FdoCommandType_GetClassNames = 52,
    FdoCommandType_ExtendedSelect = 53
};

enum FdoOrderingOption { FdoOrderingOption_Ascending = 0, FdoOrderingOption_Descending = 1 };

class FDOAPI_EXPORT FdoICommand : public FdoIDisposable {
public:
    /// The connection with a reference.
    virtual FdoIConnection* GetConnection() = 0;
    virtual FdoInt32 GetCommandTimeout() { return m_timeout; }
    virtual void SetCommandTimeout(FdoInt32 value) { m_timeout = value; }
    virtual void Prepare() {}
    virtual void Cancel() {}

private:
    FdoInt32 m_timeout = 0;
};

/// A command on the features of one class, narrowed by a filter.
class FDOAPI_EXPORT FdoIFeatureCommand : public FdoICommand {
public:
    virtual FdoIdentifier* GetFeatureClassName() = 0;
    virtual void SetFeatureClassName(FdoIdentifier* value) = 0;
    virtual void SetFeatureClassName(FdoString* value) = 0;
    virtual FdoFilter* GetFilter() = 0;
    virtual void SetFilter(FdoFilter* value) = 0;
    /// Parses the text; null or empty clears the filter.
    virtual void SetFilter(FdoString* value) = 0;
};

class FDOAPI_EXPORT FdoIBaseSelect : public FdoIFeatureCommand {
public:
    /// Properties to read (empty: all), with a reference.
    virtual FdoIdentifierCollection* GetPropertyNames() = 0;
    /// Properties to order by, with a reference.
    virtual FdoIdentifierCollection* GetOrdering() = 0;
    /// Direction of every ordering property without one of its own.
    virtual void SetOrderingOption(FdoOrderingOption option) = 0;
    virtual FdoOrderingOption GetOrderingOption() = 0;
};

class FDOAPI_EXPORT FdoISelect : public FdoIBaseSelect {
public:
    using FdoIBaseSelect::GetOrderingOption;
    using FdoIBaseSelect::SetOrderingOption;
    virtual FdoIFeatureReader* Execute() = 0;
};

class FDOAPI_EXPORT FdoIExtendedSelect : public FdoISelect {
public:
    using FdoISelect::GetOrderingOption;
    using FdoISelect::SetOrderingOption;
    /// Direction of one ordering property.
    virtual void SetOrderingOption(FdoString* propertyName, FdoOrderingOption option) = 0;
    virtual FdoOrderingOption GetOrderingOption(FdoString* propertyName) = 0;
    virtual void ClearOrderingOptions() = 0;
};

class FDOAPI_EXPORT FdoISelectAggregates : public FdoIBaseSelect {
public:
    virtual FdoIDataReader* Execute() = 0;
    virtual void SetDistinct(bool value) = 0;
    virtual bool GetDistinct() = 0;
};

class FDOAPI_EXPORT FdoIInsert : public FdoICommand {
public:
    virtual FdoIdentifier* GetFeatureClassName() = 0;
    virtual void SetFeatureClassName(FdoIdentifier* value) = 0;
    virtual void SetFeatureClassName(FdoString* value) = 0;
    /// Values to write, with a reference; properties left out are null.
    virtual FdoPropertyValueCollection* GetPropertyValues() = 0;
    /// Inserts one feature; the reader gives its identity properties.
    virtual FdoIFeatureReader* Execute() = 0;
};

class FDOAPI_EXPORT FdoIUpdate : public FdoIFeatureCommand {
public:
    virtual FdoPropertyValueCollection* GetPropertyValues() = 0;
    /// Number of features changed.
    virtual FdoInt32 Execute() = 0;
};

class FDOAPI_EXPORT FdoIDelete : public FdoIFeatureCommand {
public:
    /// Number of features deleted.
    virtual FdoInt32 Execute() = 0;
};

class FDOAPI_EXPORT FdoIDescribeSchema : public FdoICommand {
public:
    virtual FdoString* GetSchemaName() = 0;
    virtual void SetSchemaName(FdoString* value) = 0;
    virtual FdoFeatureSchemaCollection* Execute() = 0;
};

class FDOAPI_EXPORT FdoIApplySchema : public FdoICommand {
public:
    virtual FdoFeatureSchema* GetFeatureSchema() = 0;
    virtual void SetFeatureSchema(FdoFeatureSchema* value) = 0;
    /// When set, every element is applied as added or changed whatever its state.
    virtual void SetIgnoreStates(bool value) = 0;
    virtual bool GetIgnoreStates() = 0;
    virtual void Execute() = 0;
};

class FDOAPI_EXPORT FdoIGetSpatialContexts : public FdoICommand {
public:
    virtual bool GetActiveOnly() = 0;
    virtual void SetActiveOnly(bool value) = 0;
    virtual FdoISpatialContextReader* Execute() = 0;
};

class FDOAPI_EXPORT FdoICreateSpatialContext : public FdoICommand {
public:
    virtual FdoString* GetName() = 0;
    virtual void SetName(FdoString* value) = 0;
    virtual FdoString* GetDescription() = 0;
    virtual void SetDescription(FdoString* value) = 0;
    virtual FdoString* GetCoordinateSystem() = 0;
    virtual void SetCoordinateSystem(FdoString* value) = 0;
    virtual FdoString* GetCoordinateSystemWkt() = 0;
    virtual void SetCoordinateSystemWkt(FdoString* value) = 0;
    virtual FdoSpatialContextExtentType GetExtentType() = 0;
    virtual void SetExtentType(FdoSpatialContextExtentType value) = 0;
    /// FGF polygon of the extent, with a reference, or null.
    virtual FdoByteArray* GetExtent() = 0;
    virtual void SetExtent(FdoByteArray* value) = 0;
    virtual double GetXYTolerance() = 0;
    virtual void SetXYTolerance(double value) = 0;
    virtual double GetZTolerance() = 0;
    virtual void SetZTolerance(double value) = 0;
    virtual bool GetUpdateExisting() = 0;
    virtual void SetUpdateExisting(bool value) = 0;
    virtual void Execute() = 0;
};

/// Named text properties of a data store or connection.
class FDOAPI_EXPORT FdoIDataStorePropertyDictionary : public FdoIDisposable {
public:
    /// Names of the properties; valid while the dictionary lives.
    virtual FdoString** GetPropertyNames(FdoInt32& count) = 0;
    /// The value, or null for an unknown name.
    virtual FdoString* GetProperty(FdoString* name) = 0;
    /// Throws for an unknown name.
    virtual void SetProperty(FdoString* name, FdoString* value) = 0;
    virtual bool IsPropertyRequired(FdoString* name) = 0;
};

class FDOAPI_EXPORT FdoICreateDataStore : public FdoICommand {
public:
    /// The properties of the new store, with a reference.
    virtual FdoIDataStorePropertyDictionary* GetDataStoreProperties() = 0;
    virtual void Execute() = 0;
};

/// The data stores of a server connection opened without one, in the server's order.
class FDOAPI_EXPORT FdoIDataStoreReader : public FdoIDisposable {
public:
    virtual bool ReadNext() = 0;
    virtual FdoString* GetName() = 0;
    virtual FdoString* GetDescription() = 0;
    virtual void Close() = 0;
};

/// Lists the data stores a server connection can reach.
class FDOAPI_EXPORT FdoIListDataStores : public FdoICommand {
public:
    /// The reader with a reference.
    virtual FdoIDataStoreReader* Execute() = 0;
};

/// A statement in the provider's own SQL, run as it stands: the text is the caller's, so only
/// text the caller wrote (never outside input) belongs in it.
class FDOAPI_EXPORT FdoISQLCommand : public FdoICommand {
public:
    virtual FdoString* GetSQLStatement() = 0;
    virtual void SetSQLStatement(FdoString* value) = 0;
    /// Runs the statements of the text; returns the number of rows they changed.
    virtual FdoInt32 ExecuteNonQuery() = 0;
};
