#pragma once

#include "svversions/IFeatureSerializer.h"
#include "svversions/IJournalIterator.h"
#include "svversions/SvVersionsExport.h"

#include <cstdint>
#include <functional>
#include <string>

namespace fdo {
class Database;
class Table;
class TableDef;
} // namespace fdo

namespace orv {

// The number of feature ids per bucket file.
constexpr std::int64_t kExplodedBucketSize = 256;

// True for a text holding a control character (C0, DEL or C1).
SVVERSIONS_EXPORT bool HasControlCharacter(const wchar_t* text);
// True for a table name that can name its folder under "exploded/": one path component (not
// empty, not "." or "..", no "/" or "\") without control characters.
SVVERSIONS_EXPORT bool IsValidTableFolderName(const wchar_t* name);
// True for the journal tables of the change journal ("__journal_" and the table name).
SVVERSIONS_EXPORT bool IsJournalTableName(const wchar_t* name);

// Walks the rows of a table that has just been queried into the serializer. Rows without an
// id (0) are numbered by their position among such rows.
SVVERSIONS_EXPORT void SerializeRows(fdo::Table& table, IFeatureSerializer& serializer);

// Writes the bucket files of one table into "<explodedFolder>/<table name>/": with a journal
// iterator only the buckets of the journalled ids, each rewritten whole from the rows the
// table holds now; without one every row of the table. The database is any implementation
// of the feature database interfaces. False when the table is missing, its name is no
// single folder name, or a file could not be written. `closedFile`, when given, hears of each
// bucket file written whole (its path, UTF-8) once it is closed, on a thread of the export's
// own; a file may be named again when it is written again.
SVVERSIONS_EXPORT bool
ExportTable(fdo::Database& db, const fdo::TableDef& def, const std::wstring& explodedFolder,
            IJournalIterator* journal, std::int64_t bucketSize,
            const std::function<void(const std::string& path)>& closedFile = nullptr);

} // namespace orv
