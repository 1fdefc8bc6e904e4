/*
 * Passes the caller's settings unchanged to the constructors of two kinds of XML option object.
 * Each call returns a new object, and the caller owns the reference and has to release it.
 */
#include "Fdo/FdoXmlFlags.h"

FdoXmlFlags* FdoXmlFlags::Create(FdoString* url, ErrorLevel errorLevel, bool nameAdjust) {
    return new FdoXmlFlags(url, errorLevel, nameAdjust);
}

FdoXmlSpatialContextFlags* FdoXmlSpatialContextFlags::Create(FdoString* url, ErrorLevel errorLevel,
                                                             bool nameAdjust,
                                                             ConflictOption conflictOption,
                                                             bool includeDefault) {
    return new FdoXmlSpatialContextFlags(url, errorLevel, nameAdjust, conflictOption,
                                         includeDefault);
}
