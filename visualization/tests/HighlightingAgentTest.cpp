// The selection agent in the id-buffer and highlighting passes, drawn on the GL device: tile
// geometry with per-vertex ids, registered and unregistered gizmo groups, and the fixed agent.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "Vesk/RenderList.h"
#include "VisualGL.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/DynamicBuffer.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/HighlightingAgent.h"
#include "svvisual/IHighlighting.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/SelectionShaders.h"
#include "svvisual/VeskHelpers/VeskNodes.h"

namespace highlighting_agent_test {

using orv::Color4B;
using orv::HighlightingAgent;
using orv::ObjectInfo;
using orv::ObjectInfoManager;
using orv::SelectionShaders;
using orv::TileCoords;
using orv::TileID;
using svvisualtest::AutoPtr;
namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;

namespace {

// Side of the square targets in pixels. Clip space spans 2 units, so one unit is 8 pixels: x from
// -1 to 0 covers columns 0 to 7, and y from 0 to 1 covers rows 0 to 7, since row 0 is the top.
constexpr unsigned kSize = 16;

// A quad over clip-space x0..x1, y0..y1 (clockwise on screen, so front-facing), every vertex
// with one local id when withIDs (table side tableSize).
AutoPtr<vd::AVertexBuffer> QuadVertices(float x0, float y0, float x1, float y1, bool withIDs,
                                        uint32_t localID = 0, uint32_t tableSize = 1) {
    AutoPtr<vd::AVertexFormat> format(new vd::AVertexFormat(vd::eBitPosition));
    // The id field has to be part of the format before the buffer is built, because SetIDColors
    // below fills the ids into the finished buffer.
    if (withIDs)
        ObjectInfoManager::AddVertexIDField(*format);
    vd::VertexBufferBuilder b(format);
    // Two triangles with six vertices of their own and no index buffer, which is why six ids are
    // needed below.
    for (const auto& p : {Vesk::vec3<float>(x0, y1, 0.5f), Vesk::vec3<float>(x1, y1, 0.5f),
                          Vesk::vec3<float>(x0, y0, 0.5f), Vesk::vec3<float>(x1, y1, 0.5f),
                          Vesk::vec3<float>(x1, y0, 0.5f), Vesk::vec3<float>(x0, y0, 0.5f)})
        b.AddPosition(p);
    AutoPtr<vd::AVertexBuffer> vb = b.Build();
    if (withIDs) {
        // All corners carry the same id, so the whole quad is expected to show one code.
        orv::DynamicBuffer<unsigned int> ids;
        for (int i = 0; i < 6; ++i)
            ids.push_back(localID);
        ObjectInfoManager::SetIDColors(vb.Get(), ids, tableSize, false);
    }
    return vb;
}

// The node gets a mesh but no effect of its own; what is written to the targets comes from the
// agent under test.
AutoPtr<vg::GeometryNode> PlainNode(const AutoPtr<vd::AVertexBuffer>& vb) {
    AutoPtr<vg::GeometryNode> node(new vg::GeometryNode);
    node->RenderGeometry(new vd::SimpleMesh(Vesk::Objects::eTriangleList, vb, nullptr));
    return node;
}

// A highlighting source that knows a single object, (5, 2), and paints it red. The tests place
// this object at different local ids to see that the colour follows the object.
class Source : public orv::IHighlighting {
public:
    // Only a matching entry of the map is changed; the others keep the colour they came with. The
    // result says whether a match was found.
    bool getColors(std::map<ObjectInfo, Color4B>& colors) override {
        bool any = false;
        for (auto& c : colors)
            if (c.first == ObjectInfo(5, 2)) {
                c.second = Color4B(255, 0, 0, 255);
                any = true;
            }
        return any;
    }
    bool isEmpty() const override { return false; }
};

class HighlightingAgentGL : public svvisualtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // Without a device the members stay empty, as the shaders, the manager and the targets all
        // need one.
        if (!dev)
            return;
        shaders = std::make_shared<SelectionShaders>(*dev);
        manager = std::make_shared<ObjectInfoManager>(dev, shaders);
        // The source is set before a tile is registered, so it is in place for all tiles of a
        // test.
        manager->setHighlighting(std::make_shared<Source>());
        ids = dev->CreateRenderTarget(kSize, kSize, 1, vd::eFormatRGBA8);
        groups = dev->CreateRenderTarget(kSize, kSize, 1, vd::eFormatRGBA8);
    }
    void TearDown() override {
        // Takes the targets off the device before the fixture's members release them.
        if (dev)
            dev->SetRenderTargets(0, nullptr, nullptr);
    }
    // Draws the world with the agent into the two targets (one for the highlighting mask).
    void Draw(vg::AAgent* agent, Vesk::Objects::IWorld* world, bool twoTargets) {
        vd::ATarget* targets[] = {ids.Get(), groups.Get()};
        // With two targets the first receives the local code and the second the group. With one,
        // the mask goes to the first, so the tests read mask colours from ids as well. The
        // assertions here leave only Draw, not the calling test.
        ASSERT_TRUE(dev->SetRenderTargets(twoTargets ? 2 : 1, targets, nullptr));
        // Clearing to zero lets 0 stand for "nothing drawn here" and removes what an earlier pass
        // in the same test left behind.
        dev->Clear(vd::eClearColor, Vesk::vec4<float>(0, 0, 0, 0));
        ASSERT_TRUE(svvisualtest::RunAgent(dev, agent, world));
        dev->SetRenderTargets(0, nullptr, nullptr);
    }
    // Row-major lookup with y counted from the top; at() throws on a pixel outside the image.
    static uint32_t At(const std::vector<uint32_t>& px, unsigned x, unsigned y) {
        return px.at(y * kSize + x);
    }
    std::shared_ptr<SelectionShaders> shaders;
    std::shared_ptr<ObjectInfoManager> manager;
    AutoPtr<vd::ATarget> ids, groups;
};

} // namespace

TEST_F(HighlightingAgentGL, TilesAndGizmosInTheIDBufferAndTheHighlightingMask) {
    // The tile: three local ids (a 2 x 2 table); its left-half quad carries local id 1.
    const TileID tile(TileCoords(1, 0, 0), 77);
    auto data = std::make_shared<orv::TileData>();
    auto idData = std::make_shared<orv::TileIDData>();
    // The position in this list is the local id, so id 1 is object (5, 2), the one the source
    // highlights. Three ids do not fit a table of side 1, and side 2 leaves one cell unused.
    idData->localIDs = {ObjectInfo(5, 1), ObjectInfo(5, 2), ObjectInfo(5, 3)};
    // Each object gets the pair (i, i + 1), for instance (1, 2) for object (5, 2).
    for (uint32_t i = 0; i < 3; ++i)
        idData->featureRanges.emplace(idData->localIDs[i], std::make_pair(i, i + 1));
    data->idData = idData;
    AutoPtr<vd::AVertexBuffer> tileVertices = QuadVertices(-1, -1, 0, 1, true, 1, 2);
    AutoPtr<orv::TileGeometryNode> tileNode(new orv::TileGeometryNode(tile, 0));
    tileNode->RenderGeometry(
        new orv::CallbackMesh(Vesk::Objects::eTriangleList, tileVertices.Get(), nullptr, nullptr));
    // A registered gizmo group over the top right quarter, an unregistered one below it.
    AutoPtr<vg::GroupNode> gizmo(new vg::GroupNode), stranger(new vg::GroupNode);
    // Clip space x 0 to 1, y 0 to 1 is columns 8 to 15, rows 0 to 7. The next quad fills rows 8 to
    // 15 of the same columns.
    gizmo->AddChild(PlainNode(QuadVertices(0, 0, 1, 1, false)).Get());
    stranger->AddChild(PlainNode(QuadVertices(0, -1, 1, 0, false)).Get());
    AutoPtr<vg::ARenderList> world(new vg::ARenderList);
    world->Insert(tileNode.Get());
    world->Insert(gizmo.Get());
    world->Insert(stranger.Get());

    // The tile and one gizmo are made known to the manager before the first pass. The other group
    // never is, and the pixel checks at (12, 12) depend on that.
    manager->registerTile(tile, data, nullptr);
    const ObjectInfo gizmoID = manager->registerGizmo(gizmo.Get());
    // The gizmo's colour is set on the manager directly and does not come from the highlighting
    // source.
    manager->setGizmoHighlighting(gizmoID, Color4B(0, 255, 0, 255));
    const uint32_t group = manager->tileIndex(tile);
    // The first tile in a fresh manager gets index 2, so its group differs from the 0 of a cleared
    // pixel.
    ASSERT_EQ(group, 2u);

    AutoPtr<HighlightingAgent> idAgent(new HighlightingAgent(manager, HighlightingAgent::IDBuffer));
    Draw(idAgent.Get(), world.Get(), true);
    const std::vector<uint32_t> local = svvisualtest::ReadWords(ids.Get());
    const std::vector<uint32_t> groupWords = svvisualtest::ReadWords(groups.Get());
    ASSERT_EQ(local.size(), kSize * kSize);
    // Pixel (2, 2) lies in the tile's left half. The code depends on the table side as well as the
    // id, so the 2 must match the side used when the vertices were filled.
    EXPECT_EQ(At(local, 2, 2), ObjectInfoManager::LocalID2ColorCode(1, 2));
    EXPECT_EQ(At(groupWords, 2, 2), group);
    // A gizmo has no id table: its feature id is written as it is, and the shared gizmo group in
    // the second target marks how to read it.
    EXPECT_EQ(At(local, 12, 3), uint32_t(gizmoID.featureID()));
    EXPECT_EQ(At(groupWords, 12, 3), ObjectInfoManager::GizmoGroupID);
    EXPECT_EQ(At(local, 12, 12), 0u);
    EXPECT_EQ(At(groupWords, 12, 12), 0u);
    // What was drawn decodes to the objects.
    TileID outTile;
    ObjectInfo out;
    // The group word comes first here and the local word second, the reverse of the order in which
    // the targets are bound.
    ASSERT_TRUE(manager->decodeIDColors({At(groupWords, 2, 2), At(local, 2, 2)}, outTile, out));
    EXPECT_EQ(outTile, tile);
    EXPECT_EQ(out, ObjectInfo(5, 2));
    ASSERT_TRUE(manager->decodeIDColors({At(groupWords, 12, 3), At(local, 12, 3)}, outTile, out));
    EXPECT_EQ(out, gizmoID);

    AutoPtr<HighlightingAgent> maskAgent(
        new HighlightingAgent(manager, HighlightingAgent::Highlighting));
    // This pass overwrites the ids target. The words of the id pass were copied into vectors
    // before, so they are not affected.
    Draw(maskAgent.Get(), world.Get(), false);
    const std::vector<uint32_t> mask = svvisualtest::ReadWords(ids.Get());
    // Local id 1 leads to object (5, 2) and so to the red of the source.
    EXPECT_EQ(At(mask, 2, 2), 0xFF0000FFu);  // red, RGBA bytes
    EXPECT_EQ(At(mask, 12, 3), 0xFF00FF00u); // the gizmo's green
    EXPECT_EQ(At(mask, 12, 12), 0u);

    // Without any highlighted object the tile leaves the mask pass.
    manager->clearHighlighting(orv::InvalidLayerID());
    Draw(maskAgent.Get(), world.Get(), false);
    // Draw cleared the target first, so 0 means that the tile was not drawn, not that its old
    // colour is black.
    EXPECT_EQ(At(svvisualtest::ReadWords(ids.Get()), 2, 2), 0u);

    // Clones keep manager and usage.
    AutoPtr<HighlightingAgent> clone(dynamic_cast<HighlightingAgent*>(
        static_cast<Vesk::Objects::IBaseInterface*>(idAgent->Clone())));
    // The dynamic_cast gives null if the clone is of another type; the test must stop before it
    // uses the pointer.
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->manager(), manager);
    EXPECT_EQ(clone->usage(), HighlightingAgent::IDBuffer);
}

// An agent built from two effect instances needs no manager: nothing is registered here, and the
// group comes from the instance itself.
TEST_F(HighlightingAgentGL, FixedAgentDrawsPlainGeometryWithItsInstance) {
    AutoPtr<vd::EffectInstance> plain = shaders->newIDBufferEffectInstance(
        SelectionShaders::PerVertexIDs, ObjectInfoManager::GroupColor(0x0A0B0C), nullptr);
    AutoPtr<vd::EffectInstance> instanced = shaders->newIDBufferEffectInstance(
        SelectionShaders::Instanced, ObjectInfoManager::GroupColor(0x0A0B0C), nullptr);
    AutoPtr<vg::ARenderList> world(new vg::ARenderList);
    // Local id 5 in a table of side 4, so the expected code is built with the same pair (5, 4).
    world->Insert(PlainNode(QuadVertices(-1, -1, 1, 1, true, 5, 4)).Get());
    AutoPtr<HighlightingAgent> agent(new HighlightingAgent(plain.Get(), instanced.Get()));
    Draw(agent.Get(), world.Get(), true);
    EXPECT_EQ(At(svvisualtest::ReadWords(ids.Get()), 8, 8),
              ObjectInfoManager::LocalID2ColorCode(5, 4));
    // The group number set through GroupColor arrives in the second target unchanged.
    EXPECT_EQ(At(svvisualtest::ReadWords(groups.Get()), 8, 8), 0x0A0B0Cu);
    // Without both instances it leaves everything out.
    AutoPtr<HighlightingAgent> half(new HighlightingAgent(plain.Get(), nullptr));
    // Plain geometry is left out too, although the instance it would use is present: the agent
    // needs the pair.
    Draw(half.Get(), world.Get(), true);
    EXPECT_EQ(At(svvisualtest::ReadWords(ids.Get()), 8, 8), 0u);
}

// Impostor shapes carry their ids in a texture (texels holding colour codes) sampled at the
// mesh's texture coordinates.
TEST_F(HighlightingAgentGL, ImpostorShapesReadTheirIDsFromTheIDTexture) {
    const TileID tile(TileCoords(3, 2, 1), 78);
    auto data = std::make_shared<orv::TileData>();
    auto idData = std::make_shared<orv::TileIDData>();
    idData->localIDs = {ObjectInfo(5, 1), ObjectInfo(5, 2), ObjectInfo(5, 3)};
    for (uint32_t i = 0; i < 3; ++i)
        idData->featureRanges.emplace(idData->localIDs[i], std::make_pair(i, i + 1));
    data->idData = idData;
    // Shape 0 is plain geometry, shape 1 the impostor with its 2 x 2 id texture.
    data->models.resize(2);
    // The index of the model is the shape index that the geometry node and getEffectInstance take
    // as well.
    orv::EffectDefinition& material = data->models[1].material;
    material.effectID = orv::BuiltInStyles::ImpostorEffectID();
    // The id texture sits at index 1; the texture at index 0 stays without an image.
    material.textures.resize(2);
    std::shared_ptr<orv::IImage> idImage = orv::ImageUtil::CreateImage(2, 2, orv::IImage::RGBA, 1);
    // The four texels in reading order: ids 0 and 1 in the upper row, id 2 and an empty texel with
    // code 0 in the lower.
    const uint32_t codes[4] = {ObjectInfoManager::LocalID2ColorCode(0, 2),
                               ObjectInfoManager::LocalID2ColorCode(1, 2),
                               ObjectInfoManager::LocalID2ColorCode(2, 2), 0};
    // A row is two texels of four bytes, hence 8 bytes. Each row is addressed through lineData, so
    // the copy does not rely on the rows lying next to each other.
    std::memcpy(idImage->lineData(0, 0), codes, 8);
    std::memcpy(idImage->lineData(1, 0), codes + 2, 8);
    material.textures[1].image = idImage;
    manager->registerTile(tile, data, nullptr);
    // Two shapes of one tile may not share an effect instance here, since one reads its ids from
    // the vertices and the other from the texture.
    ASSERT_NE(manager->getEffectInstance(tile, 1, false, HighlightingAgent::IDBuffer),
              manager->getEffectInstance(tile, 0, false, HighlightingAgent::IDBuffer));

    // A quad over the whole target, texture coordinates (0, 0) at the top left.
    vd::VertexBufferBuilder b(vd::eBitPosition | vd::eBitTexCoord0);
    // v grows downwards while clip-space y grows upwards. Each texel covers 8 x 8 pixels: pixel
    // (12, 3) has its centre at u = 12.5 / 16 = 0.78, v = 3.5 / 16 = 0.22, which is the upper
    // right texel.
    const struct {
        float x, y, u, v;
    } corners[] = {{-1, 1, 0, 0}, {1, 1, 1, 0},  {-1, -1, 0, 1},
                   {1, 1, 1, 0},  {1, -1, 1, 1}, {-1, -1, 0, 1}};
    for (const auto& c : corners) {
        b.AddPosition({c.x, c.y, 0.5f});
        b.TexCoord({c.u, c.v});
    }
    // The 1 selects the impostor shape; with 0 the node would stand for the plain one.
    AutoPtr<orv::TileGeometryNode> node(new orv::TileGeometryNode(tile, 1));
    node->RenderGeometry(new vd::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
    AutoPtr<vg::ARenderList> world(new vg::ARenderList);
    world->Insert(node.Get());

    AutoPtr<HighlightingAgent> idAgent(new HighlightingAgent(manager, HighlightingAgent::IDBuffer));
    Draw(idAgent.Get(), world.Get(), true);
    const std::vector<uint32_t> local = svvisualtest::ReadWords(ids.Get());
    const std::vector<uint32_t> group = svvisualtest::ReadWords(groups.Get());
    EXPECT_EQ(At(local, 3, 3), codes[0]);
    EXPECT_EQ(At(local, 12, 3), codes[1]);
    EXPECT_EQ(At(local, 3, 12), codes[2]);
    EXPECT_EQ(At(local, 12, 12), 0u);
    // The group is written over the whole quad, also where the texel's code is 0, so the group
    // alone does not tell that an object was hit.
    EXPECT_EQ(At(group, 12, 12), manager->tileIndex(tile));

    // The highlighting source marks object (5, 2), local id 1.
    AutoPtr<HighlightingAgent> maskAgent(
        new HighlightingAgent(manager, HighlightingAgent::Highlighting));
    Draw(maskAgent.Get(), world.Get(), false);
    const std::vector<uint32_t> mask = svvisualtest::ReadWords(ids.Get());
    // Only the upper right texel holds the code of local id 1; the other three quarters stay
    // cleared.
    EXPECT_EQ(At(mask, 12, 3), 0xFF0000FFu);
    EXPECT_EQ(At(mask, 3, 3), 0u);
    EXPECT_EQ(At(mask, 3, 12), 0u);
    EXPECT_EQ(At(mask, 12, 12), 0u);
}

// Instanced shapes carry the code of each instance in their instance buffer.
TEST_F(HighlightingAgentGL, InstancedShapesUseTheCodeOfEachInstance) {
    const TileID tile(TileCoords(3, 2, 2), 79);
    auto data = std::make_shared<orv::TileData>();
    auto idData = std::make_shared<orv::TileIDData>();
    // Object (5, 2) stands last here, so its local id is 2, not 1 as in the other tests. The mask
    // check at the end would fail if the highlighting went by feature id instead of this list.
    idData->localIDs = {ObjectInfo(5, 1), ObjectInfo(5, 4), ObjectInfo(5, 2)};
    for (uint32_t i = 0; i < 3; ++i)
        idData->featureRanges.emplace(idData->localIDs[i], std::make_pair(i, i + 1));
    data->idData = idData;
    manager->registerTile(tile, data, nullptr);

    // Instance columns of a matrix (the stream holds placements transposed) and the code; the
    // second instance moved down by half the view.
    AutoPtr<vd::AVertexFormat> format(new vd::AVertexFormat());
    // Four columns of four floats at word offsets 0, 4, 8 and 12. The code follows at offset 16,
    // so one instance takes 17 words.
    for (uint32_t i = 0; i < 4; ++i)
        format->AddField(vd::eFloat4, 0x205 + 0x100 * i, i + 2, 0, 0, 4 * i);
    format->AddField(vd::eColor32, vd::eUsageObjectID, 7, 0, 0, 16);
    std::vector<uint32_t> words(17 * 2);
    const Vesk::Objects::ADevMatrix placements[2] = {
        Vesk::Objects::ADevMatrix::Identity(), Vesk::Objects::ADevMatrix::Translation(0, -1, 0)};
    // Local id 1 is not used by an instance, so it should not show up in the target.
    const uint32_t localIDs[2] = {0, 2};
    for (int k = 0; k < 2; ++k) {
        // The matrix fills 64 bytes, that is words 0 to 15 of the instance, and the code goes to
        // the word after it: 16 for the first instance, 17 + 16 = 33 for the second.
        std::memcpy(&words[17 * k], placements[k].Transposed().Data(), 64);
        words[17 * k + 16] = ObjectInfoManager::LocalID2ColorCode(localIDs[k], 2);
    }
    AutoPtr<vd::AVertexBuffer> instances(new vd::AVertexBuffer(format, 2, 2, words.data()));
    AutoPtr<orv::TileGeometryNode> node(new orv::TileGeometryNode(tile, 0));
    // The base quad covers columns 0 to 7, rows 0 to 7, and has no ids in its vertices. Moved by
    // -1 in y, the second instance covers rows 8 to 15.
    node->RenderGeometry(new orv::CallbackInstancedMesh(Vesk::Objects::eTriangleList,
                                                        QuadVertices(-1, 0, 0, 1, false).Get(),
                                                        nullptr, instances.Get(), nullptr));
    // The ids exist only in the instance buffer, so the checks below make sense only if the node
    // counts as instanced.
    ASSERT_TRUE(node->isInstancedShape());
    AutoPtr<vg::ARenderList> world(new vg::ARenderList);
    world->Insert(node.Get());

    AutoPtr<HighlightingAgent> idAgent(new HighlightingAgent(manager, HighlightingAgent::IDBuffer));
    Draw(idAgent.Get(), world.Get(), true);
    const std::vector<uint32_t> local = svvisualtest::ReadWords(ids.Get());
    const std::vector<uint32_t> group = svvisualtest::ReadWords(groups.Get());
    EXPECT_EQ(At(local, 3, 3), ObjectInfoManager::LocalID2ColorCode(0, 2));
    EXPECT_EQ(At(local, 3, 12), ObjectInfoManager::LocalID2ColorCode(2, 2));
    EXPECT_EQ(At(group, 3, 12), manager->tileIndex(tile));
    // No instance reaches the right half, so it stays cleared.
    EXPECT_EQ(At(local, 12, 3), 0u);

    // Object (5, 2) is local id 2: the lower instance.
    AutoPtr<HighlightingAgent> maskAgent(
        new HighlightingAgent(manager, HighlightingAgent::Highlighting));
    Draw(maskAgent.Get(), world.Get(), false);
    const std::vector<uint32_t> mask = svvisualtest::ReadWords(ids.Get());
    EXPECT_EQ(At(mask, 3, 12), 0xFF0000FFu);
    EXPECT_EQ(At(mask, 3, 3), 0u);
}

} // namespace highlighting_agent_test
