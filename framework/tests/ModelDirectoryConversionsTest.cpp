/*
 * Tests the folder layout of stored city models and the conversions between Qt types and the
 * framework's own colours, images and database values. The directory tests work on real files in
 * temporary folders, where a model is a ".sqlite" file with a ".files" folder beside it; after a
 * deletion they check what is gone and what must still be there. The conversion tests compare
 * plain values, several of them as tables of inputs and results, with unequal components so that
 * swapped channels or lost digits show.
 */
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Fdo/FdoDataValue.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/Value.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/text/wexception.h"
#include "svframework/Model/CityDirectory.h"
#include "svframework/Model/FdoQtConversions.h"
#include "svframework/Utils/ColorConversion.h"
#include "svtest/TempDir.h"

namespace model_directory_conversions_test {

namespace {

namespace fs = std::filesystem;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Looks at the entry itself and does not follow links, so a link whose target is gone still counts
// as present. The error code overload keeps a missing path from throwing.
bool Exists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// A stored model "name" in the folder: its database and a side folder with one file.
void StoreModel(const svtest::TempDir& dir, const std::string& folder, const std::string& name) {
    dir.write(folder + "/" + name + ".sqlite", "db");
    dir.write(folder + "/" + name + ".files/tiles/t.bin", "tile");
}

} // namespace

TEST(CityDirectoryTest, PathsOfAStoredModel) {
    const orv::CityDirectory dir("/m");
    EXPECT_EQ(dir.cityDirectory(), "/m");
    EXPECT_EQ(dir.cityPath("Berlin"), "/m/Berlin.sqlite");
    EXPECT_EQ(dir.resourceFolder("Berlin"), "/m/Berlin.files");
    // An extension already there is recognised in other letter case and not added twice, but the
    // side folder name is built on the full given name: "Berlin.SQLite" gives
    // "Berlin.SQLite.files".
    EXPECT_EQ(dir.cityPath("Berlin.SQLite"), "/m/Berlin.SQLite");
    EXPECT_EQ(dir.resourceFolder("Berlin.SQLite"), "/m/Berlin.SQLite.files");
    // Refused names give a null path: a colon, blanks, and a ".." step, even in "a/../b", which
    // would end inside the folder.
    for (const char* rejected : {"a:b", "", "   ", "../x", "a/../b"})
        EXPECT_EQ(dir.cityPath(rejected), QString()) << rejected;
}

TEST(CityDirectoryTest, CreatesMissingLevelsAndListsModels) {
    svtest::TempDir tmp("citydir");
    const orv::CityDirectory deep(Q(tmp.sub("a/b/c")));
    EXPECT_TRUE(deep.checkAndCreateCityDir());
    EXPECT_TRUE(QFileInfo(Q(tmp.sub("a/b/c"))).isDir());
    EXPECT_TRUE(deep.checkAndCreateCityDir());
    EXPECT_FALSE(orv::CityDirectory(QString()).checkAndCreateCityDir());

    StoreModel(tmp, "m", "One");
    StoreModel(tmp, "m", "Two");
    tmp.write("m/notes.txt", "x");
    QStringList found = orv::CityDirectory(Q(tmp.sub("m"))).availableCityPaths(QString());
    found.sort();
    EXPECT_EQ(found, (QStringList{Q(tmp.sub("m/One.sqlite")), Q(tmp.sub("m/Two.sqlite"))}));
}

TEST(CityDirectoryTest, DeleteRemovesBothEntriesAndAnswersTrueForNone) {
    svtest::TempDir tmp("citydir");
    StoreModel(tmp, "m", "Berlin");
    StoreModel(tmp, "m", "Paris");
    const orv::CityDirectory dir(Q(tmp.sub("m")));
    EXPECT_TRUE(dir.deleteCity("Berlin"));
    EXPECT_FALSE(Exists(tmp.sub("m/Berlin.sqlite")));
    EXPECT_FALSE(Exists(tmp.sub("m/Berlin.files")));
    EXPECT_TRUE(Exists(tmp.sub("m/Paris.files/tiles/t.bin")));
    // Nothing to delete is success, in contrast to a refused name, which gives false.
    EXPECT_TRUE(dir.deleteCity("Nowhere"));
}

TEST(CityDirectoryTest, ReadOnlyDatabaseIsNotDeleted) {
    svtest::TempDir tmp("citydir");
    StoreModel(tmp, "m", "Berlin");
    // On POSIX the right to unlink comes from the folder and not from the file, so deleteCity has
    // to look at the file's own write permission. The check has to come before any removal, as the
    // side folder stays whole too.
    ASSERT_EQ(chmod(tmp.sub("m/Berlin.sqlite").c_str(), 0444), 0);
    EXPECT_FALSE(orv::CityDirectory(Q(tmp.sub("m"))).deleteCity("Berlin"));
    EXPECT_TRUE(Exists(tmp.sub("m/Berlin.sqlite")));
    EXPECT_TRUE(Exists(tmp.sub("m/Berlin.files/tiles/t.bin")));
    chmod(tmp.sub("m/Berlin.sqlite").c_str(), 0644);
}

// A name that leads out of the folder touches nothing: neither a neighbour model nor a
// folder outside, and a side folder that is a link is removed as a link.
TEST(CityDirectoryTest, RefusesNamesLeavingTheFolderAndNeverFollowsLinks) {
    svtest::TempDir tmp("citydir");
    StoreModel(tmp, "m", "Paris");
    tmp.write("outside.files/keep.txt", "keep");
    tmp.write("m/sub/inner.files/keep.txt", "keep");
    const orv::CityDirectory dir(Q(tmp.sub("m")));
    // Followed literally, "../outside" would reach outside.files beside the folder, "sub/../Paris"
    // the neighbour model and "sub/inner" the folder m/sub/inner.files.
    for (const char* name : {"../outside", "sub/../Paris", "sub/inner", "a:b"}) {
        EXPECT_FALSE(dir.deleteCity(name)) << name;
    }
    EXPECT_TRUE(Exists(tmp.sub("outside.files/keep.txt")));
    EXPECT_TRUE(Exists(tmp.sub("m/Paris.files/tiles/t.bin")));
    EXPECT_TRUE(Exists(tmp.sub("m/Paris.sqlite")));
    EXPECT_TRUE(Exists(tmp.sub("m/sub/inner.files/keep.txt")));

    tmp.write("m/Linked.sqlite", "db");
    fs::create_symlink(tmp.sub("outside.files"), tmp.sub("m/Linked.files"));
    EXPECT_TRUE(dir.deleteCity("Linked"));
    EXPECT_FALSE(Exists(tmp.sub("m/Linked.files")));
    EXPECT_TRUE(Exists(tmp.sub("outside.files/keep.txt")));
}

TEST(ColorConversionTest, PackedColoursAndNoColour) {
    QColor c;
    // In 0x40102030 the top byte 40 is alpha, then red 10, green 20, blue 30; the RGBA form of the
    // same colour is 0x10203040.
    orv::ColorConversion::ARGB2QColor(0x40102030u, c);
    EXPECT_EQ(c, QColor(0x10, 0x20, 0x30, 0x40));
    EXPECT_EQ(orv::ColorConversion::QColor2ARGB(QColor(0x10, 0x20, 0x30, 0x40)), 0x40102030u);
    orv::ColorConversion::RGBA2QColor(0x10203040u, c);
    EXPECT_EQ(c, QColor(0x10, 0x20, 0x30, 0x40));
    EXPECT_EQ(orv::ColorConversion::QColor2RGBA(QColor(0x10, 0x20, 0x30, 0x40)), 0x10203040u);
    EXPECT_EQ(orv::ColorConversion::QColor2ARGB(QColor()), 0u);
    EXPECT_EQ(orv::ColorConversion::QColor2RGBA(QColor()), 0u);
    QColor black;
    // The way back is not symmetric: no colour packs to 0, but 0 unpacks to a valid, fully
    // transparent black.
    orv::ColorConversion::ARGB2QColor(0, black);
    EXPECT_TRUE(black.isValid());
    EXPECT_EQ(black.alpha(), 0);

    orv::Color4B bytes(1, 2, 3, 4);
    orv::ColorConversion::QColor2Color4B(QColor(), bytes);
    EXPECT_EQ(bytes, orv::Color4B(0, 0, 0, 0));
    orv::ColorConversion::QColor2Color4B(QColor(0, 0, 0, 0), bytes);
    EXPECT_EQ(bytes, orv::Color4B(0, 0, 0, 0));
    orv::ColorConversion::QColor2Color4B(QColor(255, 255, 16, 112), bytes);
    EXPECT_EQ(bytes, orv::Color4B(255, 255, 16, 112));
    // Color4B differs from the packed forms: four zeros mean no colour and give an invalid QColor,
    // so a transparent black does not survive this round trip.
    orv::ColorConversion::Color4B2QColor(orv::Color4B(0, 0, 0, 0), c);
    EXPECT_FALSE(c.isValid());
    orv::ColorConversion::Color4B2QColor(orv::Color4B(9, 8, 7, 6), c);
    EXPECT_EQ(c, QColor(9, 8, 7, 6));
}

TEST(ColorConversionTest, ImagesKeepTheirChannelsBothWays) {
    // The same four bytes 10, 20, 30, 40 are read by declared format: as BGRA red is 30 and blue
    // 10, as RGBA red is 10 and blue 30.
    struct Case {
        orv::IImage::Format format;
        QRgb expected;
    } cases[] = {{orv::IImage::BGRA, qRgba(30, 20, 10, 40)},
                 {orv::IImage::RGBA, qRgba(10, 20, 30, 40)}};
    for (const Case& c : cases) {
        auto image = orv::ImageUtil::CreateImage(2, 1, c.format, 1);
        ASSERT_TRUE(image);
        const unsigned char bytes[8] = {10, 20, 30, 40, 1, 2, 3, 4};
        std::copy(bytes, bytes + 8, image->lineData(0, 0));
        const QImage q = orv::ColorConversion::ConvertToQImage(image);
        EXPECT_EQ(q.pixel(0, 0), c.expected) << c.format;
    }
    auto dxt = orv::ImageUtil::CreateImage(4, 4, orv::IImage::DXT1, 1);
    EXPECT_THROW(orv::ColorConversion::ConvertToQImage(dxt), orv::wexception);

    // The image declares RGBA, so byte 0 is red.
    QImage q(2, 2, QImage::Format_ARGB32);
    q.fill(qRgba(200, 100, 50, 255));
    q.setPixel(1, 1, qRgba(1, 2, 3, 4));
    const auto orvImage = orv::ColorConversion::ConvertToOrvImage(q);
    ASSERT_TRUE(orvImage);
    EXPECT_EQ(orvImage->format(), orv::IImage::RGBA);
    const unsigned char* row0 = orvImage->lineData(0, 0);
    EXPECT_EQ((std::vector<int>(row0, row0 + 4)), (std::vector<int>{200, 100, 50, 255}));
    // Pixel (1, 1) is the second pixel of the second row, so with four bytes each it starts at
    // byte 4. Its own value, unlike the fill, exposes swapped rows or columns.
    const unsigned char* row1 = orvImage->lineData(1, 0);
    EXPECT_EQ((std::vector<int>(row1 + 4, row1 + 8)), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(orv::ColorConversion::ConvertToQImage(orvImage), q);
}

TEST(FdoQtConversionsTest, DatesTypesAndValues) {
    const QDateTime t = orv::fdo2qtDateTime(FdoDateTime(2012, 5, 6, 7, 8, 12.3456f));
    EXPECT_EQ(t.date(), QDate(2012, 5, 6));
    // 12.3456 s becomes 12 s and 345 ms: the rest is cut off, not rounded to 346.
    EXPECT_EQ(t.time(), QTime(7, 8, 12, 345));
    const FdoDateTime midnight = orv::qt2fdoDate(QDate(2012, 5, 6));
    EXPECT_EQ(midnight, FdoDateTime(2012, 5, 6, 0, 0, 0.0f));
    EXPECT_EQ(orv::qt2fdoDateTime(QDateTime(QDate(2012, 5, 6), QTime(7, 8, 9, 500))),
              FdoDateTime(2012, 5, 6, 7, 8, 9.5f));

    // Column types map to a Qt type by number; 10 and -1, which have none, give Invalid.
    const std::pair<int, QVariant::Type> types[] = {
        {0, QVariant::Bool},   {1, QVariant::Int},      {2, QVariant::Date},
        {3, QVariant::Double}, {4, QVariant::Double},   {5, QVariant::Int},
        {6, QVariant::Int},    {7, QVariant::Int},      {8, QVariant::Double},
        {9, QVariant::String}, {10, QVariant::Invalid}, {-1, QVariant::Invalid}};
    for (const auto& entry : types)
        EXPECT_EQ(orv::fdo2qtType(entry.first), entry.second) << entry.first;

    // A date and an invalid variant have no data type of their own here and become a string value.
    struct DataCase {
        QVariant in;
        FdoDataType type;
    } data[] = {{QVariant(true), FdoDataType_Boolean},
                {QVariant(7), FdoDataType_Int32},
                {QVariant(qlonglong(1) << 40), FdoDataType_Int64},
                {QVariant(2.5), FdoDataType_Double},
                {QVariant(QDate(2012, 1, 2)), FdoDataType_String},
                {QVariant(), FdoDataType_String}};
    for (const DataCase& c : data) {
        FdoDataValue* value = orv::qt2fdoDataValue(c.in);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetDataType(), c.type) << c.in.typeName();
        // FDO values are reference counted, and the caller gives back the reference it was handed.
        value->Release();
    }

    EXPECT_EQ(orv::fdo2qtValue(fdo::Value(std::int64_t(1) << 40)), QVariant(qlonglong(1) << 40));
    EXPECT_EQ(orv::fdo2qtValue(fdo::Value(true)), QVariant(true));
    EXPECT_EQ(orv::fdo2qtValue(fdo::Value(1.5)), QVariant(1.5));
    EXPECT_EQ(orv::fdo2qtValue(fdo::Value(L"x")), QVariant(QString("x")));
    EXPECT_FALSE(orv::fdo2qtValue(fdo::Value()).isValid());

    EXPECT_EQ(orv::fdo2qtCellValue(fdo::Value(std::int64_t(5)), 5), QVariant(qlonglong(5)));
    // The column type steers the result: under type 2 the text is parsed as an ISO date-time,
    // under type 10 it yields nothing.
    EXPECT_EQ(orv::fdo2qtCellValue(fdo::Value(L"2012-05-06T07:08:09"), 2),
              QVariant(QDateTime(QDate(2012, 5, 6), QTime(7, 8, 9))));
    EXPECT_FALSE(orv::fdo2qtCellValue(fdo::Value(L"x"), 10).isValid());
}

} // namespace model_directory_conversions_test
