/*
 * Selects objects by asking the graphics context what is drawn at a pixel or in a rectangle, and
 * shows what lies under the pointer. The set of selectable class ids filters both the rectangle
 * selection and the mouse-over highlight, but not PickPoints. Mouse-over keeps the last pixel and
 * the last hovered object between calls, so that repeated calls for one pixel cost nothing and a
 * gizmo can be reset once the pointer leaves it.
 */
#include "svframework/IDBufferSelector.h"

#include <algorithm>
#include <cmath>

#include "svcoreapi/Theming/HighlightingManager.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/ObjectInfoManager.h"

namespace orv {

namespace {

bool IsGizmo(const ObjectInfo& object) {
    return object.classID() == ObjectInfoManager::GizmoClassID;
}

const Color4B kGizmoHover(255, 0, 0, 255);
const Color4B kNoGizmoHover(0, 0, 0, 0);

} // namespace

IDBufferSelector::IDBufferSelector(VeskGraphicsContext* gc,
                                   const std::shared_ptr<api::HighlightingManager>& highlighting,
                                   const Color4B& mouseOverColour)
    : m_gc(gc), m_highlighting(highlighting), m_mouseOverColour(mouseOverColour) {}

IDBufferSelector::~IDBufferSelector() = default;

bool IDBufferSelector::isSelectable(const ObjectInfo& object) const {
    // With an empty set no object is selectable.
    return m_selectableClassIds.count(object.classID()) != 0;
}

void IDBufferSelector::SelectInRect(const Vec<2, float>& corner1, const Vec<2, float>& corner2,
                                    std::set<ObjectInfo>& out) {
    if (!m_gc)
        return;
    // The corners may come in any order, and the fractions are cut off: (10.7, 3.0) and (2.2, 8.9)
    // give the region from (2, 3) to (10, 8).
    const Vec<2, int> from(int(std::min(corner1[0], corner2[0])),
                           int(std::min(corner1[1], corner2[1])));
    const Vec<2, int> to(int(std::max(corner1[0], corner2[0])),
                         int(std::max(corner1[1], corner2[1])));
    std::vector<TileSetSelection> found;
    m_gc->getIDsInRegion(from, to, found, true);
    for (const TileSetSelection& tileSet : found)
        for (const ObjectInfo& object : tileSet.objects)
            if (isSelectable(object))
                out.insert(object);
}

bool IDBufferSelector::PickPoints(const Vec<2, int>& pixel, std::vector<Vec<3, float>>& out) {
    if (!m_gc)
        return false;
    std::vector<GraphicsContext::IntersectionInfo> hits;
    m_gc->RayIntersection(pixel, true, hits);
    // On a miss the caller's vector keeps its old content; it is replaced only when there are
    // hits.
    if (hits.empty())
        return false;
    out.clear();
    out.reserve(hits.size());
    for (const GraphicsContext::IntersectionInfo& hit : hits)
        out.push_back(hit.position);
    return true;
}

void IDBufferSelector::SetSelectableClassIDs(const std::set<short>& classIds) {
    m_selectableClassIds = classIds;
}

void IDBufferSelector::EnableMouseOver() {
    m_mouseOverEnabled = true;
}

void IDBufferSelector::DisableMouseOver() {
    // The highlight has to go now: once the flag is off, UpdateMouseOver returns before it could
    // clear anything.
    if (m_highlighting)
        m_highlighting->clearMouseOver();
    m_mouseOverEnabled = false;
}

bool IDBufferSelector::IsMouseOverEnabled() const {
    return m_mouseOverEnabled;
}

bool IDBufferSelector::UpdateMouseOver(const Vec<2, int>& pixel) {
    if (!m_mouseOverEnabled)
        return false;
    // An unmoved pointer is skipped unless a new colour has forced an update.
    if (!m_updateForced && pixel[0] == m_lastPixel[0] && pixel[1] == m_lastPixel[1])
        return false;
    m_lastPixel[0] = pixel[0];
    m_lastPixel[1] = pixel[1];
    m_updateForced = false;

    ObjectInfo object;
    if (m_gc && !m_gc->getIDAtPixel(pixel, object, true))
        object = ObjectInfo();

    // The old gizmo is reset before the new one is lit, so that staying on the same gizmo ends
    // with it lit.
    if (m_gc && IsGizmo(m_hovered))
        m_gc->setGizmoHighlighting(m_hovered, kNoGizmoHover);
    if (IsGizmo(object)) {
        // The feature under the gizmo stays highlighted: the pointer is still over it.
        if (m_gc)
            m_gc->setGizmoHighlighting(object, kGizmoHover);
    } else if (m_highlighting) {
        if (object.valid() && isSelectable(object))
            m_highlighting->setMouseOver(object, m_mouseOverColour);
        else
            m_highlighting->clearMouseOver();
    }
    // This compares the objects themselves, so moving between two objects that are not selectable
    // also counts as a change.
    const bool changed = object != m_hovered;
    m_hovered = object;
    return changed;
}

void IDBufferSelector::SetMouseOverColor(const Color4B& colour) {
    m_mouseOverColour = colour;
    // Without this, a pointer at rest would keep the old colour, because the next update for the
    // same pixel would be skipped.
    m_updateForced = true;
}

} // namespace orv
