/*
 * Tests a city model from creation through property changes to reopening. Models are made through
 * an Installation, whose application builds RecordingModel objects, so the tests can see which
 * columns a change reports. Results are checked in several places: through the getters, in the
 * City record of the database, in the folders on disk and in the log. Tests that reopen a file
 * release the model first, since an open path would give back the object in memory.
 */
#include "ApiTestSupport.h"

#include "svcoreapi/Data/NewCityModelConfig.h"

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/files/File.h"
#include "svcore/text/wexception.h"
#include "svdata/City.h"
#include "svdata/SchemaInfo.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace core_city_model_test {

using namespace apitest;
using orv::api::CoreCityModel;
using orv::api::NewCityModelConfig;

namespace {

// The application returns the base type; the cast works because TestApplication creates
// RecordingModel objects. A refused creation gives null, which the cast passes on, so callers can
// test the result directly.
std::shared_ptr<RecordingModel> Create(Installation& inst, const std::string& file,
                                       const NewCityModelConfig& config) {
    return std::dynamic_pointer_cast<RecordingModel>(
        inst.app->newCityModel(config, inst.path(file).c_str(), nullptr));
}

NewCityModelConfig Named(const std::wstring& name) {
    NewCityModelConfig config;
    config.name = name;
    return config;
}

// Copies character by character, which is right for ASCII text only. That is enough for the paths
// and messages compared here.
std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

} // namespace

// Validation stops at the first bad character: "a:b?c" is reported for ":" and not for "?". Dots
// are allowed, so "../../etc" fails on its "/". Blanks are fine inside a name, but a name of
// blanks alone counts as empty.
TEST(CoreCityModelTest, NameValidation) {
    struct Case {
        const wchar_t* name;
        bool valid;
        const wchar_t* reason;
    } cases[] = {
        {L"Springfield", true, nullptr},
        {L"New Springfield", true, nullptr},
        {L"   ", false, L"model name is empty"},
        {L"", false, L"model name is empty"},
        {nullptr, false, L"model name is empty"},
        {L"a:b?c", false, L"model name contains an invalid character: \":\""},
        {L"x\"y", false, L"model name contains an invalid character: \"\"\""},
        {L"../../etc", false, L"model name contains an invalid character: \"/\""},
        {L"..\\up", false, L"model name contains an invalid character: \"\\\""},
        {L"a*b", false, L"model name contains an invalid character: \"*\""},
        {L"a<b>", false, L"model name contains an invalid character: \"<\""},
        {L"a|b", false, L"model name contains an invalid character: \"|\""},
    };
    for (const Case& c : cases) {
        Text reason;
        EXPECT_EQ(CoreCityModel::ValidateCityName(c.name, reason), c.valid)
            << (c.name ? Narrow(c.name) : "(null)");
        // The sink is called once with the reason for a bad name and not at all for a good one.
        EXPECT_EQ(reason.calls, c.valid ? 0 : 1);
        if (c.reason) {
            EXPECT_EQ(reason.value, c.reason);
        }
    }
}

TEST(CoreCityModelTest, CreateWritesFoldersStylesSkyAndCityRecord) {
    Installation inst;
    // A read-only style in the installation arrives writable in the model.
    const std::string style = inst.dir().sub("resources/styles/roads/asphalt.style");
    // Mode 0444 takes the write permission from everyone. A copy that kept the mode would fail the
    // S_IWUSR check further down.
    chmod(style.c_str(), 0444);
    NewCityModelConfig config = Named(L"Town");
    config.description = L"A small town";
    config.coordSys.clear();
    // Has to exist before the model is created, since the expected warnings are logged during
    // creation.
    LogCapture log;
    auto model = Create(inst, "town.sqlite", config);
    ASSERT_TRUE(model);

    // No template in the resources: both warnings, and the model is made all the same.
    const std::wstring templatePath =
        orv::File::ConcatPaths(inst.path("resources/"), orv::SchemaInfo::DefaultSchemaFileName);
    EXPECT_TRUE(log.contains("WARN Schema template file not found: " + Narrow(templatePath)));
    EXPECT_TRUE(log.contains("WARN Failed to copy schema info into model folder."));

    Text text;
    model->getCityUri(text);
    EXPECT_EQ(text.value, inst.path("town.sqlite"));
    model->getCityDataFolder(text);
    EXPECT_EQ(text.value, inst.path("town.files/"));
    model->getStylesDataFolder(text);
    EXPECT_EQ(text.value, inst.path("town.files/styles/"));
    model->getSkiesDataFolder(text);
    EXPECT_EQ(text.value, inst.path("town.files/skies/"));
    model->getResourceDataFolder(text);
    EXPECT_EQ(text.value, inst.path("resources/"));
    model->getAssetsDataFolder(text);
    EXPECT_EQ(text.value, inst.path("resources/assets/"));
    EXPECT_TRUE(orv::File::IsDir(inst.path("town.files/skies/")));
    const std::wstring copied = inst.path("town.files/styles/roads/asphalt.style");
    ASSERT_TRUE(orv::File::IsFile(copied));
    // A style file without an extension, directly in the styles folder, must be copied as well as
    // the one in a subfolder.
    EXPECT_TRUE(orv::File::IsFile(inst.path("town.files/styles/noext")));
    struct stat info {};
    ASSERT_EQ(stat(inst.dir().sub("town.files/styles/roads/asphalt.style").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IWUSR);

    // One city record holding the configuration, the default sky and no extent.
    orv::City city(model->Db());
    EXPECT_EQ(city.queryCount(nullptr), 1);
    EXPECT_TRUE(model->getName(text));
    EXPECT_EQ(text.value, L"Town");
    EXPECT_TRUE(model->getDescription(text));
    EXPECT_EQ(text.value, L"A small town");
    EXPECT_EQ(model->getSkyType(), orv::Box);
    EXPECT_TRUE(model->getSkyTextureFileName(text));
    EXPECT_EQ(text.value, L":/Resources/DefaultSky.dds");
    // The configuration set no extent, so there is no user extent and the box handed out is
    // invalid rather than a box of zeros.
    EXPECT_FALSE(model->hasUserExtent());
    EXPECT_FALSE(model->getExtent(true).isValid());
    // An empty coordinate-system text means LL84.
    auto cs = model->Db()->GetCoordinateSystem();
    ASSERT_TRUE(cs);
    EXPECT_TRUE(cs->IsSameAs(orv::SRSCoordSys::Create(L"LL84").get()));
    // Filling the record during creation doesn't go through the change hook.
    EXPECT_TRUE(model->properties.empty());
}

TEST(CoreCityModelTest, DefaultSkyIsACubeMapResource) {
    // The ":/" prefix reads from the resources built into the program, so this also shows that the
    // image was linked in.
    QFile sky(":/Resources/DefaultSky.dds");
    ASSERT_TRUE(sky.open(QIODevice::ReadOnly));
    const QByteArray bytes = sky.readAll();
    // The header takes 128 bytes. Stopping here if there are fewer keeps the reads below, the last
    // of which ends at byte 116, inside the buffer.
    ASSERT_GE(bytes.size(), 128);
    EXPECT_EQ(bytes.left(4), QByteArray("DDS "));
    // Copies the four bytes because the offset need not be aligned for a direct read. DDS stores
    // its numbers little-endian, so the value is right on a little-endian machine.
    auto word = [&](int offset) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.constData() + offset, 4);
        return v;
    };
    EXPECT_EQ(word(12), 64u);                // height
    EXPECT_EQ(word(16), 64u);                // width
    EXPECT_EQ(word(112) & 0xFE00u, 0xFE00u); // cube map with its six faces
    // Six faces of 64 by 64 pixels at four bytes each make 98304 bytes, 98432 with the header. The
    // exact match leaves no room for smaller mip levels.
    EXPECT_EQ(bytes.size(), 128 + 6 * 64 * 64 * 4);
}

// Each attempt uses its own file name, so no refusal can be caused by what an earlier one left.
// One log capture serves all three, as contains searches every line recorded so far.
TEST(CoreCityModelTest, CreateRefusals) {
    Installation inst;
    LogCapture log;
    EXPECT_FALSE(Create(inst, "bad.sqlite", Named(L"a/b")));
    EXPECT_TRUE(log.contains(
        "ERROR invalid model name: a/b: model name contains an invalid character: \"/\""));
    // The name is refused before a database file appears.
    EXPECT_FALSE(orv::File::Exists(inst.path("bad.sqlite")));

    NewCityModelConfig unknownCs = Named(L"X");
    unknownCs.coordSys = L"NO-SUCH-SYSTEM";
    EXPECT_FALSE(Create(inst, "cs.sqlite", unknownCs));
    EXPECT_TRUE(log.contains("ERROR initialization of model coord system failed: NO-SUCH-SYSTEM"));

    // Any existing file blocks creation, even one that is no model, and its content must stay as
    // it was.
    inst.dir().write("taken.sqlite", "not a model");
    EXPECT_FALSE(Create(inst, "taken.sqlite", Named(L"Taken")));
    EXPECT_TRUE(log.contains("ERROR Model database already exists at the given location: " +
                             inst.dir().sub("taken.sqlite")));
    EXPECT_EQ(svtest::ReadText(inst.dir().sub("taken.sqlite")), "not a model");
}

// Each setter call adds one column to model->properties, and the full list is compared at the end.
// Adding, removing or moving a setter call here means changing that list too.
TEST(CoreCityModelTest, PropertiesRoundTripAndReportTheirColumns) {
    Installation inst;
    NewCityModelConfig config = Named(L"Town");
    config.coordSys = L"UTM84-32N";
    config.extent = Box(500000, 5400000, 501000, 5401000);
    auto model = Create(inst, "town.sqlite", config);
    ASSERT_TRUE(model);
    // The extent given in the configuration counts as a user extent.
    EXPECT_TRUE(model->hasUserExtent());
    const auto extent = model->getExtent(true);
    EXPECT_DOUBLE_EQ(extent.minimum()[0], 500000);
    EXPECT_DOUBLE_EQ(extent.maximum()[1], 5401000);

    Text text;
    model->setName(L"Springfield");
    // Null removes the description, and the getter then returns false.
    model->setDescription(nullptr);
    EXPECT_TRUE(model->getName(text));
    EXPECT_EQ(text.value, L"Springfield");
    EXPECT_FALSE(model->getDescription(text));
    // A default-constructed box is the way to remove the user extent.
    model->setExtent(orv::BBox<2, double>());
    EXPECT_FALSE(model->hasUserExtent());

    EXPECT_FALSE(model->hasGenerationTime());
    EXPECT_EQ(model->getGenerationTime(), FdoDateTime());
    model->setGenerationTime(FdoDateTime(2021, 5, 4, 10, 30, 15.0f));
    EXPECT_TRUE(model->hasGenerationTime());
    EXPECT_EQ(model->getGenerationTime(), FdoDateTime(2021, 5, 4, 10, 30, 15.0f));
    // An hour of -1 means a date without a time of day. Such a value doesn't count as a generation
    // time and clears the one set before, but the column is still reported.
    model->setGenerationTime(FdoDateTime(2021, 5, 4, -1, 30, 0.0f));
    EXPECT_FALSE(model->hasGenerationTime());
    EXPECT_EQ(model->getGenerationTime(), FdoDateTime());

    EXPECT_EQ(model->getUnitSystem(), orv::Undefined);
    model->setUnitSystem(orv::Feet);
    EXPECT_EQ(model->getUnitSystem(), orv::Feet);

    model->setSkyType(orv::Phys);
    EXPECT_EQ(model->getSkyType(), orv::Phys);
    model->setSkyTextureFileName(nullptr);
    EXPECT_FALSE(model->getSkyTextureFileName(text));
    model->setMaxTileSize(2048.5);
    EXPECT_DOUBLE_EQ(model->getMaxTileSize(), 2048.5);

    // The user system: stored WKT when it makes a system, else the database's.
    const auto utm = model->Db()->GetCoordinateSystem();
    ASSERT_TRUE(utm);
    auto ll84 = orv::SRSCoordSys::Create(L"LL84");
    model->setUserCS(ll84);
    ASSERT_TRUE(model->getUserCS());
    EXPECT_TRUE(model->getUserCS()->IsSameAs(ll84.get()));
    {
        orv::City city(model->Db());
        city.setCoordSysWkt(L"not a coordinate system");
        ASSERT_EQ(city.update(nullptr), 1);
    }
    // Compares pointers: the fallback is the very object the database gave out, not merely an
    // equal system.
    EXPECT_EQ(model->getUserCS(), utm);
    model->setUserCS(nullptr);
    EXPECT_EQ(model->getUserCS(), utm);

    // Eleven setter calls give eleven entries. The generation time and the user system were each
    // set twice and so appear twice; neither the values from creation nor the direct City update
    // are in the list.
    const std::vector<std::wstring> expected = {
        orv::City::_Name,
        orv::City::_Description,
        orv::City::_Geometry,
        orv::City::_GenerateDateTime,
        orv::City::_GenerateDateTime,
        orv::City::_LengthUnit,
        orv::City::_SkyType,
        orv::City::_SkyTexture,
        orv::City::_MaxTileSize,
        orv::City::_CoordSysWkt,
        orv::City::_CoordSysWkt,
    };
    EXPECT_EQ(model->properties, expected);
}

// Getters throw when the city record is gone, while setName returns quietly. As it has no row to
// change, it must not report a column either.
TEST(CoreCityModelTest, EmptyCityTableFailsReadsAndWritesNothing) {
    Installation inst;
    auto model = Create(inst, "town.sqlite", Named(L"Town"));
    ASSERT_TRUE(model);
    {
        orv::City city(model->Db());
        ASSERT_EQ(city.remove(nullptr), 1);
    }
    Text text;
    // Written out as try and catch because the message is checked too; EXPECT_THROW alone would
    // cover just the type.
    try {
        model->getName(text);
        FAIL() << "no exception";
    } catch (const orv::wexception& e) {
        EXPECT_STREQ(e.message(), L"Could not access model item in database.");
    }
    EXPECT_THROW(model->getSkyType(), orv::wexception);
    EXPECT_THROW(model->hasUserExtent(), orv::wexception);
    model->setName(L"Nobody");
    EXPECT_TRUE(model->properties.empty());

    // Such a file no longer opens as a model.
    const std::wstring path = inst.path("town.sqlite");
    // Released first, so that openCityModel has to read the file instead of finding the model
    // already open.
    model.reset();
    EXPECT_FALSE(inst.app->openCityModel(path.c_str(), nullptr));
}

// Choosing another system to work in leaves the data where they are stored: a reopened model
// still reads its geometry in the system it was made in.
TEST(CoreCityModelTest, UserSystemDoesNotMoveTheStoredGeometry) {
    Installation inst;
    NewCityModelConfig config = Named(L"Town");
    config.coordSys = L"LL84";
    auto model = Create(inst, "town.sqlite", config);
    ASSERT_TRUE(model);
    model->setUserCS(orv::SRSCoordSys::Create(L"UTM84-33N"));
    // Closing the model makes the checks below depend on what was stored and not on values still
    // in memory.
    model.reset();

    auto reopened = inst.app->openCityModel(inst.path("town.sqlite").c_str(), nullptr);
    ASSERT_TRUE(reopened);
    const auto own = reopened->Db()->GetCoordinateSystem();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->GetCode(), L"LL84");
    // rfind with position 0 can match only at the very start, so this tests that the WKT begins
    // with GEOGCS[, as that of a geographic system does.
    EXPECT_EQ(own->GetWkt().rfind(L"GEOGCS[", 0), 0u) << Narrow(own->GetWkt());
    const auto user = reopened->getUserCS();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->GetCode(), L"UTM84-33N");
    EXPECT_NE(user->GetWkt().find(L"UTM zone 33N"), std::wstring::npos) << Narrow(user->GetWkt());
}

TEST(CoreCityModelTest, OpenChecksTheFolders) {
    Installation inst;
    // The returned pointer dies with this statement. The model is thus closed before its styles
    // folder is deleted, and the later open has to check the folders again.
    ASSERT_TRUE(Create(inst, "town.sqlite", Named(L"Town")));
    orv::File::DeleteFolder(inst.path("town.files/styles"), true);
    LogCapture log;
    EXPECT_FALSE(inst.app->openCityModel(inst.path("town.sqlite").c_str(), nullptr));
    EXPECT_TRUE(log.contains("ERROR styles data folder is not valid: " +
                             inst.dir().sub("town.files/styles/")));
}

// Of the three files added, sky.dds (1000 bytes) and .hidden.txt (30) have a dot in their names
// and count; nodot (500) doesn't. That gives the 1030.
TEST(CoreCityModelTest, BytesOnDiskCountsNamesWithADot) {
    Installation inst;
    auto model = Create(inst, "town.sqlite", Named(L"Town"));
    ASSERT_TRUE(model);
    // Taken as a baseline because the database and the copied styles already have a size that the
    // test doesn't fix.
    const std::int64_t before = model->bytesOnDisk();
    EXPECT_GE(before, orv::File::Size(inst.path("town.sqlite")));
    inst.dir().write("town.files/skies/sky.dds", std::string(1000, 'x'));
    inst.dir().write("town.files/skies/nodot", std::string(500, 'x'));
    inst.dir().write("town.files/.hidden.txt", std::string(30, 'x'));
    EXPECT_EQ(model->bytesOnDisk(), before + 1030);
}

} // namespace core_city_model_test
