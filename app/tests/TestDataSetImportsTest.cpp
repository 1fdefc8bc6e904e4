// The test suite's data-set imports over synthetic data sets that the generator wrote at build
// time, copied into a temporary root (once per test process), each program run on the Qt global
// pool into a new model, checked with ogrinfo, gdalinfo, xmllint, sqlite3 and cs2cs.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QScriptEngine>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "OpenedModelDocument.h"
#include "TestSuite/ORVUnitTestSuite.h"
#include "TestSuite/TestDataSets.h"
#include "svcore/Vec.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/runtime/DataArray.h"
#include "svcore/runtime/Progress.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Import/FdoToJsTranslator.h"
#include "svcoreapi/Import/PropertyMappingRegistry.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svscript/Initialize.h"
#include "svscript/ModelScripts.h"
#include "svtest/Cs2cs.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace test_data_set_imports_test {

using apptest::App;
namespace fs = std::filesystem;

// What tools/make_test_datasets/make_test_datasets.py wrote in the build
// (app/tests/CMakeLists.txt).
const char* const kDataSets = SV_BIN_DIR "/../test-datasets";

// Runs a tool and returns only what it prints to standard output. Its error output is silenced and
// its exit code is dropped, so a tool that fails shows up here as empty or short text, and the
// callers' checks of that text have to notice it.
std::string Output(const std::vector<std::string>& args) {
    return svtest::RunProcess(args, svtest::ProcessOptions().QuietStderr()).out;
}

// The data sets, copied once per process; `Copy` gives a test a root of its own to break.
class DataRoot {
public:
    // The copy is made by the first call and then shared by the tests that follow in the same
    // process. Nothing may change files below it; a test that removes or adds files works on an
    // OwnRoot.
    static const DataRoot& Get() {
        static DataRoot root;
        return root;
    }
    const std::string& path() const { return m_dir.path(); }
    // The two parts are joined without a separator, so `relative` has to begin with a slash, as in
    // "/Berlin/Trees/Baeume_Nord.shp".
    std::string file(const std::string& relative) const { return m_dir.path() + relative; }

private:
    // m_dir has its initializer in the class and so exists before this body runs. The copy takes
    // an error code instead of throwing, which turns a missing build folder into a test failure
    // that names the folder and the reason.
    DataRoot() {
        std::error_code error;
        fs::copy(kDataSets, m_dir.path(), fs::copy_options::recursive, error);
        EXPECT_FALSE(error) << kDataSets << ": " << error.message();
    }
    svtest::TempDir m_dir{"datasets"};
};

// A root with one data set copied from the shared one (placeholders left out on request).
class OwnRoot {
public:
    // The set keeps its folder name below the new root, so a path such as
    // "/Berlin/Buildings/Mitte.shp" is valid in this root as well as in the shared one. Unlike
    // DataRoot, a failed copy throws here and ends the test.
    explicit OwnRoot(const std::string& set) {
        fs::copy(DataRoot::Get().path() + "/" + set, m_dir.sub(set), fs::copy_options::recursive);
    }
    const std::string& path() const { return m_dir.path(); }
    std::string file(const std::string& relative) const { return m_dir.path() + relative; }
    // Removes a file and its companions of the same stem.
    void remove(const std::string& relative) const {
        // The stem is the name without its last extension, so removing "BAUM.shp" also takes
        // BAUM.dbf, BAUM.shx and whatever else is called BAUM in that folder, while "2_DOP_1.ecw"
        // leaves 2_DOP_2 alone. The folder itself must exist, because the iterator throws
        // otherwise.
        const fs::path p(file(relative));
        for (const auto& e : fs::directory_iterator(p.parent_path()))
            if (e.path().stem() == p.stem())
                fs::remove(e.path());
    }

private:
    svtest::TempDir m_dir{"dataset-copy"};
};

using TestCity = apptest::OpenedCity;
using TestDocument = apptest::OpenedCityDocument;

// A new model of a data set's settings as the active document, a suite whose net share is the
// given root, and the setting that lets the mapping scripts run.
class Session {
public:
    // `extent` is given in the units of `cs`: degrees for LL84, metres for the projected systems.
    // Failures in here are reported with EXPECT, so the test body still runs after one and may
    // report more failures that follow from it.
    Session(const std::string& root, const std::wstring& cs, const orv::BBox<2, double>& extent)
        : app(App()) {
        // Imports map their features through scripts, as the program starts them.
        velm::js::Initialize();
        // With this value the mapping scripts run without a question to the user. A test that
        // wants the question sets kAsk after the session is made, since this line would overwrite
        // an earlier choice.
        app.UserSettings()->setValue(velm::js::ModelScripts::kSetting,
                                     velm::js::ModelScripts::kAlways);
        // The suite is pointed at the test's root through this setting, which is application-wide.
        // A second session made while the first still lives replaces the root for both, and the
        // destructor removes it again.
        app.UserSettings()->setValue(QStringLiteral("ORVUnitTestSuite/LocalRoot"),
                                     QString::fromStdString(root));
        suite = std::make_unique<orv::ORVUnitTestSuite>(nullptr, 0, 0);
        suite->SetNetShareIndex(0);
        orv::api::NewCityModelConfig config;
        config.name = L"Test";
        config.coordSys = cs;
        config.extent = extent;
        // The model is first created on disk under the path in `model` and then opened from the
        // same file. Both lines have to name the same Test.sqlite in `dir`.
        EXPECT_TRUE(app.NewCityModel(config, QString::fromStdString(model)));
        city = std::make_shared<TestCity>();
        EXPECT_TRUE(city->OpenAt(dir.wsub("Test.sqlite")));
        document.city = city;
        // The application now holds a plain pointer to a member of this object. The session
        // therefore has to stay where it is, and the destructor clears the pointer before the
        // document is destroyed.
        app.active = &document;
    }
    ~Session() {
        // Work a program left on the pool (a nested import step) may still read the active
        // document: it ends before the document goes.
        QThreadPool::globalInstance()->waitForDone();
        // The mapper and the translator's maker are static hooks that outlive the session. They
        // are put back here so that a later test in the same process does not map its features
        // through whatever this session's imports left installed.
        orv::api::PropertyMappingRegistry::RegisterMapper(
            &orv::api::PropertyMappingRegistry::CreateTableMapper);
        orv::FdoToJsTranslator::SetMaker(nullptr);
        // The pointer is cleared and the suite released while the city and the document still
        // exist, because those are members and are destroyed only after this body ends.
        app.active = nullptr;
        suite.reset();
        app.UserSettings()->remove(velm::js::ModelScripts::kSetting);
        app.UserSettings()->remove(QStringLiteral("ORVUnitTestSuite/LocalRoot"));
    }
    // Runs a program on the global pool while this thread keeps processing events.
    template <class F> bool RunOnPool(F program) {
        // The program runs on a pool thread, and this thread keeps its event loop turning, so work
        // that is handed to it as events still gets done; a plain wait for the result would leave
        // such events lying. The short sleep keeps the loop from using a whole core. Lambdas may
        // capture locals by reference, because the call returns only after the program has
        // finished.
        QFuture<bool> done = QtConcurrent::run(program);
        while (!done.isFinished()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done.result();
    }
    // A separate sqlite3 process reads the file, so a check sees what the import has committed and
    // cannot alter the model. Each row is one line that ends in a newline, with its columns parted
    // by '|', which is why the expected texts read "0\n" or "West End\nDowntown\n...".
    std::string sql(const std::string& query) const {
        return Output({"sqlite3", "-readonly", model, query});
    }
    // The default condition "1" is true for every row, so the whole table is counted. The result
    // is text with its newline: compare it with "10\n", or pass it to std::stoi, which stops at
    // the newline.
    std::string count(const std::string& table, const std::string& where = "1") const {
        return sql("SELECT count(*) FROM " + table + " WHERE " + where + ";");
    }

    // The order of these members matters. `model` is built from `dir` and has to follow it, and as
    // members are destroyed from last to first, the document and the city go before the directory
    // that holds their database file.
    apptest::TestAtriumApp& app;
    svtest::TempDir dir{"model"};
    std::string model = dir.sub("Test.sqlite");
    std::unique_ptr<orv::ORVUnitTestSuite> suite;
    std::shared_ptr<TestCity> city;
    TestDocument document;
};

// The first pair is the lower corner and the second the upper one, in the order x (or longitude),
// y (or latitude).
orv::BBox<2, double> Box(double x0, double y0, double x1, double y1) {
    return orv::BBox<2, double>(orv::Vec<2, double>(x0, y0), orv::Vec<2, double>(x1, y1));
}

// Each extent is in the coordinate system of the model it is used with. Salzburg and Berlin are
// opened as LL84 and need degrees, while Vancouver and Boston are opened in projected systems and
// need eastings and northings. Changing a session's system means changing its extent too.
const orv::BBox<2, double> kSalzburgExtent =
    Box(13.0233009463217, 47.8069988936905, 13.0523192303002, 47.8265439938751);
const orv::BBox<2, double> kBerlinExtent = Box(13.085494, 52.3352563, 13.7657826, 52.6775022);
const orv::BBox<2, double> kVancouverExtent = Box(487985.0, 5456730.0, 493223.0, 5462722.0);
const orv::BBox<2, double> kBostonExtent = Box(321750.0, 4681750.0, 339500.0, 4699750.0);

// ogrinfo's feature count of a layer, with further arguments (a box, a where clause).
int OgrCount(const std::string& file, const std::vector<std::string>& extra = {}) {
    // The first count in the output is taken, so this suits files with a single layer. `extra`
    // goes in front of the file name, and 15 is the length of "Feature Count: ". Without such a
    // line the result is -1, which cannot be mistaken for an empty layer's 0.
    std::vector<std::string> args = {"ogrinfo", "-ro", "-so", "-al"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(file);
    const std::string out = Output(args);
    const auto at = out.find("Feature Count: ");
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + 15));
}

// The summaries ogrinfo gives of the files, from one run over a VRT that lists each file as a
// layer named after its stem: a start of a GDAL program costs more than reading these small
// files. `extra` are ogrinfo's further options (a spatial filter).
std::string OgrSummaries(const std::vector<std::string>& files,
                         const std::vector<std::string>& extra = {}) {
    // Paths and layer names are put into XML, where a raw '&', '<' or quote would make the VRT
    // unreadable. The four entities toHtmlEscaped writes for them are all known to plain XML, and
    // letters such as the umlauts pass unchanged as UTF-8.
    auto escaped = [](const std::string& text) {
        return QString::fromStdString(text).toHtmlEscaped().toStdString();
    };
    std::string vrt = "<OGRVRTDataSource>\n";
    for (const std::string& file : files) {
        // The stem serves twice: as the name the layer gets in the VRT and as the name of the
        // source layer, since a shapefile's one layer is called after its file. The files of one
        // call need different stems, or LayerSummary finds just the first of the namesakes.
        const std::string stem = escaped(fs::path(file).stem().string());
        vrt += "<OGRVRTLayer name=\"" + stem + "\"><SrcDataSource>" + escaped(file) +
               "</SrcDataSource><SrcLayer>" + stem + "</SrcLayer></OGRVRTLayer>\n";
    }
    vrt += "</OGRVRTDataSource>\n";
    svtest::TempDir dir("ogr-summaries");
    dir.write("layers.vrt", vrt);
    std::vector<std::string> args = {"ogrinfo", "-ro", "-so", "-al"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(dir.sub("layers.vrt"));
    return Output(args);
}

// The summary of one layer in ogrinfo's summaries; empty when it is not there.
std::string LayerSummary(const std::string& summaries, const std::string& layer) {
    // The newline in the search text makes the whole name match, so that a layer whose name merely
    // begins with `layer` is not taken for it.
    const auto at = summaries.find("Layer name: " + layer + "\n");
    if (at == std::string::npos)
        return std::string();
    // The search starts one character further on, so it finds the next layer's heading and not
    // this one again. With headings at 100 and 400 the summary is the 300 characters from 100; for
    // the last layer the rest of the text is taken.
    const auto next = summaries.find("Layer name: ", at + 1);
    return summaries.substr(at, next == std::string::npos ? next : next - at);
}

// The feature count a layer's summary gives; -1 without one.
int SummaryCount(const std::string& summary) {
    // An empty summary, which LayerSummary returns for an absent layer, also ends up as -1.
    // Comparisons such as "at least 8" or "more than 0" then fail instead of passing for a layer
    // that was not there.
    const auto at = summary.find("Feature Count: ");
    return at == std::string::npos ? -1 : std::stoi(summary.substr(at + 15));
}

// ogrinfo's values of one field, in feature order.
std::vector<std::string> OgrValues(const std::string& file, const std::string& field) {
    // Without -so ogrinfo prints each feature, one field per line, like "  GDO_GID (Integer) =
    // 1001". The key takes in the two leading spaces and the " (" after the name, so a longer
    // field name with the same beginning does not match. The value starts three characters after
    // the position of " = ", here at "1001".
    std::istringstream out(Output({"ogrinfo", "-ro", "-al", "-q", file}));
    std::vector<std::string> values;
    std::string line;
    const std::string key = "  " + field + " (";
    while (std::getline(out, line))
        if (line.rfind(key, 0) == 0)
            values.push_back(line.substr(line.find(" = ") + 3));
    return values;
}

// The newline at the end of a tool's output adds no extra empty entry, and empty text gives an
// empty vector. An empty line in the middle is kept, so a NULL value that sqlite3 prints as
// nothing still shows up as an empty string.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

TEST(TestDataSets, GeneratorWritesTheLayersTheScriptsRead) {
    const DataRoot& root = DataRoot::Get();
    // A layer with an empty field list is checked just for its coordinate system and its feature
    // count.
    struct Layer {
        // The path with the umlauts is written as two literals because a hexadecimal escape takes
        // in every hex digit that follows: "\xa4chen" in one piece would swallow the 'c'.
        const char* file;
        std::vector<const char*> fields;
        const char* system; // a word of the layer's coordinate-system name
    } layers[] = {
        {"/Salzburg/Vector Geospatial/KAT_GEBAEUDE_FL.shp", {"GDO_GID"}, "Austria GK Central"},
        {"/Salzburg/Vector Geospatial/SIC_STRASSE_AKT_LI.shp",
         {"GDO_GID", "STRNR", "STR_SPEED", "STR_EINBAH"},
         "Austria GK Central"},
        {"/Salzburg/Vector Geospatial/BIOTOP.shp", {"GDO_GID", "SIC_BT_BIO"}, "GK Central"},
        {"/Salzburg/Vector Geospatial/Hochwasser 30jaehrige.shp", {"GDO_GID"}, "GK Central"},
        {"/Salzburg/Vector Geospatial/BAUM.shp", {"GDO_GID"}, "GK Central"},
        {"/Salzburg/Vector Geospatial/VERKEHRSZEICHEN.shp",
         {"GDO_GID", "SB_VZART", "OB_WINKEL"},
         "GK Central"},
        {"/Salzburg/Vector Geospatial/HALTUNG.shp", {"GDO_GID"}, "GK Central"},
        {"/Berlin/Buildings/Mitte.shp",
         {"LOCATION", "EavesAbsol", "LowestZ", "RidgeAbsol", "FaceType"},
         "Soldner Berlin"},
        {"/Berlin/Trees/Baeume_Nord.shp", {}, "Soldner Berlin"},
        {"/Berlin/Water/Gew\xc3\xa4sserfl\xc3\xa4"
         "chen.SHP",
         {},
         "Soldner Berlin"},
        {"/Berlin/S-Bahn/s-bahn.shp", {}, "Soldner Berlin"},
        {"/VanCity/10-metre_contour_lines.shp", {"ELEVATION"}, "UTM zone 10N"},
        {"/VanCity/footprints/Strathcona.shp",
         {"BLDGID", "SA_Num", "SA_Name", "HGT_AGL", "MED_SLOPE", "Code"},
         "UTM zone 10N"},
        {"/VanCity/gis/shp/Local Areas_region.shp", {"CODE", "NAME"}, "UTM zone 10N"},
        {"/VanCity/gis/shp/park_polygons.shp", {"NAME"}, "UTM zone 10N"},
        {"/VanCity/water_outline.shp", {}, "UTM zone 10N"},
        {"/VanCity/gis/shp/public_streets.shp", {"HBLOCK", "USE"}, "UTM zone 10N"},
        {"/Boston/WaterAreas/HYDRO25K_POLY.shp", {}, "Massachusetts Mainland"},
        {"/Boston/Buildings/boston_bldg.shp", {"ROOF", "GND", "AREA"}, "Massachusetts"},
        {"/Boston/Roads/EOTROADS_ARC.shp", {"STREETNAME", "SPEEDLIMIT"}, "Massachusetts"},
        {"/Boston/Rail/TRAINS_ARC.shp", {"LINE_BRNCH"}, "Massachusetts"},
        {"/Boston/LandUse/LANDUSE2005_POLY.shp", {"LUCODE"}, "Massachusetts"},
    };
    std::vector<std::string> files;
    for (const Layer& layer : layers)
        files.push_back(root.file(layer.file));
    // All the layers are summarized by one ogrinfo run and then looked up by stem. When one is
    // absent, the assertion below prints the whole output, as the reason is to be found there.
    const std::string summaries = OgrSummaries(files);
    for (const Layer& layer : layers) {
        SCOPED_TRACE(layer.file);
        const std::string info = LayerSummary(summaries, fs::path(layer.file).stem().string());
        ASSERT_FALSE(info.empty()) << summaries;
        // The newline before the name and the colon after it pin down the whole field name.
        // Otherwise a check for NAME would be satisfied by any field whose name ends in it.
        for (const char* field : layer.fields)
            EXPECT_NE(info.find(std::string("\n") + field + ": "), std::string::npos) << field;
        EXPECT_NE(info.find(layer.system), std::string::npos);
        const int count = SummaryCount(info);
        // The bounds catch a layer that came out nearly empty as well as one grown too large for
        // quick tests. A missing count is -1 and fails the lower one.
        EXPECT_GE(count, 8);
        EXPECT_LE(count, 99);
    }
    // The upper-case shapefile has upper-case companions.
    EXPECT_TRUE(fs::exists(root.file("/Berlin/Water/Gew\xc3\xa4sserfl\xc3\xa4"
                                     "chen.DBF")));
    // Some of each filtered Boston layer lies outside the filter's box.
    const std::vector<std::string> filtered = {
        "/Boston/WaterAreas/HYDRO25K_POLY.shp", "/Boston/Roads/EOTROADS_ARC.shp",
        "/Boston/Rail/TRAINS_ARC.shp", "/Boston/LandUse/LANDUSE2005_POLY.shp"};
    std::vector<std::string> filteredFiles;
    for (const std::string& file : filtered)
        filteredFiles.push_back(root.file(file));
    // The four numbers are the box in the layers' own Massachusetts coordinates, in the order
    // xmin, ymin, xmax, ymax. The Boston import test counts with the same box, so the two have to
    // be changed together.
    const std::string inBox =
        OgrSummaries(filteredFiles, {"-spat", "227400", "890800", "245700", "909400"});
    for (const std::string& file : filtered) {
        const std::string stem = fs::path(file).stem().string();
        const int inside = SummaryCount(LayerSummary(inBox, stem));
        // The count has to lie strictly between none and all. If every feature lay in the box, the
        // Boston import test could not tell a working filter from no filter, and with none inside
        // it would compare zero with zero.
        EXPECT_GT(inside, 0) << file;
        EXPECT_LT(inside, SummaryCount(LayerSummary(summaries, stem))) << file;
    }

    struct Raster {
        const char* file;
        const char* system;
    } rasters[] = {
        {"/Salzburg/Terrain/salzburg_terrain_4m.tif", "Austria GK Central"},
        {"/Salzburg/Orthophotography/ortho_1.jpg", "Austria GK Central"},
        {"/Salzburg/Orthophotography/ortho_2.JPG", "Austria GK Central"},
        {"/Berlin/Terrain/DGM10_GRID.asc", "Soldner Berlin"},
        {"/Boston/Terrain/terrain-utm.tif", "UTM zone 19N"},
    };
    for (const Raster& r : rasters) {
        SCOPED_TRACE(r.file);
        // gdalinfo describes one raster per run, so these are not gathered as the vector layers
        // are. It prints the origin line for a raster that has a position, so the last check shows
        // that the georeferencing was found, not just the pixels.
        const std::string info = Output({"gdalinfo", root.file(r.file)});
        EXPECT_NE(info.find("Size is 64, 64"), std::string::npos);
        EXPECT_NE(info.find(r.system), std::string::npos);
        EXPECT_NE(info.find("Origin = ("), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(root.file("/Salzburg/Orthophotography/ortho_1.wld")));

    // One run checks all the files, as xmllint's exit code is 0 only if each of them is well
    // formed. --nonet keeps it from fetching anything a document refers to, and --noout from
    // printing the documents.
    std::vector<std::string> xmllint = {"xmllint", "--noout", "--nonet"};
    for (const char* file : {"/LandXML/Corridor-5c.xml", "/LandXML/Olympus Subdivision Road.xml",
                             "/LandXML/Civil/Parcel-3A_all.xml",
                             "/LandXML/Bentley/Bentley MX 2004 Edition Demo landxml data.xml",
                             "/LandXML/M6 Wigan Link - Existing Ground.xml"})
        xmllint.push_back(root.file(file));
    EXPECT_EQ(svtest::RunProcess(xmllint).exitCode, 0);
}

// The WKT texts project points of their geographic systems as the EPSG systems do.
TEST(TestDataSets, WktTextsProjectAsTheirEpsgSystems) {
    // Each case pairs a projected system with the geographic system it is based on, so no datum
    // shift enters the comparison and only the projection is tested. The points are longitude
    // first, latitude second.
    struct Case {
        const wchar_t* wkt;
        const char* geographic;
        const char* projected;
        bool northingFirst; // the EPSG system's axis order
        std::vector<svtest::XY> points;
    } cases[] = {
        {orv::testdata::kSalzburgWkt,
         "EPSG:4312",
         "EPSG:31255",
         true,
         {{13.04, 47.81}, {13.5, 47.2}}},
        {orv::testdata::kBerlinWkt, "EPSG:4314", "EPSG:3068", true, {{13.4, 52.5}, {13.1, 52.34}}},
        {orv::testdata::kBerlinStreetsWkt,
         "EPSG:4258",
         "EPSG:25833",
         false,
         {{13.4, 52.5}, {15.2, 51}}},
        {orv::testdata::kVancouverWkt,
         "EPSG:4269",
         "EPSG:26910",
         false,
         {{-123.1, 49.28}, {-122, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projected);
        const std::wstring wkt = c.wkt;
        // The text's own geographic system: its GEOGCS element.
        const auto begin = wkt.find(L"GEOGCS[");
        ASSERT_NE(begin, std::wstring::npos);
        // The scan starts after the opening bracket (7 characters) with depth 1 and stops just
        // past the bracket that closes it. For "GEOGCS[A[1]]" at position 0 it starts at 7, the
        // depth goes 2, 1, 0, and `end` becomes 12, the length of the element. The brackets have
        // to balance, as nothing else ends the loop.
        size_t end = begin + 7;
        for (int depth = 1; depth > 0; ++end)
            depth += wkt[end] == L'[' ? 1 : wkt[end] == L']' ? -1 : 0;
        auto transform = orv::SRSTransform::Create(wkt.substr(begin, end - begin), wkt);
        ASSERT_TRUE(transform);
        std::vector<orv::Vec<2, double>> points;
        for (const auto& p : c.points)
            points.emplace_back(p.x, p.y);
        // The transformation works in place: the array is a view of `points`, which hold degrees
        // before this call and projected coordinates after it. The reference values are therefore
        // computed from c.points, which stay untouched.
        ASSERT_TRUE(transform->Transform(orv::IDataArray<orv::Vec<2, double>>(points)));
        const auto expected =
            svtest::RunCs2cs(c.geographic, c.projected, c.points, true, c.northingFirst);
        // The loop below indexes both lists, so a cs2cs run that gave fewer points has to end the
        // test here.
        ASSERT_EQ(expected.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            // The tolerance is a millimetre, as the projected systems are in metres.
            EXPECT_NEAR(points[i][0], expected[i].x, 0.001);
            EXPECT_NEAR(points[i][1], expected[i].y, 0.001);
        }
    }
}

// The street scripts of the table, and Salzburg's road script, run by a script engine.
TEST(TestDataSets, StreetScriptsSetTheirLanes) {
    // The application object is not used here, but it has to exist before the engine, because a
    // QScriptEngine needs a QCoreApplication.
    App();
    QScriptEngine engine;
    // Evaluating a script defines its Process function in the shared engine, where it replaces the
    // one from the script before. The uncaught-exception check comes before the call, so a script
    // that does not even load is reported as such.
    auto run = [&engine](const QString& script, const QString& source) {
        engine.evaluate(script);
        EXPECT_FALSE(engine.hasUncaughtException())
            << engine.uncaughtException().toString().toStdString();
        // The script's result and the three target properties are joined into one string.
        // JavaScript's join writes an undefined element as nothing, so a property the script never
        // set differs from one set to 0: a true result with _LanesBackward 0 and nothing else
        // gives "true|0||".
        return engine
            .evaluate("var t = {}; var r = Process(" + source +
                      ", t); [r, t._LanesBackward, t._LanesForward, t._Description]"
                      ".join('|')")
            .toString()
            .toStdString();
    };
    // Eight street classes, one of them the seventh class of minor streets without lanes
    // backwards.
    int classes = 0, sevens = 0;
    for (const auto& c : orv::testdata::kBerlinStreetClasses) {
        const QString name = QString::fromWCharArray(c.featureClass);
        SCOPED_TRACE(name.toStdString());
        const QString script = orv::testdata::BerlinStreetScript(name);
        // This class alone is expected to have 0 lanes backwards, giving "true|0|1|" and the
        // description, where the others give "true|1|1|" and theirs. The two counters after the
        // loop make sure that the table holds all eight classes and that this name really occurs
        // in it once.
        const bool seven = name == "Deutschland:Nebenstrassen_Klasse_07";
        ++classes;
        sevens += seven;
        EXPECT_EQ(run(script, "{FeatId: 4, NAME: 'A', ROUTENUM: 'B1'}"),
                  std::string("true|") + (seven ? "0" : "1") + "|1|" +
                      QString::fromWCharArray(c.description).toStdString());
    }
    EXPECT_EQ(classes, 8);
    EXPECT_EQ(sevens, 1);
    // A class that is not in the table yields an empty script.
    EXPECT_TRUE(orv::testdata::BerlinStreetScript("Deutschland:Faehren").isEmpty());

    const QString roads = QString::fromWCharArray(orv::testdata::kSalzburgRoadsScript);
    // STR_EINBAH 1 sets the backward lanes to 0, 2 sets the forward lanes to 0, and 0 leaves both
    // unset, which shows as empty places between the bars.
    EXPECT_EQ(run(roads, "{GDO_GID: 1, STR_EINBAH: 1}"), "true|0||");
    EXPECT_EQ(run(roads, "{GDO_GID: 1, STR_EINBAH: 2}"), "true||0|");
    EXPECT_EQ(run(roads, "{GDO_GID: 1, STR_EINBAH: 0}"), "true|||");
}

TEST(TestDataSetImports, FdoFileFailsForMissingUnreadableAndThrowing) {
    svtest::TempDir src;
    src.write("text.shp", "not a shapefile\n");
    // Two classes in one file: the first one's script throws.
    src.write("two.geojson", "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
                             "\"properties\":{\"KIND\":\"x\"},\"geometry\":{\"type\":\"Polygon\","
                             "\"coordinates\":[[[0,0],[1,0],[1,1],[0,1],[0,0]]]}}]}");
    // The first ogr2ogr run creates the SQLite file with the layer a_first and the second one,
    // with -update, adds b_second to it. Both hold the same single square, which lies inside the
    // extent of the session below.
    ASSERT_EQ(svtest::RunProcess({"ogr2ogr", "-f", "SQLite", src.sub("two.sqlite"),
                                  src.sub("two.geojson"), "-nln", "a_first", "-a_srs", "EPSG:4326"})
                  .exitCode,
              0);
    ASSERT_EQ(
        svtest::RunProcess({"ogr2ogr", "-update", "-f", "SQLite", src.sub("two.sqlite"),
                            src.sub("two.geojson"), "-nln", "b_second", "-a_srs", "EPSG:4326"})
            .exitCode,
        0);
    Session s(src.path(), L"LL84", Box(-1, -1, 2, 2));
    orv::api::CoreCityModel* model = s.city.get();
    const std::wstring buildings = L"Buildings";
    const std::wstring script = L"function Process(SOURCE, BUILDINGS) { return true; }";
    struct Case {
        const char* file;
        const wchar_t* provider;
    } cases[] = {{"/missing.shp", L"OSGeo.SHP"}, {"/text.shp", L"OSGeo.SHP"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The capture is made anew for each case, so the count of one warning is not upset by the
        // case before.
        svtest::LogCapture log;
        // The characters are widened one by one, which is right for plain ASCII names like these
        // but would garble UTF-8.
        const std::wstring file(c.file, c.file + std::strlen(c.file));
        EXPECT_FALSE(s.RunOnPool(
            [&] { return s.suite->ImportFdoFile(model, c.provider, file, script, buildings); }));
        const auto warnings = log.warnings();
        // One warning per failed file is expected, and it has to name the full path. `c.file + 1`
        // skips the leading slash, since sub() is given names without one.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(src.sub(c.file + 1)), std::string::npos) << warnings[0];
    }
    EXPECT_EQ(s.count("DataSources"), "0\n");

    const std::wstring throws = L"function Process(SOURCE, BUILDINGS) { throw new Error('no'); }";
    EXPECT_FALSE(s.RunOnPool([&] {
        return s.suite->ImportFdoFile(model, L"OSGeo.SQLite", L"/two.sqlite", throws, buildings);
    }));
    // The script throws for the first class, so no building may be stored. A data source record
    // may remain, but none may carry a date of import; a NULL date is not counted either, since a
    // comparison with NULL is not true.
    EXPECT_EQ(s.count("Buildings"), "0\n");
    // The second class was never imported.
    EXPECT_EQ(s.count("DataSources", "_DateOfImport <> ''"), "0\n");
    EXPECT_EQ(s.count("DataSources", "_Config LIKE '%b_second%'"), "0\n");
}

TEST(TestDataSetImports, SalzburgFillsEveryLayer) {
    const DataRoot& root = DataRoot::Get();
    Session s(root.path(), L"LL84", kSalzburgExtent);
    EXPECT_TRUE(s.RunOnPool([&] { return s.suite->ImportSalzburg(); }));
    EXPECT_EQ(s.count("TerrainSurfaces"), "1\n");
    EXPECT_NE(s.count("TerrainTextures"), "0\n");
    // One record per configuration, counted from the files the generator writes for Salzburg
    // (ls): the terrain "Terrain/salzburg_terrain_4m.tif", the two aerial images
    // "Orthophotography/ortho_1.jpg" and "ortho_2.JPG" (their cells differ in size, 34.0228 and
    // 34.0196 m by gdalinfo, so they make two configurations, not one mosaic) and the seven
    // shapefiles of "Vector Geospatial": 1 + 2 + 7.
    EXPECT_EQ(s.count("DataSources"), "10\n");
    EXPECT_EQ(s.count("DataSources", "_TargetClassName = 'TerrainSurfaces'"), "1\n");
    EXPECT_EQ(s.count("DataSources", "_TargetClassName = 'TerrainTextures'"), "2\n");
    // Every texture record has to carry the classification, whatever their number is: the filtered
    // count is compared with the count of all of them.
    EXPECT_EQ(s.count("DataSources", "_TargetClassName = 'TerrainTextures' AND _Config LIKE "
                                     "'%imageClassification%1%'"),
              s.count("DataSources", "_TargetClassName = 'TerrainTextures'"));

    const std::string vec = root.file("/Salzburg/Vector Geospatial/");
    // External ids are the source's GDO_GID.
    auto sorted = [](std::vector<std::string> v) {
        // Neither the query without ORDER BY nor the file promises an order, so both lists are
        // sorted before they are compared. They stay lists and do not become sets, so an id
        // imported twice is still noticed.
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(Lines(s.sql("SELECT _ExternalID FROM Buildings;"))),
              sorted(OgrValues(vec + "KAT_GEBAEUDE_FL.shp", "GDO_GID")));
    const std::string counts =
        OgrSummaries({vec + "SIC_STRASSE_AKT_LI.shp", vec + "HALTUNG.shp", vec + "BIOTOP.shp"});
    EXPECT_EQ(std::stoi(s.count("Roads")),
              SummaryCount(LayerSummary(counts, "SIC_STRASSE_AKT_LI")));
    // The NULL test has to be spelled out, because in SQL a NULL height is neither below 5 nor
    // above 25 and would slip through.
    EXPECT_EQ(s.count("Buildings", "_RoofHeight < 5 OR _RoofHeight > 25 OR _RoofHeight IS NULL"),
              "0\n");
    EXPECT_EQ(s.count("Buildings", "_ManualStyle NOT LIKE 'brick_facades:%'"), "0\n");
    // A building without a style is not counted by the NOT LIKE above, as the result for NULL is
    // NULL. It appears in this list as an empty line instead, which is not in the catalogue and
    // fails there.
    const std::vector<std::string> styles =
        Lines(s.sql("SELECT DISTINCT _ManualStyle FROM Buildings;"));
    const std::set<std::string> catalogue = {"brick_facades:Achilles", "brick_facades:Adrenazon",
                                             "brick_facades:Alcibiades", "brick_facades:Conan",
                                             "brick_facades:Tybalt"};
    for (const std::string& style : styles)
        EXPECT_TRUE(catalogue.count(style)) << style;
    // Rotation is OB_WINKEL - 90 (the generator writes 15 * (GDO_GID - 1000)).
    EXPECT_EQ(
        s.count("CityFurniture", "abs(_ModelRotation + 90 - 15 * (_ExternalID - 1000)) > 1e-9"),
        "0\n");
    EXPECT_EQ(s.count("CityFurniture", "_Description IS NULL"), "0\n");
    EXPECT_EQ(s.count("Pipelines", "_ElevationOffset <> -3"), "0\n");
    EXPECT_EQ(std::stoi(s.count("Pipelines")), SummaryCount(LayerSummary(counts, "HALTUNG")));
    EXPECT_EQ(s.count("Forests", "_ModelScaleX <> 10 OR _ModelScaleZ <> 10"), "0\n");
    EXPECT_EQ(std::stoi(s.count("Coverages", "_CoverageType LIKE 'B0%'")),
              SummaryCount(LayerSummary(counts, "BIOTOP")));
}

TEST(TestDataSetImports, SalzburgWithoutALayerFailsAndImportsTheRest) {
    OwnRoot root("Salzburg");
    root.remove("/Salzburg/Vector Geospatial/BAUM.shp");
    Session s(root.path(), L"LL84", kSalzburgExtent);
    svtest::LogCapture log;
    // The program reports failure for the one missing layer yet carries on, so the tables of the
    // other layers have to be filled. The single warning shows that nothing else went wrong on the
    // way.
    EXPECT_FALSE(s.RunOnPool([&] { return s.suite->ImportSalzburg(); }));
    EXPECT_EQ(s.count("Forests"), "0\n");
    for (const char* table :
         {"Buildings", "Roads", "Coverages", "Water", "CityFurniture", "Pipelines"})
        EXPECT_NE(s.count(table), "0\n") << table;
    const auto warnings = log.warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Vector Geospatial/BAUM.shp"), std::string::npos) << warnings[0];
}

TEST(TestDataSetImports, VancouverTerrainBuildingsAndDistricts) {
    const DataRoot& root = DataRoot::Get();
    Session s(root.path(), orv::testdata::kVancouverWkt, kVancouverExtent);
    EXPECT_TRUE(s.RunOnPool([&] { return s.suite->ImportVancouver(); }));
    // The contours' surface: its file (a GeoJSON collection of 3D triangles, read here by
    // python3's own JSON reader) spans the heights of the ELEVATION field, as ogrinfo's SQL
    // computes them. The importer copies each line's ELEVATION into its vertices and the
    // triangles are made of those vertices only, so the two ranges agree up to the rounding of
    // the coordinate transformation between the shapefile's system and the model's (the same
    // datum, so nothing moves vertically): a micrometre.
    ASSERT_EQ(s.count("TerrainSurfaces"), "1\n");
    const std::vector<std::string> surface =
        Lines(s.sql("SELECT _SurfaceFile, _NumberOfTriangles FROM TerrainSurfaces;"));
    ASSERT_EQ(surface.size(), 1u);
    // The row has the form "file|count", so a row "/x.json|120" splits into "/x.json" and "120".
    // No separator is added after Test.files, so the stored name has to bring its own slash.
    const std::string tin = s.dir.sub("Test.files") + surface[0].substr(0, surface[0].find('|'));
    ASSERT_TRUE(fs::is_regular_file(tin)) << tin;
    // The script prints the number of triangles and the lowest and highest third coordinate over
    // all ring points. repr writes floats with enough digits to be read back exactly, so printing
    // costs none of the tolerance used below.
    std::istringstream heights(
        Output({"python3", "-c",
                "import json, sys\n"
                "triangles = json.load(open(sys.argv[1]))['features']\n"
                "z = [p[2] for t in triangles for ring in t['geometry']['coordinates'] "
                "for p in ring]\n"
                "print(len(triangles), repr(min(z)), repr(max(z)))\n",
                tin}));
    std::size_t triangles = 0;
    // If python3 prints nothing, the extraction leaves these as NaN, which no EXPECT_NEAR accepts,
    // and `triangles` stays 0. An unreadable surface therefore cannot pass by accident.
    double low = NAN, high = NAN;
    heights >> triangles >> low >> high;
    EXPECT_EQ(std::to_string(triangles), surface[0].substr(surface[0].find('|') + 1));
    EXPECT_GT(triangles, 0u);
    const std::string contours = root.file("/VanCity/10-metre_contour_lines.shp");
    std::istringstream range(Output(
        {"ogrinfo", "-ro", "-q", "-sql",
         "SELECT MIN(ELEVATION) AS low, MAX(ELEVATION) AS high FROM \"10-metre_contour_lines\"",
         contours}));
    std::map<std::string, double> field;
    // The result of the SQL query is printed like a feature, with lines such as "  low (Real) =
    // 10". Both names must have been found before the map is used, because operator[] would
    // quietly add a missing one as 0.
    for (std::string line; std::getline(range, line);)
        for (const char* name : {"low", "high"})
            if (line.rfind(std::string("  ") + name + " (", 0) == 0)
                field[name] = std::stod(line.substr(line.find(" = ") + 3));
    ASSERT_EQ(field.size(), 2u);
    EXPECT_LT(field["low"], field["high"]);
    EXPECT_NEAR(low, field["low"], 1e-6);
    EXPECT_NEAR(high, field["high"], 1e-6);
    EXPECT_EQ(
        s.sql("SELECT _Name FROM DataSources WHERE _TargetClassName = 'Buildings' ORDER BY _ID;"),
        "West End\nDowntown\nFairview\nKits\nMountPleasant\nStrathcona\n");
    // DISTINCT folds equal styles into one line, so a single line means that these districts exist
    // and all have the same style. The two queries together show that the style depends on the
    // district's code.
    EXPECT_EQ(s.sql("SELECT DISTINCT _ManualStyle FROM Coverages WHERE _CoverageType IN ('WES', "
                    "'CBD');"),
              "Roadways:Mat_Asphalt\n");
    EXPECT_EQ(s.sql("SELECT DISTINCT _ManualStyle FROM Coverages WHERE _CoverageType = 'KIT';"),
              "Land_Cover:Mat_Ground_06\n");
    EXPECT_EQ(std::stoi(s.count("Roads")),
              OgrCount(root.file("/VanCity/gis/shp/public_streets.shp")));
}

TEST(TestDataSetImports, BostonFiltersStylesAndCountsEveryStage) {
    const DataRoot& root = DataRoot::Get();
    Session s(root.path(), orv::testdata::kBostonTerrainCs, kBostonExtent);
    svtest::LogCapture log;
    EXPECT_TRUE(s.RunOnPool([&] { return s.suite->ImportBoston(s.city); }));
    // This is the box the import is expected to filter by, in the shapefiles' coordinates and not
    // in those of the model, whose extent is kBostonExtent.
    const std::vector<std::string> box = {"-spat", "227400", "890800", "245700", "909400"};
    struct Layer {
        const char* table;
        const char* file;
    } layers[] = {{"Water", "/Boston/WaterAreas/HYDRO25K_POLY.shp"},
                  {"Roads", "/Boston/Roads/EOTROADS_ARC.shp"},
                  {"Railways", "/Boston/Rail/TRAINS_ARC.shp"},
                  {"Coverages", "/Boston/LandUse/LANDUSE2005_POLY.shp"}};
    std::vector<std::string> files;
    for (const Layer& layer : layers)
        files.push_back(root.file(layer.file));
    const std::string inBox = OgrSummaries(files, box);
    for (const Layer& layer : layers)
        EXPECT_EQ(std::stoi(s.count(layer.table)),
                  SummaryCount(LayerSummary(inBox, fs::path(layer.file).stem().string())))
            << layer.table;
    // The buildings are not filtered by the box, so their number is that of the whole file.
    EXPECT_EQ(std::stoi(s.count("Buildings")),
              OgrCount(root.file("/Boston/Buildings/boston_bldg.shp")));
    // The shipped rules styled the buildings.
    EXPECT_EQ(s.count("Buildings", "_RuleStyle IS NULL"), "0\n");
    EXPECT_EQ(log.messages(log4cplus::INFO_LOG_LEVEL).size() >= 6, true);
}

TEST(TestDataSetImports, BostonWithoutLayersRunsEveryStageAndFails) {
    OwnRoot root("Boston");
    // Only the four layers that the box filters are removed. The terrain and the buildings stay,
    // so the stages in between still have something to import and to style.
    for (const char* file :
         {"/Boston/WaterAreas/HYDRO25K_POLY.shp", "/Boston/Roads/EOTROADS_ARC.shp",
          "/Boston/Rail/TRAINS_ARC.shp", "/Boston/LandUse/LANDUSE2005_POLY.shp"})
        root.remove(file);
    Session s(root.path(), orv::testdata::kBostonTerrainCs, kBostonExtent);
    svtest::LogCapture log;
    EXPECT_FALSE(s.RunOnPool([&] { return s.suite->ImportBoston(s.city); }));
    EXPECT_NE(s.count("Buildings"), "0\n");
    EXPECT_EQ(s.count("Buildings", "_RuleStyle IS NULL"), "0\n");
    std::vector<std::string> stages;
    // Each stage announces itself with a message that begins with "Import ". Other INFO messages
    // are skipped, so the list below shows the order of the stages, including those whose file is
    // missing.
    for (const auto& e : log.at(log4cplus::INFO_LOG_LEVEL))
        if (e.message.rfind("Import ", 0) == 0)
            stages.push_back(e.message);
    EXPECT_EQ(stages, (std::vector<std::string>{"Import terrain raster...", "Import water...",
                                                "Import buildings...", "Import regular roads...",
                                                "Import railways...", "Import land use..."}));
    // One warning for each of the four removed layers.
    EXPECT_EQ(log.warnings().size(), 4u);

    // Without the terrain the program ends at once.
    root.remove("/Boston/Terrain/terrain-utm.tif");
    // This second session takes over the settings and the active document while the first still
    // exists, so `s` must not run another program from here on. The two are destroyed in reverse
    // order, this one first.
    Session t(root.path(), orv::testdata::kBostonTerrainCs, kBostonExtent);
    svtest::LogCapture second;
    EXPECT_FALSE(t.RunOnPool([&] { return t.suite->ImportBoston(t.city); }));
    EXPECT_EQ(t.count("DataSources"), "0\n");
    // The whole list is compared this time, without a filter: after the terrain stage has failed,
    // no further message may follow.
    EXPECT_EQ(second.messages(log4cplus::INFO_LOG_LEVEL),
              std::vector<std::string>{"Import terrain raster..."});
}

TEST(TestDataSetImports, BerlinStopsAtTheUnreadableAerialImages) {
    const DataRoot& root = DataRoot::Get();
    Session s(root.path(), L"LL84", kBerlinExtent);
    // In the full data set the terrain comes first and is imported, then the aerial images fail
    // and the program gives up. Hence one data source in all, the terrain's.
    EXPECT_FALSE(s.RunOnPool([&] { return s.suite->ImportBerlin(); }));
    EXPECT_EQ(s.count("TerrainSurfaces"), "1\n");
    EXPECT_EQ(s.count("DataSources"), "1\n");
}

TEST(TestDataSetImports, BerlinWithoutPlaceholdersImportsAllButStreets) {
    OwnRoot root("Berlin");
    // With both image files gone the program no longer stops where it does in the test before, and
    // so gets as far as the buildings, trees, water and railways.
    root.remove("/Berlin/AerialImage/2_DOP_1.ecw");
    root.remove("/Berlin/AerialImage/2_DOP_2.ecw");
    root.remove("/Berlin/Streets/Deutschland_UTM_ETRS89.sdf");
    // A building file that cannot be read: the others are still imported.
    std::filesystem::copy_file(root.file("/Berlin/Buildings/Mitte.prj"),
                               root.file("/Berlin/Buildings/Broken.shp"));
    Session s(root.path(), L"LL84", kBerlinExtent);
    // The result is still false, since the street file is missing and one of the building files
    // cannot be read.
    EXPECT_FALSE(s.RunOnPool([&] { return s.suite->ImportBerlin(); }));
    // Only the features with FaceType 0 become buildings, so the expected number is the sum of
    // those in the two readable files. Broken.shp adds nothing to it.
    const int buildings =
        OgrCount(root.file("/Berlin/Buildings/Mitte.shp"), {"-where", "FaceType=0"}) +
        OgrCount(root.file("/Berlin/Buildings/Pankow.shp"), {"-where", "FaceType=0"});
    EXPECT_EQ(std::stoi(s.count("Buildings")), buildings);
    // Roof height 10 where the eaves are 9999.
    EXPECT_EQ(s.count("Buildings", "_RoofHeight <> 10 AND _Name IN ('Mitte 3', 'Mitte 10', "
                                   "'Mitte 17', 'Pankow 3', 'Pankow 10', 'Pankow 17')"),
              "0\n");
    EXPECT_EQ(s.sql("SELECT _Name FROM DataSources WHERE _TargetClassName = 'Forests' ORDER BY "
                    "_Name;"),
              "Baeume_Nord\nBaeume_Sued\n");
    EXPECT_EQ(s.sql("SELECT _Name FROM DataSources WHERE _TargetClassName IN ('Water', "
                    "'Railways') ORDER BY _Name;"),
              "S-Bahn\nWater\n");
    EXPECT_NE(s.count("Water"), "0\n");
    EXPECT_NE(s.count("Railways"), "0\n");
}

// Answers the question about stored scripts after asking the building loop's progress node to
// stop, as a user would in the progress window.
class InterruptingPrompt : public svtest::ScriptedPrompt {
public:
    bool interrupted = false;
    std::uint32_t message(const Message& r) override {
        // The progress tree is shared with the thread that runs the import, so it is walked only
        // under its lock, and unlocked only if the lock was obtained.
        if (orv::Progress::LockProgressInfo()) {
            for (orv::Progress* node : orv::Progress::GetRootElements())
                if (node->description() == L"Importing buildings...") {
                    // This merely asks the node to stop. The loop notices it when it next looks,
                    // so the file that is waiting for the answer is still completed. The node is
                    // found by its exact description; should that text change, `interrupted` stays
                    // false and the test reports it.
                    node->interrupt();
                    interrupted = true;
                }
            orv::Progress::UnlockProgressInfo();
        }
        // The lock has been given back by now, so the scripted answer is returned without holding
        // up the import's progress.
        return svtest::ScriptedPrompt::message(r);
    }
};

// The interruption is asked for while the first building file waits for the question whether
// its stored script may run: the trees are then never imported.
TEST(TestDataSetImports, BerlinInterruptedDuringTheBuildings) {
    OwnRoot root("Berlin");
    root.remove("/Berlin/AerialImage/2_DOP_1.ecw");
    root.remove("/Berlin/AerialImage/2_DOP_2.ecw");
    Session s(root.path(), L"LL84", kBerlinExtent);
    // The session has just set kAlways, under which no question would be asked and the prompt
    // never called, so this has to follow its construction.
    s.app.UserSettings()->setValue(velm::js::ModelScripts::kSetting, velm::js::ModelScripts::kAsk);
    auto prompt = std::make_shared<InterruptingPrompt>();
    // One answer is enough, because the loop ends after the first building file and no further
    // question comes up.
    prompt->answerMessage(orv::UiPrompt::Yes);
    const std::shared_ptr<orv::UiPrompt> previous = orv::UiPrompt::Install(prompt);
    EXPECT_FALSE(s.RunOnPool([&] { return s.suite->ImportBerlin(); }));
    // The prompt is installed application-wide, so the previous one is put back before any check.
    // The call above uses EXPECT, which lets the test reach this line even when the import returns
    // the wrong result.
    orv::UiPrompt::Install(previous);
    EXPECT_TRUE(prompt->interrupted);
    EXPECT_EQ(s.count("Forests"), "0\n");
    // The file whose question was answered has its record, and the building files after it have
    // none.
    EXPECT_EQ(s.count("DataSources", "_TargetClassName = 'Buildings'"), "1\n");
}

} // namespace test_data_set_imports_test
