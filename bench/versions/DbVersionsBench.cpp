// Committing and switching versions of a model database of 10,000 features, each against
// git alone doing its part of the same work in the same run: "git add -A" and "git commit"
// of the same exploded files, and "git checkout" between the same two versions.
#include "svversions/DbJournal.h"
#include "svversions/DbVersions.h"
#include "svversions/ExplodedExport.h"
#include "svversions/GitInterface.h"

#include "Fdo/FdoCommands.h"
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/CoordSys.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/DatabaseFdo.h"
#include "featuredb/DbPool.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include <benchmark/benchmark.h>

#include "svtest/TempDir.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFeatures = 10000;

std::vector<unsigned char> Square(double x, double y) {
    const std::int32_t head[] = {3, 0, 1, 5};
    const double points[] = {x, y, x + 8, y, x + 8, y + 8, x, y + 8, x, y};
    std::vector<unsigned char> fgf(sizeof head + sizeof points);
    std::memcpy(fgf.data(), head, sizeof head);
    std::memcpy(fgf.data() + sizeof head, points, sizeof points);
    return fgf;
}

fdo::ColumnDef Column(const wchar_t* name, fdo::ColumnDef::DataType type,
                      const fdo::CoordSys* srs = nullptr) {
    fdo::ColumnDef column;
    fdo::Value undefined;
    undefined.Invalidate();
    column.Initialize(name, type, type == fdo::ColumnDef::Geometry ? 4 : 0, undefined, srs);
    return column;
}

void RunSql(fdo::Database* db, const wchar_t* sql) {
    FdoPtr<FdoIConnection> connection = dynamic_cast<fdo::DatabaseFdo*>(db)->FdoConnection();
    FdoPtr<FdoISQLCommand> command =
        static_cast<FdoISQLCommand*>(connection->CreateCommand(FdoCommandType_SQLCommand));
    command->SetSQLStatement(sql);
    command->ExecuteNonQuery();
}

// A model database of 10,000 buildings with its change journal and version repository,
// in a temporary folder removed at the end.
class Model {
public:
    Model() {
        const std::wstring file = m_folder.wsub("model.sqlite");
        fdo::DatabaseFdo::Create(file.c_str(), nullptr);
        fdo::Database* db = fdo::DbPool::GetConnection(file.c_str(), nullptr, nullptr, true);
        const fdo::CoordSys srs(L"XY-M", L"XY-M", nullptr);
        const fdo::ColumnDef columns[] = {Column(L"Id", fdo::ColumnDef::Int64),
                                          Column(L"Name", fdo::ColumnDef::String),
                                          Column(L"Height", fdo::ColumnDef::Double),
                                          Column(L"Geometry", fdo::ColumnDef::Geometry, &srs)};
        auto* tables = new fdo::TableDef[1];
        tables[0].Initialize(L"Default", L"Buildings", columns, 4, 0, 3, 208);
        fdo::DatabaseDef def;
        def.Initialize(L"Model", tables, 1);
        db->SetSchema(def);
        orv::DbJournal::InstallJournal(db, def);
        fdo::DbPool::ReleaseConnection(db, true);

        // A new connection sees the journal in its schema.
        db = fdo::DbPool::GetConnection(file.c_str(), nullptr, nullptr, true);
        fdo::Table* table = (*db)[L"Buildings"];
        fdo::Row row(table->Def());
        table->BeginWrite();
        for (int i = 0; i < kFeatures; ++i) {
            const std::vector<unsigned char> fgf = Square(i % 100 * 10.0, i / 100 * 10.0);
            row[1] = fdo::Value((L"Building " + std::to_wstring(i)).c_str());
            row[2] = fdo::Value(10.0 + i % 7);
            row[3] = fdo::Value(fgf.data(), static_cast<int>(fgf.size()));
            table->Insert(row, nullptr, true);
        }
        table->CommitWrite();
        m_repository = m_folder.wsub("model.files");
        versions = std::make_unique<orv::DbVersions>(db, m_repository.c_str());
        versions->CommitChanges(false, L"Initial");
    }
    ~Model() {
        versions.reset();
        fdo::DbPool::CloseAllFreeConnections();
    }
    // Every feature changes: its id is journalled.
    void ChangeAll(double by) {
        RunSql(
            versions->Database(),
            (L"UPDATE \"Buildings\" SET \"Height\" = \"Height\" + " + std::to_wstring(by)).c_str());
    }
    std::wstring Folder(const char* name) const { return m_folder.wsub(name); }

    std::unique_ptr<orv::DbVersions> versions;

private:
    // Removed after the connections to the model are closed.
    svtest::TempDir m_folder{"svversions-dbbench"};
    std::wstring m_repository;
};

Model& TheModel() {
    static Model model;
    return model;
}

void BM_CommitChangedFeatures(benchmark::State& state) {
    Model& model = TheModel();
    for (auto _ : state) {
        state.PauseTiming();
        model.ChangeAll(1);
        state.ResumeTiming();
        if (!model.versions->CommitChanges(false, L"Changed heights"))
            state.SkipWithError("commit failed");
    }
    state.SetItemsProcessed(state.iterations() * kFeatures);
}
BENCHMARK(BM_CommitChangedFeatures)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_CommitChangedFeatures_GitAddCommitPeer(benchmark::State& state) {
    Model& model = TheModel();
    fdo::Database* db = model.versions->Database();
    orv::GitInterface& git = *model.versions->RawGit();
    for (auto _ : state) {
        state.PauseTiming();
        // The same files as a commit writes, written outside the timing.
        model.ChangeAll(1);
        std::unique_ptr<orv::IJournalIterator> journal(
            orv::DbJournal::CreateJournalIterator(db, L"Buildings"));
        orv::ExportTable(*db, *(*db->Def())[L"Buildings"], model.versions->ExplodedFolder(),
                         journal.get(), orv::kExplodedBucketSize);
        journal->Clear();
        state.ResumeTiming();
        if (git.CallGitCommand({L"add", L"-A"}) != 0 ||
            git.CallGitCommand({L"commit", L"-q", L"-m", L"Changed heights"}) != 0)
            state.SkipWithError("git failed");
    }
    state.SetItemsProcessed(state.iterations() * kFeatures);
}
BENCHMARK(BM_CommitChangedFeatures_GitAddCommitPeer)->Unit(benchmark::kMillisecond)->Iterations(4);

// Two versions that differ in every one of the 10,000 features.
void MakeTwoVersions(Model& model) {
    static bool made = false;
    if (made)
        return;
    made = true;
    model.versions->CreateVersion(L"other");
    model.versions->SwitchVersion(L"other", nullptr);
    model.ChangeAll(100);
    model.versions->CommitChanges(false, L"Other heights");
}

void BM_SwitchVersions(benchmark::State& state) {
    Model& model = TheModel();
    MakeTwoVersions(model);
    bool toMaster = true;
    for (auto _ : state) {
        if (!model.versions->SwitchVersion(toMaster ? L"master" : L"other", nullptr))
            state.SkipWithError("switch failed");
        toMaster = !toMaster;
    }
    state.SetItemsProcessed(state.iterations() * kFeatures);
}
BENCHMARK(BM_SwitchVersions)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_SwitchVersions_GitCheckoutPeer(benchmark::State& state) {
    Model& model = TheModel();
    MakeTwoVersions(model);
    // A copy of the repository, so that the model's own stays where its database is.
    const std::wstring copy = model.Folder("peer.files");
    orv::GitInterface git(copy.c_str());
    if (git.Clone((L"file://" + std::wstring(model.versions->RawGit()->BaseDir())).c_str(), L"") !=
            0 ||
        git.CallGitCommand({L"checkout", L"-q", L"other"}) != 0) {
        state.SkipWithError("clone failed");
        return;
    }
    bool toMaster = true;
    for (auto _ : state) {
        if (git.CallGitCommand({L"checkout", L"-q", toMaster ? L"master" : L"other"}) != 0)
            state.SkipWithError("checkout failed");
        toMaster = !toMaster;
    }
    state.SetItemsProcessed(state.iterations() * kFeatures);
}
BENCHMARK(BM_SwitchVersions_GitCheckoutPeer)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace
