#pragma once

#include <map>
#include <memory>

#include <QPointer>
#include <QString>

#include "MainWindow/ViewStrips.h"
#include "svframework/OrvView.h"

class AtriumMainToolbar;
class QAction;
class StatusBar;
class WindowedToggleGizmo;

namespace orv {
class DrawToolbar;
class Tool;
} // namespace orv

// The program's 3D view: the framework's document view with five selection tools addressed by
// command names and bound to the main window's actions, and the program's in-view gizmos: the
// tool strip and the status bar from the moment its graphics are set up, the draw strip and the
// full-screen strip on request. While it is the active view it enables, checks and runs the
// tool actions.
class AtriumView : public orv::OrvView, public ViewStrips {
    Q_OBJECT
public:
    // The five command names.
    static const char* const kSelect;
    static const char* const kSelectWindow;
    static const char* const kSelectRectangle;
    static const char* const kSelectPolygon;
    static const char* const kSelectCircle;

    explicit AtriumView(QWidget* parent = nullptr);
    ~AtriumView() override;

    void PostInitialize() override;
    void UnInitialize() override;
    bool UpdateCommandAction(QAction* action) override;
    bool ExecuteCommandAction(QAction* action) override;

    void ShowToolstrip(bool on) override;
    void ShowDrawstrip(bool on) override;
    void ShowWindowedToggle(bool on) override;
    void ShowStatusBar(bool on) override;
    void ToggleFps() override;

    // The tool and the main window's action of a command name; null for another name (and the
    // action before the graphics are set up).
    orv::Tool* CommandTool(const QString& command) const;
    QAction* CommandAction(const QString& command) const;

    AtriumMainToolbar* Toolstrip() const { return m_toolstrip; }
    bool IsToolstripShown() const override { return m_toolstripShown; }
    orv::DrawToolbar* Drawstrip() const { return m_drawstrip; }
    bool IsDrawstripShown() const override { return m_drawstripShown; }
    WindowedToggleGizmo* WindowedToggle() const { return m_windowedToggle; }
    bool IsWindowedToggleShown() const { return m_windowedToggleShown; }
    StatusBar* GetStatusBar() const { return m_statusBar; }

private:
    bool IsActiveView() const;
    void DropGizmos();

    std::map<QString, std::unique_ptr<orv::Tool>> m_tools;
    std::map<QString, QPointer<QAction>> m_actions;
    AtriumMainToolbar* m_toolstrip = nullptr;
    bool m_toolstripShown = false;
    orv::DrawToolbar* m_drawstrip = nullptr;
    bool m_drawstripShown = false;
    WindowedToggleGizmo* m_windowedToggle = nullptr;
    bool m_windowedToggleShown = false;
    StatusBar* m_statusBar = nullptr;
};
