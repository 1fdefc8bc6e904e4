#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "svframework/SvFrameworkExport.h"
#include "svversions/IDiffFeatureCallback.h"
#include "svversions/IDiffReadCallback.h"

namespace fdo {
class DatabaseDef;
class Row;
} // namespace fdo

namespace orv {

class Database;
class DbVersions;
class JsonFeatureReader;
class SRSTransform;

// Reads what the current proposal changed since it branched off "master": the zero-context
// diff from the merge base of HEAD and "master" to HEAD, turned into feature rows. Each
// changed row reaches OnFeature at most twice: as it was (mode 1) and as it is (mode 0).
class SVFRAMEWORK_EXPORT ProposalCallback : public IDiffReadCallback, public IDiffFeatureCallback {
public:
    // Neither is owned; the transform (may be null) maps the database's coordinate system to
    // the tile cache's.
    ProposalCallback(DbVersions* versions, const SRSTransform* transform);
    ProposalCallback(const ProposalCallback&) = delete;
    ProposalCallback& operator=(const ProposalCallback&) = delete;
    ~ProposalCallback() override;

    // One merge-base and one diff run; nothing is read when git finds no merge base.
    void Run();

    void BeginTable(const wchar_t* table) override;
    void SetBucket(std::int64_t bucket) override;
    void ProcessLine(const char* line) override;
    void EndTable() override;
    void StyleCatalogChanged(const wchar_t* fileName) override;

protected:
    const std::wstring& CurrentClass() const { return m_class; }
    int CurrentClassType() const { return m_classType; }
    const SRSTransform* Transform() const { return m_transform; }

private:
    std::wstring m_class;
    int m_classType = 0;
    std::unique_ptr<fdo::DatabaseDef> m_baseSchema;
    DbVersions* m_versions;
    std::unique_ptr<JsonFeatureReader> m_reader;
    const SRSTransform* m_transform;
};

// Counts, lengths and areas per changed class of the city-object types (201 to 210), with one
// detail record per added building, road, railway and pipeline.
class SVFRAMEWORK_EXPORT StatComputer : public ProposalCallback {
public:
    struct ClassStats {
        int added = 0;
        int removed = 0;
        double addedArea = 0.0;
        double removedArea = 0.0;
        double addedFloorSpace = 0.0;
        double removedFloorSpace = 0.0;
        double addedLength = 0.0;
        double removedLength = 0.0;
    };
    // The two values' meaning depends on the group: buildings (plan area, floor space), roads
    // (estimated area, length), railways and pipelines (0, length).
    struct FeatureDetail {
        std::int64_t id = 0;
        double first = 0.0;
        double second = 0.0;
    };
    using Details = std::map<std::wstring, std::vector<FeatureDetail>>;

    StatComputer(DbVersions* versions, const SRSTransform* transform);
    ~StatComputer() override;

    void BeginTable(const wchar_t* table) override;
    void OnFeature(int mode, const fdo::Row& row) override;

    std::map<std::wstring, ClassStats> classStats;
    Details buildingDetails;
    Details roadDetails;
    Details railwayDetails;
    Details pipelineDetails;

private:
    // What the rows of the table being read share: its entries in the maps above, the
    // positions of the columns read by name in the layouts its rows come in, and one geometry
    // buffer for all of them.
    struct TableCache;
    std::unique_ptr<TableCache> m_cache;
};

// The ids of every changed row, by class id, in the order met (a changed feature twice).
class SVFRAMEWORK_EXPORT FeatureSelector : public ProposalCallback {
public:
    FeatureSelector(std::shared_ptr<Database> db, DbVersions* versions,
                    const SRSTransform* transform);

    void OnFeature(int mode, const fdo::Row& row) override;

    std::shared_ptr<Database> database;
    std::map<short, std::vector<std::int64_t>> features;
};

} // namespace orv
