#pragma once

#include <QList>
#include <QObject>

#include "svframework/SvFrameworkExport.h"
#include "svframework/Tools/EventHandlers.h"
#include "svframework/Tools/Tool.h"

namespace orv {

class IView;

// The tool stack of one view: the top is the current tool, which gets the input the view's
// other handlers left; a default tool sits at the bottom and the ordinary pops keep it. The
// manager owns no tool.
class SVFRAMEWORK_EXPORT ToolManager : public QObject,
                                       public IMouseEventHandler,
                                       public IKeyEventHandler,
                                       public ITabletEventHandler,
                                       public IViewEventHandler,
                                       public I3DEventHandler {
    Q_OBJECT
public:
    explicit ToolManager(IView* view);
    ~ToolManager() override;

    virtual IView* View() const;
    virtual Tool* DefaultTool();
    // Always true. A previous default that is current leaves the stack; one buried under
    // other tools stays there as an ordinary tool.
    virtual bool SetDefaultTool(Tool* tool);
    // Null when the stack is empty.
    virtual Tool* CurrentTool();
    // Counted from the bottom (0); null outside the stack.
    virtual Tool* ToolAt(int index);
    virtual bool ContainsTool(Tool* tool);
    // Leaves only the default tool under the tool (or the default tool alone).
    virtual void ActivateTool(Tool* tool);
    // False (logged) for a tool already on the stack and for the default tool over others.
    virtual bool PushTool(Tool* tool, bool oneShot);
    // Never pops the default tool; null when nothing was popped.
    virtual Tool* PopTool();
    virtual void PopAllTools();
    virtual int StackCount();

    // The current tool's answer; false (nothing) without a current tool.
    bool OnMouseButtonDown(QMouseEvent* event) override;
    bool OnMouseButtonDoubleClick(QMouseEvent* event) override;
    bool OnMousePosition(QMouseEvent* event) override;
    bool OnMouseButtonUp(QMouseEvent* event) override;
    bool OnMouseWheel(QWheelEvent* event) override;
    bool OnKeyDown(QKeyEvent* event) override;
    bool OnKeyUp(QKeyEvent* event) override;
    bool OnTabletEvent(QTabletEvent* event) override;
    void OnViewHasFocus() override;
    void OnViewLostFocus() override;
    void OnViewShown() override;
    void OnViewHidden() override;
    void OnViewCursorEnter() override;
    void OnViewCursorLeave() override;
    bool OnMove3D(float values[6]) override;

public slots:
    void OneShotToolFinished(Tool* tool);

protected:
    // keepDefault false pops the default tool like any other and never pushes it again.
    Tool* PopTool(bool keepDefault);
    void PopAllTools(bool keepDefault);

private:
    // A tool deleted by its owner while on the stack leaves it.
    void forget(QObject* tool);

    IView* m_view;
    QList<Tool*> m_stack;
    Tool* m_defaultTool = nullptr;
};

} // namespace orv
