// The files the provider opens and makes: which file a path names, and what opening a file
// changes in it.
#include "SqliteProviderSupport.h"

#include <sys/stat.h>
#include <unistd.h>

namespace sqlite_provider_files_test {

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

// What a reader does with a source: every class described, queried by a box and counted.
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
            if (cls->GetClassType() == FdoClassType_FeatureClass) {
                FdoPtr<FdoGeometricPropertyDefinition> g =
                    static_cast<FdoFeatureClass*>(cls.Get())->GetGeometryProperty();
                sel->SetFilter((L"\"" + std::wstring(g->GetName()) +
                                L"\" ENVELOPEINTERSECTS GeomFromText('POLYGON ((-9 -9, 9 -9, 9 9, "
                                L"-9 9, -9 -9))')")
                                   .c_str());
            }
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
    Ogr2ogrSqlite(ogr, dir.File("points.geojson"),
                  R"({"type": "FeatureCollection", "features": [{"type": "Feature", )"
                  R"("properties": {"name": "a"}, "geometry": {"type": "Point", )"
                  R"("coordinates": [1, 2]}}]})",
                  "points");
    const std::string spatialite = dir.File("spatialite.sqlite");
    Ogr2ogrSqlite(spatialite, dir.File("points.geojson"),
                  svtest::ReadText(dir.File("points.geojson")), "points",
                  {"-dsco", "SPATIALITE=YES"});
    for (const std::string& file : {plain, ogr, spatialite}) {
        const std::string before = svtest::ReadText(file);
        ASSERT_FALSE(before.empty());
        ReadEverything(file);
        EXPECT_TRUE(svtest::ReadText(file) == before) << file;
        for (const char* side : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(Exists(file + side)) << file << side;
    }
}

// A null value written is stored as NULL, also in columns whose SQL declares a default, and
// a value of an earlier row never stays behind in a column the next row leaves null.
TEST(SqliteProviderFiles, WrittenNullsAreStoredAsNullNotAsTheColumnDefault) {
    TempDir dir;
    const std::string file = dir.File("defaults.sqlite");
    Sqlite3(file, "CREATE TABLE parcels (id INTEGER PRIMARY KEY, owner TEXT DEFAULT 'nobody', "
                  "area REAL DEFAULT 1.5, lots INTEGER DEFAULT 7, since TEXT DEFAULT 'then');");
    {
        FdoPtr<FdoIConnection> c = Open(file);
        FdoPtr<FdoIInsert> ins = static_cast<FdoIInsert*>(c->CreateCommand(FdoCommandType_Insert));
        ins->SetFeatureClassName(L"parcels");
        FdoPtr<FdoPropertyValueCollection> values = ins->GetPropertyValues();
        FdoPtr<FdoStringValue> owner = FdoStringValue::Create();
        FdoPtr<FdoDoubleValue> area = FdoDoubleValue::Create();
        FdoPtr<FdoInt32Value> lots = FdoInt32Value::Create();
        FdoPtr<FdoDateTimeValue> since = FdoDateTimeValue::Create();
        for (const auto& [name, value] :
             std::vector<std::pair<const wchar_t*, FdoValueExpression*>>{
                 {L"owner", owner}, {L"area", area}, {L"lots", lots}, {L"since", since}}) {
            FdoPtr<FdoPropertyValue> pv = FdoPropertyValue::Create(name, value);
            values->Add(pv);
        }
        // The same command for every row, as a bulk writer keeps it.
        auto execute = [&] {
            FdoPtr<FdoIFeatureReader> r = ins->Execute();
            r->Close();
        };
        execute();
        owner->SetString(L"x");
        area->SetDouble(2.25);
        lots->SetInt32(3);
        since->SetDateTime(FdoDateTime(2026, 12, 14, 15, 32, 5.25f));
        execute();
        owner->SetNull();
        area->SetNull();
        lots->SetNull();
        since->SetNull();
        execute();
        owner->SetString(L"y");
        execute();
    }
    EXPECT_EQ(Sqlite3(file, "SELECT id, quote(owner), quote(area), quote(lots), quote(since) "
                            "FROM parcels ORDER BY id;"),
              "1|NULL|NULL|NULL|NULL\n"
              "2|'x'|2.25|3|'2026-12-14 15:32:05.250'\n"
              "3|NULL|NULL|NULL|NULL\n"
              "4|'y'|NULL|NULL|NULL\n");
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

// --- spatial index names ------------------------------------------------------------------

// A feature class `name` of one point geometry `geometry`.
FdoFeatureClass* PointClass(const wchar_t* name, const wchar_t* geometry) {
    FdoPtr<FdoFeatureClass> cls = FdoFeatureClass::Create(name, nullptr);
    AddIdentity(cls, L"FeatId", FdoDataType_Int64, nullptr);
    AddGeometry(cls, geometry, FdoGeometricType_Point, L"LL84");
    return cls.Detach();
}

FdoInt64 AddPoint(FdoIConnection* c, const wchar_t* cls, const wchar_t* geometry, int x) {
    const std::wstring wkt = L"POINT (" + std::to_wstring(x) + L" " + std::to_wstring(x) + L")";
    return Insert(c, cls,
                  {{geometry, FdoGeometryValue::Create(FdoPtr<FdoByteArray>(Fgf(wkt.c_str())))}});
}

// Ids of the features of `cls` whose envelopes meet the box from x - 0.5 to x + 0.5 (x > 0).
std::vector<FdoInt64> NearPoint(FdoIConnection* c, const wchar_t* cls, const wchar_t* geometry,
                                int x) {
    const std::wstring low = std::to_wstring(x - 1) + L".5", high = std::to_wstring(x) + L".5";
    const std::wstring filter = std::wstring(L"\"") + geometry +
                                L"\" ENVELOPEINTERSECTS GeomFromText('POLYGON ((" + low + L" " +
                                low + L", " + high + L" " + low + L", " + high + L" " + high +
                                L", " + low + L" " + high + L", " + low + L" " + low + L"))')";
    return Select(c, cls, filter.c_str());
}

TEST(SqliteProviderFiles, GeometryColumnsWhoseNamesJoinAlikeHaveIndexesOfTheirOwn) {
    TempDir dir;
    const std::string file = dir.File("pairs.orvdb");
    CreateStore(file);
    FdoPtr<FdoIConnection> c = Open(file);
    CreateContext(c, L"LL84");
    // Each pair joins to one text with "_" between table and column.
    const struct {
        const wchar_t* cls;
        const wchar_t* geometry;
    } classes[] = {{L"a_b", L"c"}, {L"a", L"b_c"}, {L"x_", L"y"}, {L"x", L"_y"}};
    FdoPtr<FdoFeatureSchema> schema = FdoFeatureSchema::Create(L"Pairs", nullptr);
    FdoPtr<FdoClassCollection> list = schema->GetClasses();
    for (const auto& k : classes)
        list->Add(FdoPtr<FdoFeatureClass>(PointClass(k.cls, k.geometry)));
    FdoPtr<FdoIApplySchema> apply =
        static_cast<FdoIApplySchema*>(c->CreateCommand(FdoCommandType_ApplySchema));
    apply->SetFeatureSchema(schema);
    apply->Execute();
    for (size_t i = 0; i < 4; ++i) {
        AddPoint(c, classes[i].cls, classes[i].geometry, static_cast<int>(10 * i + 1));
        AddPoint(c, classes[i].cls, classes[i].geometry, static_cast<int>(10 * i + 2));
    }
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(Narrow(classes[i].cls));
        const int x = static_cast<int>(10 * i);
        EXPECT_EQ(NearPoint(c, classes[i].cls, classes[i].geometry, x + 1),
                  (std::vector<FdoInt64>{1}));
        EXPECT_EQ(NearPoint(c, classes[i].cls, classes[i].geometry, x + 2),
                  (std::vector<FdoInt64>{2}));
    }
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM sqlite_master WHERE sql LIKE 'CREATE VIRTUAL "
                            "TABLE%rtree%';"),
              "4\n");
}

TEST(SqliteProviderFiles, ModelsWithTheEarlierIndexNamesKeepWorking) {
    TempDir dir;
    const std::string file = dir.File("earlier.orvdb");
    const svtest::ProcessResult made =
        svtest::RunProcess({"sqlite3", "-batch", file},
                           svtest::ProcessOptions().Input(svtest::ReadText(
                               std::string(SV_TEST_DATA_DIR) + "/rtree-names-before.sql")));
    ASSERT_EQ(made.exitCode, 0);
    FdoPtr<FdoIConnection> c = Open(file);
    // Buildings: three squares at 0..10, 20..30 and 100..101, indexed in Buildings_Geometry_rtree.
    EXPECT_EQ(NearPoint(c, L"Buildings", L"Geometry", 25), (std::vector<FdoInt64>{2}));
    EXPECT_EQ(AddPoint(c, L"Buildings", L"Geometry", 50), 4);
    Sqlite3(file, "INSERT INTO \"Buildings\" (\"Geometry\") VALUES "
                  "(X'010000000000000000000000000050400000000000005040');"); // POINT (64 64)
    EXPECT_EQ(NearPoint(c, L"Buildings", L"Geometry", 50), (std::vector<FdoInt64>{4}));
    EXPECT_EQ(NearPoint(c, L"Buildings", L"Geometry", 64), (std::vector<FdoInt64>{5}));
    // The index of the earlier name is the one kept in step.
    EXPECT_EQ(Sqlite3(file, "SELECT group_concat(id) FROM \"Buildings_Geometry_rtree\";"),
              "1,2,3,4,5\n");
    // a_b (points 1 1 and 2 2) and a (points 5 5 and 6 6) shared a_b_c_rtree, which holds the
    // row ids of a_b only.
    EXPECT_EQ(NearPoint(c, L"a_b", L"c", 1), (std::vector<FdoInt64>{1}));
    EXPECT_EQ(NearPoint(c, L"a", L"b_c", 5), (std::vector<FdoInt64>{1}));
    EXPECT_EQ(NearPoint(c, L"a", L"b_c", 6), (std::vector<FdoInt64>{2}));
    EXPECT_EQ(AddPoint(c, L"a", L"b_c", 7), 3);
    EXPECT_EQ(NearPoint(c, L"a", L"b_c", 7), (std::vector<FdoInt64>{3}));
    EXPECT_EQ(NearPoint(c, L"a_b", L"c", 7), (std::vector<FdoInt64>{}));
}

// The geometry of one feature as the reader hands it out, or the reader's error.
std::string StoredGeometry(FdoIConnection* c, FdoInt64 id, std::wstring& error) {
    std::string bytes;
    error = ErrorOf([&] {
        FdoPtr<FdoISelect> sel = static_cast<FdoISelect*>(c->CreateCommand(FdoCommandType_Select));
        sel->SetFeatureClassName(L"Buildings");
        sel->SetFilter((L"FeatId = " + std::to_wstring(id)).c_str());
        FdoPtr<FdoIFeatureReader> r = sel->Execute();
        while (r->ReadNext()) {
            FdoInt32 n = 0;
            const FdoByte* g = r->GetGeometry(L"Geometry", &n);
            bytes.assign(reinterpret_cast<const char*>(g), static_cast<size_t>(n));
        }
    });
    return bytes;
}

TEST(SqliteProviderFiles, StoredPointsReadOnlyWhenTheirBytesAreWholeFgf) {
    TempDir dir;
    const std::string file = dir.File("points.sqlite");
    CreateStore(file);
    FdoPtr<FdoIConnection> c = Open(file);
    ApplyModel(c);
    // Points written by another program: type 1, the dimension (0 XY, 1 XYZ, 2 XYM, 3 XYZM),
    // then the position's ordinates 1, 2, 3, 4 as far as the dimension takes them.
    const std::string head = "01000000", x = "000000000000F03F", y = "0000000000000040",
                      z = "0000000000000840", m = "0000000000001040";
    const struct Case {
        const char* name;
        std::string hex;
        bool reads;
    } cases[] = {
        {"xy", head + "00000000" + x + y, true},
        {"xyz", head + "01000000" + x + y + z, true},
        {"xym", head + "02000000" + x + y + z, true},
        {"xyzm", head + "03000000" + x + y + z + m, true},
        {"xy and more bytes", head + "00000000" + x + y + z, true},
        {"xyz cut short", head + "01000000" + x + y, false},
        {"xyzm cut short", head + "03000000" + x + y + z, false},
        {"no position", head + "00000000", false},
        {"an unknown dimension", head + "04000000" + x + y + z + m, false},
        {"a negative dimension", head + "FFFFFFFF" + x + y, false},
        {"the type alone", head, false},
    };
    FdoInt64 id = 100;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ++id;
        Sqlite3(file, "INSERT INTO \"Buildings\" (\"FeatId\", \"Geometry\") VALUES (" +
                          std::to_string(id) + ", X'" + k.hex + "');");
        std::wstring error;
        const std::string bytes = StoredGeometry(c, id, error);
        if (k.reads) {
            EXPECT_EQ(error, L"");
            std::string expected;
            for (size_t i = 0; i + 1 < k.hex.size(); i += 2)
                expected += static_cast<char>(std::stoi(k.hex.substr(i, 2), nullptr, 16));
            EXPECT_EQ(bytes, expected);
        } else {
            EXPECT_NE(error.find(L"feature " + std::to_wstring(id) + L" of class 'Buildings'"),
                      std::wstring::npos)
                << Narrow(error);
            EXPECT_NE(error.find(L"FGF"), std::wstring::npos) << Narrow(error);
        }
    }
    // Without the refused rows, a box finds every point at (1 2) whatever its dimension.
    Sqlite3(file, "DELETE FROM \"Buildings\" WHERE \"FeatId\" > 105;");
    auto inBox = [&](const wchar_t* low, const wchar_t* high) {
        const std::wstring filter =
            std::wstring(L"Geometry ENVELOPEINTERSECTS GeomFromText('POLYGON ((") + low + L", " +
            high + L"))')";
        return Select(c, L"Buildings", filter.c_str());
    };
    EXPECT_EQ(inBox(L"0.5 1.5, 1.5 1.5, 1.5 2.5, 0.5 2.5", L"0.5 1.5"),
              (std::vector<FdoInt64>{101, 102, 103, 104, 105}));
    EXPECT_EQ(inBox(L"1.5 1.5, 2.5 1.5, 2.5 2.5, 1.5 2.5", L"1.5 1.5"), (std::vector<FdoInt64>{}));
    EXPECT_EQ(inBox(L"0.5 2.5, 1.5 2.5, 1.5 3.5, 0.5 3.5", L"0.5 2.5"), (std::vector<FdoInt64>{}));
}

} // namespace

} // namespace sqlite_provider_files_test
