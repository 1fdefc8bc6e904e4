/*
 * Displays a geometry as styled scene nodes made by the generator. Each SetGeometry call replaces
 * the previous nodes completely; without a generator it changes nothing.
 */
#include "svframework/Tools/DrawTools/Gizmos/PolylineGizmo.h"

#include <vector>

#include "Vesk/SceneNodes.h"
#include "svgenerator/PlaygroundGenerator.h"

namespace orv {

PolylineGizmo::PolylineGizmo(VeskGraphicsContext* context, PlaygroundGenerator* generator)
    : AGizmo3D(context, Vec<3, float>(0.0f, 0.0f, 0.0f), false), m_generator(generator) {}

PolylineGizmo::~PolylineGizmo() = default;

void PolylineGizmo::SetGeometry(const GeometryBuffer* geometry, const MarkupStyle* style) {
    if (!m_generator)
        return;
    Vesk::Objects::AutoPtr<Vesk::Graphics::GroupNode> node =
        m_generator->StylizeTemporaryPolygon2D(geometry, style);
    Vesk::Graphics::GroupNode* group = GetGroupNode();
    // The children are copied out first, because removing them while walking by index would shift
    // the rest and skip some.
    std::vector<Vesk::Graphics::ARenderNode*> old;
    for (unsigned i = 0; i < group->ChildCount(); ++i)
        old.push_back(group->Child(i));
    for (Vesk::Graphics::ARenderNode* child : old)
        group->RemoveChild(child);
    // A null result leaves the group empty, so the old shape disappears.
    if (node)
        group->AddChild(node.Get());
    OnGeomChanged();
}

unsigned PolylineGizmo::NodeCount() const {
    return GetGroupNode()->ChildCount();
}

} // namespace orv
