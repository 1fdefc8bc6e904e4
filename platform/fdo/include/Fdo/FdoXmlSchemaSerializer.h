#pragma once
// Feature schemas as XML Schema documents in FDO's dialect.
#include "Fdo/FdoSchema.h"
#include "Fdo/FdoXmlFlags.h"
#include "Fdo/FdoXmlWriter.h"

class FDOAPI_EXPORT FdoXmlSchemaSerializer {
public:
    /// Writes each schema as one "xs:schema" element whose target namespace
    /// is the flags' URL (FDO_FEATURE_SCHEMA_URL without flags), "/" and the
    /// schema name.
    static void WriteXml(FdoFeatureSchemaCollection* schemas, FdoXmlWriter* writer,
                         FdoXmlFlags* flags = nullptr);
    static void WriteXml(FdoFeatureSchema* schema, FdoXmlWriter* writer,
                         FdoXmlFlags* flags = nullptr);
    /// The XML Schema type of an FDO data type ("xs:int", "fdo:byte", ...).
    static FdoString* DataTypeName(FdoDataType type);
};
