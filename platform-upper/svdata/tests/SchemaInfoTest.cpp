/*
 * Checks how SchemaInfo turns a tab-separated schema text into classes, columns and display data.
 * A test hands the text to Parse, then asks the same object for names, categories, priorities and
 * units, either by name alone or by class and column. The built-in template is parsed as it stands
 * and also compared with the copy in the program's folder. Small texts written in the tests cover
 * columns that share a name and input that Parse must refuse with an exact message.
 */
#include "svdata/SchemaInfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace schema_info_test {

using orv::SchemaInfo;

namespace {

TEST(SchemaInfoTest, DefaultTemplateCarriesDisplayData) {
    SchemaInfo info;
    std::wstring error;
    ASSERT_TRUE(info.Parse(SchemaInfo::DefaultTemplateText(), &error))
        << std::string(error.begin(), error.end());
    // The count is exact, so a class added to or dropped from the template needs this number
    // changed too.
    ASSERT_EQ(info.classes().size(), 16u);
    const orv::SchemaClass* buildings = info.findClass(L"Buildings");
    ASSERT_NE(buildings, nullptr);
    EXPECT_EQ(buildings->type, 208);
    EXPECT_EQ(info.displayName(L"Buildings"), L"Buildings");
    EXPECT_EQ(info.category(L"Buildings"), L"Buildings");
    EXPECT_EQ(info.icon(L"Buildings"), L"building");
    EXPECT_EQ(info.toolTip(L"Water"), L"Rivers, lakes and the sea");
    EXPECT_EQ(info.displayName(L"_RoofHeight"), L"Roof height");
    EXPECT_EQ(info.category(L"_RoofHeight"), L"Building");
    EXPECT_EQ(info.priority(L"_RoofHeight"), 810);
    EXPECT_TRUE(info.isUnitOfLength(L"_Width"));
    EXPECT_FALSE(info.isUnitOfLength(L"_Lanes"));
    // An unknown name is no error: the lookup gives an empty string.
    EXPECT_TRUE(info.displayName(L"nothing").empty());
    // Group columns join every class that names the group.
    const orv::SchemaClass* roads = info.findClass(L"Roads");
    ASSERT_NE(roads, nullptr);
    EXPECT_EQ(roads->columns.front().name, L"_Name");
}

// Two classes with a column of the same name: each keeps its own display data, and a column a
// class does not list falls back to the lookup by name.
TEST(SchemaInfoTest, AttributesAreLookedUpInTheirOwnClass) {
    SchemaInfo info;
    std::wstring error;
    // A column line belongs to the class line above it, so the first _Height goes to Fences and
    // the second to Houses. Only the second has unit=length, which is what isUnitOfLength reports
    // below.
    ASSERT_TRUE(info.Parse("class\tFences\t207\tcurve\n"
                           "column\t_Height\tdouble\tdisplay=Fence height\tcategory=Streets"
                           "\tpriority=800\n"
                           "column\t_Tag\tstring\tdisplay=Tag\tcategory=General\n"
                           "class\tHouses\t208\tsurface\n"
                           "column\t_Height\tdouble\tdisplay=Height\tcategory=Building"
                           "\tunit=length\tpriority=810\n",
                           &error))
        << std::string(error.begin(), error.end());
    EXPECT_EQ(info.displayName(L"Houses", L"_Height"), L"Height");
    EXPECT_EQ(info.category(L"Houses", L"_Height"), L"Building");
    EXPECT_EQ(info.priority(L"Houses", L"_Height"), 810);
    EXPECT_TRUE(info.isUnitOfLength(L"Houses", L"_Height"));
    EXPECT_EQ(info.displayName(L"Fences", L"_Height"), L"Fence height");
    EXPECT_EQ(info.category(L"Fences", L"_Height"), L"Streets");
    EXPECT_EQ(info.priority(L"Fences", L"_Height"), 800);
    EXPECT_FALSE(info.isUnitOfLength(L"Fences", L"_Height"));
    // Not a column of Houses, nor a known class: found by its name.
    EXPECT_EQ(info.category(L"Houses", L"_Tag"), L"General");
    EXPECT_EQ(info.displayName(L"Nowhere", L"_Tag"), L"Tag");
    // With no match in the class nor by name alone, the text lookup gives an empty string and
    // findAttribute a null pointer, which callers must test for.
    EXPECT_TRUE(info.displayName(L"Houses", L"_Nothing").empty());
    EXPECT_EQ(info.findAttribute(L"Houses", L"_Nothing"), nullptr);
}

TEST(SchemaInfoTest, FileBesideTheProgramIsTheCompiledInTemplate) {
    // Binary mode keeps line endings as they are on disk, so the comparison is byte for byte. A
    // change to the template must reach both copies.
    std::ifstream in(std::string(SV_BIN_DIR) + "/CitySchema.svschema", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), SchemaInfo::DefaultTemplateText());
    EXPECT_STREQ(SchemaInfo::DefaultSchemaFileName, L"CitySchema.svschema");
    // File filters put the extension after "*.", so it carries no dot of its own.
    EXPECT_STREQ(SchemaInfo::SchemaExt, L"svschema");
}

TEST(SchemaInfoTest, MalformedTemplatesAreRefusedWithTheLine) {
    struct Case {
        const char* text;
        const wchar_t* message;
    };
    const Case cases[] = {
        {"", L"no class"},
        {"class\tA\tx\tnone\n", L"line 1: bad class type"},
        {"class\tA\t1\tcircle\n", L"line 1: bad geometry kinds"},
        {"class\tA\t1\tnone\ncolumn\tb\tinteger\n", L"line 2: bad column type"},
        {"class\tA\t1\tnone\ncolumn\tb\tstring\ncolumn\tb\tstring\n",
         L"line 3: column defined twice"},
        {"class\tA\t1\tnone\nclass\tA\t2\tnone\n", L"line 2: class defined twice"},
        {"class\tA\t1\tnone\ncolumn\t_ID\tint64\n", L"line 2: bad column name"},
        {"column\tb\tstring\n", L"line 1: column outside a class or group"},
        {"class\tA\t1\tnone\ncolumns\tmissing\n", L"line 2: unknown group"},
        {"class\tA\t1\tnone\tcolour=red\n", L"line 1: bad display field"},
        {"class\t\t1\tnone\n", L"line 1: bad class name"},
    };
    for (const Case& c : cases) {
        // A fresh object and error string for each case keep classes or a message of the previous
        // case from deciding this one.
        SchemaInfo info;
        std::wstring error;
        EXPECT_FALSE(info.Parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
}

} // namespace

} // namespace schema_info_test
