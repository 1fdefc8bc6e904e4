/*
 * Gives the combined bounds of a render list and copies it, going through the ordinary nodes first
 * and then the no-cull nodes.
 */
#include "svvisual/GraphicsContext/FixedRenderList.h"

namespace orv {

Vesk::Objects::SBox3 FixedRenderList::WorldBounds(double) const {
    Vesk::Objects::SBox3 box;
    for (const auto& n : NodeList())
        if (n)
            box.Add(n->WorldBox());
    for (const auto& n : NoCullNodeList())
        if (n)
            box.Add(n->WorldBox());
    return box;
}

Vesk::Objects::IBaseInterface* FixedRenderList::Clone() const {
    // The copy is handed the same node pointers; the nodes themselves are not cloned here.
    auto* copy = new FixedRenderList;
    for (const auto& n : NodeList())
        copy->Insert(n.Get());
    for (const auto& n : NoCullNodeList())
        copy->InsertNoCull(n.Get());
    return copy;
}

} // namespace orv
