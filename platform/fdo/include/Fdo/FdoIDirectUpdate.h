#pragma once
// Features changed one at a time by identity, their values handed to an update command by the
// position of their property: a writer of many rows of one class pays for no value objects
// and no filter per row. A provider that offers it implements it on its update command, and
// callers find it there with a cast.
#include "Fdo/FdoApiExport.h"
#include "Fdo/FdoDateTime.h"
#include "Fdo/FdoTypes.h"

class FDOAPI_EXPORT FdoIDirectUpdate {
public:
    /// The properties the rows may set, each once; a position below is an index into them.
    /// Throws for a name the command's class lacks, and for a class whose features the
    /// provider cannot name by one integer identity.
    virtual void SetPropertyNames(FdoString* const* names, FdoInt32 count) = 0;
    /// Each setter stores what the matching FDO value of the property would store: booleans,
    /// bytes and integers as integers, singles and decimals as doubles. A position left unset
    /// in a row keeps the feature's value.
    virtual void SetNull(FdoInt32 position) = 0;
    virtual void SetInteger(FdoInt32 position, FdoInt64 value) = 0;
    virtual void SetDouble(FdoInt32 position, double value) = 0;
    virtual void SetString(FdoInt32 position, FdoString* value) = 0;
    virtual void SetDateTime(FdoInt32 position, const FdoDateTime& value) = 0;
    /// A large object: a CLOB's bytes (`text`) or a BLOB's.
    virtual void SetLob(FdoInt32 position, const FdoByte* data, FdoInt32 size, bool text) = 0;
    /// A geometry as FGF.
    virtual void SetGeometry(FdoInt32 position, const FdoByte* fgf, FdoInt32 size) = 0;
    /// Changes the feature whose identity is `id` to the values set since the last row, as
    /// the command's Execute does with the filter "identity = id"; the count of features
    /// changed (0 when there is none of that identity). Every position is unset again after
    /// it, also when it throws.
    virtual FdoInt32 ExecuteRow(FdoInt64 id) = 0;

protected:
    virtual ~FdoIDirectUpdate();
};
