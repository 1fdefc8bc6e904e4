#pragma once

#include "svversions/DbDiffUpdater.h"
#include "svversions/SvVersionsExport.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace fdo {
class Database;
class DatabaseDef;
} // namespace fdo

namespace orv {

class GitInterface;

// What a newer schema adds to an older one.
struct SVVERSIONS_EXPORT SchemaDiff {
    // Tables of the newer schema that the older lacks, in the newer schema's order.
    std::vector<std::wstring> newTables;
    // For tables in both: the columns of the newer definition that the older lacks.
    std::map<std::wstring, std::set<std::wstring>> newColumns;
};

// Fills `diff` with the tables and columns that `newer` adds to `older` (journal tables left
// out); true when there is any. Removed tables and columns are not reported.
SVVERSIONS_EXPORT bool DiffSchemas(SchemaDiff& diff, const fdo::DatabaseDef& newer,
                                   const fdo::DatabaseDef& older);

// Reads the schema file of `version` ("<version>:exploded/schema") into `schema`.
SVVERSIONS_EXPORT bool ReadVersionSchema(GitInterface& git, const std::wstring& version,
                                         fdo::DatabaseDef& schema);

// Brings every version of the repository whose stored schema lacks tables or columns of the
// database's schema to that schema: the version's rows are taken into the database
// (converted by column name), the schema file and the tables that grew are written anew and
// committed on that version. The current version comes first; at the end the database and
// the working tree are back on it. `upgraded` (may be null) tells whether any version was
// upgraded. On a failed diff, checkout, write or commit the upgrade stops, returns to the
// original version and reports false.
SVVERSIONS_EXPORT bool UpgradeRepositorySchema(
    GitInterface& git, fdo::Database& db, const std::wstring& explodedFolder, bool* upgraded,
    const DbDiffCallbackBase::JournalFactory& journal = DbDiffCallbackBase::JournalFactory());

} // namespace orv
