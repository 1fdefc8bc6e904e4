/*
 * Keeps a stack of tools for one view and passes input to the topmost one only. Pushing suspends
 * the tool below, which stays attached, and popping detaches the top and resumes the one below. A
 * default tool fills the stack again when the last other tool is popped. One-shot tools are popped
 * by their own finished or canceled signal. The manager does not own the tools: it holds raw
 * pointers and relies on each tool's destroyed signal to drop them.
 */
#include "svframework/Tools/ToolManager.h"

#include "svcore/runtime/Log.h"

namespace orv {

ToolManager::ToolManager(IView* view) : QObject(nullptr), m_view(view) {}

ToolManager::~ToolManager() {
    // Cuts only the connections; the tools themselves are neither detached nor deleted.
    for (Tool* tool : m_stack)
        disconnect(tool, nullptr, this, nullptr);
    if (m_defaultTool)
        disconnect(m_defaultTool, nullptr, this, nullptr);
}

IView* ToolManager::View() const {
    return m_view;
}

Tool* ToolManager::DefaultTool() {
    return m_defaultTool;
}

Tool* ToolManager::CurrentTool() {
    return m_stack.isEmpty() ? nullptr : m_stack.last();
}

Tool* ToolManager::ToolAt(int index) {
    return index >= 0 && index < m_stack.size() ? m_stack.at(index) : nullptr;
}

bool ToolManager::ContainsTool(Tool* tool) {
    return m_stack.contains(tool);
}

int ToolManager::StackCount() {
    return m_stack.size();
}

bool ToolManager::PushTool(Tool* tool, bool oneShot) {
    if (!tool || !m_view)
        return false;
    // The default tool may be pushed only as the bottom of the stack.
    if (tool == m_defaultTool && !m_stack.isEmpty()) {
        ORV_LOG_ERROR(
            L"ToolManager::PushTool : Pushing default tool onto non-empty tool stack not allowed.");
        return false;
    }
    if (m_stack.contains(tool)) {
        ORV_LOG_ERROR(L"ToolManager::PushTool : Pushing tool already on stack not allowed.");
        return false;
    }
    Tool* previous = CurrentTool();
    m_stack.append(tool);
    // Lets forget drop the pointer when the tool is deleted elsewhere. The default tool is already
    // connected by SetDefaultTool, and UniqueConnection avoids a second call.
    connect(tool, &QObject::destroyed, this, &ToolManager::forget, Qt::UniqueConnection);
    if (previous)
        previous->setSuspended(true);
    if (!tool->attachView(m_view))
        return false;
    if (oneShot) {
        connect(tool, &Tool::actionFinished, this, &ToolManager::OneShotToolFinished,
                Qt::UniqueConnection);
        connect(tool, &Tool::actionCanceled, this, &ToolManager::OneShotToolFinished,
                Qt::UniqueConnection);
    }
    return true;
}

Tool* ToolManager::PopTool() {
    return PopTool(true);
}

Tool* ToolManager::PopTool(bool keepDefault) {
    if (m_stack.isEmpty())
        return nullptr;
    // A default tool alone on the stack stays there, so the view keeps a tool to handle its input.
    if (keepDefault && m_stack.size() == 1 && m_stack.first() == m_defaultTool)
        return nullptr;
    Tool* tool = m_stack.takeLast();
    // Disconnected before detaching, so a signal sent while the tool lets go of the view cannot
    // pop another one.
    disconnect(tool, &Tool::actionFinished, this, &ToolManager::OneShotToolFinished);
    disconnect(tool, &Tool::actionCanceled, this, &ToolManager::OneShotToolFinished);
    // The default tool keeps this connection, because m_defaultTool still points to it after the
    // pop.
    if (tool != m_defaultTool)
        disconnect(tool, &QObject::destroyed, this, &ToolManager::forget);
    tool->detachView();
    if (Tool* current = CurrentTool())
        current->setSuspended(false);
    else if (keepDefault && m_defaultTool)
        PushTool(m_defaultTool, false);
    return tool;
}

void ToolManager::PopAllTools() {
    PopAllTools(true);
}

void ToolManager::PopAllTools(bool keepDefault) {
    // The count is fixed beforehand because PopTool may push the default tool, and a loop until
    // empty would then never end. With A and B on the stack and default D, the first pass pops B,
    // the second pops A and pushes D.
    const int count = m_stack.size();
    for (int i = 0; i < count; ++i)
        PopTool(keepDefault);
}

void ToolManager::ActivateTool(Tool* tool) {
    if (!tool || tool == CurrentTool())
        return;
    PopAllTools();
    // Popping a non-empty stack has already left the default tool on top.
    if (tool == m_defaultTool)
        return;
    // The stack was cleared first, so a tool that lay deeper in it is not refused as a duplicate.
    PushTool(tool, tool->isOneShot());
}

bool ToolManager::SetDefaultTool(Tool* tool) {
    if (tool == m_defaultTool)
        return true;
    if (Tool* previous = m_defaultTool) {
        // Popped with false, since true would keep the old default in place or push it straight
        // back.
        if (previous == CurrentTool())
            PopTool(false);
        // An old default still deeper in the stack keeps its connection, as forget must be able to
        // remove it there.
        if (!m_stack.contains(previous))
            disconnect(previous, &QObject::destroyed, this, &ToolManager::forget);
        m_defaultTool = nullptr;
    }
    m_defaultTool = tool;
    if (tool) {
        connect(tool, &QObject::destroyed, this, &ToolManager::forget, Qt::UniqueConnection);
        // With other tools on the stack the new default is only remembered; PopTool pushes it once
        // the stack runs empty.
        if (m_stack.isEmpty())
            PushTool(tool, false);
    }
    return true;
}

void ToolManager::OneShotToolFinished(Tool* tool) {
    // Only the top may be popped: a tool that finishes while another lies above it would otherwise
    // remove that one.
    if (tool && tool == CurrentTool())
        PopTool();
    else
        ORV_LOG_WARN(L"ToolManager::OneShotToolFinished : One-shot tool finished but is no "
                     L"longer the current tool.");
}

void ToolManager::forget(QObject* object) {
    // Only the address is compared: the tool part of the object is already gone.
    Tool* const wasCurrent = CurrentTool();
    // Runs backwards, so removing an entry does not shift those still to be checked.
    for (int i = m_stack.size() - 1; i >= 0; --i)
        if (static_cast<QObject*>(m_stack.at(i)) == object)
            m_stack.removeAt(i);
    if (static_cast<QObject*>(m_defaultTool) == object)
        m_defaultTool = nullptr;
    // The tool below resumes only when the destroyed one was on top; otherwise the top stays as it
    // is.
    if (Tool* current = CurrentTool(); current && current != wasCurrent)
        current->setSuspended(false);
}

// This and the handlers below return false when the stack is empty, and otherwise the answer of
// the top tool.
bool ToolManager::OnMouseButtonDown(QMouseEvent* event) {
    Tool* tool = CurrentTool();
    return tool && tool->OnMouseButtonDown(event);
}
bool ToolManager::OnMouseButtonDoubleClick(QMouseEvent* event) {
    Tool* tool = CurrentTool();
    return tool && tool->OnMouseButtonDoubleClick(event);
}
bool ToolManager::OnMousePosition(QMouseEvent* event) {
    Tool* tool = CurrentTool();
    return tool && tool->OnMousePosition(event);
}
bool ToolManager::OnMouseButtonUp(QMouseEvent* event) {
    Tool* tool = CurrentTool();
    return tool && tool->OnMouseButtonUp(event);
}
bool ToolManager::OnMouseWheel(QWheelEvent* event) {
    Tool* tool = CurrentTool();
    return tool && tool->OnMouseWheel(event);
}
bool ToolManager::OnKeyDown(QKeyEvent* event) {
    Tool* tool = CurrentTool();
    return tool && tool->OnKeyDown(event);
}
bool ToolManager::OnKeyUp(QKeyEvent* event) {
    Tool* tool = CurrentTool();
    return tool && tool->OnKeyUp(event);
}
bool ToolManager::OnTabletEvent(QTabletEvent* event) {
    Tool* tool = CurrentTool();
    return tool && tool->OnTabletEvent(event);
}
void ToolManager::OnViewHasFocus() {
    if (Tool* tool = CurrentTool())
        tool->OnViewHasFocus();
}
void ToolManager::OnViewLostFocus() {
    if (Tool* tool = CurrentTool())
        tool->OnViewLostFocus();
}
void ToolManager::OnViewShown() {
    if (Tool* tool = CurrentTool())
        tool->OnViewShown();
}
void ToolManager::OnViewHidden() {
    if (Tool* tool = CurrentTool())
        tool->OnViewHidden();
}
void ToolManager::OnViewCursorEnter() {
    if (Tool* tool = CurrentTool())
        tool->OnViewCursorEnter();
}
void ToolManager::OnViewCursorLeave() {
    if (Tool* tool = CurrentTool())
        tool->OnViewCursorLeave();
}
bool ToolManager::OnMove3D(float values[6]) {
    Tool* tool = CurrentTool();
    return tool && tool->OnMove3D(values);
}

} // namespace orv
