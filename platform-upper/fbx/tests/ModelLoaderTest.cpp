/*
 * Loads small generated models through FBXLoader, ModelReader and ModelNodeBuilder and compares
 * the results with the assimp tool's report or with values worked out by hand. The fixture puts a
 * null device and a default effect into the process-wide material library before a test and takes
 * them out afterwards, since loading materials depends on that shared state. Most inputs start as
 * OBJ text that the tool exports to other formats, after which single FBX settings may be
 * overwritten. The checks cover counts, units, axes, handedness, failed loads, material sharing
 * and relative paths.
 */
#include <gtest/gtest.h>

#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "Vesk/Device.h"
#include "Vesk/ShaderEffect.h"
#include "Vesk/StockEffects.h"
#include "svfbx/FBXLoader.h"
#include "svfbx/ModelGeometryNode.h"
#include "svfbx/ModelNodeBuilder.h"
#include "svfbx/ModelScene.h"
#include "svfbx/QMLibraryUtility.h"
#include "svtest/ModelFiles.h"
#include "svtest/TempDir.h"

namespace model_loader_test {

namespace {
namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;
using Nodes = std::vector<AutoPtr<vg::GeometryNode>>;

// The device has to exist before the effect, which comes from its cache, and both before the
// library is told about them.
class ModelLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        vd::Sys::Initialize();
        device = vd::Sys::CreateNullDevice();
        AutoPtr<vd::IRenderEffect> solid =
            device->Caches().Effects().AcquireStock(Vesk::Objects::Intern(L"Stock_Solid"));
        defaultEffect = solid->NewInstance();
        orv::QMLibraryUtility::Library()->SetDevice(device.Get());
        orv::QMLibraryUtility::Library()->SetDefaultEffect(defaultEffect.Get());
    }
    // The library is a static object that outlives the fixture, so it is cleared while the device
    // and effect still exist; a later test must not meet them.
    void TearDown() override {
        orv::QMLibraryUtility::Library()->SetDevice(nullptr);
        orv::QMLibraryUtility::Library()->SetDefaultEffect(nullptr);
    }
    std::string Path(const std::string& name) const { return dir.path() + "/" + name; }
    static std::wstring W(const std::string& s) { return svtest::WidenUtf8(s); }

    // The references go straight to the loader, so a test can preset wrong values and see whether
    // they were replaced.
    bool Load(const std::string& path, Nodes& nodes, orv::FBXLoader::UpAxis& axis, int& sign,
              bool& left) {
        return orv::FBXLoader::Load(nodes, axis, sign, left, W(path), true);
    }
    static unsigned Triangles(const Nodes& nodes) {
        unsigned n = 0;
        for (const auto& node : nodes)
            n += node->RenderGeometry()->PrimitiveCount();
        return n;
    }
    // Counts instances by address. Nodes must share one instance per material for this to match
    // the tool's count; two equal but separate instances would count as two.
    static size_t Materials(const Nodes& nodes) {
        std::set<const void*> distinct;
        for (const auto& node : nodes)
            distinct.insert(node->EffectInst());
        return distinct.size();
    }

    // Members are destroyed in reverse order: first the effect, then the device it came from, and
    // the folder last.
    svtest::TempDir dir;
    AutoPtr<vd::AVirtualDevice> device;
    AutoPtr<vd::EffectInstance> defaultEffect;
};

// Every format loads with the mesh, triangle and material counts of the import tool's own
// report, and one geometry node per mesh.
TEST_F(ModelLoaderTest, CountsMatchTheToolsReport) {
    svtest::WriteQuadObj(dir.path());
    // The texture file exists but holds no image, so the counts below cannot depend on a texture
    // that decodes.
    svtest::WriteText(Path("tex.png"), "");
    const std::string obj = Path("model.obj");
    ASSERT_TRUE(svtest::AssimpExport(obj, Path("ascii.fbx"), "fbxa"));
    // The tool's own binary FBX 7.5 export is one it cannot read back: our converter writes 7.4.
    ASSERT_TRUE(svtest::FbxToBinary(SV_FBX_TO_BINARY, Path("ascii.fbx"), Path("binary.fbx")));
    ASSERT_TRUE(svtest::AssimpExport(obj, Path("model.3ds"), "3ds"));
    ASSERT_TRUE(svtest::AssimpExport(obj, Path("model.dae"), "collada"));
    svtest::WriteDxf(Path("faces.dxf"));
    for (const char* name :
         {"model.obj", "binary.fbx", "ascii.fbx", "model.3ds", "model.dae", "faces.dxf"}) {
        SCOPED_TRACE(name);
        const svtest::AssimpCounts expected = svtest::AssimpInfo(Path(name));
        // Guards against an empty report, with which the comparisons below could hold for a model
        // that loaded nothing.
        ASSERT_GT(expected.meshes, 0);
        Nodes nodes;
        // Axis, sign and handedness start with values other than the expected ones, so the checks
        // further down fail if the loader leaves them untouched.
        orv::FBXLoader::UpAxis axis = orv::FBXLoader::ZAxis;
        int sign = 0;
        bool left = true;
        ASSERT_TRUE(Load(Path(name), nodes, axis, sign, left));
        EXPECT_EQ(int(nodes.size()), expected.meshes);
        EXPECT_EQ(int(Triangles(nodes)), expected.faces);
        EXPECT_EQ(int(Materials(nodes)), expected.materials);
        // Reads the file again without building geometry. Here a node stands for a mesh node of
        // the file, which may carry several meshes, so the count is compared with meshNodes
        // instead of meshes.
        orv::ModelScene scene;
        ASSERT_TRUE(orv::ModelReader::Read(W(Path(name)), orv::ModelReader::TriangulateAll, scene,
                                           nullptr));
        EXPECT_EQ(int(scene.nodes.size()), expected.meshNodes);
        if (orv::ModelReader::IsFbx(W(Path(name)))) {
            // The FBX rules (no triangulation by the library) give the same triangles.
            orv::ModelScene fbx;
            ASSERT_TRUE(
                orv::ModelReader::Read(W(Path(name)), orv::ModelReader::FbxRules, fbx, nullptr));
            Nodes built;
            // Calling the builder directly takes the place of FBXLoader, so the device and default
            // effect are passed in as options.
            orv::ModelNodeBuilder::Options options;
            options.device = device.Get();
            options.defaultEffect = defaultEffect.Get();
            orv::ModelNodeBuilder::Build(fbx, W(Path(name)), options, built);
            EXPECT_EQ(int(built.size()), expected.meshes);
            EXPECT_EQ(int(Triangles(built)), expected.faces);
            EXPECT_EQ(int(Materials(built)), expected.materials);
        }
        EXPECT_EQ(axis, orv::FBXLoader::YAxis);
        EXPECT_EQ(sign, 1);
        EXPECT_FALSE(left);
        // Object ids count up over the nodes of one load.
        for (size_t i = 0; i < nodes.size(); ++i)
            EXPECT_EQ(dynamic_cast<orv::ModelGeometryNode&>(*nodes[i]).ObjectID(), i + 1);
    }
}

TEST_F(ModelLoaderTest, UnreadableFilesAppendNothing) {
    svtest::WriteText(Path("broken.obj"), "this is not a model\x01\x02");
    svtest::WriteText(Path("empty.fbx"), "");
    // One path does not exist and the other is a file of no bytes; both must return false and
    // leave the list empty.
    for (const char* name : {"missing.obj", "empty.fbx"}) {
        Nodes nodes;
        orv::FBXLoader::UpAxis axis = orv::FBXLoader::ZAxis;
        int sign = 0;
        bool left = false;
        EXPECT_FALSE(Load(Path(name), nodes, axis, sign, left)) << name;
        EXPECT_TRUE(nodes.empty());
    }
}

// The FBX rules keep triangles and quadrangles and leave out longer polygons; units come from
// the file's unit scale (centimetres by default), axes from its global settings.
TEST_F(ModelLoaderTest, FbxRulesUnitsAndAxes) {
    // The first face is a pentagon of vertices 1 to 5, the second a quadrangle of vertices 6 to 9
    // spanning x 300 to 400 and y 0 to 100. The pentagon is the one skipped polygon, and the
    // quadrangle supplies the six corners.
    svtest::WriteText(Path("pent.obj"), "v 0 0 0\nv 100 0 0\nv 150 100 0\nv 50 200 0\n"
                                        "v -50 100 0\nv 300 0 0\nv 400 0 0\nv 400 100 0\n"
                                        "v 300 100 0\nf 1 2 3 4 5\nf 6 7 8 9\n");
    ASSERT_TRUE(svtest::AssimpExport(Path("pent.obj"), Path("cm.fbx"), "fbxa"));
    orv::ModelScene scene;
    ASSERT_TRUE(
        orv::ModelReader::Read(W(Path("cm.fbx")), orv::ModelReader::FbxRules, scene, nullptr));
    EXPECT_EQ(scene.skippedPolygons, 1u);
    EXPECT_DOUBLE_EQ(scene.fileUnitCentimetres, 1.0);
    // Metres per file unit: 1 centimetre x 0.01.
    EXPECT_DOUBLE_EQ(scene.unitScale, 0.01);
    ASSERT_EQ(scene.nodes.size(), 1u);
    ASSERT_EQ(scene.nodes[0].parts.size(), 1u);
    EXPECT_EQ(scene.nodes[0].parts[0].cornerCount(), 6u); // the quadrangle's two triangles

    // In metres: the node keeps the file's coordinates; in centimetres they shrink 100 times.
    Nodes cm, m;
    orv::FBXLoader::UpAxis axis = orv::FBXLoader::XAxis;
    int sign = 0;
    bool left = true;
    ASSERT_TRUE(Load(Path("cm.fbx"), cm, axis, sign, left));
    std::string metres = Path("m.fbx");
    ASSERT_TRUE(svtest::AssimpExport(Path("pent.obj"), metres, "fbxa"));
    // The factor is in centimetres, so 100 makes one file unit a metre and the scale becomes 100 x
    // 0.01 = 1.
    ASSERT_TRUE(svtest::SetFbxGlobal(metres, "UnitScaleFactor", "100"));
    ASSERT_TRUE(Load(metres, m, axis, sign, left));
    ASSERT_FALSE(cm.empty());
    ASSERT_FALSE(m.empty());
    const Vesk::vec3<float> corner(400, 100, 0);
    // The scale sits in the node's world matrix and not in the vertices: 400 x 0.01 = 4 and 100 x
    // 0.01 = 1 for the centimetre file.
    const auto inCm = cm[0]->WorldMatrix()->Matrix().TransformPoint(corner);
    const auto inM = m[0]->WorldMatrix()->Matrix().TransformPoint(corner);
    EXPECT_NEAR(inCm.x, 4.0f, 1e-5);
    EXPECT_NEAR(inCm.y, 1.0f, 1e-5);
    // Neighbouring floats near 400 are about 3e-5 apart, so the tolerance has to be wider than the
    // one used near 4.
    EXPECT_NEAR(inM.x, 400.0f, 1e-3);

    // The strings go into the file, the last three fields are what the reader must report, with
    // axes 0, 1, 2 for x, y, z. The system is right-handed when coordinate axis cross up axis
    // points along the front axis. In the first row x cross z is -y but the front is +y, so it is
    // left-handed; turning the front round in the second row makes it right-handed.
    struct Case {
        const char* up;
        const char* upSign;
        const char* coordSign;
        const char* front;
        int axis;
        int sign;
        bool left;
    } cases[] = {
        {"2", "1", "1", "1", 2, 1, true},   // z up, +y front, x right: left-handed
        {"2", "1", "1", "-1", 2, 1, false}, // z up, -y front: right-handed
        {"1", "1", "1", "2", 1, 1, false},  // the tool's own axes
        {"1", "-1", "1", "2", 1, -1, true}, // y down mirrors
        {"1", "1", "-1", "2", 1, 1, true},  // x to the left mirrors
        {"0", "1", "1", "-2", 0, 1, false}, // x up, y right, -z front: right-handed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.up) + c.upSign + c.coordSign);
        // The first two rows differ in the front axis alone and share the name axes211.fbx, so
        // each pass exports the model anew before changing its settings.
        const std::string path = Path(std::string("axes") + c.up + c.upSign + c.coordSign + ".fbx");
        ASSERT_TRUE(svtest::AssimpExport(Path("pent.obj"), path, "fbxa"));
        ASSERT_TRUE(svtest::SetFbxGlobal(path, "UpAxis", c.up));
        ASSERT_TRUE(svtest::SetFbxGlobal(path, "UpAxisSign", c.upSign));
        ASSERT_TRUE(svtest::SetFbxGlobal(path, "CoordAxisSign", c.coordSign));
        // The file keeps sign and axis apart: "-2" is written as sign -1 and, by skipping the
        // first character, axis 2.
        ASSERT_TRUE(svtest::SetFbxGlobal(path, "FrontAxisSign", c.front[0] == '-' ? "-1" : "1"));
        ASSERT_TRUE(
            svtest::SetFbxGlobal(path, "FrontAxis", c.front[0] == '-' ? c.front + 1 : c.front));
        // With x up, the coordinate axis cannot be x as well, so it moves to y.
        if (c.axis == 0) {
            ASSERT_TRUE(svtest::SetFbxGlobal(path, "CoordAxis", "1"));
        }
        orv::ModelScene s;
        ASSERT_TRUE(orv::ModelReader::Read(W(path), orv::ModelReader::FbxRules, s, nullptr));
        EXPECT_EQ(s.upAxis, c.axis);
        EXPECT_EQ(s.upSign, c.sign);
        EXPECT_EQ(s.leftHanded, c.left);
    }
}

// Two files with a material of the same name keep their own materials; one file's materials
// are shared between its loads.
TEST_F(ModelLoaderTest, MaterialsAreCachedPerFile) {
    ASSERT_EQ(::mkdir(Path("one").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(Path("two").c_str(), 0700), 0);
    // Both folders get the same file names and the same material name; the colour is the one
    // difference, so a cache keyed by material name alone would give the second model the first
    // one's red.
    auto write = [&](const std::string& folder, const char* colour) {
        svtest::WriteText(Path(folder + "/m.obj"), "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                                   "usemtl Material #1\nf 1 2 3\n");
        svtest::WriteText(Path(folder + "/m.mtl"),
                          std::string("newmtl Material #1\nKd ") + colour + "\n");
    };
    write("one", "1 0 0");
    write("two", "0 1 0");
    Nodes a, b, again;
    orv::FBXLoader::UpAxis axis;
    int sign;
    bool left;
    ASSERT_TRUE(Load(Path("one/m.obj"), a, axis, sign, left));
    ASSERT_TRUE(Load(Path("two/m.obj"), b, axis, sign, left));
    // Loading the first file again after the second shows that the second did not push out or
    // replace its cached material.
    ASSERT_TRUE(Load(Path("one/m.obj"), again, axis, sign, left));
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(again.size(), 1u);
    auto* ma = dynamic_cast<vd::BasicMaterialEffectInstance*>(a[0]->EffectInst());
    auto* mb = dynamic_cast<vd::BasicMaterialEffectInstance*>(b[0]->EffectInst());
    ASSERT_NE(ma, nullptr);
    ASSERT_NE(mb, nullptr);
    EXPECT_NE(ma, mb);
    EXPECT_FLOAT_EQ(ma->DiffuseColor().x, 1.0f);
    EXPECT_FLOAT_EQ(mb->DiffuseColor().y, 1.0f);
    // Compares addresses: the second load must return the same instance, not an equal copy.
    EXPECT_EQ(again[0]->EffectInst(), ma);
    // Joining file and material with a bare "|" would give "a|b|c" for both pairs, so the key has
    // to mark where the file name ends.
    EXPECT_NE(orv::ModelNodeBuilder::CacheKey(L"a|b", L"c"),
              orv::ModelNodeBuilder::CacheKey(L"a", L"b|c"));
}

} // namespace

namespace {

// A model named without a folder is read from the working folder, which loading never changes;
// its textures are found beside it.
TEST(ModelReader, RelativeNamesAndTheWorkingFolder) {
    svtest::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    svtest::WriteQuadObj(dir.path());
    char before[4096];
    // The working folder belongs to the whole process, so it is remembered here and put back
    // before the results are checked.
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    orv::ModelScene scene;
    // Results are stored until the folder is restored. An ASSERT failing in between would leave
    // the test early, with later tests running in a folder that is about to be deleted.
    const bool read =
        orv::ModelReader::Read(L"model.obj", orv::ModelReader::TriangulateAll, scene, nullptr);
    char during[4096];
    const bool cwd = ::getcwd(during, sizeof during) != nullptr;
    ASSERT_EQ(::chdir(before), 0);
    ASSERT_TRUE(read);
    ASSERT_TRUE(cwd);
    EXPECT_EQ(std::string(during), dir.path());
    // Looked up by name, so the test does not depend on the order of the materials.
    const orv::ModelMaterial* red = nullptr;
    for (const orv::ModelMaterial& m : scene.materials)
        if (m.name == L"red")
            red = &m;
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->texture.name, L"tex.png");
    // A model name without a folder counts as lying in ".", which is put in front of the texture's
    // name.
    EXPECT_EQ(red->texture.path, L"./tex.png");
}

} // namespace

} // namespace model_loader_test
