#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// An interaction tool of a view. The views' own tools derive from it.
class SVFRAMEWORK_EXPORT Tool : public QObject {
    Q_OBJECT
public:
    explicit Tool(QObject* parent = nullptr);
    ~Tool() override;

signals:
    void actionFinished(Tool* tool);
    void actionCanceled(Tool* tool);
    void viewDetached(Tool* tool);
};

// The camera navigation tool that sits at the bottom of a view's tool stack.
class SVFRAMEWORK_EXPORT NavToolBase : public Tool {
    Q_OBJECT
public:
    explicit NavToolBase(QObject* parent = nullptr);
    ~NavToolBase() override;

    virtual void setSuspended(bool suspended);
    bool isSuspended() const;
    // Forgets the stored navigation view point, so that the next navigation starts afresh.
    virtual void ResetViewPoint();

private:
    bool m_suspended = false;
};

// A view's stack of tools; the top one is current. Tools stay owned by their creators.
class SVFRAMEWORK_EXPORT ToolManager {
public:
    ToolManager();
    virtual ~ToolManager();
    ToolManager(const ToolManager&) = delete;
    ToolManager& operator=(const ToolManager&) = delete;

    // The top of the stack, or null.
    Tool* CurrentTool() const;
    void PushTool(Tool* tool, bool oneShot);
    // Makes a tool of the stack current again (it moves to the top); an unknown tool is
    // pushed.
    void ActivateTool(Tool* tool);

private:
    QList<QPointer<Tool>> m_tools;
};

} // namespace orv
