// The SFF model processor: what a generator run turns into, read back with an independent
// walker; textures as ImageMagick reads them; names that would leave the tile's folder.

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "SffWalk.h"
#include "svcore/images/Image.h"
#include "svcore/sff/SFF2BVH.h"
#include "svcore/text/Utf8.h"
#include "svgenerator/SffModelProcessor.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/TriangleMesh.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"

namespace sff_model_processor_test {

using orv::SffModelProcessor;
using Vec3d = orv::Vec<3, double>;

namespace {

// Meshes are given in world coordinates; the bounding box and the file hold them relative to this
// point.
const Vec3d kOrigin(1000, 2000, 10);

// A triangle at (x, y) in world coordinates, with normals.
void Triangle(orv::TriangleMesh& m, double x, double y) {
    // Taken before the new corners are appended, so that repeated calls on one mesh index their
    // own vertices: the second triangle gets 3, 4 and 5. The third corner lies 2 higher, which
    // gives the bounding box a height.
    const unsigned base = m.positions.size();
    m.positions.append(1, Vec3d(x, y, 10));
    m.positions.append(1, Vec3d(x + 1, y, 10));
    m.positions.append(1, Vec3d(x, y + 1, 12));
    for (int i = 0; i < 3; ++i) {
        m.normals.append(1, orv::Vec<3, float>(0, 0, 1));
        m.indices.append(1, base + i);
    }
}

std::shared_ptr<orv::IImage> Pixels(unsigned char alpha) {
    auto image = std::make_shared<orv::Image>(8, 8, orv::IImage::RGBA, 1);
    for (unsigned y = 0; y < 8; ++y) {
        unsigned char* row = image->lineData(y, 0);
        for (unsigned x = 0; x < 8; ++x) {
            row[4 * x] = 200;
            row[4 * x + 1] = 100;
            row[4 * x + 2] = 50;
            // One pixel alone carries the given alpha, so a test shows whether a single
            // translucent pixel is noticed.
            row[4 * x + 3] = (x == 3 && y == 3) ? alpha : 255;
        }
    }
    return image;
}

class SffModelProcessorTest : public ::testing::Test {
protected:
    // Without extension: the processor adds ".sff" itself, and the tests append it to read the
    // file back.
    std::string base() const { return dir.path() + "/T_1_2_3"; }
    std::unique_ptr<SffModelProcessor> make() {
        // The temporary strings behind these pointers live until the whole expression ends, so
        // they are valid throughout the constructor.
        return std::make_unique<SffModelProcessor>(
            orv::A2W_SLOW(base().c_str()).c_str(), L"_1_2_3", kOrigin,
            orv::BBox<2, double>(orv::Vec<2, double>(0, 0), orv::Vec<2, double>(1, 1)));
    }
    svtest::TempDir dir{"sffproc"};
};

} // namespace

TEST_F(SffModelProcessorTest, NoObjectsGiveAModelWithAnEmptyHierarchy) {
    {
        auto p = make();
        p->BeginModel();
        p->EndModel();
        // Without geometry the box is never extended and stays invalid.
        EXPECT_FALSE(p->getBBox().isValid());
        p->finish();
    }
    const gentest::Walk w = gentest::WalkSff(base() + ".sff");
    ASSERT_TRUE(w.ok);
    // The hierarchy block (71) is written inside the model block (64) even when it has nothing to
    // hold.
    EXPECT_EQ(w.lines, (std::vector<std::string>{"B 64 0", "B 71 0", "E", "E"}));
}

TEST_F(SffModelProcessorTest, ObjectsMeshesInstancesAndHierarchy) {
    // redToo has the same values as red but is another object, which separates merging by identity
    // from merging by equality.
    orv::EffectDefinition red, redToo, blue;
    red.effectID = redToo.effectID = blue.effectID = L"Stock_BasicMaterial";
    red.diffuseColor = redToo.diffuseColor = orv::Color4B(255, 0, 0, 255);
    blue.diffuseColor = orv::Color4B(0, 0, 255, 255);
    orv::TriangleMesh a, b, none;
    Triangle(a, 1000, 2000);
    Triangle(b, 1010, 2010);
    svtest::LogCapture log;
    {
        auto p = make();
        p->BeginModel();
        EXPECT_EQ(p->CurrentLevel(), 0);
        p->BeginObject(7);
        EXPECT_EQ(p->CurrentLevel(), 1);
        p->AddMesh(Townweave::IModelProcessor::LOD1, &a, &red);
        p->AddMesh(Townweave::IModelProcessor::LOD1, &b, &red);     // merged with a
        p->AddMesh(Townweave::IModelProcessor::LOD1, &b, &redToo);  // equal, not the same
        p->AddMesh(Townweave::IModelProcessor::LOD1, &none, &blue); // no vertices: nothing
        // Opened while object 7 is still open, so it nests inside it and the level rises to 2.
        p->BeginObject(8);
        EXPECT_EQ(p->CurrentLevel(), 2);
        orv::Mat<4, double> m;
        // Every fifth element is the diagonal, so this is the identity; elements 12 to 14 then
        // take the translation. Relative to the origin the instance stands at (5, 5, 0).
        for (int i = 0; i < 16; ++i)
            m.data()[i] = i % 5 == 0 ? 1 : 0;
        m.data()[12] = 1005;
        m.data()[13] = 2005;
        m.data()[14] = 10;
        // This name yields no instance: three calls are made here, but only two instance blocks
        // are expected below.
        p->AddInstanceMesh(Townweave::IModelProcessor::LOD1, m, L"BUILTIN_HIDE_MODEL");
        p->AddInstanceMesh(Townweave::IModelProcessor::LOD1, m, L"tree.SFF");
        // The capital letters in "tree.SFF" are accepted without a warning.
        EXPECT_TRUE(log.warnings().empty());
        // An unexpected type is only warned about; the instance is still written, as the walk
        // below confirms.
        p->AddInstanceMesh(Townweave::IModelProcessor::LOD1, m, L"bench.fbx");
        ASSERT_EQ(log.warnings().size(), 1u);
        EXPECT_EQ(log.warnings()[0], "Unexpected type of model encoutered: bench.fbx");
        p->EndObject();
        p->EndObject();
        p->EndModel();
        // Relative to the origin: x 0..11, y 0..11, z 0..2.
        const auto& box = p->getBBox();
        EXPECT_EQ(box.minimum(), Vec3d(0, 0, 0));
        EXPECT_EQ(box.maximum(), Vec3d(11, 11, 2));
        p->finish();
    }
    const gentest::Walk w = gentest::WalkSff(base() + ".sff");
    ASSERT_TRUE(w.ok) << (w.lines.empty() ? "" : w.lines[0]);
    // Model, object 7 holding object 8 (its two instances), then two mesh groups; then one
    // hierarchy entry (both reds share one consolidated mesh).
    EXPECT_EQ(w.lines[0], "B 64 0");
    EXPECT_EQ(w.lines[1], "B 66 7");
    EXPECT_EQ(w.lines[2], "B 66 8");
    EXPECT_EQ(w.count("B 69 0"), 2);
    // The number before each name is its length: 8 for tree.SFF, 9 for bench.fbx, 19 for the
    // effect's name.
    EXPECT_EQ(w.count("R 42 33 8 tree.SFF"), 1);
    EXPECT_EQ(w.count("R 42 33 9 bench.fbx"), 1);
    EXPECT_EQ(w.count("R 3 0 64"), 2);
    EXPECT_EQ(w.count("B 67 0"), 2);
    EXPECT_EQ(w.count("R 34 16 72"), 1); // 6 merged vertices, 12 bytes each
    // The mesh added with redToo stays a group of its own: 3 vertices of 12 bytes.
    EXPECT_EQ(w.count("R 34 16 36"), 1);
    EXPECT_EQ(w.count("R 34 17"), 2); // normals, which the effect also needs
    EXPECT_EQ(w.count("R 42 34 19 Stock_BasicMaterial"), 2);
    EXPECT_EQ(w.count("B 71 0"), 1);
    EXPECT_EQ(w.count("R 43 100 "), 1);
    EXPECT_EQ(w.count("R 41 101 "), 1);
}

TEST_F(SffModelProcessorTest, TexturesBesideTheTile) {
    svtest::LogCapture log;
    auto p = make();
    p->BeginModel();
    // The processor's suffix and the extension are added to the name, and the file is there as
    // soon as the call returns, without waiting for finish. The last argument matters too: 0 and 1
    // give compressed files here, 3 an uncompressed one.
    EXPECT_EQ(p->AddTextureFile(L"opaque", Pixels(255), 0), L"opaque_1_2_3.dds");
    // A single pixel of alpha 254 is enough to choose DXT5 over DXT1.
    EXPECT_EQ(p->AddTextureFile(L"alpha", Pixels(254), 1), L"alpha_1_2_3.dds");
    EXPECT_EQ(p->AddTextureFile(L"raw", Pixels(255), 3), L"raw_1_2_3.dds");
    // Without an image the name is still returned, but no file is made.
    EXPECT_EQ(p->AddTextureFile(L"nothing", nullptr, 0), L"nothing_1_2_3.dds");
    EXPECT_EQ(gentest::DdsCompression(dir.path() + "/opaque_1_2_3.dds"), "DXT1");
    EXPECT_EQ(gentest::DdsCompression(dir.path() + "/alpha_1_2_3.dds"), "DXT5");
    EXPECT_EQ(gentest::DdsCompression(dir.path() + "/raw_1_2_3.dds"), "None");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/nothing_1_2_3.dds"));
    // Names from style or model data never reach beyond the tile's folder.
    for (const wchar_t* name : {L"../up", L"sub/x", L"..\\up", L"/etc/x", L"C:x", L"..", L""}) {
        SCOPED_TRACE(orv::W2A_SLOW(name));
        // An empty result tells the caller that no texture was written.
        EXPECT_EQ(p->AddTextureFile(name, Pixels(255), 0), L"");
    }
    // One warning for each of the seven names; the four calls before them, the one without an
    // image included, logged nothing.
    EXPECT_EQ(log.warnings().size(), 7u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/../up_1_2_3.dds"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/sub"));
}

TEST_F(SffModelProcessorTest, UncreatableFileThrows) {
    // The file is opened in the constructor, so the failure shows there and not at BeginModel.
    // Missing folders are not created.
    EXPECT_THROW(SffModelProcessor((orv::A2W_SLOW(dir.path().c_str()) + L"/no/such/T").c_str(), L"",
                                   kOrigin, orv::BBox<2, double>()),
                 std::runtime_error);
}

// The picking structure made from the triangles written is the one a read of the completed
// file gives: the same hierarchy over the same triangles, meshes of several objects and
// materials included; without triangles kept there is none.
TEST_F(SffModelProcessorTest, PickingStructureIsTheOneOfTheFile) {
    orv::EffectDefinition red, blue;
    red.effectID = blue.effectID = L"Stock_BasicMaterial";
    red.diffuseColor = orv::Color4B(255, 0, 0, 255);
    blue.diffuseColor = orv::Color4B(0, 0, 255, 255);
    orv::BVHCacheEntry kept;
    {
        auto p = make();
        // Must come before the meshes are added, as the triangles are gathered while they are
        // written.
        p->keepPickingTriangles();
        p->BeginModel();
        for (int object = 0; object < 3; ++object) {
            p->BeginObject(object + 1);
            orv::TriangleMesh a, b;
            for (int i = 0; i < 40; ++i) {
                // The small offsets in y keep the triangles out of a single row, so the hierarchy
                // has something to sort in both directions.
                Triangle(a, 1000 + 3 * i, 2000 + 7 * object + (i % 5));
                Triangle(b, 1000 + 2 * i, 2100 + 5 * object + (i % 3));
            }
            p->AddMesh(Townweave::IModelProcessor::LOD1, &a, &red);
            p->AddMesh(Townweave::IModelProcessor::LOD1, &b, &blue);
            p->EndObject();
        }
        p->EndModel();
        // Fetched after EndModel, when all meshes have been handed over, and before finish
        // completes the file for the comparison.
        kept = p->pickingStructure();
        p->finish();
        // Taken by the first call.
        EXPECT_FALSE(p->pickingStructure().bvh);
    }
    const orv::SFF2BVH read(orv::A2W_SLOW((base() + ".sff").c_str()));
    ASSERT_TRUE(read.valid());
    ASSERT_TRUE(kept.bvh && kept.intersector);
    const fdo::bvh &a = *kept.bvh, &b = *read.getBVH();
    // Three objects with two materials of 40 triangles each: 240.
    ASSERT_EQ(b.primitiveCount(), 3 * 2 * 40);
    ASSERT_EQ(a.primitiveCount(), b.primitiveCount());
    ASSERT_EQ(a.nodeCount(), b.nodeCount());
    // The nodes must agree byte for byte, not just in shape. The counts are asserted first because
    // the comparison runs over a's count in both arrays.
    EXPECT_EQ(std::memcmp(a.nodes(), b.nodes(), sizeof(fdo::bvh_node) * a.nodeCount()), 0);
    EXPECT_TRUE(std::equal(a.primitiveIndices(), a.primitiveIndices() + a.primitiveCount(),
                           b.primitiveIndices()));
    // One ray tested against each triangle number: the same answers in both.
    int hits = 0;
    for (int t = 0; t < b.primitiveCount(); ++t) {
        fdo::bvh_ray ray;
        // Relative to the origin, as in the file, and pointing straight down from above the
        // triangles. For t = 5 the ray stands at (15.25, 0.25), inside the red triangle with its
        // corner at (15, 0); for t = 6 the triangle at x 18 starts at y 1, so the ray passes it
        // by.
        ray.origin = {0.25f + 3 * (t % 40), 0.25f, 5, 0};
        ray.direction = {0, 0, -1, 0};
        // The reciprocals of the direction: its zero components become infinity in floating point.
        ray.inv_direction = {1 / 0.0f, 1 / 0.0f, -1, 0};
        float ra[3] = {}, rb[3] = {};
        const bool ha = kept.intersector->intersect(t, ray, ra);
        ASSERT_EQ(ha, read.getIntersector()->intersect(t, ray, rb)) << t;
        // The distances are compared only on a hit, since a miss need not fill them in.
        if (ha) {
            EXPECT_EQ(ra[0], rb[0]);
        }
        hits += ha;
    }
    // Keeps the loop from passing merely because both sides missed every time.
    EXPECT_GT(hits, 0);

    auto unkept = make();
    unkept->BeginModel();
    unkept->EndModel();
    const orv::BVHCacheEntry none = unkept->pickingStructure();
    EXPECT_FALSE(none.bvh);
    EXPECT_FALSE(none.intersector);
}

} // namespace sff_model_processor_test
