// The files the provider opens and makes: which file a path names, and what opening a file
// changes in it.
#include "SqliteProviderSupport.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace sqlite_test;

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Runs the test body with the folder as the working folder, as a relative model path needs.
class InFolder {
public:
    explicit InFolder(const std::string& folder) {
        char* old = getcwd(nullptr, 0);
        m_old = old ? old : "";
        free(old);
        m_ok = chdir(folder.c_str()) == 0;
    }
    ~InFolder() {
        if (!m_old.empty() && chdir(m_old.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << m_old;
    }
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok = false;
};

TEST(SqliteProviderFiles, APathBeginningWithFileIsThatFileAndNoUri) {
    TempDir dir;
    InFolder in(dir.Path());
    ASSERT_TRUE(in.ok());
    // Each path is a file name of its own: SQLite would read the first as the file
    // "a.sqlite" and the second as a database in memory.
    for (const std::string path : {"file:a.sqlite", "file:b.sqlite?mode=memory"}) {
        CreateStore(path);
        {
            FdoPtr<FdoIConnection> c = Open(path);
            ApplyModel(c);
            Insert(c, L"Notes", {{L"Text", FdoStringValue::Create(L"kept")}});
        }
        EXPECT_TRUE(Exists(dir.File(path))) << path;
        FdoPtr<FdoIConnection> c = Open(path);
        EXPECT_EQ(Count(c, L"Notes"), 1) << path;
    }
    EXPECT_FALSE(Exists(dir.File("a.sqlite")));
    EXPECT_FALSE(Exists(dir.File("b.sqlite")));

    // A file the check does not find is not opened under another name either.
    CreateStore(dir.File("c.sqlite"));
    FdoPtr<FdoIConnection> c = NewConnection();
    c->SetConnectionString(L"File=\"file:c.sqlite\"");
    EXPECT_NE(ErrorOf([&] { c->Open(); }).find(L"does not exist"), std::wstring::npos);
}

// What a reader does with a source: every class described, read whole and counted.
void ReadEverything(const std::string& file) {
    FdoPtr<FdoIConnection> c = NewConnection();
    c->SetConnectionString(ConnectionString(file).c_str());
    c->Open();
    FdoPtr<FdoIDescribeSchema> ds =
        static_cast<FdoIDescribeSchema*>(c->CreateCommand(FdoCommandType_DescribeSchema));
    FdoPtr<FdoFeatureSchemaCollection> schemas = ds->Execute();
    int read = 0;
    for (FdoInt32 s = 0; s < schemas->GetCount(); ++s) {
        FdoPtr<FdoFeatureSchema> schema = schemas->GetItem(s);
        FdoPtr<FdoClassCollection> classes = schema->GetClasses();
        for (FdoInt32 i = 0; i < classes->GetCount(); ++i) {
            FdoPtr<FdoClassDefinition> cls = classes->GetItem(i);
            FdoPtr<FdoISelect> sel =
                static_cast<FdoISelect*>(c->CreateCommand(FdoCommandType_Select));
            sel->SetFeatureClassName(cls->GetName());
            FdoPtr<FdoIFeatureReader> r = sel->Execute();
            while (r->ReadNext())
                ++read;
            Count(c, cls->GetName());
        }
    }
    EXPECT_GT(read, 0) << file;
}

TEST(SqliteProviderFiles, ASourceOpenedToBeReadIsLeftByteIdentical) {
    TempDir dir;
    const std::string plain = dir.File("plain.sqlite");
    Sqlite3(plain, "CREATE TABLE parcels (id INTEGER PRIMARY KEY, owner TEXT, area REAL);"
                   "INSERT INTO parcels (owner, area) VALUES ('x', 12.5), ('y', 3);");
    const std::string ogr = dir.File("ogr.sqlite");
    Ogr2ogrSqlite(ogr,
                  R"({"type": "FeatureCollection", "features": [{"type": "Feature", )"
                  R"("properties": {"name": "a"}, "geometry": {"type": "Point", )"
                  R"("coordinates": [1, 2]}}]})",
                  "points", false);
    for (const std::string& file : {plain, ogr}) {
        const std::string before = svtest::ReadText(file);
        ASSERT_FALSE(before.empty());
        ReadEverything(file);
        EXPECT_TRUE(svtest::ReadText(file) == before) << file;
        for (const char* side : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(Exists(file + side)) << file << side;
    }
}

TEST(SqliteProviderFiles, ModelsTheProviderMakesKeepTheWriteAheadLog) {
    TempDir dir;
    const std::string file = dir.File("model.orvdb");
    CreateStore(file);
    {
        FdoPtr<FdoIConnection> c = Open(file);
        ApplyModel(c);
        Insert(c, L"Notes", {{L"Text", FdoStringValue::Create(L"a")}});
    }
    // The journal mode is kept in the file itself: bytes 18 and 19 of its header are 2.
    for (int pass = 0; pass < 2; ++pass) {
        const std::string header = svtest::ReadText(file).substr(0, 20);
        ASSERT_EQ(header.size(), 20u);
        EXPECT_EQ(header[18], 2);
        EXPECT_EQ(header[19], 2);
        EXPECT_EQ(Sqlite3(file, "PRAGMA journal_mode;"), "wal\n");
        FdoPtr<FdoIConnection> c = Open(file);
        Insert(c, L"Notes", {{L"Text", FdoStringValue::Create(L"b")}});
    }
}

} // namespace
