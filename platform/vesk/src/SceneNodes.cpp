/*
 * Holds the scene's nodes and the lists they live in, and works out their bounds, the order they
 * are walked in and how one item is drawn. A node caches its world box behind eNodeBoxValid:
 * changing the mesh, matrix or children clears the flag, and the next read fills the box again. A
 * group takes its box from the world it holds, which adds up the boxes of its nodes. A render list
 * stores ordinary and no-cull nodes apart but numbers them as one sequence. Changes queued in the
 * object manager reach its world only at SyncChanges.
 */
#include "Vesk/SceneNodes.h"

#include <algorithm>
#include <typeinfo>

#include "Vesk/DrawContext.h"
#include "Vesk/RenderList.h"

namespace Vesk {
namespace Objects {

namespace {

class ListIterator : public IWorldIterator {
public:
    // The const_cast is there because the AutoPtr member, which keeps the world referenced during
    // the walk, takes a non-const pointer.
    explicit ListIterator(const IWorld* world) : m_world(const_cast<IWorld*>(world)) {}
    Graphics::ARenderNode* Next() override {
        // The position starts at -1, so the first call asks for node 0. At the end it is not
        // advanced: in a world of 3 it stays at 2 however often Next is called.
        if (!m_world || unsigned(m_pos + 1) >= m_world->Count())
            return nullptr;
        return m_world->Node(unsigned(++m_pos));
    }
    void Reset() override { m_pos = -1; }
    int Position() const override { return m_pos; }

private:
    AutoPtr<IWorld> m_world;
    int m_pos = -1;
};

// The same walk over a render list's two lists read directly, without two
// virtual calls a node.
class RenderListIterator : public IWorldIterator {
public:
    explicit RenderListIterator(const Graphics::ARenderList* list)
        : m_keep(const_cast<Graphics::ARenderList*>(list)), m_list(list) {}
    Graphics::ARenderNode* Next() override {
        const std::size_t next = std::size_t(m_pos + 1);
        const auto& nodes = m_list->NodeList();
        if (next < nodes.size()) {
            ++m_pos;
            return nodes[next].Get();
        }
        const auto& noCull = m_list->NoCullNodeList();
        // The subtraction cannot wrap, because next is at least nodes.size() here. With 3 nodes
        // and 2 no-cull nodes, next = 4 gives noCull[1], and next = 5 gives 2, which is past the
        // end.
        if (next - nodes.size() < noCull.size()) {
            ++m_pos;
            return noCull[next - nodes.size()].Get();
        }
        return nullptr;
    }
    void Reset() override { m_pos = -1; }
    int Position() const override { return m_pos; }

private:
    // Holds the reference that keeps the list alive; m_list is the same object under its own type,
    // for direct reads.
    AutoPtr<IWorld> m_keep;
    const Graphics::ARenderList* m_list;
    int m_pos = -1;
};

} // namespace

// Asking each node for its WorldBox realizes any stale box on the way, so this can do real work
// although it is const. A world with no nodes gives a default SBox3.
SBox3 IWorld::WorldBounds(double) const {
    SBox3 box;
    for (unsigned i = 0; i < Count(); ++i)
        if (Graphics::ARenderNode* n = Node(i))
            box.Add(n->WorldBox());
    return box;
}

// Forces a fresh box even if the flag says the old one is good. Needed when something the box
// depends on was changed without going through the node's setters.
void IWorld::UpdateNode(Graphics::ARenderNode* node, int) {
    if (node) {
        node->SetFlags(Graphics::eNodeBoxValid, false);
        node->RealizeWorldBox();
    }
}

AutoPtr<IWorldIterator> IWorld::GetIterator() const {
    return AutoPtr<IWorldIterator>(new ListIterator(this));
}

} // namespace Objects

namespace Devices {

RenderItem::RenderItem(SimpleMesh* geometry, EffectInstance* effect)
    : m_geometry(geometry), m_effect(effect) {}

bool RenderItem::Draw(ADrawContext& ctx) {
    if (!m_geometry)
        return false;
    // The planes in force are held by reference, so they can be put back after the item's own
    // planes replace them in the context. An item without planes draws under whatever the context
    // already has.
    Objects::AutoPtr<Objects::XPlaneSet<float>> saved(ctx.ClippingPlanes());
    if (m_clip)
        ctx.ClippingPlanes(m_clip.Get());
    bool ok = ctx.DrawGeometry(*m_geometry, m_effect.Get());
    // Restored whether or not the draw succeeded, so the next item does not inherit these planes.
    ctx.ClippingPlanes(saved.Get());
    return ok;
}

} // namespace Devices

namespace Graphics {

using Objects::AutoPtr;
using Objects::Intern;
using Objects::SBox3;

// ---- attribute cache ----

Objects::IBaseInterface* AttributeCache::First(const Intern& collection, const Intern& container,
                                               int kind) const {
    for (const auto& e : m_entries)
        if (e.collection == collection.Identity() && e.container == container.Identity() &&
            e.kind == kind)
            return e.items.empty() ? nullptr : e.items.front().Get();
    return nullptr;
}

unsigned AttributeCache::Count(const Intern& collection, const Intern& container, int kind) const {
    for (const auto& e : m_entries)
        if (e.collection == collection.Identity() && e.container == container.Identity() &&
            e.kind == kind)
            return unsigned(e.items.size());
    return 0;
}

// Items with the same three-part key share one entry and keep the order they were added in, which
// is what First relies on. The last argument is not used.
void AttributeCache::Add(const Intern& collection, const Intern& container, int kind,
                         Objects::IBaseInterface* attribute, int) {
    for (auto& e : m_entries)
        if (e.collection == collection.Identity() && e.container == container.Identity() &&
            e.kind == kind) {
            e.items.emplace_back(attribute);
            return;
        }
    m_entries.push_back({collection.Identity(), container.Identity(), kind, {}});
    m_entries.back().items.emplace_back(attribute);
}

// Drops the whole entry with all of its items, not a single attribute.
void AttributeCache::Remove(const Intern& collection, const Intern& container, int kind) {
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) {
                                       return e.collection == collection.Identity() &&
                                              e.container == container.Identity() && e.kind == kind;
                                   }),
                    m_entries.end());
}

// ---- nodes ----

ARenderNode::ARenderNode(const ARenderNode& o)
    : Objects::IBaseInterface(o), m_flags(o.m_flags), m_box(o.m_box), m_matrix(o.m_matrix),
      m_clip(o.m_clip) {}

// The flags travel with the box, so a box that was valid in the source is valid here and is not
// computed again.
ARenderNode& ARenderNode::operator=(const ARenderNode& o) {
    m_flags = o.m_flags;
    m_box = o.m_box;
    m_matrix = o.m_matrix;
    m_clip = o.m_clip;
    return *this;
}

void ARenderNode::SetFlags(uint32_t mask, bool on) {
    m_flags = on ? (m_flags | mask) : (m_flags & ~mask);
}

SBox3 ARenderNode::WorldBox() {
    RealizeWorldBox();
    return m_box;
}

// Sets the box by hand and marks it valid, so ComputeLocalBox is not asked until something clears
// the flag.
void ARenderNode::WorldBox(const SBox3& box) {
    m_box = box;
    m_flags |= eNodeBoxValid;
}

void ARenderNode::RealizeWorldBox() {
    if (m_flags & eNodeBoxValid)
        return;
    SBox3 local = ComputeLocalBox();
    // An empty local box is stored untransformed, as it has no extent to carry through a matrix.
    // It is still marked valid below, so an empty node is not measured on every read.
    m_box = m_matrix && !local.IsEmpty() ? local.TransformAndRebox(m_matrix->Matrix()) : local;
    m_flags |= eNodeBoxValid;
}

// Only replacing the matrix object is noticed here. After editing the shared matrix in place,
// clear the flag or call IWorld::UpdateNode.
void ARenderNode::WorldMatrix(Objects::SharedMatrix* m) {
    m_matrix = m;
    m_flags &= ~eNodeBoxValid;
}

void ARenderNode::RealizeNode(Devices::ADrawContext&, TraversalState*, Objects::IWorldIterator**) {}

GeometryNode::GeometryNode() : m_item(new Devices::RenderItem) {}

// The copy shares the mesh and effect but gets a render item of its own, so planes or a mesh set
// on one node do not show up in the other.
GeometryNode::GeometryNode(const GeometryNode& o)
    : ARenderNode(o), m_item(new Devices::RenderItem(o.m_item->Geometry(), o.m_item->Effect())) {
    m_item->ClippingPlanes(o.m_item->ClippingPlanes());
}

GeometryNode& GeometryNode::operator=(const GeometryNode& o) {
    ARenderNode::operator=(o);
    m_item = new Devices::RenderItem(o.m_item->Geometry(), o.m_item->Effect());
    m_item->ClippingPlanes(o.m_item->ClippingPlanes());
    return *this;
}

void GeometryNode::RenderGeometry(Devices::SimpleMesh* mesh) {
    m_item->Geometry(mesh);
    SetFlags(eNodeBoxValid, false);
}

// Hands the node's current clipping planes to its item. Planes changed on the node afterwards take
// effect in drawing at the next call.
void GeometryNode::RealizeNode(Devices::ADrawContext&, TraversalState*, Objects::IWorldIterator**) {
    m_item->ClippingPlanes(ClippingPlanes());
}

// A geometry node has at most one item, at index 0, and none while it has no mesh.
Devices::IRenderItem* GeometryNode::RenderItemAt(unsigned i) const {
    return i == 0 && RenderGeometry() ? m_item.Get() : nullptr;
}

SBox3 GeometryNode::ComputeLocalBox() {
    Devices::SimpleMesh* mesh = RenderGeometry();
    if (!mesh)
        return SBox3();
    // Prefers the box stored in the mesh and measures the mesh only when that box is empty.
    return mesh->ModelBox().IsEmpty() ? mesh->ComputeBox() : mesh->ModelBox();
}

void GroupNode::World(Objects::IWorld* world) {
    m_world = world;
    SetFlags(eNodeBoxValid, false);
}

// The first child creates the list if no world was given. The box is invalidated even when Insert
// refuses the node, which costs no more than a recomputation.
bool GroupNode::AddChild(ARenderNode* node) {
    if (!m_world)
        m_world = new ARenderList;
    SetFlags(eNodeBoxValid, false);
    return m_world->Insert(node);
}

bool GroupNode::RemoveChild(ARenderNode* node) {
    SetFlags(eNodeBoxValid, false);
    return m_world && m_world->Remove(node);
}

SBox3 GroupNode::ComputeLocalBox() {
    return m_world ? m_world->WorldBounds(0.0) : SBox3();
}

// ---- render list ----

ARenderList::ARenderList(Objects::IBaseInterface*, bool) {}

ARenderList::ARenderList(Objects::IBaseInterface*, int, int) {}

AutoPtr<Objects::IWorldIterator> ARenderList::GetIterator() const {
    // A class derived from the list may answer Count and Node its own way.
    if (typeid(*this) != typeid(ARenderList))
        return IWorld::GetIterator();
    return AutoPtr<Objects::IWorldIterator>(new Objects::RenderListIterator(this));
}

// Indices run through the ordinary nodes and then the no-cull ones. With 3 and 2 of them, index 3
// is the first no-cull node and index 5 gives null.
ARenderNode* ARenderList::Node(unsigned i) const {
    if (i < m_nodes.size())
        return m_nodes[i].Get();
    i -= unsigned(m_nodes.size());
    return i < m_noCull.size() ? m_noCull[i].Get() : nullptr;
}

bool ARenderList::Insert(ARenderNode* node, int index) {
    // One membership set covers both lists, so a node can be in the list once, either ordinary or
    // no-cull. Null and duplicates are refused before anything is stored.
    if (!node || !m_members.insert(node).second)
        return false;
    // A negative index, or one at or past the end, appends. With 3 nodes, index 1 puts the new one
    // between the first and the second.
    if (index < 0 || size_t(index) >= m_nodes.size())
        m_nodes.emplace_back(node);
    else
        m_nodes.insert(m_nodes.begin() + index, AutoPtr<ARenderNode>(node));
    return true;
}

bool ARenderList::InsertNoCull(ARenderNode* node) {
    if (!node || !m_members.insert(node).second)
        return false;
    m_noCull.emplace_back(node);
    return true;
}

bool ARenderList::Remove(ARenderNode* node) {
    // The set answers for nodes that are not here, so the two linear searches below run only for
    // members.
    if (!node || !m_members.erase(node))
        return false;
    AutoPtr<ARenderNode> p(node);
    for (auto* list : {&m_nodes, &m_noCull}) {
        auto it = std::find(list->begin(), list->end(), p);
        if (it != list->end()) {
            list->erase(it);
            return true;
        }
    }
    return false;
}

void ARenderList::Clear() {
    m_members.clear();
    m_nodes.clear();
    m_noCull.clear();
}

// The new list refers to the same nodes. Later inserts and removals in one list do not affect the
// other, but changes to a node show in both.
Objects::IBaseInterface* ARenderList::Clone() const {
    auto* copy = new ARenderList;
    copy->m_nodes = m_nodes;
    copy->m_noCull = m_noCull;
    copy->m_members = m_members;
    return copy;
}

// ---- object manager ----

StandardObjectManager::StandardObjectManager(Objects::IWorld* world) : m_world(world) {}

void StandardObjectManager::AddNode(ARenderNode* node) {
    if (node)
        m_pending.emplace_back(true, node);
}

void StandardObjectManager::RemoveNode(ARenderNode* node) {
    if (node)
        m_pending.emplace_back(false, node);
}

// Changes are applied in the order they were queued: add then remove leaves the node out, remove
// then add puts it back at the end of a render list. With no world the queue is dropped, not kept
// for later.
void StandardObjectManager::SyncChanges() {
    if (!m_world) {
        m_pending.clear();
        return;
    }
    for (auto& change : m_pending) {
        if (change.first)
            m_world->Insert(change.second.Get());
        else
            m_world->Remove(change.second.Get());
    }
    m_pending.clear();
}

} // namespace Graphics
} // namespace Vesk
