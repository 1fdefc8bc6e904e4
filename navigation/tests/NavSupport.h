#pragma once

// Fakes and helpers shared by the navigation tests: an application side of the camera
// operations, an overlay renderer that records what it is asked, the manual clock with
// its timer backend, and the Qt application object of this test program.

#include <QApplication>
#include <QCoreApplication>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "svcore/runtime/Clock.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/timing/IntervalTimer.h"

namespace navtest {

inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "svnavui_tests";
    static char* argv[] = {name, nullptr};
    // A widget application: pixmaps, cursors, painted labels and the menus and dialogs need one
    // (offscreen in tests). It lives to the end of the process: destroyed among the statics, it
    // would outlive the platform plug-in's screen and leave it behind.
    static QGuiApplication* app = new QApplication(argc, argv);
    return *app;
}

// The host's camera, as the application holds it.
class FakeCameraOperations : public Orbitra::CameraOperations {
public:
    Orbitra::CameraParameters appCamera;
    int applied = 0;
    int updates = 0;
    int beginShots = 0;
    int endShots = 0;
    int globalRecalculations = 0;
    // When set, RecalculateGlobalBounds installs these global bounds.
    bool haveGlobal = false;
    double globalRadius = 1.0;
    Orbitra::Vector3 globalCenter;
    Orbitra::OrientedBox globalBox;

    void ApplyCameraParameters(const Orbitra::CameraParameters& camera) override {
        appCamera = camera;
        ++applied;
    }
    void QueryCameraParameters(Orbitra::CameraParameters& camera) const override {
        camera = appCamera;
    }
    void RequestApplicationUpdate() override { ++updates; }
    void RecalculateGlobalBounds() override {
        ++globalRecalculations;
        if (!haveGlobal)
            return;
        m_parameters.globalRadius = globalRadius;
        m_parameters.globalCenter = globalCenter;
        m_parameters.globalBox = globalBox;
    }
    void OnBeginShot(Orbitra::Shot*) override { ++beginShots; }
    void OnEndShot(Orbitra::Shot*) override { ++endShots; }
};

// A symmetric perspective camera at eye looking at center with up, half-angles of 30 and
// 22.5 degrees, a 4 x 3 orthographic volume.
inline Orbitra::CameraParameters MakeCamera(const Orbitra::Vector3& eye,
                                            const Orbitra::Vector3& center,
                                            const Orbitra::Vector3& up) {
    Orbitra::CameraParameters c;
    c.eye = eye;
    c.center = center;
    c.up = up;
    c.pivot = center;
    c.leftAngle = c.rightAngle = 30.0;
    c.topAngle = c.bottomAngle = 22.5;
    c.orthoWidth = 4.0;
    c.orthoHeight = 3.0;
    return c;
}

// An overlay renderer that draws nothing and records what it was asked to do.
class FakeRenderer : public Orbitra::Renderer {
public:
    using Orbitra::Renderer::CreateMessageHUD;
    using Orbitra::Renderer::CreateMiniWheelLabel;
    using Orbitra::Renderer::CreatePivotLabel;
    using Orbitra::Renderer::CreateTooltip;
    using Orbitra::Renderer::CreateTooltipHUD;

    std::vector<std::string> calls;
    std::vector<Orbitra::CursorID> cursorsShown;
    std::vector<Orbitra::Vector2> iconPositions;
    int loads = 0;
    int releases = 0;
    int created = 0;
    int destroyed = 0;
    bool inPass = false;
    bool sceneHit = false;
    Orbitra::Vector3 scenePoint;
    std::vector<std::pair<int, int>> cursorPositions;

    bool Create() override { return true; }
    bool Destroy() override { return true; }
    bool LoadTexture(Orbitra::TextureID id) override {
        ++loads;
        return id != Orbitra::kNoTexture;
    }
    void ReleaseTexture(Orbitra::TextureID) override { ++releases; }
    bool BeginRender(const Orbitra::Box2&, const Orbitra::CameraParameters&,
                     RenderMode mode) override {
        if (inPass)
            return false;
        inPass = true;
        calls.push_back("BeginRender " + std::to_string(mode));
        return true;
    }
    bool EndRender() override {
        if (!inPass)
            return false;
        inPass = false;
        calls.push_back("EndRender");
        return true;
    }
    bool RenderGeometry(unsigned count, const float*, const float*,
                        const MaterialParams* material) override {
        if (!inPass || !material)
            return false;
        calls.push_back("RenderGeometry " + std::to_string(count));
        lastMaterial = *material;
        return true;
    }
    bool Render(Orbitra::ResourceIcon3D*) override { return Record("Icon3D", nullptr); }
    bool Render(Orbitra::DynamicIcon2D* icon) override { return Record("Dynamic", icon); }
    bool Render(Orbitra::ResourceIcon2D* icon) override { return Record("Resource", icon); }
    // The English catalogue for the two name patterns, a placeholder text otherwise.
    std::wstring LoadStringResource(int id) override {
        if (id == 74)
            return L"Sequence #%d";
        if (id == 75)
            return L"Shot #%d";
        return L"text " + std::to_wstring(id);
    }
    Orbitra::PixelIcon2D* CreateImageData(Orbitra::TextureID) override { return nullptr; }
    Orbitra::DynamicIcon2D* CreateSceneScreenshot(int w, int h,
                                                  const Orbitra::CameraParameters&) override {
        calls.push_back("Screenshot " + std::to_string(w) + "x" + std::to_string(h));
        return Make();
    }
    Orbitra::DynamicIcon2D* CreateTextLabel(const wchar_t*, float, int, int) override {
        return Make();
    }
    Orbitra::DynamicIcon2D* CreateTooltip(const wchar_t*) override { return Make(); }
    Orbitra::DynamicIcon2D* CreateTooltipHUD(const wchar_t*) override { return Make(); }
    Orbitra::DynamicIcon2D* CreateMessageHUD(const wchar_t*) override { return Make(); }
    Orbitra::DynamicIcon2D* CreatePivotLabel(const wchar_t*) override { return Make(); }
    Orbitra::DynamicIcon2D* CreateMiniWheelLabel(const wchar_t*) override { return Make(); }
    Orbitra::DynamicIcon2D* CreateUCSMenuLabel(const wchar_t*, const wchar_t*, bool, int) override {
        return Make();
    }
    bool DestroyIcon(Orbitra::DynamicIcon2D*& icon) override {
        auto it = m_icons.find(icon);
        if (!icon || it == m_icons.end())
            return false;
        m_icons.erase(it);
        delete icon;
        icon = nullptr;
        ++destroyed;
        return true;
    }
    bool QueryRaySceneIntersection(const Orbitra::Vector3& origin,
                                   const Orbitra::Vector3& direction,
                                   Orbitra::Vector3& hit) override {
        lastRayOrigin = origin;
        lastRayDirection = direction;
        if (sceneHit)
            hit = scenePoint;
        return sceneHit;
    }
    bool SetCursorPosition(int x, int y) override {
        cursorPositions.emplace_back(x, y);
        return true;
    }
    bool OpenMenu(Orbitra::MenuID) override { return false; }
    bool OpenUCSMenu(int, int) override { return false; }

    size_t LiveIcons() const { return m_icons.size(); }
    ~FakeRenderer() override {
        for (Orbitra::DynamicIcon2D* icon : m_icons)
            delete icon;
    }

    MaterialParams lastMaterial;
    Orbitra::Vector3 lastRayOrigin;
    Orbitra::Vector3 lastRayDirection;

protected:
    bool SetCursorIcon(Orbitra::CursorID id) override {
        if (id < 0 || (id > 24 && id != Orbitra::kArrowCursor))
            return false;
        cursorsShown.push_back(id);
        return true;
    }

private:
    bool Record(const char* what, Orbitra::Icon2D* icon) {
        if (!inPass)
            return false;
        calls.push_back(std::string("Render ") + what);
        if (icon)
            iconPositions.push_back(icon->Position());
        return true;
    }
    Orbitra::DynamicIcon2D* Make() {
        auto* icon = new Orbitra::DynamicIcon2D(++created);
        icon->SetSize(40, 20);
        m_icons.insert(icon);
        return icon;
    }
    std::set<Orbitra::DynamicIcon2D*> m_icons;
};

// The manual clock and its timer backend, installed for the lifetime of the object.
class ManualTime {
public:
    ManualTime() : m_scope(clock), backend(clock) {
        m_previous = Orbitra::IntervalTimer::InstallBackend(&backend);
    }
    ~ManualTime() { Orbitra::IntervalTimer::InstallBackend(m_previous); }
    // Seconds on the clock's scale of the Stopwatch.
    void Advance(double seconds) { backend.Advance(static_cast<uint64_t>(seconds * 1000.0 + 0.5)); }

    orv::ManualClock clock;

private:
    orv::ScopedClock m_scope;

public:
    Orbitra::ManualTimerBackend backend;

private:
    Orbitra::TimerBackend* m_previous = nullptr;
};

} // namespace navtest
