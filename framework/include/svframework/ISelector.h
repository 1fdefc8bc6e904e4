#pragma once

#include <memory>
#include <set>
#include <vector>

#include "svcore/Vec.h"
#include "svcore/images/Color4B.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

class OrvView;

// What tools ask of a document view about the objects under the pointer: the selectable objects
// inside a pixel rectangle, the scene points under a pixel, and the mouse-over highlight of the
// selectable object (or gizmo) under the pointer. GUI thread only.
class SVFRAMEWORK_EXPORT ISelector {
public:
    virtual ~ISelector();

    // The selector of the view's graphics context and highlighting, highlighting hovered
    // features in colour.
    static std::unique_ptr<ISelector> Create(OrvView* view, const Color4B& colour);

    // Adds the objects of selectable classes seen inside the rectangle of the two corners
    // (in any order); out is not cleared. A click passes one point as both corners.
    virtual void SelectInRect(const Vec<2, float>& corner1, const Vec<2, float>& corner2,
                              std::set<ObjectInfo>& out) = 0;
    // The scene points under the pixel, nearest first; out is left alone when there is none.
    virtual bool PickPoints(const Vec<2, int>& pixel, std::vector<Vec<3, float>>& out) = 0;
    virtual void SetSelectableClassIDs(const std::set<short>& classIds);
    virtual void EnableMouseOver();
    virtual void DisableMouseOver();
    virtual bool IsMouseOverEnabled() const;
    // True when the pointer now hovers another object than before.
    virtual bool UpdateMouseOver(const Vec<2, int>& pixel);
    virtual void SetMouseOverColor(const Color4B& colour);
};

} // namespace orv
