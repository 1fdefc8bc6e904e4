/*
 * Walks a scene depth first and runs an ordered list of agents on each node to prepare, cull, sort
 * out and draw it. Run calls BeginPass on the agents, traverses the world, then calls EndPass;
 * during the walk a TraversalState carries the node, its world matrix and its render items from
 * one agent to the next. Agents are created by name from prototypes in the object factory, so a
 * list has to be instantiated before it can run. Their order matters, since each works on what the
 * earlier ones left in the state. Finished states are recycled through a free list unless
 * something still holds them.
 */
#include "Vesk/Pipeline.h"

#include <mutex>
#include <typeinfo>

#include "Vesk/DrawContext.h"
#include "Vesk/EffectInstance.h"
#include "Vesk/RenderList.h"

namespace Vesk {
namespace Graphics {

using Devices::ADrawContext;
using Objects::AutoPtr;
using Objects::Intern;
using Objects::ObjModel;

namespace {

// Nesting deeper than this is taken for a cycle (a group inside itself).
const int kMaxDepth = 256;

// Placeholder entry that ListOfAgents::Instantiate expands into the standard agents.
const Intern& StdDrawAgentsName() {
    static const Intern n(L"::StdDrawAgents");
    return n;
}

// ---- standard agents ----

class RealizeBoxAgent : public AAgent {
public:
    RealizeBoxAgent() : AAgent(L"RealizeBoxAgent") {}
    Objects::IBaseInterface* Clone() const override { return new RealizeBoxAgent(*this); }
    int Visit(ADrawContext& ctx, TraversalState* state, Objects::IWorldIterator* it) override {
        ARenderNode* node = state->Node();
        // Has to come before FrustumAgent and TransparencyAgent in the list, because both read the
        // node's world box.
        node->RealizeWorldBox();
        node->RealizeNode(ctx, state, &it);
        return eAgentContinue;
    }
};

// Culls nodes outside the view. A skip ends the node's remaining agents and also leaves out its
// children, so a node's box has to enclose its whole subtree.
class FrustumAgent : public AAgent {
public:
    FrustumAgent() : AAgent(L"FrustumAgent") {}
    Objects::IBaseInterface* Clone() const override { return new FrustumAgent(*this); }
    int Visit(ADrawContext& ctx, TraversalState* state, Objects::IWorldIterator*) override {
        ARenderNode* node = state->Node();
        if (!ctx.ViewPlanes || (node->Flags() & eNodeNoCulling))
            return eAgentContinue;
        Objects::SBox3 box = node->WorldBox();
        // The node's box is in its parent's space; the parent's matrix is
        // the state's world matrix before the node's own.
        if (TraversalState* parent = state->Parent())
            if (!parent->WorldIsIdentity())
                box = box.TransformAndRebox(parent->World());
        return ctx.ViewPlanes->Intersects(box) ? eAgentContinue : eAgentSkip;
    }
};

// Keeps a named place in the agent list without doing work per node; LODAgent and TextureAgent are
// registered this way.
class PassAgent : public AAgent {
public:
    explicit PassAgent(const Intern& name) : AAgent(name) {}
    Objects::IBaseInterface* Clone() const override { return new PassAgent(*this); }
};

// Agents whose visit always answers "go on" and does nothing else (the
// standard ones without work of their own, and plain agents): the traversal
// need not call them for every node.
bool IsPassThrough(const AAgent& a) {
    // The exact type is compared, so a class derived from AAgent or PassAgent is still visited.
    // BeginPass and EndPass are called on pass-through agents too.
    const std::type_info& t = typeid(a);
    return t == typeid(PassAgent) || t == typeid(AAgent);
}

// Refills the state from the node's render items. Later agents then remove items from the state
// without changing the node's own list.
class SwapAgent : public AAgent {
public:
    SwapAgent() : AAgent(L"SwapAgent") {}
    Objects::IBaseInterface* Clone() const override { return new SwapAgent(*this); }
    int Visit(ADrawContext&, TraversalState* state, Objects::IWorldIterator*) override {
        ARenderNode* node = state->Node();
        state->ClearItems();
        for (unsigned i = 0; i < node->RenderItemCount(); ++i)
            state->AddItem(node->RenderItemAt(i));
        return eAgentContinue;
    }
};

// Takes transparent items out of the state before DrawAgent sees them and collects them in a list
// sorted by distance. The list is not drawn here; it is offered through GetDeferred and the
// TransparencyList output.
class TransparencyAgent : public AAgent {
public:
    TransparencyAgent() : AAgent(L"TransparencyAgent") {
        m_output = AddOutput(L"TransparencyList", Devices::AParameter::countedObjectParam);
        m_list = new TraversalStateList;
        // Must follow AddOutput, which rebuilds the output values and would lose the list.
        OutputValues().AsObject(m_output, m_list.Get());
    }
    // Delegates to the default constructor so that each clone gets its own list and output set;
    // the base copy constructor would share them with the prototype.
    TransparencyAgent(const TransparencyAgent& o) : TransparencyAgent() { (void)o; }
    Objects::IBaseInterface* Clone() const override { return new TransparencyAgent(*this); }

    bool BeginPass(ADrawContext&, Objects::IWorld*, bool) override {
        // Whoever replaced the output's list gets it filled.
        auto* current = dynamic_cast<TraversalStateList*>(OutputValues().GetObject(m_output));
        // An output that is null or holds another kind of object leaves the present list in use.
        if (current && current != m_list.Get())
            m_list = current;
        m_list->Clear();
        return true;
    }
    int Visit(ADrawContext& ctx, TraversalState* state, Objects::IWorldIterator*) override {
        Devices::EffectInstance* override = ctx.OverrideEffectInstance();
        // The index moves on only when an item stays, as a removal brings another item to i. With
        // opaque A, transparent T and opaque B, T is removed at 1 and B is then examined at 1.
        for (unsigned i = 0; i < state->ItemCount();) {
            Devices::IRenderItem* item = state->Item(i);
            Devices::EffectInstance* effect = override ? override : item->Effect();
            if (!effect || !effect->IsTransparent(ctx)) {
                ++i;
                continue;
            }
            // Each transparent item gets a state of its own, so items of one node are separate
            // entries in the list.
            AutoPtr<TraversalState> deferred(state->NewTraversalState());
            if (override) {
                // The override holds for this node only: it goes with the item.
                AutoPtr<Devices::RenderItem> kept(
                    new Devices::RenderItem(item->Geometry(), override));
                kept->ClippingPlanes(item->ClippingPlanes());
                deferred->AddItem(kept.Get());
            } else {
                deferred->AddItem(item);
            }
            // As in FrustumAgent, the box is in the parent's space and must reach world space
            // before it is measured against the view position.
            Objects::SBox3 box = state->Node()->WorldBox();
            if (TraversalState* parent = state->Parent())
                if (!parent->WorldIsIdentity())
                    box = box.TransformAndRebox(parent->World());
            // Measured to the box centre: a centre at (0, 3, 4) seen from the origin gives 5. An
            // empty box counts as distance 0.
            deferred->Distance =
                box.IsEmpty() ? 0.0f : (box.Center() - ctx.ViewPosition()).Length();
            m_list->Add(deferred.Get());
            state->RemoveItem(i);
        }
        return eAgentContinue;
    }
    // Sorting waits until the walk is over, because items arrive in scene order.
    void EndPass(ADrawContext&) override { m_list->SortBackToFront(); }
    TraversalStateList* GetDeferred() override { return m_list.Get(); }

private:
    int m_output = -1;
    AutoPtr<TraversalStateList> m_list;
};

// Draws what is left in the state and then empties it, so an agent placed after this one finds no
// items.
class DrawAgent : public AAgent {
public:
    DrawAgent() : AAgent(L"DrawAgent") {}
    Objects::IBaseInterface* Clone() const override { return new DrawAgent(*this); }
    int Visit(ADrawContext& ctx, TraversalState* state, Objects::IWorldIterator*) override {
        state->Draw(ctx);
        state->ClearItems();
        return eAgentContinue;
    }
};

} // namespace

// ---- agent ----

AAgent::AAgent(const Intern& name)
    : m_name(name), m_outputs(new Devices::AParameterSet), m_outputValues(m_outputs) {}

// The copy shares the output parameter set with its source but has its own values object, so an
// output added to one also enters the other's set.
AAgent::AAgent(const AAgent& o)
    : Objects::IBaseInterface(o), Objects::IClone(o), Objects::IDelete(o), m_name(o.m_name),
      m_outputs(o.m_outputs), m_outputValues(o.m_outputValues) {}

bool AAgent::BeginPass(ADrawContext&, Objects::IWorld*, bool) {
    return true;
}

int AAgent::Visit(ADrawContext&, TraversalState*, Objects::IWorldIterator*) {
    return eAgentContinue;
}

void AAgent::EndPass(ADrawContext&) {}

TraversalStateList* AAgent::GetDeferred() {
    return nullptr;
}

// Each answer is cast to the exact interface before it becomes void*, because the bases lie at
// different addresses. ClassFactory::CreateObject casts the IClone answer straight back to
// IClone*.
void* AAgent::GetInterface(const Intern& name) {
    static const Intern agent(L"AAgent"), clone(L"IClone"), del(L"IDelete");
    if ((!m_name.IsEmpty() && name == m_name) || name == agent)
        return static_cast<AAgent*>(this);
    if (name == clone)
        return static_cast<Objects::IClone*>(this);
    if (name == del)
        return static_cast<Objects::IDelete*>(this);
    return Objects::IBaseInterface::GetInterface(name);
}

const Intern& AAgent::ClassName() const {
    return m_name;
}

Objects::IBaseInterface* AAgent::Clone() const {
    return new AAgent(*this);
}

void AAgent::Delete() {
    // With references outstanding nothing happens here; the last ReleaseRef deletes the agent.
    if (RefCount() == 0)
        delete this;
}

int AAgent::AddOutput(const Intern& name, Devices::AParameter::EType type) {
    int i = m_outputs->Add(new Devices::AParameter(name, type));
    // Values are rebuilt to match the enlarged set, which discards output values stored earlier.
    // Add all outputs before setting any.
    m_outputValues = Devices::ParameterValues(m_outputs);
    return i;
}

// ---- list ----

void ListOfAgents::AddAgent(const Intern& name, AAgent* agent) {
    // The agent may be null; Instantiate then creates one from the name.
    m_entries.push_back({name, agent});
}

const Intern& ListOfAgents::Name(unsigned i) const {
    static const Intern none;
    return i < m_entries.size() ? m_entries[i].name : none;
}

bool ListOfAgents::Remove(AAgent* agent) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->agent.Get() == agent) {
            m_entries.erase(it);
            return true;
        }
    return false;
}

// Turns names into agents, keeping the order. A list of A, the placeholder and B becomes nine
// entries, with the seven standard agents in the middle. Entries that already have an agent are
// kept, so a second call only tries the unresolved ones again.
void ListOfAgents::Instantiate() {
    GFXToolkit::Initialize();
    std::vector<Entry> out;
    for (auto& e : m_entries) {
        if (e.name == StdDrawAgentsName() && !e.agent) {
            for (const Intern& n : GFXToolkit::StandardAgents())
                out.push_back({n, nullptr});
        } else {
            out.push_back(e);
        }
    }
    for (auto& e : out) {
        if (e.agent)
            continue;
        AutoPtr<Objects::IBaseInterface> made = ObjModel::Factory().CreateObject(e.name);
        e.agent = dynamic_cast<AAgent*>(made.Get());
        // The entry stays in the list without an agent, and the pipeline passes over it.
        if (!e.agent)
            ObjModel::Warning(L"no render agent of that name", e.name.Str());
    }
    m_entries.swap(out);
}

Objects::IBaseInterface* ListOfAgents::Clone() const {
    auto* copy = new ListOfAgents;
    // Copies the entries but not the agents, so both lists point to the same agent objects.
    copy->m_entries = m_entries;
    return copy;
}

// ---- pipeline ----

APipeline::APipeline(Devices::AVirtualDevice* device) : m_device(device) {}

APipeline::APipeline(const APipeline& o)
    : Objects::IBaseInterface(o), m_device(o.m_device), m_agents(o.m_agents) {}

// Both pipelines share one agent list afterwards; the visit count and recycled states are not
// copied.
APipeline& APipeline::operator=(const APipeline& o) {
    m_device = o.m_device;
    m_agents = o.m_agents;
    return *this;
}

void APipeline::Agents(ListOfAgents* list) {
    m_agents = list;
    // Fills in the caller's list itself, not a copy.
    if (m_agents)
        m_agents->Instantiate();
}

bool APipeline::Run(ADrawContext& ctx, TraversalState* state, Objects::IWorld* world) {
    m_visited = 0;
    if (!world)
        return false;
    // Without a state from the caller, a fresh one serves as the root.
    AutoPtr<TraversalState> root(state ? state : TraversalState::NewTraversalState(nullptr, 0));
    AutoPtr<ListOfAgents> agents(m_agents); // an agent may replace the list while it runs
    // Remembered because agents may change the context's override during the walk; Traverse
    // restores it before each node and Run once more at the end.
    AutoPtr<Devices::EffectInstance> override(ctx.OverrideEffectInstance());
    for (unsigned i = 0; agents && i < agents->Count(); ++i)
        if (AAgent* a = agents->Agent(i))
            a->BeginPass(ctx, world, false);
    Traverse(ctx, root.Get(), world, override.Get(), 0);
    for (unsigned i = 0; agents && i < agents->Count(); ++i)
        if (AAgent* a = agents->Agent(i))
            a->EndPass(ctx);
    ctx.OverrideEffectInstance(override.Get());
    ctx.FinishEffects();
    return true;
}

void APipeline::Traverse(ADrawContext& ctx, TraversalState* parent, Objects::IWorld* world,
                         Devices::EffectInstance* override, int depth) {
    // The root world has depth 0, so depths 0 to 256 are walked and the 257th nested level is cut.
    if (depth > kMaxDepth) {
        ObjModel::Warning(L"scene nests too deep (a group inside itself?); traversal cut");
        return;
    }
    AutoPtr<Objects::IWorldIterator> it = world->GetIterator();
    ListOfAgents* agents = m_agents.Get();
    while (ARenderNode* node = it->Next()) {
        ++m_visited;
        AutoPtr<TraversalState> state = NewState(parent, node);
        // The node's own matrix stands left of its parent's in the product. An identity parent
        // saves the multiplication.
        if (Objects::SharedMatrix* m = node->WorldMatrix())
            state->World(parent->WorldIsIdentity()
                             ? m->Matrix()
                             : Objects::ADevMatrix(m->Matrix() * parent->World()));
        // Undoes what the previous node's agents or children did to the override.
        ctx.OverrideEffectInstance(override);
        bool skipped = false;
        // The first skip stops the loop, so later agents do not see this node.
        for (unsigned i = 0; agents && i < agents->Count() && !skipped; ++i)
            if (AAgent* a = agents->Agent(i))
                if (!IsPassThrough(*a))
                    skipped = a->Visit(ctx, state.Get(), it.Get()) == eAgentSkip;
        if (!skipped)
            if (Objects::IWorld* children = node->ChildWorld())
                Traverse(ctx, state.Get(), children, override, depth + 1);
        // Has to wait until the children are done, since they use this state as their parent.
        Recycle(state);
    }
    // Recycled states keep their parent for the next sibling; the children
    // are done, so the parent goes (it may be recycled itself). Only the
    // last state of this level can still hold it: every deeper level let go
    // of its own on the way out, and each state of this level was taken
    // again for the next node.
    for (auto i = m_free.rbegin(); i != m_free.rend() && (*i)->Parent() == parent; ++i)
        (*i)->m_parent.Reset();
}

// Takes the most recently recycled state, usually the one the previous sibling just gave back, and
// allocates only when none is free.
AutoPtr<TraversalState> APipeline::NewState(TraversalState* parent, ARenderNode* node) {
    if (m_free.empty()) {
        AutoPtr<TraversalState> s(parent->NewTraversalState());
        s->Node(node);
        return s;
    }
    AutoPtr<TraversalState> s = std::move(m_free.back());
    m_free.pop_back();
    s->Reuse(parent, node);
    return s;
}

void APipeline::Recycle(AutoPtr<TraversalState>& state) {
    // Kept by an agent (a deferred list): left to it.
    if (state->RefCount() == 1 && m_free.size() < 1024) {
        state->Release();
        m_free.push_back(std::move(state));
    }
    state.Reset();
}

// ---- toolkit ----

const std::vector<Intern>& GFXToolkit::StandardAgents() {
    // The order is the order of work: boxes before culling, items gathered before transparent ones
    // are taken out, drawing last.
    static const std::vector<Intern> names = {
        L"RealizeBoxAgent", L"FrustumAgent",      L"LODAgent", L"SwapAgent",
        L"TextureAgent",    L"TransparencyAgent", L"DrawAgent"};
    return names;
}

// Registers the standard prototypes once per process; later calls change nothing. To replace a
// standard agent, call this first and then ReplaceObject, or the first run overwrites the
// replacement.
bool GFXToolkit::Initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        Objects::ClassFactory& f = ObjModel::Factory();
        f.ReplaceObject(L"RealizeBoxAgent", new RealizeBoxAgent);
        f.ReplaceObject(L"FrustumAgent", new FrustumAgent);
        f.ReplaceObject(L"LODAgent", new PassAgent(L"LODAgent"));
        f.ReplaceObject(L"SwapAgent", new SwapAgent);
        f.ReplaceObject(L"TextureAgent", new PassAgent(L"TextureAgent"));
        f.ReplaceObject(L"TransparencyAgent", new TransparencyAgent);
        f.ReplaceObject(L"DrawAgent", new DrawAgent);
    });
    return true;
}

} // namespace Graphics
} // namespace Vesk
