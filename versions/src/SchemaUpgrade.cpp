/*
 * Brings the committed data of the versions up to the schema of the open database. For each
 * version whose stored schema lacks a table or column, UpgradeRepositorySchema moves the
 * database's rows and then the working tree to it, writes the schema and the affected tables out
 * again and commits. Database, HEAD and files have to move together, so a failed switch or commit
 * is followed by an attempt to go back, and success ends on the original version. The schema
 * passed along tells the updaters in which layout the files of a version are still written.
 */
#include "svversions/SchemaUpgrade.h"

#include "svversions/ExplodedExport.h"
#include "svversions/GitInterface.h"
#include "svversions/JsonSchema.h"

#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include "featuredb/Database.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/TableDef.h"

#include <cstdio>
#include <memory>

namespace orv {

namespace {

// An updater that reads the removed rows in another version's layout: it takes the database
// from the content of that version (in the database's layout) to the one the diff leads to.
class ReturningUpdater : public DbDiffUpdater {
public:
    ReturningUpdater(fdo::Database* db, const fdo::DatabaseDef* removedRowSchema)
        : DbDiffUpdater(db, nullptr, false, nullptr) {
        SetRemovedRowSchema(removedRowSchema);
    }
};

// The ref of a version: the branch itself, never a tag or another ref of the same name.
std::wstring Branch(const std::wstring& version) {
    return L"refs/heads/" + version;
}

bool ApplyDiff(GitInterface& git, DbDiffUpdater& updater, const std::wstring& from,
               const std::wstring& to, const DbDiffCallbackBase::JournalFactory& journal) {
    updater.SetJournalFactory(journal);
    return git.DiffBranches(from.c_str(), to.c_str(), L"", &updater) == 0;
}

// Database and working tree from HEAD (whose rows the database holds, in its own layout,
// while the files may be in `headSchema`'s) to `version`.
bool ReturnTo(GitInterface& git, fdo::Database& db, const std::wstring& version,
              const fdo::DatabaseDef* headSchema,
              const DbDiffCallbackBase::JournalFactory& journal) {
    // The rows the diff removes are read from HEAD's files, hence the schema of those files; null
    // stands for the database's own.
    ReturningUpdater updater(&db, headSchema ? headSchema : db.Def());
    bool ok = ApplyDiff(git, updater, L"HEAD", Branch(version), journal);
    // Checkout runs even after a failed diff, and the failure is still returned.
    ok = git.Checkout(version.c_str()) == 0 && ok;
    return ok;
}

} // namespace

bool ReadVersionSchema(GitInterface& git, const std::wstring& version, fdo::DatabaseDef& schema) {
    // --end-of-options keeps git from taking a version that begins with a dash for an option;
    // version:path names the file as committed, whatever is checked out.
    ChildProcess* child =
        git.CallGit({L"show", L"--end-of-options", version + L":exploded/schema"});
    std::string text;
    if (child) {
        char buffer[65536];
        while (std::size_t n = child->Read(buffer, sizeof buffer))
            text.append(buffer, n);
    }
    int code = GitInterface::EndGitCommand(child);
    if (!child || code != 0 || text.empty())
        return false;
    // Reads from text's own buffer, so text has to outlive file; declared later, file is closed
    // first.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        fmemopen(const_cast<char*>(text.data()), text.size(), "rb"), &std::fclose);
    return file && ReadSchema(schema, file.get());
}

bool DiffSchemas(SchemaDiff& diff, const fdo::DatabaseDef& newer, const fdo::DatabaseDef& older) {
    bool found = false;
    // Compared one way only: what the older schema has beyond the newer one is not reported.
    for (int t = 0; t < newer.Count(); ++t) {
        const fdo::TableDef& table = newer[t];
        if (IsJournalTableName(table.Name()))
            continue;
        const fdo::TableDef* old = older[table.Name()];
        if (old) {
            for (int c = 0; c < table.ColumnCount(); ++c) {
                const wchar_t* column = table[c].Name();
                if ((*old)[column])
                    continue;
                ORV_LOG_INFO("DB schema change: new column created: " << W2A_SLOW(table.Name())
                                                                      << "." << W2A_SLOW(column));
                diff.newColumns[table.Name()].insert(column);
                found = true;
            }
        } else {
            ORV_LOG_INFO("DB schema change: new table created: " << W2A_SLOW(table.Name()));
            diff.newTables.push_back(table.Name());
            found = true;
        }
    }
    return found;
}

bool UpgradeRepositorySchema(GitInterface& git, fdo::Database& db,
                             const std::wstring& explodedFolder, bool* upgraded,
                             const DbDiffCallbackBase::JournalFactory& journal) {
    if (upgraded)
        *upgraded = false;
    if (!db.Def()) {
        ORV_LOG_ERROR("Schema upgrade without a database schema.");
        return false;
    }
    std::vector<std::wstring> names;
    std::wstring original;
    if (git.ListBranches(names, original) != 0 || original.empty()) {
        ORV_LOG_ERROR("Cannot list the versions for the schema upgrade.");
        return false;
    }
    // The original version comes first and is left out of the rest, so it is not handled twice.
    std::vector<std::wstring> order = {original};
    for (const std::wstring& name : names)
        if (name != original)
            order.push_back(name);

    bool any = false;
    for (const std::wstring& version : order) {
        fdo::DatabaseDef schema;
        if (!ReadVersionSchema(git, Branch(version), schema))
            continue;
        SchemaDiff diff;
        if (!DiffSchemas(diff, *db.Def(), schema))
            continue;

        std::wstring before;
        git.GetCurrentBranch(before);
        // The rows the diff adds come from files in the version's own layout, so its schema goes
        // along.
        DbDiffUpdater updater(&db, nullptr, false, &schema);
        bool switched = ApplyDiff(git, updater, L"HEAD", Branch(version), journal);
        if (!switched)
            ORV_LOG_ERROR(
                "Failed to switch to branch during schema upgrade: " << W2A_SLOW(version));
        else if (git.Checkout(version.c_str()) != 0)
            switched = false;
        if (!switched) {
            // The database may hold (part of) the version's rows while HEAD is unchanged.
            ReturningUpdater back(&db, &schema);
            // The same diff backwards: the rows to remove are now the version's, in its old
            // layout.
            ApplyDiff(git, back, Branch(version), L"HEAD", journal);
            // HEAD is then on a version committed in an earlier round, whose files have the
            // database's layout: no schema is passed.
            if (before != original)
                ReturnTo(git, db, original, nullptr, journal);
            ORV_LOG_ERROR("Schema upgrade stopped at " << W2A_SLOW(version));
            return false;
        }

        bool written = WriteSchema(db, explodedFolder);
        std::vector<std::wstring> tables = diff.newTables;
        // DiffSchemas lists a table as new or under newColumns, not both, so no table is exported
        // twice.
        for (const auto& entry : diff.newColumns)
            tables.push_back(entry.first);
        for (const std::wstring& name : tables) {
            const fdo::TableDef* def = (*db.Def())[name.c_str()];
            // ExportTable stands before written, so the other tables are still exported after a
            // failure.
            written = def && ExportTable(db, *def, explodedFolder, nullptr, kExplodedBucketSize) &&
                      written;
        }
        // New tables are new files: recorded with this commit, not left for the next one.
        bool committed = written && git.AddAll(L"exploded") == 0 &&
                         git.Commit(L"Apply database schema modification.") == 0;
        if (!committed) {
            ORV_LOG_ERROR("Failed to commit the schema upgrade of " << W2A_SLOW(version));
            git.Reset();
            // HEAD's files still have the version's old layout, as the commit did not go through.
            ReturnTo(git, db, original, &schema, journal);
            return false;
        }
        any = true;
    }
    if (any) {
        ORV_LOG_INFO("Repository schema upgraded successfully.");
        if (!ReturnTo(git, db, original, nullptr, journal)) {
            ORV_LOG_ERROR("Failed to return to " << W2A_SLOW(original)
                                                 << " after the schema upgrade");
            return false;
        }
    }
    // True only after the way back has succeeded too; each failure leaves the false set at the
    // start.
    if (upgraded)
        *upgraded = any;
    return true;
}

} // namespace orv
