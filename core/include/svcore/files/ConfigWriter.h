#pragma once
// Builds a provider configuration document (spatial contexts, feature schema
// and schema mapping as FDO XML) from an open FDO connection.
#include "svcore/SvCoreExport.h"

#include <string>

class FdoXmlWriter;
class FdoIConnection;
class FdoIoMemoryStream;
class FdoFeatureSchemaCollection;
class FdoPhysicalSchemaMappingCollection;

namespace orv {

class SVCORE_EXPORT ConfigWriter {
public:
    ConfigWriter() = default;
    ConfigWriter(const ConfigWriter&) = delete;
    ConfigWriter& operator=(const ConfigWriter&) = delete;
    virtual ~ConfigWriter();

    /// Writes the collected schemas, then the collected mappings. Throws
    /// std::exception "Not initialized!" before a successful Initialize.
    virtual void Write();
    /// The document so far. Throws std::exception "Not initialized." before a
    /// successful Initialize.
    virtual std::wstring GetXml();
    /// Starts a document and writes the connection's spatial contexts. With
    /// `describe` the connection's schema `schemaName` and its mapping are
    /// collected; otherwise (or when the connection has no such schema) an
    /// empty schema of that name. False only for a null connection.
    virtual bool Initialize(const std::wstring& schemaName, FdoIConnection* connection,
                            bool describe);
    /// Takes a reference; null is ignored.
    virtual void SetConnection(FdoIConnection* connection);
    /// Ends the document.
    void Close();

protected:
    FdoXmlWriter* m_xmlWriter = nullptr;
    FdoIConnection* m_connection = nullptr;
    FdoIoMemoryStream* m_stream = nullptr;
    FdoFeatureSchemaCollection* m_schemas = nullptr;
    FdoPhysicalSchemaMappingCollection* m_mappings = nullptr;
    bool m_initialized = false;
};

} // namespace orv
