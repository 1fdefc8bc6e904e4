/*
 * Gathers the feature schemas, physical mappings and spatial contexts of an FDO connection into
 * one XML document in memory. Initialize comes first: it creates the stream, writer and
 * collections and writes the spatial contexts. Write then adds schemas and mappings, Close lets go
 * of the writer, and GetXml reads the stream back as text.
 */
#include "svcore/files/ConfigWriter.h"

#include "svcore/text/Utf8.h"

#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoPhysicalSchemaMapping.h"
#include "Fdo/FdoPtr.h"
#include "Fdo/FdoXmlSchemaSerializer.h"
#include "Fdo/FdoXmlSpatialContextSerializer.h"

#include <stdexcept>
#include <vector>

namespace orv {

namespace {
// Takes over the caller's reference to value. A borrowed pointer therefore needs its own reference
// first, as SetConnection does, which also keeps the object alive when old and new are the same.
template <class T> void Replace(T*& field, T* value) {
    T* old = field;
    field = value;
    if (old)
        old->Release();
}

bool HasCommand(FdoIConnection* connection, FdoInt32 type) {
    FdoPtr<FdoICommandCapabilities> caps = connection->GetCommandCapabilities();
    if (!caps)
        return false;
    FdoInt32 size = 0;
    FdoInt32* commands = caps->GetCommands(size);
    for (FdoInt32 i = 0; commands && i < size; ++i)
        if (commands[i] == type)
            return true;
    return false;
}
} // namespace

ConfigWriter::~ConfigWriter() {
    // The writer goes before the stream it writes into.
    Close();
    FDO_SAFE_RELEASE(m_connection);
    FDO_SAFE_RELEASE(m_stream);
    FDO_SAFE_RELEASE(m_schemas);
    FDO_SAFE_RELEASE(m_mappings);
}

void ConfigWriter::Write() {
    // After Close there is no writer left to take the document.
    if (!m_initialized || !m_xmlWriter)
        throw std::runtime_error("Not initialized!");
    FdoXmlSchemaSerializer::WriteXml(m_schemas, m_xmlWriter, nullptr);
    m_mappings->WriteXml(m_xmlWriter, nullptr);
}

void ConfigWriter::Close() {
    // The macro also nulls the pointer, so closing again does nothing and a later Write throws.
    FDO_SAFE_RELEASE(m_xmlWriter);
}

std::wstring ConfigWriter::GetXml() {
    if (!m_initialized || !m_stream)
        throw std::runtime_error("Not initialized.");
    // Writing leaves the position at the end, so the stream is rewound before reading, and again
    // afterwards so that GetXml can be repeated.
    m_stream->Reset();
    std::string bytes(static_cast<size_t>(m_stream->GetLength()), '\0');
    FdoSize got = bytes.empty() ? 0
                                : m_stream->Read(reinterpret_cast<FdoByte*>(&bytes[0]),
                                                 static_cast<FdoSize>(bytes.size()));
    bytes.resize(got);
    m_stream->Reset();
    return A2W_SLOW(bytes);
}

bool ConfigWriter::Initialize(const std::wstring& schemaName, FdoIConnection* connection,
                              bool describe) {
    if (!connection)
        return false;

    // A repeated Initialize starts a new document; the old writer is let go before its stream is
    // replaced.
    Close();
    Replace(m_stream, FdoIoMemoryStream::Create(4096));
    Replace(m_xmlWriter, FdoXmlWriter::Create(m_stream, true, FdoXmlWriter::LineFormat_None, 0));
    Replace(m_schemas, FdoFeatureSchemaCollection::Create(nullptr));
    Replace(m_mappings, FdoPhysicalSchemaMappingCollection::Create());

    bool found = false;
    if (describe) {
        FdoPtr<FdoIDescribeSchema> cmd = static_cast<FdoIDescribeSchema*>(
            connection->CreateCommand(FdoCommandType_DescribeSchema));
        FdoPtr<FdoFeatureSchemaCollection> schemas = cmd->Execute();
        FdoPtr<FdoFeatureSchema> schema = schemas ? schemas->FindItem(schemaName.c_str()) : nullptr;
        if (schema) {
            found = true;
            m_schemas->Add(schema);
            // Providers without physical mappings have nothing more to give.
            if (HasCommand(connection, FdoCommandType_DescribeSchemaMapping)) {
                FdoPtr<FdoIDescribeSchemaMapping> mcmd = static_cast<FdoIDescribeSchemaMapping*>(
                    connection->CreateCommand(FdoCommandType_DescribeSchemaMapping));
                mcmd->SetSchemaName(schemaName.c_str());
                FdoPtr<FdoPhysicalSchemaMappingCollection> mappings = mcmd->Execute();
                FdoPtr<FdoPhysicalSchemaMapping> mapping =
                    mappings ? mappings->GetItem(connection, schemaName.c_str()) : nullptr;
                if (mapping)
                    m_mappings->Add(mapping);
            }
        }
    }
    // A named schema that was not asked for or not found is represented by an empty one. An empty
    // name leaves the collection empty.
    if (!schemaName.empty() && (!describe || !found)) {
        FdoPtr<FdoFeatureSchema> schema = FdoFeatureSchema::Create(schemaName.c_str(), L"");
        m_schemas->Add(schema);
    }

    // Must precede the serializer call below, which reads m_connection.
    SetConnection(connection);

    FdoPtr<FdoXmlSpatialContextWriter> scWriter = FdoXmlSpatialContextWriter::Create(m_xmlWriter);
    FdoPtr<FdoXmlSpatialContextFlags> flags = FdoXmlSpatialContextFlags::Create(
        FDO_FEATURE_SCHEMA_URL, FdoXmlFlags::ErrorLevel_Normal, true,
        FdoXmlSpatialContextFlags::ConflictOption_Skip, true);
    FdoXmlSpatialContextSerializer::XmlSerialize(m_connection, scWriter, flags);

    // Set last, so if a first Initialize throws midway, Write and GetXml still refuse to run.
    m_initialized = true;
    return true;
}

void ConfigWriter::SetConnection(FdoIConnection* connection) {
    if (!connection)
        return;
    Replace(m_connection, FdoSafeAddRef(connection));
}

} // namespace orv
