#pragma once
// Rows handed to an insert command value by value, by the position of their property: a
// writer of many rows of one class pays for no value objects per row. A provider that offers
// it implements it on its insert command, and callers find it there with a cast.
#include "Fdo/FdoApiExport.h"
#include "Fdo/FdoDateTime.h"
#include "Fdo/FdoReaders.h"
#include "Fdo/FdoTypes.h"

class FDOAPI_EXPORT FdoIDirectInsert {
public:
    /// The properties of the rows, each once; a position below is an index into them.
    /// Throws for a name the command's class lacks.
    virtual void SetPropertyNames(FdoString* const* names, FdoInt32 count) = 0;
    /// Each setter stores what the matching FDO value of the property would store: booleans,
    /// bytes and integers as integers, singles and decimals as doubles. A position left
    /// unset in a row is null.
    virtual void SetNull(FdoInt32 position) = 0;
    virtual void SetInteger(FdoInt32 position, FdoInt64 value) = 0;
    virtual void SetDouble(FdoInt32 position, double value) = 0;
    virtual void SetString(FdoInt32 position, FdoString* value) = 0;
    virtual void SetDateTime(FdoInt32 position, const FdoDateTime& value) = 0;
    /// A large object: a CLOB's bytes (`text`) or a BLOB's.
    virtual void SetLob(FdoInt32 position, const FdoByte* data, FdoInt32 size, bool text) = 0;
    /// A geometry as FGF.
    virtual void SetGeometry(FdoInt32 position, const FdoByte* fgf, FdoInt32 size) = 0;
    /// Inserts one feature of the values set since the last one, as the command's Execute
    /// does; the reader gives its identity properties. Every position is null again after it,
    /// also when it throws.
    virtual FdoIFeatureReader* ExecuteRow() = 0;

protected:
    virtual ~FdoIDirectInsert();
};
