// Graphics-system helpers: effect files and variants, agent lists, states, cameras, targets,
// parameters and the text dumps.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "Vesk/Fragment.h"
#include "Vesk/SceneNodes.h"
#include "VisualGL.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"
#include "svvisual/Renderer/ORVSolidEffect.h"
#include "svvisual/VeskHelpers/SpecializedEffectTable.h"
#include "svvisual/VeskHelpers/VeskDebugHelper.h"
#include "svvisual/VeskHelpers/VeskDefaultStates.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace vesk_util_test {

using orv::SpecializedEffectTable;
using orv::VeskUtil;
using Vesk::vec3;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;
namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;

namespace {

// Counts entries at exactly the WARN level whose message contains the text, so errors are left out
// and part of a message is enough to match.
int Warnings(svtest::LogCapture& log, const std::string& text) {
    int n = 0;
    for (const auto& e : log.entries())
        if (e.level == log4cplus::WARN_LOG_LEVEL && e.message.find(text) != std::string::npos)
            ++n;
    return n;
}

// The position in this array is the bit in a table key: key 1 switches on TEXTURE, key 2
// DRAW_ORDER_Z, key 3 both.
const std::string kMacros[] = {"TEXTURE", "DRAW_ORDER_Z"};
// The last name exists in no variant, to see how a missing parameter is reported among found ones.
const Intern kParams[] = {L"Color", L"TextureFlag", L"NoSuchParameter"};

class VeskUtilGL : public visualtest::GLTest {};

} // namespace

TEST_F(VeskUtilGL, LoadFXEffectChoosesTheFileByDevice) {
    svtest::LogCapture log;
    // The two file names are for the two device kinds. The first is empty here, so loading
    // succeeds only if the second is used.
    AutoPtr<vd::IRenderEffect> e =
        VeskUtil::LoadFXEffect(dev, L"", L"SV_Solid10.fx", L"", {{"TEXTURE", ""}}, true);
    ASSERT_TRUE(e);
    auto* shader = dynamic_cast<vd::ShaderEffect*>(e.Get());
    ASSERT_NE(shader, nullptr);
    // The macro list must reach the shader effect unchanged, with nothing added by the loader.
    ASSERT_EQ(shader->Macros().size(), 1u);
    EXPECT_EQ(shader->Macros()[0].Name, "TEXTURE");
    EXPECT_TRUE(shader->Technique().IsEmpty()) << "an empty technique passes none";
    EXPECT_TRUE(VeskUtil::LoadFXEffect(dev, L"", L"SV_Solid10.fx", L"Main", {}, true));
    // An unknown technique makes the whole load fail, although the file itself compiles. The last
    // argument turns the warning off, as the next check confirms.
    EXPECT_FALSE(VeskUtil::LoadFXEffect(dev, L"", L"SV_Solid10.fx", L"NoSuch", {}, false));
    EXPECT_EQ(Warnings(log, "Failed to load fx file"), 0) << "reporting off";

    // The layer makes devices of the Direct3D 10 kind only (null devices included).
    AutoPtr<vd::AVirtualDevice> null = vd::Sys::CreateNullDevice(L"VirtualDeviceDx9");
    // Even a null device created under a name ending in Dx9 does not count as DX9, so the device's
    // name does not decide.
    EXPECT_FALSE(VeskUtil::IsUsingDX9(null.Get()));
    EXPECT_FALSE(VeskUtil::IsUsingDX9(dev));
    // The names are set the other way round: the first file exists, the second does not. The load
    // must fail instead of falling back to the first.
    EXPECT_FALSE(VeskUtil::LoadFXEffect(dev, L"SV_Solid10.fx", L"NoSuch10.fx", L"", {}, true))
        << "the second name on this kind of device";
    EXPECT_EQ(Warnings(log, "Failed to load fx file: NoSuch10.fx"), 1);
}

TEST_F(VeskUtilGL, SpecializedTableCompilesOncePerKeyAndRetriesFailures) {
    // Macros and parameter names are passed as plain arrays with their counts, 2 and 3, which must
    // be kept in step with the arrays above.
    SpecializedEffectTable table(dev, L"SV_Solid10.fx", kMacros, 2, kParams, 3);
    orv::SpecializedEffect* plain = table.Acquire(0);
    ASSERT_NE(plain, nullptr);
    // The same key gives the same entry back, so callers can compare and keep the pointer while
    // the table lives.
    EXPECT_EQ(table.Acquire(0), plain);
    orv::SpecializedEffect* textured = table.Acquire(1);
    ASSERT_NE(textured, nullptr);
    EXPECT_NE(textured->effect, plain->effect);
    // Bits past the macro count add no macro but keep their own entry.
    orv::SpecializedEffect* high = table.Acquire(1u | (1u << 5));
    ASSERT_NE(high, nullptr);
    EXPECT_NE(high, textured);
    EXPECT_EQ(high->effect, textured->effect) << "compiled with the same macros";
    EXPECT_EQ(high->key, 33u);
    // The entries are for keys 0, 1 and 33; the repeated request for 0 added none.
    EXPECT_EQ(table.Count(), 3u);
    EXPECT_GE(table.Capacity(), 32u);
    // Indices follow the order of kParams and keep a place for missing names, marked by a negative
    // value. A caller can therefore use the position in kParams without searching.
    ASSERT_EQ(textured->parameterIndices.size(), 3u);
    EXPECT_GE(textured->parameterIndices[0], 0);
    EXPECT_GE(textured->parameterIndices[1], 0);
    EXPECT_LT(textured->parameterIndices[2], 0);
    EXPECT_LT(plain->parameterIndices[1], 0) << "the untextured variant has no texture flag";

    // A file that cannot be compiled yet is tried again at the next request.
    svtest::TempDir dir;
    // The directory is new, so this file does not exist at the first request.
    const std::string path = dir.path() + "/Later.fx";
    SpecializedEffectTable later(dev, std::wstring(path.begin(), path.end()), kMacros, 2, nullptr,
                                 0);
    visualtest::WarningLog warnings;
    EXPECT_EQ(later.Acquire(0), nullptr);
    // A failure leaves no entry behind; a stored null would be returned for good and block the
    // retry.
    EXPECT_EQ(later.Count(), 0u);
    std::ifstream src(std::string(SV_VISUAL_SHADER_DIR_NARROW) + "/SV_Solid10.fx");
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the next Acquire reads it.
    std::ofstream(path) << src.rdbuf();
    orv::SpecializedEffect* now = later.Acquire(0);
    ASSERT_NE(now, nullptr);
    // With a null name list and a count of 0 the entry simply has no indices.
    EXPECT_TRUE(now->parameterIndices.empty());
    EXPECT_EQ(later.Count(), 1u);
}

TEST_F(VeskUtilGL, SetEffectParameterByName) {
    svtest::LogCapture log;
    AutoPtr<vd::IRenderEffect> e =
        VeskUtil::LoadFXEffect(dev, L"", L"SV_Solid10.fx", L"", {{"TEXTURE", ""}}, true);
    ASSERT_TRUE(e);
    AutoPtr<vd::EffectInstance> inst(e->NewInstance());
    VeskUtil::SetEffectParameter(inst.Get(), L"Opacity", 0.25f);
    // Values are read back through the index of the same name, so this checks both the lookup and
    // the stored value.
    EXPECT_FLOAT_EQ(inst->Values().GetFloat(inst->ParameterIndex(L"Opacity")), 0.25f);
    VeskUtil::SetEffectParameter(inst.Get(), L"Color", vec3<float>(0.5f, 0.25f, 1));
    EXPECT_EQ(inst->Values().GetFloat3(inst->ParameterIndex(L"Color")),
              vec3<float>(0.5f, 0.25f, 1));
    // Clears the flag left by the two successful calls, so the dirty check below speaks for the
    // unknown name alone.
    inst->Values().MarkClean();
    VeskUtil::SetEffectParameter(inst.Get(), L"NoSuch", 1.0f);
    EXPECT_EQ(Warnings(log, "Effect parameter does not exist: NoSuch"), 1);
    EXPECT_FALSE(inst->Values().IsDirty()) << "nothing set";

    AutoPtr<vd::ASimpleTexture> tex(new vd::ASimpleTexture(2, 2, 1, vd::eFormatRGBA8, 1));
    const int t = inst->ParameterIndex(L"Texture");
    VeskUtil::SetEffectParameter(inst.Get(), L"Texture", tex.Get());
    ASSERT_NE(inst->Values().GetTexture(t), nullptr);
    // The parameter holds a texture object that refers to the raster, so the comparison goes
    // through Raster().
    EXPECT_EQ(inst->Values().GetTexture(t)->Raster().Get(), tex.Get());
    // The cast gives the null its type, which selects the raster overload.
    VeskUtil::SetEffectParameter(inst.Get(), L"Texture", static_cast<vd::IBaseRaster*>(nullptr));
    EXPECT_EQ(inst->Values().GetTexture(t), nullptr) << "a null raster clears the texture";
}

TEST(VeskUtilTest, AgentLists) {
    // The lists below create agents by name, so registration comes first.
    visualtest::RegisterShaders();
    svtest::LogCapture log;
    vg::APipeline pipeline;
    // Blanks around a name are dropped, but an empty piece between commas still takes a place:
    // four entries, the third without a name.
    VeskUtil::SetAgentList(&pipeline, L" RealizeBoxAgent ,DrawAgent,, SwapAgent ");
    ASSERT_EQ(pipeline.AgentCount(), 4u);
    EXPECT_EQ(pipeline.Agents()->Name(0).Str(), L"RealizeBoxAgent");
    EXPECT_EQ(pipeline.Agents()->Name(1).Str(), L"DrawAgent");
    EXPECT_EQ(pipeline.Agents()->Name(2).Str(), L"") << "two commas: an empty name there";
    EXPECT_EQ(pipeline.Agents()->Name(3).Str(), L"SwapAgent");
    VeskUtil::SetAgentList(&pipeline, L"");
    // The empty text is reported once and the four agents from before stay in place.
    EXPECT_EQ(Warnings(log, "Could not decompose string "), 1);
    EXPECT_EQ(pipeline.AgentCount(), 4u) << "an empty text changes nothing";

    // The first of several matching agents.
    VeskUtil::SetAgentList(&pipeline, L"SwapAgent,DrawAgent,DrawAgent");
    EXPECT_EQ(VeskUtil::FindAgent(pipeline.Agents(), L"DrawAgent"), pipeline.Agent(1));
    EXPECT_EQ(VeskUtil::FindAgent(pipeline.Agents(), L"LODAgent"), nullptr);
    EXPECT_EQ(Warnings(log, "Could not find agent: LODAgent"), 1);
    // A null list is reported with its own message and gives null, the same result as an agent
    // that is not found.
    EXPECT_EQ(VeskUtil::FindAgent(static_cast<vg::ListOfAgents*>(nullptr), L"DrawAgent"), nullptr);
    EXPECT_EQ(Warnings(log, "agentList is null"), 1);

    AutoPtr<vd::AVirtualDevice> null = vd::Sys::CreateNullDevice();
    vg::BaseStage stage(null.Get());
    // The stage gets its standard agents here, LODAgent among them, which the next line relies on.
    stage.Initialize(true);
    ASSERT_NE(VeskUtil::FindAgent(&stage, L"LODAgent"), nullptr);
    VeskUtil::RemoveLODAgent(&stage);
    EXPECT_EQ(VeskUtil::FindAgent(&stage, L"LODAgent"), nullptr);
    // Removing it again is harmless. The count of one after both calls shows that the first,
    // successful removal did not warn.
    VeskUtil::RemoveLODAgent(&stage);
    EXPECT_EQ(Warnings(log, "Tried to remove LODAgent"), 1);
    // The stage overload takes the same text form, and an agent not named in it is not found
    // afterwards.
    VeskUtil::SetAgentList(&stage, L"FrustumAgent, DrawAgent");
    EXPECT_NE(VeskUtil::FindAgent(&stage, L"DrawAgent"), nullptr);
    EXPECT_EQ(VeskUtil::FindAgent(&stage, L"SwapAgent"), nullptr);
}

// Fragments joined by slot names: an empty output name only for a sender with one output;
// a missing slot or a second output is logged and nothing is connected.
TEST(VeskUtilTest, ConnectFragmentsByName) {
    svtest::LogCapture log;
    AutoPtr<vd::AFragment> one(new vd::AFragment(L"One"));
    one->AddOutput(L"Color");
    AutoPtr<vd::AFragment> two(new vd::AFragment(L"Two"));
    two->AddOutput(L"Color");
    two->AddOutput(L"Depth");
    AutoPtr<vd::AFragment> receiver(new vd::AFragment(L"Receiver"));
    // Inputs are numbered in the order they are added: Source is 0 and Depth is 1, as used with
    // InputSource below.
    receiver->AddInput(L"Source");
    receiver->AddInput(L"Depth");

    // With a single output there is no doubt which one is meant, so the empty name picks output 0.
    VeskUtil::ConnectFragments(one.Get(), L"", receiver.Get(), L"Source");
    EXPECT_EQ(receiver->InputSource(0).sender.Get(), one.Get());
    EXPECT_EQ(receiver->InputSource(0).output, 0u);

    // Two outputs make the empty name ambiguous. Input 1 stays unconnected even though the sender
    // has an output of the same name as the input.
    VeskUtil::ConnectFragments(two.Get(), L"", receiver.Get(), L"Depth");
    EXPECT_FALSE(receiver->InputSource(1).sender);
    EXPECT_EQ(Warnings(log, "Leaving output name empty is only allowed if the sender fragments "
                            "has only one output"),
              1);

    VeskUtil::ConnectFragments(two.Get(), L"Depth", receiver.Get(), L"Depth");
    EXPECT_EQ(receiver->InputSource(1).sender.Get(), two.Get());
    // Depth was the second output added to this sender, hence index 1.
    EXPECT_EQ(receiver->InputSource(1).output, 1u);

    VeskUtil::ConnectFragments(two.Get(), L"Depth", receiver.Get(), L"Normal");
    // The text is matched as it is logged, with no space between the word and the slot name.
    EXPECT_EQ(Warnings(log, "Fragment doesn't contain an input of nameNormal"), 1);
    VeskUtil::ConnectFragments(two.Get(), L"Normal", receiver.Get(), L"Source");
    // The count includes the earlier warning about the missing input, which also contains this
    // name, so the failed output adds the second.
    EXPECT_EQ(Warnings(log, "Normal"), 2) << "the missing output is named";
    EXPECT_EQ(receiver->InputSource(0).sender.Get(), one.Get()) << "left as it was";
}

TEST(VeskUtilTest, ComputeViewMatrixCases) {
    // Filled with a recognisable scaling, so that a function writing to it before failing would be
    // noticed.
    Vesk::Objects::ADevMatrix m = Vesk::Objects::ADevMatrix::Scaling(2, 2, 2);
    const Vesk::Objects::ADevMatrix before = m;
    EXPECT_FALSE(VeskUtil::ComputeViewMatrix({0, 0, 0}, {0, 1, 0}, {0, 1, 0}, m));
    EXPECT_EQ(m, before) << "untouched when up runs along the direction";
    // Opposite directions are as useless as equal ones: the cross product of up and direction is
    // zero and gives no right axis. The direction's length of 3 plays no part.
    EXPECT_FALSE(VeskUtil::ComputeViewMatrix({0, 0, 0}, {0, 0, 3}, {0, 0, -1}, m));

    Vesk::Objects::ADevMatrix id;
    // Looking along +z with +y up gives the identity, which fixes the view space as left-handed.
    ASSERT_TRUE(VeskUtil::ComputeViewMatrix({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, id));
    EXPECT_EQ(id, Vesk::Objects::ADevMatrix::Identity());

    // Looking along +x from (1, 2, 3) with z up: right is +y, up is +z.
    Vesk::Objects::ADevMatrix v;
    ASSERT_TRUE(VeskUtil::ComputeViewMatrix({1, 2, 3}, {5, 0, 0}, {0, 0, 1}, v));
    // Points are row vectors, so the columns hold right (0, 1, 0), up (0, 0, 1) and forward (1, 0,
    // 0). The last row holds the negated dot products of the eye with them: -2, -3 and -1. The
    // direction's length of 5 does not appear, so it was normalised.
    const float expected[4][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-2, -3, -1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(v.m[r][c], expected[r][c]) << r << "," << c;
    // The point lies 2 in front of the eye along x, 3 - 1, which becomes its depth.
    const vec3<float> ahead = v.TransformPoint({3, 2, 3});
    EXPECT_FLOAT_EQ(ahead.z, 2.0f);
}

TEST(VeskUtilTest, ScreenQuadCameraShowsTheUnitSquare) {
    AutoPtr<vd::ARenderCamera> cam = VeskUtil::CreateScreenQuadCamera();
    // Row vectors again: the view matrix stands on the left because it is applied first.
    const Vesk::Objects::ADevMatrix vp =
        cam->ViewMatrix()->Matrix() * cam->ProjectionMatrix()->Matrix();
    // The unit square has to fill the whole view: 0 maps to -1, 0.5 to 0 and 1 to 1. The corner
    // (1, 0) would expose exchanged or mirrored axes, which the diagonal points cannot all show.
    const struct {
        vec3<float> in;
        float x, y;
    } cases[] = {
        {{0, 0, 0}, -1, -1}, {{1, 1, 0}, 1, 1}, {{0.5f, 0.5f, 0}, 0, 0}, {{1, 0, 0}, 1, -1}};
    for (const auto& c : cases) {
        const vec3<float> p = vp.TransformPoint(c.in);
        EXPECT_NEAR(p.x, c.x, 1e-5) << c.in.x << "," << c.in.y;
        EXPECT_NEAR(p.y, c.y, 1e-5);
        EXPECT_NEAR(p.z, 0.5f, 1e-5) << "depth range 0 to 2 from z = -1";
    }
    // The camera is fitted to a box, but the check covers its viewing direction alone.
    AutoPtr<vd::ARenderCamera> light = VeskUtil::CreateDirectionalLightCamera(
        {0, 0, -1}, Vesk::Objects::SBox3({0, 0, 0}, {4, 4, 4}));
    ASSERT_TRUE(light);
    EXPECT_NEAR(light->Direction().z, -1.0f, 1e-5);
}

TEST(VeskUtilTest, TargetsStatesAndSamplers) {
    visualtest::RegisterShaders();
    svtest::LogCapture log;
    AutoPtr<vd::AVirtualDevice> null = vd::Sys::CreateNullDevice();
    AutoPtr<vd::ATarget> model = null->CreateRenderTarget(16, 8, 1, vd::eFormatRGBA8);
    // With no earlier target to reuse, a new one is made after the model and never the model
    // itself.
    AutoPtr<vd::ATarget> same =
        VeskUtil::GetCompatibleOffscreenTarget(model.Get(), null.Get(), nullptr);
    ASSERT_TRUE(same);
    EXPECT_NE(same, model);
    EXPECT_EQ(same->Width(), 16u);
    // Handing in the previous result returns it again while it still fits, so a caller can pass
    // its target on every frame without creating new ones.
    EXPECT_EQ(VeskUtil::GetCompatibleOffscreenTarget(model.Get(), null.Get(), same.Get()), same);
    AutoPtr<vd::ATarget> other =
        VeskUtil::GetCompatibleOffscreenTarget(model.Get(), null.Get(), same.Get(), 1, 1);
    EXPECT_NE(other, same) << "differs only in multisample quality";
    AutoPtr<vd::ATarget> bigger = null->CreateRenderTarget(32, 8, 1, vd::eFormatRGBA8);
    // A width of 32 against 16 is enough to make the old target unsuitable.
    EXPECT_NE(VeskUtil::GetCompatibleOffscreenTarget(bigger.Get(), null.Get(), same.Get()), same);

    // A null depth target is allowed and leaves the device without one.
    VeskUtil::SetTargets(null.Get(), same.Get(), nullptr);
    EXPECT_EQ(null->RenderTarget(0), same.Get());
    EXPECT_EQ(null->DepthStencilTarget(), nullptr);

    EXPECT_TRUE(VeskUtil::AcquireRasterizerState(null.Get(), L"FillCullBack"));
    // The name is known but belongs to a blend state, so the result is empty and the warning
    // differs from the one for an unknown name below.
    EXPECT_FALSE(VeskUtil::AcquireRasterizerState(null.Get(), L"BlendOff"));
    EXPECT_EQ(Warnings(log, "Identifier known but it's not a RasterizerState: BlendOff"), 1);
    EXPECT_FALSE(VeskUtil::AcquireRasterizerState(null.Get(), L"NoSuchState"));
    EXPECT_EQ(Warnings(log, "Identifier not known to Vesk: NoSuchState"), 1);

    // A high slot is used for all three kinds, so a clean-up that stopped after the first few
    // slots, or missed one kind, would leave a sampler behind.
    AutoPtr<vd::ASamplerState> s(new vd::ASamplerState);
    for (unsigned kind : {1u, 2u, 3u})
        null->BindSamplerState(kind, 15, s.Get());
    VeskUtil::CleanUpSamplerStates(null.Get());
    for (unsigned kind : {1u, 2u, 3u})
        EXPECT_EQ(null->SamplerState(kind, 15), nullptr);
}

TEST(VeskUtilTest, GroupNodeBoxFollowsItsChildren) {
    AutoPtr<vg::GroupNode> group(new vg::GroupNode);
    AutoPtr<vg::GeometryNode> child(new vg::GeometryNode);
    child->WorldBox(Vesk::Objects::SBox3({1, 2, 3}, {4, 5, 6}));
    group->AddChild(child.Get());
    // A wrong box is set on purpose. Since it reaches down to the origin, merging it with the
    // child's box instead of replacing it would give a different result.
    group->WorldBox(Vesk::Objects::SBox3({0, 0, 0}, {1, 1, 1}));
    VeskUtil::UpdateGroupNodeBoundingBox(group.Get());
    EXPECT_EQ(group->WorldBox(), Vesk::Objects::SBox3({1, 2, 3}, {4, 5, 6}));
    // A placed group recomputes its box through its matrix.
    AutoPtr<Vesk::Objects::SharedMatrix> m(
        new Vesk::Objects::SharedMatrix(Vesk::Objects::ADevMatrix::Translation(10, 0, 0)));
    // The child's box from 0 to 1 is shifted by 10 along x, giving 10 to 11 for the group, while y
    // and z keep their range.
    group->WorldMatrix(m.Get());
    child->WorldBox(Vesk::Objects::SBox3({0, 0, 0}, {1, 1, 1}));
    VeskUtil::UpdateGroupNodeBoundingBox(group.Get());
    EXPECT_EQ(group->WorldBox(), Vesk::Objects::SBox3({10, 0, 0}, {11, 1, 1}));
    // A null group is accepted and ignored; the check is that the call returns.
    VeskUtil::UpdateGroupNodeBoundingBox(nullptr);
}

TEST(VeskUtilTest, DefaultStatesAndTheirScope) {
    AutoPtr<vd::AVirtualDevice> null = vd::Sys::CreateNullDevice();
    const orv::VeskDefaultStates::Device d(null.Get());
    // Known states to come back to. They differ from the ones set inside the scope, so a scope
    // that restored nothing would be caught.
    orv::VeskDefaultStates::FillCullBack(d);
    orv::VeskDefaultStates::BlendOff(d);
    orv::VeskDefaultStates::ZLess(d);
    vd::ARasterizerState* r0 = null->RasterizerState();
    vd::ABlendState* b0 = null->BlendState();
    vd::ADepthStencilState* z0 = null->DepthStencilState();
    {
        // The scope remembers the device's three states when it is created and puts them back at
        // the closing brace, so it must be created before the states are changed.
        orv::VeskDefaultStates::Scope scope(d);
        orv::VeskDefaultStates::FillNoCull(d);
        orv::VeskDefaultStates::BlendMultOver(d);
        orv::VeskDefaultStates::ZOff(d);
        EXPECT_EQ(null->RasterizerState()->CullMode(), vd::eCullNone);
        EXPECT_EQ(null->BlendState()->Mode(), vd::eBlendOver);
        EXPECT_FALSE(null->DepthStencilState()->DepthTest());
    }
    // Compares addresses: the same state objects are bound again, not equal new ones.
    EXPECT_EQ(null->RasterizerState(), r0);
    EXPECT_EQ(null->BlendState(), b0);
    EXPECT_EQ(null->DepthStencilState(), z0);
    // Pairs each setter with the unique name its state must carry, so a setter bound to the wrong
    // state fails by name.
    struct Case {
        void (*set)(const orv::VeskDefaultStates::Device&);
        const wchar_t* name;
    } cases[] = {{orv::VeskDefaultStates::WireNoCull, L"WireNoCull"},
                 {orv::VeskDefaultStates::WireCullBack, L"WireCullBack"},
                 {orv::VeskDefaultStates::MSAAFillNoCull, L"MSAAFillNoCull"},
                 {orv::VeskDefaultStates::MSAAFillCullBack, L"MSAAFillCullBack"},
                 {orv::VeskDefaultStates::MSAAWireNoCull, L"MSAAWireNoCull"},
                 {orv::VeskDefaultStates::MSAAWireCullBack, L"MSAAWireCullBack"},
                 {orv::VeskDefaultStates::FillCullFront, L"FillCullFront"}};
    // Without a scope each state stays bound until the next setter replaces it.
    for (const Case& c : cases) {
        c.set(d);
        EXPECT_EQ(null->RasterizerState()->UniqueName().Str(), c.name);
    }
    orv::VeskDefaultStates::ZLessEqual(d);
    EXPECT_EQ(null->DepthStencilState()->UniqueName().Str(), L"ZLessEqual");
}

TEST(VeskDebugHelperTest, TypeNamesVectorsAndBoxes) {
    using orv::VeskDebugHelper;
    EXPECT_EQ(VeskDebugHelper::ParamType2String(vd::AParameter::colorParam), L"colorParam");
    EXPECT_EQ(VeskDebugHelper::ParamType2String(vd::AParameter::undefined), L"undefined");
    EXPECT_EQ(VeskDebugHelper::ParamType2String(vd::AParameter::stringArrayParam),
              L"stringArrayParam");
    // 33 and -1 lie outside the known types at either end and must give the fallback text instead
    // of reading outside the names.
    EXPECT_EQ(VeskDebugHelper::ParamType2String(vd::AParameter::EType(33)),
              L"<Could not be detected>");
    EXPECT_EQ(VeskDebugHelper::ParamType2String(vd::AParameter::EType(-1)),
              L"<Could not be detected>");

    std::wostringstream box;
    // Called by its full name because the argument types belong to other namespaces, so ordinary
    // operator syntax would not find this overload from here.
    orv::operator<<(box, Vesk::Objects::SBox3({0, 0, 0}, {1, 2, 3}));
    EXPECT_EQ(box.str(), L"(0 , 0 , 0) , (1 , 2 , 3)");
    std::wostringstream mat;
    orv::operator<<(mat, Vesk::mat4<float>());
    // A default matrix is the identity. Rows are separated by line breaks, with none after the
    // last.
    EXPECT_EQ(mat.str(), L"(1 , 0 , 0 , 0)\n(0 , 1 , 0 , 0)\n(0 , 0 , 1 , 0)\n(0 , 0 , 0 , 1)");

    std::wostringstream cam;
    AutoPtr<vd::IRenderCamera> none;
    VeskDebugHelper::Print(cam, none, true, L"Main Camera");
    // The heading is printed even when the camera is missing, so the output still tells which
    // camera it was.
    EXPECT_EQ(cam.str(), L"Main Camera:\n<camera is NULL>\n");
    std::wostringstream brief;
    AutoPtr<vd::IRenderCamera> c(new vd::ARenderCamera);
    VeskDebugHelper::Print(brief, c, true, L"");
    // The third argument selects the short form of three lines, and an empty heading prints no
    // heading line. The default camera sits at the origin, looks along +z and has +y up.
    EXPECT_EQ(brief.str(), L"\tPos:  (0 , 0 , 0)\n\tDir:  (0 , 0 , 1)\n\tUp:   (0 , 1 , 0)\n");
    std::wostringstream full;
    VeskDebugHelper::Print(full, c, false, L"");
    // The long form adds the clipping distances; their labels are searched for without fixing the
    // numbers.
    EXPECT_NE(full.str().find(L"\tNear: "), std::wstring::npos);
    EXPECT_NE(full.str().find(L"\tFar:  "), std::wstring::npos);

    AutoPtr<vd::AParameterSet> set(new vd::AParameterSet);
    set->Add(new vd::AParameter(L"Color", vd::AParameter::colorParam));
    set->Add(new vd::AParameter(L"Texture", vd::AParameter::texture2Param));
    std::wostringstream params;
    VeskDebugHelper::Print(params, set, L"Params");
    // A line holds index, name and type name separated by tabs, in the order the parameters were
    // added.
    EXPECT_EQ(params.str(), L"Params:\n0:\tColor\tcolorParam\n1:\tTexture\ttexture2Param\n");
    std::wostringstream nullSet;
    VeskDebugHelper::Print(nullSet, AutoPtr<vd::AParameterSet>(), L"");
    // As with the camera, an empty heading leaves just the notice about the missing set.
    EXPECT_EQ(nullSet.str(), L"<parameterSet is NULL>\n");
}

TEST(SpecializedEffectTableTest, ConcurrentRequestsShareOneEntryPerKey) {
    visualtest::RegisterShaders();
    AutoPtr<vd::AVirtualDevice> null = vd::Sys::CreateNullDevice();
    SpecializedEffectTable table(null.Get(), L"SV_Solid10.fx", kMacros, 2, kParams, 3);
    // Eight keys need three bits but there are two macros, so keys 4 to 7 compile like 0 to 3 and
    // must still get entries of their own.
    const unsigned threads = 4, keys = 8;
    // Sized in full before the threads start. A thread writes to its own row alone, so the results
    // need no lock and the table is the one thing shared.
    std::vector<std::vector<orv::SpecializedEffect*>> seen(
        threads, std::vector<orv::SpecializedEffect*>(keys));
    std::vector<std::thread> workers;
    // The thread number is captured by value because the loop changes it while earlier workers are
    // already running.
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (unsigned round = 0; round < 3; ++round)
                for (unsigned k = 0; k < keys; ++k) {
                    // 3 and 8 share no factor, so the eight steps reach every key once. Thread 0
                    // starts with 0, 3, 6, 1, 4, 7, 2, 5 and thread 1 with 1, 4, 7, 2, so
                    // different threads meet on the same key at different moments.
                    const unsigned key =
                        (k * 3 + t + round) % keys; // every key, in another order per thread
                    // Later rounds overwrite the pointer, so the comparison below sees the last
                    // round's answer.
                    seen[t][key] = table.Acquire(key);
                }
        });
    // The results and the count may be read only after every worker has ended.
    for (auto& w : workers)
        w.join();
    // 96 requests in total must leave exactly 8 entries; a key inserted twice in a race would
    // raise the count.
    EXPECT_EQ(table.Count(), keys);
    for (unsigned k = 0; k < keys; ++k) {
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE(seen[0][k], nullptr) << k;
        EXPECT_EQ(seen[0][k]->key, k);
        // Thread 0 serves as the reference: equal addresses mean that the threads share one entry
        // instead of having compiled their own.
        for (unsigned t = 1; t < threads; ++t)
            EXPECT_EQ(seen[t][k], seen[0][k]) << "key " << k << " thread " << t;
    }
}

} // namespace vesk_util_test
