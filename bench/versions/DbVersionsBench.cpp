// Committing and switching versions of a model database of 10,000 and 100,000 features, all
// of them changed, each against plain git doing its part of the same work, timed interleaved
// in the same benchmark: "git add -A && git commit" of the same exploded files, and
// "git checkout" between the same two versions.
#include "svversions/ChildProcess.h"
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

#include "BuildingsModel.h"
#include "svbench/Interleaved.h"
#include "svtest/TempDir.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void RunSql(fdo::Database* db, const wchar_t* sql) {
    FdoPtr<FdoIConnection> connection = dynamic_cast<fdo::DatabaseFdo*>(db)->FdoConnection();
    FdoPtr<FdoISQLCommand> command =
        static_cast<FdoISQLCommand*>(connection->CreateCommand(FdoCommandType_SQLCommand));
    command->SetSQLStatement(sql);
    command->ExecuteNonQuery();
}

// Plain git in `folder`, as a user would run it; false when it fails.
bool Git(const std::wstring& folder, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "git");
    std::string path(folder.begin(), folder.end());
    std::unique_ptr<orv::ChildProcess> child(
        orv::ChildProcess::Start(arguments, path, {"LC_ALL=C"}, true));
    if (!child)
        return false;
    char buffer[4096];
    while (child->Read(buffer, sizeof buffer)) {
    }
    return child->Finish() == 0;
}

// A model database of `features` buildings with its change journal and version repository,
// in a temporary folder removed at the end.
class Model {
public:
    explicit Model(int features) : m_features(features) {
        fdo::Database* db = versionsbench::MakeBuildingsModel(
            m_folder.wsub("model.sqlite"), features, true, [](int i) {
                return versionsbench::Building{L"Building " + std::to_wstring(i), 10.0 + i % 7,
                                               i % 100 * 10.0, i / 100 * 10.0, 8};
            });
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
    const std::wstring& Repository() const { return m_repository; }
    int Features() const { return m_features; }

    std::unique_ptr<orv::DbVersions> versions;

private:
    // Removed after the connections to the model are closed.
    svtest::TempDir m_folder{"svversions-dbbench"};
    std::wstring m_repository;
    int m_features;
};

Model& TheModel(int features) {
    static std::map<int, std::unique_ptr<Model>> models;
    auto& model = models[features];
    if (!model)
        model = std::make_unique<Model>(features);
    return *model;
}

// Each repetition is one call; work that takes seconds (with its preparation) gets fewer.
svbench::InterleavedOptions Slow(const benchmark::State& state, int repetitionsAtLargest = 3) {
    svbench::InterleavedOptions options;
    options.repetitions = state.range(0) >= 100000 ? repetitionsAtLargest : 7;
    options.minRepetitionSeconds = 0;
    return options;
}

void BM_CommitChangedFeatures(benchmark::State& state) {
    Model& model = TheModel(int(state.range(0)));
    fdo::Database* db = model.versions->Database();
    bool ok = true;
    const svbench::Side subject{
        [&] { ok = model.versions->CommitChanges(false, L"Changed heights") && ok; },
        [&] { model.ChangeAll(1); }};
    const svbench::Side peer{
        [&] {
            ok = Git(model.Repository(), {"add", "-A"}) &&
                 Git(model.Repository(), {"commit", "-q", "-m", "Changed heights"}) && ok;
        },
        [&] {
            // The same files as a commit writes, written outside the timing.
            model.ChangeAll(1);
            std::unique_ptr<orv::IJournalIterator> journal(
                orv::DbJournal::CreateJournalIterator(db, L"Buildings"));
            orv::ExportTable(*db, *(*db->Def())[L"Buildings"], model.versions->ExplodedFolder(),
                             journal.get(), orv::kExplodedBucketSize);
            journal->Clear();
        }};
    // A commit ends in the database's sync to disk, whose time on this machine swings by a
    // factor of two from one call to the next: many repetitions, the median.
    svbench::InterleavedOptions options = Slow(state);
    options.repetitions = state.range(0) >= 100000 ? 9 : 15;
    // What earlier benchmarks wrote goes to disk first, not during these repetitions.
    sync();
    svbench::ReportInterleaved(state, "GitAddCommitPeer", subject, peer, options);
    if (!ok)
        state.SkipWithError("commit failed");
    state.SetItemsProcessed(model.Features());
}
BENCHMARK(BM_CommitChangedFeatures)
    ->Arg(10000)
    ->Arg(100000)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMillisecond);

// Two versions that differ in every feature; the model is left on "master".
void MakeTwoVersions(Model& model) {
    static std::map<Model*, bool> made;
    if (made[&model])
        return;
    made[&model] = true;
    // Both versions are the model's own commits: the commit benchmark's peer may have made
    // the last one on "master" with plain git, which stores its objects otherwise.
    model.ChangeAll(50);
    model.versions->CommitChanges(false, L"Master heights");
    model.versions->CreateVersion(L"other");
    model.versions->SwitchVersion(L"other", nullptr);
    model.ChangeAll(100);
    model.versions->CommitChanges(false, L"Other heights");
    model.versions->SwitchVersion(L"master", nullptr);
}

void BM_SwitchVersions(benchmark::State& state) {
    Model& model = TheModel(int(state.range(0)));
    MakeTwoVersions(model);
    // A copy of the repository, so that the model's own stays where its database is.
    const std::wstring copy = model.Folder("peer.files");
    orv::GitInterface git(copy.c_str());
    if (git.Clone((L"file://" + model.Repository()).c_str(), L"") != 0 ||
        !Git(copy, {"checkout", "-q", "other"}) || !Git(copy, {"checkout", "-q", "master"})) {
        state.SkipWithError("clone failed");
        return;
    }
    bool ok = true;
    bool modelToOther = true, peerToOther = true;
    const svbench::Side subject{[&] {
        ok = model.versions->SwitchVersion(modelToOther ? L"other" : L"master", nullptr) && ok;
        modelToOther = !modelToOther;
    }};
    const svbench::Side peer{[&] {
        ok = Git(copy, {"checkout", "-q", peerToOther ? "other" : "master"}) && ok;
        peerToOther = !peerToOther;
    }};
    // Half a second a pair, nothing to prepare; the switch's synced commit and the checkout
    // both wait on the disk, which other programs share: more repetitions than the commit's.
    svbench::ReportInterleaved(state, "GitCheckoutPeer", subject, peer, Slow(state, 9));
    if (!ok)
        state.SkipWithError("switch failed");
    // Back where the commit benchmark expects the model.
    if (!modelToOther)
        model.versions->SwitchVersion(L"master", nullptr);
    state.SetItemsProcessed(model.Features());
}
BENCHMARK(BM_SwitchVersions)
    ->Arg(10000)
    ->Arg(100000)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMillisecond);

} // namespace
