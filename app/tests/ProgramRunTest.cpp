// The program itself, run as a child in a sandbox of its own (home, settings and data folders),
// mostly headless: exit codes, the log, the prompts and the script global "mainwindow".

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "svtest/Process.h"
#include "svtest/SqliteRows.h"
#include "svtest/TempDir.h"

namespace program_run_test {

const std::string kBin = SV_BIN_DIR;

struct ProgramResult {
    svtest::ProcessResult result;
    std::string log; // the log file's text
};

// The program (or a copy of it in a program folder of the test's own) run in a fresh home.
ProgramResult RunProgram(const std::vector<std::string>& args, std::vector<std::string> env,
                         const std::string& program = kBin + "/stratavo",
                         bool stderrToOut = false) {
    svtest::TempDir home("stratavo-home");
    env.insert(env.end(),
               {"HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.sub(".config"),
                "XDG_DATA_HOME=" + home.sub("data"), "XDG_CACHE_HOME=" + home.sub("cache"),
                "QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"});
    // The usage-data question is answered already, as after a first run: an offscreen run
    // without the headless mode would wait on its box.
    home.write("data/Stratavo/Stratavo 2012/logs/usage-data-consent", "no\n");
    // A run that hangs is ended rather than waited for.
    std::vector<std::string> argv{"timeout", "-s", "KILL", "120", program};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramResult run;
    svtest::ProcessOptions options = svtest::ProcessOptions().Env(env);
    run.result =
        svtest::RunProcess(argv, stderrToOut ? options.StderrToOut() : options.QuietStderr());
    run.log = svtest::ReadText(home.sub("data/Stratavo/Stratavo 2012/logs/Stratavo.log"));
    return run;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A program folder of its own: a copy of the program with the given files of the real one.
std::string ProgramFolder(const svtest::TempDir& dir, const std::vector<std::string>& files) {
    namespace fs = std::filesystem;
    const std::string folder = dir.sub("program");
    fs::create_directories(folder);
    fs::copy_file(kBin + "/stratavo", folder + "/stratavo");
    for (const std::string& name : files)
        fs::copy(kBin + "/" + name, folder + "/" + name, fs::copy_options::recursive);
    return folder + "/stratavo";
}

// One headless run with the entries of the command-line table: what comes before the first
// "-script" is ignored, a ".js" entry runs the file with "args" (empty pieces in the middle
// kept), an entry whose word ends in ".JS" is script text, and the first entry that throws
// ends the run with 3 and skips the rest.
// Under the sanitizers the run (application, script engines, start page) also ends without a
// leak report even with none of the outside libraries' leaks suppressed: a report, suppressed
// or not, costs every sanitized run the symbolizer and a second scan of the heap at its exit.
TEST(ProgramRun, HeadlessRunsTheEntriesAndStopsAtTheFirstError) {
    svtest::TempDir dir("stratavo-scripts");
    dir.write("show.js", "print('args=' + JSON.stringify(args));\n");
    const ProgramResult run = RunProgram(
        {"print(99)", "-script", "print(1)", "-script",
         "print(typeof mainwindow + ' ' + typeof mainwindow.toolBarLeftMainWindow)", "-script",
         dir.sub("show.js"), "a  b", "-script", "x.JS", "-script", "print('after')"},
        {"STRATAVO_HEADLESS=1", "STRATAVO_TIMEOUT=120", "LSAN_OPTIONS=print_suppressions=0"},
        kBin + "/stratavo", true);
    EXPECT_FALSE(Has(run.result.out, "LeakSanitizer")) << run.result.out;
    EXPECT_EQ(run.result.exitCode, 3) << run.result.out;
    EXPECT_TRUE(Has(run.log, "INFO  JavaScript output: 1\n")) << run.log;
    EXPECT_TRUE(Has(run.log, "JavaScript output: object object")) << run.log;
    EXPECT_TRUE(Has(run.log, "JavaScript output: args=[\"a\",\"\",\"b\"]")) << run.log;
    EXPECT_TRUE(Has(run.log, "ERROR JavaScript error: line: 1 : ReferenceError")) << run.log;
    EXPECT_FALSE(Has(run.log, "JavaScript output: after")) << run.log;
    EXPECT_FALSE(Has(run.log, "JavaScript output: 99")) << run.log;
    // The console gets the same lines.
    EXPECT_TRUE(Has(run.result.out, "JavaScript output: 1")) << run.result.out;
}

// All entries ran: 0. Prompts are answered from the file by title and logged; a last
// "-script" is an empty entry, skipped; the window's picture is written at the end.
TEST(ProgramRun, HeadlessSuccessAnswersPromptsAndTakesTheWindowShot) {
    svtest::TempDir dir("stratavo-prompts");
    dir.write("answers.json", "{\"Asked\": [\"Yes\"]}");
    const std::string shot = dir.sub("window.png");
    const ProgramResult run =
        RunProgram({"-script", "print('answer=' + ui.Question('Asked', 'Go on?'))", "-script",
                    "print('again=' + ui.Question('Asked', 'Again?'))", "-script",
                    "print(ui.GetOpenFileName('Pick'))", "-script"},
                   {"STRATAVO_HEADLESS=1", "STRATAVO_TIMEOUT=120",
                    "STRATAVO_PROMPTS=" + dir.sub("answers.json"), "STRATAVO_WINDOW_SHOT=" + shot});
    EXPECT_EQ(run.result.exitCode, 0) << run.result.out;
    // "Yes" (0x4000) for the first question; the answers are used up for the second, which is
    // cancelled (0x400000), as is the file chooser, which has none.
    EXPECT_TRUE(Has(run.log, "PROMPT: message \"Asked\": Go on? -> Yes\n")) << run.log;
    EXPECT_TRUE(Has(run.log, "JavaScript output: answer=16384\n")) << run.log;
    EXPECT_TRUE(Has(run.log, "PROMPT: message \"Asked\": Again? -> Cancel\n")) << run.log;
    EXPECT_TRUE(Has(run.log, "JavaScript output: again=4194304\n")) << run.log;
    EXPECT_TRUE(Has(run.log, "PROMPT: open-file \"Pick\" -> cancelled")) << run.log;
    EXPECT_TRUE(std::filesystem::is_regular_file(shot));
    EXPECT_GT(std::filesystem::file_size(shot), 1000u);
}

// A normal headless start on a fresh home, from the program's own folder and with a private
// runtime folder (as `./stratavo.sh run` gives it): nothing to warn about, so neither the
// console (output and error) nor the log holds a WARN or ERROR line, nor the offscreen
// platform's notes on the window-system calls it cannot carry out.
TEST(ProgramRun, ANormalHeadlessStartIsQuiet) {
    svtest::TempDir runtime("stratavo-runtime");
    const ProgramResult run = RunProgram(
        {"-script", "print('started')"},
        {"STRATAVO_HEADLESS=1", "STRATAVO_TIMEOUT=120", "XDG_RUNTIME_DIR=" + runtime.path()},
        kBin + "/stratavo", true);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.out;
    EXPECT_TRUE(Has(run.log, "JavaScript output: started")) << run.log;
    for (const char* loud : {"WARN ", "ERROR ", "This plugin does not support", "QStandardPaths"}) {
        EXPECT_FALSE(Has(run.result.out, loud)) << loud << " on the console:\n" << run.result.out;
        EXPECT_FALSE(Has(run.log, loud)) << loud << " in the log:\n" << run.log;
    }
}

// Without the headless mode no script sees the main window; the script ends the program.
TEST(ProgramRun, OffscreenRunHasNoMainWindowGlobal) {
    const ProgramResult run = RunProgram({"-script", "print(typeof mainwindow); app.Exit()"}, {});
    EXPECT_EQ(run.result.exitCode, 0) << run.result.out;
    EXPECT_TRUE(Has(run.log, "JavaScript output: undefined")) << run.log;
}

// A run that takes longer than STRATAVO_TIMEOUT seconds is ended by the watchdog with 4.
TEST(ProgramRun, WatchdogEndsAHangingRunWith4) {
    const ProgramResult run =
        RunProgram({"-script", "while (true) {}", "-script", "print('after')"},
                   {"STRATAVO_HEADLESS=1", "STRATAVO_TIMEOUT=1"});
    EXPECT_EQ(run.result.exitCode, 4) << run.result.out;
    EXPECT_FALSE(Has(run.log, "JavaScript output: after")) << run.log;
}

// No identity file beside the program: the settings cannot be loaded, the box says so
// (answered and recorded by the headless prompts) and the program ends with 255.
TEST(ProgramRun, MissingIdentityEndsWith255) {
    svtest::TempDir dir("stratavo-noidentity");
    const std::string program = ProgramFolder(dir, {"log4cplus_release.properties"});
    const ProgramResult run = RunProgram({"-script", "print(1)"}, {"STRATAVO_HEADLESS=1"}, program);
    EXPECT_EQ(run.result.exitCode, 255) << run.result.out;
    EXPECT_TRUE(Has(run.log, "PROMPT: message \"Initialization Error\": The application settings "
                             "could not be loaded."))
        << run.log;
    EXPECT_FALSE(Has(run.log, "JavaScript output")) << run.log;
}

// No logging configuration: a normal start that writes no log at all.
TEST(ProgramRun, MissingLoggingConfigurationStartsWithoutALog) {
    svtest::TempDir dir("stratavo-nolog");
    const std::string program = ProgramFolder(dir, {"identity.ini"});
    const ProgramResult run = RunProgram({"-script", "print(1)"}, {"STRATAVO_HEADLESS=1"}, program);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.out;
    EXPECT_EQ(run.log, "");
    EXPECT_FALSE(Has(run.result.out, "Logging engine initialized")) << run.result.out;
    EXPECT_FALSE(Has(run.result.out, "JavaScript output")) << run.result.out;
}

// The bounding boxes (id, minx, miny, maxx, maxy) of a class's geometries, from its R*Tree.
std::vector<std::vector<double>> Boxes(const std::string& file, const std::string& table,
                                       const std::string& where = "1") {
    std::string tree;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const std::string sql = "SELECT name FROM sqlite_master WHERE name LIKE '" + table +
                                "__Geometry_rtree_%' AND sql LIKE 'CREATE VIRTUAL%'";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            tree = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    if (tree.empty())
        return {};
    return svtest::SqliteRows(file, "SELECT id, minx, miny, maxx, maxy FROM \"" + tree +
                                        "\" WHERE " + where + " ORDER BY id");
}

// What a pixel of the sample city's picture shows, by its colour: the sun is low and the sky
// dark, so the classes go by the balance of the channels more than by brightness. Roofs and
// walls are red, white or grey, never green or blue.
enum class Looks { Sky, Water, Ground, Built };

// The sample city's sky, the program's default one (coreapi/resources/MakeDefaultSky.cpp), as a
// view tilted down sees it: below the horizon its haze (190, 215, 235) thickens into its ground
// (120, 115, 105), which a view from above sees. A pixel is sky when it is that ground, or when
// it lies on the pale part of that line of colours, the part above the town's far edge (the
// town's darker greys lie near the line's dark end).
bool OnTheDefaultSky(QRgb pixel) {
    const double ground[3] = {120, 115, 105}, haze[3] = {190, 215, 235};
    const double p[3] = {double(qRed(pixel)), double(qGreen(pixel)), double(qBlue(pixel))};
    double along = 0, length = 0;
    for (int i = 0; i < 3; ++i) {
        along += (p[i] - ground[i]) * (haze[i] - ground[i]);
        length += (haze[i] - ground[i]) * (haze[i] - ground[i]);
    }
    const double t = std::clamp(along / length, 0.0, 1.0);
    double off = 0, fromGround = 0;
    for (int i = 0; i < 3; ++i) {
        off += std::pow(p[i] - ground[i] - t * (haze[i] - ground[i]), 2);
        fromGround = std::max(fromGround, std::abs(p[i] - ground[i]));
    }
    return fromGround <= 3 || (t >= 0.3 && std::sqrt(off) <= 4);
}

// `sky` is the plain background a model without a sky would show there.
Looks Classify(QRgb pixel, QRgb sky) {
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    if ((std::abs(r - qRed(sky)) <= 4 && std::abs(g - qGreen(sky)) <= 4 &&
         std::abs(b - qBlue(sky)) <= 4) ||
        OnTheDefaultSky(pixel))
        return Looks::Sky;
    if (b > r + 15 && g > r + 8 && b > g)
        return Looks::Water;
    if (g > b + 5 && g + 2 >= r)
        return Looks::Ground; // grass, lit or in a shadow
    return Looks::Built;
}

// The three-quarter view: sky above the town's far edge, the town across the picture below it.
void ThreeQuarterViewShowsTheTown(const std::string& picture) {
    const QImage image =
        QImage(QString::fromStdString(picture)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(1280, 720));
    const QRgb sky = image.pixel(0, 0);
    auto row = [&](int y) {
        std::map<Looks, int> count;
        for (int x = 0; x < image.width(); ++x)
            ++count[Classify(image.pixel(x, y), sky)];
        return count;
    };
    // Above the far edge only sky: no ground and nothing built in the top rows.
    for (int y = 0; y < 20; ++y) {
        std::map<Looks, int> top = row(y);
        EXPECT_EQ(top[Looks::Ground] + top[Looks::Built], 0) << "row " << y;
    }
    // The town across the whole width at mid-height and along the bottom.
    for (int y : {image.height() / 2, image.height() * 3 / 4, image.height() - 1}) {
        std::map<Looks, int> across = row(y);
        EXPECT_EQ(across[Looks::Sky], 0) << "row " << y;
        EXPECT_GT(across[Looks::Ground] + across[Looks::Built], image.width() * 3 / 4)
            << "row " << y;
    }
    // The far edge: in every column the first pixel that is not sky lies below the top
    // rows, and over the middle third of the picture within its upper third.
    for (int x = 0; x < image.width(); x += 16) {
        int y = 0;
        while (y < image.height() && Classify(image.pixel(x, y), sky) == Looks::Sky)
            ++y;
        EXPECT_GT(y, 20) << "column " << x;
        if (x > image.width() / 3 && x < image.width() * 2 / 3)
            EXPECT_LT(y, image.height() / 3) << "column " << x;
    }
}

// The picture from straight above, with the terrain's extent (from the model) mapped onto the
// part of it that is not sky.
struct TopView {
    QImage image;
    QRgb sky = 0;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    int left = 0, right = -1, top = 0, bottom = -1;
    double across = 0, down = 0;

    void Measure(const std::string& model, const std::string& path) {
        image = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.size(), QSize(1024, 576));

        const std::vector<std::vector<double>> terrain = Boxes(model, "TerrainSurfaces");
        ASSERT_EQ(terrain.size(), 1u);
        minX = terrain[0][1], minY = terrain[0][2], maxX = terrain[0][3], maxY = terrain[0][4];

        // The part of the picture that is not sky is the terrain seen from above.
        sky = image.pixel(0, 0);
        left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (Classify(image.pixel(x, y), sky) != Looks::Sky) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GT(right - left, 200) << "no town in the picture";
        across = right - left + 1, down = bottom - top + 1;
        // Straight down: the ground keeps its proportions (3200 m by 2800 m).
        EXPECT_NEAR(across / down, (maxX - minX) / (maxY - minY), 0.04);
    }

    // What the picture shows at a place of the model.
    Looks At(double x, double y) const {
        const int px = left + int((x - minX) / (maxX - minX) * across);
        const int py = bottom - int((y - minY) / (maxY - minY) * down);
        return Classify(image.pixel(std::clamp(px, 0, image.width() - 1),
                                    std::clamp(py, 0, image.height() - 1)),
                        sky);
    }

    // The brightness of a column of pixels (the sum of red, green and blue), averaged.
    double Column(int px, int y0, int y1) const {
        double sum = 0;
        for (int y = y0; y <= y1; ++y) {
            const QRgb c = image.pixel(px, y);
            sum += qRed(c) + qGreen(c) + qBlue(c);
        }
        return sum / (y1 - y0 + 1);
    }
};

// The mill pond, around its middle; the river somewhere across its box.
void WaterAtTheWaterAreas(const std::string& model, const TopView& view) {
    const std::vector<std::vector<double>> water = Boxes(model, "Water");
    ASSERT_EQ(water.size(), 2u);
    for (const std::vector<double>& w : water) {
        // Off the middle: a street crosses the river there on a bridge.
        const double cx = (w[1] + w[3]) / 2 + 60;
        int wet = 0;
        for (double y = w[2]; y <= w[4]; y += 5)
            wet += view.At(cx, y) == Looks::Water;
        EXPECT_GE(wet, 3) << "no water across the box of water area " << w[0];
    }
    const std::vector<double>& pond = water[1];
    EXPECT_EQ(view.At((pond[1] + pond[3]) / 2, (pond[2] + pond[4]) / 2), Looks::Water);
}

// North-south streets: each segment between two crossings is a line of its own colour.
// Its pixels are compared, averaged along the segment (trees and their shadows cross it),
// with the ground a few pixels to either side; the line is two or three pixels wide and the
// mapping may round by one.
void StreetsAsLines(const std::string& model, const TopView& view) {
    const std::vector<std::vector<double>> streets =
        Boxes(model, "Roads", "maxx - minx < 1 AND maxy - miny > 200");
    ASSERT_GE(streets.size(), 8u);
    int streetsSeen = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::vector<double>& s = streets[i * streets.size() / 8];
        const int px = view.left + int((s[1] - view.minX) / (view.maxX - view.minX) * view.across);
        const int y0 =
            view.bottom - int((s[4] - 40 - view.minY) / (view.maxY - view.minY) * view.down);
        const int y1 =
            view.bottom - int((s[2] + 40 - view.minY) / (view.maxY - view.minY) * view.down);
        double contrast = 0;
        for (int dx = -2; dx <= 2; ++dx)
            contrast = std::max(contrast, std::abs(view.Column(px + dx, y0, y1) -
                                                   (view.Column(px + dx - 6, y0, y1) +
                                                    view.Column(px + dx + 6, y0, y1)) /
                                                       2));
        streetsSeen += contrast >= 20;
    }
    EXPECT_GE(streetsSeen, 7) << "of 8 streets";
}

// The twelve largest buildings: something built stands at the middle of each footprint
// (a tree's crown may hide one or two).
void BuildingsAtTheirFootprints(const std::string& model, const TopView& view) {
    std::vector<std::vector<double>> buildings = Boxes(model, "Buildings");
    ASSERT_GE(buildings.size(), 12u);
    std::sort(buildings.begin(), buildings.end(), [](const auto& a, const auto& b) {
        return (a[3] - a[1]) * (a[4] - a[2]) > (b[3] - b[1]) * (b[4] - b[2]);
    });
    buildings.resize(12);
    ASSERT_EQ(buildings.size(), 12u);
    int built = 0;
    for (const std::vector<double>& b : buildings) {
        const Looks looks = view.At((b[1] + b[3]) / 2, (b[2] + b[4]) / 2);
        built += looks == Looks::Built;
    }
    EXPECT_GE(built, 10) << "of the 12 largest buildings";
}

// Open ground west of the first street, away from the river.
void OpenGroundWestOfTheTown(const TopView& view) {
    int ground = 0;
    for (double y : {5400300.0, 5400800.0, 5401300.0, 5401700.0, 5402300.0})
        ground += view.At(view.minX + 50, y) == Looks::Ground;
    EXPECT_GE(ground, 4) << "of 5 places of open ground";
}

// `./stratavo.sh run` without a display: the shipped script opens a copy of the sample city
// (without tiles, as that command makes it), generates its tile cache and writes the view's
// picture, and the program ends with 0.
// That picture is a three-quarter view: the town fills it from side to side and to the bottom,
// its far edge lies below the top, and above that edge is sky, with no ground or building in
// it (a picture from straight above has sky at its sides as well). A second script of the same
// run turns the view straight down, north up, fits the whole town and writes a second picture:
// there the terrain's extent (from the model) maps linearly onto the part of the picture that
// is not sky, and at the places the model gives the picture shows the pond and the river, the
// streets, the buildings and the open ground.
TEST(ProgramRun, TheShippedScriptPicturesTheSampleCity) {
    namespace fs = std::filesystem;
    svtest::TempDir dir("stratavo-sample-run");
    const std::string model = dir.sub("SampleCity.sqlite");
    fs::copy_file(std::string(SV_UNTILED_SAMPLE) + "/SampleCity.sqlite", model);
    fs::copy(std::string(SV_UNTILED_SAMPLE) + "/SampleCity.files", dir.sub("SampleCity.files"),
             fs::copy_options::recursive);
    const std::string picture = dir.sub("SampleCity.png");
    // The picture from above is 1024 x 576: the view's shadow map keeps the size it has in the
    // window (1 024 texels up to a 1 024-pixel side, 2 048 above), where a 1280 x 720 picture
    // had the map made anew at twice the size and again after it; its streets are still lines
    // of about two pixels, well apart from the ground beside them.
    const std::string fromAbove = dir.sub("FromAbove.png");
    dir.write("above.js", "var selection = app.ActiveDocument().ActiveSelectionSet;\n"
                          "var classes = selection.SelectableClassIDs;\n"
                          "for (var i = 0; i < classes.length; ++i)\n"
                          "    selection.AddAllFeatures(classes[i]);\n"
                          "app.SetViewAngles(0, 90);\n"
                          "app.ZoomToSelection();\n"
                          "selection.Clear();\n"
                          "app.WaitForViewToSettle(0);\n"
                          "app.CreateSnapshot(args[0], 1024, 576);\n");
    // The window is made small first: the view draws each frame at the window's size while it
    // settles (the 800 x 600 of the offscreen screen cost twice the time), and the pictures,
    // drawn at their own size, come out byte for byte the same.
    dir.write("small.js", "mainwindow.maximumWidth = 400;\n"
                          "mainwindow.maximumHeight = 300;\n");
    const ProgramResult run =
        RunProgram({"-script", dir.sub("small.js"), "-script", kBin + "/scripts/ShowSampleCity.js",
                    model, picture, "-script", dir.sub("above.js"), fromAbove},
                   {"STRATAVO_HEADLESS=1", "STRATAVO_TIMEOUT=110"});
    ASSERT_EQ(run.result.exitCode, 0) << run.result.out;

    ASSERT_NO_FATAL_FAILURE(ThreeQuarterViewShowsTheTown(picture));
    TopView above;
    ASSERT_NO_FATAL_FAILURE(above.Measure(model, fromAbove));
    ASSERT_NO_FATAL_FAILURE(WaterAtTheWaterAreas(model, above));
    ASSERT_NO_FATAL_FAILURE(StreetsAsLines(model, above));
    ASSERT_NO_FATAL_FAILURE(BuildingsAtTheirFootprints(model, above));
    OpenGroundWestOfTheTown(above);
}

} // namespace program_run_test
