/*
 * Takes the rows of a merge diff and settles conflicts in favour of the current version. Rows
 * outside a conflict go straight to the base updater. Inside one, the section callbacks set which
 * side is being read, and OnFeature collects row ids per side. The other version's rows with ids
 * unknown to the base section are queued, and Finish inserts them after the diffs, under new ids.
 */
#include "svversions/DbMergeResolver.h"

#include "svversions/DbJournal.h"

#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include "featuredb/Database.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include <cstdio>

namespace orv {

DbMergeResolver::DbMergeResolver(fdo::Database* db, DiffStat* stat)
    : DbDiffUpdater(db, stat, true, nullptr) {}

DbMergeResolver::~DbMergeResolver() {
    // Does nothing after an explicit Finish, which leaves the queue empty.
    Finish();
}

void DbMergeResolver::ConflictMine() {
    m_section = 1;
    m_mineIds.clear();
    m_theirIds.clear();
    std::fputs("CONFLICT mine\n", stderr);
}

void DbMergeResolver::ConflictBase() {
    m_baseIds.clear();
    m_section = 2;
    std::fputs("CONFLICT base\n", stderr);
}

void DbMergeResolver::ConflictTheirs() {
    m_section = 3;
    std::fputs("CONFLICT theirs\n", stderr);
}

void DbMergeResolver::ConflictEnd() {
    // A deletion shows as the row missing from the other version's section.
    if (m_tableDef)
        for (std::int64_t id : m_baseIds)
            if (m_mineIds.count(id) && !m_theirIds.count(id))
                WarnDeletion(id);
    m_section = 0;
    m_baseIds.clear();
    m_mineIds.clear();
    m_theirIds.clear();
    std::fputs("CONFLICT end\n", stderr);
}

void DbMergeResolver::EndTable() {
    // The journal stays (the resolver keeps it): it names the buckets to write anew.
    DbDiffUpdater::EndTable();
    // Until a definition is set again, OnFeature drops every row it is given.
    m_tableDef = nullptr;
}

void DbMergeResolver::OnFeature(int mode, const fdo::Row& row) {
    if (!m_table || !m_tableDef)
        return;
    if (m_section == 0) {
        DbDiffUpdater::OnFeature(mode, row);
        return;
    }
    const std::int64_t id = row.ID();
    // Marked even when the row is then ignored: the commit must rewrite the bucket from the
    // database to replace git's conflicted file.
    DbJournal::MarkDirty(m_db, m_tableDef->Name(), id);
    if (m_section == 1) {
        m_mineIds.insert(id);
    } else if (m_section == 2) {
        m_baseIds.insert(id);
    } else if (m_section == 3 && mode == 0) {
        m_theirIds.insert(id);
        // With base ids {5}, their row 5 is a modification and is only reported, while their row 9
        // is queued. This holds even if our side also added a 9, since the copy gets its own id.
        if (m_baseIds.count(id) == 0) {
            m_newFeatures.emplace_back(m_tableDef->Name(), std::make_unique<fdo::Row>(row));
        } else {
            ORV_LOG_WARN("MERGE CONFLICT -- ignoring modification to feature "
                         << id << " from class " << W2A_SLOW(m_tableDef->Name()));
        }
    } else if (m_section == 3 && mode == 1) {
        // Recorded so that ConflictEnd does not report the same deletion again.
        m_theirIds.insert(id);
        WarnDeletion(id);
    }
}

void DbMergeResolver::WarnDeletion(std::int64_t id) const {
    ORV_LOG_WARN("MERGE CONFLICT -- ignoring deletion of feature " << id << " from class "
                                                                   << W2A_SLOW(m_tableDef->Name()));
}

void DbMergeResolver::Finish() {
    std::wstring open;
    fdo::Table* table = nullptr;
    for (auto& [name, row] : m_newFeatures) {
        // Consecutive rows of one table share a single write: for A, A, B, the write on A is
        // committed before B's begins. A table that was not found is looked up again for each row,
        // and each such row is logged as an error.
        if (!table || name != open) {
            if (table)
                table->CommitWrite();
            open = name;
            table = (*m_db)[name.c_str()];
            if (table)
                table->BeginWrite();
        }
        std::int64_t newId = 0;
        if (table && table->Insert(*row, &newId, true))
            ORV_LOG_INFO("Merged feature " << row->ID() << " of class " << W2A_SLOW(name)
                                           << " added as feature " << newId);
        else
            ORV_LOG_ERROR("Merged feature " << row->ID() << " of class " << W2A_SLOW(name)
                                            << " could not be added");
    }
    if (table)
        table->CommitWrite();
    m_newFeatures.clear();
}

} // namespace orv
