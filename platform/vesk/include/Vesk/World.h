#pragma once
// Worlds: ordered collections of scene nodes that pipelines traverse and
// group nodes hold as their children.

#include "Vesk/Math.h"
#include "Vesk/Objects.h"
#include "Vesk/VeskExport.h"

namespace Vesk {
namespace Graphics {
class ARenderNode;
}

namespace Objects {

// Walks the nodes of one world in order.
class VESK_EXPORT IWorldIterator : public IBaseInterface {
public:
    // The next node, or null at the end.
    virtual Graphics::ARenderNode* Next() = 0;
    virtual void Reset() = 0;
    // Index of the node Next returned last (-1 before the first).
    virtual int Position() const = 0;
};

class VESK_EXPORT IWorld : public IBaseInterface {
public:
    virtual unsigned Count() const = 0;
    virtual Graphics::ARenderNode* Node(unsigned i) const = 0;
    // Inserts at index (-1: at the end); false for null or a node already in.
    virtual bool Insert(Graphics::ARenderNode* node, int index = -1) = 0;
    virtual bool Remove(Graphics::ARenderNode* node) = 0;
    virtual void Clear() = 0;
    // The union of the nodes' world boxes (time is accepted for the callers).
    virtual SBox3 WorldBounds(double time = 0.0) const;
    // Tells the world a node changed (its box is made again).
    virtual void UpdateNode(Graphics::ARenderNode* node, int kind);
    virtual AutoPtr<IWorldIterator> GetIterator() const;
};

} // namespace Objects
} // namespace Vesk
