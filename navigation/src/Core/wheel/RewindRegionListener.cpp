/*
 * Lets the user go back through the camera history, either by scrubbing along a timeline or by
 * clicking to step back once. A press hides the menu and starts showTimer; moving far enough opens
 * the timeline at once, and further moves apply the blended camera under the cursor. A release
 * while browsing closes the timeline, while any other release steps back, animates to that view
 * and leaves the strip up until hideTimer is done. Whether the history is browsing and whether
 * hideTimer runs together decide what each handler does.
 */
#include "svnavui/Core/wheel/RewindRegionListener.h"

#include <cstdlib>

#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/animation/ViewAlignShots.h"
#include "svnavui/Core/math/Box2.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/wheel/Gyrodial.h"
#include "svnavui/Core/wheel/TrackMenu.h"

namespace Orbitra {

namespace {
constexpr int kCursorLabel = 53;
constexpr int kEmptyMessage = 34; // "There is no movement to rewind"
constexpr TextureID kTextures[] = {89, 90, 91, 92, 100};
} // namespace

RewindRegionListener::RewindRegionListener(TrackMenu* owner, Gyrodial* gyrodial)
    : RegionListener(owner), wheel(gyrodial), showTimer(new ShowTimelineTimer(this)),
      hideTimer(new HideTimelineTimer(this)) {}

RewindRegionListener::~RewindRegionListener() {
    // Both timers were given a pointer to this listener, so neither may still be running once it
    // is gone.
    showTimer->Stop();
    hideTimer->Stop();
}

void RewindRegionListener::SetActive(bool active) {
    Renderer* r = menu ? menu->GetRenderer() : nullptr;
    if (!r)
        return;
    for (TextureID t : kTextures)
        r->SetTextureReference(t, active);
    cursorLabel = r->SetStringIconReference(kCursorLabel, active);
    emptyMessage = r->SetStringIconReference(kEmptyMessage, active);
}

void RewindRegionListener::ButtonDown(int x, int y) {
    RegionListener::ButtonDown(x, y);
    if (menu)
        menu->SetShown(false);
    showTimer->Start(0.25, false);
}

void RewindRegionListener::MouseMove(int x, int y) {
    RegionListener::MouseMove(x, y);
    RewindShot* history = wheel ? wheel->RewindHistory() : nullptr;
    CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr;
    if (!history || !ops)
        return;
    // Either axis is enough: from a press at x = 100, 103 does not open the timeline but 104 does.
    // Smaller moves still set dragged in the base class, yet a release after them counts as a
    // click as long as the timeline is closed.
    if (pressed && !history->IsBrowsing() &&
        (std::abs(x - pressX) > 3 || std::abs(y - pressY) > 3)) {
        showTimer->Stop();
        ShowTimeline();
    }
    // While hideTimer runs, the strip is only there to show the step a click made. Browsing then
    // would overwrite the camera that the transition shot is moving.
    if (history->IsBrowsing() && !hideTimer->IsRunning()) {
        history->Browse(Vector2(x, y));
        CameraParameters c;
        ops->QueryCameraParameters(c);
        history->GetBlendedCamera(c);
        ops->ApplyCameraParameters(c);
        ops->RequestApplicationUpdate();
    }
}

// Does nothing if the timeline is already open, so a second call cannot restart the browse. It
// opens at the press point rather than the current position, so the scrub starts where the button
// went down.
void RewindRegionListener::ShowTimeline() {
    RewindShot* history = wheel ? wheel->RewindHistory() : nullptr;
    CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr;
    if (!history || !ops || history->IsBrowsing())
        return;
    history->CreateThumbnails();
    history->BeginBrowse(Vector2(pressX, pressY), ops->GetCurrentCamera());
    ops->RequestApplicationUpdate();
}

// Closes the strip at the last known mouse position. If ButtonUp has closed it already, the
// browsing test makes this a no-op.
void RewindRegionListener::HideTimeline() {
    RewindShot* history = wheel ? wheel->RewindHistory() : nullptr;
    if (!history || !history->IsBrowsing())
        return;
    history->EndBrowse(Vector2(positionX, positionY));
    if (menu)
        menu->SetShown(true);
    if (CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr)
        ops->RequestApplicationUpdate();
}

void RewindRegionListener::ButtonUp(int x, int y) {
    const bool wasDragged = dragged;
    RegionListener::ButtonUp(x, y);
    // Stopped before any early return, so that a quick click does not open the timeline late.
    showTimer->Stop();
    RewindShot* history = wheel ? wheel->RewindHistory() : nullptr;
    CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr;
    if (!history || !ops)
        return;
    if (history->IsBrowsing()) {
        // Also a click while the strip of the previous click is still up: it only closes it.
        const Vector2 bracket = history->GetBracketPosition();
        // The bracket position was read first, while the browse that it belongs to was still open.
        history->EndBrowse(Vector2(x, y));
        hideTimer->Stop();
        // After a scrub the cursor and the menu jump to the bracket, so the next press starts from
        // there. A press held without moving leaves both in place.
        if (wasDragged) {
            if (Renderer* r = menu->GetRenderer())
                r->SetCursorPosition(static_cast<int>(bracket.x), static_cast<int>(bracket.y));
            menu->MoveTo(static_cast<int>(bracket.x), static_cast<int>(bracket.y));
        }
        menu->SetShown(true);
        ops->RequestApplicationUpdate();
        return;
    }
    CameraParameters target;
    // With no earlier view to go to, no shot starts, but the strip below is still requested and
    // hideTimer still runs, which lets Render show the message for an empty history after the
    // release.
    if (history->StepBack() && history->GetCurrentCamera(target)) {
        TransitionShotParameters p;
        p.camera = target;
        p.completeFraction = 1.0;
        p.duration = 0.5;
        ops->StartTransitionShot(p);
    }
    ShowTimeline();
    hideTimer->Start(0.5, false);
}

// Draws while the button is down or hideTimer runs. A history that has entries but is not being
// browsed draws nothing, which covers the short time between the press and the timeline opening.
void RewindRegionListener::Render() {
    RewindShot* history = wheel ? wheel->RewindHistory() : nullptr;
    CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr;
    Renderer* r = menu ? menu->GetRenderer() : nullptr;
    if ((!pressed && !hideTimer->IsRunning()) || !history || !ops)
        return;
    if (history->IsBrowsing())
        history->Draw(ops->GetCurrentCamera());
    else if (!history->IsEmpty())
        return;
    if (!r)
        return;
    const double w = menu->GetViewWidth(), h = menu->GetViewHeight();
    if (!r->BeginRender(Box2(Vector2(w / 2, h / 2), Vector2(w / 2, h / 2)), ops->GetCurrentCamera(),
                        Renderer::RenderModeScreen))
        return;
    const bool hud = wheel && wheel->Parameters().showHUDMessages;
    const bool cursorText = (wheel && wheel->Parameters().showToolCursorText) ||
                            (wheel && Gyrodial::IsBasicWheelIndex(wheel->CurrentWheelIndex()));
    if (history->IsEmpty() && hud) {
        if (emptyMessage) {
            emptyMessage->SetPosition(Vector2(w / 2, emptyMessage->Height()));
            r->Render(emptyMessage);
        }
    } else if (!hideTimer->IsRunning() && cursorText && cursorLabel) {
        Vector2 at = history->GetBracketPosition();
        // Keeps the label 76 pixels from the bracket and switches sides near the edge: y = 200
        // gives 124, while y = 50 gives 126 instead of -26.
        at.y += at.y < 76.0 ? 76.0 : -76.0;
        cursorLabel->SetPosition(at);
        r->Render(cursorLabel);
    }
    r->EndRender();
}

} // namespace Orbitra
