#include "svframework/Tools/ToolManager.h"

namespace orv {

Tool::Tool(QObject* parent) : QObject(parent) {}

Tool::~Tool() = default;

NavToolBase::NavToolBase(QObject* parent) : Tool(parent) {}

NavToolBase::~NavToolBase() = default;

void NavToolBase::setSuspended(bool suspended) {
    m_suspended = suspended;
}

bool NavToolBase::isSuspended() const {
    return m_suspended;
}

void NavToolBase::ResetViewPoint() {}

ToolManager::ToolManager() = default;

ToolManager::~ToolManager() = default;

Tool* ToolManager::CurrentTool() const {
    for (int i = m_tools.size() - 1; i >= 0; --i)
        if (m_tools.at(i))
            return m_tools.at(i).data();
    return nullptr;
}

void ToolManager::PushTool(Tool* tool, bool /*oneShot*/) {
    if (tool)
        m_tools.append(tool);
}

void ToolManager::ActivateTool(Tool* tool) {
    if (!tool)
        return;
    for (int i = 0; i < m_tools.size(); ++i) {
        if (m_tools.at(i).data() == tool) {
            m_tools.move(i, m_tools.size() - 1);
            return;
        }
    }
    m_tools.append(tool);
}

} // namespace orv
