// A new user's first model, walked in the program itself (headless, in a fresh home): a model
// made without an extent, a shapefile added with the Data Sources panel's "+" and imported,
// its tiles and its picture, a theme added by script, the thumbnail kept out of the model's
// repository, and a start that logs no error.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace first_model_run_test {

namespace fs = std::filesystem;

const std::string kBin = SV_BIN_DIR;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The lines of the text that hold the part.
std::vector<std::string> Lines(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (Has(line, part))
            found.push_back(line);
        start = end + 1;
    }
    return found;
}

// Three parcels of about 150 m by 110 m in a row, 0.003 degrees apart, and a house of about
// 45 m by 45 m in the middle of each, in WGS84. One run of ogr2ogr writes both shapefiles: each
// CSV file of the folder is a layer, and the layers become shapefiles of their names.
void WriteShapefiles(const svtest::TempDir& dir) {
    const auto square = [](double x0, double y0, double x1, double y1) {
        const std::string a = std::to_string(x0), b = std::to_string(y0), c = std::to_string(x1),
                          d = std::to_string(y1);
        return "\"POLYGON((" + a + " " + b + "," + c + " " + b + "," + c + " " + d + "," + a + " " +
               d + "," + a + " " + b + "))\"";
    };
    std::string parcels = "WKT,NAME\n", houses = "WKT,NAME\n";
    for (int i = 0; i < 3; ++i) {
        const double x = 13.040 + 0.003 * i, y = 47.800;
        parcels += square(x, y, x + 0.002, y + 0.001) + ",P" + std::to_string(i) + "\n";
        houses += square(x + 0.0007, y + 0.0003, x + 0.0013, y + 0.0007) + ",H" +
                  std::to_string(i) + "\n";
    }
    dir.mkdir("csv");
    dir.write("csv/parcels.csv", parcels);
    dir.write("csv/houses.csv", houses);
    const svtest::ProcessResult made = svtest::RunProcess(
        {"ogr2ogr", "-f", "ESRI Shapefile", "-a_srs", "EPSG:4326", "-nlt", "POLYGON", dir.path(),
         dir.sub("csv"), "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"});
    ASSERT_EQ(made.exitCode, 0) << made.out;
    for (const char* name : {"parcels.shp", "houses.shp"})
        ASSERT_TRUE(fs::is_regular_file(dir.sub(name))) << name << "\n" << made.out;
}

std::string Git(const std::string& repository, std::vector<std::string> args) {
    args.insert(args.begin(), {"git", "-C", repository});
    return svtest::RunProcess(args, svtest::ProcessOptions().Env({"LC_ALL=C"})).out;
}

int CountFiles(const std::string& folder) {
    int count = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        count += it->is_regular_file();
    return count;
}

using Mask = std::vector<std::vector<bool>>;

Mask Where(const QImage& image, const std::function<bool(int, int)>& test) {
    Mask mask(image.height(), std::vector<bool>(image.width(), false));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            mask[y][x] = test(x, y);
    return mask;
}

// Pixels of the theme's colour (magenta, shaded by the light).
Mask Magenta(const QImage& image) {
    return Where(image, [&image](int x, int y) {
        const QRgb c = image.pixel(x, y);
        return qRed(c) > 90 && qBlue(c) > 90 && qGreen(c) * 2 < std::min(qRed(c), qBlue(c));
    });
}

Mask Differing(const QImage& a, const QImage& b) {
    return Where(a, [&a, &b](int x, int y) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        return std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q)) >
               24;
    });
}

int Count(const Mask& mask) {
    int n = 0;
    for (const auto& row : mask)
        n += int(std::count(row.begin(), row.end(), true));
    return n;
}

// The runs of columns that hold a set pixel, as [first, last] pairs from west to east.
std::vector<std::pair<int, int>> ColumnRuns(const Mask& mask) {
    std::vector<std::pair<int, int>> runs;
    const int width = mask.empty() ? 0 : int(mask[0].size());
    for (int x = 0; x < width; ++x) {
        bool any = false;
        for (const auto& row : mask)
            any = any || row[x];
        if (!any)
            continue;
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

// The first and last rows that hold a set pixel.
std::pair<int, int> RowSpan(const Mask& mask) {
    std::pair<int, int> span{-1, -1};
    for (int y = 0; y < int(mask.size()); ++y)
        if (std::count(mask[y].begin(), mask[y].end(), true) > 0) {
            if (span.first < 0)
                span.first = y;
            span.second = y;
        }
    return span;
}

// One start of the program on a fresh home walks the whole road (see first_model.js).
TEST(FirstModelRun, ANewModelShowsTheImportedShapefileAndKeepsItsRepositoryClean) {
    svtest::TempDir dir("stratavo-first-model");
    WriteShapefiles(dir);
    dir.mkdir("models");
    dir.mkdir("out");
    dir.write("answers.json",
              "{\"orv::NewCityDialog\": [{\"lineEditDataURI\": \"" + dir.sub("models") +
                  "\", \"lineEditCityName\": \"Wilderness\", \"lineEditCS\": \"LL84\"}],"
                  " \"Select Files\": [[\"" +
                  dir.sub("parcels.shp") + "\", \"" + dir.sub("houses.shp") + "\"]]}");
    svtest::TempDir home("stratavo-home");
    // The usage-data question is answered already, as after a first run.
    home.write("data/Stratavo/Stratavo 2012/logs/usage-data-consent", "no\n");
    const svtest::ProcessResult run = svtest::RunProcess(
        {"timeout", "-s", "KILL", "170", kBin + "/stratavo", "-script",
         std::string(SV_SOURCE_DIR) + "/app/tests/e2e/first_model.js", dir.sub("parcels.shp"),
         dir.sub("houses.shp"), dir.sub("out")},
        svtest::ProcessOptions()
            .Env({"HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.sub(".config"),
                  "XDG_DATA_HOME=" + home.sub("data"), "XDG_CACHE_HOME=" + home.sub("cache"),
                  "QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless", "STRATAVO_HEADLESS=1",
                  "STRATAVO_TIMEOUT=150", "STRATAVO_PROMPTS=" + dir.sub("answers.json")})
            .QuietStderr());
    const std::string log =
        svtest::ReadText(home.sub("data/Stratavo/Stratavo 2012/logs/Stratavo.log"));
    ASSERT_EQ(run.exitCode, 0) << run.out << log;
    EXPECT_TRUE(Has(log, "first model: done")) << log;

    // A first start logs no error; the new model keeps the sky it was made with.
    EXPECT_EQ(Lines(log, "ERROR"), std::vector<std::string>{});
    EXPECT_TRUE(Has(log, "first model: sky 2 :/Resources/DefaultSky.dds\n")) << log;
    EXPECT_FALSE(Has(log, "Texture file for sky")) << log;
    // One product name and one version in the window's title.
    const std::vector<std::string> title = Lines(log, "first model: title ");
    ASSERT_EQ(title.size(), 1u) << log;
    EXPECT_TRUE(std::regex_search(title[0], std::regex("first model: title Stratavo 2012: Build "
                                                       "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+ "
                                                       "\\(64-bit\\) - Wilderness\\.sqlite$")))
        << title[0];
    // Generating the empty model said why nothing shows.
    EXPECT_TRUE(Has(log, "PROMPT: message \"No Model Extent\": The model has no extent")) << log;

    // The import made the tile cache, and the view shows the parcels where they lie: three
    // places in a row from west to east, in the band the view framed them in; the theme colours
    // the house inside each, and nothing else.
    const std::string files = dir.sub("models/Wilderness.files");
    EXPECT_GT(CountFiles(files + "/TileCache"), 0);
    const QImage empty(QString::fromStdString(dir.sub("out/empty.png")));
    const QImage imported(QString::fromStdString(dir.sub("out/imported.png")));
    const QImage themed(QString::fromStdString(dir.sub("out/themed.png")));
    ASSERT_EQ(empty.size(), QSize(128, 128));
    ASSERT_EQ(imported.size(), QSize(128, 128));
    ASSERT_EQ(themed.size(), QSize(128, 128));
    const Mask shown = Differing(empty, imported);
    const std::vector<std::pair<int, int>> parcels = ColumnRuns(shown);
    ASSERT_EQ(parcels.size(), 3u) << Count(shown) << " pixels differ";
    const std::pair<int, int> band = RowSpan(shown);
    EXPECT_LT(band.second - band.first, 128 / 4);
    EXPECT_GT(parcels.front().first, 0);
    EXPECT_LT(parcels.back().second, 127);
    for (const auto& parcel : parcels)
        EXPECT_GT(parcel.second - parcel.first, 5);
    EXPECT_EQ(Count(Magenta(imported)), 0);
    const Mask coloured = Magenta(themed);
    const std::vector<std::pair<int, int>> houses = ColumnRuns(coloured);
    ASSERT_EQ(houses.size(), 3u) << Count(coloured) << " pixels of the theme's colour";
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_GT(houses[i].first, parcels[i].first);
        EXPECT_LT(houses[i].second, parcels[i].second);
    }
    // What the theme changed is the houses (their edges may blend with the parcels).
    const Mask changed = Differing(imported, themed);
    int elsewhere = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            elsewhere += changed[y][x] && !coloured[y][x];
    EXPECT_LE(elsewhere, Count(coloured) / 4);

    // The thumbnail is the last picture of the view, and no version holds it: the repository
    // the import committed to is clean.
    const QImage thumbnail(QString::fromStdString(files + "/Thumbnail.png"));
    ASSERT_EQ(thumbnail.size(), QSize(100, 100));
    EXPECT_GT(Count(Magenta(thumbnail)), 10);
    // One commit per imported source.
    EXPECT_EQ(Git(files, {"log", "--all", "--format=%s"}),
              "Commit imported data.\nCommit imported data.\n");
    EXPECT_EQ(Git(files, {"status", "--porcelain", "--untracked-files=all"}), "");
    EXPECT_EQ(Git(files, {"log", "--all", "--format=%H", "--", "Thumbnail.png"}), "");
}

} // namespace first_model_run_test
