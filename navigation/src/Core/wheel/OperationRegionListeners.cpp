/*
 * Turns mouse presses, drags and releases on wheel regions into camera changes for height, pivot,
 * roll and forward zoom, and draws the feedback for each. The height, roll and forward listeners
 * drive an operation held by CameraOperations: the press begins it, moves feed it positions and
 * the release ends it, while the rewind history captures the camera over the same span. The pivot
 * listener instead queries the camera, changes its pivot and applies it again. Render draws from
 * the state the mouse handlers leave behind, and in the forward listener it also finishes the zoom
 * shot that a click starts.
 */
#include "svnavui/Core/wheel/OperationRegionListeners.h"

#include <algorithm>
#include <cmath>

#include "svnavui/Core/animation/MotionShots.h"
#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/animation/Shot.h"
#include "svnavui/Core/math/Box2.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/operations/HeightOperation.h"
#include "svnavui/Core/operations/RollOperation.h"
#include "svnavui/Core/operations/ZoomOperation.h"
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
constexpr int kZoomOperation = 5;
constexpr int kRollOperation = 9;
constexpr TextureID kRollTicks = 101, kForward = 98, kForwardHandle = 99;
constexpr int kTargetHint = 32; // "Click or drag on model to set Pivot"

// Null both for a missing wheel and for a wheel without a history, so callers need a single test.
RewindShot* HistoryOf(Gyrodial* wheel) {
    return wheel ? wheel->RewindHistory() : nullptr;
}

// w and h are full sizes in pixels, while the box takes a centre and half sizes: 128 by 256
// becomes 64 and 128 around the given point.
void DrawIcon(Renderer& r, TextureID texture, Vector2 at, double w, double h, double opacity) {
    ResourceIcon2D icon(texture);
    icon.SetBox(Box2(at, Vector2(w / 2, h / 2)));
    icon.SetOpacity(opacity);
    r.Render(&icon);
}

// The remainder with the sign of the dividend, folded into 0..n for the slider's place.
int Fold(int v, int n) {
    // With n = 800, 805 gives 5, -5 gives 795, and 0 gives 800 rather than 0. n must not be zero,
    // which the height Render checks before it calls this.
    return v >= 1 ? v % n : n + v % n;
}

// Spans the whole view as centre and half sizes: 800 by 600 gives (400, 300) for both.
Box2 ViewBox(const TrackMenu& menu) {
    const double w = menu.GetViewWidth(), h = menu.GetViewHeight();
    return Box2(Vector2(w / 2, h / 2), Vector2(w / 2, h / 2));
}

} // namespace

HeightRegionListener::~HeightRegionListener() = default;

// Covers the same three textures that Render draws, so a texture added there needs an entry here
// too.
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
    // The operation gets y flipped: in a view 600 high, 0 becomes 599 and 599 becomes 0. MouseMove
    // applies the same flip, so the start and the later positions share one frame.
    ops->BeginOperation(kHeightOperation, x, h - 1 - y);
    auto* height = dynamic_cast<HeightOperation*>(ops->GetOperation(kHeightOperation));
    // Stored as an offset from the middle of the range, so that Render can keep the start handle
    // where the drag began. Without a height operation it falls back to 0, the middle.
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
    // The operation ends before the capture does, so the history records the camera as the
    // finished operation leaves it.
    ops->EndOperation(kHeightOperation);
    if (wheel && wheel->RewindHistory())
        wheel->RewindHistory()->EndCapture(ops->GetCurrentCamera());
}

void HeightRegionListener::Render() {
    Renderer* r = menu ? menu->GetRenderer() : nullptr;
    CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr;
    // The zero size test also protects Fold below, which takes a remainder by the view width and
    // height.
    if (!pressed || !r || !ops || menu->GetViewWidth() == 0 || menu->GetViewHeight() == 0)
        return;
    // EndRender is reached only after BeginRender has succeeded. An early return added further
    // down would have to call it first.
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
        // A fraction of 0.5 puts a handle on the press point, 0.75 moves it by 0.25 * 86 = 21.5
        // pixels, and the ends of a 0 to 1 range lie 43 pixels to either side. The start handle
        // keeps its offset while the current one follows the camera.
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
    // Must be read before PickAt, which writes a hit point into the camera at once. ButtonUp needs
    // the old pivot if the gesture ends off the model.
    if (CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr)
        savedPivot = ops->GetCurrentCamera().pivot;
    PickAt(x, y);
}

void PivotPickRegionListener::MouseMove(int x, int y) {
    RegionListener::MouseMove(x, y);
    if (pressed)
        PickAt(x, y);
}

// Casts a ray through the pixel and moves the camera's pivot to the point it meets. On a miss, or
// outside the view, the pivot from the last hit stays in the camera and only the ball is hidden,
// so dragging back onto the model simply resumes. hit tells ButtonUp and Render how the latest
// pick went.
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

// Does not pick again at the release point: hit still holds the result of the last press or move,
// and that decides whether the new pivot is kept.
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

RollRegionListener::~RollRegionListener() = default;

void RollRegionListener::SetActive(bool active) {
    if (Renderer* r = menu ? menu->GetRenderer() : nullptr)
        r->SetTextureReference(kRollTicks, active);
}

void RollRegionListener::ButtonDown(int x, int y) {
    RegionListener::ButtonDown(x, y);
    ShowMenu(false);
    if (PivotBall* ball = wheel ? wheel->GetPivotBall() : nullptr)
        ball->SetVisible(true);
    CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr;
    if (!ops)
        return;
    // Same y flip as in MouseMove, so that the roll is measured between points in one frame.
    ops->BeginOperation(kRollOperation, x, menu->GetViewHeight() - 1 - y);
    if (RewindShot* history = HistoryOf(wheel))
        history->BeginCapture(ops->GetCurrentCamera());
}

void RollRegionListener::MouseMove(int x, int y) {
    RegionListener::MouseMove(x, y);
    if (CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr)
        ops->SetOperationPosition(x, menu->GetViewHeight() - y - 1, kRollOperation);
}

void RollRegionListener::ButtonUp(int x, int y) {
    RegionListener::ButtonUp(x, y);
    ShowMenu(true);
    if (PivotBall* ball = wheel ? wheel->GetPivotBall() : nullptr)
        ball->SetVisible(false);
    CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr;
    if (!ops)
        return;
    ops->EndOperation(kRollOperation);
    if (RewindShot* history = HistoryOf(wheel))
        history->EndCapture(ops->GetCurrentCamera());
}

// Projects the pivot to a pixel by hand, centres the dial there, and then draws a tick that shows
// where the up vector returned by StartUp lies in the present view. As the camera rolls, the tick
// turns against the fixed dial.
void RollRegionListener::Render() {
    Renderer* r = menu ? menu->GetRenderer() : nullptr;
    CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr;
    if (!pressed || !r || !ops)
        return;
    const CameraParameters& c = ops->GetCurrentCamera();
    if (!r->BeginRender(ViewBox(*menu), c, Renderer::RenderModeScreen))
        return;
    const double w = menu->GetViewWidth(), h = menu->GetViewHeight();
    // The pivot's place on screen.
    const Vector3 v = c.pivot - c.eye, d = c.center - c.eye;
    // up x d points to the left of the view, which is why the horizontal term below is subtracted.
    // u is the up vector with its part along the view direction removed.
    const Vector3 s = c.up.Cross(d).Normalized();
    const Vector3 u = d.Cross(c.up.Cross(d)).Normalized();
    const double depth = v.Dot(d.Normalized());
    const double toRad = M_PI / 180.0;
    double hw, hh;
    // Half the width and height seen at the pivot. An orthographic view has the same extent at
    // every depth, while in perspective it grows with depth: a 45 degree side angle at depth 10
    // gives 10.
    if (c.projection == 1) {
        hw = c.orthoWidth / 2;
        hh = c.orthoHeight / 2;
    } else {
        hw = std::max(std::tan(c.leftAngle * toRad), std::tan(c.rightAngle * toRad)) * depth;
        hh = std::max(std::tan(c.topAngle * toRad), std::tan(c.bottomAngle * toRad)) * depth;
    }
    // Maps -hw..hw to pixels and cuts to a whole pixel. In a view 800 wide, a pivot half way to
    // the right edge has v.Dot(s) / hw = -0.5 and lands at (0.5 + 0.25) * 800 = 600.
    const double R = static_cast<int>((0.5 - v.Dot(s) / hw * 0.5) * w);
    const double U = static_cast<int>((v.Dot(u) / hh + 1.0) * 0.5 * h);
    Operation* roll = ops->GetOperation(kRollOperation);
    if (auto* op = dynamic_cast<RollOperation*>(roll)) {
        dialAt = Vector2(R, U);
        DrawIcon(*r, kRollTicks, dialAt, 128, 128, 1.0);
        const Vector3 V = op->StartUp();
        const Vector3 right = d.Cross(c.up).Normalized();
        const Vector3 trueUp = (-(d.Cross(d.Cross(c.up)))).Normalized();
        // Splits the start vector into its parts along the present right and true up, which drops
        // whatever points into the screen.
        Vector2 q(V.Dot(right), V.Dot(trueUp));
        const double ql = std::sqrt(q.x * q.x + q.y * q.y);
        // The length is zero when the start vector lies along the view direction. It then has no
        // direction on screen, so the tick is left out instead of dividing by zero.
        if (ql > 0) {
            q = Vector2(q.x / ql, q.y / ql);
            tickDirection = q;
            // p = normalised((q, 0) x (0, 0, -1)) = (-q.y, q.x).
            const Vector2 p(-q.y, q.x);
            const Vector2 o(R, U);
            // A bar 3 pixels wide and 6 long, from 39.5 to 45.5 pixels out from the pivot along q.
            // The corners run around the outline in order, so they form one quad.
            const Vector2 corners[4] = {o - p * 1.5 + q * 45.5, o - p * 1.5 + q * 39.5,
                                        o + p * 1.5 + q * 39.5, o + p * 1.5 + q * 45.5};
            float positions[12];
            for (int i = 0; i < 4; ++i) {
                positions[3 * i] = static_cast<float>(corners[i].x);
                positions[3 * i + 1] = static_cast<float>(corners[i].y);
                positions[3 * i + 2] = 0.0f;
            }
            Renderer::MaterialParams m;
            m.color[0] = m.color[1] = m.color[2] = 0.0f;
            m.color[3] = 0.75f;
            m.texture = kNoTexture;
            m.drawMode = Renderer::DrawFilledTwoSidedOnTop;
            m.lineWidth = 4.0f;
            r->RenderGeometry(4, positions, nullptr, &m);
        }
    }
    r->EndRender();
}

ForwardRegionListener::~ForwardRegionListener() = default;

void ForwardRegionListener::SetActive(bool active) {
    Renderer* r = menu ? menu->GetRenderer() : nullptr;
    if (!r)
        return;
    r->SetTextureReference(kForward, active);
    r->SetTextureReference(kForwardHandle, active);
    targetHint = r->SetStringIconReference(kTargetHint, active);
}

// Prepares a zoom towards the point under the cursor: overrides the zoom settings, finds the
// target, works out how far the zoom may back up, and then starts the operation. A miss returns
// before the operation and the capture begin, so hit guards the later calls that depend on them.
void ForwardRegionListener::ButtonDown(int x, int y) {
    RegionListener::ButtonDown(x, y);
    ShowMenu(false);
    CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr;
    Renderer* r = menu ? menu->GetRenderer() : nullptr;
    hit = false;
    if (!ops)
        return;
    ops->RestorePerspective();
    // A new press takes over from a click's shot, so Render must no longer wait for that shot to
    // end.
    shotPending = false;
    // Comes before the settings are saved, because the backing limit below reads the scene radius
    // and centre from the saved copy.
    ops->UpdateSceneBounds();
    // The press changes the zoom settings; the release puts them back.
    saved = ops->GetApplicationParameters();
    ApplicationParameters& live = ops->GetApplicationParameters();
    live.zoomThroughPixels = 200;
    live.zoomThroughStart = 200;
    live.zoomThrough = true;
    live.invertZoom = false;
    CameraParameters c;
    ops->QueryCameraParameters(c);
    const int w = menu->GetViewWidth(), h = menu->GetViewHeight();
    Vector3 origin, direction, target;
    ComputeScreenRay(x, y, w, h, c, origin, direction);
    hit = r && r->QueryMouseRaySceneIntersection(x, y, origin, direction, target);
    if (!hit)
        return;
    c.pivot = target;
    const bool ortho = c.projection == 1;
    // Slides the camera along its view direction until the centre is as deep as the target,
    // keeping the distance from eye to centre. With the eye at 0, the centre at 10 and the target
    // at depth 30, the centre goes to 30 and the eye to 20.
    if (ortho) {
        const Vector3 n = (c.center - c.eye).Normalized();
        const double k = (c.center - c.eye).Length();
        c.center = c.eye + n * (target - c.eye).Dot(n);
        c.eye = c.center - n * k;
    }
    PivotBall* ball = wheel ? wheel->GetPivotBall() : nullptr;
    if (ball)
        ball->SetPosition(target);
    // How far the zoom may back up: to geometry behind the camera, else past the scene.
    const Vector3 n = (c.center - c.eye).Normalized();
    Vector3 behind;
    double limit;
    // r cannot be null here, since hit is true only when it was present. The reversed pick ray
    // looks for geometry behind, and its distance is measured along the view axis, not along the
    // ray.
    if (!ortho && r->QueryRaySceneIntersection(origin, -direction, behind)) {
        limit = (behind - c.eye).Dot(-n);
    } else {
        const double radius = 2.0 * saved.sceneRadius;
        if (ortho) {
            limit = radius;
        } else {
            const double toRad = M_PI / 180.0;
            limit = 0.0;
            // The narrowest angle needs the most distance to fit the scene, so the largest result
            // wins. For a scene radius of 50, radius is 100: 45 degrees gives 100, 30 degrees
            // gives about 173, and 173 is kept.
            for (double angle : {c.leftAngle, c.rightAngle, c.topAngle, c.bottomAngle})
                limit = std::max(limit, radius / std::tan(angle * toRad));
        }
        // Takes off the distance the eye already has from the scene centre. From 173 with the
        // centre 60 ahead, 113 remains; with the centre 200 ahead the limit is 0 and not negative.
        limit = std::max(limit - (saved.sceneCenter - c.eye).Dot(n), 0.0);
    }
    live.zoomMaxDistance = limit;
    ops->ApplyCameraParameters(c);
    if (ball) {
        ball->SetVisible(true);
        ball->UpdateSize(c);
    }
    ops->BeginOperation(kZoomOperation, x, h - 1 - y);
    if (RewindShot* history = HistoryOf(wheel))
        history->BeginCapture(ops->GetCurrentCamera());
}

void ForwardRegionListener::MouseMove(int x, int y) {
    RegionListener::MouseMove(x, y);
    CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr;
    // After a miss no zoom operation was begun, so there is nothing to feed.
    if (hit && ops)
        ops->SetOperationPosition(x, menu->GetViewHeight() - y - 1, kZoomOperation);
}

void ForwardRegionListener::ButtonUp(int x, int y) {
    const bool wasDragged = dragged;
    RegionListener::ButtonUp(x, y);
    CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr;
    // Done before the test of hit, because ButtonDown changes the settings even when the press
    // misses the model.
    if (ops)
        ops->GetApplicationParameters() = saved;
    ShowMenu(true);
    PivotBall* ball = wheel ? wheel->GetPivotBall() : nullptr;
    if (ball)
        ball->SetVisible(false);
    if (!hit || !ops)
        return;
    ops->EndOperation(kZoomOperation);
    if (wasDragged) {
        shotPending = false;
        if (RewindShot* history = HistoryOf(wheel))
            history->EndCapture(ops->GetCurrentCamera());
        return;
    }
    // A click: a third of the way to the point in half a second.
    ZoomShotParameters p;
    p.direction = 0;
    p.targetCameraPosition = 0;
    p.duration = 0.5;
    p.fraction = 1.0 / 3.0;
    ops->StartZoomShot(p);
    // The capture stays open and the menu hidden until Render sees the shot end, so the history
    // records the view after the shot and not the one at the click.
    shotPending = true;
    if (ball)
        ball->SetVisible(true);
    ShowMenu(false);
}

// Besides drawing, this is where the end of a click's shot is noticed. That step comes before the
// renderer test, so the menu and the capture are completed even when there is nothing to draw
// with.
void ForwardRegionListener::Render() {
    CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr;
    Renderer* r = menu ? menu->GetRenderer() : nullptr;
    if (!ops)
        return;
    if (!pressed && shotPending) {
        shotPending = ops->IsShotActive();
        if (!shotPending) {
            if (PivotBall* ball = wheel ? wheel->GetPivotBall() : nullptr)
                ball->SetVisible(false);
            ShowMenu(true);
            if (RewindShot* history = HistoryOf(wheel))
                history->EndCapture(ops->GetCurrentCamera());
        }
    }
    if ((!pressed && !shotPending) || !r)
        return;
    if (hit) {
        if (!r->BeginRender(ViewBox(*menu), ops->GetCurrentCamera(), Renderer::RenderModeScreen))
            return;
        DrawIcon(*r, kForward, Vector2(pressX, pressY - 22), 128, 256, 0.8);
        double g = 0.0;
        if (auto* zoom = dynamic_cast<ZoomOperation*>(ops->GetOperation(kZoomOperation)))
            g = zoom->GetProgress();
        // A running shot replaces the drag's progress and moves the handle over only the first
        // half of its track.
        if (Shot* shot = ops->GetShot())
            g = 0.5 * shot->Progress();
        // The handle shrinks as it advances: 70 pixels at g = 0, 44 at 0.5 and 18 at 1. The floor
        // of 10 keeps the size positive if g goes well past 1.
        const double side = std::max(10.0, (1.0 - g) * 70.0 + g * 18.0);
        // Moves from 72 pixels before the press point at g = 0 to 6 before it at g = 1.
        DrawIcon(*r, kForwardHandle, Vector2(pressX, pressY - 72 + 66 * g), side, side, 1.0);
        r->EndRender();
        return;
    }
    if (!pressed)
        return;
    // Reached when the press missed the model: the cursor and the hint take the place of the zoom
    // track.
    r->SetCursor(kInvalidArea);
    if (!r->BeginRender(ViewBox(*menu), ops->GetCurrentCamera(), Renderer::RenderModeScreen))
        return;
    if (targetHint) {
        targetHint->SetPosition(Vector2(menu->GetViewWidth() / 2.0, targetHint->Height()));
        r->Render(targetHint);
    }
    r->EndRender();
}

} // namespace Orbitra
