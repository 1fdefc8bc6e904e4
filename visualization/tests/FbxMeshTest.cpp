// Imported models: loading through both loaders, the import transform, the model cache, and
// the SFF model export with its texture conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <utime.h>

#include "Vesk/Device.h"
#include "Vesk/ImgoImageHandler.h"
#include "Vesk/ShaderEffect.h"
#include "Vesk/StockEffects.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/images/ImageUtil.h"
#include "svtest/ModelFiles.h"
#include "svtest/RasterFiles.h"
#include "svtest/ScopedEnv.h"
#include "svtest/TempDir.h"
#include "svvisual/VisualizationUtils/FBXLoaderVis.h"
#include "svvisual/VisualizationUtils/FbxMesh.h"
#include "svvisual/VisualizationUtils/VeskDdsCodec.h"

namespace fbx_mesh_test {

namespace {
namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using orv::FbxMesh;
using Vesk::Objects::AutoPtr;

// Gives each test its own temporary directory and a null device, so models load without a GL
// context. The loader, the image handler and the model cache are reached through static calls and
// outlive a test, so SetUp points them at this fixture's objects and TearDown has to take those
// away again.
class FbxMeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        vd::Sys::Initialize();
        orv::VeskDdsCodec::Install();
        // Read before the next line replaces it; in the other order TearDown would put this
        // fixture's own handler back, which is destroyed with the fixture.
        previousHandler = vd::Sys::ImageHandler();
        vd::Sys::ImageHandler(&handler);
        device = vd::Sys::CreateNullDevice();
        // The effect comes out of the device's cache, so the device has to be created first.
        defaultEffect = device->Caches()
                            .Effects()
                            .AcquireStock(Vesk::Objects::Intern(L"Stock_Solid"))
                            ->NewInstance();
        orv::FBXLoaderVis::Initialize(device.Get(), defaultEffect.Get());
    }
    void TearDown() override {
        // The cache holds shared pointers to meshes. Clearing it here lets go of them while the
        // device and the image handler, which are members, still exist.
        orv::FbxMeshCache::Clear();
        orv::FBXLoaderVis::Uninitialize();
        // The loader was given raw pointers to the device and the effect. Nulls take their place
        // before the members that own them are destroyed.
        orv::FBXLoaderVis::Initialize(nullptr, nullptr);
        // The handler an earlier test's graphics share installed serves the later tests.
        vd::Sys::ImageHandler(previousHandler);
    }
    vd::IImageHandler* previousHandler = nullptr;
    std::string Path(const std::string& name) const { return dir.path() + "/" + name; }
    static std::wstring W(const std::string& s) { return svtest::WidenUtf8(s); }

    // An ASCII FBX file of one triangle with the given global settings.
    std::string Fbx(const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& settings) {
        // The triangle is written as OBJ with a material and converted by Assimp. The three files
        // share the stem, so a test that calls this more than once needs a different name each
        // time, and it can open the resulting .fbx again later by that name.
        const std::string obj = Path(name + ".obj");
        svtest::WriteText(obj, "mtllib " + name +
                                   ".mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n");
        svtest::WriteText(Path(name + ".mtl"), "newmtl red\nKd 1 0 0\n");
        const std::string fbx = Path(name + ".fbx");
        EXPECT_TRUE(svtest::AssimpExport(obj, fbx, "fbxa"));
        // The settings are edited in the exported text, in the order given. An empty list leaves
        // the axes the exporter wrote, which the "yup" case below relies on.
        for (const auto& s : settings)
            EXPECT_TRUE(svtest::SetFbxGlobal(fbx, s.first, s.second)) << s.first;
        return fbx;
    }
    // Sends a point through the model's world matrix only; the vertices stored in the mesh play no
    // part. The node is fetched on each call, so the result reflects setters called since the last
    // one.
    static Vesk::vec3<float> Apply(FbxMesh& mesh, const Vesk::vec3<float>& p) {
        vg::ARenderNode* node = mesh.getRenderNode();
        return node->WorldMatrix()->Matrix().TransformPoint(p);
    }

    // Members are destroyed in reverse order: the effect goes before the device that made it, then
    // the handler, and the directory last, when nothing above it can still be using its files.
    svtest::TempDir dir;
    vd::ImgoImageHandler handler;
    AutoPtr<vd::AVirtualDevice> device;
    AutoPtr<vd::EffectInstance> defaultEffect;
};

// The tolerance is absolute and per component, which suits the unit directions compared here but
// would be too tight for large coordinates.
void ExpectNear(const Vesk::vec3<float>& a, const Vesk::vec3<float>& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
    EXPECT_NEAR(a.z, b.z, 1e-5);
}

TEST_F(FbxMeshTest, ExtensionsStopWhereTheSinkRefuses) {
    struct Sink : orv::IEnumerate<const wchar_t*> {
        std::vector<std::wstring> got;
        bool Enumerate(const wchar_t* const& e) override {
            // The extension is stored before the answer is given, so the refused ".obj" is in the
            // list as well. A fourth entry would mean that the enumeration went on after the
            // refusal.
            got.push_back(e);
            return got.back() != L".obj";
        }
    } sink;
    FbxMesh::GetExtensions(sink);
    EXPECT_EQ(sink.got, (std::vector<std::wstring>{L".fbx", L".3ds", L".obj"}));
}

// The file's up axis, with its sign, becomes +z by a rotation; a left-handed file is mirrored.
TEST_F(FbxMeshTest, AxisMatrixSendsTheUpAxisToPlusZ) {
    // For a matrix that only turns or mirrors, the images of two perpendicular directions and the
    // sign of the determinant fix the whole matrix. For "yup", y goes to z and z to -y, so with
    // determinant 1 x must stay x: a quarter turn about x. For "yupleft", y and z change places
    // and the determinant is -1.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> settings;
        Vesk::vec3<float> up;    // the file's up direction
        Vesk::vec3<float> other; // a second file direction
        Vesk::vec3<float> otherTo;
        bool mirrored;
    } cases[] = {
        {"zup",
         {{"UpAxis", "2"}, {"FrontAxis", "1"}, {"FrontAxisSign", "-1"}},
         {0, 0, 1},
         {0, 1, 0},
         {0, 1, 0},
         false},
        {"yup", {}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}, false},
        {"ydown",
         {{"UpAxisSign", "-1"}, {"FrontAxisSign", "-1"}},
         {0, -1, 0},
         {1, 0, 0},
         {1, 0, 0},
         false},
        {"xup",
         {{"UpAxis", "0"}, {"CoordAxis", "1"}, {"FrontAxisSign", "-1"}},
         {1, 0, 0},
         {0, 1, 0},
         {0, 1, 0},
         false},
        {"xdown",
         {{"UpAxis", "0"}, {"UpAxisSign", "-1"}, {"CoordAxis", "1"}},
         {-1, 0, 0},
         {0, 1, 0},
         {0, 1, 0},
         false},
        {"yupleft", {{"CoordAxisSign", "-1"}}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new mesh for each case, since the end of the loop body inverts the axis sign of this
        // one.
        FbxMesh mesh(W(Fbx(c.name, c.settings)));
        ASSERT_NE(mesh.getRenderNode(), nullptr);
        ExpectNear(Apply(mesh, c.up), {0, 0, 1});
        ExpectNear(Apply(mesh, c.other), c.otherTo);
        const auto& m = mesh.getRenderNode()->WorldMatrix()->Matrix().m;
        // Determinant of the upper 3x3 part, expanded along its first row. It is the same whether
        // m holds rows or columns. 1 means a pure turn and -1 a mirrored model; a scale left in
        // the matrix would give some other size.
        const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                          m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                          m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        EXPECT_NEAR(det, c.mirrored ? -1.0f : 1.0f, 1e-5);
        // Inverting the axis sign turns the model over.
        mesh.setInvertAxisSign(true);
        // Same point, same mesh: the up direction that went to +z a moment ago must now go to -z,
        // so the setter has to take effect on a model that is already loaded.
        ExpectNear(Apply(mesh, c.up), {0, 0, -1});
    }
    // A z-up right-handed file with everything at its defaults keeps its coordinates.
    FbxMesh z(W(Path("zup.fbx")));
    // Opens the file that the "zup" case left in the directory, so this part depends on the loop
    // having run. The loop's own mesh is of no use here, because its axis sign was inverted.
    ASSERT_NE(z.getRenderNode(), nullptr);
    // Compared exactly, with no tolerance: a file whose axes already fit must not pick up rounding
    // from a needless rotation.
    EXPECT_TRUE(z.getRenderNode()->WorldMatrix()->Matrix() == Vesk::Objects::ADevMatrix());
    // The model comes from the FBX loader: its material is a basic material, two-sided.
    auto* group = static_cast<vg::GroupNode*>(z.getRenderNode());
    auto* geometry = dynamic_cast<vg::GeometryNode*>(group->Child(0));
    auto* material = dynamic_cast<vd::BasicMaterialEffectInstance*>(geometry->EffectInst());
    // The dynamic_cast yields null for another kind of effect, so this both checks the material's
    // type and guards the two reads below.
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(material->TwoSidedLightingFlag());
    EXPECT_FLOAT_EQ(material->SpecularColor().y, 0.5f);
}

// Centimetres come out in metres; the anchor is a point of the unscaled, axis-corrected model.
TEST_F(FbxMeshTest, UnitsAnchorsAndTransformOrder) {
    // The corners span x 100 to 300, y 200 to 600 and z 300 to 700. In metres that is 1 to 3, 2 to
    // 6 and 3 to 7, with a different extent for x than for y and z, so mixed-up axes show in the
    // bounds.
    svtest::WriteText(Path("box.obj"), "v 100 200 300\nv 300 200 300\nv 300 600 300\n"
                                       "v 100 600 700\nf 1 2 3\nf 1 3 4\n");
    ASSERT_TRUE(svtest::AssimpExport(Path("box.obj"), Path("box.fbx"), "fbxa"));
    // These three settings declare the file z-up, like the "zup" case above, so the axis
    // correction leaves the coordinates alone and the numbers below show units, anchor, scale and
    // translation only.
    ASSERT_TRUE(svtest::SetFbxGlobal(Path("box.fbx"), "UpAxis", "2"));
    ASSERT_TRUE(svtest::SetFbxGlobal(Path("box.fbx"), "FrontAxisSign", "-1"));
    ASSERT_TRUE(svtest::SetFbxGlobal(Path("box.fbx"), "FrontAxis", "1"));
    FbxMesh mesh(W(Path("box.fbx")));
    orv::BBox<3, double> b = mesh.getBounds();
    EXPECT_NEAR(b.minimum()[0], 1.0, 1e-5);
    EXPECT_NEAR(b.maximum()[2], 7.0, 1e-5);
    // Center2D takes the middle of the footprint and the lowest z as origin, here (2, 4, 3). The
    // box becomes x -1 to 1, y -2 to 2 and z 0 to 4.
    mesh.setAnchorType(orv::Center2D);
    b = mesh.getBounds();
    EXPECT_NEAR(b.minimum()[2], 0.0, 1e-5);
    EXPECT_NEAR(b.minimum()[0] + b.maximum()[0], 0.0, 1e-5);
    EXPECT_NEAR(b.minimum()[1] + b.maximum()[1], 0.0, 1e-5);
    mesh.setScaling(orv::Vec<3, float>(2.0f, 2.0f, 2.0f));
    // Scaling comes before translation: x -1 to 1 doubles to -2 to 2 and moves by 10 to 8 to 12.
    // The other order would put the maximum at (1 + 10) * 2 = 22.
    mesh.setTranslation(orv::Vec<3, float>(10.0f, 0.0f, 1.0f));
    b = mesh.getBounds();
    EXPECT_NEAR(b.minimum()[2], -1.0, 1e-5); // z of the translation is negated
    EXPECT_NEAR(b.maximum()[0], 12.0, 1e-5);
    mesh.setAnchorType(orv::LowerLeftFront);
    b = mesh.getBounds();
    // Changing the anchor keeps the scale and the translation. The left edge is now the origin, so
    // x runs from 0 to 4 after scaling and starts at 10 after the move.
    EXPECT_NEAR(b.minimum()[0], 10.0, 1e-5);
    // An unreadable model has no node and the empty box.
    FbxMesh none(W(Path("none.fbx")));
    EXPECT_EQ(none.getRenderNode(), nullptr);
    // The empty box is recognised by its infinite minimum, so a caller has to test for it before
    // calculating with the bounds.
    EXPECT_TRUE(std::isinf(none.getBounds().minimum()[0]));
}

// Another format goes to the stand-in loader: counts as the tool reports them, and a failed
// first loader leaves no nodes behind for the second to add to.
TEST_F(FbxMeshTest, FallbackLoadReplacesNodes) {
    svtest::WriteQuadObj(dir.path(), "model", "");
    ASSERT_TRUE(svtest::AssimpExport(Path("model.obj"), Path("model.fbx"), "fbxa"));
    // The expected count is taken from the exported file by a separate tool, so the test does not
    // depend on how the exporter splits the model into meshes.
    const svtest::AssimpCounts counts = svtest::AssimpInfo(Path("model.fbx"));
    // Without a device the FBX loader translates no material, so the stand-in loads again.
    orv::FBXLoaderVis::Initialize(nullptr, defaultEffect.Get());
    FbxMesh mesh(W(Path("model.fbx")));
    auto* group = static_cast<vg::GroupNode*>(mesh.getRenderNode());
    ASSERT_NE(group, nullptr);
    // One child for each mesh. Nodes kept from the failed first attempt would push the count above
    // the tool's.
    EXPECT_EQ(int(group->ChildCount()), counts.meshes);
}

TEST_F(FbxMeshTest, WindingAndBlendOverrides) {
    svtest::WriteQuadObj(dir.path());
    svtest::RasterSpec spec;
    // Four bands give the PNG an alpha channel, which the back face check at the end of this test
    // needs. The image has to be in place before the model that refers to it is loaded.
    spec.width = spec.height = 4;
    spec.bands = 4;
    spec.type = "Byte";
    spec.placed = false;
    ASSERT_TRUE(svtest::MakeGeoTiff(Path("tex.tif"), spec));
    ASSERT_EQ(
        svtest::RunProcess({"gdal_translate", "-q", "-of", "PNG", Path("tex.tif"), Path("tex.png")})
            .exitCode,
        0);
    FbxMesh mesh(W(Path("model.obj")));
    auto* group = static_cast<vg::GroupNode*>(mesh.getRenderNode());
    ASSERT_NE(group, nullptr);
    auto* first = dynamic_cast<vg::GeometryNode*>(group->Child(0));
    uint32_t before[3], after[3];
    ASSERT_TRUE(first->RenderGeometry()->Triangle(0, before));
    // Called twice with the same value on purpose: the setter states a wish, it does not toggle.
    // If each call reversed the triangles, the second would undo the first.
    mesh.setInvertWindingOrder(true);
    mesh.setInvertWindingOrder(true);
    ASSERT_TRUE(first->RenderGeometry()->Triangle(0, after));
    // Reversed once: the same corners in the opposite cyclic order.
    const std::vector<uint32_t> reversed = {before[0], before[2], before[1]};
    std::vector<uint32_t> got = {after[0], after[1], after[2]};
    // A triangle may start at any corner, so the old first corner is turned to the front before
    // comparing. With 0,1,2 before, a result of 2,1,0 becomes 0,2,1 and matches. If the corner is
    // missing, find returns the end, nothing is rotated and the comparison fails.
    std::rotate(got.begin(), std::find(got.begin(), got.end(), before[0]), got.end());
    EXPECT_EQ(got, reversed);

    auto* material = dynamic_cast<vd::BasicMaterialEffectInstance*>(first->EffectInst());
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->BaseTexture(), nullptr);
    EXPECT_FLOAT_EQ(material->AmbientColor().x, 0.7f);
    // The test starts from 1 because Modulate sets 0: coming back to 1 shows that OverrideOriginal
    // restores the material's own value and not a default.
    material->BaseTextureBlendMode(1);
    mesh.setOverrideTextureBlendMode(orv::OverrideModulate);
    EXPECT_EQ(material->BaseTextureBlendMode(), 0);
    mesh.setOverrideTextureBlendMode(orv::OverrideOriginal);
    EXPECT_EQ(material->BaseTextureBlendMode(), 1);
    material->BaseTextureBlendMode(0);
    // Second round, now from 0 and with two overrides in a row. An original of 1 still remembered
    // from the first round would come back at the end, where 0 is expected.
    mesh.setOverrideTextureBlendMode(orv::OverrideModulate);
    mesh.setOverrideTextureBlendMode(orv::OverrideDecal);
    EXPECT_EQ(material->BaseTextureBlendMode(), 1);
    mesh.setOverrideTextureBlendMode(orv::OverrideOriginal);
    EXPECT_EQ(material->BaseTextureBlendMode(), 0); // what Modulate had made it

    // The texture's alpha is in use (all 0 here): its meshes get back faces; the untextured
    // blue one does not.
    std::vector<unsigned> counts;
    // Counts are taken after the winding change and before the back faces, as the base for the
    // comparison below. The first mesh, a textured one with 2 triangles, must come out with 4.
    for (unsigned i = 0; i < group->ChildCount(); ++i)
        counts.push_back(
            dynamic_cast<vg::GeometryNode*>(group->Child(i))->RenderGeometry()->PrimitiveCount());
    EXPECT_EQ(counts, (std::vector<unsigned>{2, 1, 1}));
    mesh.addBillboardBackFaces();
    for (unsigned i = 0; i < group->ChildCount(); ++i) {
        auto* node = dynamic_cast<vg::GeometryNode*>(group->Child(i));
        const bool textured =
            dynamic_cast<vd::BasicMaterialEffectInstance*>(node->EffectInst())->BaseTexture() !=
            nullptr;
        EXPECT_EQ(node->RenderGeometry()->PrimitiveCount(), counts[i] * (textured ? 2 : 1)) << i;
    }
}

TEST_F(FbxMeshTest, CacheResetsAndRenews) {
    svtest::WriteQuadObj(dir.path(), "model", "");
    const std::wstring path = W(Path("model.obj"));
    // The second argument allows loading. With true a missing or outdated entry is loaded; with
    // false the call returns just what the cache already holds, or null.
    std::shared_ptr<FbxMesh> a = orv::FbxMeshCache::Get(path.c_str(), true);
    ASSERT_TRUE(a);
    // Each setting is moved away from its default, so that the next Get has something to reset.
    a->setAnchorType(orv::Center3D);
    a->setScaling(orv::Vec<3, float>(3.0f, 3.0f, 3.0f));
    a->setFlipYZ(true);
    a->setInvertAxisSign(true);
    a->setInvertWindingOrder(true);
    a->setRotation(orv::Vec<3, float>(0.0f, 0.0f, 90.0f));
    std::shared_ptr<FbxMesh> b = orv::FbxMeshCache::Get(path.c_str(), false);
    // The cache hands out the same object, not a copy, so the reset reaches whoever still holds
    // it. Settings made on a cached model last only until someone asks for it again.
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->getAnchorType(), orv::LocalOrigin);
    EXPECT_FALSE(b->getFlipYZ());
    EXPECT_FALSE(b->getInvertAxisSign());
    EXPECT_FALSE(b->getInvertWindingOrder());
    EXPECT_EQ(b->getScaling()[0], 1.0f);
    EXPECT_EQ(b->getRotation()[2], 0.0f);
    // A touched file is not reused.
    struct utimbuf times = {1000000, 1000000};
    // Sets the modification time back to 1970. The entry must count as outdated although the file
    // now looks older than when it was loaded, so a test for "newer than" alone would not do.
    ASSERT_EQ(::utime(Path("model.obj").c_str(), &times), 0);
    EXPECT_FALSE(orv::FbxMeshCache::Get(path.c_str(), false));
    std::shared_ptr<FbxMesh> c = orv::FbxMeshCache::Get(path.c_str(), true);
    // Both a and b still hold the old model, so its address cannot have been reused and comparing
    // pointers is meaningful. The same goes for c further down.
    EXPECT_NE(c, a);
    EXPECT_EQ(orv::FbxMeshCache::Get(path.c_str(), false), c);
    orv::FbxMeshCache::Clear();
    std::shared_ptr<FbxMesh> d = orv::FbxMeshCache::Get(path.c_str(), true);
    EXPECT_NE(d, c);
    EXPECT_NE(c->getRenderNode(), nullptr); // holders keep their models
}

// Media folders made while loading go when the model's last handle goes, not its first.
TEST_F(FbxMeshTest, MediaFoldersOutliveCopies) {
    svtest::WriteQuadObj(dir.path(), "model", "");
    const std::string media = Path("model.fbm");
    {
        FbxMesh mesh(W(Path("model.obj")));
        ASSERT_NE(mesh.getRenderNode(), nullptr);
        // The folder is made by hand once the model is loaded and stands for one that loading
        // would have made. It has to come after getRenderNode(), since a folder that is there
        // before loading counts as the user's.
        ASSERT_EQ(::mkdir(media.c_str(), 0700), 0);
        { FbxMesh copy(mesh); }
        // The copy has been destroyed by now, but the original handle remains, so the folder must
        // still be there.
        EXPECT_TRUE(std::filesystem::exists(media));
    }
    EXPECT_FALSE(std::filesystem::exists(media));
    // A folder that was there before loading is left alone.
    ASSERT_EQ(::mkdir(media.c_str(), 0700), 0);
    {
        FbxMesh mesh(W(Path("model.obj")));
        // The result is not needed; the call makes sure that the model is loaded while the folder
        // already exists.
        mesh.getRenderNode();
    }
    EXPECT_TRUE(std::filesystem::exists(media));
}

// ---------------------------------------------------------------------------------------------
// SFF export, checked with the independent walker of the format.

std::vector<std::string> Walk(const std::string& path) {
    // Returns the walker's output, one record a line: the kind, then its fields separated by
    // spaces. If the walker rejects the file the list is empty, so callers fail on their size or
    // content checks.
    const svtest::ProcessResult r = svtest::RunProcess({"python3", SV_SFF_WALKER, path});
    std::vector<std::string> lines;
    if (r.exitCode != 0)
        return lines;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Kinds(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        out.push_back(l.substr(0, l.find(' ')));
    return out;
}

// Two digits make one byte, so "412e" becomes "A.". An odd digit at the end is dropped, and stoi
// throws on a pair that does not start with a hex digit.
std::string Unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::vector<float> Floats(const std::string& line) {
    // The numbers are the last field of the line: raw float bytes in hex. They are copied in the
    // machine's own byte order, so on a little-endian machine "0000803f" reads as 1.0.
    const std::string hex = line.substr(line.rfind(' ') + 1);
    const std::string bytes = Unhex(hex);
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

TEST_F(FbxMeshTest, SffRecordSequence) {
    svtest::WriteText(Path("one.obj"),
                      "mtllib one.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n");
    svtest::WriteText(Path("one.mtl"), "newmtl m\nKd 0.5 0.25 1\n");
    FbxMesh one(W(Path("one.obj")));
    // The second argument asks for the model to be centred, the third for the texture folders to
    // be kept. Both are off here, so the positions can be compared with the OBJ file directly.
    ASSERT_TRUE(one.createSffFile(W(Path("one.sff")), false, false));
    const std::vector<std::string> lines = Walk(Path("one.sff"));
    EXPECT_EQ(Kinds(lines),
              (std::vector<std::string>{"begin_model", "begin_model", "begin_material",
                                        "diffuse_color", "ambient_color", "emissive_color",
                                        "specular_color", "glossiness", "end_object", "begin_mesh",
                                        "vertices_3f", "normals_3f", "texcoords_2f", "faces",
                                        "end_object", "end_object", "end_object"}));
    // Guards the fixed indices below; they count lines from the list above.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[9], "begin_mesh 0");
    EXPECT_EQ(lines[13], "faces 3 0,1,2");
    const std::vector<float> diffuse = Floats(lines[3]);
    // The file gives three colour values; the export adds 1 as the fourth.
    EXPECT_EQ(diffuse, (std::vector<float>{0.5f, 0.25f, 1.0f, 1.0f}));
    // The y-up file is written z-up: (0, 1, 0) becomes (0, 0, 1).
    const std::vector<float> p = Floats(lines[10]);
    ASSERT_EQ(p.size(), 9u);
    // Three floats a vertex, so indices 6 to 8 are the third vertex and 8 is its z.
    EXPECT_NEAR(p[8], 1.0f, 1e-6);
    EXPECT_NEAR(p[7], 0.0f, 1e-6);

    // Three nodes: node groups 64, 66, 66 and mesh keys 0, 1, 2; centred on the footprint.
    svtest::WriteQuadObj(dir.path(), "three", "");
    // OBJ numbers vertices through the whole file, starting at 1. The face uses 9 to 11 because
    // the two objects before it hold eight vertices.
    svtest::WriteText(Path("three.obj"),
                      svtest::ReadText(Path("three.obj")) +
                          "o C\nv 5 5 5\nv 6 5 5\nv 6 6 9\nusemtl blue\nf 9 10 11\n");
    FbxMesh three(W(Path("three.obj")));
    ASSERT_TRUE(three.createSffFile(W(Path("three.sff")), true, false));
    std::vector<std::string> nodes, meshes;
    float minZ = 1e9f, minX = 1e9f, maxX = -1e9f;
    for (const std::string& l : Walk(Path("three.sff"))) {
        // rfind with position 0 can match only at the start of the line, so this is a test for a
        // prefix.
        if (l.rfind("begin_model", 0) == 0 || l.rfind("begin_node", 0) == 0)
            nodes.push_back(l);
        if (l.rfind("begin_mesh", 0) == 0)
            meshes.push_back(l);
        if (l.rfind("vertices_3f", 0) == 0) {
            const std::vector<float> v = Floats(l);
            for (size_t i = 0; i + 2 < v.size(); i += 3) {
                minX = std::min(minX, v[i]);
                maxX = std::max(maxX, v[i]);
                minZ = std::min(minZ, v[i + 2]);
            }
        }
    }
    EXPECT_EQ(nodes, (std::vector<std::string>{"begin_model", "begin_model", "begin_node 0",
                                               "begin_node 0", "begin_node 0"}));
    // Mesh numbers run on through the file and do not start again at each node: four meshes under
    // three nodes, 0 to 3.
    EXPECT_EQ(meshes, (std::vector<std::string>{"begin_mesh 0", "begin_mesh 1", "begin_mesh 2",
                                                "begin_mesh 3"}));
    EXPECT_NEAR(minZ, 0.0f, 1e-5);
    // Opposite extremes that add up to 0 mean the model is centred in x. The sums use the stored
    // vertex positions, so the export has to move the vertices themselves.
    EXPECT_NEAR(minX + maxX, 0.0f, 1e-5);
}

TEST_F(FbxMeshTest, SffFailuresLeaveNothing) {
    FbxMesh missing(W(Path("missing.obj")));
    EXPECT_FALSE(missing.createSffFile(W(Path("missing.sff")), true, false));
    // A model that cannot be read must be noticed before the output is created, or the output has
    // to be removed again.
    EXPECT_FALSE(std::filesystem::exists(Path("missing.sff")));
    svtest::WriteQuadObj(dir.path(), "model", "");
    FbxMesh mesh(W(Path("model.obj")));
    // The folder does not exist: the file cannot be created.
    EXPECT_FALSE(mesh.createSffFile(W(Path("no/such/folder/model.sff")), true, false));
    // The file is created but cannot be written to its end.
    EXPECT_FALSE(mesh.createSffFile(L"/dev/full", true, false));
    // On Linux /dev/full can be opened, but writing to it fails for lack of space. Clearing away a
    // half-written export must not delete such a device.
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

// The texture naming table: converted or copied next to the SFF file, by size, bands and
// format, and the references the file records.
TEST_F(FbxMeshTest, TextureConversionTable) {
    ASSERT_EQ(::mkdir(Path("model").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(Path("model/maps").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(Path("up").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0700), 0);
    // ASSERT_TRUE inside the lambda returns from the lambda only, so after a failed raster the
    // test goes on and fails again later.
    auto raster = [&](const std::string& name, int w, int h, int bands, const char* format) {
        svtest::RasterSpec spec;
        spec.width = w;
        spec.height = h;
        spec.bands = bands;
        spec.type = "Byte";
        spec.placed = false;
        // The value changes with band, column and row, so the images are not flat; the remainder
        // keeps it within a byte.
        spec.value = [](int b, int c, int r) { return double((b * 50 + c + r) % 256); };
        spec.format = format;
        ASSERT_TRUE(svtest::MakeGeoTiff(Path(name), spec));
        // GDAL can leave a metadata file beside the image, and it is deleted so that only the
        // image stays. Removing a file that is not there does no harm.
        std::remove(Path(name + ".aux.xml").c_str());
    };
    // Small sizes show every rule: a side off a power of two grows to the next one, each side
    // on its own; a side already on one stays.
    raster("model/wood.bmp", 5, 3, 3, "BMP");
    raster("model/leaf.png", 4, 4, 4, "PNG");
    raster("model/big.png", 6, 6, 4, "PNG");
    raster("model/flat.png", 4, 4, 3, "PNG");
    raster("model/maps/a.png", 4, 4, 4, "PNG");
    raster("up/escape.png", 4, 4, 4, "PNG");
    std::shared_ptr<orv::IImage> dds = orv::ImageUtil::CreateImage(8, 8, orv::IImage::RGBA, 1);
    orv::ImageUtil::Clear(dds, std::uint32_t(0x80402010));
    orv::DDSFileUtil::SaveTexture(dds, W(Path("model/bark.dds")));

    // The order matters: references are expected in this order, and the checks further down pick
    // maps/a.png and ../up/escape.png by their indices 5 and 6.
    const char* textures[] = {"wood.bmp", "leaf.png",   "big.png",          "bark.dds",
                              "flat.png", "maps/a.png", "../up/escape.png", "gone.png"};
    std::string obj = "mtllib m.mtl\n", mtl;
    for (int i = 0; i < 8; ++i) {
        // One object with its own triangle and material for each texture. Vertex numbers run
        // through the file, so object 2 uses 7, 8 and 9. The triangles lie at different heights, z
        // = i, and share no corner. The faces all use the first texture coordinate.
        obj += "o N" + std::to_string(i) + "\nv 0 0 " + std::to_string(i) + "\nv 1 0 " +
               std::to_string(i) + "\nv 0 1 " + std::to_string(i) + "\nvt 0 0\nusemtl t" +
               std::to_string(i) + "\nf " + std::to_string(3 * i + 1) + "/1 " +
               std::to_string(3 * i + 2) + "/1 " + std::to_string(3 * i + 3) + "/1\n";
        mtl += "newmtl t" + std::to_string(i) + "\nKd 1 1 1\nmap_Kd " + textures[i] + "\n";
    }
    svtest::WriteText(Path("model/m.obj"), obj);
    svtest::WriteText(Path("model/m.mtl"), mtl);

    // The three exports, flat, with folders kept, and with a folder blocked, are walked by one
    // run of the walker: its start-up costs more than the walks.
    std::map<std::string, std::vector<std::string>> walked;
    // Reads the map when called, so it can be defined before the map is filled. An unknown path
    // gives an empty list, which is why the number of files is checked first.
    auto refs = [&](const std::string& sff) { return walked[sff]; };
    auto size = [&](const std::string& path) {
        unsigned w = 0, h = 0;
        handler.GetImageSize(W(path), &w, &h);
        return std::to_string(w) + "x" + std::to_string(h);
    };
    // One mesh serves all three exports. An export therefore must not leave its texture names in
    // the model, or the second would not find maps/a.png again.
    FbxMesh mesh(W(Path("model/m.obj")));
    ASSERT_TRUE(mesh.createSffFile(W(Path("out/m.sff")), true, false));
    ASSERT_EQ(::mkdir(Path("kept").c_str(), 0700), 0);
    ASSERT_TRUE(mesh.createSffFile(W(Path("kept/m.sff")), true, true));
    // Where the folder cannot be made (a file holds its name), the texture goes flat.
    ASSERT_EQ(::mkdir(Path("kept/blocked").c_str(), 0700), 0);
    svtest::WriteText(Path("kept/blocked/maps"), "not a folder");
    ASSERT_TRUE(mesh.createSffFile(W(Path("kept/blocked/m.sff")), true, true));
    {
        // The walker prints a "file" line before the records of each file, and the references
        // after it are stored under that path. The offsets 5 and 12 are the lengths of the two
        // prefixes.
        const svtest::ProcessResult r =
            svtest::RunProcess({"python3", SV_SFF_WALKER, Path("out/m.sff"), Path("kept/m.sff"),
                                Path("kept/blocked/m.sff")});
        ASSERT_EQ(r.exitCode, 0);
        std::istringstream in(r.out);
        std::string file;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("file ", 0) == 0)
                file = line.substr(5);
            else if (line.rfind("texture_ref ", 0) == 0)
                walked[file].push_back(Unhex(line.substr(12)));
        ASSERT_EQ(walked.size(), 3u);
    }
    // The new ending is added to the full old name, so wood.bmp gives wood.bmp.jpg. Three bands
    // become JPEG, even for a PNG of fitting size. With four bands a PNG of fitting size keeps its
    // name and one of 6x6 is written as .scaled.png. DDS becomes PNG.
    EXPECT_EQ(
        refs(Path("out/m.sff")),
        (std::vector<std::string>{"wood.bmp.jpg", "leaf.png", "big.png.scaled.png", "bark.dds.png",
                                  "flat.png.jpg", "a.png", "escape.png", "gone.png"}));
    // A texture that cannot be read keeps its reference; nothing is written for it.
    EXPECT_FALSE(std::filesystem::exists(Path("out/gone.png")));
    // 5 grows to 8 and 3 to 4, so the proportions may change.
    EXPECT_EQ(size(Path("out/wood.bmp.jpg")), "8x4");
    // Equal bytes show that a texture that already fits is copied and not encoded again.
    EXPECT_EQ(svtest::ReadText(Path("out/leaf.png")), svtest::ReadText(Path("model/leaf.png")));
    EXPECT_EQ(size(Path("out/big.png.scaled.png")), "8x8");
    EXPECT_EQ(size(Path("out/bark.dds.png")), "8x8");
    EXPECT_EQ(size(Path("out/flat.png.jpg")), "4x4");

    // Folders kept: maps/a.png below the SFF folder; a name climbing out stays inside.
    const std::vector<std::string> kept = refs(Path("kept/m.sff"));
    ASSERT_EQ(kept.size(), 8u);
    EXPECT_EQ(kept[5], "maps/a.png");
    // The leading ".." is dropped and the rest of the path kept, so the file lands in kept/up and
    // not beside the export folder.
    EXPECT_EQ(kept[6], "up/escape.png");
    EXPECT_TRUE(std::filesystem::exists(Path("kept/maps/a.png")));
    EXPECT_TRUE(std::filesystem::exists(Path("kept/up/escape.png")));
    // The blocked folder's export.
    const std::vector<std::string> flat = refs(Path("kept/blocked/m.sff"));
    ASSERT_EQ(flat.size(), 8u);
    EXPECT_EQ(flat[5], "a.png");
    EXPECT_TRUE(std::filesystem::exists(Path("kept/blocked/a.png")));
    // Walks the whole temporary tree, so a texture written beside the expected folders, or a file
    // left over from a conversion, is found wherever it lies.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        EXPECT_EQ(e.path().string().find(Path("kept")) == 0 ||
                      e.path().string().find(Path("out")) == 0 ||
                      e.path().string().find(Path("model")) == 0 ||
                      e.path().string().find(Path("up")) == 0,
                  true)
            << e.path();
}

} // namespace

namespace {

// Three bytes form a 24-bit number that is cut into four groups of 6 bits; missing bytes count as
// 0 and show as "=". "M" gives 0x4D0000, groups 19 and 16, so "TQ==". The casts to uint8_t matter:
// a negative char would otherwise set the high bits.
std::string Base64(const std::string& bytes) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 |
                           (i + 1 < bytes.size() ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0) |
                           (i + 2 < bytes.size() ? uint32_t(uint8_t(bytes[i + 2])) : 0);
        out += abc[n >> 18 & 63];
        out += abc[n >> 12 & 63];
        out += i + 1 < bytes.size() ? abc[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? abc[n & 63] : '=';
    }
    return out;
}

// A texture embedded in the model is kept in memory when loading; the export saves it to a
// temporary file, converts it beside the SFF file and leaves no temporary file behind.
TEST_F(FbxMeshTest, EmbeddedTextureLeavesNoTemporaryFile) {
    const uint8_t pixels[16] = {255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 9};
    // The last argument is the length of a row in bytes: 2 pixels of 4 bytes.
    ASSERT_TRUE(handler.Save(W(Path("skin.png")), 2, 2, vd::eFormatRGBA8, pixels, 8));
    // Three positions of 3 floats, then three texture coordinates of 2 floats: 36 + 24 = 60 bytes.
    // The JSON below repeats these lengths, the offset 36 and the extent of the positions, so a
    // change here has to be made there too.
    const float data[15] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1};
    const std::string buffer(reinterpret_cast<const char*>(data), sizeof data);
    svtest::WriteText(
        Path("embedded.gltf"),
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
        "\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,"
        "\"TEXCOORD_0\":1},\"material\":0}]}],\"materials\":[{\"name\":\"skin\","
        "\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}}],"
        "\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"data:image/png;base64," +
            Base64(svtest::ReadText(Path("skin.png"))) +
            "\"}],\"buffers\":[{\"byteLength\":60,\"uri\":\"data:application/octet-stream;"
            "base64," +
            Base64(buffer) +
            "\"}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":36},"
            "{\"buffer\":0,\"byteOffset\":36,\"byteLength\":24}],\"accessors\":[{\"bufferView\":0,"
            "\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1,1,0]},"
            "{\"bufferView\":1,\"componentType\":5126,\"count\":3,\"type\":\"VEC2\"}]}");
    // The picture now exists only inside the model, so a texture found later cannot have come from
    // this file.
    std::remove(Path("skin.png").c_str());
    ASSERT_EQ(::mkdir(Path("tmp").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0700), 0);
    // Set before the model is loaded, so temporary files from loading as well as from the export
    // go to this empty folder, where the last check would find them.
    svtest::ScopedEnv tmp("TMPDIR", Path("tmp"));
    FbxMesh mesh(W(Path("embedded.gltf")));
    auto* group = static_cast<vg::GroupNode*>(mesh.getRenderNode());
    ASSERT_NE(group, nullptr);
    auto* node = dynamic_cast<vg::GeometryNode*>(group->Child(0));
    auto* material = dynamic_cast<vd::BasicMaterialEffectInstance*>(node->EffectInst());
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->BaseTexture(), nullptr);
    auto* texture = dynamic_cast<vd::ASimpleTexture*>(material->BaseTexture()->Raster().Get());
    ASSERT_NE(texture, nullptr);
    // No file name means the texture was made from memory, so the export has no source file to
    // copy and must write one first.
    EXPECT_TRUE(texture->FileName().IsEmpty());
    EXPECT_EQ(texture->Width(), 2u);

    ASSERT_TRUE(mesh.createSffFile(W(Path("out/e.sff")), true, false));
    std::vector<std::string> refs;
    for (const std::string& l : Walk(Path("out/e.sff")))
        if (l.rfind("texture_ref ", 0) == 0)
            refs.push_back(Unhex(l.substr(12)));
    ASSERT_EQ(refs.size(), 1u);
    // The middle of the name is chosen during the export, so only its start and its ending are
    // checked. The ending shows the way taken: saved as .dds, then converted like bark.dds above.
    EXPECT_EQ(refs[0].rfind("fbx_", 0), 0u) << refs[0];
    EXPECT_EQ(refs[0].substr(refs[0].size() - 8), ".dds.png");
    EXPECT_TRUE(std::filesystem::exists(Path("out/" + refs[0])));
    EXPECT_TRUE(std::filesystem::is_empty(Path("tmp")));
}

} // namespace

} // namespace fbx_mesh_test
