#pragma once
// Scene nodes. A node has flags, a world box, an optional world matrix (its
// placement in its parent's space), clipping planes and an attribute cache.
// Geometry nodes draw one render item; group nodes hold a world of children.
//
// Boxes: a node's world box is in its parent's space (its own matrix
// applied). Setting it marks it valid (flag eNodeBoxValid); changing the
// geometry, the matrix or, for a group, asking for it after the flag was
// cleared makes it again from the geometry's model box or the children.

#include <vector>

#include "Vesk/RenderItem.h"
#include "Vesk/World.h"

namespace Vesk {
namespace Devices {
class ADrawContext;
}

namespace Graphics {

class TraversalState;

enum ENodeFlags : uint32_t {
    eNodeBoxValid = 0x100,  // the world box is up to date
    eNodeNoCulling = 0x200, // never left out by the frustum agent
};

// Attributes cached on a node by whoever draws it: lists of objects under a
// collection, a container and a kind.
class VESK_EXPORT AttributeCache : public Objects::IBaseInterface {
public:
    // The first attribute stored under the three keys, or null.
    Objects::IBaseInterface* First(const Objects::Intern& collection,
                                   const Objects::Intern& container, int kind) const;
    unsigned Count(const Objects::Intern& collection, const Objects::Intern& container,
                   int kind) const;
    void Add(const Objects::Intern& collection, const Objects::Intern& container, int kind,
             Objects::IBaseInterface* attribute, int flags = 0);
    void Remove(const Objects::Intern& collection, const Objects::Intern& container, int kind);
    void Clear() { m_entries.clear(); }

private:
    struct Entry {
        const void* collection;
        const void* container;
        int kind;
        std::vector<Objects::AutoPtr<Objects::IBaseInterface>> items;
    };
    std::vector<Entry> m_entries;
};

class VESK_EXPORT ARenderNode : public Objects::IBaseInterface {
public:
    ARenderNode() = default;
    ARenderNode(const ARenderNode& o);
    ARenderNode& operator=(const ARenderNode& o);

    uint32_t Flags() const { return m_flags; }
    void SetFlags(uint32_t mask, bool on);
    virtual bool IsCell() const { return false; }

    virtual Objects::SBox3 WorldBox();
    virtual void WorldBox(const Objects::SBox3& box);
    // Makes the box again when it is not valid.
    virtual void RealizeWorldBox();

    Objects::SharedMatrix* WorldMatrix() const { return m_matrix.Get(); }
    void WorldMatrix(Objects::SharedMatrix* m);
    Objects::XPlaneSet<float>* ClippingPlanes() const { return m_clip.Get(); }
    void ClippingPlanes(Objects::XPlaneSet<float>* planes) { m_clip = planes; }
    AttributeCache* GetAttributeCache() const { return m_cache.Get(); }
    void SetAttributeCache(AttributeCache* cache) { m_cache = cache; }

    // Called by the pipeline's realising agent before the node is drawn.
    virtual void RealizeNode(Devices::ADrawContext& ctx, TraversalState* state,
                             Objects::IWorldIterator** iterator);
    // The items the node draws.
    virtual unsigned RenderItemCount() const { return 0; }
    virtual Devices::IRenderItem* RenderItemAt(unsigned) const { return nullptr; }
    virtual bool HasLODs() const { return false; }
    virtual unsigned VertexCountOfLOD(unsigned) const { return 0; }
    // The world of the node's children (group nodes), else null.
    virtual Objects::IWorld* ChildWorld() const { return nullptr; }

protected:
    // The box in the node's own space, before its matrix.
    virtual Objects::SBox3 ComputeLocalBox() { return Objects::SBox3(); }

private:
    uint32_t m_flags = 0;
    Objects::SBox3 m_box;
    Objects::AutoPtr<Objects::SharedMatrix> m_matrix;
    Objects::AutoPtr<Objects::XPlaneSet<float>> m_clip;
    Objects::AutoPtr<AttributeCache> m_cache;
};

class VESK_EXPORT GeometryNode : public ARenderNode {
public:
    GeometryNode();
    GeometryNode(const GeometryNode& o);
    GeometryNode& operator=(const GeometryNode& o);

    Devices::SimpleMesh* RenderGeometry() const { return m_item->Geometry(); }
    void RenderGeometry(Devices::SimpleMesh* mesh);
    Devices::EffectInstance* EffectInst() const { return m_item->Effect(); }
    void EffectInst(Devices::EffectInstance* effect) { m_item->Effect(effect); }
    Devices::RenderItem* RenderItem() const { return m_item.Get(); }

    // Hands the node's clipping planes to its render item.
    void RealizeNode(Devices::ADrawContext& ctx, TraversalState* state,
                     Objects::IWorldIterator** iterator) override;
    unsigned RenderItemCount() const override { return RenderGeometry() ? 1 : 0; }
    Devices::IRenderItem* RenderItemAt(unsigned i) const override;

protected:
    Objects::SBox3 ComputeLocalBox() override;

private:
    Objects::AutoPtr<Devices::RenderItem> m_item;
};

class VESK_EXPORT GroupNode : public ARenderNode {
public:
    GroupNode() = default;
    // The world of the children (shared, not copied).
    Objects::IWorld* World() const { return m_world.Get(); }
    void World(Objects::IWorld* world);
    // Into the world, which is made (a render list) when there is none.
    bool AddChild(ARenderNode* node);
    bool RemoveChild(ARenderNode* node);
    Objects::IWorld* ChildWorld() const override { return m_world.Get(); }
    unsigned ChildCount() const { return m_world ? m_world->Count() : 0; }
    ARenderNode* Child(unsigned i) const { return m_world ? m_world->Node(i) : nullptr; }

protected:
    // The children's boxes together.
    Objects::SBox3 ComputeLocalBox() override;

private:
    Objects::AutoPtr<Objects::IWorld> m_world;
};

} // namespace Graphics
} // namespace Vesk
