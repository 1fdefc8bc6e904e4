#pragma once

#include "svversions/SvVersionsExport.h"

namespace fdo {
class Database;
}

namespace orv {

// Rebuilds a model database from the exploded tree of its repository (a fresh clone, for
// instance): creates the file (its provider follows from the extension), applies the schema
// file, installs the change journal and inserts every row of every bucket file with its own
// id. True when the database was created and its schema set, whatever happened to single
// bucket files; false otherwise (the created file stays).
SVVERSIONS_EXPORT bool DeserializeDatabase(const wchar_t* databasePath,
                                           const wchar_t* explodedFolder);

// Inserts the rows of every table's bucket files (in bucket order) into the open database.
SVVERSIONS_EXPORT void DeserializeTables(fdo::Database* db, const wchar_t* explodedFolder);

} // namespace orv
