#include "svnavui/Core/wheel/OperationRegionListeners.h"

#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/math/Box2.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/operations/HeightOperation.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/tools/PivotBall.h"
#include "svnavui/Core/wheel/Gyrodial.h"
#include "svnavui/Core/wheel/TrackMenu.h"

namespace Orbitra {

namespace {

constexpr int kHeightOperation = 7;
constexpr TextureID kSlider = 95, kStartHandle = 96, kCurrentHandle = 97;
constexpr CursorID kInvalidArea = 23;
constexpr int kPivotLabel = 42; // "PIVOT"

// The remainder with the sign of the dividend, folded into 0..n for the slider's place.
int Fold(int v, int n) {
    return v >= 1 ? v % n : n + v % n;
}

Box2 ViewBox(const TrackMenu& menu) {
    const double w = menu.GetViewWidth(), h = menu.GetViewHeight();
    return Box2(Vector2(w / 2, h / 2), Vector2(w / 2, h / 2));
}

} // namespace

HeightRegionListener::~HeightRegionListener() = default;

void HeightRegionListener::SetActive(bool active) {
    Renderer* r = menu ? menu->GetRenderer() : nullptr;
    if (!r)
        return;
    for (TextureID t : {kSlider, kStartHandle, kCurrentHandle})
        r->SetTextureReference(t, active);
}

void HeightRegionListener::ButtonDown(int x, int y) {
    RegionListener::ButtonDown(x, y);
    ShowMenu(false);
    CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr;
    if (!ops)
        return;
    const int h = menu->GetViewHeight();
    ops->BeginOperation(kHeightOperation, x, h - 1 - y);
    auto* height = dynamic_cast<HeightOperation*>(ops->GetOperation(kHeightOperation));
    startHeight = height ? height->HeightFraction(ops->GetCurrentCamera()) - 0.5 : 0.0;
    if (wheel && wheel->RewindHistory())
        wheel->RewindHistory()->BeginCapture(ops->GetCurrentCamera());
}

void HeightRegionListener::MouseMove(int x, int y) {
    RegionListener::MouseMove(x, y);
    if (CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr)
        ops->SetOperationPosition(x, menu->GetViewHeight() - y - 1, kHeightOperation);
}

void HeightRegionListener::ButtonUp(int x, int y) {
    RegionListener::ButtonUp(x, y);
    ShowMenu(true);
    CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr;
    if (!ops)
        return;
    ops->EndOperation(kHeightOperation);
    if (wheel && wheel->RewindHistory())
        wheel->RewindHistory()->EndCapture(ops->GetCurrentCamera());
}

void HeightRegionListener::Render() {
    Renderer* r = menu ? menu->GetRenderer() : nullptr;
    CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr;
    if (!pressed || !r || !ops || menu->GetViewWidth() == 0 || menu->GetViewHeight() == 0)
        return;
    if (!r->BeginRender(ViewBox(*menu), ops->GetCurrentCamera(), Renderer::RenderModeScreen))
        return;
    const double c = Fold(pressX, menu->GetViewWidth());
    const double d = Fold(pressY, menu->GetViewHeight());
    sliderAt = Vector2(c, d);
    ResourceIcon2D slider(kSlider);
    slider.SetBox(Box2(sliderAt, Vector2(64, 64)));
    slider.SetOpacity(1.0);
    r->Render(&slider);
    if (auto* height = dynamic_cast<HeightOperation*>(ops->GetOperation(kHeightOperation))) {
        // The handles travel 86 pixels over the whole height range, centred on the press.
        const double f = height->HeightFraction(ops->GetCurrentCamera()) - 0.5;
        startHandleAt = Vector2(c, d + startHeight * 86.0);
        currentHandleAt = Vector2(c, d + f * 86.0);
        ResourceIcon2D start(kStartHandle), now(kCurrentHandle);
        start.SetBox(Box2(startHandleAt, Vector2(16, 16)));
        now.SetBox(Box2(currentHandleAt, Vector2(16, 16)));
        start.SetOpacity(1.0);
        now.SetOpacity(1.0);
        r->Render(&start);
        r->Render(&now);
    }
    r->EndRender();
}

PivotPickRegionListener::~PivotPickRegionListener() = default;

void PivotPickRegionListener::ButtonDown(int x, int y) {
    RegionListener::ButtonDown(x, y);
    ShowMenu(false);
    if (PivotBall* ball = wheel ? wheel->GetPivotBall() : nullptr)
        ball->SetLabelString(kPivotLabel);
    if (CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr)
        savedPivot = ops->GetCurrentCamera().pivot;
    PickAt(x, y);
}

void PivotPickRegionListener::MouseMove(int x, int y) {
    RegionListener::MouseMove(x, y);
    if (pressed)
        PickAt(x, y);
}

void PivotPickRegionListener::PickAt(int x, int y) {
    CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr;
    Renderer* r = menu ? menu->GetRenderer() : nullptr;
    if (!ops)
        return;
    CameraParameters c;
    ops->QueryCameraParameters(c);
    const int w = menu->GetViewWidth(), h = menu->GetViewHeight();
    hit = false;
    if (x >= 0 && y >= 0 && x < w && y < h && r) {
        Vector3 origin, direction, point;
        ComputeScreenRay(x, y, w, h, c, origin, direction);
        hit = r->QueryMouseRaySceneIntersection(x, y, origin, direction, point);
        if (hit)
            c.pivot = point;
    }
    if (PivotBall* ball = wheel ? wheel->GetPivotBall() : nullptr) {
        ball->SetPosition(c.pivot);
        ball->SetVisible(hit);
        ball->UpdateSize(c);
    }
    ops->ApplyCameraParameters(c);
    ops->RequestApplicationUpdate();
}

void PivotPickRegionListener::ButtonUp(int x, int y) {
    RegionListener::ButtonUp(x, y);
    ShowMenu(true);
    if (PivotBall* ball = wheel ? wheel->GetPivotBall() : nullptr)
        ball->SetVisible(false);
    CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr;
    if (!hit && ops) {
        // Released off the model: the pivot set before the press stays.
        CameraParameters c;
        ops->QueryCameraParameters(c);
        c.pivot = savedPivot;
        ops->ApplyCameraParameters(c);
    }
}

void PivotPickRegionListener::Render() {
    Renderer* r = menu ? menu->GetRenderer() : nullptr;
    if (pressed && !hit && r)
        r->SetCursor(kInvalidArea);
}

} // namespace Orbitra
