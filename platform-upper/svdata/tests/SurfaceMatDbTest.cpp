// The material database beside a surface's TIN file, read back with SQLite's own shell and
// with GDAL.
#include "TestSupport.h"

#include "svdata/FgfWriter.h"
#include "svdata/SurfaceMatDb.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace surface_mat_db_test {

using orv::SurfaceMatDb;

namespace {

// The ring lists four corners at height 1 without repeating the first. Read back through GDAL, the
// square at x = 104 ends again at its starting point, 104 0 1.
std::vector<unsigned char> Square(double x, double y, double size) {
    return orv::FgfWriter::Polygon(
        {{orv::Vec3d(x, y, 1), orv::Vec3d(x + size, y, 1), orv::Vec3d(x + size, y + size, 1),
          orv::Vec3d(x, y + size, 1)}},
        true);
}

// Takes red first and alpha last, while the stored number has alpha in its top byte: Rgba(0x10,
// 0x20, 0x30, 0xFF) is read back as 0xFF102030.
SurfaceMatDb::Color Rgba(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    SurfaceMatDb::Color c;
    c.r = r, c.g = g, c.b = b, c.a = a;
    return c;
}

class SurfaceMatDbTest : public ::testing::Test {
protected:
    // Adds a 2 by 2 square at y = 0, with the same ambient and diffuse colours each time, so
    // regions differ only in place, name and image. Steps of 4 in x keep the squares apart.
    bool Add(SurfaceMatDb& db, double x, const std::wstring& name,
             const std::vector<unsigned char>& image = {}) {
        const std::vector<unsigned char> square = Square(x, 0, 2);
        return db.add(square.data(), square.size(), image, name, Rgba(0x10, 0x20, 0x30, 0xFF),
                      Rgba(0xFF, 0xFF, 0xFF, 0x80));
    }
    std::string Sql(const std::string& statement) { return svtest::Sqlite(file, statement); }

    svtest::TempDir dir;
    // Both paths are built from dir, so dir must stay declared before them: members are
    // initialised in order of declaration. Naming the path creates no file, which the test of a
    // missing database relies on.
    std::string file = dir.sub("R12.sqlite");
    std::wstring wfile = dir.wsub("R12.sqlite");
    const std::vector<unsigned char> png{0x89, 'P', 'N', 'G'};
};

TEST_F(SurfaceMatDbTest, RegionsOfOneMaterialShareItsRowAndImage) {
    {
        // The true asks for a new file. The coordinate system name given here shows up as 32632 in
        // the ogrinfo output below.
        SurfaceMatDb db(wfile, true, L"UTM84-32N");
        ASSERT_TRUE(db.isValid());
        EXPECT_TRUE(Add(db, 100, L"7.png", png));
        // The second region of material 7 comes without image bytes.
        EXPECT_TRUE(Add(db, 104, L"7.png"));
        EXPECT_TRUE(Add(db, 108, L"8"));
        db.close();
        EXPECT_FALSE(db.isValid());
        // The region at x = 112 is refused after close, so the counts below stay at three regions,
        // with one for material 8.
        EXPECT_FALSE(Add(db, 112, L"8"));
    }
    // 0xFF102030 and 0x80FFFFFF.
    EXPECT_EQ(Sql("SELECT NAME, AMBIENT, DIFFUSE, hex(IMAGE) FROM MATERIALS ORDER BY NAME;"),
              "7.png|4279246896|2164260863|89504E47\n8|4279246896|2164260863|\n");
    // The join shows that both regions of 7.png point at one material row, not at two rows of the
    // same name.
    EXPECT_EQ(Sql("SELECT m.NAME, count(*) FROM BOUNDARIES b JOIN MATERIALS m ON "
                  "b.MATERIAL_ID = m._ID GROUP BY m.NAME ORDER BY m.NAME;"),
              "7.png|2\n8|1\n");
    const std::string info = svtest::RunProcess({"ogrinfo", "-ro", "-al", file, "BOUNDARIES"}).out;
    EXPECT_NE(info.find("Feature Count: 3"), std::string::npos) << info;
    EXPECT_NE(info.find("POLYGON Z ((104 0 1,106 0 1,106 2 1,104 2 1,104 0 1))"), std::string::npos)
        << info;
    EXPECT_NE(info.find("32632"), std::string::npos) << info;
}

TEST_F(SurfaceMatDbTest, ReopeningAddsToTheFileAndCreatingReplacesIt) {
    {
        // The inner blocks end each database object before the next one, or the SQLite shell,
        // opens the file.
        SurfaceMatDb db(wfile, true, L"");
        ASSERT_TRUE(db.isValid());
        ASSERT_TRUE(Add(db, 0, L"7.png", png));
    }
    {
        SurfaceMatDb db(wfile, false, L"");
        ASSERT_TRUE(db.isValid());
        // A new object must find the material already in the file: the second region adds a
        // boundary but no material, which gives the counts 1 and 2.
        ASSERT_TRUE(Add(db, 4, L"7.png", png));
    }
    EXPECT_EQ(Sql("SELECT count(*) FROM MATERIALS; SELECT count(*) FROM BOUNDARIES;"), "1\n2\n");
    {
        // Creating over the existing file leaves both tables present but empty, hence 0 and 0.
        SurfaceMatDb db(wfile, true, L"");
        ASSERT_TRUE(db.isValid());
    }
    EXPECT_EQ(Sql("SELECT count(*) FROM MATERIALS; SELECT count(*) FROM BOUNDARIES;"), "0\n0\n");
}

TEST_F(SurfaceMatDbTest, NoDatabaseWhereNoneCanBeMadeOrRead) {
    // The parent folder does not exist and is not made, so the object is invalid and add returns
    // false.
    SurfaceMatDb inMissingFolder(dir.wsub("missing/R12.sqlite"), true, L"");
    EXPECT_FALSE(inMissingFolder.isValid());
    EXPECT_FALSE(Add(inMissingFolder, 0, L"7.png"));
    // Opening a file that is not there makes none.
    SurfaceMatDb notThere(wfile, false, L"");
    EXPECT_FALSE(notThere.isValid());
    EXPECT_FALSE(std::filesystem::exists(file));
    // A database of other tables is not a material database.
    svtest::Sqlite(file, "CREATE TABLE other (a INTEGER);");
    EXPECT_FALSE(SurfaceMatDb(wfile, false, L"").isValid());
    // Creating succeeds at the very path whose foreign table made opening fail.
    SurfaceMatDb db(wfile, true, L"");
    ASSERT_TRUE(db.isValid());
    // The database is valid here, so the refusal comes from the missing geometry alone.
    EXPECT_FALSE(db.add(nullptr, 0, png, L"7.png", {}, {}));
}

TEST(SurfaceMatDbColor, ArgbCarriesEachChannelInItsByte) {
    // Four different byte values are used so that two swapped channels would show. The way back
    // must give the same number.
    const SurfaceMatDb::Color c = SurfaceMatDb::FromArgb(0x80102030u);
    EXPECT_EQ(c.a, 0x80);
    EXPECT_EQ(c.r, 0x10);
    EXPECT_EQ(c.g, 0x20);
    EXPECT_EQ(c.b, 0x30);
    EXPECT_EQ(SurfaceMatDb::ToArgb(c), 0x80102030u);
}

} // namespace

} // namespace surface_mat_db_test
