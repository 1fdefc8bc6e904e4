#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "svcore/Vec.h"
#include "svframework/IView.h"
#include "svframework/SvFrameworkExport.h"
#include "svframework/Tools/EventHandlers.h"
#include "svframework/Utils/FileExtensionRegistry.h"

class QTimer;

namespace Orbitra {
class Renderer;
class Sequence;
} // namespace Orbitra

namespace orv {

class AGizmo2D;
class CanvasToolbars;
class OrvOrbitraManager;
class OrvDocument;

// The widget of one 3D view: it owns the graphics context (whose window it is; the context
// draws off-screen and the widget paints the read-back frame), the navigation manager and the
// tool stack, runs the view's frame loop and routes input to the canvas handlers, then the
// navigation, then the current tool.
class SVFRAMEWORK_EXPORT VeskView : public QWidget, public IView, public I3DEventHandler {
    Q_OBJECT
public:
    // The process clock in seconds.
    using ClockFunction = double (*)();
    // The export subsystem's entry points. Video export runs the export controller unless
    // replaced (null puts it back); an unset bookmark import is only logged.
    using VideoExportEntry = std::function<void(VeskView* view, Orbitra::Sequence* sequence)>;
    using BookmarkImportEntry =
        std::function<void(VeskView* view, OrvDocument* document, const QString& path)>;

    // The widget has no Qt parent: the window that shows the view adopts it.
    explicit VeskView(QWidget* parent = nullptr);
    ~VeskView() override;

    // False when already initialised. A graphics system that cannot start ends the program.
    bool Initialize(const wchar_t* resourcePath, double lodQuality, bool withTileCache);
    // A repaint request of the navigation; merged while one is pending.
    void postUpdate();
    // 0 without graphics or while hidden.
    double Fps() const;
    OrvOrbitraManager* orbitraManager() const;
    void closeOrbitra();
    bool isFacetronVisible() const;
    void setFacetronVisible(bool visible);
    void goHome();
    void SuspendORVCameraUpdate(bool suspend);
    void setSlowDownEnabled(bool enabled);
    bool isSlowDownEnabled() const;
    // Sets the frame loop's clock (the process clock by default; null restores it).
    void SetClock(ClockFunction clock);
    // Whether the view shows all it was asked to: animation runs, the frame loop has nothing
    // to draw (see animate) and the tile caches wait for no tile they were asked for.
    bool isSettled() const;

    // Pairs nest; every view skips its animation while the count is above 0. Safe from any
    // thread (generation pauses from its own).
    static void pauseAnimation();
    // The count afterwards; 0 stays 0.
    static int unpauseAnimation();
    static int pauseAnimationCount();

    void doVideoExport(Orbitra::Sequence* sequence);
    void doBookmarkImport();

    static void SetVideoExportEntry(VideoExportEntry entry);
    // The bookmark import and the file types it reads (for the import's file dialog); null
    // leaves the dialog with sequence files only.
    static void SetBookmarkImportEntry(BookmarkImportEntry entry,
                                       FileExtensionRegistry::FileExts types);

    // ---- IView ----
    void SetFocus(bool focus) override;
    bool HasFocus() const override;
    void SetVisible(bool visible) override;
    bool IsVisible() const override;
    void Update(int x, int y, int width, int height) override;
    void Update() override;
    ToolManager* GetToolManager() const override;
    VeskGraphicsContext* GetGC() const override;
    void FlyTo(const Vec<3, float>& target, const Vec<3, float>& direction) override;

    virtual void PostInitialize();
    virtual void UnInitialize();
    // Flies to the first surface under the widget pixel; nothing when the ray hits nothing.
    virtual void FlyTo(int x, int y);
    virtual void startAnimateTimer();
    virtual void stopAnimateTimer();
    virtual void animate(double dt);
    virtual void EmptyToolManager();

    // The graphics context's frame hooks (the frame's time; offline for screenshots and video).
    virtual void BeforeRenderWorld(double time, bool offline);
    virtual void AfterRenderWorld(double time, bool offline);

    // The canvas handlers that see input before the navigation: the view's own canvas toolbars
    // unless replaced (not owned; null for none).
    void setCanvasHandlers(IMouseEventHandler* mouse, IKeyEventHandler* keys);
    CanvasToolbars* canvasToolbars() const;
    void AddCanvasGizmo(AGizmo2D* gizmo);
    void RemoveCanvasGizmo(AGizmo2D* gizmo);
    // The toolbars' hint label, its bottom-left corner at (x, y).
    void ShowTooltip(int x, int y, const wchar_t* text);
    void HideTooltip();

signals:
    void videoExportSignal(Orbitra::Sequence* sequence);
    void bookmarkImportSignal();

public slots:
    void animateTimeout();
    void videoExportSlot(Orbitra::Sequence* sequence);
    void bookmarkImportSlot();
    void lengthUnitChangedSlot();

public:
    // Hands the axes to the tool stack; always consumed.
    bool OnMove3D(float values[6]) override;

protected:
    // The navigation's renderer over this view: the framework's bridge on the view's camera.
    // Null leaves the navigation unstarted.
    virtual Orbitra::Renderer* CreateNavigationRenderer();
    // The loop's repaint request: the view draws its next frame.
    void requestFrame();
    // Input keeps the loop drawing for a moment: what it set going (a hover's fade, a tool's
    // rubber band) shows without a change the graphics context sees.
    void inputArrived();

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double now() const;
    // Whether the loop's tick draws a frame: after recent input, while the graphics context
    // has something new to show or the navigation animates.
    bool frameWanted() const;
    bool navigationAnimating() const;
    // Deletes the navigation manager, its storyboard observer and its renderer.
    void releaseNavigation();
    // Whether a queued export request may run on the sequence: it is in the current story and,
    // when doVideoExport queued it, still the sequence it was then. Drops that request.
    bool takeQueuedExport(const Orbitra::Sequence* sequence);
    // Shows the failure of the graphics system and ends the process.
    [[noreturn]] void graphicsFailed(const std::wstring& message);

    QTimer* m_animationTimer = nullptr;
    double m_animationInterval = 0.01;
    double m_lastAnimationTime = 0.0;
    bool m_throttled = false;
    bool m_slowDownEnabled = true;
    double m_nextAllowedPaintTime = 0.0;
    // Until this process clock time the loop draws whatever changed (see inputArrived).
    double m_inputUntil = 0.0;
    ClockFunction m_clock;

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
