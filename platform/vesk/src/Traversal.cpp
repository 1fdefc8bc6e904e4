/*
 * Collects what a traversal wants drawn and replays it. Each state carries a node's inherited
 * matrix and distance together with the render items and named client data added at that node.
 * Children start from their parent's values, either as a fresh state or by reusing an old one, and
 * look up client data through the parent chain. A list then orders finished states by distance and
 * draws them, handing each state's matrix to the context before its items.
 */
#include "Vesk/Traversal.h"

#include <algorithm>

#include "Vesk/DrawContext.h"

namespace Vesk {
namespace Graphics {

using Objects::AutoPtr;
using Objects::Intern;

TraversalState* TraversalState::NewTraversalState(const Intern*, unsigned) {
    return new TraversalState;
}

// Items and client states are not copied. The child starts with none of its own and reaches the
// parent's client states through m_parent.
TraversalState* TraversalState::NewTraversalState() const {
    auto* s = new TraversalState;
    s->m_parent = const_cast<TraversalState*>(this);
    s->m_node = m_node;
    s->m_world = m_world;
    s->m_identity = m_identity;
    s->Distance = Distance;
    return s;
}

void TraversalState::Reuse(TraversalState* parent, ARenderNode* node) {
    m_parent = parent;
    m_node = node;
    // The matrix is reset only when the state last held a non-identity one. This relies on m_world
    // already being the default matrix whenever m_identity is true.
    const bool wasIdentity = m_identity;
    m_identity = parent ? parent->m_identity : true;
    if (!m_identity)
        m_world = parent->m_world;
    else if (!wasIdentity)
        m_world = Objects::ADevMatrix();
    Distance = parent ? parent->Distance : 0.0f;
    m_items.clear();
    if (!m_clients.empty())
        m_clients.clear();
}

void TraversalState::Release() {
    // The parent stays: the next sibling usually reuses this state under the
    // same parent, and keeping it spares two counter updates per node. The
    // pipeline lets go of it when the parent's children are done.
    m_node.Reset();
    m_items.clear();
    if (!m_clients.empty())
        m_clients.clear();
}

void TraversalState::AddItem(Devices::IRenderItem* item) {
    if (item)
        m_items.emplace_back(item);
}

void TraversalState::RemoveItem(unsigned i) {
    if (i < m_items.size())
        m_items.erase(m_items.begin() + i);
}

Devices::IRenderItem* TraversalState::ActivateItem(Devices::ADrawContext& ctx, unsigned i) {
    Devices::IRenderItem* item = Item(i);
    if (item)
        ctx.World = m_world;
    return item;
}

bool TraversalState::DrawItem(Devices::ADrawContext& ctx, unsigned i) {
    Devices::IRenderItem* item = ActivateItem(ctx, i);
    return item && item->Draw(ctx);
}

bool TraversalState::Draw(Devices::ADrawContext& ctx) {
    bool ok = true;
    // DrawItem stands left of the && so that one failed item does not keep the later ones from
    // being drawn.
    for (unsigned i = 0; i < m_items.size(); ++i)
        ok = DrawItem(ctx, i) && ok;
    return ok;
}

// A name has at most one entry per state. Storing null keeps the entry, which then hides a
// parent's state of that name.
void TraversalState::SetClientState(const Intern& name, ClientTraversalState* state) {
    for (auto& c : m_clients)
        if (c.first == name.Identity()) {
            c.second = state;
            return;
        }
    m_clients.emplace_back(name.Identity(), state);
}

ClientTraversalState* TraversalState::ClientState(const Intern& name) const {
    for (const TraversalState* s = this; s; s = s->m_parent.Get())
        for (const auto& c : s->m_clients)
            if (c.first == name.Identity())
                return c.second.Get();
    return nullptr;
}

void TraversalStateList::Add(TraversalState* state) {
    if (state)
        m_states.emplace_back(state);
}

void TraversalStateList::SortBackToFront() {
    // Stable, so states at equal distance keep the order they were added in: 2, 5, 2 draws the 5,
    // then the first 2, then the second.
    std::stable_sort(m_states.begin(), m_states.end(),
                     [](const AutoPtr<TraversalState>& a, const AutoPtr<TraversalState>& b) {
                         return a->Distance > b->Distance;
                     });
}

bool TraversalStateList::Draw(Devices::ADrawContext& ctx) {
    bool ok = true;
    for (auto& s : m_states)
        ok = s->Draw(ctx) && ok;
    ctx.FinishEffects();
    return ok;
}

} // namespace Graphics
} // namespace Vesk
