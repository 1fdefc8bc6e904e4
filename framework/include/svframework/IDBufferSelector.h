#pragma once

#include <memory>
#include <set>
#include <vector>

#include "svcore/Vec.h"
#include "svcore/images/Color4B.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svframework/ISelector.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

class VeskGraphicsContext;
namespace api {
class HighlightingManager;
}

// Picking through the graphics context's ID buffer, keeping only objects of the selectable
// classes. The mouse-over highlight of a feature goes through the view's highlighting manager;
// a gizmo under the pointer turns red through the graphics context instead, leaving the
// feature's highlight as it was. The highlight is worked out again only when the pointer
// reaches another pixel or the colour changed.
class SVFRAMEWORK_EXPORT IDBufferSelector : public ISelector {
public:
    // Neither the context nor the manager (which may be empty) is owned.
    IDBufferSelector(VeskGraphicsContext* gc,
                     const std::shared_ptr<api::HighlightingManager>& highlighting,
                     const Color4B& mouseOverColour);
    ~IDBufferSelector() override;

    void SelectInRect(const Vec<2, float>& corner1, const Vec<2, float>& corner2,
                      std::set<ObjectInfo>& out) override;
    bool PickPoints(const Vec<2, int>& pixel, std::vector<Vec<3, float>>& out) override;
    void SetSelectableClassIDs(const std::set<short>& classIds) override;
    void EnableMouseOver() override;
    // Clears the highlight at once; it comes back with the next move to another pixel.
    void DisableMouseOver() override;
    bool IsMouseOverEnabled() const override;
    bool UpdateMouseOver(const Vec<2, int>& pixel) override;
    void SetMouseOverColor(const Color4B& colour) override;

    // The object the last update found under the pointer (invalid for none).
    const ObjectInfo& HoveredObject() const { return m_hovered; }

private:
    bool isSelectable(const ObjectInfo& object) const;

    VeskGraphicsContext* m_gc;
    std::shared_ptr<api::HighlightingManager> m_highlighting;
    bool m_mouseOverEnabled = true;
    int m_lastPixel[2] = {0, 0};
    ObjectInfo m_hovered;
    std::set<short> m_selectableClassIds;
    Color4B m_mouseOverColour;
    bool m_updateForced = true;
};

} // namespace orv
