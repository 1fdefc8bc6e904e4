// The bookmark reader on point files made by ogr2ogr, checked against literal values and
// cs2cs, and the camera path built from bookmarks, checked against Eigen's quaternions.
#include <cmath>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include "featuredb/DbPool.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/runtime/Progress.h"
#include "svcore/text/wexception.h"
#include "svframework/Widgets/FDO2Bookmarks/CreateSequenceFromBookmarks.h"
#include "svframework/Widgets/FDO2Bookmarks/FDO2Bookmarks.h"
#include "svnavui/Core/animation/StoryboardData.h"
#include "svtest/Cs2cs.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace fdo2_bookmarks_test {

using Orbitra::BookmarkInfo;
using orv::FDO2Bookmarks;

// A GeoJSON collection of the features turned into a data file by ogr2ogr.
bool MakeFile(const svtest::TempDir& dir, const std::string& file, const std::string& features,
              const std::vector<std::string>& extra = {}) {
    // The input takes the output's full name plus a suffix, as in "geo.shp.geojson", so runs going
    // on at the same time in one directory do not overwrite each other's input.
    const std::string json = dir.sub(file + ".geojson");
    if (!svtest::WriteText(json,
                           "{\"type\":\"FeatureCollection\",\"features\":[" + features + "]}"))
        return false;
    const auto endsWith = [&file](const std::string& suffix) {
        // The size test comes first because the subtraction below is unsigned and would wrap for a
        // name shorter than the suffix.
        return file.size() > suffix.size() &&
               file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    // The driver follows from the file name's ending; a name with neither ending is written as
    // GPKG.
    const char* format = endsWith(".shp")      ? "ESRI Shapefile"
                         : endsWith(".sqlite") ? "SQLite"
                                               : "GPKG";
    std::vector<std::string> args = {"ogr2ogr", "-q", "-f", format};
    // The extra options go in before the two paths, and ogr2ogr takes the destination first and
    // the source second.
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {dir.sub(file), json});
    // The exit code alone decides; the output file is not opened or checked here.
    return svtest::RunProcess(args).exitCode == 0;
}

std::string Feature(const std::string& geometry, const std::string& properties = "{}") {
    // Both arguments are pasted in as raw JSON, so a geometry of "null" makes a feature without
    // geometry, and strings inside the properties must arrive already quoted.
    return "{\"type\":\"Feature\",\"properties\":" + properties + ",\"geometry\":" + geometry + "}";
}

std::string Point(double x, double y) {
    char text[128];
    // Ten significant digits keep the coordinates used here exact in decimal, so 48.02 is written
    // as 48.02.
    std::snprintf(text, sizeof text, "{\"type\":\"Point\",\"coordinates\":[%.10g,%.10g]}", x, y);
    return text;
}

std::string Point(double x, double y, double z) {
    char text[160];
    std::snprintf(text, sizeof text, "{\"type\":\"Point\",\"coordinates\":[%.10g,%.10g,%.10g]}", x,
                  y, z);
    return text;
}

// Source and target in one system: positions are the file's, less the origin.
FDO2Bookmarks::Config SameSystem(const std::string& path) {
    FDO2Bookmarks::Config config;
    config.fileName = svtest::WidenUtf8(path);
    config.sourceCS = orv::SRSCoordSys::Create(L"UTM84-32N");
    // Both pointers refer to one system, so the expected positions can be worked out by
    // subtraction alone.
    config.targetCS = config.sourceCS;
    return config;
}

std::vector<std::wstring> Names(const std::vector<BookmarkInfo>& bookmarks) {
    std::vector<std::wstring> names;
    for (const BookmarkInfo& b : bookmarks)
        names.push_back(b.name);
    return names;
}

bool Logged(svtest::LogCapture& log, const std::string& message) {
    // The whole message has to match, and only entries at ERROR level are looked at.
    for (const svtest::LogEntry& e : log.at(log4cplus::ERROR_LOG_LEVEL))
        if (e.message == message)
            return true;
    return false;
}

// The point files of the reader's cases, made once, by ogr2ogr runs side by side.
class BookmarkReader : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<svtest::TempDir>("svbookmarks");
        const svtest::TempDir& dir = *s_dir;
        std::string geo;
        // The Z of 321 is there to be noticed: if it leaked into the height, the test with the
        // default settings would no longer get 90.
        for (const svtest::XY& p : kLonLat)
            geo += (geo.empty() ? "" : ",") + Feature(Point(p.x, p.y, 321.0));
        // With ORD as the order, the features come out as b (1), a (2), c (2): a and c tie and
        // keep their file order. The feature without geometry has ORD 0 and would come first if it
        // were counted.
        std::string attrs =
            Feature(Point(10, 20, 7),
                    R"({"NAME":"a","ORD":2,"SPD":36,"TILT":30,"ROT":-20,"WAIT":1.5})") +
            "," + Feature("null", R"({"NAME":"none","ORD":0,"SPD":1,"TILT":0,"ROT":0,"WAIT":0})") +
            "," +
            Feature(Point(30, 40, 8),
                    R"({"NAME":"b","ORD":1,"SPD":72,"TILT":0,"ROT":0,"WAIT":0})") +
            "," +
            Feature(Point(50, 60, 9), R"({"NAME":"c","ORD":2,"SPD":18,"TILT":0,"ROT":0,"WAIT":0})");
        std::string nulls;
        // A null order counts as 0.
        const char* orders[] = {"5", "null", "1", "0"};
        // X is the index in the file, so a test can tell from the position which feature it got.
        // The orders are 5, null, 1, 0 for X = 0, 1, 2, 3, and the name is null in all four.
        for (int i = 0; i < 4; ++i)
            nulls += (i ? "," : "") +
                     Feature(Point(i, 0), std::string("{\"NAME\":null,\"ORD\":") + orders[i] + "}");
        std::vector<std::future<bool>> made;
        const auto make = [&](std::string file, std::string features,
                              std::vector<std::string> extra) {
            // The strings are captured by copy because the task may still run after this lambda
            // has returned and its parameters are gone. The directory can be captured by
            // reference, since the tasks are waited for before this function ends.
            made.push_back(std::async(std::launch::async, [&dir, file, features, extra] {
                return MakeFile(dir, file, features, extra);
            }));
        };
        // The option -a_srs only labels the coordinates with a system and does not transform them,
        // so the file holds the longitudes and latitudes as given.
        make("geo.shp", geo, {"-a_srs", "EPSG:4326"});
        make("plain.shp", Feature(Point(1, 2)), {});
        make("lines.shp", Feature("{\"type\":\"LineString\",\"coordinates\":[[0,0],[10,10]]}"), {});
        // The first feature has three points and the second just one, which covers a multipoint
        // with points to drop and one without.
        make("multi.shp",
             Feature("{\"type\":\"MultiPoint\",\"coordinates\":[[5,6],[7,8],[9,10]]}") + "," +
                 Feature("{\"type\":\"MultiPoint\",\"coordinates\":[[15,16]]}"),
             {});
        make("attrs.shp", attrs, {});
        make("pts.shp", Feature(Point(1, 2), R"({"NAME":"a"})"), {});
        // SQLite output changes column names to lower case by default; LAUNDER=NO keeps NAME and
        // ORD as the expressions spell them.
        make("nulls.sqlite", nulls,
             {"-a_srs", "EPSG:32632", "-nln", "points", "-lco", "LAUNDER=NO"});
        // The call to get() stands on the left of && so that it runs for every future. With the
        // operands swapped, one failure would skip the remaining calls, though one failure is
        // enough to leave the flag false.
        for (std::future<bool>& m : made)
            s_made = m.get() && s_made;
        // GeoJSON without a stated system is read as WGS 84, so ogr2ogr writes a .prj even though
        // no -a_srs was given. Removing it leaves a shapefile without a system. This must come
        // after the loop above, when the file has been written.
        std::remove(dir.sub("plain.prj").c_str());
    }
    static void TearDownTestSuite() {
        // Pooled connections are closed before the directory object goes, while the files they
        // were opened on still exist.
        fdo::DbPool::CloseAllFreeConnections();
        s_dir.reset();
    }
    // A fatal failure in SetUp keeps the test body from running, so a failed ogr2ogr run shows up
    // under this message and not as a wrong bookmark count.
    void SetUp() override { ASSERT_TRUE(s_made) << "ogr2ogr could not make the files"; }
    void TearDown() override { fdo::DbPool::CloseAllFreeConnections(); }

    static std::string Path(const std::string& file) { return s_dir->sub(file); }

    // These points feed both the shapefile and the cs2cs call, so the index of a bookmark is also
    // the index of its reference value.
    static inline const std::vector<svtest::XY> kLonLat = {{9.0, 48.0}, {9.01, 48.02}, {8.5, 47.5}};
    static inline std::unique_ptr<svtest::TempDir> s_dir;
    static inline bool s_made = true;
};

TEST_F(BookmarkReader, PositionsMatchCs2csLessTheOriginWithTheDefaultSettings) {
    {
        const std::vector<svtest::XY>& lonLat = kLonLat;
        const std::vector<svtest::XY> utm =
            svtest::RunCs2cs("EPSG:4326", "EPSG:32632", lonLat, true, false);
        // Fatal on purpose, because the loop below indexes utm with the same i.
        ASSERT_EQ(utm.size(), lonLat.size());

        FDO2Bookmarks::Config config;
        config.fileName = svtest::WidenUtf8(Path("geo.shp"));
        // No source system is set, so it has to come from the file itself. The expressions are
        // left alone too, which makes the checks below a record of the default settings.
        config.targetCS = orv::SRSCoordSys::Create(L"UTM84-32N");
        // The origin is given in the target system: it is subtracted after the transformation, as
        // the expected values show.
        config.origin = orv::Vec<3, double>(500000.0, 5300000.0, 10.0);
        std::vector<BookmarkInfo> bookmarks;
        FDO2Bookmarks::LoadFile(bookmarks, config);
        ASSERT_EQ(bookmarks.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            // The tolerance is a millimetre, since UTM coordinates are in metres and two separate
            // transformations are compared.
            EXPECT_NEAR(bookmarks[i].position.x, utm[i].x - 500000.0, 1e-3);
            EXPECT_NEAR(bookmarks[i].position.y, utm[i].y - 5300000.0, 1e-3);
            // The point's own Z stays out unless asked for: 0 - 10 + 100.
            EXPECT_DOUBLE_EQ(bookmarks[i].position.z, 90.0);
            EXPECT_EQ(bookmarks[i].name, L"Unnamed Shot");
            EXPECT_DOUBLE_EQ(bookmarks[i].tilt, 45.0);
            EXPECT_DOUBLE_EQ(bookmarks[i].rotation, 0.0);
            EXPECT_DOUBLE_EQ(bookmarks[i].pause, 0.0);
            EXPECT_TRUE(bookmarks[i].useDuration);
            EXPECT_DOUBLE_EQ(bookmarks[i].speedOrDuration, 3.0);
        }
    }
}

TEST_F(BookmarkReader, MissingSystemsAndUnreadableFilesGiveNothingOrAnError) {
    {
        std::vector<BookmarkInfo> bookmarks;

        // Without a system of the file the positions would stay in file coordinates.
        FDO2Bookmarks::Config config;
        config.fileName = svtest::WidenUtf8(Path("plain.shp"));
        config.targetCS = orv::SRSCoordSys::Create(L"UTM84-32N");
        // A plain try block is used in place of EXPECT_THROW because the text of the message is
        // checked as well.
        try {
            FDO2Bookmarks::LoadFile(bookmarks, config);
            ADD_FAILURE() << "no error";
        } catch (const orv::wexception& e) {
            EXPECT_EQ(std::wstring(e.message()),
                      L"Error: The positions cannot be transformed from the coordinate system "
                      L"'(none)' to 'UTM84-32N'");
        }
        // Nor without the model's.
        config.sourceCS = orv::SRSCoordSys::Create(L"LL84");
        config.targetCS.reset();
        EXPECT_THROW(FDO2Bookmarks::LoadFile(bookmarks, config), orv::wexception);
        // One vector served both calls, so this covers both: neither left a bookmark behind before
        // throwing.
        EXPECT_TRUE(bookmarks.empty());

        // A file that does not open, or an "sdf" file (no provider here): nothing, no error.
        for (const std::string name : {"absent.shp", "points.sdf"}) {
            // This file exists but holds plain text, whereas absent.shp is never made, so the two
            // names fail for different reasons.
            s_dir->write("points.sdf", "not a file of features");
            FDO2Bookmarks::Config missing = SameSystem(Path(name));
            FDO2Bookmarks::LoadFile(bookmarks, missing);
            EXPECT_TRUE(bookmarks.empty()) << name;
        }
    }
}

TEST_F(BookmarkReader, OnlyPointsGiveBookmarksAndTheFirstPointOfAMultiPoint) {
    {
        std::vector<BookmarkInfo> bookmarks;
        // The capture starts before the first read, so the check below shows that lines are passed
        // over without an ERROR entry.
        svtest::LogCapture log;
        FDO2Bookmarks::LoadFile(bookmarks, SameSystem(Path("lines.shp")));
        EXPECT_TRUE(bookmarks.empty());
        EXPECT_TRUE(log.at(log4cplus::ERROR_LOG_LEVEL).empty());

        // The vector is still empty at this point, so the count of 2 belongs to this file alone:
        // one bookmark per multipoint, not one per point.
        FDO2Bookmarks::LoadFile(bookmarks, SameSystem(Path("multi.shp")));
        ASSERT_EQ(bookmarks.size(), 2u);
        EXPECT_DOUBLE_EQ(bookmarks[0].position.x, 5.0);
        EXPECT_DOUBLE_EQ(bookmarks[0].position.y, 6.0);
        EXPECT_DOUBLE_EQ(bookmarks[1].position.x, 15.0);
        EXPECT_DOUBLE_EQ(bookmarks[1].position.y, 16.0);
    }
}

// Attribute expressions, the order with ties in file order, a feature without geometry that
// takes no place in the order, the geometry's Z and the speed units.
TEST_F(BookmarkReader, ExpressionsOrderAndUnitsFollowTheSettings) {
    {
        FDO2Bookmarks::Config config = SameSystem(Path("attrs.shp"));
        config.nameExpression = L"NAME";
        config.orderExpression = L"ORD";
        config.tiltExpression = L"TILT";
        config.rotationExpression = L"ROT";
        config.pauseExpression = L"WAIT";
        // This replaces the default height of 100. For "a", with ORD 2, it gives 20, so its Z
        // becomes 7 - 3 + 20 = 24.
        config.heightExpression = L"ORD * 10";
        config.addGeometryZ = true;
        config.origin = orv::Vec<3, double>(1.0, 2.0, 3.0);
        config.useDuration = false;
        // The speeds are converted to metres per second, that is divided by 3.6: 36 becomes 10, 72
        // becomes 20 and 18 becomes 5.
        config.speedUnit = orv::KilometersPerHour;
        config.speedOrDurationExpression = L"SPD";
        std::vector<BookmarkInfo> bookmarks;
        FDO2Bookmarks::LoadFile(bookmarks, config);
        // Fatal, because the checks below pick bookmarks by index and rely on "a" being the
        // second.
        ASSERT_EQ(Names(bookmarks), (std::vector<std::wstring>{L"b", L"a", L"c"}));
        EXPECT_DOUBLE_EQ(bookmarks[1].position.x, 9.0);
        EXPECT_DOUBLE_EQ(bookmarks[1].position.y, 18.0);
        EXPECT_DOUBLE_EQ(bookmarks[1].position.z, 7.0 - 3.0 + 20.0);
        EXPECT_DOUBLE_EQ(bookmarks[1].tilt, 30.0);
        EXPECT_DOUBLE_EQ(bookmarks[1].rotation, -20.0);
        EXPECT_DOUBLE_EQ(bookmarks[1].pause, 1.5);
        EXPECT_FALSE(bookmarks[1].useDuration);
        EXPECT_DOUBLE_EQ(bookmarks[1].speedOrDuration, 10.0);
        EXPECT_DOUBLE_EQ(bookmarks[0].speedOrDuration, 20.0);
        EXPECT_DOUBLE_EQ(bookmarks[2].speedOrDuration, 5.0);

        // Durations stay as given; an empty height adds nothing; no order keeps file order.
        config.useDuration = true;
        config.heightExpression.clear();
        config.orderExpression.clear();
        config.addGeometryZ = false;
        bookmarks.clear();
        // A fresh capture limits the check at the end to this second read, in which the cleared
        // expressions must not be reported as errors.
        svtest::LogCapture log;
        FDO2Bookmarks::LoadFile(bookmarks, config);
        ASSERT_EQ(Names(bookmarks), (std::vector<std::wstring>{L"a", L"b", L"c"}));
        EXPECT_TRUE(bookmarks[0].useDuration);
        EXPECT_DOUBLE_EQ(bookmarks[0].speedOrDuration, 36.0);
        // Neither the point's Z nor a height is added here, which leaves 0 - 3.
        EXPECT_DOUBLE_EQ(bookmarks[0].position.z, -3.0);
        EXPECT_TRUE(log.at(log4cplus::ERROR_LOG_LEVEL).empty());
    }
}

TEST_F(BookmarkReader, AnExpressionThatDoesNotParseThrowsBeforeAnyFeature) {
    {
        struct Case {
            // A pointer to member lets one loop put the text into a different setting for each
            // case.
            std::wstring FDO2Bookmarks::Config::*field;
            const wchar_t* text;
        };
        // Two bare words are no expression: the old default name does not parse.
        const Case cases[] = {{&FDO2Bookmarks::Config::nameExpression, L"Unnamed Shot"},
                              {&FDO2Bookmarks::Config::orderExpression, L"NAME +"},
                              {&FDO2Bookmarks::Config::heightExpression, L"(1"},
                              {&FDO2Bookmarks::Config::speedOrDurationExpression, L"3 3"}};
        for (const Case& c : cases) {
            // Each case starts from a new configuration, so just one expression is broken at a
            // time.
            FDO2Bookmarks::Config config = SameSystem(Path("pts.shp"));
            config.*c.field = c.text;
            std::vector<BookmarkInfo> bookmarks;
            try {
                FDO2Bookmarks::LoadFile(bookmarks, config);
                ADD_FAILURE() << "no error for case " << (&c - cases);
            } catch (const orv::wexception& e) {
                // Only the start of the message is compared, up to and including the expression;
                // what the parser adds after it is left open.
                const std::wstring head =
                    std::wstring(L"Error: Failed to parse expression\nExpression: ") + c.text;
                EXPECT_EQ(std::wstring(e.message()).substr(0, head.size()), head);
            }
            EXPECT_TRUE(bookmarks.empty());
        }
    }
}

// Interrupts the read's progress node (the child of the given node) at the n-th ERROR line.
class InterruptAt : public log4cplus::Appender {
public:
    // The node is held by reference and must outlive the appender's time on the logger.
    InterruptAt(orv::Progress& parent, int n) : m_parent(parent), m_n(n) {}
    // log4cplus expects this call in the destructor of the derived class: it calls the virtual
    // close(), which can no longer be reached from the base destructor.
    ~InterruptAt() override { destructorImpl(); }
    void close() override {}

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
        // The level is tested first, so lines of other levels are not counted. Equality makes the
        // interrupt fire once, at the n-th line, and not again at later ones.
        if (event.getLogLevel() == log4cplus::ERROR_LOG_LEVEL && ++m_seen == m_n)
            for (orv::Progress* child : m_parent.children())
                child->interrupt();
    }

private:
    orv::Progress& m_parent;
    int m_n;
    int m_seen = 0;
};

TEST_F(BookmarkReader, NullNamesAndAnInterruptedReadKeepWhatWasReadInOrder) {
    {
        FDO2Bookmarks::Config config = SameSystem(Path("nulls.sqlite"));
        config.nameExpression = L"NAME";
        config.orderExpression = L"ORD";

        svtest::LogCapture log;
        // The parent is declared before the appender that refers to it, and is therefore destroyed
        // after it.
        orv::Progress parent(L"test", 1, orv::Progress::AllowCancel, true);
        log4cplus::SharedAppenderPtr stop(new InterruptAt(parent, 2));
        orv::Log::getORVLogger().addAppender(stop);
        std::vector<BookmarkInfo> bookmarks;
        FDO2Bookmarks::LoadFile(bookmarks, config);
        // The appender comes off right after the read, so the logger does not keep one that refers
        // to a local node.
        orv::Log::getORVLogger().removeAppender(stop);
        // Two of the four features were read before the stop. They had orders 5 and null, so the
        // sort, which still takes place, puts X = 1 ahead of X = 0.
        ASSERT_EQ(bookmarks.size(), 2u);
        EXPECT_DOUBLE_EQ(bookmarks[0].position.x, 1.0);
        EXPECT_DOUBLE_EQ(bookmarks[1].position.x, 0.0);
        // A null name gives an empty string, not the default "Unnamed Shot", and leaves an ERROR
        // entry.
        EXPECT_EQ(bookmarks[0].name, L"");
        EXPECT_TRUE(Logged(log, "Failed to evaluate Shot Name."));
    }
}

// ---- camera path ----

BookmarkInfo Mark(double x, double y, double z, double tilt = 0.0, double rotation = 0.0) {
    // Fields not set here keep the defaults of BookmarkInfo; the path tests change them where they
    // matter.
    BookmarkInfo b;
    b.position = Orbitra::Vector3(x, y, z);
    b.tilt = tilt;
    b.rotation = rotation;
    return b;
}

// The view direction Eigen gives: the horizontal vector turned by the conjugates of the tilt
// and rotation quaternions.
Eigen::Vector3d Expected(double dx, double dy, double tilt, double rotation) {
    const double toRadians = M_PI / 180.0;
    Eigen::Vector3d v(dx, dy, 0.0);
    // For a view along +X this axis is -Y. Turning by the conjugate about it is a turn about +Y,
    // so a positive tilt looks down: 45 degrees takes (1, 0, 0) to about (0.707, 0, -0.707).
    const Eigen::Vector3d side = v.cross(Eigen::Vector3d::UnitZ()).normalized();
    const Eigen::Quaterniond t(Eigen::AngleAxisd(tilt * toRadians, side));
    const Eigen::Quaterniond r(Eigen::AngleAxisd(rotation * toRadians, Eigen::Vector3d::UnitZ()));
    // Tilt is applied first, about the side axis of the unturned view, and the rotation about the
    // vertical second. The conjugate makes a positive rotation clockwise seen from above. Both
    // keep the length of the vector.
    return r.conjugate() * (t.conjugate() * v);
}

void ExpectLook(const Orbitra::ShotData* shot, const Eigen::Vector3d& direction) {
    const Orbitra::CameraParameters& c = shot->camera;
    // The difference is not normalized, so the distance from eye to center is checked along with
    // the direction.
    EXPECT_NEAR(c.center.x - c.eye.x, direction.x(), 1e-9);
    EXPECT_NEAR(c.center.y - c.eye.y, direction.y(), 1e-9);
    EXPECT_NEAR(c.center.z - c.eye.z, direction.z(), 1e-9);
}

TEST(BookmarkPath, FewerThanTwoBookmarksGiveNoSequence) {
    EXPECT_EQ(Orbitra::CreateSequenceFromBookmarks({}, L"x", {}), nullptr);
    // A single bookmark has no neighbour to look toward, so it gives a null pointer just as the
    // empty list does.
    EXPECT_EQ(Orbitra::CreateSequenceFromBookmarks({Mark(0, 0, 0)}, L"x", {}), nullptr);
}

TEST(BookmarkPath, ShotsLookTowardTheirNeighbourTiltedAndTurned) {
    // The angle and projection must reach both shots, whereas the eye of (9, 9, 9) is a decoy that
    // the bookmarks' positions must replace.
    Orbitra::CameraParameters camera;
    camera.leftAngle = 31.0;
    camera.projection = 1;
    camera.eye = Orbitra::Vector3(9, 9, 9);
    std::vector<BookmarkInfo> marks = {Mark(0, 0, 10, 45.0), Mark(100, 0, 10, 45.0)};
    marks[0].name = L"first";
    marks[0].pause = 2.0;
    marks[0].speedOrDuration = 4.0;
    marks[1].useDuration = false;
    marks[1].speedOrDuration = 12.5;
    // The function returns a raw pointer that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<Orbitra::Sequence> sequence(
        Orbitra::CreateSequenceFromBookmarks(marks, L"Tour", camera));
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->name, L"Tour");
    EXPECT_EQ(sequence->type, 1);
    ASSERT_EQ(sequence->ShotCount(), 2u);
    const Orbitra::ShotData* first = sequence->ShotAt(0);
    const Orbitra::ShotData* second = sequence->ShotAt(1);
    // (0, 0, 10) plus 100 along (cos 45, 0, -sin 45).
    EXPECT_NEAR(first->camera.center.x, 70.710678118654755, 1e-9);
    EXPECT_NEAR(first->camera.center.y, 0.0, 1e-9);
    EXPECT_NEAR(first->camera.center.z, -60.710678118654755, 1e-9);
    ExpectLook(second, Expected(100, 0, 45, 0)); // the last looks on along the path
    for (const Orbitra::ShotData* shot : {first, second}) {
        EXPECT_EQ(shot->type, 11);
        EXPECT_EQ(shot->viewTransition, 0);
        // The up vector stays vertical even though both shots are tilted by 45 degrees.
        EXPECT_EQ(shot->camera.up, Orbitra::Vector3(0, 0, 1));
        EXPECT_EQ(shot->camera.pivot, shot->camera.center);
        EXPECT_DOUBLE_EQ(shot->camera.leftAngle, 31.0);
        EXPECT_EQ(shot->camera.projection, 1);
    }
    EXPECT_EQ(first->camera.eye, Orbitra::Vector3(0, 0, 10));
    EXPECT_EQ(first->name, L"first");
    EXPECT_EQ(first->transitionType, 0);
    EXPECT_EQ(second->transitionType, 2);
    EXPECT_DOUBLE_EQ(first->waitingTime, 2.0);
    // The first mark keeps the default useDuration, so its value lands in duration with
    // speedControl 1. The second turns it off, and its value lands in speed with speedControl 2.
    EXPECT_EQ(first->speedControl, 1);
    EXPECT_DOUBLE_EQ(first->duration, 4.0);
    EXPECT_EQ(second->speedControl, 2);
    EXPECT_DOUBLE_EQ(second->speed, 12.5);
}

TEST(BookmarkPath, DirectionsMatchEigenAcrossTiltsRotationsAndCoincidentPoints) {
    struct Case {
        const char* what;
        std::vector<BookmarkInfo> marks;
        // One expected vector per bookmark, with its length: the horizontal distance to the
        // neighbour used.
        std::vector<Eigen::Vector3d> looks;
    };
    // Coincidence is judged horizontally: points 0.000005 apart count as one, whatever their Z. In
    // the third case the first mark skips its successor and takes the last mark, (0, 20), not the
    // nearer (10, 0). In the first case the second mark looks along (5, 0, 0), so a shot's
    // rotation is not passed on to the next. The fourth case has no usable pair at all, and its
    // tilt of 90 turns the fallback +X straight down.
    const Case cases[] = {
        {"rotation 90 turns +X to -Y",
         {Mark(0, 0, 0, 0, 90), Mark(5, 0, 0)},
         {Eigen::Vector3d(0, -5, 0), Eigen::Vector3d(5, 0, 0)}},
        {"tilt and rotation together",
         {Mark(0, 0, 0, 30, -60), Mark(3, 4, 50, 10, 200)},
         {Expected(3, 4, 30, -60), Expected(3, 4, 10, 200)}},
        {"first two coincide: the last usable later one",
         {Mark(0, 0, 0), Mark(0.000005, 0, 9), Mark(10, 0, 0), Mark(0, 20, 0)},
         {Eigen::Vector3d(0, 20, 0), Eigen::Vector3d(10 - 0.000005, 0, 0),
          Eigen::Vector3d(-10, 20, 0), Eigen::Vector3d(-10, 20, 0)}},
        {"all coincide: +X with length 1",
         {Mark(7, 7, 0, 90), Mark(7, 7, 100), Mark(7.000005, 7, -5)},
         {Expected(1, 0, 90, 0), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(1, 0, 0)}},
        {"a bookmark on its successor keeps the earlier direction",
         {Mark(0, 0, 0), Mark(0, 10, 0), Mark(0, 10, 30), Mark(5, 10, 0)},
         {Eigen::Vector3d(0, 10, 0), Eigen::Vector3d(0, 10, 0), Eigen::Vector3d(5, 0, 0),
          Eigen::Vector3d(5, 0, 0)}},
    };
    for (const Case& c : cases) {
        // The case name and, further in, the shot index are added to any failure message, since
        // ExpectLook would otherwise report only its own lines.
        SCOPED_TRACE(c.what);
        std::unique_ptr<Orbitra::Sequence> sequence(
            Orbitra::CreateSequenceFromBookmarks(c.marks, L"s", {}));
        ASSERT_TRUE(sequence);
        // Fatal, because looks and marks are both indexed by shot number below.
        ASSERT_EQ(sequence->ShotCount(), c.looks.size());
        for (unsigned i = 0; i < sequence->ShotCount(); ++i) {
            SCOPED_TRACE(i);
            ExpectLook(sequence->ShotAt(i), c.looks[i]);
            // The eye must equal the bookmark's position exactly, Z included, even where the
            // direction came from a fallback.
            EXPECT_EQ(sequence->ShotAt(i)->camera.eye, c.marks[i].position);
        }
    }
}

} // namespace fdo2_bookmarks_test
