// The city model's export of a region: the refusals, the coordinate system, the widening of a
// flat box, and the files themselves read back by the model library's command-line tool (FBX,
// DXF) and by GDAL's DXF driver.

#include "ApiTestSupport.h"

#include "svcoreapi/Data/NewCityModelConfig.h"

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/text/Utf8.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svtest/Process.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <sstream>

namespace model_export_test {

using namespace apitest;

namespace {

// In UTM an easting of 500000 lies on the zone's central meridian, and this northing falls between
// 48 and 49 degrees north, so the buildings sit well inside zone 32N.
constexpr double kX = 500000.0;
constexpr double kY = 5400000.0;

// A single-pass list of layer ids. There is no way to rewind it, so each export needs an object of
// its own.
class Ids : public orv::IEnumeration<std::uint64_t> {
public:
    explicit Ids(std::vector<std::uint64_t> ids) : m_ids(std::move(ids)) {}
    // At the end it returns false and leaves id as it was.
    bool Next(std::uint64_t& id) override {
        if (m_next >= m_ids.size())
            return false;
        id = m_ids[m_next++];
        return true;
    }

private:
    std::vector<std::uint64_t> m_ids;
    std::size_t m_next = 0;
};

// A model in UTM zone 32N with four buildings 10 m wide in a row (x from kX + 20i), heights
// 10 to 40 m.
class ExportModel : public ::testing::Test {
protected:
    void SetUp() override {
        orv::api::NewCityModelConfig config;
        config.name = L"Town";
        config.coordSys = L"UTM84-32N";
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use model
        // without checking it.
        model = inst.app->newCityModel(config, inst.path("town.sqlite").c_str(), nullptr);
        ASSERT_TRUE(model);
        for (int i = 0; i < 4; ++i)
            ids.push_back(AddBuilding(model->Db(), Box(kX + 20 * i, kY, kX + 20 * i + 10, kY + 10),
                                      L"B" + std::to_wstring(i), 10.0 * (i + 1)));
        // The class id is looked up in the model's schema, not fixed here; it is the key of the
        // feature maps passed to exportModel.
        buildings = model->Db()->GetClassID(L"Buildings");
    }
    // Narrow and wide forms of a path in the installation's directory: the command-line tools and
    // std::filesystem get the first, exportModel the second.
    std::string file(const std::string& name) const { return inst.dir().sub(name); }
    std::wstring wfile(const std::string& name) const { return inst.path(name); }

    // Members are destroyed in reverse order, so the fixture lets go of the model before the
    // installation whose application made it.
    Installation inst;
    std::shared_ptr<orv::api::CoreCityModel> model;
    std::vector<std::int64_t> ids;
    std::int16_t buildings = -1;
};

// "assimp info": the total of faces and the node names of the hierarchy.
struct AssimpInfo {
    // The counts stay at -1 when the output has no such line, so unreadable output cannot pass for
    // a file with zero faces.
    int exitCode = -1;
    long faces = -1;
    long meshes = -1;
    std::string out;
    // The hierarchy lists one node a line after a tree branch ("\u2574"), then " (mesh ...)" or
    // the line end.
    bool hasNode(const std::string& name) const {
        // These bytes are the branch character in UTF-8. Searching for it together with the name
        // ties the match to the start of a node name.
        const std::string line = "\xE2\x95\xB4" + name;
        for (std::size_t at = out.find(line); at != std::string::npos;
             at = out.find(line, at + 1)) {
            // The character after the match must end the name, otherwise looking for node "1"
            // would also find "12". After such a partial hit the search goes on one byte further.
            const std::size_t next = at + line.size();
            if (next == out.size() || out[next] == ' ' || out[next] == '\n')
                return true;
        }
        return false;
    }
};

// Runs the tool and picks the totals out of its text. The match object refers into r.out, which
// therefore has to stay alive and unchanged while m is read.
AssimpInfo Info(const std::string& path) {
    AssimpInfo info;
    const svtest::ProcessResult r =
        svtest::RunProcess({"assimp", "info", path}, svtest::ProcessOptions().QuietStderr());
    info.exitCode = r.exitCode;
    info.out = r.out;
    std::smatch m;
    if (std::regex_search(r.out, m, std::regex(R"(Faces:\s+(\d+))")))
        info.faces = std::stol(m[1]);
    if (std::regex_search(r.out, m, std::regex(R"(Meshes:\s+(\d+))")))
        info.meshes = std::stol(m[1]);
    return info;
}

// The faces of a DXF file as GDAL reports them. The vertices include the closing point of each
// ring, so a triangle adds four entries, the first corner twice.
struct OgrRead {
    std::map<std::string, int> facesPerLayer;
    std::vector<std::array<double, 3>> vertices;
    int total = 0;
};

// Reads the text report line by line. The layer attribute of a feature is printed before its
// geometry, so the last layer seen is the one a polygon belongs to. A failed check is recorded
// with EXPECT, since ASSERT cannot be used in a function that returns a value.
OgrRead Ogr(const std::string& path) {
    OgrRead read;
    const svtest::ProcessResult r = svtest::RunProcess({"ogrinfo", "-ro", "-al", "-q", path},
                                                       svtest::ProcessOptions().QuietStderr());
    EXPECT_EQ(r.exitCode, 0);
    std::istringstream in(r.out);
    std::string line, layer;
    std::smatch m;
    const std::regex layerLine(R"(^\s*Layer \(String\) = (.*)$)");
    const std::regex polygon(R"(^\s*POLYGON Z \(\((.*)\)\)\s*$)");
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, layerLine)) {
            layer = m[1];
        } else if (std::regex_match(line, m, polygon)) {
            ++read.total;
            ++read.facesPerLayer[layer];
            std::istringstream pts(m[1].str());
            std::string pt;
            int corners = 0;
            // The ring is written as "x y z,x y z,...", so commas part the points and blanks the
            // coordinates.
            while (std::getline(pts, pt, ',')) {
                std::istringstream xyz(pt);
                std::array<double, 3> c{};
                xyz >> c[0] >> c[1] >> c[2];
                read.vertices.push_back(c);
                ++corners;
            }
            // Three corners plus the repeated first one make four, which holds only for triangles.
            EXPECT_EQ(corners, 4) << line;
        }
    }
    return read;
}

} // namespace

TEST_F(ExportModel, RefusalsWriteNothing) {
    // The first cases call the overload that takes feature ids by class; the later ones call the
    // overload that takes layer ids, a target system and an offset.
    std::map<std::int16_t, std::vector<std::int64_t>> features{{buildings, ids}};
    const auto region = Box(kX - 5, kY - 5, kX + 100, kY + 20);
    const auto utm = orv::SRSCoordSys::Create(L"UTM84-32N");
    const orv::Vec<3, double> zero(0.0);
    // The lambdas capture by reference and run only in the loop below, so the locals they use must
    // be declared before the table and outlive it.
    struct Case {
        const char* what;
        std::function<bool()> run;
        std::string message;
    } cases[] = {
        {"no target", [&] { return model->exportModel(nullptr, features, region, true); },
         "ERROR 3D model export: Missing target file."},
        {"empty target", [&] { return model->exportModel(L"", features, region, true); },
         "ERROR 3D model export: Missing target file."},
        {"empty box",
         [&] { return model->exportModel(wfile("a.fbx").c_str(), features, orv::BBox2d(), true); },
         "ERROR 3D model export: Invalid extent."},
        // A corner past every finite boundary (the systems here may report the whole plane).
        {"box partly outside the model's system",
         [&] {
             return model->exportModel(
                 wfile("a.fbx").c_str(), features,
                 Box(kX, kY, std::numeric_limits<double>::infinity(), kY + 10), true);
         },
         "ERROR 3D model export: Invalid extent."},
        {"layers without target",
         [&] {
             Ids none({});
             return model->exportModel(L"", none, region, utm, zero, true);
         },
         "ERROR 3D model export: Missing target file."},
        {"layers to a geographic system, before the box",
         [&] {
             // Both the system and the box are unusable here. Expecting the message about the
             // system fixes the order of the two checks.
             Ids none({});
             return model->exportModel(wfile("a.fbx").c_str(), none, orv::BBox2d(),
                                       orv::SRSCoordSys::Create(L"LL84"), zero, true);
         },
         "ERROR 3D model export: Invalid coordinate system."},
        {"layers without a system",
         [&] {
             Ids none({});
             return model->exportModel(wfile("a.fbx").c_str(), none, region, nullptr, zero, true);
         },
         "ERROR 3D model export: Invalid coordinate system."},
        {"layers with an empty box",
         [&] {
             Ids none({});
             return model->exportModel(wfile("a.fbx").c_str(), none, orv::BBox2d(), utm, zero,
                                       true);
         },
         "ERROR 3D model export: Invalid extent."},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps a message logged by one from satisfying the next.
        LogCapture log;
        EXPECT_FALSE(c.run()) << c.what;
        EXPECT_TRUE(log.contains(c.message)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(file("a.fbx"))) << c.what;
    }
}

// The same region as FBX and as DXF in both cases of the extension: the same triangles, one
// DXF layer per class named after the class's display name, every vertex in the box less the
// offset (the box's centre).
TEST_F(ExportModel, FeaturesGoToFbxAndDxfAlike) {
    // Three whole buildings; the fourth is not listed.
    std::map<std::int16_t, std::vector<std::int64_t>> features{
        {buildings, {ids[0], ids[1], ids[2]}}};
    // The box reaches to kX + 70, where the fourth building ends, so that building is absent from
    // the result only because its id is not listed.
    const auto region = Box(kX - 10, kY - 10, kX + 70, kY + 20);
    ASSERT_TRUE(model->exportModel(wfile("x.fbx").c_str(), features, region, true));
    const AssimpInfo fbx = Info(file("x.fbx"));
    ASSERT_EQ(fbx.exitCode, 0) << fbx.out;
    EXPECT_GT(fbx.faces, 0);
    // The display name appears twice below: unchanged as a node of the FBX hierarchy, and with
    // some characters replaced as the DXF layer name.
    const std::string display =
        orv::W2A_SLOW(model->Db()->GetSchemaInfo().displayName(L"Buildings"));
    EXPECT_TRUE(fbx.hasNode(display)) << fbx.out;
    // Each exported feature has a node named after its id, below or beside the node of its class.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(fbx.hasNode(std::to_string(ids[i]))) << fbx.out;
    EXPECT_FALSE(fbx.hasNode(std::to_string(ids[3]))) << fbx.out;

    for (const char* name : {"x.dxf", "x.DXF"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(model->exportModel(wfile(name).c_str(), features, region, false));
        const OgrRead dxf = Ogr(file(name));
        // The FBX count is the reference, so the two formats must agree without the test fixing a
        // number of triangles.
        EXPECT_EQ(dxf.total, fbx.faces);
        ASSERT_EQ(dxf.facesPerLayer.size(), 1u);
        std::string layer = display;
        // Anything but letters, digits, '_', '-' and '$' is expected as '_', so a name like "a b"
        // becomes "a_b". The cast is needed because isalnum is undefined for negative char values.
        for (char& c : layer)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '$')
                c = '_';
        EXPECT_EQ(dxf.facesPerLayer.begin()->first, layer);
        // Offset: the centre (kX + 30, kY + 5); the box less it: x -40..40, y -15..15.
        for (const auto& v : dxf.vertices) {
            // The tallest of the three buildings is 30 m, so heights may run from 0 to 30 with 1 m
            // to spare on either side.
            EXPECT_TRUE(v[0] >= -40 && v[0] <= 40 && v[1] >= -15 && v[1] <= 15 && v[2] >= -1 &&
                        v[2] <= 31)
                << v[0] << " " << v[1] << " " << v[2];
        }
        // Reading the DXF with the second tool as well checks the count independently of GDAL.
        const AssimpInfo back = Info(file(name));
        EXPECT_EQ(back.faces, fbx.faces) << back.out;
        EXPECT_EQ(back.meshes, 1) << back.out;
    }
}

TEST_F(ExportModel, AFlatBoxIsWidenedByATenthOnEachSide) {
    // A line along y = kY + 10.05 misses every footprint (they end at kY + 10) unless it is
    // widened by 0.1; widened, it meets all four.
    std::map<std::int16_t, std::vector<std::int64_t>> features{{buildings, ids}};
    // Widened, the line covers y from kY + 9.95 to kY + 10.15 and so overlaps the footprints,
    // which end at kY + 10.
    ASSERT_TRUE(model->exportModel(wfile("line.dxf").c_str(), features,
                                   Box(kX - 1, kY + 10.05, kX + 100, kY + 10.05), false));
    const AssimpInfo line = Info(file("line.dxf"));
    EXPECT_GT(line.faces, 0) << line.out;
    // This line becomes the strip from kY + 10.1 to kY + 10.3 and still misses them, which rules
    // out a wider margin. The export succeeds all the same and writes a readable file without
    // faces.
    ASSERT_TRUE(model->exportModel(wfile("off.dxf").c_str(), features,
                                   Box(kX - 1, kY + 10.2, kX + 100, kY + 10.2), false));
    EXPECT_EQ(Ogr(file("off.dxf")).total, 0);
}

TEST_F(ExportModel, LayersExportTheirClassesAndUnknownLayersEveryCityClass) {
    orv::Layer layer(model->Db());
    layer.clearValues();
    layer.setClassNames(L"Buildings");
    std::int64_t layerId = 0;
    // The layer must be stored first, since the export is given only its id.
    ASSERT_TRUE(layer.insert(&layerId));
    const auto utm = orv::SRSCoordSys::Create(L"UTM84-32N");
    // This overload takes the offset from the caller. Subtracting (kX, kY) from the region leaves
    // x from -10 to 100 and y from -10 to 20, the bounds checked below.
    const orv::Vec<3, double> offset(kX, kY, 0.0);
    const auto region = Box(kX - 10, kY - 10, kX + 100, kY + 20);
    Ids one({std::uint64_t(layerId)});
    ASSERT_TRUE(model->exportModel(wfile("layer.dxf").c_str(), one, region, utm, offset, false));
    const OgrRead byLayer = Ogr(file("layer.dxf"));
    EXPECT_GT(byLayer.total, 0);
    EXPECT_EQ(byLayer.facesPerLayer.size(), 1u);
    for (const auto& v : byLayer.vertices)
        EXPECT_TRUE(v[0] >= -10 && v[0] <= 100 && v[1] >= -10 && v[1] <= 20) << v[0] << " " << v[1];

    // An id no record has: every class above type 100 but 104, buildings among them.
    Ids unknown({std::uint64_t(layerId + 1000)});
    ASSERT_TRUE(model->exportModel(wfile("all.dxf").c_str(), unknown, region, utm, offset, false));
    const OgrRead all = Ogr(file("all.dxf"));
    // Not an equality, because classes other than buildings may add faces of their own.
    EXPECT_GE(all.total, byLayer.total);

    // The same region as FBX holds the same triangles.
    Ids again({std::uint64_t(layerId)});
    ASSERT_TRUE(model->exportModel(wfile("layer.fbx").c_str(), again, region, utm, offset, true));
    EXPECT_EQ(Info(file("layer.fbx")).faces, byLayer.total);
}

TEST_F(ExportModel, AFileThatCannotBeWrittenFails) {
    std::map<std::int16_t, std::vector<std::int64_t>> features{{buildings, ids}};
    const auto region = Box(kX - 10, kY - 10, kX + 100, kY + 20);
    // The test does not create the directory "missing", so neither format can open its target.
    for (const char* name : {"missing/x.dxf", "missing/x.fbx"}) {
        LogCapture log(log4cplus::ERROR_LOG_LEVEL);
        EXPECT_FALSE(model->exportModel(wfile(name).c_str(), features, region, true)) << name;
        // Returning false is not enough: the failure must also leave something in the log.
        EXPECT_FALSE(log.lines().empty()) << name;
    }
}

} // namespace model_export_test
