// The journal's and the stamp's insert triggers of a model class may be left out of a batch of
// inserts in a transaction (the provider makes up for them); what the model keeps is the same.
#include "TestSupport.h"

#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svdata/Journal.h"

#include "Fdo/FdoCommands.h"
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/DatabaseFdo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace batch_triggers_test {

using namespace orv;

namespace {

constexpr const char* kGiven = "2001-02-03 04:05:06";

class BatchTriggersTest : public svtest::ModelTest {
protected:
    void SetUp() override {
        svtest::ModelTest::SetUp();
        auto* pooled = dynamic_cast<fdo::DatabaseFdo*>(db->GetPooledConnection());
        ASSERT_NE(pooled, nullptr);
        connection = pooled->FdoConnection();
        ASSERT_NE(connection.p, nullptr);
    }

    // A building of the batch: every third one with a stamp of its own.
    std::int64_t Add(CityObject& target, int i) {
        target.clearValues();
        target.setExternalID(L"b" + std::to_wstring(i));
        target.setGeometry(FgfWriter::Polygon(
            {{Vec3d(i, 0, 0), Vec3d(i + 1, 0, 0), Vec3d(i + 1, 1, 0), Vec3d(i, 1, 0)}}, false));
        if (i % 3 == 0)
            target.setValue(CityObject::_ModifiedDateTime, std::wstring(L"2001-02-03 04:05:06"));
        std::int64_t id = 0;
        EXPECT_TRUE(target.insert(&id));
        return id;
    }
    void Run(const std::string& sql) {
        FdoPtr<FdoISQLCommand> command =
            static_cast<FdoISQLCommand*>(connection->CreateCommand(FdoCommandType_SQLCommand));
        command->SetSQLStatement(std::wstring(sql.begin(), sql.end()).c_str());
        command->ExecuteNonQuery();
    }
    // Rows of a table through the provider's select (a journal is no class of the model's).
    std::int64_t Count(const wchar_t* table) {
        FdoPtr<FdoISelect> select =
            static_cast<FdoISelect*>(connection->CreateCommand(FdoCommandType_Select));
        select->SetFeatureClassName(table);
        FdoPtr<FdoIFeatureReader> reader = select->Execute();
        std::int64_t n = 0;
        while (reader->ReadNext())
            ++n;
        return n;
    }
    std::string Sql(const std::string& statement) { return svtest::Sqlite(file, statement); }
    // The journal's ids as "count|first|last", and whether a row lacks its stamp.
    std::string Journalled() {
        return Sql("SELECT count(*), min(id), max(id) FROM \"__journal_Buildings\"; SELECT "
                   "count(*) FROM Buildings WHERE _ModifiedDateTime IS NULL;");
    }
    std::string Schema() { return Sql("SELECT type, name, sql FROM sqlite_master ORDER BY name;"); }

    FdoPtr<FdoIConnection> connection;
};

// What the model declares is what the file keeps: otherwise the triggers would never be left
// out.
TEST_F(BatchTriggersTest, TheDeclaredTextsAreThoseTheFileKeeps) {
    for (const wchar_t* cls : {L"Buildings", L"Roads", L"DataSources"}) {
        const std::wstring table(cls);
        const bool stamped = Sql("SELECT count(*) FROM pragma_table_info('" +
                                 std::string(table.begin(), table.end()) +
                                 "') WHERE name = '_ModifiedDateTime';") == "1\n";
        const std::vector<Journal::BatchTrigger> triggers = Journal::BatchTriggers(table, stamped);
        ASSERT_EQ(triggers.size(), stamped ? 2u : 1u);
        for (const Journal::BatchTrigger& t : triggers) {
            const std::string name(t.name.begin(), t.name.end());
            EXPECT_EQ(Sql("SELECT sql FROM sqlite_master WHERE name = '" + name + "';"),
                      t.stored + "\n");
        }
    }
}

// A batch of a thousand buildings in a transaction journals each of them, and none of those
// written before; the buildings without a stamp of their own get one, those with one keep it;
// the triggers are back as they were. Read in the middle of the batch, the journal and the
// stamps are those of every row so far, whoever reads them.
TEST_F(BatchTriggersTest, ABatchIsJournalledAndStampedAsRowByRow) {
    {
        Building before(db);
        for (int i = 0; i < 10; ++i)
            Add(before, i);
    }
    Run("DELETE FROM \"__journal_Buildings\"");
    // Notes how many buildings there were when each one was journalled: row by row, or all at
    // once at the commit, for the rows the batch left to the catch-up.
    Run("CREATE TABLE probe (buildings INTEGER); CREATE TRIGGER probe_journal AFTER INSERT ON "
        "\"__journal_Buildings\" BEGIN INSERT INTO probe SELECT count(*) FROM Buildings; END;");
    const std::string schema = Schema();
    const struct {
        const char* name;
        std::function<void()> during; // after the 500th row of the batch
    } cases[] = {
        {"nothing", [] {}},
        {"a select of the journal", [&] { EXPECT_EQ(Count(L"__journal_Buildings"), 500); }},
        {"other SQL reading the journal and the stamps",
         [&] {
             Run("CREATE TABLE seen AS SELECT (SELECT count(*) FROM \"__journal_Buildings\") AS "
                 "journalled, (SELECT count(*) FROM Buildings WHERE _ModifiedDateTime IS NULL) AS "
                 "unstamped");
         }},
    };
    std::int64_t first = 11;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            FdoPtr<FdoITransaction> transaction = connection->BeginTransaction();
            Building target(db);
            target.beginBulk();
            for (int i = 0; i < 1000; ++i) {
                EXPECT_EQ(Add(target, i), first + i);
                if (i == 499)
                    c.during();
            }
            target.endBulk();
            transaction->Commit();
        }
        const std::string last = std::to_string(first + 999);
        EXPECT_EQ(Journalled(), "1000|" + std::to_string(first) + "|" + last + "\n0\n");
        EXPECT_EQ(Sql("SELECT count(*) FROM Buildings WHERE _ModifiedDateTime = '" +
                      std::string(kGiven) + "' AND _ID >= " + std::to_string(first) + ";"),
                  "334\n");
        EXPECT_EQ(
            Sql("SELECT count(*) FROM Buildings WHERE _ID >= " + std::to_string(first) +
                " AND _ModifiedDateTime GLOB "
                "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]';"),
            "1000\n");
        if (std::string(c.name) == "nothing") {
            // The first 255 rows as they came (10 buildings before them), the others at the
            // commit.
            EXPECT_EQ(Sql("SELECT count(*), min(buildings), max(buildings) FROM probe WHERE "
                          "buildings < 1010; SELECT count(*) FROM probe WHERE buildings = 1010;"),
                      "255|11|265\n745\n");
        }
        if (std::string(c.name).rfind("other SQL", 0) == 0) {
            EXPECT_EQ(Sql("SELECT journalled, unstamped FROM seen;"), "500|0\n");
            Run("DROP TABLE seen");
        }
        EXPECT_EQ(Schema(), schema);
        Run("DELETE FROM \"__journal_Buildings\"; DELETE FROM probe");
        first += 1000;
    }
}

// A building given an id of its own at or below the ids the batch started from is journalled
// with the batch, and no building written before the batch is.
TEST_F(BatchTriggersTest, ABuildingGivenAnOldIdIsJournalledAndNothingBeforeTheBatch) {
    {
        Building before(db);
        for (int i = 0; i < 10; ++i)
            Add(before, i);
    }
    Run("DELETE FROM Buildings WHERE _ID = 5; DELETE FROM \"__journal_Buildings\"");
    {
        FdoPtr<FdoITransaction> transaction = connection->BeginTransaction();
        Building target(db);
        target.beginBulk();
        for (int i = 0; i < 300; ++i)
            Add(target, i);
        FdoPtr<FdoIInsert> insert =
            static_cast<FdoIInsert*>(connection->CreateCommand(FdoCommandType_Insert));
        insert->SetFeatureClassName(L"Buildings");
        FdoPtr<FdoPropertyValueCollection> values = insert->GetPropertyValues();
        FdoPtr<FdoInt64Value> id = FdoInt64Value::Create(5);
        FdoPtr<FdoPropertyValue> value = FdoPropertyValue::Create(L"_ID", id);
        values->Add(value);
        FdoPtr<FdoIFeatureReader> inserted = insert->Execute();
        for (int i = 300; i < 600; ++i)
            Add(target, i);
        target.endBulk();
        transaction->Commit();
    }
    EXPECT_EQ(Journalled(), "601|5|610\n0\n");
    EXPECT_EQ(Sql("SELECT count(*) FROM \"__journal_Buildings\" WHERE id < 11;"), "1\n");
}

// A batch that is rolled back leaves the model as it was, both triggers with their text.
TEST_F(BatchTriggersTest, ARolledBackBatchKeepsBothTriggers) {
    const std::string schema = Schema();
    {
        FdoPtr<FdoITransaction> transaction = connection->BeginTransaction();
        Building target(db);
        target.beginBulk();
        for (int i = 0; i < 700; ++i)
            Add(target, i);
        target.endBulk();
        transaction->Rollback();
    }
    EXPECT_EQ(Schema(), schema);
    EXPECT_EQ(Journalled(), "0||\n0\n");
    // The ids of the batch went with it.
    Building after(db);
    EXPECT_EQ(Add(after, 1), 1);
    EXPECT_EQ(Journalled(), "1|1|1\n0\n");
}

} // namespace

} // namespace batch_triggers_test
