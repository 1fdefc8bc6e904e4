#pragma once
// Pipelines of render agents, and the rules of their traversal.
//
// Run (context, root state, world):
//  1. Every agent's BeginPass, in list order.
//  2. The world's nodes in order (a render list's normal nodes, then those
//     never culled), depth first. Each node gets a state derived from its
//     parent's (from the root state for the world's own nodes): the world
//     matrix is the node's times the parent's, the parent's client states
//     are seen, no render items yet. Before the node's visits the context's
//     override instance is put back to what it was when the run began, so an
//     override holds for one node only.
//  3. The agents visit the node in list order. An agent answering
//     eAgentSkip (2) ends the node: later agents do not see it and, for a
//     group node, its children are not visited. When every agent answered
//     eAgentContinue (1), a group node's world is traversed next.
//  4. Every agent's EndPass, in list order; the context's override is put
//     back and its effects finished.
//
// The standard agents ("::StdDrawAgents" stands for the first seven, in this
// order), registered in the class factory by GFXToolkit::Initialize:
//   "RealizeBoxAgent"   makes the node's world box and realises the node
//   "FrustumAgent"      skips a node whose box (in world space) lies outside
//                       the context's view planes, unless it has
//                       eNodeNoCulling; a node with an empty box is skipped
//   "LODAgent"          chooses levels of detail; no node here has any, so it
//                       only answers go on
//   "SwapAgent"         puts the node's render items into its state
//   "TextureAgent"      answers go on: textures are uploaded at their first
//                       draw
//   "TransparencyAgent" moves the state's items whose effect (the context's
//                       override, else the item's) is transparent in this
//                       context into states of its output "TransparencyList"
//                       (an override is kept with the item); at EndPass the
//                       list is sorted farthest first by the distance from
//                       the eye to the centre of the node's box; it is the
//                       agent's deferred list
//   "DrawAgent"         draws the state's items and clears them

#include <vector>

#include "Vesk/Parameters.h"
#include "Vesk/Traversal.h"

namespace Vesk {
namespace Devices {
class ADrawContext;
class AVirtualDevice;
} // namespace Devices

namespace Graphics {

enum EAgentControl : int { eAgentContinue = 1, eAgentSkip = 2 };

class VESK_EXPORT AAgent : public Objects::IBaseInterface,
                           public Objects::IClone,
                           public Objects::IDelete {
public:
    explicit AAgent(const Objects::Intern& name = Objects::Intern());
    AAgent(const AAgent& o);
    AAgent& operator=(const AAgent&) = delete;

    virtual bool BeginPass(Devices::ADrawContext& ctx, Objects::IWorld* world, bool flag);
    virtual int Visit(Devices::ADrawContext& ctx, TraversalState* state,
                      Objects::IWorldIterator* iterator);
    virtual void EndPass(Devices::ADrawContext& ctx);
    // States the agent set aside to be drawn after the traversal, or null.
    virtual TraversalStateList* GetDeferred();

    const Objects::Intern& Name() const { return m_name; }
    // Answers the agent's name (and "AAgent") with itself.
    void* GetInterface(const Objects::Intern& name) override;
    const Objects::Intern& ClassName() const override;
    // Typed outputs other passes read by name.
    Devices::AParameterSet* Outputs() const { return m_outputs.Get(); }
    Devices::ParameterValues& OutputValues() { return m_outputValues; }
    // A copy made by the class factory; agents that keep state override it.
    Objects::IBaseInterface* Clone() const override;
    // Ends an agent nobody counts any more.
    void Delete() override;

protected:
    int AddOutput(const Objects::Intern& name, Devices::AParameter::EType type);

private:
    Objects::Intern m_name;
    Objects::AutoPtr<Devices::AParameterSet> m_outputs;
    Devices::ParameterValues m_outputValues;
};

// Agents by name; an entry without an agent is made from the class factory
// when the list is instantiated.
class VESK_EXPORT ListOfAgents : public Objects::IBaseInterface, public Objects::IClone {
public:
    void AddAgent(const Objects::Intern& name, AAgent* agent = nullptr);
    unsigned Count() const { return unsigned(m_entries.size()); }
    AAgent* Agent(unsigned i) const {
        return i < m_entries.size() ? m_entries[i].agent.Get() : nullptr;
    }
    const Objects::Intern& Name(unsigned i) const;
    bool Remove(AAgent* agent);
    // Makes every missing agent from the class factory (a copy of the
    // prototype registered under its name); names the factory does not know
    // give a warning and stay without agent. "::StdDrawAgents" stands for the
    // standard agents in their order.
    void Instantiate();
    // The names, the agents shared.
    Objects::IBaseInterface* Clone() const override;

private:
    struct Entry {
        Objects::Intern name;
        Objects::AutoPtr<AAgent> agent;
    };
    std::vector<Entry> m_entries;
};

class VESK_EXPORT APipeline : public Objects::IBaseInterface {
public:
    explicit APipeline(Devices::AVirtualDevice* device = nullptr);
    APipeline(const APipeline& o);
    APipeline& operator=(const APipeline& o);

    // Takes the list over and makes its agents.
    void Agents(ListOfAgents* list);
    ListOfAgents* Agents() const { return m_agents.Get(); }
    unsigned AgentCount() const { return m_agents ? m_agents->Count() : 0; }
    AAgent* Agent(unsigned i) const { return m_agents ? m_agents->Agent(i) : nullptr; }

    // One traversal of the world (see the rules above); false without a world.
    bool Run(Devices::ADrawContext& ctx, TraversalState* state, Objects::IWorld* world);
    // Nodes visited by the last run (also those an agent skipped).
    unsigned VisitedNodes() const { return m_visited; }

private:
    void Traverse(Devices::ADrawContext& ctx, TraversalState* parent, Objects::IWorld* world,
                  Devices::EffectInstance* override, int depth);
    Objects::AutoPtr<TraversalState> NewState(TraversalState* parent, ARenderNode* node);
    void Recycle(Objects::AutoPtr<TraversalState>& state);
    Devices::AVirtualDevice* m_device;
    Objects::AutoPtr<ListOfAgents> m_agents;
    unsigned m_visited = 0;
    // States nobody else holds any more, made fresh for the next nodes.
    std::vector<Objects::AutoPtr<TraversalState>> m_free;
};

class VESK_EXPORT GFXToolkit {
public:
    // Registers the standard agents in the class factory (once).
    static bool Initialize();
    // The standard agents' names, in order.
    static const std::vector<Objects::Intern>& StandardAgents();
};

} // namespace Graphics
} // namespace Vesk
