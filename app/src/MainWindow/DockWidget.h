#pragma once

#include <QDockWidget>
#include <QString>

class QMainWindow;
class QMoveEvent;

// The dock window of the main window's panels. It comes back where the window's saved state
// had it, a floating one with its last geometry; a new dock of a tab-joining kind joins a
// visible dock of its area as a tab; a shown dock comes to the front of its tab group with the
// focus on its content, asking for no more room than the window can share; and a dock being
// dragged snaps to the edges of the screen it nears.
class DockWidget : public QDockWidget {
    Q_OBJECT
public:
    // Distance in pixels from a screen edge at which a moving dock snaps to it.
    static constexpr int kSnapDistance = 50;
    // The least room a panel's content keeps asking for once docked: the panels of one side
    // share its height, and a form that would like more is squeezed rather than growing the
    // main window past the screen.
    static constexpr int kLeastContentWidth = 160;
    static constexpr int kLeastContentHeight = 80;

    DockWidget(const QString& title, const QString& objectName, Qt::DockWidgetAreas allowedAreas,
               Qt::DockWidgetArea initialArea, bool joinTabs, QMainWindow* mainWindow);
    ~DockWidget() override;

    void setDockVisible(bool visible);

protected:
    void moveEvent(QMoveEvent* event) override;

private slots:
    void onVisibilityChanged(bool visible);

private:
    QString geometryKey() const;
    void limitContentMinimum();

    QMainWindow* m_mainWindow;
};
