/*
 * Writes a database definition as the JSON file "schema" in an export folder, in the form that
 * SchemaDeserializer reads back. WriteSchema walks the tables and columns and calls the serializer
 * in the nesting order of the text. Each call prints its piece at once and the order is not
 * checked, so a call out of turn gives broken JSON. A failure clears m_ok and the walk goes on, so
 * the outcome is known only from Ok() after EndSchema.
 */
#include "svversions/JsonSchema.h"

#include "svversions/ExplodedExport.h"

#include "JsonText.h"

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include "featuredb/Database.h"

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

// A null pointer gives a pair of quotes with nothing between, which GeometryProperty uses for a
// missing code or wkt.
std::string Quoted(const char* text) {
    std::string out = "\"";
    if (text)
        jsontext::AppendEscaped(out, text, std::strlen(text));
    out += '"';
    return out;
}

} // namespace

FileSchemaSerializer::FileSchemaSerializer(const std::wstring& explodedFolder)
    : m_folder(explodedFolder) {}

// EndSchema sets m_file to null, so there is something to close here only if writing stopped
// before it.
FileSchemaSerializer::~FileSchemaSerializer() {
    if (m_file)
        std::fclose(m_file);
}

// Without an open file the text is dropped; BeginSchema has cleared m_ok by then.
void FileSchemaSerializer::Put(const std::string& text) {
    if (m_file && std::fwrite(text.data(), 1, text.size(), m_file) != text.size())
        m_ok = false;
}

// A comma is owed, not written, because it is not yet known whether another piece follows. With
// two properties the first prints bare and sets m_separator, and the second prints the comma
// before itself.
void FileSchemaSerializer::Piece(const std::string& text, bool separated) {
    if (m_separator) {
        Put(",\n");
        m_separator = false;
    }
    Put(text);
    m_separator = separated;
}

void FileSchemaSerializer::BeginSchema(const char* name) {
    std::wstring path = File::ConcatPaths(m_folder, L"schema");
    File::CheckCreateDirectory(m_folder);
    // A symbolic link in the schema's place (a model folder received from someone else) is
    // removed, never followed: the file is made anew inside the exported folder.
    const std::string native = W2A_SLOW(path);
    struct stat info;
    if (lstat(native.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        std::remove(native.c_str());
    // If a link appears again after the removal, O_NOFOLLOW makes this call fail instead of
    // writing through it.
    const int fd =
        ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    m_file = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    // The stream owns the descriptor only if fdopen succeeded; otherwise it has to be closed here.
    if (fd >= 0 && !m_file)
        ::close(fd);
    if (!m_file) {
        ORV_LOG_ERROR("Failed to open schema file: " << W2A_SLOW(path));
        m_ok = false;
        return;
    }
    Put("{ \n\"name\": " + Quoted(name) + ",\n\"classes\": [\n");
}

void FileSchemaSerializer::BeginClass(const char* name, const char* tag) {
    Piece("\t{ \n\t\"name\": " + Quoted(name) + ",\n\t\"description\": " + Quoted(tag) + " ", true);
}

void FileSchemaSerializer::Identity(const char* column) {
    Piece("\t\"id\": " + Quoted(column), true);
}

void FileSchemaSerializer::PrimaryGeometry(const char* column) {
    Piece("\t\"primary_geometry\": " + Quoted(column), true);
}

void FileSchemaSerializer::BeginProperties() {
    // No comma may follow the opening bracket, hence false.
    Piece("\t\"properties\": [\n", false);
}

void FileSchemaSerializer::Property(const char* column, int dataType) {
    Piece("\t\t{\"name\": " + Quoted(column) + ", \"type\": " + std::to_string(dataType) + "}",
          true);
}

void FileSchemaSerializer::GeometryProperty(const char* column, const char* srsName,
                                            const char* srsCode, const char* srsWkt) {
    // The reader compares this -1 with ColumnDef::Geometry, so the two must stay equal.
    Piece("\t\t{\"name\": " + Quoted(column) +
              ", \"type\": -1, \"srs_name\": " + Quoted(srsName ? srsName : "Default") +
              ", \"srs_code\": " + Quoted(srsCode) + ", \"srs_wkt\": " + Quoted(srsWkt) + "}",
          true);
}

void FileSchemaSerializer::EndProperties() {
    Put("\n\t]");
    // Drops the comma owed after the last property, which would otherwise come out before the next
    // class.
    m_separator = false;
}

void FileSchemaSerializer::EndClass() {
    Put("\n\t}");
    m_separator = true;
}

void FileSchemaSerializer::EndSchema() {
    Put("\n]}");
    if (m_file) {
        if (std::ferror(m_file) || std::fclose(m_file) != 0)
            m_ok = false;
        m_file = nullptr;
    }
    // m_ok also holds an earlier failure to open or write, so this message can follow another one.
    if (!m_ok)
        ORV_LOG_ERROR("Failed to write schema file in " << W2A_SLOW(m_folder));
}

bool WriteSchema(fdo::Database& db, const std::wstring& explodedFolder) {
    // Without a definition the file is still written, with an empty name and no classes.
    const fdo::DatabaseDef* def = db.Def();
    FileSchemaSerializer out(explodedFolder);
    out.BeginSchema(def ? W2A_SLOW(def->Name()).c_str() : "");
    for (int t = 0; def && t < def->Count(); ++t) {
        const fdo::TableDef& table = (*def)[t];
        if (IsJournalTableName(table.Name()))
            continue;
        std::string tag = table.Tag() ? std::to_string(table.Tag()) : std::string();
        out.BeginClass(W2A_SLOW(table.Name()).c_str(), tag.c_str());
        // The key is written even without an id column. The reader then looks up an empty name and
        // gets index -1.
        out.Identity(table.HasID() ? W2A_SLOW(table.ID().Name()).c_str() : "");
        if (table.HasGeom())
            out.PrimaryGeometry(W2A_SLOW(table.Geom().Name()).c_str());
        out.BeginProperties();
        for (int c = 0; c < table.ColumnCount(); ++c) {
            const fdo::ColumnDef& column = table[c];
            std::string name = W2A_SLOW(column.Name());
            if (column.Type() == fdo::ColumnDef::Geometry) {
                const fdo::CoordSys* srs = column.SRS();
                // A geometry column without a coordinate system passes nulls, which come out as
                // the name "Default" with empty code and wkt.
                if (srs)
                    out.GeometryProperty(name.c_str(), W2A_SLOW(srs->Name()).c_str(),
                                         W2A_SLOW(srs->Code()).c_str(),
                                         W2A_SLOW(srs->Wkt()).c_str());
                else
                    out.GeometryProperty(name.c_str(), nullptr, nullptr, nullptr);
            } else {
                out.Property(name.c_str(), column.Type());
            }
        }
        out.EndProperties();
        out.EndClass();
    }
    out.EndSchema();
    // Ask only after EndSchema, since closing the file can still fail.
    return out.Ok();
}

} // namespace orv
