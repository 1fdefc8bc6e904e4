/*
 * Hosts the graphics context in a Qt widget and drives its frames. A timer tick advances the
 * toolbars and the current tool, then asks for a repaint only when something would change;
 * paintEvent renders the frame and copies its pixels to the widget. During the render the context
 * calls back, first to move the navigation camera and then to draw the overlays. Input goes to the
 * canvas handlers, the navigation and the tools. Initialize must run before there is a context or
 * navigation, and UnInitialize takes the context away again, so much of the code checks for null.
 */
#include "svframework/VeskView.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTabletEvent>
#include <QTimer>
#include <QWheelEvent>

#include "Vesk/Device.h"
#include "Vesk/Textures.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/TimingTool.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcore/text/wexception.h"
#include "svcoreapi/Data/TellyLogger.h"
#include "svcoreapi/Data/TellyWaypoint.h"
#include "svframework/CanvasToolbars.h"
#include "svframework/DialogService.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvVeskRenderer.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/NavToolBase.h"
#include "svframework/Tools/ToolManager.h"
#include "svframework/VeskViewStoryboardObserver.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/WalkRecorder.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/parameters/ApplicationParameters.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/view/ViewManager.h"
#include "svnavui/OrvCameraOperations.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svnavui/OrvShotEditor.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace orv {

namespace {

// One counter for the whole process: a pause stops the animation of every view. It is atomic, so
// pausing and unpausing may come from different threads.
std::atomic<int>& PauseCounter() {
    static std::atomic<int> counter{0};
    return counter;
}

double ProcessClock() {
    return TimingTool::UpdateElapsedTime();
}

// The export subsystem's defaults: what the dialog service installed by the widgets does.
void ServiceVideoExport(VeskView* view, Orbitra::Sequence* sequence) {
    DialogService::Current()->exportVideo(view, sequence);
}

void ServiceBookmarkImport(VeskView* view, OrvDocument* document, const QString& path) {
    DialogService::Current()->importBookmarks(view, document, path);
}

// Shared by all views. It starts with the dialog service's export, and SetVideoExportEntry
// replaces it through the reference.
VeskView::VideoExportEntry& VideoEntry() {
    static VeskView::VideoExportEntry entry = &ServiceVideoExport;
    return entry;
}

VeskView::BookmarkImportEntry& BookmarkEntry() {
    static VeskView::BookmarkImportEntry entry = &ServiceBookmarkImport;
    return entry;
}

// The dialog service is asked once, on the first call; after that the types change only through
// SetBookmarkImportEntry.
FileExtensionRegistry::FileExts& BookmarkTypes() {
    static FileExtensionRegistry::FileExts types = DialogService::Current()->bookmarkFileTypes();
    return types;
}

// The import dialog's filter, made on first use and kept until the import is registered anew.
QString& BookmarkFilter() {
    static QString filter;
    return filter;
}

// Joins the name filters with the ";;" that Qt's file dialogs expect between them. Filters that
// come out empty are left out, so that no blank choice appears.
QString MakeBookmarkFilter() {
    using Registry = FileExtensionRegistry;
    const Registry::FileExts types = BookmarkTypes();
    const QStringList entries = {
        Registry::QtNameFilter(types | Registry::XML, VeskView::tr("All supported files")),
        Registry::QtNameFilter(Registry::FileExts(Registry::XML), VeskView::tr("Sequence files")),
        Registry::QtNameFilter(types, VeskView::tr("Supported geometry files"))};
    QStringList present;
    for (const QString& entry : entries)
        if (!entry.isEmpty())
            present << entry;
    return present.join(QStringLiteral(";;"));
}

// Tool animation runs in fixed steps; a longer gap than this many steps passes whole.
constexpr double kAnimationStep = 0.02;
constexpr int kMaxAnimationSteps = 100;
// An inactive window animates at most this often after a painted frame.
constexpr double kThrottledPeriod = 0.5;
// How long input keeps the loop drawing: longer than the fades it starts (0.15 s for the canvas
// buttons).
constexpr double kInputLinger = 0.5;

// The device opened for the navigation overlays and closed after them: they draw over the
// finished world into the targets the frame left bound, and the states, targets and viewport
// they set up stay theirs, whatever the context draws after them in the same frame.
class OverlayDrawing {
public:
    // The device is locked before its state is read, and stays locked until the object is gone.
    explicit OverlayDrawing(Vesk::Devices::AVirtualDevice* device)
        : m_device(device), m_lock(device) {
        m_device->PushRasterizerState();
        m_device->PushDepthStencilState();
        m_device->PushBlendState();
        for (unsigned slot = 0; slot < m_device->NumberOfTargets(); ++slot)
            m_colors.emplace_back(m_device->RenderTarget(slot));
        // Only the empty slots at the end are dropped. With A, none, B, none the list becomes A,
        // none, B, so B returns to its own slot.
        while (!m_colors.empty() && !m_colors.back())
            m_colors.pop_back();
        m_depth = m_device->DepthStencilTarget();
        m_viewport = m_device->Viewport();
    }
    // The lock and the held targets are members, so they are released after this body has run. The
    // targets go first, as they are declared after the lock.
    ~OverlayDrawing() {
        // With neither a colour nor a depth target bound at the start, targets and viewport are
        // left as the overlays set them.
        if (!m_colors.empty() || m_depth) {
            std::vector<Vesk::Devices::ATarget*> colors;
            for (const auto& target : m_colors)
                colors.push_back(target.Get());
            m_device->SetRenderTargets(unsigned(colors.size()), colors.data(), m_depth.Get());
            m_device->SetViewport(m_viewport.x, m_viewport.y, m_viewport.z, m_viewport.w);
        }
        // The pops mirror the pushes of the constructor; each push needs its pop.
        m_device->PopBlendState();
        m_device->PopDepthStencilState();
        m_device->PopRasterizerState();
    }
    OverlayDrawing(const OverlayDrawing&) = delete;
    OverlayDrawing& operator=(const OverlayDrawing&) = delete;

private:
    Vesk::Devices::AVirtualDevice* m_device;
    Vesk::Devices::AVirtualDevice::ScopedLock m_lock;
    std::vector<Vesk::Objects::AutoPtr<Vesk::Devices::ATarget>> m_colors;
    Vesk::Objects::AutoPtr<Vesk::Devices::ATarget> m_depth;
    Vesk::vec4<int> m_viewport;
};

} // namespace

// State kept out of the header. The view owns the context, the navigation, its observer and
// renderer, the tools and the toolbars through plain pointers, and deletes them in UnInitialize,
// releaseNavigation and the destructor. The order of those deletions matters, as these objects
// refer to one another.
struct VeskView::Private {
    // The context's window: the widget's client area, repainted through Qt.
    struct Window : IContextWindow {
        explicit Window(VeskView* v) : view(v) {}
        void ClientSize(int& width, int& height) const override {
            width = view->width();
            height = view->height();
        }
        // Only schedules a paint event; Qt merges several requests into one.
        void RequestRepaint() override { view->update(); }
        void* Surface() const override { return nullptr; }
        VeskView* view;
    };
    // The context's frame hooks, handed on to the view's virtual operations.
    struct Callback : IGraphicsContextRenderCallback {
        explicit Callback(VeskView* v) : view(v) {}
        void BeforeRenderWorld(double time, bool offline) override {
            view->BeforeRenderWorld(time, offline);
        }
        void AfterRenderWorld(double time, bool offline) override {
            view->AfterRenderWorld(time, offline);
        }
        VeskView* view;
    };

    explicit Private(VeskView* view) : window(view), callback(view) {}

    bool initialized = false;
    bool initializing = false;
    VeskGraphicsContext* gc = nullptr;
    OrvOrbitraManager* navigation = nullptr;
    VeskViewStoryboardObserver* observer = nullptr;
    Orbitra::Renderer* renderer = nullptr;
    ToolManager* tools = nullptr;
    CanvasToolbars* toolbars = nullptr;
    // Not owned. Both handlers start as the toolbars and may be replaced or set to null by
    // setCanvasHandlers.
    IMouseEventHandler* canvasMouse = nullptr;
    IKeyEventHandler* canvasKeys = nullptr;
    // True while paintEvent runs. It blocks a nested paint, and tells postUpdate to queue its
    // repaint instead of asking at once.
    bool painting = false;
    // Set by postUpdate and cleared at the end of a paint, so that many camera changes between two
    // frames ask for one repaint.
    bool repaintPending = false;
    // The sequences of the export requests on their way through the event queue, with their
    // serials, oldest first: a story loaded meanwhile frees them, and a new sequence may take a
    // freed address.
    std::deque<std::pair<const Orbitra::Sequence*, std::uint64_t>> queuedExports;
    // The context is given the addresses of these two objects, so it must be deleted before this
    // struct.
    Window window;
    Callback callback;
};

VeskView::VeskView(QWidget*) : QWidget(nullptr), m_clock(&ProcessClock), d(new Private(this)) {
    d->tools = new ToolManager(this);
    d->toolbars = new CanvasToolbars(this);
    d->canvasMouse = d->toolbars;
    d->canvasKeys = d->toolbars;
    setAutoFillBackground(false);
    // The widget paints the context's frame itself, always all of it.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    // Moves must arrive with no button held, too, for the toolbars and tools to follow the cursor.
    setMouseTracking(true);
    setFocusPolicy(Qt::WheelFocus);
    // With this policy Qt delivers the right button as plain press and release events, which the
    // tools can then use.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

// The timer stops first, so no tick meets a half-destroyed view. Navigation goes while tools and
// context still exist, and the context goes last. The canvas handlers are cleared before the
// toolbars they may point to are deleted. UnInitialize then finds no navigation and no tools, and
// only the context is left for it to release.
VeskView::~VeskView() {
    stopAnimateTimer();
    releaseNavigation();
    delete d->tools;
    d->tools = nullptr;
    d->canvasMouse = nullptr;
    d->canvasKeys = nullptr;
    delete d->toolbars;
    d->toolbars = nullptr;
    VeskView::UnInitialize();
}

double VeskView::now() const {
    return m_clock();
}

// A null clock brings back the process clock. Times are in seconds, and a replacement has to run
// forward for the tick and throttle checks to work.
void VeskView::SetClock(ClockFunction clock) {
    m_clock = clock ? clock : &ProcessClock;
}

// ---- graphics ----

bool VeskView::Initialize(const wchar_t* resourcePath, double lodQuality, bool withTileCache) {
    // False means the view was already initialised and nothing was done. After UnInitialize the
    // view may be initialised again.
    if (d->initialized)
        return false;
    try {
        d->initializing = true;
        d->gc = new VeskGraphicsContext;
        d->gc->Initialize(&d->window, resourcePath, lodQuality, withTileCache);
        // Set before PostInitialize, whose overrides and callees may already use the context. A
        // wexception thrown from there also ends in graphicsFailed.
        d->initialized = true;
        d->initializing = false;
        PostInitialize();
    } catch (const wexception& e) {
        graphicsFailed(e.message());
    }
    return true;
}

// Does not return: it logs, tells the user, records the failed start and ends the process.
// std::exit does not unwind the stack, so the destructors of local objects further up do not run.
void VeskView::graphicsFailed(const std::wstring& message) {
    static const wchar_t kTitle[] = L"Initialization of OpenGL 4.5 Graphics System (EGL) failed";
    // The log line also reaches an attached debugger.
    ORV_LOG_FATAL(kTitle << L": " << message);
    UiPrompt::Message box;
    box.parent = this;
    box.icon = UiPrompt::Icon::Critical;
    box.title = kTitle;
    box.text = L"Please try to reinstall or upgrade your Graphics Card Driver or\nthe Mesa "
               L"graphics driver of your system.\n\nThe application will terminate now!\n\n" +
               message;
    box.buttons = UiPrompt::Ok;
    box.defaultButton = UiPrompt::Ok;
    UiPrompt::Current()->message(box);
    TellyWaypoint waypoint(L"QTK.DirectXInitialization");
    waypoint.addState(std::make_shared<TellyState>(L"QTK.DirectXInitialization_State",
                                                   L"QTK.InitSuccess", false));
    TellyLogger::WaypointReached(waypoint);
    std::exit(1);
}

// Leaves all three pointers null, so it may be called again or with nothing built. The observer is
// detached while the navigation's storyboard still exists, and the renderer goes last because the
// navigation was started with it.
void VeskView::releaseNavigation() {
    if (d->observer)
        d->observer->detach();
    delete d->navigation;
    d->navigation = nullptr;
    delete d->observer;
    d->observer = nullptr;
    if (d->renderer) {
        d->renderer->Destroy();
        delete d->renderer;
        d->renderer = nullptr;
    }
}

// Builds the navigation on top of a finished context. The manager comes before the renderer, which
// is given a pointer to it. If the start-up fails, the view goes on without an observer; the
// manager stays, so callers test its parts as well as the pointer.
void VeskView::PostInitialize() {
    OrvApplication* app = OrvApplication::Instance();
    // A view initialised again (a new document after none) starts a navigation of its own; the
    // one of the previous graphics context goes with it.
    releaseNavigation();
    d->navigation = new OrvOrbitraManager(this, app ? app->MainWindow() : nullptr, nullptr);
    if (d->gc)
        d->gc->AddRenderCallback(&d->callback);
    startAnimateTimer();
    d->renderer = CreateNavigationRenderer();
    const bool started = d->renderer && d->navigation->startUp(d->renderer, true,
                                                               app ? app->UserSettings() : nullptr);
    if (!started) {
        ORV_LOG_WARN(L"Unable to startup Orbitra");
        return;
    }
    // Made only after a successful start, so a set observer also tells doVideoExport that the
    // slots below are connected.
    d->observer = new VeskViewStoryboardObserver(d->navigation->storyboard(), this);
    if (app) {
        // Sets the units once now; lengthUnitChangedSlot repeats this when the application's
        // length unit changes.
        d->navigation->setUIUnits(int(app->GetLengthUnit()), int(app->GetSpeedUnit()));
        connect(app, &OrvApplication::LengthUnitChanged, this, &VeskView::lengthUnitChangedSlot,
                Qt::UniqueConnection);
    }
    // Export and import run from the event loop, after the strip's own event has ended.
    const auto queuedOnce = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(this, &VeskView::videoExportSignal, this, &VeskView::videoExportSlot, queuedOnce);
    connect(this, &VeskView::bookmarkImportSignal, this, &VeskView::bookmarkImportSlot, queuedOnce);
    if (Orbitra::Storyboard* storyboard = d->navigation->storyboard())
        storyboard->AddObserver(d->observer);
}

Orbitra::Renderer* VeskView::CreateNavigationRenderer() {
    if (!d->gc)
        return nullptr;
    auto* renderer = new OrvVeskRenderer(d->navigation, this, d->gc->Device());
    // The overlays take their up vector and projection from the view's own camera.
    if (auto* camera = dynamic_cast<VeskCamera*>(d->gc->Camera()))
        renderer->SetSceneCamera(camera->InternalCamera());
    return renderer;
}

// Takes the parts apart from the outside in: ticks stop, the frame hooks are removed, the observer
// lets go before the navigation shuts down, and the tools are popped while the context still
// exists. The navigation object itself stays until releaseNavigation, called by the next
// PostInitialize or the destructor. Safe to repeat, since each step tests its pointer.
void VeskView::UnInitialize() {
    stopAnimateTimer();
    if (d->gc)
        d->gc->RemoveRenderCallback(&d->callback);
    if (d->observer)
        d->observer->detach();
    if (d->navigation)
        d->navigation->shutDown();
    if (d->tools)
        EmptyToolManager();
    if (d->initialized || d->gc) {
        delete d->gc;
        d->gc = nullptr;
        d->initialized = false;
    }
}

void VeskView::EmptyToolManager() {
    if (!d->tools)
        return;
    d->tools->PopAllTools();
    d->tools->SetDefaultTool(nullptr);
}

VeskGraphicsContext* VeskView::GetGC() const {
    return d->gc;
}

ToolManager* VeskView::GetToolManager() const {
    return d->tools;
}

OrvOrbitraManager* VeskView::orbitraManager() const {
    return d->navigation;
}

double VeskView::Fps() const {
    return d->gc && !isHidden() ? d->gc->GetFPS() : 0.0;
}

void VeskView::setCanvasHandlers(IMouseEventHandler* mouse, IKeyEventHandler* keys) {
    d->canvasMouse = mouse;
    d->canvasKeys = keys;
}

CanvasToolbars* VeskView::canvasToolbars() const {
    return d->toolbars;
}

void VeskView::AddCanvasGizmo(AGizmo2D* gizmo) {
    d->toolbars->AddGizmo(gizmo);
}

void VeskView::RemoveCanvasGizmo(AGizmo2D* gizmo) {
    d->toolbars->RemoveGizmo(gizmo);
}

void VeskView::ShowTooltip(int x, int y, const wchar_t* text) {
    d->toolbars->ShowTooltip(x, y, text);
}

void VeskView::HideTooltip() {
    d->toolbars->HideTooltip();
}

// ---- IView ----

void VeskView::SetFocus(bool focus) {
    if (focus)
        setFocus();
    else
        clearFocus();
}

bool VeskView::HasFocus() const {
    return hasFocus();
}

void VeskView::SetVisible(bool visible) {
    setVisible(visible);
}

bool VeskView::IsVisible() const {
    return isVisible();
}

void VeskView::Update(int x, int y, int width, int height) {
    update(x, y, width, height);
}

void VeskView::Update() {
    update();
}

// Copied into plain arrays, the form the navigation takes.
void VeskView::FlyTo(const Vec<3, float>& target, const Vec<3, float>& direction) {
    if (!d->navigation)
        return;
    const float t[3] = {target[0], target[1], target[2]};
    const float n[3] = {direction[0], direction[1], direction[2]};
    d->navigation->flyTo(t, n);
}

// Flies to the first hit reported under the pixel, along its surface normal. A click that meets
// nothing leaves the camera alone.
void VeskView::FlyTo(int x, int y) {
    if (!d->gc)
        return;
    std::vector<GraphicsContext::IntersectionInfo> hits;
    d->gc->RayIntersection(Vec<2, int>(x, y), true, hits);
    if (!hits.empty())
        FlyTo(hits.front().position, hits.front().normal);
}

// ---- navigation ----

void VeskView::closeOrbitra() {
    if (d->navigation)
        d->navigation->flythreadCloseShotEditor();
}

bool VeskView::isFacetronVisible() const {
    return d->navigation && d->navigation->viewManager() &&
           d->navigation->viewManager()->IsFacetronVisible();
}

void VeskView::setFacetronVisible(bool visible) {
    if (d->navigation && d->navigation->viewManager())
        d->navigation->viewManager()->SetFacetronVisible(visible);
}

void VeskView::goHome() {
    if (d->navigation && d->navigation->viewManager() && d->navigation->facetron())
        d->navigation->facetron()->GoHome();
}

// Acts on the tool that is current at the time of the call, not on the view as a whole.
void VeskView::SuspendORVCameraUpdate(bool suspend) {
    if (Tool* tool = d->tools ? d->tools->CurrentTool() : nullptr)
        tool->setSuspended(suspend);
}

void VeskView::lengthUnitChangedSlot() {
    OrvApplication* app = OrvApplication::Instance();
    if (d->navigation && app)
        d->navigation->setUIUnits(int(app->GetLengthUnit()), int(app->GetSpeedUnit()));
}

// ---- frame loop ----

void VeskView::pauseAnimation() {
    ++PauseCounter();
}

// Lowers the counter but never below zero, and returns what is left: 2 gives 1, and 0 stays 0.
// When another thread changes the counter in between, the failed exchange reloads the current
// count and the loop tries again, so a plain decrement's risk of going negative is avoided.
int VeskView::unpauseAnimation() {
    int current = PauseCounter().load();
    while (current > 0 && !PauseCounter().compare_exchange_weak(current, current - 1)) {
    }
    return current > 0 ? current - 1 : 0;
}

int VeskView::pauseAnimationCount() {
    return PauseCounter().load();
}

void VeskView::setSlowDownEnabled(bool enabled) {
    m_slowDownEnabled = enabled;
}

bool VeskView::isSlowDownEnabled() const {
    return m_slowDownEnabled;
}

// May be called while the timer runs: it is then restarted, not made twice.
void VeskView::startAnimateTimer() {
    if (!m_animationTimer) {
        m_animationTimer = new QTimer;
        // The interval is kept in seconds and QTimer wants milliseconds: 0.25 becomes 250.
        m_animationTimer->setInterval(int(m_animationInterval * 1000.0));
        connect(m_animationTimer, &QTimer::timeout, this, &VeskView::animateTimeout);
        m_throttled = false;
    }
    // Starts counting from now, or the first tick would pass on all the time since the clock's
    // zero.
    m_lastAnimationTime = now();
    m_animationTimer->start();
}

void VeskView::stopAnimateTimer() {
    if (!m_animationTimer)
        return;
    m_animationTimer->stop();
    delete m_animationTimer;
    m_animationTimer = nullptr;
    m_lastAnimationTime = 0.0;
}

void VeskView::animateTimeout() {
    const double time = now();
    const double dt = time - m_lastAnimationTime;
    const Orbitra::Storyboard* storyboard = d->navigation ? d->navigation->storyboard() : nullptr;
    // An inactive window is slowed unless the storyboard is previewing, as a preview has to run at
    // full rate without the focus.
    m_throttled =
        m_slowDownEnabled && !isActiveWindow() && !(storyboard && storyboard->IsPreviewing());
    // Both early returns leave the last time unchanged, so the skipped time is not lost: it is
    // added to the step of the next tick that passes.
    if (m_throttled && time < m_nextAllowedPaintTime)
        return;
    if (dt < m_animationInterval)
        return;
    if (PauseCounter().load() == 0)
        animate(dt);
    // Also while paused, so that paused time is never replayed.
    m_lastAnimationTime = time;
}

void VeskView::animate(double dt) {
    d->toolbars->animate(dt);
    // A gap of 0.05 s becomes steps of 0.02, 0.02 and about 0.01. A gap of 3 s uses up the 100
    // steps, which cover 2 s, and the remaining second goes in one call.
    if (Tool* tool = d->tools ? d->tools->CurrentTool() : nullptr) {
        int steps = 0;
        while (dt > kAnimationStep && steps < kMaxAnimationSteps) {
            tool->animate(kAnimationStep);
            dt -= kAnimationStep;
            ++steps;
        }
        if (dt > 0.0)
            tool->animate(dt);
    }
    // A frame that would show what the last one showed is not drawn: a view at rest costs
    // nothing but its ticks.
    if (frameWanted())
        requestFrame();
    else if (d->gc)
        d->gc->SetClockResting(true);
}

void VeskView::requestFrame() {
    // The context's clock is woken before the repaint is asked for, undoing the rest set by
    // animate.
    if (d->gc)
        d->gc->SetClockResting(false);
    Update();
}

void VeskView::inputArrived() {
    // Each input moves the end forward: one at 10.0 s keeps frames coming until 10.5 s.
    m_inputUntil = now() + kInputLinger;
}

// Three reasons to draw: recent input, a context that asks for a frame, or moving navigation.
// Anything new that animates must show up in one of them, or the view will rest while it should
// move.
bool VeskView::frameWanted() const {
    if (!d->gc)
        return false;
    return now() < m_inputUntil || d->gc->NeedsFrame() || navigationAnimating();
}

bool VeskView::navigationAnimating() const {
    if (!d->navigation)
        return false;
    // Camera shots and operations advance only in frames (BeforeRenderWorld).
    if (OrvCameraOperations* operations = d->navigation->cameraOperations())
        if (operations->IsShotActive() ||
            operations->IsOperationActive(Orbitra::CameraOperations::kAllOperations) ||
            operations->GetApplicationParameters().continuousUpdate)
            return true;
    // A paused playback does not count, but previewing and recording do, as both need frames to
    // advance.
    const Orbitra::Storyboard* storyboard = d->navigation->storyboard();
    return storyboard && ((storyboard->IsPlaying() && !storyboard->IsPaused()) ||
                          storyboard->IsPreviewing() || storyboard->IsRecording());
}

// True when the picture is final: no pause, no repaint on its way, nothing that wants a frame and
// no tiles still to come. A paused view is not settled, since its pending changes are not
// animated. Without a context the answer is false.
bool VeskView::isSettled() const {
    return d->gc && PauseCounter().load() == 0 && !d->repaintPending && !frameWanted() &&
           !d->gc->TilesPending();
}

void VeskView::postUpdate() {
    // The navigation moved the camera: the navigation tool continues from where it was left.
    if (auto* navigation = qobject_cast<NavToolBase*>(d->tools ? d->tools->CurrentTool() : nullptr))
        if (d->gc && d->gc->Camera() && d->gc->Camera()->GetViewPoint())
            navigation->SetViewPoint(*d->gc->Camera()->GetViewPoint());
    if (d->repaintPending)
        return;
    // Set before the request, so further camera changes return above until a paint clears it.
    d->repaintPending = true;
    if (d->painting)
        // After the frame being painted: a repaint requested inside it would be lost.
        QMetaObject::invokeMethod(
            this, [this] { update(); }, Qt::QueuedConnection);
    else
        update();
}

// Renders one frame and shows it. Rendering can lead back here, and the nested call returns at
// once.
void VeskView::paintEvent(QPaintEvent*) {
    if (d->painting)
        return;
    d->painting = true;
    if (d->gc && !isHidden()) {
        d->gc->Render();
        if (Vesk::Devices::ATarget* target = d->gc->WindowColorTarget()) {
            const std::vector<uint8_t>& pixels = target->PresentedPixels();
            const int w = int(target->Width()), h = int(target->Height());
            // The buffer must hold four bytes per pixel: 800 by 600 needs 1,920,000. The factors
            // are widened first so that a large size cannot overflow int.
            if (w > 0 && h > 0 && pixels.size() >= std::size_t(w) * std::size_t(h) * 4) {
                // The image wraps the target's pixels without copying them, so they must stay
                // unchanged until drawImage has returned.
                const QImage frame(pixels.data(), w, h, w * 4, QImage::Format_RGBA8888);
                QPainter painter(this);
                painter.drawImage(0, 0, frame);
            }
        }
    }
    d->painting = false;
    d->repaintPending = false;
    // The pause is counted from the end of the paint, so a slow frame does not eat into it.
    if (m_throttled)
        m_nextAllowedPaintTime = now() + kThrottledPeriod;
}

void VeskView::BeforeRenderWorld(double time, bool) {
    OrvCameraOperations* operations = d->navigation ? d->navigation->cameraOperations() : nullptr;
    if (!operations)
        return;
    // The camera operations advance first; the recorder below then takes the time step and camera
    // of this frame and not of the last one.
    operations->Update(time);
    Orbitra::Storyboard* storyboard = d->navigation->storyboard();
    if (storyboard && storyboard->IsRecording() && storyboard->Recorder())
        storyboard->Recorder()->OnOperationUpdate(3, operations->TimeStep(),
                                                  operations->GetCurrentCamera());
}

void VeskView::AfterRenderWorld(double, bool offline) {
    if (!d->gc || !d->gc->Device() || !d->navigation || !d->navigation->viewManager())
        return;
    // Named, so that it lives until the end of the method and the device state is restored only
    // after the overlays are drawn.
    const OverlayDrawing overlay(d->gc->Device());
    d->navigation->viewManager()->Render(!offline);
}

// ---- export and import ----

void VeskView::SetVideoExportEntry(VideoExportEntry entry) {
    VideoEntry() = entry ? std::move(entry) : &ServiceVideoExport;
}

// Unlike the video entry, an empty one switches bookmark import off and drops its file types.
// Clearing the filter makes the next import dialog build it from the new types.
void VeskView::SetBookmarkImportEntry(BookmarkImportEntry entry,
                                      FileExtensionRegistry::FileExts types) {
    BookmarkEntry() = std::move(entry);
    BookmarkTypes() = BookmarkEntry() ? types : FileExtensionRegistry::FileExts();
    BookmarkFilter().clear();
}

// Notes the sequence's serial while the pointer is known to be good; the slot runs later, when the
// sequence may be gone. A null sequence is not noted and passes straight to the entry.
void VeskView::doVideoExport(Orbitra::Sequence* sequence) {
    // Without the storyboard's observer the signal reaches no slot (see PostInitialize).
    if (sequence && d->observer)
        d->queuedExports.emplace_back(sequence, sequence->Serial());
    emit videoExportSignal(sequence);
}

// Tells whether a sequence named by a queued request still exists and is the same one. If it was
// queued with serial 7 and the address now belongs to serial 9, the answer is false. The note is
// removed either way, so none is left behind for a later request.
bool VeskView::takeQueuedExport(const Orbitra::Sequence* sequence) {
    bool queued = false;
    std::uint64_t serial = 0;
    const auto it = std::find_if(d->queuedExports.begin(), d->queuedExports.end(),
                                 [sequence](const auto& entry) { return entry.first == sequence; });
    // The first match is the oldest, so two requests for one sequence use up their notes in the
    // order they were made.
    if (it != d->queuedExports.end()) {
        queued = true;
        serial = it->second;
        d->queuedExports.erase(it);
    }
    // Only an address found in the current story may be read.
    Orbitra::Storyboard* storyboard = d->navigation ? d->navigation->getStoryBoard() : nullptr;
    const Orbitra::Story* story = storyboard ? storyboard->FirstStory() : nullptr;
    if (!story || story->IndexOf(sequence) < 0)
        return false;
    // A request that left no note has no serial to compare; being in the current story is enough.
    return !queued || sequence->Serial() == serial;
}

void VeskView::doBookmarkImport() {
    emit bookmarkImportSignal();
}

void VeskView::videoExportSlot(Orbitra::Sequence* sequence) {
    if (sequence && !takeQueuedExport(sequence)) {
        ORV_LOG_WARN(L"VeskView: the sequence to export was removed before the export started");
        return;
    }
    if (VideoEntry())
        VideoEntry()(this, sequence);
    else
        ORV_LOG_DEBUG(L"VeskView: no video export is available");
}

void VeskView::bookmarkImportSlot() {
    // The base class knows no document; only a view that is an OrvView has one to import into.
    auto* view = dynamic_cast<OrvView*>(this);
    OrvDocument* document = view ? view->Document() : nullptr;
    if (!document || !d->navigation) {
        ORV_LOG_DEBUG(L"VeskView: sequences and bookmarks are imported into document views only");
        return;
    }
    if (BookmarkFilter().isEmpty())
        BookmarkFilter() = MakeBookmarkFilter();
    const QString path = QString::fromStdWString(
        UiPrompt::OpenFileName(tr("Select File").toStdWString(),
                               OrvOrbitraManager::GetSequenceStorageFolder().toStdWString(),
                               BookmarkFilter().toStdWString(), this));
    // An empty path means the dialog was cancelled; the remembered folder then stays as it was.
    if (path.isEmpty())
        return;
    const QFileInfo file(path);
    OrvOrbitraManager::SetSequenceStorageFolder(file.absolutePath());
    // Sequence files are read by the navigation itself, and any other suffix goes to the
    // registered import. A file that cannot be read gets a warning and is not offered to that
    // import.
    if (file.suffix() == QLatin1String("xml")) {
        if (d->navigation->readFlythreadState(path, false))
            return;
        UiPrompt::Message box;
        box.icon = UiPrompt::Icon::Warning;
        box.title = tr("Error Reading File").toStdWString();
        box.text = tr("Chosen file is not a valid sequence file.").toStdWString();
        box.buttons = UiPrompt::Ok;
        box.parent = this;
        UiPrompt::Ask(box);
        return;
    }
    if (BookmarkEntry())
        BookmarkEntry()(this, document, path);
    else
        ORV_LOG_DEBUG(L"VeskView: no bookmark import is available");
}

// ---- input ----

bool VeskView::OnMove3D(float values[6]) {
    inputArrived();
    if (d->tools)
        d->tools->OnMove3D(values);
    return true;
}

bool VeskView::event(QEvent* event) {
    // Tooltip requests go to the navigation and end there; without one, Qt handles them as usual.
    if (event->type() == QEvent::ToolTip && d->navigation) {
        d->navigation->toolTipEvent(static_cast<QHelpEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

// The canvas handler is asked first, as its buttons lie over the scene, then the navigation, then
// the tools; the first to take the press ends the chain.
void VeskView::mousePressEvent(QMouseEvent* event) {
    inputArrived();
    event->accept();
    if (d->canvasMouse && d->canvasMouse->OnMouseButtonDown(event))
        return;
    if (d->navigation && d->navigation->mousePressEvent(event)) {
        // The current tool is held while the navigation drags, or both would move the camera.
        SuspendORVCameraUpdate(true);
        return;
    }
    d->tools->OnMouseButtonDown(event);
}

void VeskView::mouseReleaseEvent(QMouseEvent* event) {
    inputArrived();
    event->accept();
    if (d->canvasMouse && d->canvasMouse->OnMouseButtonUp(event))
        return;
    if (d->navigation && d->navigation->mouseReleaseEvent(event)) {
        const Orbitra::Storyboard* storyboard = d->navigation->storyboard();
        // While a sequence plays or is previewed it still moves the camera, so the tool stays
        // suspended after the release.
        if (!(storyboard && (storyboard->IsPlaying() || storyboard->IsPreviewing())))
            SuspendORVCameraUpdate(false);
        return;
    }
    d->tools->OnMouseButtonUp(event);
}

void VeskView::mouseMoveEvent(QMouseEvent* event) {
    inputArrived();
    event->accept();
    if (d->canvasMouse && d->canvasMouse->OnMousePosition(event))
        return;
    if (d->navigation && d->navigation->mouseMoveEvent(event))
        return;
    d->tools->OnMousePosition(event);
}

void VeskView::wheelEvent(QWheelEvent* event) {
    inputArrived();
    event->accept();
    if (d->canvasMouse && d->canvasMouse->OnMouseWheel(event))
        return;
    if (d->navigation && d->navigation->wheelEvent(event))
        return;
    d->tools->OnMouseWheel(event);
}

void VeskView::mouseDoubleClickEvent(QMouseEvent* event) {
    inputArrived();
    event->accept();
    bool consumed = d->canvasMouse && d->canvasMouse->OnMouseButtonDoubleClick(event);
    if (!consumed && d->navigation)
        consumed = d->navigation->mouseDoubleClickEvent(event);
    if (!consumed)
        consumed = d->tools->OnMouseButtonDoubleClick(event);
    // Only a plain left double click that nobody took flies to the point under the cursor.
    if (!consumed && event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier)
        FlyTo(event->x(), event->y());
}

// Tablet input skips the canvas and the navigation and goes straight to the tools.
void VeskView::tabletEvent(QTabletEvent* event) {
    inputArrived();
    event->accept();
    d->tools->OnTabletEvent(event);
}

void VeskView::keyPressEvent(QKeyEvent* event) {
    inputArrived();
    event->accept();
    bool consumed = d->canvasKeys && d->canvasKeys->OnKeyDown(event);
    if (d->navigation)
        consumed = d->navigation->keyPressEvent(event);
    if (!consumed)
        consumed = d->tools->OnKeyDown(event);
    // Key repeats end here, so holding a key down does not trigger the shortcuts below again and
    // again.
    if (consumed || event->isAutoRepeat())
        return;
    if (event->key() == Qt::Key_Home || event->key() == Qt::Key_F4) {
        goHome();
        return;
    }
    if (d->gc && event->type() == QEvent::KeyPress) {
        // Only Alt, Ctrl and Shift are passed on. Others, such as the keypad flag, are masked out,
        // so Ctrl on a keypad key arrives as Ctrl alone.
        const int kept =
            int(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier));
        d->gc->OnKeyPressed(event->key(), GraphicsContext::KeyboardModifier(kept));
    }
}

void VeskView::keyReleaseEvent(QKeyEvent* event) {
    inputArrived();
    event->accept();
    bool consumed = d->canvasKeys && d->canvasKeys->OnKeyUp(event);
    if (d->navigation)
        consumed = d->navigation->keyReleaseEvent(event);
    if (!consumed)
        d->tools->OnKeyUp(event);
}

// ---- window ----

void VeskView::focusInEvent(QFocusEvent* event) {
    inputArrived();
    QWidget::focusInEvent(event);
    d->tools->OnViewHasFocus();
}

void VeskView::focusOutEvent(QFocusEvent* event) {
    inputArrived();
    QWidget::focusOutEvent(event);
    d->tools->OnViewLostFocus();
}

void VeskView::showEvent(QShowEvent* event) {
    inputArrived();
    QWidget::showEvent(event);
    d->tools->OnViewShown();
}

// Not counted as input, unlike the other window events: a hidden view has nothing to draw.
void VeskView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    d->tools->OnViewHidden();
}

void VeskView::enterEvent(QEvent* event) {
    inputArrived();
    QWidget::enterEvent(event);
    d->tools->OnViewCursorEnter();
}

void VeskView::leaveEvent(QEvent* event) {
    inputArrived();
    QWidget::leaveEvent(event);
    d->tools->OnViewCursorLeave();
    d->toolbars->HideTooltip();
    // A position outside the view, so that no canvas button stays lit after the cursor has left.
    d->toolbars->SetCursorPosition(-1.0f, -1.0f);
}

void VeskView::resizeEvent(QResizeEvent* event) {
    inputArrived();
    QWidget::resizeEvent(event);
    // The context and the navigation get the same new size, so that the overlays stay aligned with
    // the scene.
    if (d->gc)
        d->gc->Resize(event->size().width(), event->size().height());
    if (d->navigation)
        d->navigation->viewResized(event->size().width(), event->size().height());
}

void VeskView::closeEvent(QCloseEvent* event) {
    // The tools are let go before the context is deleted. The widget itself survives a close
    // unless Qt is told to delete it, and can be initialised again.
    EmptyToolManager();
    UnInitialize();
    event->accept();
}

} // namespace orv
