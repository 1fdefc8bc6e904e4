// The export writers: FBX read back by the model library's importer, DXF by GDAL's DXF driver
// and by the model library, both independent of the writers.

#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <clocale>
#include <regex>
#include <set>
#include <sys/stat.h>

#include "svcore/text/Utf8.h"
#include "svfbx/DxfWriter.h"
#include "svfbx/ExportScene.h"
#include "svfbx/FbxExporter.h"
#include "svtest/DecimalCommaLocale.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

namespace model_export_test {

namespace {

// A box of two triangles per side but the bottom: ten triangles, corners at x0..x0+w etc.
orv::ExportMesh Box(double x0, double y0, double w, double d, double h) {
    orv::ExportMesh m;
    const double x1 = x0 + w, y1 = y0 + d;
    // Corners 0 to 3 go round the bottom and 4 to 7 round the top, so corner i + 4 lies straight
    // above corner i.
    m.positions = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0},
                   {x0, y0, h}, {x1, y0, h}, {x1, y1, h}, {x0, y1, h}};
    // Six indices for the top, then six for each of the four sides: 30 indices, ten triangles.
    // They run counter-clockwise seen from outside, so the normals point outwards.
    m.indices = {4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 1, 2, 6,
                 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    m.diffuse = orv::Vec<4, float>(0.5f, 0.25f, 1.0f, 1.0f);
    return m;
}

// The names are a set, so a count of 1 shows that a name is present, not that a single node bears
// it.
struct Written {
    std::size_t triangles = 0;
    std::set<std::string> nodeNames;
};

// Walks the tree depth first. A mesh is counted once per node that refers to it, and its faces
// equal triangles as long as the file stores triangles.
void Collect(const aiScene* scene, const aiNode* node, Written& w) {
    w.nodeNames.insert(node->mName.C_Str());
    for (unsigned i = 0; i < node->mNumMeshes; ++i)
        w.triangles += scene->mMeshes[node->mMeshes[i]]->mNumFaces;
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        Collect(scene, node->mChildren[i], w);
}

// Three buildings of class 8 ("Buildings") and one of class 3 ("Street Lamps") around
// (500000, 5400000); the offset brings them near the origin.
orv::FbxExportConfig Config(const std::wstring& target) {
    orv::FbxExportConfig c;
    c.targetFile = target;
    // Subtracted from the positions on export: x 500100 in the model becomes 100 in the file.
    c.offset = orv::Vec<3, double>(500000.0, 5400000.0, 0.0);
    c.classNames = {{8, "Buildings"}, {3, "Street Lamps \xC3\xA4\xC3\xB6"}};
    return c;
}

// Adds three boxes and one lamp of ten triangles each inside objects, 40 in total. EndModel is
// left to the test, so the scene can be inspected first and the result of writing checked.
void Fill(orv::FbxExporter& e) {
    e.BeginModel();
    for (int i = 0; i < 3; ++i) {
        e.BeginObject(8, 100 + i);
        // The boxes start at x 0, 20 and 40 in the offset frame and are 5, 6 and 7 high, which
        // gives the upper z bound the tests use.
        e.AddMesh(Box(500000.0 + 20 * i, 5400000.0, 10, 10, 5 + i));
        e.EndObject();
    }
    e.BeginObject(3, 7);
    // A nested object's mesh counts to the outer object.
    e.BeginObject(3, 70);
    e.AddMesh(Box(500100.0, 5400050.0, 1, 1, 4));
    e.EndObject();
    e.EndObject();
    // Outside any object: left out.
    e.AddMesh(Box(0, 0, 1, 1, 1));
}

} // namespace

TEST(ModelExportTest, FbxReadsBackWithItsNodesAndTriangles) {
    svtest::TempDir dir("svfbx-export");
    orv::FbxExporter e(Config(dir.wsub("town.fbx")));
    Fill(e);
    // 3 x 10 for the buildings plus 10 for the nested lamp; the box added outside an object would
    // make it 50.
    EXPECT_EQ(e.scene().triangleCount(), 40u);
    ASSERT_TRUE(e.EndModel());

    Assimp::Importer importer;
    // Flags of 0 ask for no post-processing, so the importer does not triangulate and the faces
    // are those stored in the file.
    const aiScene* scene = importer.ReadFile(dir.sub("town.fbx"), 0);
    ASSERT_TRUE(scene) << importer.GetErrorString();
    Written w;
    Collect(scene, scene->mRootNode, w);
    EXPECT_EQ(w.triangles, 40u);
    for (const char* name :
         {"Buildings", "Street Lamps \xC3\xA4\xC3\xB6", "100", "101", "102", "7"})
        EXPECT_EQ(w.nodeNames.count(name), 1u) << name;
    // Object 70 was opened inside object 7, so its mesh belongs to node 7 and it gets no node of
    // its own.
    EXPECT_EQ(w.nodeNames.count("70"), 0u);
    // Every vertex lies in the offset frame: x 0..100+1, y 0..51, z 0..7.
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
        for (unsigned v = 0; v < scene->mMeshes[m]->mNumVertices; ++v) {
            const aiVector3D& p = scene->mMeshes[m]->mVertices[v];
            // The lamp at 500100, 5400050 sets the upper x and y bounds: 100 + 1 and 50 + 1. The
            // box left out by Fill would land near x -500000 if it slipped through.
            EXPECT_TRUE(p.x >= -0.001 && p.x <= 101.001 && p.y >= -0.001 && p.y <= 51.001 &&
                        p.z >= -0.001 && p.z <= 7.001)
                << p.x << " " << p.y << " " << p.z;
        }

    // The command-line tool of the model library opens it too.
    const svtest::ProcessResult info = svtest::RunProcess({"assimp", "info", dir.sub("town.fbx")});
    EXPECT_EQ(info.exitCode, 0) << info.out;
}

// Features of a GDAL DXF read: layer name and vertices of each polygon.
struct OgrFace {
    std::string layer;
    std::vector<std::array<double, 3>> corners;
};

// Reads the text report of ogrinfo line by line. The layer attribute is printed before the
// geometry of its feature, so the last layer seen belongs to the next polygon.
std::vector<OgrFace> OgrFaces(const std::string& path) {
    const svtest::ProcessResult r = svtest::RunProcess({"ogrinfo", "-ro", "-al", "-q", path},
                                                       svtest::ProcessOptions().QuietStderr());
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::vector<OgrFace> faces;
    const std::regex layerLine(R"(^\s*Layer \(String\) = (.*)$)");
    // Captures the text inside the double brackets. "POLYGON Z ((0 0 5,10 0 5,10 10 5,0 0 5))"
    // gives four comma-separated points of three numbers.
    const std::regex polygon(R"(^\s*POLYGON Z \(\((.*)\)\)\s*$)");
    std::istringstream in(r.out);
    std::string line, layer;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, layerLine))
            layer = m[1];
        else if (std::regex_match(line, m, polygon)) {
            OgrFace f;
            f.layer = layer;
            std::istringstream pts(m[1].str());
            std::string pt;
            while (std::getline(pts, pt, ',')) {
                std::istringstream xyz(pt);
                std::array<double, 3> c{};
                xyz >> c[0] >> c[1] >> c[2];
                f.corners.push_back(c);
            }
            faces.push_back(f);
        }
    }
    return faces;
}

TEST(ModelExportTest, DxfInAnyCaseReadsBackInGdalAndTheModelLibrary) {
    svtest::TempDir dir("svfbx-export");
    // Both spellings have to select the DXF writer, so the choice by extension must ignore case.
    for (const char* name : {"x.dxf", "x.DXF"}) {
        SCOPED_TRACE(name);
        {
            // A decimal-comma locale must not reach the numbers of the file.
            svtest::DecimalCommaLocale comma;
            orv::FbxExporter e(Config(dir.wsub(name)));
            EXPECT_TRUE(e.writesDxf());
            Fill(e);
            ASSERT_TRUE(e.EndModel());
        }

        const std::vector<OgrFace> faces = OgrFaces(dir.sub(name));
        ASSERT_EQ(faces.size(), 40u);
        std::map<std::string, int> perLayer;
        for (const OgrFace& f : faces) {
            ++perLayer[f.layer];
            // A triangle: three corners and the closing one.
            ASSERT_EQ(f.corners.size(), 4u);
            // No tolerance is needed here: after the offset the corners are whole numbers.
            for (const auto& c : f.corners)
                EXPECT_TRUE(c[0] >= 0 && c[0] <= 101 && c[1] >= 0 && c[1] <= 51 && c[2] >= 0 &&
                            c[2] <= 7);
        }
        // A replaced character gives one underscore, not one per byte: the space and the two
        // letters of two UTF-8 bytes each end the name in three underscores, where bytes would
        // give five.
        EXPECT_EQ(perLayer,
                  (std::map<std::string, int>{{"Buildings", 30}, {"Street_Lamps___", 10}}));

        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(dir.sub(name), 0);
        ASSERT_TRUE(scene) << importer.GetErrorString();
        Written w;
        Collect(scene, scene->mRootNode, w);
        EXPECT_EQ(w.triangles, 40u);
        // One mesh per layer comes back, so the three buildings are merged into one.
        EXPECT_EQ(scene->mNumMeshes, 2u);
        const svtest::ProcessResult info = svtest::RunProcess({"assimp", "info", dir.sub(name)});
        EXPECT_EQ(info.exitCode, 0) << info.out;
    }
}

TEST(ModelExportTest, LayerNamesHoldOnlyWhatALayerCan) {
    // Letters, digits, '-' and '$' stay, while a character outside ASCII becomes one underscore
    // even when it takes four bytes. An empty name falls back to the class id. One literal is
    // split because its hex escape would otherwise swallow the following "e".
    struct Case {
        std::string name;
        int classId;
        std::string layer;
    } cases[] = {
        {"Buildings", 8, "Buildings"},
        {"Street Lamps", 3, "Street_Lamps"},
        {"Stra\xC3\x9F"
         "e",
         4, "Stra_e"},
        {"a/b:c$-d", 5, "a_b_c$-d"},
        {"", 9, "Class9"},
        {"\xF0\x9F\x8C\xB3", 2, "_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orv::DxfWriter::LayerName(c.name, c.classId), c.layer) << c.name;
}

TEST(ModelExportTest, TwoClassesWithTheSameLayerNameStayApart) {
    svtest::TempDir dir("svfbx-export");
    orv::ExportScene scene;
    scene.classes.resize(2);
    // "A b" turns into "A_b", which is already the name of the second class, so the writer has to
    // tell them apart after the replacement.
    scene.classes[0].classId = 1;
    scene.classes[0].name = "A b";
    scene.classes[1].classId = 2;
    scene.classes[1].name = "A_b";
    for (auto& c : scene.classes) {
        c.objects.resize(1);
        c.objects[0].meshes.push_back(Box(0, 0, 1, 1, 1));
    }
    ASSERT_TRUE(orv::DxfWriter::Write(scene, dir.wsub("two.dxf")));
    std::map<std::string, int> perLayer;
    for (const OgrFace& f : OgrFaces(dir.sub("two.dxf")))
        ++perLayer[f.layer];
    // The first class keeps the plain name and the second gets a suffix; a merged layer would show
    // up as a single entry of 20.
    EXPECT_EQ(perLayer, (std::map<std::string, int>{{"A_b", 10}, {"A_b_2", 10}}));
}

TEST(ModelExportTest, AnUnwritableTargetFailsForBothFormats) {
    svtest::TempDir dir("svfbx-export");
    // The folder "missing" is not created, so the file cannot be opened for writing.
    for (const char* name : {"missing/x.dxf", "missing/x.fbx"}) {
        // A new capture per format, so the count below covers a single export.
        svtest::LogCapture log;
        orv::FbxExporter e(Config(dir.wsub(name)));
        Fill(e);
        EXPECT_FALSE(e.EndModel()) << name;
        EXPECT_EQ(log.errors().size(), 1u) << name;
        struct stat st;
        // A failing stat shows that no file was left behind.
        EXPECT_NE(::stat(dir.sub(name).c_str(), &st), 0);
    }
}

} // namespace model_export_test
