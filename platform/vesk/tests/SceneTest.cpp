// Scene graph, pipelines, agents and stages: traversal rules, transparency
// ordering, overrides, client states, agent lists resolved per run, and the
// null device's trace against the GL device's.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "GLFixture.h"
#include "Vesk/Camera.h"
#include "Vesk/RenderList.h"
#include "Vesk/Stages.h"
#include "Vesk/StockEffects.h"

namespace scene_test {

using namespace vesktest;
using namespace Vesk::Devices;
using namespace Vesk::Graphics;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;
using Vesk::Objects::ObjModel;
using Vesk::Objects::SharedMatrix;

namespace {

// Width and height in pixels of the colour and depth targets. The camera spans 2 world units, so
// one unit covers 16 pixels. Because it looks along +z with +y up, world +x runs towards lower
// columns: column = 16 - 16 * x. A square centred at x = -0.5 is therefore centred on column 24,
// and one at x = 0.5 on column 8. The pixel checks below depend on this mapping.
const unsigned kSide = 32;

// Looks along +z from z = -10 at [-1, 1]^2.
AutoPtr<ARenderCamera> Camera() {
    // The projection is 2 wide and 2 high with near 1 and far 30. From an eye at z = -10 that
    // leaves z = -9 to 20 visible, so the depths the tests use, 1 to 6, are well inside.
    return AutoPtr<ARenderCamera>(new ARenderCamera(
        new SharedMatrix(ADevMatrix::LookAtMatrix({0, 0, -10}, {0, 0, 0}, {0, 1, 0})),
        new SharedMatrix(ADevMatrix::ComputeOrthoProjection(2, 2, 1, 30))));
}

// A square of side 2 * half at depth z, front-facing: counter-clockwise as the camera sees it.
AutoPtr<SimpleMesh> Square(float cx, float cy, float half, float z) {
    VertexBufferBuilder b(eBitPosition);
    const float c[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    // Two triangles share the edge between corners 1 and 2. World x is mirrored for this camera,
    // so the order 0, 1, 2, which is clockwise in plain x/y axes, comes out counter-clockwise on
    // screen. Reordering the indices or moving the camera to the other side of z would turn the
    // squares' backs to it.
    for (int i : {0, 1, 2, 2, 1, 3})
        b.AddPosition({cx + half * c[i][0], cy + half * c[i][1], z});
    return AutoPtr<SimpleMesh>(new SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
}

// Makes a new instance per call, so colour and opacity set for one node do not touch another. An
// opacity below 1 is what sends a node to the transparency list.
AutoPtr<EffectInstance> Solid(AVirtualDevice* d, vec3<float> color, float opacity = 1) {
    AutoPtr<IRenderEffect> e = d->Caches().Effects().AcquireStock(L"Stock_Solid");
    AutoPtr<EffectInstance> inst(e->NewInstance());
    // Colour and opacity are set through the concrete type, so this relies on Stock_Solid handing
    // out SolidEffectInstance objects.
    auto* s = dynamic_cast<SolidEffectInstance*>(inst.Get());
    s->Color(color);
    s->Opacity(opacity);
    return inst;
}

// Tests pass nullptr as effect where the effect does not matter. Mesh and effect often come from
// temporaries that end with the calling statement, so the node must keep them alive itself.
AutoPtr<GeometryNode> Node(SimpleMesh* mesh, EffectInstance* effect) {
    AutoPtr<GeometryNode> n(new GeometryNode);
    n->RenderGeometry(mesh);
    n->EffectInst(effect);
    return n;
}

// Records what it visits; answers skip for the nodes in hide.
class RecordingAgent : public AAgent {
public:
    explicit RecordingAgent(std::vector<ARenderNode*>* seen = nullptr,
                            std::set<ARenderNode*>* hide = nullptr, const Intern& tag = Intern())
        : AAgent(L"RecordingAgent"), m_seen(seen), m_hide(hide), m_tag(tag) {}
    // The copy shares the seen and hide pointers, so visits to a clone still land in the test's
    // containers. The tagged vector is copied by value: what a clone records there does not show
    // in the original.
    Vesk::Objects::IBaseInterface* Clone() const override { return new RecordingAgent(*this); }
    // Notes the node before deciding on the answer, so a hidden node still appears in seen, while
    // its children do not. With a tag set it also stores, one entry per visit, whether the state
    // carries a client state under that name.
    int Visit(ADrawContext&, TraversalState* s, Vesk::Objects::IWorldIterator*) override {
        if (m_seen)
            m_seen->push_back(s->Node());
        if (!m_tag.IsEmpty())
            tagged.push_back(s->ClientState(m_tag) != nullptr);
        return m_hide && m_hide->count(s->Node()) ? eAgentSkip : eAgentContinue;
    }
    std::vector<bool> tagged;

private:
    std::vector<ARenderNode*>* m_seen;
    std::set<ARenderNode*>* m_hide;
    Intern m_tag;
};

class Tag : public ClientTraversalState {
public:
    // A Tag has no data, so a fresh object equals a copy. Tests look only at whether one is
    // present.
    Vesk::Objects::IBaseInterface* Clone() const override { return new Tag; }
};

// Tags the state of every group node.
class TaggingAgent : public AAgent {
public:
    TaggingAgent() : AAgent(L"TaggingAgent") {}
    Vesk::Objects::IBaseInterface* Clone() const override { return new TaggingAgent; }
    int Visit(ADrawContext&, TraversalState* s, Vesk::Objects::IWorldIterator*) override {
        // Only the group's own state is tagged here. Leaf nodes are left alone, so a tag seen on a
        // leaf must have come down from a group above it.
        if (dynamic_cast<GroupNode*>(s->Node()))
            s->SetClientState(L"TestTag", new Tag);
        return eAgentContinue;
    }
};

// Counts visits into a counter of the test's.
class CountingAgent : public AAgent {
public:
    explicit CountingAgent(std::atomic<int>* counter)
        : AAgent(L"CountingAgent"), m_counter(counter) {}
    // Clones count into the same counter, so the total holds whether the prototype or a clone is
    // run. The counter must outlive them all, which is why the test takes the prototype out of the
    // factory before it ends.
    Vesk::Objects::IBaseInterface* Clone() const override { return new CountingAgent(m_counter); }
    int Visit(ADrawContext&, TraversalState*, Vesk::Objects::IWorldIterator*) override {
        ++*m_counter;
        return eAgentContinue;
    }

private:
    std::atomic<int>* m_counter;
};

// Overrides the effect of one node.
class OverridingAgent : public AAgent {
public:
    OverridingAgent(ARenderNode* node, EffectInstance* effect)
        : AAgent(L"OverridingAgent"), m_node(node), m_effect(effect) {}
    Vesk::Objects::IBaseInterface* Clone() const override {
        // The clone shares the effect instance and looks for the same node.
        return new OverridingAgent(m_node, m_effect.Get());
    }
    int Visit(ADrawContext& ctx, TraversalState* s, Vesk::Objects::IWorldIterator*) override {
        // Sets the override during the visit of the one matching node, so the agent must stand
        // before the agents that draw for it to take effect on that node.
        if (s->Node() == m_node)
            ctx.OverrideEffectInstance(m_effect.Get());
        return eAgentContinue;
    }

private:
    // Not owned and only compared by address, never dereferenced.
    ARenderNode* m_node;
    AutoPtr<EffectInstance> m_effect;
};

class SceneTest : public GLTest {
protected:
    void SetUp() override {
        // Must come first: the lines below already use the device that the base fixture provides.
        GLTest::SetUp();
        GFXToolkit::Initialize();
        color = dev->CreateRenderTarget(kSide, kSide, 1, eFormatRGBA8);
        depth = dev->CreateDepthTarget(kSide, kSide);
        dev->BindBlendState(nullptr);
        dev->BindDepthStencilState(nullptr);
        dev->BindRasterizerState(nullptr);
    }
    // A stage over world into this fixture's targets.
    AutoPtr<Draw3dStage> Stage(AVirtualDevice* d, Vesk::Objects::IWorld* world, ATarget* c,
                               ATarget* z) {
        AutoPtr<Draw3dStage> stage(new Draw3dStage(d));
        // The arguments below are looked up by name, so a misspelt name would go wrong here and
        // not at compile time.
        stage->Initialize(true);
        ParameterValues& a = stage->Arguments();
        a.AsObject(a.IndexOf(L"World"), world);
        // The camera's only handle ends with this statement. It lives on until Run through the
        // reference that the argument holds.
        a.AsObject(a.IndexOf(L"Camera"), Camera().Get());
        a.AsObject(a.IndexOf(L"Target"), c);
        a.AsObject(a.IndexOf(L"DepthStencil"), z);
        a.AsFloat4(a.IndexOf(L"BackgroundColor"), {0, 0, 0, 1});
        return stage;
    }
    // Replaces the stage's agent strings. It returns void because ASSERT_TRUE needs that; a failed
    // assertion leaves only this helper, not the test that called it.
    static void SetStrings(IStage& stage, const std::vector<std::wstring>& names) {
        ParameterValues& p = stage.Properties();
        ASSERT_TRUE(p.AsStrings(p.IndexOf(L"List of Agent Strings"), names));
    }
    // Reads the whole target back for each call and picks one pixel from rows of kSide values. Red
    // is the lowest byte and alpha the highest, so opaque yellow is 0xFF00FFFF and opaque blue
    // 0xFFFF0000.
    uint32_t Pixel(unsigned x, unsigned y) { return ReadPixels(color.Get())[y * kSide + x]; }
    AutoPtr<ATarget> color, depth;
};

} // namespace

TEST_F(SceneTest, OpaqueFirstThenTransparentFarthestFirst) {
    // Inserted nearest first: the pipeline draws the opaque square, then the
    // transparent ones from the far to the near one.
    AutoPtr<ARenderList> world(new ARenderList);
    // The three squares cover the whole view, so any pixel shows the blend of all of them. Nearest
    // first is the reverse of the right order for blending, so insertion order alone cannot pass.
    world->Insert(Node(Square(0, 0, 1, 1).Get(), Solid(dev, {0, 1, 0}, 0.5f).Get()).Get());
    world->Insert(Node(Square(0, 0, 1, 2).Get(), Solid(dev, {1, 0, 0}, 0.5f).Get()).Get());
    world->Insert(Node(Square(0, 0, 1, 5).Get(), Solid(dev, {0, 0, 1}).Get()).Get());
    AutoPtr<Draw3dStage> stage = Stage(dev, world.Get(), color.Get(), depth.Get());
    ASSERT_TRUE(stage->Run(0.0));
    // green * 0.5 + (red * 0.5 + blue * 0.5) * 0.5
    uint32_t p = Pixel(16, 16);
    // Red and blue each keep a quarter, 0.25 * 255 = 63.75, and green a half, 127.5. Blending the
    // transparent squares in insertion order would swap red and green to 128 and 64. The tolerance
    // of 2 absorbs the rounding of two blends in 8 bits.
    EXPECT_NEAR(int(p & 0xFF), 64, 2);
    EXPECT_NEAR(int(p >> 8 & 0xFF), 128, 2);
    EXPECT_NEAR(int(p >> 16 & 0xFF), 64, 2);
    // The list the transparency agent filled, farthest first.
    ListOfAgents* agents = stage->Pipeline().Agents();
    AAgent* transparency = nullptr;
    // Finds the agent by interface and not by position, so the test does not depend on its place
    // in the list. Entries without an agent are passed over.
    for (unsigned i = 0; i < agents->Count(); ++i)
        if (agents->Agent(i) && agents->Agent(i)->GetInterface(L"TransparencyAgent"))
            transparency = agents->Agent(i);
    ASSERT_NE(transparency, nullptr);
    int out = transparency->Outputs()->IndexOf(L"TransparencyList");
    ASSERT_GE(out, 0);
    EXPECT_EQ(transparency->Outputs()->Parameter(unsigned(out))->Type(),
              AParameter::countedObjectParam);
    auto* list = dynamic_cast<TraversalStateList*>(transparency->OutputValues().GetObject(out));
    ASSERT_NE(list, nullptr);
    // Two, because the opaque blue square is not put in this list. Item 0 should be the red square
    // at depth 2, item 1 the green one at depth 1.
    ASSERT_EQ(list->Count(), 2u);
    EXPECT_GT(list->Item(0)->Distance, list->Item(1)->Distance);
}

TEST_F(SceneTest, AnAgentAnsweringSkipHidesTheNodeAndItsChildren) {
    AutoPtr<ARenderList> world(new ARenderList);
    AutoPtr<GeometryNode> left = Node(Square(-0.5f, 0, 0.4f, 1).Get(), Solid(dev, {1, 0, 0}).Get());
    AutoPtr<GeometryNode> right = Node(Square(0.5f, 0, 0.4f, 1).Get(), Solid(dev, {0, 1, 0}).Get());
    AutoPtr<GroupNode> group(new GroupNode);
    AutoPtr<GeometryNode> inner = Node(Square(0, 0.5f, 0.2f, 1).Get(), Solid(dev, {0, 0, 1}).Get());
    // The child is visible by itself and is not in the hide set, so it can only disappear along
    // with its group.
    group->AddChild(inner.Get());
    world->Insert(left.Get());
    world->Insert(right.Get());
    world->Insert(group.Get());
    std::vector<ARenderNode*> seen;
    std::set<ARenderNode*> hide{right.Get(), group.Get()};
    // The stage finds agents by name in the factory, so the prototype has to be registered before
    // Run resolves the strings.
    ObjModel::Factory().ReplaceObject(L"HidingAgent", new RecordingAgent(&seen, &hide));
    AutoPtr<Draw3dStage> stage = Stage(dev, world.Get(), color.Get(), depth.Get());
    // HidingAgent stands before DrawAgent, so its skip is answered before the node would be drawn.
    SetStrings(*stage, {L"RealizeBoxAgent", L"HidingAgent", L"SwapAgent", L"DrawAgent"});
    ASSERT_TRUE(stage->Run(0.0));
    // The prototype points at the local seen and hide containers, so it must not stay in the
    // global factory after this test.
    ObjModel::Factory().RemoveObject(L"HidingAgent");
    EXPECT_EQ(Pixel(23, 16), kRedRGBA);
    EXPECT_EQ(Pixel(7, 16), kBlackRGBA);
    EXPECT_EQ(Pixel(16, 8), kBlackRGBA) << "the hidden group's child";
    // Nodes come in insertion order. Both skipped nodes are listed because they were visited; the
    // inner node is missing because its parent's skip ended the descent. The visited count of 3
    // follows the same rule.
    EXPECT_EQ(seen, (std::vector<ARenderNode*>{left.Get(), right.Get(), group.Get()}));
    EXPECT_EQ(stage->Pipeline().VisitedNodes(), 3u);
}

TEST_F(SceneTest, OverridesReplaceEffectsForTheRunOrForOneNode) {
    AutoPtr<ARenderList> world(new ARenderList);
    AutoPtr<GeometryNode> left = Node(Square(-0.5f, 0, 0.4f, 1).Get(), Solid(dev, {1, 0, 0}).Get());
    AutoPtr<GeometryNode> right = Node(Square(0.5f, 0, 0.4f, 1).Get(), Solid(dev, {0, 1, 0}).Get());
    // The order matters for the second half: left, the overridden node, is visited before right,
    // so an override that lasted too long would show up on right.
    world->Insert(left.Get());
    world->Insert(right.Get());
    // The stage's override draws everything in its colour.
    AutoPtr<Draw3dStage> stage = Stage(dev, world.Get(), color.Get(), depth.Get());
    AutoPtr<EffectInstance> yellow = Solid(dev, {1, 1, 0});
    ParameterValues& a = stage->Arguments();
    // Column 8 is in the square at x = 0.5 and column 24 in the one at x = -0.5. Both must turn
    // yellow although their own effects are green and red.
    ASSERT_TRUE(a.AsObject(a.IndexOf(L"Override Effect Instance"), yellow.Get()));
    ASSERT_TRUE(stage->Run(0.0));
    EXPECT_EQ(Pixel(8, 16), 0xFF00FFFFu);
    EXPECT_EQ(Pixel(24, 16), 0xFF00FFFFu);
    // An agent's override holds for the node it was set for only.
    a.AsObject(a.IndexOf(L"Override Effect Instance"), nullptr);
    // The stage's override is cleared first, or it could still colour both squares and hide what
    // the agent does.
    ObjModel::Factory().ReplaceObject(L"OverridingAgent",
                                      new OverridingAgent(left.Get(), Solid(dev, {0, 0, 1}).Get()));
    SetStrings(*stage, {L"OverridingAgent", L"::StdDrawAgents"});
    ASSERT_TRUE(stage->Run(0.0));
    ObjModel::Factory().RemoveObject(L"OverridingAgent");
    // Column 23 is the left node, now blue in place of red. Column 7 is the right node and keeps
    // its own green.
    EXPECT_EQ(Pixel(23, 16), 0xFFFF0000u);
    EXPECT_EQ(Pixel(7, 16), kGreenRGBA);
}

TEST_F(SceneTest, ClientStatesReachTheChildrenOfTheirNode) {
    AutoPtr<ARenderList> world(new ARenderList);
    AutoPtr<GroupNode> group(new GroupNode);
    AutoPtr<GroupNode> nested(new GroupNode);
    // One mesh serves every node. Nothing is drawn here, since the pipeline runs only the tagging
    // and recording agents.
    AutoPtr<SimpleMesh> mesh = Square(0, 0, 0.1f, 1);
    nested->AddChild(Node(mesh.Get(), nullptr).Get());
    group->AddChild(Node(mesh.Get(), nullptr).Get());
    group->AddChild(nested.Get());
    world->Insert(Node(mesh.Get(), nullptr).Get()); // before the group: no tag
    world->Insert(group.Get());
    world->Insert(Node(mesh.Get(), nullptr).Get()); // after it: no tag either
    ObjModel::Factory().ReplaceObject(L"TaggingAgent", new TaggingAgent);
    AutoPtr<APipeline> pipeline(new APipeline(dev));
    AutoPtr<ListOfAgents> list(new ListOfAgents);
    // Added by name only, so it is looked up in the factory. It comes before the recorder, which
    // is why the group already carries its tag when the recorder visits it.
    list->AddAgent(L"TaggingAgent");
    // Passed in as an object and not by name, so the test can read the tagged vector of this very
    // agent after the run. The list must stay alive until then.
    auto* recorder = new RecordingAgent(nullptr, nullptr, L"TestTag");
    list->AddAgent(L"RecordingAgent", recorder);
    pipeline->Agents(list.Get());
    ADrawContext ctx(dev);
    AutoPtr<TraversalState> root(TraversalState::NewTraversalState(nullptr, 0));
    ASSERT_TRUE(pipeline->Run(ctx, root.Get(), world.Get()));
    ObjModel::Factory().RemoveObject(L"TaggingAgent");
    // Visit order: node, group (tagged while visited), its node, nested group,
    // its node, last node.
    EXPECT_EQ(recorder->tagged, (std::vector<bool>{false, true, true, true, true, false}));
}

TEST_F(SceneTest, AgentStringsAreResolvedAtEveryRun) {
    std::atomic<int> first{0}, second{0};
    ObjModel::Factory().ReplaceObject(L"CountingAgent", new CountingAgent(&first));
    AutoPtr<ARenderList> world(new ARenderList);
    world->Insert(Node(Square(0, 0, 0.5f, 1).Get(), Solid(dev, {1, 1, 1}).Get()).Get());
    world->Insert(Node(Square(0, 0, 0.2f, 1).Get(), Solid(dev, {1, 1, 1}).Get()).Get());
    AutoPtr<Draw3dStage> stage = Stage(dev, world.Get(), color.Get(), depth.Get());
    // The name with the leading colons stands for a whole list of agents; the other names a single
    // one.
    SetStrings(*stage, {L"::StdDrawAgents", L"CountingAgent"});
    ASSERT_TRUE(stage->Run(0.0));
    // One visit for each of the two nodes in the world.
    EXPECT_EQ(first.load(), 2);
    // A new prototype under the same name is what the next run uses.
    ObjModel::Factory().ReplaceObject(L"CountingAgent", new CountingAgent(&second));
    ASSERT_TRUE(stage->Run(0.0));
    ObjModel::Factory().RemoveObject(L"CountingAgent");
    // The first counter stays at 2, so the second run did not reuse the agent resolved for the
    // first one.
    EXPECT_EQ(first.load(), 2);
    EXPECT_EQ(second.load(), 2);
    // The standard list was expanded in order, with the extra agent last.
    ListOfAgents* agents = dynamic_cast<ListOfAgents*>(
        stage->Properties().GetObject(stage->Properties().IndexOf(L"List of Agents")));
    ASSERT_NE(agents, nullptr);
    // Seven standard agents, at 0 to 6, plus the counting agent at 7.
    ASSERT_EQ(agents->Count(), 8u);
    EXPECT_EQ(agents->Name(0), Intern(L"RealizeBoxAgent"));
    EXPECT_EQ(agents->Name(6), Intern(L"DrawAgent"));
    EXPECT_EQ(agents->Name(7), Intern(L"CountingAgent"));
    // Without strings the stage keeps its list; removing the level-of-detail
    // agent from it sticks.
    SetStrings(*stage, {});
    AutoPtr<Draw3dStage> plain = Stage(dev, world.Get(), color.Get(), depth.Get());
    auto* list = dynamic_cast<ListOfAgents*>(
        plain->Properties().GetObject(plain->Properties().IndexOf(L"List of Agents")));
    ASSERT_NE(list, nullptr);
    AAgent* lod = nullptr;
    for (unsigned i = 0; i < list->Count(); ++i)
        if (list->Agent(i)->GetInterface(L"LODAgent"))
            lod = list->Agent(i);
    ASSERT_NE(lod, nullptr);
    // Takes one of the seven standard agents out, so the run below must report six. If the stage
    // rebuilt its list at Run, the count would be back at seven.
    EXPECT_TRUE(list->Remove(lod));
    ASSERT_TRUE(plain->Run(0.0));
    EXPECT_EQ(plain->Pipeline().AgentCount(), 6u);
}

TEST_F(SceneTest, GroupMatricesObjectManagersAndCulling) {
    AutoPtr<ARenderList> world(new ARenderList);
    StandardObjectManager manager(world.Get());
    // A group moved right by 0.5 with a square at the origin: drawn right of the centre.
    AutoPtr<GroupNode> group(new GroupNode);
    // The square spans x = -0.25 to 0.25 in the group's space, so 0.25 to 0.75 in the world. That
    // gives the world box minimum of 0.25 and puts the square on columns 4 to 12.
    group->WorldMatrix(new SharedMatrix(ADevMatrix::Translation(0.5f, 0, 0)));
    group->AddChild(Node(Square(0, 0, 0.25f, 1).Get(), Solid(dev, {1, 0, 0}).Get()).Get());
    manager.AddNode(group.Get());
    // Far off to the side: culled, never drawn.
    AutoPtr<GeometryNode> away = Node(Square(9, 0, 0.25f, 1).Get(), Solid(dev, {0, 1, 0}).Get());
    manager.AddNode(away.Get());
    EXPECT_EQ(world->Count(), 0u) << "changes wait for SyncChanges";
    // Additions and removals are both queued by the manager. The list changes only here, so a run
    // before this call would still see the old world.
    manager.SyncChanges();
    ASSERT_EQ(world->Count(), 2u);
    EXPECT_NEAR(group->WorldBox().Min().x, 0.25f, 1e-6);
    AutoPtr<Draw3dStage> stage = Stage(dev, world.Get(), color.Get(), depth.Get());
    dev->SetTracing(true);
    // Discards lines traced earlier, so that the count covers this run only.
    dev->TakeTrace();
    ASSERT_TRUE(stage->Run(0.0));
    std::vector<std::string> trace = dev->TakeTrace();
    dev->SetTracing(false);
    // Counts the lines that start with "Draw ". Exactly one means the moved square was drawn and
    // the one outside the view never reached the device.
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string& l) { return l.compare(0, 5, "Draw ") == 0; }),
              1);
    EXPECT_EQ(Pixel(7, 16), kRedRGBA);
    EXPECT_EQ(Pixel(16, 16), kBlackRGBA);
    manager.RemoveNode(group.Get());
    manager.SyncChanges();
    EXPECT_EQ(world->Count(), 1u);
    // A group inside itself is cut off instead of recursing without end.
    AutoPtr<GroupNode> loop(new GroupNode);
    // Without a limit on this cycle the traversal would not return, so reaching the check after
    // Run is part of the test.
    loop->AddChild(loop.Get());
    AutoPtr<ARenderList> looped(new ARenderList);
    looped->Insert(loop.Get());
    APipeline p(dev);
    ADrawContext ctx(dev);
    EXPECT_TRUE(p.Run(ctx, nullptr, looped.Get()));
    // Breaks the cycle, so that the group no longer refers to itself when its handle goes away.
    loop->RemoveChild(loop.Get());
}

TEST_F(SceneTest, NullDeviceTracesAsManyDrawsAsTheGLDevice) {
    AutoPtr<AVirtualDevice> null = Sys::CreateNullDevice();
    // Builds the targets, effects and stage anew on the given device, so nothing made by one
    // device is used with the other.
    auto draws = [&](AVirtualDevice* d) {
        AutoPtr<ATarget> c = d->CreateRenderTarget(kSide, kSide, 1, eFormatRGBA8);
        AutoPtr<ATarget> z = d->CreateDepthTarget(kSide, kSide);
        AutoPtr<ARenderList> world(new ARenderList);
        AutoPtr<GroupNode> group(new GroupNode);
        for (int i = 0; i < 6; ++i) {
            // Gives x = -0.8, -0.5, -0.2, 0.1, 0.4 and 0.7. With a half side of 0.1 all of these
            // stay inside the view. Squares 0 and 3 are the transparent ones.
            float x = -0.8f + 0.3f * float(i);
            // Every third square is transparent; one group child is off screen.
            group->AddChild(Node(Square(x, 0.5f, 0.1f, 1 + float(i)).Get(),
                                 Solid(d, {1, 0, 0}, i % 3 == 0 ? 0.5f : 1.0f).Get())
                                .Get());
            // Nodes without an effect are still drawn and count towards the total.
            world->Insert(Node(Square(x, -0.5f, 0.1f, 2).Get(), nullptr).Get());
        }
        group->AddChild(Node(Square(20, 0, 0.1f, 1).Get(), Solid(d, {1, 1, 1}).Get()).Get());
        world->Insert(group.Get());
        AutoPtr<Draw3dStage> stage = Stage(d, world.Get(), c.Get(), z.Get());
        d->SetTracing(true);
        d->TakeTrace();
        stage->Run(0.0);
        std::vector<std::string> trace = d->TakeTrace();
        d->SetTracing(false);
        return std::count_if(trace.begin(), trace.end(),
                             [](const std::string& l) { return l.compare(0, 5, "Draw ") == 0; });
    };
    const long gl = draws(dev);
    EXPECT_EQ(draws(null.Get()), gl);
    // Six group children and six nodes without an effect; the square at x = 20 adds none. The
    // fixed number matters, since two devices that drew nothing would also agree with each other.
    EXPECT_EQ(gl, 12);
}

TEST_F(SceneTest, NamedRenderStatesPushAndPop) {
    // Returns a bare pointer whose temporary handle is already gone, so the callers rely on the
    // shared state being kept alive elsewhere.
    auto named = [](const wchar_t* n) { return AcquireRenderState(Intern(n)).Get(); };
    dev->BindBlendState(dynamic_cast<ABlendState*>(named(L"BlendOff")));
    dev->BindDepthStencilState(dynamic_cast<ADepthStencilState*>(named(L"ZLess")));
    dev->BindRasterizerState(dynamic_cast<ARasterizerState*>(named(L"FillCullBack")));
    // Each kind of state is pushed and popped by its own call. What is bound between push and pop
    // must not survive the pop, so the first three names have to come back.
    dev->PushBlendState();
    dev->PushDepthStencilState();
    dev->PushRasterizerState();
    dev->BindBlendState(dynamic_cast<ABlendState*>(named(L"BlendMultOver")));
    dev->BindDepthStencilState(dynamic_cast<ADepthStencilState*>(named(L"ZOff")));
    dev->BindRasterizerState(dynamic_cast<ARasterizerState*>(named(L"WireNoCull")));
    EXPECT_EQ(dev->BlendState()->UniqueName(), Intern(L"BlendMultOver"));
    EXPECT_EQ(dev->DepthStencilState()->UniqueName(), Intern(L"ZOff"));
    EXPECT_EQ(dev->RasterizerState()->UniqueName(), Intern(L"WireNoCull"));
    dev->PopRasterizerState();
    dev->PopDepthStencilState();
    dev->PopBlendState();
    EXPECT_EQ(dev->BlendState()->UniqueName(), Intern(L"BlendOff"));
    EXPECT_EQ(dev->DepthStencilState()->UniqueName(), Intern(L"ZLess"));
    EXPECT_EQ(dev->RasterizerState()->UniqueName(), Intern(L"FillCullBack"));
    // A temporary state object tells the name to look the shared one up by.
    ZLessEqual probe;
    // Equal pointers, not just equal names: both lookups must give the same shared object.
    EXPECT_EQ(AcquireRenderState(dev, probe.UniqueName()).Get(), named(L"ZLessEqual"));
    // An unknown name gives an empty handle.
    EXPECT_FALSE(AcquireRenderState(dev, L"NoSuchState"));
    // Leaves the device with no named state bound, as SetUp does.
    dev->BindBlendState(nullptr);
    dev->BindDepthStencilState(nullptr);
    dev->BindRasterizerState(nullptr);
}

} // namespace scene_test
