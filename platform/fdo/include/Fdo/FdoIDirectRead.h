#pragma once
// Values of a reader's current row looked at where the reader keeps them, by the position of
// their property: a reader of many rows that only passes the values on pays for no value
// objects and no text conversion per value. A provider that offers it implements it on its
// feature reader, and callers find it there with a cast.
#include "Fdo/FdoApiExport.h"
#include "Fdo/FdoDateTime.h"
#include "Fdo/FdoTypes.h"

/// One stored value as the reader holds it. Text and bytes stay the reader's: they are valid
/// until the reader moves or closes.
struct FdoDirectValue {
    enum Kind { Null, Integer, Double, Text, Bytes, DateTime };
    Kind kind = Null;
    FdoInt64 integer = 0;
    double real = 0;
    /// Text: UTF-8 as stored (not checked, and it may hold NULs), terminated after `size`
    /// bytes. Bytes: large objects, and geometry as FGF.
    const char* data = nullptr;
    FdoInt32 size = 0;
    FdoDateTime dateTime;
};

class FDOAPI_EXPORT FdoIDirectRead {
public:
    /// The value of the property at `index` (as GetPropertyIndex numbers them) in the current
    /// row, in the kind it is stored with: no conversion to the property's declared type.
    /// Throws as the getters do for an index out of range or when not on a row.
    virtual void GetDirectValue(FdoInt32 index, FdoDirectValue& value) = 0;

protected:
    virtual ~FdoIDirectRead();
};
