#pragma once

#include "svversions/DbDiffUpdater.h"
#include "svversions/SvVersionsExport.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orv {

// Applies the diff of a bucket file that git could not merge, conflict regions included,
// feature by feature: the current version's rows stay, rows the other version added become
// new features, the other version's changes and deletions of features both sides knew are
// ignored with a WARN line. Every feature of a region is journalled, so that the next commit
// writes its bucket anew from the database and no conflict marker stays in the repository.
class SVVERSIONS_EXPORT DbMergeResolver : public DbDiffUpdater {
public:
    DbMergeResolver(fdo::Database* db, DiffStat* stat);
    // Inserts what Finish has not inserted yet.
    ~DbMergeResolver() override;

    void ConflictMine() override;
    void ConflictBase() override;
    void ConflictTheirs() override;
    void ConflictEnd() override;
    void EndTable() override;
    void OnFeature(int mode, const fdo::Row& row) override;

    // Inserts the other version's new features. They get their ids after every row that
    // keeps its own id was written, so that a new id never takes one of those.
    void Finish();

private:
    void WarnDeletion(std::int64_t id) const;

    std::set<std::int64_t> m_baseIds;
    // The ids of the current region's other sections: a feature in the base and in mine
    // but not in theirs was deleted by the other version.
    std::set<std::int64_t> m_mineIds;
    std::set<std::int64_t> m_theirIds;
    int m_section = 0;
    std::vector<std::pair<std::wstring, std::unique_ptr<fdo::Row>>> m_newFeatures;
};

} // namespace orv
