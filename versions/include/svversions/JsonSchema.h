#pragma once

#include "svversions/IJsonDeserializer.h"
#include "svversions/SvVersionsExport.h"

#include "featuredb/ColumnDef.h"
#include "featuredb/TableDef.h"

#include <cstdio>
#include <string>
#include <vector>

namespace fdo {
class Database;
class DatabaseDef;
} // namespace fdo

namespace orv {

// Receiver of a database schema walk. Texts are UTF-8; absent texts are null.
class ISchemaSerializer {
public:
    virtual ~ISchemaSerializer() = default;
    virtual void BeginSchema(const char* name) = 0;
    virtual void BeginClass(const char* name, const char* tag) = 0;
    virtual void Identity(const char* column) = 0;
    virtual void PrimaryGeometry(const char* column) = 0;
    virtual void BeginProperties() = 0;
    virtual void Property(const char* column, int dataType) = 0;
    virtual void GeometryProperty(const char* column, const char* srsName, const char* srsCode,
                                  const char* srsWkt) = 0;
    virtual void EndProperties() = 0;
    virtual void EndClass() = 0;
    virtual void EndSchema() = 0;
};

// Writes the file "schema" of the exploded folder. Every text is escaped for JSON.
class SVVERSIONS_EXPORT FileSchemaSerializer : public ISchemaSerializer {
public:
    explicit FileSchemaSerializer(const std::wstring& explodedFolder);
    FileSchemaSerializer(const FileSchemaSerializer&) = delete;
    FileSchemaSerializer& operator=(const FileSchemaSerializer&) = delete;
    // Closes a file that EndSchema did not close.
    ~FileSchemaSerializer() override;

    void BeginSchema(const char* name) override;
    void BeginClass(const char* name, const char* tag) override;
    void Identity(const char* column) override;
    void PrimaryGeometry(const char* column) override;
    void BeginProperties() override;
    void Property(const char* column, int dataType) override;
    void GeometryProperty(const char* column, const char* srsName, const char* srsCode,
                          const char* srsWkt) override;
    void EndProperties() override;
    void EndClass() override;
    void EndSchema() override;

    // False when the file could not be opened or written.
    bool Ok() const { return m_ok; }

private:
    void Piece(const std::string& text, bool separated);
    void Put(const std::string& text);

    std::wstring m_folder;
    std::FILE* m_file = nullptr;
    bool m_separator = false;
    bool m_ok = true;
};

// Builds a database definition from the events of a schema file.
class SVVERSIONS_EXPORT SchemaDeserializer : public IJsonDeserializer {
public:
    explicit SchemaDeserializer(fdo::DatabaseDef& target);
    SchemaDeserializer(const SchemaDeserializer&) = delete;
    SchemaDeserializer& operator=(const SchemaDeserializer&) = delete;

    void BeginObject() override;
    void EndObject() override;
    void BeginArray() override;
    void EndArray() override;
    void ProcessInteger(std::int64_t value) override;
    void ProcessFloat(double) override {}
    void ProcessNull() override {}
    void ProcessBool(bool) override {}
    void ProcessString(const char* text, std::size_t length) override;
    void ProcessKey(const char* text, std::size_t length) override;

    // True when a class name could not name a table folder (empty, "..", a path, control
    // characters) or a column name was empty or held control characters.
    bool Refused() const { return m_refused; }

private:
    fdo::DatabaseDef& m_target;
    bool m_refused = false;
    std::vector<int> m_states;
    std::string m_key;
    std::wstring m_dbName;
    std::wstring m_className, m_classDescription, m_classId, m_classGeometry;
    std::wstring m_propName, m_srsName, m_srsCode, m_srsWkt;
    int m_dataType = 0;
    std::vector<fdo::ColumnDef> m_columns;
    std::vector<fdo::TableDef> m_tables;
};

// Writes "<explodedFolder>/schema" for the database's schema (journal tables left out).
// False when the file could not be written.
SVVERSIONS_EXPORT bool WriteSchema(fdo::Database& db, const std::wstring& explodedFolder);
// Reads a schema file (or git's output of one) into the target; false on a syntax error or a
// class name that is no single folder name.
SVVERSIONS_EXPORT bool ReadSchema(fdo::DatabaseDef& target, std::FILE* file);

} // namespace orv
