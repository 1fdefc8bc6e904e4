#pragma once

#include <memory>
#include <set>

#include "svcore/runtime/ObjectInfo.h"
#include "svframework/SvFrameworkExport.h"
#include "svframework/Tools/NavToolBase.h"

namespace orv {

class RectGizmo;

// Rubber-band selection in a document view: a left drag selects every selectable feature that
// shows at least one pixel inside the dragged screen rectangle, read from the view's ID buffer;
// with Control held at the press the rectangle's features are toggled against the selection.
// Everything else (other buttons, the wheel, hovering) navigates as the base does. GUI thread
// only.
class SVFRAMEWORK_EXPORT RectSelectionManipulator : public NavToolBase {
    Q_OBJECT
public:
    explicit RectSelectionManipulator(QObject* parent = nullptr);
    ~RectSelectionManipulator() override;

    // Refused for a view that is not a document view.
    bool attachView(IView* view) override;
    void detachView() override;
    void setSuspended(bool suspended) override;

    bool OnMouseButtonDown(QMouseEvent* event) override;
    bool OnMousePosition(QMouseEvent* event) override;
    bool OnMouseButtonUp(QMouseEvent* event) override;
    bool OnKeyDown(QKeyEvent* event) override;

protected:
    void ShowGizmo(bool show);
    void DestroyGizmos();
    bool IsInclusiveSelection() const { return m_inclusive; }
    void SetInclusiveSelection(bool inclusive) { m_inclusive = inclusive; }
    // The picked objects become the selection (toggled against it when inclusive).
    void EndSelection(const std::set<ObjectInfo>& picked);
    bool isSelecting() const { return m_selecting; }
    RectGizmo* rectangleGizmo() const { return m_gizmo.get(); }

private:
    bool m_inclusive = false;
    int m_lastMouse[2] = {0, 0};
    bool m_selecting = false;
    std::unique_ptr<RectGizmo> m_gizmo;
};

} // namespace orv
