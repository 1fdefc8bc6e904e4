#pragma once

#include "svversions/DiffStat.h"
#include "svversions/SvVersionsExport.h"

#include <memory>
#include <string>
#include <vector>

namespace fdo {
class Database;
class DatabaseDef;
} // namespace fdo

namespace orv {

class GitInterface;

// The versions of one model database: git branches of the repository in the model's files
// folder, which holds an exploded copy of the database. The database always holds the
// current version; committing writes the journalled rows into the repository, switching
// applies the difference between two versions to the database.
class SVVERSIONS_EXPORT DbVersions {
public:
    // Takes over `db`, a hold of a pooled connection, and gives it back to the pool when
    // destroyed (a database outside the pool stays the caller's). Throws std::runtime_error
    // "Database versioning initialization failed." when the repository cannot be set up;
    // `db` then stays the caller's.
    DbVersions(fdo::Database* db, const wchar_t* repositoryFolder);
    DbVersions(const DbVersions&) = delete;
    DbVersions& operator=(const DbVersions&) = delete;
    ~DbVersions();

    GitInterface* RawGit() const { return m_git.get(); }
    fdo::Database* Database() const { return m_db; }
    const fdo::DatabaseDef* Schema() const;
    const std::wstring& ExplodedFolder() const { return m_exploded; }

    bool ListVersions(std::vector<std::wstring>& names, std::wstring& current);
    // The new version starts at the current commit; the current version stays.
    bool CreateVersion(const wchar_t* name);
    bool DeleteVersion(const wchar_t* name);
    bool CheckVersionName(const wchar_t* name);

    // True when the model holds changes that no commit has recorded: journalled ids, or
    // rows exported by a commit whose git step failed.
    bool IsDirty();
    // Applies the difference to `name` to the database and checks `name` out, all or
    // nothing; refused while the model is dirty. `stat` (may be null) collects what changed.
    bool SwitchVersion(const wchar_t* name, DiffStat* stat);
    // Exports the journalled rows (every row with `everything`) and commits them. True also
    // when there was nothing to commit.
    bool CommitChanges(bool everything, const wchar_t* message);
    // The same; on failure `error` (may be null) receives the reason, which is also logged.
    bool CommitChanges(bool everything, const wchar_t* message, std::string* error);
    // Reads the schema of `version` into `schema`; unless `always`, only when it differs
    // from the current version's (false, `schema` untouched, otherwise).
    bool GetSpecificSchema(const wchar_t* version, fdo::DatabaseDef& schema, bool always);

    // Merges `other` into the current version; 0 when the merge commit was made, else 1.
    int MergeVersions(const wchar_t* other, DiffStat* stat, bool keepJournal);
    // Brings every version whose stored schema lacks tables or columns of the database's to
    // that schema; refused while the model is dirty.
    bool ApplySchemaChange(bool* upgraded);

private:
    void InitSchema();
    // With `branch`, also the branch checked out (empty when none is: detached, no commit).
    bool ExplodedTreeClean(std::wstring* branch = nullptr);
    bool IsDirty(std::wstring* branch);
    bool ResolveConflictedPaths(fdo::Database* db, const std::vector<std::wstring>& paths);
    // Applies the rows git merged cleanly in a bucket file that also holds conflicts (the
    // conflict regions show no more than those regions).
    bool ApplyMergedBesideConflicts(fdo::Database* db, const std::wstring& path, DiffStat* stat);

    fdo::Database* m_db;
    std::wstring m_exploded;
    std::unique_ptr<GitInterface> m_git;
};

// Installs the factory through which orv::Database::Versions makes the DbVersions of an
// open model; calling it again installs the same factory again. Loading the library calls
// it once.
SVVERSIONS_EXPORT void RegisterDatabaseVersions();

} // namespace orv
