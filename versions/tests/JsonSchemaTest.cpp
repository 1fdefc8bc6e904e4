/*
 * Checks that a database definition written as JSON text and read back keeps its meaning. The
 * writing tests build a FakeDatabase, let WriteSchema put a file named schema into a temporary
 * folder, and compare its text or parse it again through ReadBack. The reading tests write JSON by
 * hand to show which deviations ReadSchema accepts and which make it return false. Each test owns
 * its folder, so no files are shared between them.
 */
#include "TestSupport.h"

#include "svversions/JsonSchema.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace json_schema_test {

using namespace testsupport;

namespace {

// Gives false both when the file cannot be opened and when ReadSchema refuses it, so a test
// expecting false must have written the file first. The stream is closed here on either result;
// ReadSchema must leave it open.
bool ReadBack(const std::string& path, fdo::DatabaseDef& def) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool ok = orv::ReadSchema(def, f);
    std::fclose(f);
    return ok;
}

TEST(JsonSchemaTest, FileIsByteExact) {
    TempDir dir;
    // The numbers after the columns are the indexes of the id column and the geometry column, -1
    // for none. The __journal_ table is passed in but has no place in the expected text.
    FakeDatabase db({Table(L"Buildings",
                           {Column(L"FeatId", fdo::ColumnDef::Int64),
                            Column(L"Geometry", fdo::ColumnDef::Geometry)},
                           0, 1),
                     Table(L"__journal_Buildings", {Column(L"id", fdo::ColumnDef::Int64)}, 0, -1)},
                    L"City");
    ASSERT_TRUE(orv::WriteSchema(db, dir.wpath()));
    // Spaces, tabs and line feeds count too, such as the blank before the comma after the
    // description. A geometry column given no coordinate system is still written with the name
    // Default and an empty code and WKT.
    EXPECT_EQ(ReadText(dir.sub("schema")),
              "{ \n\"name\": \"City\",\n\"classes\": [\n"
              "\t{ \n\t\"name\": \"Buildings\",\n\t\"description\": \"\" ,\n"
              "\t\"id\": \"FeatId\",\n"
              "\t\"primary_geometry\": \"Geometry\",\n"
              "\t\"properties\": [\n"
              "\t\t{\"name\": \"FeatId\", \"type\": 7},\n"
              "\t\t{\"name\": \"Geometry\", \"type\": -1, \"srs_name\": \"Default\", "
              "\"srs_code\": \"\", \"srs_wkt\": \"\"}"
              "\n\t]\n\t}\n]}");
}

TEST(JsonSchemaTest, ALinkInTheSchemasPlaceIsReplacedNotFollowed) {
    TempDir dir;
    TempDir elsewhere;
    WriteText(elsewhere.sub("outside.txt"), "the user's own");
    std::filesystem::create_symlink(elsewhere.sub("outside.txt"), dir.sub("schema"));
    FakeDatabase db({Table(L"Plain", {Column(L"A", fdo::ColumnDef::Double)}, -1, -1)}, L"City");
    ASSERT_TRUE(orv::WriteSchema(db, dir.wpath()));
    // Writing through the link would have changed this text, so the target and the link are both
    // checked.
    EXPECT_EQ(ReadText(elsewhere.sub("outside.txt")), "the user's own");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.sub("schema")));
    EXPECT_EQ(ReadText(dir.sub("schema")).rfind("{ \n\"name\": \"City\"", 0), 0u);
}

TEST(JsonSchemaTest, RoundTripOfTagsCoordinateSystemsAndEscapedNames) {
    TempDir dir;
    // Columns receive this object by address, so it is declared ahead of the models built from it.
    fdo::CoordSys srs(L"WGS 84", L"EPSG:4326", L"GEOGCS[\"WGS 84\",DATUM[\"x\\y\"]]\n\t");
    auto model = [&](const wchar_t* column) {
        return FakeDatabase(
            {Table(L"Roads",
                   {Column(L"Id", fdo::ColumnDef::Int64), Column(column, fdo::ColumnDef::String),
                    Column(L"Shape", fdo::ColumnDef::Geometry, &srs)},
                   0, 2, 12),
             Table(L"Plain", {Column(L"A", fdo::ColumnDef::Double)}, -1, -1)},
            L"M\u00fcnchen");
    };
    // A control character is written escaped, and refused as a name when read back.
    FakeDatabase hostile = model(L"Na\"me\x01");
    ASSERT_TRUE(orv::WriteSchema(hostile, dir.wpath()));
    std::string text = ReadText(dir.sub("schema"));
    EXPECT_NE(text.find("Na\\\"me\\u0001"), std::string::npos);
    fdo::DatabaseDef refused;
    EXPECT_FALSE(ReadBack(dir.sub("schema"), refused));

    FakeDatabase db = model(L"Na\"me");
    // Writes over the schema file of the first model, so the text has to be read again before it
    // is checked.
    ASSERT_TRUE(orv::WriteSchema(db, dir.wpath()));
    text = ReadText(dir.sub("schema"));
    // The tag has no key of its own: 12 travels as the decimal text of the description and comes
    // back as a number below.
    EXPECT_NE(text.find("\"description\": \"12\" "), std::string::npos);
    EXPECT_NE(text.find("\\\"WGS 84\\\",DATUM[\\\"x\\\\y\\\"]]\\n\\t"), std::string::npos);

    fdo::DatabaseDef read;
    ASSERT_TRUE(ReadBack(dir.sub("schema"), read));
    EXPECT_STREQ(read.Name(), L"M\u00fcnchen");
    ASSERT_EQ(read.Count(), 2);
    const fdo::TableDef& roads = read[0];
    EXPECT_STREQ(roads.Name(), L"Roads");
    EXPECT_EQ(roads.Tag(), 12);
    EXPECT_EQ(roads.IndexOfID(), 0);
    EXPECT_EQ(roads.IndexOfGeom(), 2);
    EXPECT_STREQ(roads[1].Name(), L"Na\"me");
    EXPECT_EQ(roads[1].Type(), fdo::ColumnDef::String);
    ASSERT_NE(roads[2].SRS(), nullptr);
    EXPECT_STREQ(roads[2].SRS()->Wkt(), srs.Wkt());
    EXPECT_STREQ(roads[2].SRS()->Code(), L"EPSG:4326");
    const fdo::TableDef& plain = read[1];
    // Plain was built without a tag, an id or a geometry, which read back as 0, -1 and -1.
    EXPECT_EQ(plain.Tag(), 0);
    EXPECT_EQ(plain.IndexOfID(), -1);
    EXPECT_EQ(plain.IndexOfGeom(), -1);
    EXPECT_EQ(plain[0].Type(), fdo::ColumnDef::Double);
}

TEST(JsonSchemaTest, ReaderToleratesLayoutAndUnknownParts) {
    TempDir dir;
    // The keys stand in the opposite order to the one WriteSchema uses.
    WriteText(dir.sub("a"), "{\"classes\": [], \"name\": \"Empty\"}");
    fdo::DatabaseDef empty;
    ASSERT_TRUE(ReadBack(dir.sub("a"), empty));
    EXPECT_STREQ(empty.Name(), L"Empty");
    EXPECT_EQ(empty.Count(), 0);

    // Unknown keys, an object and an array inside a property, a property without srs keys.
    WriteText(dir.sub("b"), "{ \"name\": \"D\", \"classes\": [ { \"properties\": [ "
                            "{\"name\": \"G\", \"extra\": {\"x\": [1]}, \"list\": [2, 3], "
                            "\"type\": -1}, {\"type\": 9, \"name\": \"S\"} ], "
                            "\"name\": \"C\", \"id\": \"none\", \"primary_geometry\": \"G\", "
                            "\"description\": \"abc\" } ] }");
    fdo::DatabaseDef d;
    ASSERT_TRUE(ReadBack(dir.sub("b"), d));
    ASSERT_EQ(d.Count(), 1);
    EXPECT_STREQ(d[0].Name(), L"C");
    ASSERT_EQ(d[0].ColumnCount(), 2);
    // An id naming no column gives -1 instead of a failure, and a description that is not a
    // number, here "abc", gives tag 0.
    EXPECT_EQ(d[0].IndexOfID(), -1);
    EXPECT_EQ(d[0].IndexOfGeom(), 0);
    EXPECT_EQ(d[0].Tag(), 0);
    EXPECT_EQ(d[0][0].Type(), fdo::ColumnDef::Geometry);
    // Even without srs keys a geometry column gets a coordinate system object, one with an empty
    // name.
    ASSERT_NE(d[0][0].SRS(), nullptr);
    EXPECT_STREQ(d[0][0].SRS()->Name(), L"");
    EXPECT_STREQ(d[0][1].Name(), L"S");

    // A class name that would lead out of the exploded folder is refused.
    for (const char* name : {"../../x", "a/b", "..", ""}) {
        WriteText(dir.sub("d"), std::string("{\"name\": \"D\", \"classes\": [{\"name\": \"") +
                                    name + "\", \"id\": \"\", \"properties\": []}]}");
        fdo::DatabaseDef refused;
        EXPECT_FALSE(ReadBack(dir.sub("d"), refused)) << name;
    }

    // A column type outside the known ones is refused, not cast.
    for (const char* type : {"99", "-2", "12", "-1000", "4294967297"}) {
        // The value -2 lies just below the geometry type -1, and 4294967297 is 2^32 + 1, which
        // would turn into 1 if cut to 32 bits before the range check.
        WriteText(dir.sub("t"), std::string("{\"name\": \"D\", \"classes\": [{\"name\": \"C\", "
                                            "\"id\": \"a\", \"properties\": [{\"name\": \"a\", "
                                            "\"type\": ") +
                                    type + "}]}]}");
        fdo::DatabaseDef refused;
        EXPECT_FALSE(ReadBack(dir.sub("t"), refused)) << type;
    }

    // The text stops inside the classes array, so the reader meets the end of the file with
    // brackets still open.
    WriteText(dir.sub("c"), "{\"name\": \"D\", \"classes\": [");
    fdo::DatabaseDef bad;
    EXPECT_FALSE(ReadBack(dir.sub("c"), bad));
    EXPECT_FALSE(orv::ReadSchema(bad, nullptr));
}

} // namespace

} // namespace json_schema_test
