#include "svframework/Widgets/ProposalCallback.h"

#include <cstdio>
#include <string>

#include "featuredb/DatabaseDef.h"
#include "featuredb/Row.h"
#include "featuredb/TableDef.h"
#include "featuredb/Value.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svversions/ChildProcess.h"
#include "svversions/DbVersions.h"
#include "svversions/GitInterface.h"
#include "svversions/JsonFeatureReader.h"
#include "svversions/JsonSchema.h"
#include "townweave/TransportationGenerator.h"

namespace orv {

namespace {

// The value of a column, or null when the row's layout has no such column (older layouts of
// a table may lack it).
const fdo::Value* ProposalRowValue(const fdo::Row& row, int column) {
    return column >= 0 ? &row.Get(column) : nullptr;
}

std::wstring ProposalRowText(const fdo::Row& row, int column) {
    const fdo::Value* v = ProposalRowValue(row, column);
    if (!v || v->IsNull())
        return std::wstring();
    const wchar_t* text = v->AsString();
    return text ? std::wstring(text) : std::wstring();
}

double ProposalRowReal(const fdo::Row& row, int column) {
    const fdo::Value* v = ProposalRowValue(row, column);
    return v && !v->IsNull() ? v->AsReal() : 0.0;
}

double ProposalLength(const GeometryBuffer& g) {
    double length = 0.0;
    for (int c = 0; c < g.cntr_count(); ++c)
        length += g.PolylineLength(c);
    return length;
}

double ProposalArea(const GeometryBuffer& g) {
    return g.cntr_count() > 0 ? g.PolygonArea(0) : 0.0;
}

// The schema stored at a commit, when it differs from the current version's. The versions
// object reads the schemas of branches only, and a merge base is a commit.
bool ProposalCommitSchema(GitInterface& git, const std::wstring& commit, fdo::DatabaseDef& schema) {
    if (!git.FileChanged(commit.c_str(), L"exploded/schema"))
        return false;
    ChildProcess* child = git.CallGit({L"show", L"--end-of-options", commit + L":exploded/schema"});
    std::string text;
    if (child) {
        char buffer[65536];
        while (std::size_t n = child->Read(buffer, sizeof buffer))
            text.append(buffer, n);
    }
    if (GitInterface::EndGitCommand(child) != 0 || text.empty())
        return false;
    std::FILE* file = fmemopen(text.data(), text.size(), "rb");
    if (!file)
        return false;
    const bool ok = ReadSchema(schema, file);
    std::fclose(file);
    return ok;
}

// The diff run, ended however the reading ends.
struct ProposalDiff {
    explicit ProposalDiff(ChildProcess* running) : child(running) {}
    ChildProcess* child;
    ProposalDiff(const ProposalDiff&) = delete;
    ProposalDiff& operator=(const ProposalDiff&) = delete;
    ~ProposalDiff() { GitInterface::EndGitCommand(child); }
};

// A floor every 3.5 m of roof height.
constexpr double kFloorsPerMetre = 0.2857142857142857;

} // namespace

ProposalCallback::ProposalCallback(DbVersions* versions, const SRSTransform* transform)
    : m_versions(versions), m_transform(transform) {}

ProposalCallback::~ProposalCallback() = default;

void ProposalCallback::Run() {
    if (!m_versions || !m_versions->RawGit())
        return;
    GitInterface* git = m_versions->RawGit();
    GitCommitId base;
    if (git->MergeBase(base, L"HEAD", L"master") != 0 || base.IsEmpty())
        return;
    const std::wstring baseId(base.id, base.id + 40);
    // git works out the difference while the merge base's schema is read; its output waits in
    // the pipe until then.
    const ProposalDiff diff(git->StartDiff(baseId.c_str(), L"HEAD", L""));
    auto schema = std::make_unique<fdo::DatabaseDef>();
    // Only a merge base whose schema differs from the current one gives a definition. The
    // versions object reads the schemas of branches, and asked for a commit it fails with a
    // git error logged, so the commit's schema is read here alone.
    if (ProposalCommitSchema(*git, baseId, *schema))
        m_baseSchema = std::move(schema);
    if (diff.child)
        GitInterface::ReadDiff(diff.child, this);
    m_reader.reset();
}

void ProposalCallback::BeginTable(const wchar_t* table) {
    const std::wstring name = table ? table : L"";
    if (m_reader && name == m_class)
        return;
    m_reader.reset();
    m_class = name;
    m_classType = 0;
    const fdo::DatabaseDef* current = m_versions ? m_versions->Schema() : nullptr;
    const fdo::TableDef* now = current ? (*current)[name.c_str()] : nullptr;
    const fdo::TableDef* before = m_baseSchema ? (*m_baseSchema)[name.c_str()] : nullptr;
    // A table removed since the merge base is read with the layout it had there.
    const fdo::TableDef* removedDef = before ? before : now;
    if (!removedDef)
        return;
    m_classType = now ? now->Tag() : before->Tag();
    const fdo::TableDef* addedDef = before && now ? now : nullptr;
    m_reader = std::make_unique<JsonFeatureReader>(removedDef, this, nullptr, addedDef);
}

void ProposalCallback::SetBucket(std::int64_t) {}

void ProposalCallback::ProcessLine(const char* line) {
    if (m_reader && line)
        m_reader->ParseDiffLine(line);
}

void ProposalCallback::EndTable() {}

void ProposalCallback::StyleCatalogChanged(const wchar_t*) {}

struct StatComputer::TableCache {
    ClassStats* stats = nullptr;
    std::vector<FeatureDetail>* details = nullptr;
    // Column positions by layout: a table's rows come in at most two (before and after).
    struct Columns {
        const fdo::TableDef* def = nullptr;
        int roofHeight = -1;
        int manualStyle = -1;
        int ruleStyle = -1;
    };
    Columns layouts[2];
    GeometryBuffer geometry{8, FdoDimensionality_Z, false};

    const Columns& Of(const fdo::TableDef* def) {
        for (Columns& c : layouts)
            if (c.def == def)
                return c;
        Columns& c = layouts[layouts[0].def ? 1 : 0];
        c.def = def;
        c.roofHeight = def ? def->IndexOf(Building::_RoofHeight) : -1;
        c.manualStyle = def ? def->IndexOf(CityFeature::_ManualStyle) : -1;
        c.ruleStyle = def ? def->IndexOf(CityFeature::_RuleStyle) : -1;
        return c;
    }
};

StatComputer::StatComputer(DbVersions* versions, const SRSTransform* transform)
    : ProposalCallback(versions, transform) {}

StatComputer::~StatComputer() = default;

void StatComputer::BeginTable(const wchar_t* table) {
    ProposalCallback::BeginTable(table);
    m_cache.reset();
}

void StatComputer::OnFeature(int mode, const fdo::Row& row) {
    const int type = CurrentClassType();
    if (type < 201 || type > 210)
        return;
    if (!m_cache)
        m_cache = std::make_unique<TableCache>();
    TableCache& cache = *m_cache;
    const bool added = mode == 0;
    if (!cache.stats)
        cache.stats = &classStats[CurrentClass()];
    ClassStats& stats = *cache.stats;
    (added ? stats.added : stats.removed) += 1;

    GeometryBuffer& geometry = cache.geometry;
    geometry.Reset(FdoDimensionality_Z, false);
    switch (type) {
    case 201:
    case 202:
    case 205:
    case 206:
    case 207:
    case 208:
    case 209:
        if (row.Geom() && row.GeomLen() > 0) {
            geometry.LoadFromAgf(row.Geom(), static_cast<unsigned>(row.GeomLen()));
            if (Transform())
                Transform()->Transform(geometry);
        }
        break;
    default:
        return;
    }

    const std::int64_t id = row.ID();
    const TableCache::Columns& columns = cache.Of(row.Def());
    const auto details = [&](Details& group) -> std::vector<FeatureDetail>& {
        if (!cache.details)
            cache.details = &group[CurrentClass()];
        return *cache.details;
    };
    switch (type) {
    case 201:
    case 202:
        (added ? stats.addedArea : stats.removedArea) += ProposalArea(geometry);
        break;
    case 205: {
        const double length = ProposalLength(geometry);
        std::wstring style = ProposalRowText(row, columns.manualStyle);
        if (style.empty())
            style = ProposalRowText(row, columns.ruleStyle);
        const double width =
            style.empty()
                ? 0.0
                : Townweave::TransportationGenerator::GetWidthForStreetStyle(style, -1, -1);
        const double area = width * length;
        (added ? stats.addedArea : stats.removedArea) += area;
        (added ? stats.addedLength : stats.removedLength) += length;
        if (added)
            details(roadDetails).push_back({id, area, length});
        break;
    }
    case 206:
    case 209: {
        const double length = ProposalLength(geometry);
        (added ? stats.addedLength : stats.removedLength) += length;
        if (added)
            details(type == 206 ? railwayDetails : pipelineDetails).push_back({id, 0.0, length});
        break;
    }
    case 208: {
        const double plan = ProposalArea(geometry);
        const double floorSpace = plan * ProposalRowReal(row, columns.roofHeight) * kFloorsPerMetre;
        (added ? stats.addedArea : stats.removedArea) += plan;
        (added ? stats.addedFloorSpace : stats.removedFloorSpace) += floorSpace;
        if (added)
            details(buildingDetails).push_back({id, plan, floorSpace});
        break;
    }
    default:
        break;
    }
}

FeatureSelector::FeatureSelector(std::shared_ptr<Database> db, DbVersions* versions,
                                 const SRSTransform* transform)
    : ProposalCallback(versions, transform), database(std::move(db)) {}

void FeatureSelector::OnFeature(int, const fdo::Row& row) {
    if (!database || !row.Def())
        return;
    // A table the open model no longer has names no class to select in.
    const short classId = database->GetClassID(row.Def()->Name());
    if (classId >= 0)
        features[classId].push_back(row.ID());
}

} // namespace orv
