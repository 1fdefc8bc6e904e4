#include "TestSupport.h"

#include "svversions/ExplodedExport.h"
#include "svversions/JsonFeatureReader.h"
#include "svversions/JsonFeatureWriter.h"
#include "svversions/JsonParser.h"

#include "featuredb/CoordSys.h"
#include "featuredb/DatabaseFdo.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace json_feature_writer_test {

using namespace testsupport;

namespace {

// One table "Buildings" (id, name, height, geometry) and its database.
class ExportFixture : public ::testing::Test {
protected:
    ExportFixture()
        : db({Table(L"Buildings",
                    {Column(L"FeatId", fdo::ColumnDef::Int64),
                     Column(L"Name", fdo::ColumnDef::String),
                     Column(L"Height", fdo::ColumnDef::Double),
                     Column(L"Geometry", fdo::ColumnDef::Geometry)},
                    0, 3)}) {}

    fdo::Value Point(double x, double y) const { return FgfValue(Fgf().I(1).I(0).Ds({x, y})); }
    void Add(std::int64_t id, const wchar_t* name, fdo::Value height, fdo::Value geom) {
        db.table(0).Add({fdo::Value(id), fdo::Value(name), height, geom});
    }
    bool Export(orv::IJournalIterator* journal = nullptr) {
        return orv::ExportTable(db, (*db.Def())[0], dir.wpath() + L"/exploded", journal, 256);
    }
    std::string Bucket(const std::string& name) const {
        return ReadText(dir.path() + "/exploded/Buildings/" + name);
    }
    bool HasBucket(const std::string& name) const {
        return std::filesystem::exists(dir.path() + "/exploded/Buildings/" + name);
    }

    TempDir dir;
    FakeDatabase db;
};

class VectorJournal : public orv::IJournalIterator {
public:
    explicit VectorJournal(std::vector<std::int64_t> ids) : m_ids(std::move(ids)) {}
    bool Next(std::int64_t& id) override {
        if (m_pos >= m_ids.size())
            return false;
        id = m_ids[m_pos++];
        return true;
    }
    void Clear() override {}

private:
    std::vector<std::int64_t> m_ids;
    std::size_t m_pos = 0;
};

TEST_F(ExportFixture, ThreeRowsOfOneBucketAreOneLineEach) {
    Add(1, L"a", fdo::Value(1.5), Point(0.1, 2));
    Add(2, L"b", fdo::Value(), Point(3, 4));
    Add(3, L"c", fdo::Value(2.0), fdo::Value());
    ASSERT_TRUE(Export());
    EXPECT_EQ(Bucket("0"), "[\n"
                           "[1,\"a\",1.5,{\"type\": \"Point\",\"coordinates\": "
                           "[0.10000000000000001,2]}]\n"
                           ",\n"
                           "[2,\"b\",null,{\"type\": \"Point\",\"coordinates\": [3,4]}]\n"
                           ",\n"
                           "[3,\"c\",2.0,null]\n"
                           "]");
}

// A model folder received with a link in a bucket file's place: the export writes a file of
// its own there and nothing through the link.
TEST_F(ExportFixture, ALinkInABucketsPlaceIsReplacedNotFollowed) {
    const std::string outside = dir.path() + "/outside.txt";
    WriteText(outside, "the user's own");
    std::filesystem::create_directories(dir.path() + "/exploded/Buildings");
    std::filesystem::create_symlink(outside, dir.path() + "/exploded/Buildings/0");
    std::filesystem::create_symlink(dir.path() + "/made-outside.txt",
                                    dir.path() + "/exploded/Buildings/1");
    Add(1, L"a", fdo::Value(), fdo::Value());
    Add(256, L"b", fdo::Value(), fdo::Value());
    ASSERT_TRUE(Export());
    EXPECT_EQ(ReadText(outside), "the user's own");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/made-outside.txt"));
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() + "/exploded/Buildings/0"));
    EXPECT_EQ(Bucket("0"), "[\n[1,\"a\",null,null]\n]");
    EXPECT_EQ(Bucket("1"), "[\n[256,\"b\",null,null]\n]");
}

TEST_F(ExportFixture, IdsFallIntoBucketsTruncatingTowardZero) {
    for (std::int64_t id : {255, 256, -1, -256, -255, -511, -512})
        Add(id, L"x", fdo::Value(), fdo::Value());
    ASSERT_TRUE(Export());
    auto row = [](std::int64_t id) { return "[" + std::to_string(id) + ",\"x\",null,null]\n"; };
    EXPECT_EQ(Bucket("-2"), "[\n" + row(-512) + "]");
    EXPECT_EQ(Bucket("-1"), "[\n" + row(-511) + ",\n" + row(-256) + "]");
    EXPECT_EQ(Bucket("0"), "[\n" + row(-255) + ",\n" + row(-1) + ",\n" + row(255) + "]");
    EXPECT_EQ(Bucket("1"), "[\n" + row(256) + "]");
}

TEST_F(ExportFixture, FullExportOrdersRowsById) {
    // Rows arrive out of id order: every bucket must still hold all of its rows.
    for (std::int64_t id : {300, 5, 700, 1, 299})
        Add(id, L"x", fdo::Value(), fdo::Value());
    ASSERT_TRUE(Export());
    EXPECT_EQ(Bucket("0"), "[\n[1,\"x\",null,null]\n,\n[5,\"x\",null,null]\n]");
    EXPECT_EQ(Bucket("1"), "[\n[299,\"x\",null,null]\n,\n[300,\"x\",null,null]\n]");
    EXPECT_EQ(Bucket("2"), "[\n[700,\"x\",null,null]\n]");
}

TEST_F(ExportFixture, SourceThatIgnoresOrderingStillLosesNoRow) {
    db.table(0).honoursOrder = false;
    for (std::int64_t id : {300, 5, 700, 1})
        Add(id, L"x", fdo::Value(), fdo::Value());
    ASSERT_TRUE(Export());
    std::string b0 = Bucket("0"), b1 = Bucket("1"), b2 = Bucket("2");
    EXPECT_NE(b0.find("[1,"), std::string::npos);
    EXPECT_NE(b0.find("[5,"), std::string::npos);
    EXPECT_NE(b1.find("[300,"), std::string::npos);
    EXPECT_NE(b2.find("[700,"), std::string::npos);
}

TEST_F(ExportFixture, EmptyTableGivesAnEmptyBucketZero) {
    ASSERT_TRUE(Export());
    EXPECT_EQ(Bucket("0"), "[\n]");
}

TEST_F(ExportFixture, SixtyFourBitIds) {
    const std::int64_t big = (std::int64_t(1) << 40) + 7;
    Add(big, L"x", fdo::Value(), fdo::Value());
    Add(std::numeric_limits<std::int64_t>::max() - 1, L"y", fdo::Value(), fdo::Value());
    ASSERT_TRUE(Export());
    EXPECT_EQ(Bucket("4294967296"), "[\n[1099511627783,\"x\",null,null]\n]");
    EXPECT_EQ(Bucket("36028797018963967"), "[\n[9223372036854775806,\"y\",null,null]\n]");

    // The incremental path reaches the same buckets with 64-bit ranges.
    Add(big + 1, L"z", fdo::Value(), fdo::Value());
    VectorJournal journal({big + 1});
    ASSERT_TRUE(Export(&journal));
    EXPECT_EQ(Bucket("4294967296"),
              "[\n[1099511627783,\"x\",null,null]\n,\n[1099511627784,\"z\",null,null]\n]");
    ASSERT_EQ(db.table(0).ranges.size(), 1u);
    EXPECT_EQ(db.table(0).ranges[0].first, std::int64_t(4294967296) * 256);
    EXPECT_EQ(db.table(0).ranges[0].second, std::int64_t(4294967297) * 256);
}

TEST_F(ExportFixture, IncrementalExportRewritesOnlyJournalledBuckets) {
    Add(1, L"a", fdo::Value(), fdo::Value());
    Add(300, L"b", fdo::Value(), fdo::Value());
    Add(-3, L"n", fdo::Value(), fdo::Value());
    ASSERT_TRUE(Export());
    // Row 300 is deleted, row 2 added: buckets 0 and 1 are rewritten, once each.
    ASSERT_TRUE(db.table(0).Delete(300));
    Add(2, L"c", fdo::Value(), fdo::Value());
    VectorJournal journal({2, 300});
    ASSERT_TRUE(Export(&journal));
    // Bucket 0 keeps its negative id, which lies in it too.
    EXPECT_EQ(Bucket("0"),
              "[\n[-3,\"n\",null,null]\n,\n[1,\"a\",null,null]\n,\n[2,\"c\",null,null]\n]");
    EXPECT_EQ(Bucket("1"), "[\n]");
    EXPECT_EQ(db.table(0).ranges.size(), 2u);

    VectorJournal none({});
    std::filesystem::remove(dir.path() + "/exploded/Buildings/1");
    ASSERT_TRUE(Export(&none));
    EXPECT_FALSE(HasBucket("1"));
}

TEST_F(ExportFixture, DoublesAreShortestRoundTripAndNonFiniteIsNull) {
    const double values[] = {1.5,     2.0,    0.1,          -0.0,     1e300,    123456789.123456789,
                             1.0 / 3, 5e-324, std::nan(""), INFINITY, -INFINITY};
    const char* texts[] = {
        "1.5",    "2.0",  "0.1",  "-0.0", "1e+300", "123456789.12345679", "0.3333333333333333",
        "5e-324", "null", "null", "null"};
    for (std::size_t i = 0; i < sizeof values / sizeof values[0]; ++i)
        Add(static_cast<std::int64_t>(i + 1), L"", fdo::Value(values[i]), fdo::Value());
    ASSERT_TRUE(Export());
    std::string text = Bucket("0");
    for (std::size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
        std::string expected = "[" + std::to_string(i + 1) + ",\"\"," + texts[i] + ",null]\n";
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
        if (std::isfinite(values[i])) {
            EXPECT_EQ(std::strtod(texts[i], nullptr), values[i]);
        }
    }
}

TEST_F(ExportFixture, TextsAreEscapedFully) {
    Add(1, L"q\"b\\t\t/", fdo::Value(), fdo::Value());
    Add(2, L"\n\r\f\x01\x1f\x7f\u00e9\U0001F600", fdo::Value(), fdo::Value());
    ASSERT_TRUE(Export());
    EXPECT_EQ(Bucket("0"), "[\n[1,\"q\\\"b\\\\t\\t/\",null,null]\n,\n"
                           "[2,\"\\n\\r\\f\\u0001\\u001F\x7f\xc3\xa9\xf0\x9f\x98\x80\",null,null]\n"
                           "]");
}

// The process's file-size limit, lowered for the length of a scope and then raised again (a
// soft limit may go back up to the hard one). Writes past it fail with EFBIG instead of
// raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = SIG_DFL;
    bool m_ok = false;
};

// A file's last text reaches the disk only as the file closes: a failure then fails the
// export as an earlier one does, on both the full and the journalled path. The failure is the
// process's file-size limit, which the long row of bucket 1 passes as a full disk would stop
// it; bucket 0 stays below it. The limit holds in this process only while the exports run:
// they start a writer thread, which a child forked from this process with threads could not
// start under ThreadSanitizer.
TEST_F(ExportFixture, AFileThatCannotBeWrittenFailsTheExport) {
    Add(1, L"a", fdo::Value(1.0), Point(1, 2));
    const std::wstring longName(300, L'b');
    Add(300, longName.c_str(), fdo::Value(2.0), Point(3, 4));
    bool whole = true, fullJournal = true, writableJournal = false;
    {
        const FileSizeLimit limit(200);
        ASSERT_TRUE(limit.ok());
        whole = Export();
        VectorJournal full({300});
        fullJournal = Export(&full);
        VectorJournal writable({1});
        writableJournal = Export(&writable);
    }
    EXPECT_FALSE(whole);
    EXPECT_FALSE(fullJournal);
    EXPECT_TRUE(writableJournal);
    EXPECT_EQ(Bucket("0"), "[\n[1,\"a\",1.0,{\"type\": \"Point\",\"coordinates\": [1,2]}]\n]");
}

// An exception on the thread that writes the files (here from the listener of closed files)
// leaves the file it was writing in an unknown state: the export fails, also on the full
// path, whose rewrite bucket by bucket would otherwise report success.
TEST_F(ExportFixture, AnExceptionWhileWritingFailsTheExport) {
    for (std::int64_t id = 1; id <= 600; ++id)
        Add(id, L"a", fdo::Value(1.0), Point(1, 2));
    for (const bool journalled : {false, true}) {
        SCOPED_TRACE(journalled);
        bool thrown = false;
        const auto throwOnce = [&thrown](const std::string&) {
            if (!thrown) {
                thrown = true;
                throw std::runtime_error("no more room");
            }
        };
        VectorJournal journal({1, 300, 600});
        EXPECT_FALSE(orv::ExportTable(db, (*db.Def())[0], dir.wpath() + L"/exploded",
                                      journalled ? &journal : nullptr, 256, throwOnce));
        EXPECT_TRUE(thrown);
    }
}

// A read of the model that breaks off part-way looks like the end of the rows to the
// export; taken for the end, the commit would record the table without the rows not reached.
TEST_F(ExportFixture, AReadThatBreaksOffFailsTheExport) {
    for (std::int64_t id = 1; id <= 600; ++id)
        Add(id, L"a", fdo::Value(1.0), Point(1, 2));
    // The journalled path reads bucket by bucket (at most 256 rows a query): a break after
    // 300 rows cuts only the full path's one query.
    const struct {
        std::size_t breaksAfter;
        bool fullExported, journalledExported;
    } cases[] = {
        {0, false, false}, {100, false, false}, {300, false, true}, {SIZE_MAX, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.breaksAfter);
        db.table(0).readBreaksAfter = c.breaksAfter;
        EXPECT_EQ(Export(), c.fullExported);
        VectorJournal journal({1, 300, 600});
        EXPECT_EQ(Export(&journal), c.journalledExported);
    }
}

// Rows of every kind, many buckets and far more text than is handed between the threads at
// once: the files, written while later rows are still read, are byte for byte those that one
// writer makes of the same rows on the reading thread, on the full and the journalled path.
TEST(JsonFeatureWriterTest, FilesWrittenBesideTheReadingMatchOneThreadsWriting) {
    TempDir dir;
    FakeDatabase db({Table(
        L"T",
        {Column(L"Id", fdo::ColumnDef::Int64), Column(L"Name", fdo::ColumnDef::String),
         Column(L"Height", fdo::ColumnDef::Double), Column(L"Flag", fdo::ColumnDef::Boolean),
         Column(L"Data", fdo::ColumnDef::BLOB), Column(L"Geometry", fdo::ColumnDef::Geometry)},
        0, 5)});
    constexpr int kRows = 12000;
    const Fgf curve = Fgf().I(10).I(0).Ds({0, 0}).I(1).I(130).Ds({1, 1, 2, 0});
    std::vector<std::int64_t> ids;
    for (int i = 0; i < kRows; ++i) {
        const std::int64_t id = i - 300;
        ids.push_back(id);
        const std::wstring name = L"row \"" + std::to_wstring(i) + L"\"\n\u00e9\U0001F600 " +
                                  std::wstring(static_cast<std::size_t>(i % 97), L'x');
        const unsigned char bytes[] = {static_cast<unsigned char>(i), 0xAB,
                                       static_cast<unsigned char>(i >> 8)};
        fdo::Value geometry;
        switch (i % 4) {
        case 0:
            geometry = FgfValue(Fgf().I(1).I(0).Ds({i * 0.1, -i / 3.0}));
            break;
        case 1:
            geometry = FgfValue(Fgf().I(3).I(0).I(1).I(4).Ds({0, 0, i * 1.5, 0, i * 1.5, 1, 0, 0}));
            break;
        case 2:
            geometry = FgfValue(curve);
            break;
        default:
            break; // null
        }
        db.table(0).Add({fdo::Value(id), fdo::Value(name.c_str()),
                         i % 7 ? fdo::Value(i * 0.25) : fdo::Value(), fdo::Value(i % 2 == 0),
                         i % 5 ? fdo::Value(bytes, 1 + i % 3) : fdo::Value(), geometry});
    }
    const fdo::TableDef& def = (*db.Def())[0];

    const std::string peer = dir.sub("peer/T");
    std::filesystem::create_directories(peer);
    db.table(0).Query(nullptr, L"Id", true);
    {
        orv::JsonFeatureWriter writer(dir.wsub("peer/T"), 0, 256);
        orv::SerializeRows(db.table(0), writer);
        ASSERT_TRUE(writer.Finish());
    }
    auto same = [&](const std::string& folder) {
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(peer)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(ReadText(folder + "/" + name), ReadText(entry.path().string())) << name;
            ++files;
        }
        EXPECT_EQ(files, static_cast<std::size_t>(
                             std::distance(std::filesystem::directory_iterator(folder), {})));
        EXPECT_EQ(files, 47u); // buckets -1 to 45
    };
    ASSERT_TRUE(orv::ExportTable(db, def, dir.wsub("full"), nullptr, 256));
    same(dir.sub("full/T"));
    VectorJournal journal(ids);
    ASSERT_TRUE(orv::ExportTable(db, def, dir.wsub("journalled"), &journal, 256));
    same(dir.sub("journalled/T"));
}

TEST(JsonFeatureWriterTest, BlobsAreUpperCaseHex) {
    TempDir dir;
    FakeDatabase db(
        {Table(L"T",
               {Column(L"Id", fdo::ColumnDef::Int64), Column(L"Data", fdo::ColumnDef::BLOB),
                Column(L"Flag", fdo::ColumnDef::Boolean)},
               0, -1)});
    const unsigned char bytes[] = {0x00, 0xAB};
    db.table(0).Add({fdo::Value(std::int64_t(1)), fdo::Value(bytes, 2), fdo::Value(true)});
    db.table(0).Add({fdo::Value(std::int64_t(2)), fdo::Value(bytes, 0), fdo::Value(false)});
    ASSERT_TRUE(orv::ExportTable(db, (*db.Def())[0], dir.wpath(), nullptr, 256));
    EXPECT_EQ(ReadText(dir.sub("T/0")), "[\n[1,\"00AB\",true]\n,\n[2,\"\",false]\n]");
}

TEST(JsonFeatureWriterTest, TextCellsAreUtf8EachOnItsOwn) {
    // Longer texts before shorter ones and an empty one: no row carries bytes of another;
    // characters beyond U+FFFF are one four-byte sequence.
    TempDir dir;
    FakeDatabase db({Table(
        L"T", {Column(L"Id", fdo::ColumnDef::Int64), Column(L"Name", fdo::ColumnDef::String)}, 0,
        -1)});
    const wchar_t* names[] = {L"Stra\u00dfe \U0001F600 long", L"\u00e9", L"", L"ab"};
    for (std::int64_t i = 0; i < 4; ++i)
        db.table(0).Add({fdo::Value(i + 1), fdo::Value(names[i])});
    ASSERT_TRUE(orv::ExportTable(db, (*db.Def())[0], dir.wpath(), nullptr, 256));
    EXPECT_EQ(ReadText(dir.sub("T/0")), "[\n[1,\"Stra\xC3\x9F"
                                        "e \xF0\x9F\x98\x80 long\"]\n,\n"
                                        "[2,\"\xC3\xA9\"]\n,\n[3,\"\"]\n,\n[4,\"ab\"]\n]");
}

// Rows of a model database read through the SQLite provider, values stored by another
// program among them: each is written as the row gives it, text as UTF-8 with malformed bytes
// replaced and cut at a NUL, numbers of the other kind as the column's, a date-time in its
// text form.
TEST(JsonFeatureWriterTest, SqliteRowsAreWrittenAsTheirRowsGiveThem) {
    TempDir dir;
    const std::wstring file = dir.wsub("model.sqlite");
    ASSERT_TRUE(fdo::DatabaseFdo::Create(file.c_str(), nullptr));
    const fdo::CoordSys ll84(L"LL84", L"EPSG:4326", L"GEOGCS[\"WGS 84\"]");
    const std::pair<const wchar_t*, fdo::ColumnDef::DataType> kinds[] = {
        {L"FeatId", fdo::ColumnDef::Int64},  {L"Name", fdo::ColumnDef::String},
        {L"Height", fdo::ColumnDef::Double}, {L"Floors", fdo::ColumnDef::Int32},
        {L"Seen", fdo::ColumnDef::DateTime}, {L"Flag", fdo::ColumnDef::Boolean},
        {L"Data", fdo::ColumnDef::BLOB},     {L"Shape", fdo::ColumnDef::Geometry},
    };
    const int count = static_cast<int>(sizeof kinds / sizeof kinds[0]);
    std::vector<fdo::ColumnDef> columns(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const bool geometry = kinds[i].second == fdo::ColumnDef::Geometry;
        columns[static_cast<size_t>(i)].Initialize(kinds[i].first, kinds[i].second,
                                                   geometry ? fdo::ColumnDef::Point : 0,
                                                   fdo::Value(), geometry ? &ll84 : nullptr);
    }
    fdo::TableDef* tables = new fdo::TableDef[1];
    tables[0].Initialize(L"City", L"Things", columns.data(), count, 0, count - 1, 0);
    fdo::DatabaseDef def;
    def.Initialize(L"City", tables, 1);
    {
        fdo::DatabaseFdo db;
        ASSERT_TRUE(db.Connect(file.c_str(), nullptr, nullptr, false, true));
        ASSERT_TRUE(db.SetSchema(def));
    }
    ASSERT_EQ(testsupport::Run(
                  {"sqlite3", dir.sub("model.sqlite"),
                   "INSERT INTO Things VALUES (1, 'Haus', 12.5, 3, '2024-02-29 13:05:07', 1, "
                   "X'00AB', X'010000000000000000000000000014400000000000002440');"
                   "INSERT INTO Things VALUES (2, CAST(X'41FF42' AS TEXT), 7, 4.9, NULL, 0, "
                   "NULL, NULL);"
                   "INSERT INTO Things (FeatId, Name) VALUES (3, CAST(X'6100FF' AS TEXT));"},
                  ""),
              0);
    fdo::DatabaseFdo db;
    ASSERT_TRUE(db.Connect(file.c_str(), nullptr, nullptr, false, true));
    ASSERT_NE(db.Def(), nullptr);
    ASSERT_TRUE(orv::ExportTable(db, (*db.Def())[0], dir.wpath(), nullptr, 256));
    EXPECT_EQ(ReadText(dir.sub("Things/0")),
              "[\n[1,\"Haus\",12.5,3,\"2024-02-29T13:05:07.000\",true,\"00AB\","
              "{\"type\": \"Point\",\"coordinates\": [5,10]}]\n,\n"
              "[2,\"A\xEF\xBF\xBD"
              "B\",7.0,4,null,false,null,null]\n,\n"
              "[3,\"a\",null,null,null,null,null,null]\n]");
}

TEST(JsonFeatureWriterTest, TableNamesMustBeOneFolderName) {
    TempDir dir;
    for (const wchar_t* name : {L"../evil", L"a/b", L"a\\b", L"..", L".", L""}) {
        FakeDatabase db({Table(name, {Column(L"Id", fdo::ColumnDef::Int64)}, 0, -1)});
        db.table(0).Add({fdo::Value(std::int64_t(1))});
        EXPECT_FALSE(
            orv::ExportTable(db, (*db.Def())[0], dir.wpath() + L"/exploded", nullptr, 256));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.sub("evil")));
    EXPECT_FALSE(std::filesystem::exists(dir.sub("exploded/a")));
    EXPECT_TRUE(orv::IsValidTableFolderName(L"Buildings 2"));
}

TEST(JsonFeatureWriterTest, RowsWithoutIdAreNumberedByPosition) {
    TempDir dir;
    FakeDatabase db({Table(L"Plain", {Column(L"Name", fdo::ColumnDef::String)}, -1, -1)});
    for (int i = 0; i < 258; ++i)
        db.table(0).Add({fdo::Value(L"r")});
    ASSERT_TRUE(orv::ExportTable(db, (*db.Def())[0], dir.wpath(), nullptr, 256));
    EXPECT_EQ(ReadText(dir.sub("Plain/1")), "[\n[\"r\"]\n,\n[\"r\"]\n]");
}

TEST(JsonFeatureWriterTest, GeometryKinds) {
    struct Case {
        Fgf fgf;
        const char* json;
    };
    const Case cases[] = {
        {Fgf().I(1).I(2).Ds({1, 2, 9}), "\"type\": \"Point\",\"coordinates\": [1,2]"},
        {Fgf().I(2).I(1).I(2).Ds({1, 2, 3, 4, 5, 6}),
         "\"type\": \"LineString\",\"coordinates\": [[1,2,3],[4,5,6]]"},
        {Fgf()
             .I(3)
             .I(0)
             .I(2)
             .I(4)
             .Ds({0, 0, 1, 0, 1, 1, 0, 0})
             .I(4)
             .Ds({.2, .2, .3, .2, .3, .3, .2, .2}),
         "\"type\": \"Polygon\",\"coordinates\": [[[0,0],[1,0],[1,1],[0,0]],"
         "[[0.20000000000000001,0.20000000000000001],[0.29999999999999999,0.20000000000000001],"
         "[0.29999999999999999,0.29999999999999999],[0.20000000000000001,0.20000000000000001]]]"},
        {Fgf().I(4).I(2).I(1).I(0).Ds({1, 2}).I(1).I(0).Ds({3, 4}),
         "\"type\": \"MultiPoint\",\"coordinates\": [[1,2],[3,4]]"},
        {Fgf().I(5).I(2).I(2).I(0).I(2).Ds({1, 2, 3, 4}).I(2).I(0).I(1).Ds({5, 6}),
         "\"type\": \"MultiLineString\",\"coordinates\": [[[1,2],[3,4]],[[5,6]]]"},
        {Fgf().I(6).I(1).I(3).I(0).I(1).I(4).Ds({0, 0, 1, 0, 1, 1, 0, 0}),
         "\"type\": \"MultiPolygon\",\"coordinates\": [[[[0,0],[1,0],[1,1],[0,0]]]]"},
    };
    for (const Case& c : cases) {
        std::string out;
        ASSERT_TRUE(
            orv::WriteFgfAsJson(out, c.fgf.bytes().data(), static_cast<int>(c.fgf.bytes().size())));
        EXPECT_EQ(out, c.json);
    }
    // Truncated bytes and kinds without a text form give nothing.
    Fgf truncated = Fgf().I(2).I(0).I(3).Ds({1, 2});
    Fgf curve = Fgf().I(10).I(0).Ds({0, 0}).I(1).I(130).Ds({1, 1, 2, 0});
    for (const Fgf* f : {&truncated, &curve}) {
        std::string out = "x";
        EXPECT_FALSE(
            orv::WriteFgfAsJson(out, f->bytes().data(), static_cast<int>(f->bytes().size())));
        EXPECT_EQ(out, "x");
    }
}

// The text of each position of a point, as a version file holds it.
std::string PointText(double x, double y) {
    const Fgf point = Fgf().I(1).I(0).Ds({x, y});
    std::string out;
    if (!orv::WriteFgfAsJson(out, point.bytes().data(), static_cast<int>(point.bytes().size())))
        return "(refused)";
    const std::string head = "\"type\": \"Point\",\"coordinates\": [";
    if (out.rfind(head, 0) != 0 || out.back() != ']')
        return "(unexpected) " + out;
    return out.substr(head.size(), out.size() - head.size() - 1);
}

std::string Printf17(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

TEST(JsonFeatureWriterTest, CoordinatesHaveSeventeenSignificantDigitsAsPrintfGivesThem) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {500000.0, "500000"},
        {5316300.2244514953, "5316300.2244514953"},
        {-48.123456789, "-48.123456789000002"},
        {0.2, "0.20000000000000001"},
        {-0.3, "-0.29999999999999999"},
        {2.5, "2.5"},
        // Halfway between two 17-digit texts: the even one.
        {100000000000000.125, "100000000000000.12"},
        {100000000000000.375, "100000000000000.38"},
        {1234567890123456.25, "1234567890123456.2"},
        {1234567890123456.75, "1234567890123456.8"},
        // The fixed form ends at 1e-4 and below 1e17.
        {1e-4, "0.0001"},
        {0.0001234, "0.00012339999999999999"},
        {9.99999999999999999e-5, "0.0001"},
        {1e-5, "1.0000000000000001e-05"},
        {1.5e-7, "1.4999999999999999e-07"},
        {1e16, "10000000000000000"},
        {12345678901234567.0, "12345678901234568"},
        {99999999999999999.0, "1e+17"},
        {123456789012345680000.0, "1.2345678901234568e+20"},
        {0.0, "0"},
        {-0.0, "-0"},
        {5e-324, "4.9406564584124654e-324"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointText(c.value, 1), std::string(c.text) + ",1") << c.text;
    // Values of every size and sign, and the neighbours of powers of ten and of halves,
    // against the C library's own conversion.
    std::uint64_t state = 88172645463325252ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::vector<double> values;
    for (int i = 0; i < 20000; ++i) {
        const double unit = static_cast<double>(next() >> 11) / 9007199254740992.0;
        const int power = static_cast<int>(next() % 30) - 10;
        values.push_back((next() & 1 ? -1 : 1) * unit * std::pow(10.0, power));
    }
    for (int power = -8; power <= 18; ++power) {
        const double p = std::pow(10.0, power);
        for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), p / 2, p * 1.5})
            values.push_back(v);
    }
    for (int i = 0; i < 2000; ++i) {
        // Positions on a grid of halves and quarters: ties at the seventeenth digit.
        const double whole = static_cast<double>(next() % 9000000000000000ull + 100000000000000ull);
        values.push_back(whole + 0.25 * static_cast<double>(next() % 4));
    }
    int wrong = 0;
    for (double v : values) {
        const std::string expected = Printf17(v) + ",1";
        const std::string got = PointText(v, 1);
        if (got != expected && ++wrong <= 10)
            ADD_FAILURE() << Printf17(v) << " written as " << got;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(JsonFeatureWriterTest, CurvesTravelAsHexBytes) {
    TempDir dir;
    FakeDatabase db(
        {Table(L"T", {Column(L"Id", fdo::ColumnDef::Int64), Column(L"G", fdo::ColumnDef::Geometry)},
               0, 1)});
    Fgf curve = Fgf().I(10).I(0).Ds({0, 0}).I(1).I(130).Ds({1, 1, 2, 0});
    db.table(0).Add({fdo::Value(std::int64_t(1)), FgfValue(curve)});
    ASSERT_TRUE(orv::ExportTable(db, (*db.Def())[0], dir.wpath(), nullptr, 256));
    std::string text = ReadText(dir.sub("T/0"));
    EXPECT_EQ(text.substr(0, 8), "[\n[1,\"0A");
}

// Non-finite ordinates have no JSON number: such geometries travel as their FGF bytes and come
// back byte for byte (NaN payloads included), while finite ones stay GeoJSON-style objects.
TEST(JsonFeatureWriterTest, NonFiniteOrdinatesTravelAsHexBytes) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Fgf> geometries = {
        Fgf().I(1).I(0).Ds({nan, 2}),
        Fgf().I(2).I(1).I(2).Ds({1, 2, 3, 4, 5, inf}),
        Fgf().I(3).I(0).I(1).I(4).Ds({0, 0, 1, -inf, 1, 1, 0, 0}),
        Fgf().I(4).I(1).I(1).I(0).Ds({-nan, 1}),
        Fgf().I(1).I(2).Ds({1, 2, nan}), // only M: written as an object without it
        Fgf().I(1).I(0).Ds({7, 8}),
    };
    TempDir dir;
    const fdo::TableDef def = Table(
        L"T", {Column(L"Id", fdo::ColumnDef::Int64), Column(L"G", fdo::ColumnDef::Geometry)}, 0, 1);
    FakeDatabase db({def});
    for (std::size_t i = 0; i < geometries.size(); ++i)
        db.table(0).Add({fdo::Value(static_cast<std::int64_t>(i + 1)), FgfValue(geometries[i])});
    ASSERT_TRUE(orv::ExportTable(db, (*db.Def())[0], dir.wpath(), nullptr, 256));
    const std::string text = ReadText(dir.sub("T/0"));
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    EXPECT_NE(text.find("[5,{\"type\": \"Point\",\"coordinates\": [1,2]}]"), std::string::npos)
        << text;
    EXPECT_NE(text.find("[6,{\"type\": \"Point\",\"coordinates\": [7,8]}]"), std::string::npos);

    FakeDatabase back({def});
    orv::JsonFeatureReader reader(back.Def() ? &(*back.Def())[0] : nullptr, nullptr, &back,
                                  nullptr);
    std::FILE* file = std::fopen(dir.sub("T/0").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(orv::ParseJsonFile(file, &reader), 0);
    std::fclose(file);
    ASSERT_EQ(back.table(0).Size(), geometries.size());
    for (std::size_t i = 0; i + 2 < geometries.size(); ++i) {
        const fdo::Row* row = back.table(0).Find(static_cast<std::int64_t>(i + 1));
        ASSERT_NE(row, nullptr);
        const std::vector<unsigned char>& bytes = geometries[i].bytes();
        ASSERT_EQ(static_cast<std::size_t>((*row)[1].BlobLen()), bytes.size()) << i;
        EXPECT_EQ(std::memcmp((*row)[1].AsBlob(), bytes.data(), bytes.size()), 0) << i;
    }
}

} // namespace

} // namespace json_feature_writer_test
