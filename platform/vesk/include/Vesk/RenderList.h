#pragma once
// Render lists (the world of a group node or a stage) and the object manager
// that changes a world once per frame.

#include <unordered_set>
#include <vector>

#include "Vesk/SceneNodes.h"

namespace Vesk {
namespace Graphics {

// Two lists of nodes: the normal ones, then those never culled. Nodes are
// held counted.
class VESK_EXPORT ARenderList : public Objects::IWorld, public Objects::IClone {
public:
    // The arguments are accepted for the callers' sake.
    explicit ARenderList(Objects::IBaseInterface* owner = nullptr, bool flag = false);
    ARenderList(Objects::IBaseInterface* owner, int a, int b);

    unsigned Count() const override { return unsigned(m_nodes.size() + m_noCull.size()); }
    ARenderNode* Node(unsigned i) const override;
    Objects::AutoPtr<Objects::IWorldIterator> GetIterator() const override;
    bool Insert(ARenderNode* node, int index = -1) override;
    bool InsertNoCull(ARenderNode* node);
    bool Remove(ARenderNode* node) override;
    void Clear() override;
    const std::vector<Objects::AutoPtr<ARenderNode>>& NodeList() const { return m_nodes; }
    const std::vector<Objects::AutoPtr<ARenderNode>>& NoCullNodeList() const { return m_noCull; }
    Objects::IBaseInterface* Clone() const override;

private:
    std::vector<Objects::AutoPtr<ARenderNode>> m_nodes, m_noCull;
    std::unordered_set<const ARenderNode*> m_members;
};

// Adds and removes nodes of a world; the world sees the changes at
// SyncChanges, once per frame.
class VESK_EXPORT StandardObjectManager {
public:
    explicit StandardObjectManager(Objects::IWorld* world);
    Objects::IWorld* World() const { return m_world.Get(); }
    void AddNode(ARenderNode* node);
    void RemoveNode(ARenderNode* node);
    // Applies the pending changes in the order they were asked for.
    void SyncChanges();
    std::size_t PendingChanges() const { return m_pending.size(); }

private:
    Objects::AutoPtr<Objects::IWorld> m_world;
    std::vector<std::pair<bool, Objects::AutoPtr<ARenderNode>>> m_pending; // true: add
};

} // namespace Graphics
} // namespace Vesk
