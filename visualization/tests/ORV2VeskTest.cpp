// Conversions to the graphics system: values, samplers and whole meshes, and the object-id
// coding they use.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "svtest/LogCapture.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/VisualizationUtils/ORV2Vesk.h"

namespace orv2_vesk_test {

using orv::BBox;
using orv::Color4B;
using orv::EffectDefinition;
using orv::ObjectInfoManager;
using orv::ORV2Vesk;
using orv::TriangleMesh;
using orv::Vec;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SBox3;
namespace vd = Vesk::Devices;

namespace {

// A fan of triangles over n vertices on a circle.
void FillMesh(TriangleMesh& m, unsigned n, bool indexed) {
    // Vertex i lies at angle 0.01 * i on the unit circle and z cycles through 0, 0.25 and 0.5. So
    // vertex 0 gives the largest x, exactly 1, and vertex 2 the largest z, 0.5, which the
    // model-box checks count on.
    for (unsigned i = 0; i < n; ++i)
        m.positions.push_back(
            Vec<3, double>(std::cos(i * 0.01), std::sin(i * 0.01), 0.25 * (i % 3)));
    // Without indices the vertices are read in threes, so 6 vertices make 2 triangles. With them
    // vertex 0 is shared by n - 2 triangles and the last index is n - 1. Writing the bound as i +
    // 1 < n keeps n = 0 from wrapping around.
    if (indexed)
        for (unsigned i = 1; i + 1 < n; ++i) {
            m.indices.push_back(0);
            m.indices.push_back(i);
            m.indices.push_back(i + 1);
        }
}

// Reads one raw 32-bit word of a vertex. Stride and field offsets count words, not bytes: a field
// that follows a three-float position is at offset 3. A float field comes back as its bit pattern
// and has to be copied into a float.
uint32_t Word(const vd::AVertexBuffer& vb, unsigned vertex, unsigned offset) {
    return vb.CopyData()[size_t(vertex) * vb.Stride() + offset];
}

} // namespace

TEST(ORV2VeskTest, ValuesConvert) {
    orv::Mat<4, double> m;
    // Every element gets its own value, exact in float, so a swapped row and column shows: element
    // (1, 2) is 1 * 4 + 2 + 0.5 = 6.5, while (2, 1) would be 9.5.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) = r * 4 + c + 0.5;
    Vesk::mat4<float> f;
    ORV2Vesk::DoubleToFloatMatrix4(m, f);
    EXPECT_EQ(f.m[1][2], 6.5f) << "row by row, no transposition";
    EXPECT_EQ(f.m[3][0], 12.5f);
    // The z value 1e39 is larger than a float can hold; only y is checked here.
    EXPECT_EQ(ORV2Vesk::Vec3dToFloat3(Vec<3, double>(1.25, -2, 1e39)).y, -2.0f);
    EXPECT_EQ(ORV2Vesk::ToVec3f({1, 2, 3})[2], 3.0f);
    EXPECT_EQ(ORV2Vesk::ToFloat3(Vec<3, float>(4, 5, 6)), Vesk::vec3<float>(4, 5, 6));

    const Vesk::vec3<float> c3 = ORV2Vesk::Color4ToFloat3(Color4B(255, 128, 0, 7));
    EXPECT_FLOAT_EQ(c3.x, 255 * 0.003921569f);
    EXPECT_FLOAT_EQ(c3.y, 128 * 0.003921569f);
    EXPECT_FLOAT_EQ(ORV2Vesk::Color4ToFloat4(Color4B(0, 0, 0, 51)).w, 51 * 0.003921569f);
    const Color4B back = ORV2Vesk::Float4ToColor4B({1, 0.5f, 0, 0.999f});
    // The conversion back cuts off the fraction and does not round: 0.5 * 255 = 127.5 gives 127
    // and 0.999 * 255 = 254.745 gives 254.
    EXPECT_EQ(back, Color4B(255, 127, 0, 254));
    // A tile's colours may be anything: outside 0 to 1 the nearest end, no number 0.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(ORV2Vesk::Float4ToColor4B({1e30f, -1e30f, inf, -inf}), Color4B(255, 0, 255, 0));
    // NaN fails every ordered comparison, so limiting to 0 and 1 needs to settle it on purpose.
    // 3e9 is past the range of a 32-bit int too, so the limit has to be applied before any cast to
    // an integer.
    EXPECT_EQ(
        ORV2Vesk::Float4ToColor4B({std::numeric_limits<float>::quiet_NaN(), 1.5f, -0.5f, 3e9f}),
        Color4B(0, 255, 0, 255));

    // Boxes: a point box is a box, a reversed one is empty.
    EXPECT_FALSE(ORV2Vesk::ToSBox3(BBox<3, float>(Vec<3, float>(1, 1, 1), Vec<3, float>(1, 1, 1)))
                     .IsEmpty());
    // Only x is reversed here (2 above 1), while y and z are in order: one bad axis is enough to
    // make the whole box empty.
    BBox<3, float> reversed;
    reversed.minimum() = Vec<3, float>(2, 0, 0);
    reversed.maximum() = Vec<3, float>(1, 1, 1);
    EXPECT_TRUE(ORV2Vesk::ToSBox3(reversed).IsEmpty());
    EXPECT_TRUE(ORV2Vesk::ToSBox3(BBox<3, float>()).IsEmpty());
    // The region supplies x and y, and the two extra arguments become the lower and upper z.
    const SBox3 region = ORV2Vesk::Region2BBox(
        BBox<2, double>(Vec<2, double>(10, 20), Vec<2, double>(30, 40)), -5, 7);
    EXPECT_EQ(region.Min(), Vesk::vec3<float>(10, 20, -5));
    EXPECT_EQ(region.Max(), Vesk::vec3<float>(30, 40, 7));
    BBox<2, double> badRegion;
    EXPECT_TRUE(ORV2Vesk::Region2BBox(badRegion, 0, 1).IsEmpty());
    // An empty box turns into minimum +infinity and maximum -infinity, so extending it by a point
    // with min and max yields just that point.
    const BBox<3, float> empty = ORV2Vesk::ToBBox3f(SBox3());
    EXPECT_EQ(empty.minimum()[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(empty.maximum()[2], -std::numeric_limits<float>::infinity());
    const BBox<3, float> b = ORV2Vesk::ToBBox3f(SBox3({1, 2, 3}, {4, 5, 6}));
    EXPECT_EQ(b.minimum(), (Vec<3, float>(1, 2, 3)));
    EXPECT_EQ(b.maximum(), (Vec<3, float>(4, 5, 6)));
}

TEST(ORV2VeskTest, AddressModesAndSamplers) {
    // The two enumerations are one apart: modes 0 to 4 on one side are 1 to 5 on the other. Both
    // directions are checked, so a change to either enumeration shows up here.
    for (int m = 0; m <= 4; ++m) {
        const auto mode = static_cast<EffectDefinition::TextureAddressMode>(m);
        EXPECT_EQ(ORV2Vesk::ConvertTamToVesk(mode), uint32_t(m + 1));
        EXPECT_EQ(ORV2Vesk::ConverTamToOrv(uint32_t(m + 1)), mode);
    }
    {
        // Modes out of range become wrap, each with one warning naming this source.
        svtest::LogCapture log;
        EXPECT_EQ(ORV2Vesk::ConvertTamToVesk(static_cast<EffectDefinition::TextureAddressMode>(7)),
                  uint32_t(vd::eAddressWrap));
        // 0 and 6 are the nearest values on either side of the valid range 1 to 5. Together with
        // the 7 above they make the three warnings counted below.
        EXPECT_EQ(ORV2Vesk::ConverTamToOrv(0), EffectDefinition::AddressWrap);
        EXPECT_EQ(ORV2Vesk::ConverTamToOrv(6), EffectDefinition::AddressWrap);
        const std::vector<svtest::LogEntry> warnings = log.at(log4cplus::WARN_LOG_LEVEL);
        ASSERT_EQ(warnings.size(), 3u);
        for (const auto& w : warnings) {
            EXPECT_NE(w.message.find("Invalid texture address mode. Using Wrap."),
                      std::string::npos)
                << w.message;
            EXPECT_NE(w.file.find("ORV2Vesk.cpp"), std::string::npos) << w.file;
        }
        EXPECT_TRUE(log.at(log4cplus::ERROR_LOG_LEVEL).empty());
    }

    // The filter value switches between 0 and 1: any anisotropy below 1 gives 21, and 1 or more
    // gives 85. The anisotropy itself is handed through unchanged, even -1.
    const struct {
        int aniso;
        uint32_t filter;
    } cases[] = {{0, 21}, {-1, 21}, {1, 85}, {16, 85}};
    for (const auto& c : cases) {
        EffectDefinition::TextureSampler s;
        s.maxAnisotropy = c.aniso;
        s.addressU = EffectDefinition::AddressClamp;
        s.addressV = EffectDefinition::AddressMirror;
        s.borderColor = Color4B(255, 0, 51, 255);
        AutoPtr<vd::ASamplerState> st = ORV2Vesk::CreateSamplerState(s);
        ASSERT_TRUE(st);
        EXPECT_EQ(st->Filter(), c.filter) << c.aniso;
        EXPECT_EQ(st->MaxAnisotropy(), c.aniso);
        EXPECT_EQ(st->AddressU(), uint32_t(vd::eAddressClamp));
        EXPECT_EQ(st->AddressV(), uint32_t(vd::eAddressMirror));
        // The sampler's W mode is not set above, so this is its default carried through.
        EXPECT_EQ(st->AddressW(), uint32_t(vd::eAddressWrap));
        EXPECT_FLOAT_EQ(st->BorderColor().z, 51 / 255.0f);
    }
}

TEST(ORV2VeskTest, MeshComponentsBecomeFieldsOfTheVertexFormat) {
    // A mesh without positions yields a null pointer, not an empty mesh, so callers have to test
    // the result.
    TriangleMesh empty;
    EXPECT_FALSE(ORV2Vesk::OrvMesh2VeskMesh(empty, nullptr, false, 0, false));

    // Positions only, no indices: a position-only format and no index buffer.
    TriangleMesh plain;
    FillMesh(plain, 6, false);
    AutoPtr<vd::SimpleMesh> m = ORV2Vesk::OrvMesh2VeskMesh(plain, nullptr, false, 0, false);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->VertexFormat()->FormatBits(), uint32_t(vd::eBitPosition));
    EXPECT_EQ(m->VertexFormat()->FieldCount(), 1u);
    EXPECT_FALSE(m->IndexBuffer());
    EXPECT_EQ(m->PrimitiveType(), Vesk::Objects::eTriangleList);
    // Six unindexed vertices, three for each triangle.
    EXPECT_EQ(m->PrimitiveCount(), 2u);
    EXPECT_NEAR(m->ModelBox().Max().x, 1.0f, 1e-6);
    EXPECT_NEAR(m->ModelBox().Max().z, 0.5f, 1e-6);
    EXPECT_EQ(m->Position(1),
              Vesk::vec3<float>(float(std::cos(0.01)), float(std::sin(0.01)), 0.25f));

    // Normals, a colour and texture-coordinate sets 0 and 3.
    TriangleMesh full;
    FillMesh(full, 3, true);
    for (int i = 0; i < 3; ++i) {
        full.normals.push_back(Vec<3, float>(0, 0, 1));
        full.colors.push_back(Color4B(10, 20, 30, 40));
        full.texCoords[0].push_back(Vec<2, double>(0.5, i));
        full.texCoords[3].push_back(Vec<2, double>(2, 3));
    }
    m = ORV2Vesk::OrvMesh2VeskMesh(full, nullptr, false, 0, false);
    ASSERT_TRUE(m);
    const vd::AVertexFormat& f = *m->VertexFormat();
    // Each texture-coordinate set has its own bit, set n being the bit of set 0 shifted left by n.
    // Sets 1 and 2 are empty and must leave their bits clear; set 3 keeps its number and does not
    // move down to 1.
    EXPECT_EQ(f.FormatBits(), uint32_t(vd::eBitPosition | vd::eBitNormal | vd::eBitColor |
                                       vd::eBitTexCoord0 | (vd::eBitTexCoord0 << 3)));
    const int colour = f.FindField(vd::eUsageColor);
    ASSERT_GE(colour, 0);
    // The colour is packed as A<<24 | R<<16 | G<<8 | B: alpha 40 is 0x28, red 10 is 0x0A, green 20
    // is 0x14 and blue 30 is 0x1E.
    EXPECT_EQ(Word(*m->VertexBuffer(), 1, f.Field(unsigned(colour)).offset), 0x280A141Eu);
    // The search key holds the usage in its low byte and the set number from bit 8 up.
    const int uv3 = f.FindField(vd::eUsageTexCoord | (3 << 8));
    ASSERT_GE(uv3, 0);
    uint32_t two = Word(*m->VertexBuffer(), 2, f.Field(unsigned(uv3)).offset);
    float value;
    std::memcpy(&value, &two, 4);
    EXPECT_EQ(value, 2.0f);
    ASSERT_TRUE(m->IndexBuffer());
    EXPECT_EQ(m->IndexBuffer()->IndexCount(), 3u);
}

TEST(ORV2VeskTest, IndicesAre16BitUpTo32767Vertices) {
    // The switch to 32-bit indices comes at 32768 vertices, although an unsigned 16-bit index
    // could reach 65535. The two large cases sit directly on either side of that limit.
    const struct {
        unsigned vertices;
        bool sixteen;
    } cases[] = {{3, true}, {32767, true}, {32768, false}};
    for (const auto& c : cases) {
        TriangleMesh mesh;
        FillMesh(mesh, c.vertices, true);
        AutoPtr<vd::SimpleMesh> m = ORV2Vesk::OrvMesh2VeskMesh(mesh, nullptr, false, 0, false);
        ASSERT_TRUE(m && m->IndexBuffer());
        EXPECT_EQ(m->IndexBuffer()->Is16Bit(), c.sixteen) << c.vertices;
        // The fan's last index is the highest vertex number, so it is the first to be damaged if
        // the chosen width were too small.
        EXPECT_EQ(m->IndexBuffer()->Index(m->IndexBuffer()->IndexCount() - 1), c.vertices - 1);
    }
}

TEST(ORV2VeskTest, ObjectIdsAreColouredOnlyWithATableWidth) {
    TriangleMesh mesh;
    FillMesh(mesh, 4, false);
    // Local id i takes table cell i + 1, since cell 0 means "no object". With width 4, id 0 is
    // cell (1, 0), coded 0x10000 with x from bit 16 and y in the low byte; id 14 is cell 15 = (3,
    // 3), coded 0x30003. The undefined id is coded 0.
    for (unsigned id : {0u, 14u, TriangleMesh::UndefLocalID, 14u})
        mesh.ids.push_back(id);
    // Width 4: the codes of the coding table.
    AutoPtr<vd::SimpleMesh> m = ORV2Vesk::OrvMesh2VeskMesh(mesh, nullptr, false, 4, false);
    ASSERT_TRUE(m);
    int id = m->VertexFormat()->FindField(vd::eUsageObjectID);
    ASSERT_GE(id, 0);
    const unsigned at = m->VertexFormat()->Field(unsigned(id)).offset;
    EXPECT_EQ(at, 3u) << "appended after the position";
    EXPECT_EQ(Word(*m->VertexBuffer(), 0, at), 0x10000u);
    EXPECT_EQ(Word(*m->VertexBuffer(), 1, at), 0x30003u);
    EXPECT_EQ(Word(*m->VertexBuffer(), 2, at), 0u);
    EXPECT_EQ(Word(*m->VertexBuffer(), 3, at), 0x30003u);
    // Width 0: a field only when always asked for, and nothing written into it.
    m = ORV2Vesk::OrvMesh2VeskMesh(mesh, nullptr, false, 0, false);
    EXPECT_LT(m->VertexFormat()->FindField(vd::eUsageObjectID), 0);
    // The third argument asks for the id field even without a table width. Its words then stay 0,
    // which reads as "no object".
    m = ORV2Vesk::OrvMesh2VeskMesh(mesh, nullptr, true, 0, false);
    id = m->VertexFormat()->FindField(vd::eUsageObjectID);
    ASSERT_GE(id, 0);
    EXPECT_EQ(Word(*m->VertexBuffer(), 1, m->VertexFormat()->Field(unsigned(id)).offset), 0u);
}

TEST(ObjectInfoManagerTest, ColourCodesRoundTrip) {
    // For id 70000 and width 1024 the cell is 70001 = 68 * 1024 + 369, so x = 369 = 0x171 and y =
    // 68 = 0x44. The low byte of x goes to bits 16 to 23, its remaining bits start at bit 8, and y
    // fills the low byte: 0x710144. With width 1, id 0 is cell (0, 1).
    const struct {
        uint32_t id, size, code;
    } cases[] = {{0, 4, 0x10000}, {14, 4, 0x30003}, {70000, 1024, 0x710144}, {0, 1, 0x01}};
    for (const auto& c : cases) {
        EXPECT_EQ(ObjectInfoManager::LocalID2ColorCode(c.id, c.size), c.code) << c.id;
        EXPECT_EQ(ObjectInfoManager::ColorCode2LocalID(c.code, c.size), c.id) << c.id;
    }
    EXPECT_EQ(ObjectInfoManager::LocalID2ColorCode(TriangleMesh::UndefLocalID, 4), 0u);
    EXPECT_EQ(ObjectInfoManager::ColorCode2LocalID(0, 4), TriangleMesh::UndefLocalID);
}

TEST(ObjectInfoManagerTest, IdFieldTakesTheHighestUnusedWord) {
    // Words 0-2 position, word 3 unused, words 4-5 texture coordinates.
    vd::VertexFormat gap;
    gap.AddField(vd::eFloat3, vd::eUsagePosition, 0, 0, 0, 0);
    gap.AddField(vd::eFloat2, vd::eUsageTexCoord, 0, 0, 0, 4);
    EXPECT_EQ(ObjectInfoManager::AddVertexIDField(gap), 3u);
    // The id went into the hole at word 3, so the vertex did not grow. Below, position and colour
    // fill words 0 to 3 without a hole, and the id is added as word 4, making the stride 5.
    EXPECT_EQ(gap.Stride(), 6u);
    vd::VertexFormat full(vd::eBitPosition | vd::eBitColor);
    EXPECT_EQ(ObjectInfoManager::AddVertexIDField(full), 4u);
    EXPECT_EQ(full.Stride(), 5u);
    const vd::VertexField& f = full.Field(full.FieldCount() - 1);
    EXPECT_EQ(f.type, ObjectInfoManager::GetIDVertexFieldType());
    EXPECT_EQ(f.usage, ObjectInfoManager::GetIDVertexFieldUsage());
    EXPECT_EQ(f.usageIndex, 7u);
    // A buffer without the field is left alone.
    AutoPtr<vd::AVertexBuffer> vb = vd::VertexBufferBuilder(vd::eBitPosition).Build();
    orv::DynamicBuffer<unsigned int> ids;
    ids.push_back(1);
    // There is nothing to compare afterwards: the call only has to return without writing through
    // a field that does not exist.
    ObjectInfoManager::SetIDColors(vb.Get(), ids, 4, false);
}

TEST(ORV2VeskTest, ConvertedMeshesDrawTheirColoursAndObjectCodes) {
    vd::Sys::Initialize();
    AutoPtr<vd::AVirtualDevice> dev =
        vd::Sys::CreateVirtualDevice(nullptr, L"VirtualDeviceDx10", vd::eFormatRGBA8);
    ASSERT_TRUE(dev) << Vesk::Objects::ToUtf8(vd::Sys::LastError());
    // One triangle over the top left half of the target, clockwise on screen.
    TriangleMesh mesh;
    for (const auto& p :
         {Vec<3, double>(-1, 1, 0.5), Vec<3, double>(1, 1, 0.5), Vec<3, double>(-1, -1, 0.5)}) {
        mesh.positions.push_back(p);
        mesh.colors.push_back(Color4B(200, 100, 50, 255));
        mesh.ids.push_back(14);
    }
    AutoPtr<vd::SimpleMesh> m = ORV2Vesk::OrvMesh2VeskMesh(mesh, dev.Get(), false, 4, false);
    ASSERT_TRUE(m);
    AutoPtr<vd::ATarget> colour = dev->CreateRenderTarget(16, 16, 1, vd::eFormatRGBA8);
    AutoPtr<vd::ATarget> ids = dev->CreateRenderTarget(16, 16, 1, vd::eFormatRGBA8);
    vd::ATarget* targets[] = {colour.Get(), ids.Get()};
    // One draw fills both targets: the vertex colours go to the first and the object codes to the
    // second, so the order of this array matters.
    ASSERT_TRUE(dev->SetRenderTargets(2, targets, nullptr));
    // Clearing to 0 makes uncovered pixels read as the code for "no object", which the check at
    // (14, 14) relies on.
    dev->Clear(vd::eClearColor, Vesk::vec4<float>(0, 0, 0, 0));
    vd::ADrawContext ctx(dev.Get());
    ASSERT_TRUE(ctx.DrawGeometry(*m, nullptr));
    // Reads one RGBA8 pixel as a little-endian word. Rows are pitch bytes apart, which may be more
    // than 16 * 4. If mapping fails the result is 0, so a 0 means something only beside the
    // non-zero checks.
    auto pixel = [](vd::ATarget* t, unsigned x, unsigned y) {
        AutoPtr<vd::IMappableRaster> r = t->MappableRaster();
        void* data = nullptr;
        unsigned pitch = 0;
        uint32_t v = 0;
        if (r && r->Map(vd::eMapRead, &data, &pitch))
            std::memcpy(&v, static_cast<uint8_t*>(data) + y * pitch + x * 4, 4);
        return v;
    };
    EXPECT_EQ(pixel(colour.Get(), 2, 2), 0xFF3264C8u); // bytes 200, 100, 50, 255
    EXPECT_EQ(pixel(ids.Get(), 2, 2), ObjectInfoManager::LocalID2ColorCode(14, 4));
    EXPECT_EQ(pixel(ids.Get(), 14, 14), 0u);
    // Unbinds the targets before the local pointers to them are released.
    dev->SetRenderTargets(0, nullptr, nullptr);
}

} // namespace orv2_vesk_test
