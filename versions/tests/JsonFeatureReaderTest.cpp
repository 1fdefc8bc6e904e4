/*
 * Runs lines in the form a diff gives them, and one whole exported file, through
 * orv::JsonFeatureReader and checks the rows that come out. Most cases hand ParseDiffLine one line
 * at a time and look at what Recorder collected, together with two pieces of state on the reader:
 * the affected region, which follows the latest line, and the count of rejected rows, which grows.
 * Two further cases start from binary geometry, have the writer turn it into JSON and require the
 * same bytes back. The last one gives the reader a database instead of a callback, so rows are
 * inserted and deleted there.
 */
#include "TestSupport.h"

#include "svversions/ExplodedExport.h"
#include "svversions/JsonFeatureReader.h"
#include "svversions/JsonFeatureWriter.h"
#include "svversions/JsonParser.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace json_feature_reader_test {

using namespace testsupport;

namespace {

// One reported row. The mode is 0 for an added row and 1 for a removed one.
struct Event {
    int mode;
    std::int64_t id;
    std::vector<fdo::Value> values;
};

// Copies the values of each reported row, so a case can check earlier rows after later lines have
// been parsed.
class Recorder : public orv::IDiffFeatureCallback {
public:
    void OnFeature(int mode, const fdo::Row& row) override {
        Event e{mode, row.ID(), {}};
        for (int i = 0; i < row.Def()->ColumnCount(); ++i)
            e.values.push_back(row[i]);
        events.push_back(e);
    }
    std::vector<Event> events;
};

class ReaderFixture : public ::testing::Test {
protected:
    ReaderFixture()
        : def(Table(L"T",
                    {Column(L"Id", fdo::ColumnDef::Int64), Column(L"Name", fdo::ColumnDef::String),
                     Column(L"Data", fdo::ColumnDef::BLOB),
                     Column(L"Geom", fdo::ColumnDef::Geometry)},
                    0, 3)),
          reader(&def, &recorder, nullptr, nullptr) {}

    // The reader is given the addresses of def and recorder. Both are declared before it, so they
    // are built first and destroyed last.
    fdo::TableDef def;
    Recorder recorder;
    orv::JsonFeatureReader reader;
};

TEST_F(ReaderFixture, DiffLinesAddAndRemoveRows) {
    // None of these carries a row to report: the brackets and commas of the surrounding array, a
    // hunk header, an empty line, a line without a plus or minus mark, and git's note about a
    // missing final newline.
    for (const char* line : {"+[", "@@ -1,0 +2,2 @@", "+,", "-,", "+]", "-]", "", " [1,2]",
                             "\\ No newline at end of file"})
        reader.ParseDiffLine(line);
    EXPECT_TRUE(recorder.events.empty());

    reader.ParseDiffLine("+[7,\"a\",null,null]");
    reader.ParseDiffLine("-[8,\"b\",null,null]");
    // A line may carry two marks. Here "++" adds the row, and "-+" below adds it as well.
    reader.ParseDiffLine("++[9,\"c\",null,null]");
    reader.ParseDiffLine("-+[10,\"d\",null,null]");
    ASSERT_EQ(recorder.events.size(), 4u);
    EXPECT_EQ(recorder.events[0].mode, 0);
    EXPECT_EQ(recorder.events[0].id, 7);
    EXPECT_STREQ(recorder.events[0].values[1].AsString(), L"a");
    EXPECT_EQ(recorder.events[1].mode, 1);
    EXPECT_EQ(recorder.events[1].id, 8);
    EXPECT_EQ(recorder.events[2].mode, 0);
    EXPECT_EQ(recorder.events[3].mode, 0); // the last mark decides
}

// Text in the blob column becomes bytes only if it is an even number of hexadecimal digits in
// either case: "0A0b" gives 0x0A 0x0B. "0G" has a wrong digit and "ABC" an odd length, so both
// stay text and the row is still delivered.
TEST_F(ReaderFixture, BlobColumnsDecodeHexOnly) {
    reader.ParseDiffLine("+[1,\"x\",\"0A0b\",null]");
    reader.ParseDiffLine("+[2,\"x\",\"0G\",null]");
    reader.ParseDiffLine("+[3,\"x\",\"ABC\",null]");
    ASSERT_EQ(recorder.events.size(), 3u);
    const fdo::Value& blob = recorder.events[0].values[2];
    ASSERT_EQ(blob.Type(), fdo::Value::kBlob);
    ASSERT_EQ(blob.BlobLen(), 2);
    EXPECT_EQ(blob.AsBlob()[0], 0x0A);
    EXPECT_EQ(blob.AsBlob()[1], 0x0B);
    EXPECT_STREQ(recorder.events[1].values[2].AsString(), L"0G");
    EXPECT_STREQ(recorder.events[2].values[2].AsString(), L"ABC");
    // Hexadecimal in a text column stays text.
    reader.ParseDiffLine("+[4,\"AB\",null,null]");
    EXPECT_EQ(recorder.events[3].values[1].Type(), fdo::Value::kText);
}

TEST_F(ReaderFixture, SixtyFourBitIntegersAndEscapes) {
    reader.ParseDiffLine(
        "+[9223372036854775807,\"\\u0001\\t\\\"\\u00e9\\ud83d\\ude00\",null,null]");
    reader.ParseDiffLine("+[-9223372036854775808,\"\",null,null]");
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[0].id, INT64_MAX);
    EXPECT_EQ(std::wstring(recorder.events[0].values[1].AsString()),
              std::wstring(L"\x01\t\"\u00e9\U0001F600"));
    EXPECT_EQ(recorder.events[1].id, INT64_MIN);
}

TEST_F(ReaderFixture, GeometryIsReadBackAsFgfWithItsRegion) {
    reader.ParseDiffLine(
        "+[1,\"x\",null,{\"type\": \"MultiPoint\",\"coordinates\": [[1,2],[3,4]]}]");
    ASSERT_EQ(recorder.events.size(), 1u);
    // Expected layout: kind 4, two parts, then for each part kind 1, dimensionality 0 and its two
    // ordinates.
    Fgf expected = Fgf().I(4).I(2).I(1).I(0).Ds({1, 2}).I(1).I(0).Ds({3, 4});
    const fdo::Value& g = recorder.events[0].values[3];
    ASSERT_EQ(g.BlobLen(), static_cast<int>(expected.bytes().size()));
    EXPECT_EQ(0, std::memcmp(g.AsBlob(), expected.bytes().data(), expected.bytes().size()));
    const orv::DBounds& r = reader.GetAffectedRegion();
    EXPECT_EQ(r.minx, 1);
    EXPECT_EQ(r.miny, 2);
    EXPECT_EQ(r.maxx, 3);
    EXPECT_EQ(r.maxy, 4);

    // The region belongs to the latest line, so a row without geometry empties it rather than
    // keeping 1,2 to 3,4.
    reader.ParseDiffLine("+[2,\"x\",null,null]");
    EXPECT_TRUE(reader.GetAffectedRegion().IsEmpty());

    // The second polygon has three ordinates per point and the first has two. Parts may differ in
    // this, while points within one line string may not, as the refused rows further down show.
    // Only the kind, 6, and the part count, 2, are compared here.
    reader.ParseDiffLine("+[3,\"x\",null,{\"type\": \"MultiPolygon\",\"coordinates\": "
                         "[[[[0,0],[1,0],[1,1],[0,0]]],[[[5,5,1],[6,5,1],[6,6,1],[5,5,1]]]]}]");
    ASSERT_EQ(recorder.events.size(), 3u);
    const fdo::Value& mp = recorder.events[2].values[3];
    std::int32_t head[2];
    std::memcpy(head, mp.AsBlob(), 8);
    EXPECT_EQ(head[0], 6);
    EXPECT_EQ(head[1], 2);
}

TEST_F(ReaderFixture, ABadLineLeavesNoStateBehind) {
    // Cut off inside a geometry, then inside a row: the following lines read as usual.
    reader.ParseDiffLine("+[1,\"x\",null,{\"type\": \"Point\",\"coordinates\": [1,");
    reader.ParseDiffLine("+[2,\"x\",nul");
    reader.ParseDiffLine("+[3,\"y\",null,null]");
    reader.ParseDiffLine("-[4,\"z\",null,{\"type\": \"Point\",\"coordinates\": [5,6]}]");
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events[0].id, 3);
    EXPECT_STREQ(recorder.events[0].values[1].AsString(), L"y");
    EXPECT_EQ(recorder.events[1].mode, 1);
    EXPECT_EQ(recorder.events[1].id, 4);
    // The unfinished point at x = 1 must not widen this region.
    EXPECT_EQ(reader.GetAffectedRegion().minx, 5);
}

TEST_F(ReaderFixture, RowsThatDoNotMatchTheColumnsAreRefused) {
    // Refused in turn: a value too few, a value too many, an array in the blob column, a geometry
    // without a type, an unknown type, and a line string that mixes two and three ordinates.
    reader.ParseDiffLine("+[1,\"x\",null]");
    reader.ParseDiffLine("+[2,\"x\",null,null,5]");
    reader.ParseDiffLine("+[3,\"x\",[1],null]");
    reader.ParseDiffLine("+[4,\"x\",null,{\"coordinates\": [1,2]}]");
    reader.ParseDiffLine("+[5,\"x\",null,{\"type\": \"Circle\",\"coordinates\": [1,2]}]");
    reader.ParseDiffLine(
        "+[6,\"x\",null,{\"type\": \"LineString\",\"coordinates\": [[1,2],[1,2,3]]}]");
    // Hexadecimal FGF that ends inside its geometry (a curve string cut after its first
    // segment's kind): the row is refused, nothing leaks.
    reader.ParseDiffLine("+[7,\"x\",null,\"0A0000000000000000000000000000000000000001000000820000"
                         "00\"]");
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(reader.RejectedRows(), 7);
}

// Rows in plain JSON are read straight into the row; rows with escapes, comments or text after
// them go through the full parser. Both read alike, and a row is delivered once whichever way.
TEST_F(ReaderFixture, PlainAndEscapedRowsReadAlike) {
    // Captures what is written to stderr while these lines are parsed; the text is dropped below
    // without being checked.
    testing::internal::CaptureStderr();
    reader.ParseDiffLine("+[1,\"caf\xC3\xA9\xFF\",\"0a0B\",{\"type\": \"Point\",\"coordinates\": "
                         "[1.5,-2]}]");
    reader.ParseDiffLine("+[1,\"caf\\u00e9\xFF\",\"0\\u0061\\u0030B\",{\"type\": \"Point\","
                         "\"coordinates\": [1.5,-2]}]");
    reader.ParseDiffLine("+ [ 1 , \"caf\xC3\xA9\xFF\" , \"0a0B\" , {\"type\":\"Point\","
                         "\"coordinates\":[1.5e0,-2]} ] /* note */");
    // Text after the row: the row was read before the parser met it, as ever, and only once.
    reader.ParseDiffLine("-[2,\"x\",null,null] [3,\"y\",null,null]");
    reader.ParseDiffLine("-[4,\"x\",null,null],");
    // A bare array is no geometry, so this is the one row counted as rejected. The lines with
    // trailing text above do not count.
    reader.ParseDiffLine("+[5,\"x\",null,[1,2]]");
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(recorder.events.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        const Event& e = recorder.events[i];
        EXPECT_EQ(e.mode, 0);
        EXPECT_EQ(e.id, 1);
        EXPECT_STREQ(e.values[1].AsString(), L"caf\u00E9\uFFFD");
        ASSERT_EQ(e.values[2].BlobLen(), 2);
        EXPECT_EQ(e.values[2].AsBlob()[0], 0x0A);
        EXPECT_EQ(e.values[2].AsBlob()[1], 0x0B);
        EXPECT_EQ(e.values[3].BlobLen(), 24); // a point: kind, dimensionality, two doubles
    }
    EXPECT_EQ(recorder.events[3].mode, 1);
    EXPECT_EQ(recorder.events[3].id, 2);
    EXPECT_EQ(recorder.events[4].id, 4);
    EXPECT_TRUE(reader.GetAffectedRegion().IsEmpty()); // the last line has no geometry
    EXPECT_EQ(reader.RejectedRows(), 1);
}

TEST(JsonFeatureReaderTest, RoundTripOfAllSixKindsThroughTheWriter) {
    // Kinds 1 to 6, with two and three ordinates, a polygon with a hole, an empty polygon as a
    // part, and values such as 1e-300 that must keep their exact bits.
    const Fgf kinds[] = {
        Fgf().I(1).I(1).Ds({1, 2, 3}),
        Fgf().I(2).I(0).I(3).Ds({0.1, 0.2, 1e-300, -1e300, 5, 6}),
        Fgf().I(3).I(0).I(2).I(4).Ds({0, 0, 10, 0, 10, 10, 0, 0}).I(4).Ds({1, 1, 2, 1, 2, 2, 1, 1}),
        Fgf().I(4).I(2).I(1).I(0).Ds({1, 2}).I(1).I(1).Ds({3, 4, 5}),
        Fgf().I(5).I(2).I(2).I(0).I(2).Ds({1, 2, 3, 4}).I(2).I(1).I(2).Ds({5, 6, 7, 8, 9, 10}),
        Fgf().I(6).I(2).I(3).I(0).I(1).I(4).Ds({0, 0, 1, 0, 1, 1, 0, 0}).I(3).I(0).I(0),
    };
    fdo::TableDef def = Table(
        L"T", {Column(L"Id", fdo::ColumnDef::Int64), Column(L"G", fdo::ColumnDef::Geometry)}, 0, 1);
    for (const Fgf& f : kinds) {
        std::string json;
        ASSERT_TRUE(
            orv::WriteFgfAsJson(json, f.bytes().data(), static_cast<int>(f.bytes().size())));
        Recorder recorder;
        orv::JsonFeatureReader reader(&def, &recorder, nullptr, nullptr);
        // The writer produces the members of the JSON object without its braces, so they are added
        // here.
        reader.ParseDiffLine(("+[1,{" + json + "}]").c_str());
        ASSERT_EQ(recorder.events.size(), 1u) << json;
        const fdo::Value& g = recorder.events[0].values[1];
        ASSERT_EQ(g.BlobLen(), static_cast<int>(f.bytes().size())) << json;
        EXPECT_EQ(0, std::memcmp(g.AsBlob(), f.bytes().data(), f.bytes().size())) << json;
    }
}

TEST(JsonFeatureReaderTest, WholeBucketFileIsInsertedIntoTheTable) {
    TempDir dir;
    FakeDatabase source(
        {Table(L"T",
               {Column(L"Id", fdo::ColumnDef::Int64), Column(L"V", fdo::ColumnDef::Double),
                Column(L"G", fdo::ColumnDef::Geometry)},
               0, 2)});
    source.table(0).Add(
        {fdo::Value(std::int64_t(1)), fdo::Value(0.1), FgfValue(Fgf().I(1).I(0).Ds({1, 2}))});
    // The value 2.0 must return as a real although it is a whole number. The geometry is a curve
    // string, which is not among the six kinds covered by the case above.
    source.table(0).Add({fdo::Value(std::int64_t(2)), fdo::Value(2.0),
                         FgfValue(Fgf().I(10).I(0).Ds({0, 0}).I(1).I(130).Ds({1, 1, 2, 0}))});
    ASSERT_TRUE(orv::ExportTable(source, (*source.Def())[0], dir.wpath(), nullptr, 256));

    FakeDatabase target({(*source.Def())[0]});
    // With a null callback and a database, rows go into the target table instead of being
    // reported.
    orv::JsonFeatureReader reader(&(*target.Def())[0], nullptr, &target, nullptr);
    std::FILE* f = std::fopen(dir.sub("T/0").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(orv::ParseJsonFile(f, &reader), 0);
    std::fclose(f);
    ASSERT_EQ(target.table(0).Size(), 2u);
    const fdo::Row* one = target.table(0).Find(1);
    const fdo::Row* two = target.table(0).Find(2);
    ASSERT_TRUE(one && two);
    EXPECT_EQ((*one)[1].Type(), fdo::Value::kReal);
    EXPECT_EQ((*one)[1].AsReal(), 0.1);
    EXPECT_EQ((*two)[1].Type(), fdo::Value::kReal);
    EXPECT_EQ((*two)[1].AsReal(), 2.0);
    const fdo::Row* original = source.table(0).Find(2);
    ASSERT_EQ((*two)[2].BlobLen(), (*original)[2].BlobLen());
    EXPECT_EQ(0, std::memcmp((*two)[2].AsBlob(), (*original)[2].AsBlob(),
                             static_cast<std::size_t>((*original)[2].BlobLen())));

    // Deleting through mode 1.
    reader.ParseDiffLine("-[1,null,null]");
    // The row was found by its id alone: the removing line has nulls where the stored row has
    // values.
    EXPECT_EQ(target.table(0).Size(), 1u);
}

} // namespace

} // namespace json_feature_reader_test
