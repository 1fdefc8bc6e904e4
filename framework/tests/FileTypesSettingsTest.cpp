// The file-type registry, the painters, the default class icons, the preferences table and the
// tile-set types of the class types.

#include <thread>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>
#include <unistd.h>

#include "FrameworkTestApp.h"
#include "svframework/NumericSetting.h"
#include "svframework/Utils/FileExtensionRegistry.h"
#include "svframework/Utils/PaintingWithQt.h"
#include "svframework/Utils/SchemaUtil.h"
#include "svframework/Utils/SettingUtil.h"
#include "svframework/Utils/TileSetTypeMapper.h"
#include "svgenerator/TileCacheUpdater.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"

namespace file_types_settings_test {

using orv::FileExtensionRegistry;
using F = orv::FileExtensionRegistry;

// Covers the three ways to ask for a filter: one type gives its titled filter, a set with a title
// is joined under that title, and a set without one gives a list. An empty title leaves just the
// parenthesised patterns, and an unregistered bit or an empty set gives an empty string rather
// than a filter with no patterns.
TEST(FileExtensionRegistryTest, NameFilters) {
    // The filter calls run while this table is being initialised; the loop below merely compares
    // finished strings.
    struct Case {
        QString filter;
        const char* expected;
    } cases[] = {
        {F::QtNameFilter(F::CSV), "Comma Separated Value Files (*.csv)"},
        {F::QtNameFilter(F::ALL), "All Files (*.*)"},
        {F::QtNameFilter(F::FileCats(F::CatImage), QStringLiteral("Image Files")),
         "Image Files (*.img *.jp2 *.jpg *.png *.tif)"},
        {F::QtNameFilter(F::FileExts(F::SHP), QString()), "(*.shp)"},
        {F::QtNameFilter(F::FileExts(F::FBX | F::TDS), QStringLiteral("Models")),
         "Models (*.fbx *.3ds)"},
        {F::QtNameFilter(F::FileExt(1u << 1)), ""},
        {F::QtNameFilter(F::FileExts(), QStringLiteral("None")), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.filter.toStdString(), c.expected);
    // The flags are or-ed together, so the order written here is lost and the expected order is
    // the registry's own.
    EXPECT_EQ(F::QtNameFilter(F::FileExts(F::JPG | F::CSV)),
              QStringList({"JPEG Files (*.jpg)", "Comma Separated Value Files (*.csv)"}));
    // Categories give one entry per category, not per extension: SQLite keeps *.db and *.sqlite
    // together in a single filter.
    EXPECT_EQ(F::QtNameFilter(F::FileCats(F::CatSQLite | F::CatLandXML)),
              QStringList({"SQLite Files (*.db *.sqlite)", "LandXML Files (*.xml)"}));
    EXPECT_EQ(F::ModelFilesFilter().toStdString(),
              "3D Model Files (*.fbx *.3ds *.obj *.dae *.dxf)");
}

TEST(FileExtensionRegistryTest, TypesOfFilesAndCategories) {
    // The suffix is matched without regard to case, so ROAD.SHP counts as SHP.
    EXPECT_EQ(F::Extension(QStringLiteral("/data/ROAD.SHP")), F::SHP);
    // No suffix, an unknown suffix and a null path share one answer, the zero value, so callers
    // cannot tell them apart.
    EXPECT_EQ(F::Extension(QStringLiteral("/data/README")), F::FileExt(0));
    EXPECT_EQ(F::Extension(QStringLiteral("a.xyz")), F::FileExt(0));
    EXPECT_EQ(F::Extension(QString()), F::FileExt(0));
    EXPECT_EQ(F::DisplayName(F::FileExt(1u << 1)).toStdString(), "Unkown File Extension");
    EXPECT_EQ(F::DisplayName(F::FileCat(1u)).toStdString(), "Unknown File Category");
    EXPECT_EQ(F::DisplayName(F::DT1).toStdString(), "Military elevation data");
    // These totals pin the registry's contents: registering or removing a type or category means
    // updating them, and possibly the 18 terrain surface extensions below.
    EXPECT_EQ(F::RegisteredFileExts().size(), 31);
    EXPECT_EQ(F::RegisteredFileCats().size(), 8);
    EXPECT_EQ(F::Extensions(F::FileCats(F::CatTexture)), F::Extensions(F::FileCats(F::CatImage)));
    // The second argument is put in front of the extensions. The list is compared in order, and
    // that order is not alphabetical: sid follows tif.
    EXPECT_EQ(F::ExtensionsAsText(F::FileCats(F::CatTerrainTexture), QStringLiteral(".")),
              QStringList({".doq", ".ecw", ".img", ".jp2", ".jpg", ".png", ".tif", ".sid"}));
    EXPECT_EQ(F::ExtensionsAsText(F::FileCats(F::CatTerrainSurface), QString()).size(), 18);
    EXPECT_TRUE(F::ExtensionsAsText(F::FileCats(), QString()).isEmpty());

    // Paths that do not exist or are folders count nothing.
    svtest::TempDir dir("svframework-types");
    dir.write("a.csv", "x");
    dir.write("b.PNG", "x");
    dir.mkdir("c.shp");
    const QStringList paths = {
        QString::fromStdString(dir.sub("a.csv")), QString::fromStdString(dir.sub("b.PNG")),
        QString::fromStdString(dir.sub("c.shp")), QString::fromStdString(dir.sub("missing.tif"))};
    // Of the four paths, a.csv gives CSV and b.PNG gives PNG; the folder c.shp and the absent
    // missing.tif set no bit, although their suffixes are registered.
    EXPECT_EQ(F::Extensions(paths), F::FileExts(F::CSV | F::PNG));
}

TEST(PaintingWithQtTest, NothingToPaintLeavesTheCellAlone) {
    fwtest::RunIsolated([] {
        fwtest::App();
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::green);
        // QImage shares its pixels until one copy is written to, so painting on the image detaches
        // it and this copy stays plain green.
        const QImage before = image;
        QStyleOptionViewItem option;
        // The cell covers the whole image, so a stray pixel anywhere shows in the comparison. Its
        // last column and row are 39, which puts the integer centre at (0 + 39) / 2 = 19.
        option.rect = QRect(0, 0, 40, 40);
        {
            // The inner scope ends the painter before the image is compared, so no painting is
            // still in progress on it.
            QPainter painter(&image);
            orv::PaintingWithQt::DrawColor(&painter, option, QColor(), true);
            orv::PaintingWithQt::DrawIcon(&painter, option, QStringLiteral("/no/such/image.png"));
        }
        EXPECT_EQ(image, before);
        {
            QPainter painter(&image);
            orv::PaintingWithQt::DrawColor(&painter, option, QColor(Qt::red), true);
        }
        // The swatch's inside, right of and below the centre (19, 19): red.
        EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::red));
        // The swatch leaves a margin, so the cell's corner keeps its background.
        EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::green));
    });
}

TEST(SchemaUtilTest, DefaultIcons) {
    EXPECT_EQ(orv::SchemaUtil::GetDefaultIconPath(208).toStdString(),
              ":/Icons/Common/building_32.png");
    EXPECT_EQ(orv::SchemaUtil::GetDefaultIconPath(207).toStdString(),
              ":Icons/Common/barrier1_32.png");
    // The capture has to exist before the lookup that logs. Type 300 has no icon of its own, so it
    // falls back to the generic picture and leaves one debug message.
    svtest::LogCapture log;
    EXPECT_EQ(orv::SchemaUtil::GetDefaultIconPath(300).toStdString(),
              ":/Icons/Common/FeatureClass.png");
    EXPECT_EQ(log.messages(log4cplus::DEBUG_LOG_LEVEL),
              std::vector<std::string>({"No icon defined for feature type 300"}));
}

// The nonzero results are single bits, and types 101 and 102 share 128. Types without a tile set,
// such as 100 and 300, give 0.
TEST(TileSetTypeMapperTest, ClassTypesToTileSetTypes) {
    const std::pair<int, int> table[] = {{101, 128},  {102, 128},  {104, 16384}, {201, 2},
                                         {202, 16},   {203, 32},   {204, 64},    {205, 4096},
                                         {206, 8192}, {207, 2048}, {208, 1},     {209, 512},
                                         {210, 1024}, {100, 0},    {300, 0}};
    for (const auto& row : table)
        EXPECT_EQ(orv::TileSetTypeMapper::GetTileSetType(orv::ClassType(row.first)), row.second)
            << row.first;
    // With a null first argument the lookup by class name answers 0, even for a name the schema
    // has.
    EXPECT_EQ(orv::TileSetTypeMapper::GetTileSetType(nullptr, L"Buildings"), 0);
}

// The steps build on one another: later checks rely on values that earlier ones stored, so their
// order matters.
TEST(SettingUtilTest, GeneratorThreadsAndViewOptions) {
    fwtest::RunIsolated([] {
        fwtest::TestApp& app = fwtest::App();
        fwtest::Env().writeIdentity(fwtest::kIdentity);
        EXPECT_TRUE(app.LoadSettings());
        // The machine's own count, read independently of the table.
        const long threads = sysconf(_SC_NPROCESSORS_ONLN);
        // The bounds belong to the numeric kind of setting, hence the cast; the assertion stops
        // the test before a null pointer is used.
        auto setting = std::dynamic_pointer_cast<orv::NumericSetting>(
            orv::SettingUtil::GetSetting("Generator", "Max generator threads"));
        ASSERT_TRUE(setting);
        EXPECT_EQ(setting->min(), 1);
        // With 8 processors the range is 1 to 16 and the default 8.
        EXPECT_EQ(setting->max(), 2 * threads);
        EXPECT_EQ(orv::SettingUtil::GetValue("Generator", "Max generator threads").toLongLong(),
                  threads);
        EXPECT_EQ(orv::SettingUtil::GetSettings().size(), 1);

        // Starting from 1 shows that applying the settings is what moves the count, except on a
        // machine with a single processor.
        orv::TileCacheUpdater::SetMaxGenerationThreadCount(1);
        orv::SettingUtil::ApplyGlobalSettings();
        EXPECT_EQ(orv::TileCacheUpdater::MaxGenerationThreadCount(), threads);

        // Absent entries: invalid value, the numbers left alone.
        EXPECT_FALSE(orv::SettingUtil::GetValue("Generator", "Nothing").isValid());
        EXPECT_FALSE(orv::SettingUtil::GetSetting("Nothing", "Max generator threads"));
        // Unusual start values make an untouched output recognisable, for both the 64-bit and the
        // 32-bit overload.
        std::int64_t wide = -5;
        std::int32_t narrow = -7;
        orv::SettingUtil::GetNormedNumericValue("Nothing", "x", wide);
        orv::SettingUtil::GetNormedNumericValue("Nothing", "x", narrow);
        EXPECT_EQ(wide, -5);
        EXPECT_EQ(narrow, -7);
        orv::SettingUtil::GetNormedNumericValue("Generator", "Max generator threads", narrow);
        EXPECT_EQ(narrow, threads);

        // Stored and loaded under "Generator/Max generator threads".
        QSettings* user = app.UserSettings();
        ASSERT_TRUE(user);
        // The stored 3 travels in two steps: deserialising carries it into the settings table,
        // applying carries it on to the tile updater.
        user->setValue("Generator/Max generator threads", 3);
        orv::SettingUtil::DeserializeSettings(*user);
        EXPECT_EQ(orv::SettingUtil::GetValue("Generator", "Max generator threads").toInt(), 3);
        orv::SettingUtil::ApplyGlobalSettings();
        EXPECT_EQ(orv::TileCacheUpdater::MaxGenerationThreadCount(), 3);
        // Now the other direction. The object fetched at the start is still the table's entry
        // after loading, so the 5 set through it is what gets written out.
        setting->setValue(5);
        orv::SettingUtil::SerializeSettings(*user);
        EXPECT_EQ(user->value("Generator/Max generator threads").toInt(), 5);

        // Nothing has been stored under "View/" in this test yet, so these are the defaults.
        orv::VisOptions options = orv::SettingUtil::GetVisOptions();
        EXPECT_EQ(options.lodQuality, 1.0);
        EXPECT_EQ(options.colorFilter, 0);
        EXPECT_EQ(options.fieldOfView, 45.0f);
        EXPECT_FALSE(options.showBackFaces);
        EXPECT_FALSE(options.wireframe);
        EXPECT_FALSE(options.lightFollowsCamera);
        EXPECT_EQ(options.ssaoQuality, 0);
        EXPECT_EQ(options.antiAliasing, 2);
        EXPECT_EQ(options.antiAliasingQuality, 0);
        user->setValue("View/ShowBackFaces", true);
        user->setValue("View/Antialiasing", 4);
        // The options are a plain copy, so they must be fetched again to pick up the two stored
        // values; antialiasing goes from 2 to 4.
        options = orv::SettingUtil::GetVisOptions();
        EXPECT_TRUE(options.showBackFaces);
        EXPECT_EQ(options.antiAliasing, 4);
    });
}

} // namespace file_types_settings_test
