#pragma once
// Traversal states: what a pipeline knows about a node while its agents
// visit it (the node, its world matrix with every parent's applied, the
// render items still to draw, and client states that agents attach by
// interned name and that reach the node's children).

#include <vector>

#include "Vesk/RenderItem.h"
#include "Vesk/SceneNodes.h"
#include "Vesk/World.h"

namespace Vesk {
namespace Graphics {

// State an agent hangs on a traversal state under a name; a child state
// sees its parent's unless it has its own of that name.
class VESK_EXPORT ClientTraversalState : public Objects::IBaseInterface, public Objects::IClone {
public:
    Objects::IBaseInterface* Clone() const override = 0;
};

class VESK_EXPORT TraversalState : public Objects::IBaseInterface {
public:
    // A root state. The names (of the client states the caller will attach)
    // are accepted for the callers' sake.
    static TraversalState* NewTraversalState(const Objects::Intern* names, unsigned count);
    // A state derived from this one: the same node and world matrix, this
    // state as parent (whose client states it sees), no items.
    TraversalState* NewTraversalState() const;

    TraversalState* Parent() const { return m_parent.Get(); }
    ARenderNode* Node() const { return m_node.Get(); }
    void Node(ARenderNode* node) { m_node = node; }
    const Objects::ADevMatrix& World() const { return m_world; }
    void World(const Objects::ADevMatrix& m) {
        m_world = m;
        m_identity = false;
    }
    // Whether the world matrix is known to be the identity.
    bool WorldIsIdentity() const { return m_identity; }

    unsigned ItemCount() const { return unsigned(m_items.size()); }
    Devices::IRenderItem* Item(unsigned i) const {
        return i < m_items.size() ? m_items[i].Get() : nullptr;
    }
    void AddItem(Devices::IRenderItem* item);
    void RemoveItem(unsigned i);
    void ClearItems() { m_items.clear(); }
    // Makes item i the context's current draw: the state's world matrix and
    // the item's clipping planes; returns the item.
    Devices::IRenderItem* ActivateItem(Devices::ADrawContext& ctx, unsigned i);
    bool DrawItem(Devices::ADrawContext& ctx, unsigned i);
    // Every item, in order.
    bool Draw(Devices::ADrawContext& ctx);

    void SetClientState(const Objects::Intern& name, ClientTraversalState* state);
    // This state's client state of that name, else the nearest parent's.
    ClientTraversalState* ClientState(const Objects::Intern& name) const;

    // Distance from the eye used to order deferred states.
    float Distance = 0.0f;

private:
    friend class APipeline;
    TraversalState() = default;
    // Back to a fresh state of node under parent (the pipeline reuses states).
    void Reuse(TraversalState* parent, ARenderNode* node);
    // Lets go of what a recycled state holds (Reuse sets the rest).
    void Release();
    Objects::AutoPtr<TraversalState> m_parent;
    Objects::AutoPtr<ARenderNode> m_node;
    Objects::ADevMatrix m_world;
    bool m_identity = true;
    std::vector<Objects::AutoPtr<Devices::IRenderItem>> m_items;
    std::vector<std::pair<const void*, Objects::AutoPtr<ClientTraversalState>>> m_clients;
};

class VESK_EXPORT TraversalStateList : public Objects::IBaseInterface {
public:
    void Add(TraversalState* state);
    unsigned Count() const { return unsigned(m_states.size()); }
    TraversalState* Item(unsigned i) const {
        return i < m_states.size() ? m_states[i].Get() : nullptr;
    }
    void Clear() { m_states.clear(); }
    // Farthest first (by Distance), keeping the order of equal distances.
    void SortBackToFront();
    // Every state's items, in list order.
    bool Draw(Devices::ADrawContext& ctx);

private:
    std::vector<Objects::AutoPtr<TraversalState>> m_states;
};

} // namespace Graphics
} // namespace Vesk
