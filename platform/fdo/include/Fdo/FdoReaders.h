#pragma once
// Readers handed out by commands: features, data rows and spatial contexts.
#include "Fdo/FdoByteArray.h"
#include "Fdo/FdoDataValue.h"
#include "Fdo/FdoSchema.h"

/// Forward-only reader of rows. Getters throw FdoException* for an unknown
/// property, a null value or a value of another kind. Texts and geometry
/// bytes stay valid until the reader moves on.
class FDOAPI_EXPORT FdoIReader : public FdoIDisposable {
public:
    virtual bool GetBoolean(FdoString* name) = 0;
    virtual FdoByte GetByte(FdoString* name) = 0;
    virtual FdoDateTime GetDateTime(FdoString* name) = 0;
    virtual double GetDouble(FdoString* name) = 0;
    virtual FdoInt16 GetInt16(FdoString* name) = 0;
    virtual FdoInt32 GetInt32(FdoString* name) = 0;
    virtual FdoInt64 GetInt64(FdoString* name) = 0;
    virtual float GetSingle(FdoString* name) = 0;
    virtual FdoString* GetString(FdoString* name) = 0;
    /// A BLOB or CLOB value with a reference.
    virtual FdoLOBValue* GetLOB(FdoString* name) = 0;
    /// FGF bytes of a geometry, with a reference.
    virtual FdoByteArray* GetGeometry(FdoString* name) = 0;
    virtual bool IsNull(FdoString* name) = 0;

    // The same by position in the reader's property list.
    virtual bool GetBoolean(FdoInt32 index) = 0;
    virtual FdoByte GetByte(FdoInt32 index) = 0;
    virtual FdoDateTime GetDateTime(FdoInt32 index) = 0;
    virtual double GetDouble(FdoInt32 index) = 0;
    virtual FdoInt16 GetInt16(FdoInt32 index) = 0;
    virtual FdoInt32 GetInt32(FdoInt32 index) = 0;
    virtual FdoInt64 GetInt64(FdoInt32 index) = 0;
    virtual float GetSingle(FdoInt32 index) = 0;
    virtual FdoString* GetString(FdoInt32 index) = 0;
    virtual FdoLOBValue* GetLOB(FdoInt32 index) = 0;
    virtual FdoByteArray* GetGeometry(FdoInt32 index) = 0;
    virtual bool IsNull(FdoInt32 index) = 0;

    /// Position of a property in the reader's list; throws when absent.
    virtual FdoInt32 GetPropertyIndex(FdoString* name) = 0;
    /// Moves to the next row; false at the end.
    virtual bool ReadNext() = 0;
    /// Ends reading early; the reader gives no more rows.
    virtual void Close() = 0;
};

class FDOAPI_EXPORT FdoIFeatureReader : public FdoIReader {
public:
    using FdoIReader::GetGeometry;
    /// The class of the features with the properties this reader gives.
    virtual FdoClassDefinition* GetClassDefinition() = 0;
    virtual FdoInt32 GetDepth() { return 0; }
    /// FGF bytes without a copy; valid until the reader moves on.
    virtual const FdoByte* GetGeometry(FdoString* name, FdoInt32* count) = 0;
    virtual const FdoByte* GetGeometry(FdoInt32 index, FdoInt32* count) = 0;
};

/// Reader of computed rows (aggregates).
class FDOAPI_EXPORT FdoIDataReader : public FdoIReader {
public:
    virtual FdoInt32 GetPropertyCount() = 0;
    virtual FdoString* GetPropertyName(FdoInt32 index) = 0;
    virtual FdoDataType GetDataType(FdoString* name) = 0;
    virtual FdoPropertyType GetPropertyType(FdoString* name) = 0;
};

enum FdoSpatialContextExtentType {
    FdoSpatialContextExtentType_Static = 0,
    FdoSpatialContextExtentType_Dynamic = 1
};

class FDOAPI_EXPORT FdoISpatialContextReader : public FdoIDisposable {
public:
    virtual FdoString* GetName() = 0;
    virtual FdoString* GetDescription() = 0;
    /// The coordinate system's code (e.g. "EPSG:4326" or a dictionary code).
    virtual FdoString* GetCoordinateSystem() = 0;
    virtual FdoString* GetCoordinateSystemWkt() = 0;
    virtual FdoSpatialContextExtentType GetExtentType() = 0;
    /// FGF polygon of the extent with a reference, or null.
    virtual FdoByteArray* GetExtent() = 0;
    virtual double GetXYTolerance() = 0;
    virtual double GetZTolerance() = 0;
    virtual bool IsActive() = 0;
    virtual bool ReadNext() = 0;
};
