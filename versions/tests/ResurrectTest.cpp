/*
 * Checks that a database file can be rebuilt from its exploded text form. One suite commits a
 * sample city, clones the repository by way of a bare one, deserializes the clone's exploded
 * folder and compares rows, journals and class ids with the source. The other writes small
 * exploded trees by hand and checks which files are read, in what order, and when the rebuild
 * refuses. Both need a target file that does not exist yet, because an existing one makes the
 * rebuild fail.
 */
#include "ModelSupport.h"

#include "svversions/DbVersions.h"
#include "svversions/JsonSchema.h"
#include "svversions/resurrect.h"

#include "svdata/CityObject.h"
#include "svdata/Database.h"

#include <gtest/gtest.h>

#include <memory>

namespace resurrect_test {

using namespace testsupport;

namespace {

// The first commit with everything (the class registry's rows go in too) or with the journals
// only (the registry, which no journal covers, stays out and is rebuilt when the copy opens).
class ResurrectTest : public ::testing::TestWithParam<bool> {};

TEST_P(ResurrectTest, AModelFromACloneEqualsItsSourceClassIdsIncluded) {
    orv::RegisterDatabaseVersions();
    SampleCityCopy city;
    const std::vector<std::string> classes = ModelClasses(city.file);
    // Also guards the checks below, which would pass over an empty list without comparing
    // anything.
    ASSERT_EQ(classes.size(), 16u);
    {
        auto model = std::make_shared<orv::Database>();
        ASSERT_TRUE(model->Open(city.wfile()));
        std::shared_ptr<orv::DbVersions> versions = model->Versions();
        ASSERT_TRUE(versions);
        ASSERT_TRUE(versions->CommitChanges(GetParam(), L"Sample city"));
        ASSERT_TRUE(versions->CommitChanges(false, L"Journal"));
        {
            // The inner scope ends the building's life before the commit and before the model is
            // closed.
            orv::Building b(model);
            // A non-ASCII letter, quotes and a line break must all survive the way through the
            // text files.
            b.setValue(orv::DatabaseObject::_Name, L"M\u00fchle \"am\" Bach\n");
            b.setGeometry(Square(500400, 5400400, 12));
            ASSERT_TRUE(b.insert());
        }
        ASSERT_TRUE(versions->CommitChanges(false, L"One more"));
        // Shared through a bare repository over file://.
        ASSERT_EQ(versions->RawGit()->CreateBareClone(
                      fdo::FromUtf8(city.dir.sub("shared.git").c_str()).c_str()),
                  0);
        // Released before the model closes; the file is closed in turn before DumpTables reads it.
        versions.reset();
        model->Close();
    }
    const std::string source = DumpTables(city.file, classes);

    TempDir elsewhere;
    orv::GitInterface clone(fdo::FromUtf8(elsewhere.sub("copy.files").c_str()).c_str());
    ASSERT_EQ(clone.Clone(fdo::FromUtf8(("file://" + city.dir.sub("shared.git")).c_str()).c_str(),
                          L"master"),
              0);
    const std::string copy = elsewhere.sub("copy.sqlite");
    ASSERT_TRUE(orv::DeserializeDatabase(
        fdo::FromUtf8(copy.c_str()).c_str(),
        fdo::FromUtf8(elsewhere.sub("copy.files/exploded").c_str()).c_str()));
    EXPECT_EQ(DumpTables(copy, classes), source);
    // Every inserted row is journalled: each class's journal and table counted by one sqlite3
    // run for all classes, a line "journal rows|table rows" per class.
    std::vector<std::string> counts;
    for (const std::string& c : classes)
        counts.push_back("SELECT (SELECT count(*) FROM \"__journal_" + c +
                         "\"), (SELECT count(*) FROM \"" + c + "\");");
    const std::vector<std::string> counted = Lines(Sqlite(copy, counts));
    // Must stop the test on a mismatch, since the loop indexes the output lines by class position.
    ASSERT_EQ(counted.size(), classes.size());
    for (std::size_t k = 0; k < classes.size(); ++k) {
        const std::size_t bar = counted[k].find('|');
        ASSERT_NE(bar, std::string::npos) << classes[k] << ": " << counted[k];
        // For "12|12" the bar is at 2, so "12" is compared with "12"; equal counts give equal
        // texts.
        EXPECT_EQ(counted[k].substr(0, bar), counted[k].substr(bar + 1)) << classes[k];
    }

    orv::Database original, resurrected;
    ASSERT_TRUE(original.Open(city.wfile()));
    // Opened only after the dump and the counts, so those describe the file as DeserializeDatabase
    // left it.
    ASSERT_TRUE(resurrected.Open(fdo::FromUtf8(copy.c_str())));
    for (const std::string& c : classes) {
        const std::wstring name = fdo::FromUtf8(c.c_str());
        // Two equal negative ids would satisfy the next check, so the original's id is tested
        // first.
        EXPECT_GE(original.GetClassID(name), 0) << c;
        EXPECT_EQ(resurrected.GetClassID(name), original.GetClassID(name)) << c;
        EXPECT_EQ(resurrected.GetClassType(name), original.GetClassType(name)) << c;
    }
    EXPECT_EQ(orv::Building(&resurrected).queryCount(), orv::Building(&original).queryCount());
}

INSTANTIATE_TEST_SUITE_P(FirstCommit, ResurrectTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Replaces the index gtest would otherwise append to the test name.
                             return info.param ? "Everything" : "JournalsOnly";
                         });

// An exploded tree written by hand: its schema from the schema writer, its bucket files as
// texts.
class HandmadeTree : public ::testing::Test {
protected:
    // Each table gets an Id column as its identity (index 0), one string column and no geometry
    // (-1). Only the schema is written; buckets are up to the test.
    void WriteSchemaOf(const std::vector<const wchar_t*>& tables, const wchar_t* column = L"Text") {
        std::vector<fdo::TableDef> defs;
        for (const wchar_t* name : tables)
            defs.push_back(Table(
                name,
                {Column(L"Id", fdo::ColumnDef::Int64), Column(column, fdo::ColumnDef::String)}, 0,
                -1));
        FakeDatabase db(defs);
        // A failed ASSERT leaves only this helper, and the calling test runs on.
        ASSERT_TRUE(orv::WriteSchema(db, fdo::FromUtf8(exploded.c_str())));
    }
    bool Resurrect() {
        return orv::DeserializeDatabase(fdo::FromUtf8(file.c_str()).c_str(),
                                        fdo::FromUtf8(exploded.c_str()).c_str());
    }
    // The name is pasted between quotes, so a caller must double any quote inside it. Sorting by
    // the first column makes the text independent of insertion order.
    std::string Rows(const std::string& table) {
        return Sqlite(file, {"SELECT * FROM \"" + table + "\" ORDER BY 1;"});
    }

    // Declared before the two paths, whose initializers use it.
    TempDir dir;
    std::string exploded = dir.sub("exploded");
    std::string file = dir.sub("rebuilt.sqlite");
};

TEST_F(HandmadeTree, BucketsInNumberOrderHiddenFilesNeverRead) {
    // Pasted unescaped into SQL, this name would end the identifier and drop Notes.
    const wchar_t* odd = L"Odd\"; DROP TABLE \"Notes";
    WriteSchemaOf({L"Notes", odd, L"Missing", L"Blank"});
    // Bucket 2 comes before bucket 10: its row takes id 5 first.
    WriteText(exploded + "/Notes/10", "[\n[5,\"ten\"]\n]");
    WriteText(exploded + "/Notes/2", "[\n[5,\"two\"]\n]");
    WriteText(exploded + "/Notes/1", "[\n[1,\"one\"]\n]");
    WriteText(exploded + "/Notes/.gitignore", "[\n[7,\"hidden\"]\n]");
    // Rows before a syntax error stay.
    WriteText(exploded + "/Notes/3", "[\n[8,\"ok\"]\n,\n[9,oops]\n]");
    WriteText(exploded + "/Odd\"; DROP TABLE \"Notes/0", "[\n[1,\"x\"]\n]");
    WriteText(exploded + "/Blank/0", "[\n]");
    ASSERT_TRUE(Resurrect());
    // Bucket 1 gives id 1, bucket 2 gives 5, and bucket 3 gives 8 before it breaks off at 9.
    // Bucket 10 finds 5 taken, and its row is skipped without failing the rebuild. Sorted as text,
    // "10" would come before "2" and "ten" would win.
    EXPECT_EQ(Rows("Notes"), "1|one\n5|two\n8|ok\n");
    EXPECT_EQ(Rows("Odd\"\"; DROP TABLE \"\"Notes"), "1|x\n");
    EXPECT_EQ(Rows("Missing"), "");
    EXPECT_EQ(Rows("Blank"), "");
    // The skipped second row with id 5 leaves no journal entry either.
    EXPECT_EQ(Sqlite(file, {"SELECT id FROM \"__journal_Notes\" ORDER BY id;"}), "1\n5\n8\n");
}

TEST_F(HandmadeTree, NoSchemaOrHostileNamesGiveFalse) {
    std::filesystem::create_directories(exploded);
    EXPECT_FALSE(Resurrect());
    // The created file stays, empty.
    EXPECT_TRUE(std::filesystem::exists(file));
    // An existing file is never overwritten.
    WriteSchemaOf({L"Notes"});
    // The schema is valid now, so the file left by the first call is the reason to refuse.
    EXPECT_FALSE(Resurrect());

    for (const wchar_t* bad : {L"../evil", L"a/b", L"..", L"line\nbreak", L"bell\x07"}) {
        SCOPED_TRACE(fdo::ToUtf8(bad));
        // Without this, the leftover file alone would make the rebuild fail, whatever the name.
        std::filesystem::remove(file);
        WriteSchemaOf({L"Notes", bad});
        EXPECT_FALSE(Resurrect());
        // Notes is valid and listed first, yet neither it nor its journal table may remain; the
        // pattern matches both.
        EXPECT_EQ(Sqlite(file, {"SELECT count(*) FROM sqlite_master WHERE name LIKE '%Notes%';"}),
                  "0\n");
    }
    std::filesystem::remove(file);
    // The same rule for a column name; the escape ends at 1b because x is no hex digit.
    WriteSchemaOf({L"Notes"}, L"Te\x1bxt");
    EXPECT_FALSE(Resurrect());
}

} // namespace

} // namespace resurrect_test
