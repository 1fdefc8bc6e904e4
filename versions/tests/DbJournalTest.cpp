/*
 * Runs the change journal against a real SQLite file in a temporary folder, reached through an FDO
 * connection. Triggers installed with the schema record the ids of inserted, updated and deleted
 * rows, and the tests read those ids back through a journal iterator. An iterator clears just the
 * ids it has handed out, so changes made during an export survive for the next one. The fixture
 * sets the schema first, then installs the journals, then reconnects, and every test starts from
 * that state.
 */
#include "ModelSupport.h"

#include "svtest/LogCapture.h"

#include "svversions/DbJournal.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"

#include <gtest/gtest.h>

#include <memory>

namespace db_journal_test {

using namespace testsupport;

namespace {

// The embedded quote would close a quoted SQL identifier early, and the rest would run as a
// statement that drops Notes, unless the quote is escaped wherever the name goes into SQL.
const wchar_t kHostile[] = L"Roads\"; DROP TABLE \"Notes";

// A feature database over the SQLite provider with two tables and their journals.
class JournalFixture : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.sub("journal.sqlite");
        const std::wstring wfile = fdo::FromUtf8(file.c_str());
        ASSERT_TRUE(fdo::DatabaseFdo::Create(wfile.c_str(), nullptr));
        db.reset(fdo::DbPool::CreateConnection(wfile.c_str(), nullptr, nullptr, true));
        ASSERT_TRUE(db);
        std::vector<fdo::TableDef> tables;
        for (const wchar_t* name : {L"Notes", kHostile})
            tables.push_back(Table(
                name,
                {Column(L"Id", fdo::ColumnDef::Int64), Column(L"Text", fdo::ColumnDef::String)}, 0,
                -1));
        // Used only to turn the list of tables into the definition that SetSchema takes; no rows
        // go through it.
        FakeDatabase schema(tables);
        ASSERT_TRUE(db->SetSchema(*schema.Def()));
        orv::DbJournal::InstallJournal(db.get(), *db->Def());
        Reload();
    }
    // A new connection sees the journal tables in its schema.
    void Reload() {
        const std::wstring wfile = fdo::FromUtf8(file.c_str());
        db.reset(fdo::DbPool::CreateConnection(wfile.c_str(), nullptr, nullptr, true));
    }
    // The Id column stays unset, so the database assigns the id and Insert hands it back. A null
    // text leaves column 1 untouched, which a table with only an Id column needs.
    std::int64_t Add(const wchar_t* table, const wchar_t* text) {
        fdo::Table* t = (*db)[table];
        fdo::Row row(t->Def());
        if (text)
            row[1] = fdo::Value(text);
        std::int64_t id = 0;
        EXPECT_TRUE(t->Insert(row, &id, true));
        return id;
    }
    void Change(std::int64_t id, const wchar_t* text) {
        fdo::Row row((*db)[L"Notes"]->Def());
        row[1] = fdo::Value(text);
        EXPECT_TRUE((*db)[L"Notes"]->Update(row, id));
    }
    // Reads through a fresh iterator and never calls Clear, so a test can look at the journal
    // repeatedly without changing it.
    std::vector<std::int64_t> Journal(const wchar_t* table = L"Notes") {
        std::unique_ptr<orv::IJournalIterator> it(
            orv::DbJournal::CreateJournalIterator(db.get(), table));
        std::vector<std::int64_t> ids;
        std::int64_t id = 0;
        while (it->Next(id))
            ids.push_back(id);
        return ids;
    }
    std::string Triggers() {
        return Sqlite(file, {"SELECT name FROM sqlite_master WHERE type='trigger' ORDER BY name;"});
    }

    TempDir dir;
    std::string file;
    // Declared after dir, so the connection is closed before the temporary folder is destroyed.
    // The deleter returns it to DbPool, which created it.
    std::unique_ptr<fdo::Database, void (*)(fdo::Database*)> db{nullptr,
                                                                &fdo::DbPool::DestroyConnection};
};

TEST_F(JournalFixture, TriggersJournalEveryChangedIdOnce) {
    EXPECT_FALSE(orv::DbJournal::IsDirty(db.get()));
    const std::int64_t a = Add(L"Notes", L"a");
    const std::int64_t b = Add(L"Notes", L"b");
    Change(a, L"a2");
    Change(a, L"a3");
    EXPECT_TRUE((*db)[L"Notes"]->Delete(b));
    const std::int64_t c = Add(L"Notes", L"c");
    // Row a was inserted and updated twice but is listed once, and b is listed although its row is
    // gone.
    EXPECT_EQ(Journal(), (std::vector<std::int64_t>{a, b, c}));
    EXPECT_TRUE(orv::DbJournal::IsDirty(db.get(), L"Notes"));
    EXPECT_FALSE(orv::DbJournal::IsDirty(db.get(), kHostile));
    EXPECT_TRUE(orv::DbJournal::IsDirty(db.get()));

    // Marking journals an id without a row; a second mark is ignored by the table.
    orv::DbJournal::MarkDirty(db.get(), kHostile, 77);
    orv::DbJournal::MarkDirty(db.get(), kHostile, 77);
    EXPECT_EQ(Journal(kHostile), (std::vector<std::int64_t>{77}));
    // The hostile name is only a name: both tables are still there.
    EXPECT_EQ(Add(kHostile, L"x"), 1);
    // Three rows were added and b was deleted, which leaves two.
    EXPECT_EQ(Sqlite(file, {"SELECT count(*) FROM \"Notes\";"}), "2\n");
}

TEST_F(JournalFixture, ClearRemovesOnlyTheIdsRead) {
    for (int i = 0; i < 10; ++i)
        Add(L"Notes", L"n");
    Change(3, L"changed");
    std::unique_ptr<orv::IJournalIterator> it(
        orv::DbJournal::CreateJournalIterator(db.get(), L"Notes"));
    std::vector<std::int64_t> read;
    std::int64_t id = 0;
    while (it->Next(id))
        read.push_back(id);
    // The update of row 3 adds no eleventh entry, because its insert had already journaled that
    // id.
    EXPECT_EQ(read.size(), 10u);
    // Written while the ids were exported: a new feature and a marked id.
    const std::int64_t late = Add(L"Notes", L"late");
    orv::DbJournal::MarkDirty(db.get(), L"Notes", 500);
    orv::DbJournal::MarkDirty(db.get(), L"Notes", 700);
    it->Clear();
    // The late row's id follows directly on the run 1 to 10 that was read, so clearing one id too
    // far would lose it.
    EXPECT_EQ(Journal(), (std::vector<std::int64_t>{late, 500, 700}));

    // Ids that form no run are cleared one by one; the ids not read stay.
    std::unique_ptr<orv::IJournalIterator> second(
        orv::DbJournal::CreateJournalIterator(db.get(), L"Notes"));
    ASSERT_TRUE(second->Next(id));
    ASSERT_TRUE(second->Next(id));
    EXPECT_EQ(id, 500);
    second->Clear();
    // The second iterator stopped after the late id and 500, so 700 was never handed out and
    // stays.
    EXPECT_EQ(Journal(), (std::vector<std::int64_t>{700}));
    Add(L"Notes", L"one more");

    // An iterator that read nothing clears nothing; ClearJournal clears everything.
    std::unique_ptr<orv::IJournalIterator> unread(
        orv::DbJournal::CreateJournalIterator(db.get(), L"Notes"));
    unread->Clear();
    EXPECT_EQ(Journal().size(), 2u);
    orv::DbJournal::ClearJournal(db.get(), L"Notes");
    EXPECT_TRUE(Journal().empty());
    EXPECT_FALSE(orv::DbJournal::IsDirty(db.get()));
}

TEST_F(JournalFixture, InstallingTwiceWarnsAndMakesNoTrigger) {
    const std::string before = Triggers();
    // Three triggers for each of the two journaled tables.
    EXPECT_EQ(Lines(before).size(), 6u) << before;
    {
        svtest::LogCapture log;
        orv::DbJournal::InstallJournal(db.get(), L"Notes");
        EXPECT_EQ(log.at(log4cplus::WARN_LOG_LEVEL).size(), 1u);
    }
    EXPECT_EQ(Triggers(), before);
    Add(L"Notes", L"once");
    EXPECT_EQ(Journal(), (std::vector<std::int64_t>{1}));

    EXPECT_TRUE(orv::DbJournal::IsJournalTable(L"__journal_"));
    EXPECT_TRUE(orv::DbJournal::IsJournalTable(L"__journal_Notes"));
    EXPECT_FALSE(orv::DbJournal::IsJournalTable(L"_journal_Notes"));
    EXPECT_TRUE(orv::DbJournal::HasJournal(*db, L"Notes"));
    EXPECT_FALSE(orv::DbJournal::HasJournal(*db, L"__journal_Notes"));
}

TEST_F(JournalFixture, ATableWithoutJournalThrowsAndIsNeverDirty) {
    fdo::TableDef plain = Table(L"Plain", {Column(L"Id", fdo::ColumnDef::Int64)}, 0, -1);
    std::vector<fdo::TableDef> tables;
    // Carries over the existing definitions, journal tables included, so that the new schema
    // differs only by Plain.
    for (int i = 0; i < db->Def()->Count(); ++i)
        tables.push_back((*db->Def())[i]);
    tables.push_back(plain);
    FakeDatabase schema(tables);
    ASSERT_TRUE(db->SetSchema(*schema.Def()));
    Add(L"Plain", nullptr);
    bool threw = false;
    try {
        std::unique_ptr<orv::IJournalIterator>(
            orv::DbJournal::CreateJournalIterator(db.get(), L"Plain"));
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        threw = true;
    }
    EXPECT_TRUE(threw);
    // Plain has a new row, but without a journal nothing records it, so the database as a whole
    // still counts as unchanged.
    EXPECT_FALSE(orv::DbJournal::IsDirty(db.get()));
}

} // namespace

} // namespace db_journal_test
