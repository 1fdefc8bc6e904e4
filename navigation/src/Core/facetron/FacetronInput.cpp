// The cube's pointer input: presses, drags that orbit the view, clicks that turn it to a part or
// home, the lock of the scene bounds and the context menus.

#include <cmath>
#include <cstdlib>
#include <set>

#include "FacetronPrivate.h"
#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/animation/ViewAlignShots.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/facetron/FacetronObserver.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/operations/OrbitOperation.h"
#include "svnavui/Core/runtime/Renderer.h"

namespace Orbitra {

using namespace cubegeometry;

// Turns the hover state left by the last picking pass into the code that observers get when a drag
// starts or a click lands. Parts keep their index, a face with a tab adds 26, buttons 0 to 4 add
// 32, the elements 26 to 29 add 11, and the higher elements share 41. Face 3 with its tab gives
// 29, button 2 gives 34 and element 27 gives 38. A part wins over a button, and a button wins over
// a compass element. Button 5 has no code of its own.
int Facetron::EventCode() const {
    if (m_hovered >= 0 && m_hovered < kPartCount) {
        if (m_hovered < 6 && m_faceTabs[m_hovered])
            return 26 + m_hovered;
        return m_hovered;
    }
    if (m_parameters.showButtons && m_hoveredButton >= 0 && m_hoveredButton <= 4)
        return 32 + m_hoveredButton;
    if (m_hovered >= 26 && m_hovered <= 29)
        return m_hovered + 11;
    if (m_hovered >= 30 && m_hovered < kElementCount)
        return 41;
    return -1;
}

void Facetron::BeginRewindCapture() {
    if (m_operations && m_history) {
        CameraParameters camera;
        m_operations->QueryCameraParameters(camera);
        m_history->BeginCapture(camera);
    }
}

void Facetron::EndRewindCapture() {
    if (m_operations && m_history) {
        CameraParameters camera;
        m_operations->QueryCameraParameters(camera);
        m_history->EndCapture(camera);
    }
}

// Accepts a press on an element or a button and records where it began; whether it becomes a drag
// or a click is settled later by MouseMove and LeftButtonUp. While m_pressed is set,
// UpdateProximity leaves m_hovered alone, so the whole gesture stays bound to the element pressed
// here. A press during a running shot is refused.
bool Facetron::LeftButtonDown(int x, int y) {
    const FacetronParameters& p = m_parameters;
    if (!m_operations || !p.visible || p.inactive || IsShotRunning())
        return false;
    const bool element = m_hovered >= 0 && m_hovered < kElementCount;
    if (!element && m_hoveredButton < 0)
        return false;
    m_pressX = m_lastX = x;
    m_pressY = m_lastY = y;
    m_dragging = false;
    m_pressed = true;
    m_pressedButton = m_hoveredButton;
    m_compassMotionX = m_compassMotionY = 0.0;
    // The signs are worked out once per press, so the direction of a compass drag cannot flip
    // halfway as the camera turns.
    if (m_hovered >= 26 && m_hovered < kElementCount)
        ComputeCompassSigns();
    // LeftButtonUp consumes this flag to report whether the press belonged to the cube.
    m_pressPending = true;
    return true;
}

// Decides which pointer directions count as positive in a compass drag. It finds the camera's
// heading about the local up axis, subtracts it from the pressed element's angle on the compass,
// and picks the signs from the quadrant. MouseMove applies them to its motion totals.
void Facetron::ComputeCompassSigns() {
    const ApplicationParameters& a = m_operations->GetApplicationParameters();
    const Vector3 F = a.localFront.Normalized();
    const Vector3 U = a.localUp.Normalized();
    const Vector3 R = F.Cross(U).Normalized();
    CameraParameters camera;
    m_operations->QueryCameraParameters(camera);
    const Vector3 d = (camera.center - camera.eye).Normalized();
    const Vector3 c = camera.up.Normalized();
    const Vector3 r = d.Cross(c).Normalized();
    const double e = d.Dot(U);
    const Vector3 side = R.Cross(U);
    auto horizontal = [&](const Vector3& v, double& x, double& z) {
        Vector3 flat(v.Dot(R), 0.0, v.Dot(side));
        flat.Normalize();
        x = flat.x;
        z = flat.z;
    };
    // The heading normally comes from the camera's right vector. That fails when the view runs
    // along the up axis, where the camera's up vector is compared with front and right directly,
    // and when the right vector itself is parallel to up, where its horizontal projection vanishes
    // and the camera's up vector is projected instead.
    const bool vertical = 1.0 - std::fabs(e) < kEpsilon;
    double heading;
    if (vertical) {
        heading = CubeAcosDegrees(c.Dot(F));
        // The arccosine covers just 0 to 180 degrees, so the component along R selects the other
        // half turn. A camera up pointing along minus R gives 90, corrected to 270.
        if (c.Dot(R) < 0.0)
            heading = 360.0 - heading;
    } else if (1.0 - std::fabs(r.Dot(U)) < kEpsilon) {
        double x, z;
        horizontal(c, x, z);
        heading = CubeAcosDegrees(-z);
        if (x < 0.0)
            heading = 360.0 - heading;
    } else {
        double x, z;
        horizontal(r, x, z);
        heading = CubeAcosDegrees(x);
        if (z < 0.0)
            heading = 360.0 - heading;
    }
    const Vector3 v = ElementVector(m_hovered).Normalized();
    double m = CubeAcosDegrees(-v.z);
    if (v.x < 0.0)
        m = 360.0 - m;
    m += m_parameters.compassAngle;
    if (m > 360.0)
        m -= 360.0;
    // Brings the difference into the range from 0 up to 360 before the quadrant tests. An element
    // at 10 with a heading of 350 gives -340, then 20, so both signs start out true.
    double angle = m - heading;
    while (angle < 0.0)
        angle += 360.0;
    m_compassSignX = angle < 90.0 || angle > 270.0;
    m_compassSignY = angle > 0.0 && angle < 180.0;
    // An upside-down camera reverses both directions. The vertical view is left out because there
    // the camera's up is almost perpendicular to U, and the sign of that dot product would be
    // noise.
    if (!vertical && c.Dot(U) < 0.0) {
        m_compassSignX = !m_compassSignX;
        m_compassSignY = !m_compassSignY;
    }
    if (e > 0.0)
        m_compassSignY = !m_compassSignY;
}

// Feeds the pointer to the running operation and, once a press has travelled far enough, turns it
// into an orbit drag. The result tells whether a drag is in progress.
bool Facetron::MouseMove(int x, int y) {
    const FacetronParameters& p = m_parameters;
    if (!m_operations || !p.visible || p.inactive)
        return false;
    const bool compassElement = m_hovered >= 26 && m_hovered < kElementCount;
    ApplicationParameters& a = m_operations->GetApplicationParameters();
    if (m_dragging && compassElement) {
        // The totals are kept whole and truncated just when the position is built, so small steps
        // are not lost to rounding.
        m_compassMotionX += m_compassSignX ? (m_lastX - x) : (x - m_lastX);
        m_compassMotionY += m_compassSignY ? (y - m_lastY) : (m_lastY - y);
        a.orbitUseCustomFrame = true;
        a.orbitFrameUp = m_operations->GetUpVector();
        a.orbitFrameFront = m_operations->GetFrontVector();
        // A compass drag folds both motions into one horizontal position and holds the row of the
        // press, so the orbit gets no vertical movement. With a press at x 100 and totals of 30
        // and 10, the position is 120.
        m_operations->SetOperationPosition(m_pressX +
                                               int((m_compassMotionX + m_compassMotionY) / 2.0),
                                           m_height - m_pressY - 1, 1);
        m_lastX = x;
        m_lastY = y;
    } else {
        // Window rows count from the top and operation rows from the bottom: in a window 600 high,
        // row 0 becomes 599.
        m_operations->SetOperationPosition(x, m_height - y - 1, 1);
    }
    if (!m_pressed)
        return m_dragging;
    // Both distances must stay within the threshold for the press to remain a click. With a
    // threshold of 3, a move of 3 is still a click and a move of 4 on either axis can start a
    // drag.
    if (std::abs(x - m_pressX) <= p.dragThreshold && std::abs(y - m_pressY) <= p.dragThreshold)
        return m_dragging;
    const bool part = m_hovered >= 0 && m_hovered < kPartCount;
    if (m_dragging || !(part || compassElement) || !p.dragEnabled)
        return m_dragging;

    m_dragging = true;
    m_operations->CenterPivotInView();
    const int code = EventCode();
    {
        // The loop runs over a copy, so an observer may add or remove observers in its callback
        // without invalidating the iteration.
        const std::set<FacetronObserver*> observers = m_observers;
        for (FacetronObserver* observer : observers)
            observer->OnDragStarted(code);
    }
    // The orbit settings are shared with the application, so they are saved before being
    // overridden and LeftButtonUp puts them back. m_dragging is already set, which keeps this
    // block from running twice in a drag and saving the overridden values.
    m_savedOrbitFactor = a.orbitFactor;
    a.orbitFactor = p.dragOrbitSpeed;
    m_savedKeepUpright = a.keepSceneUpright;
    m_savedUprightConstraint = a.uprightConstraint;
    if (compassElement) {
        a.keepSceneUpright = true;
        a.uprightConstraint = false;
    } else {
        a.keepSceneUpright = a.uprightConstraint = p.preserveSceneUp;
    }
    // Other operations and any shot are ended first so that nothing else moves the camera while
    // the orbit runs.
    m_operations->EndOperation(CameraOperations::kAllOperations);
    m_operations->EndShot();

    int row = y;
    if (compassElement) {
        row = m_pressY;
    } else {
        a.orbitSnapToViews = p.dragSnap;
        a.orbitUseCustomFrame = true;
        a.orbitFrameUp = a.worldUp;
        a.orbitFrameFront = a.worldFront;
    }
    m_operations->BeginOperation(1, x, m_height - row - 1);
    // The orbit may choose a start camera that differs from the current one. Applying it makes the
    // view agree with the state from which the orbit computes its motion.
    if (auto* orbit = dynamic_cast<OrbitOperation*>(m_operations->GetOperation(1))) {
        const CameraParameters& started = orbit->StartCamera();
        if (!m_operations->IsSameCamera(&started, &m_operations->GetCurrentCamera()))
            m_operations->ApplyCameraParameters(started);
    }
    // Captured after the start camera is applied, so the history begins at the view the drag
    // really starts from.
    BeginRewindCapture();
    return true;
}

// Finishes the gesture as a drag or as a click. A drag is wound up even if a shot is active, since
// otherwise the overridden orbit settings would stay in force; a click during a shot is dropped.
// The press state is cleared in either case.
bool Facetron::LeftButtonUp(int, int) {
    const bool result = m_pressPending;
    m_pressPending = false;
    if (m_operations && m_parameters.visible && m_pressed && (!IsShotRunning() || m_dragging)) {
        if (m_dragging) {
            {
                const std::set<FacetronObserver*> observers = m_observers;
                for (FacetronObserver* observer : observers)
                    observer->OnDragEnded();
            }
            ApplicationParameters& a = m_operations->GetApplicationParameters();
            a.orbitFactor = m_savedOrbitFactor;
            a.keepSceneUpright = m_savedKeepUpright;
            a.uprightConstraint = m_savedUprightConstraint;
            // The custom frame and the snapping are switched off rather than restored, as no
            // earlier value was saved for them.
            a.orbitUseCustomFrame = false;
            a.orbitSnapToViews = false;
            m_operations->EndOperation(1);
            m_operations->EndShot();
            EndRewindCapture();
        } else {
            // The code is read before Click, which may open a menu and clear the hover state.
            const int code = EventCode();
            if (code != -1)
                NotifyClicked(code);
            Click();
        }
    }
    m_pressed = false;
    m_dragging = false;
    return result;
}

void Facetron::NotifyClicked(int code) {
    const std::set<FacetronObserver*> observers = m_observers;
    for (FacetronObserver* observer : observers)
        observer->OnRegionClicked(code);
}

// Carries out the click on whatever is hovered. Parts and the elements 26 to 29 start an align
// shot, button 2 goes home, and the other handled buttons act at once. The result is true when a
// shot was started. The remaining compass elements fall through to the button tests.
bool Facetron::Click() {
    const FacetronParameters& p = m_parameters;
    const ApplicationParameters& a = m_operations->GetApplicationParameters();
    ViewAlignShotParameters request{};
    request.duration = p.transitionDuration;
    request.fitScene = p.zoomToFitScene || a.lockSceneBounds;
    request.keepUp = p.useKeepUpAlternative ? p.keepUpAlternative : p.preserveSceneUp;
    request.rollAngle = 0.0;
    request.spinAngle = 0.0;
    const int element = m_hovered;
    if (element >= 0 && element < kPartCount) {
        const Vector3 v = ElementVector(element);
        // The signs of the part's vector choose the axes to combine, and a zero component sets
        // neither flag. A part at (1, 1, 0) asks for front plus up.
        request.addFront = v.x > 0;
        request.subtractFront = v.x < 0;
        request.addUp = v.y > 0;
        request.subtractUp = v.y < 0;
        request.addRight = v.z > 0;
        request.subtractRight = v.z < 0;
    } else if (element >= 26 && element <= 29) {
        request.keepUp = true;
        request.useExplicitFrame = true;
        // The letter read in the local frame, expressed on the cube's axes.
        Vector3 direction = ElementVector(element);
        if (!a.useWorldFrame) {
            const Vector3 cross = a.localFront.Cross(a.localUp);
            const Vector3 world = a.localFront.Normalized() * direction.x +
                                  cross.Cross(a.localFront).Normalized() * direction.y +
                                  cross.Normalized() * direction.z;
            direction = WorldToCube(world);
        }
        request.explicitDirection = direction.Normalized();
        request.explicitUp = m_operations->GetUpVector();
        request.explicitFront = m_operations->GetFrontVector();
        // The same quarter turn plus compass angle that CompassToCube applies, so the shot agrees
        // with where the letters are placed.
        request.spinAngle = p.compassAngle + 90.0;
    } else {
        if (p.showButtons) {
            if (m_hoveredButton == 2)
                return GoHome();
            if (m_hoveredButton == 3) {
                // Button 3 has a box just while the bounds are locked, so a click on it unlocks.
                // The update that follows then finds the box gone and drops the hover.
                ToggleLock();
                UpdateProximity(true);
                return false;
            }
            if (m_hoveredButton == 4) {
                ShowContextMenu();
                UpdateProximity(true);
                return false;
            }
        }
        if (p.drawUCSMenu && m_hoveredButton == 5) {
            ShowCoordinateSystemMenu();
            UpdateProximity(true);
        }
        return false;
    }
    m_operations->StartViewAlignShot(request);
    m_operations->SetShotObserver(m_shotObserver);
    BeginRewindCapture();
    // UpdateProximity leaves the highlight alone during a shot, so the clicked element stays lit
    // until the shot ends.
    m_highlighted = element;
    return true;
}

// Locking copies the override bounds into the scene and needs such an override; without one the
// lock stays off. Unlocking takes the recalculated override if there is one, and the selection
// bounds otherwise. The flag changes after the bounds are in place.
void Facetron::ToggleLock() {
    ApplicationParameters& a = m_operations->GetApplicationParameters();
    const bool turnOn = !a.lockSceneBounds;
    m_operations->RecalculateSelectionBounds();
    if (turnOn) {
        if (!m_operations->HasBoundsOverride())
            return;
        m_operations->SetSceneSphere(a.overrideRadius, a.overrideCenter);
        m_operations->SetSceneBox(a.overrideBox, a.overrideCenter);
        a.lockSceneBounds = true;
        return;
    }
    if (!m_parameters.orientToUCS) {
        m_operations->ResetSelectionSphere();
        m_operations->ResetSelectionBox();
    }
    if (m_operations->HasBoundsOverride()) {
        m_operations->RecalculateSelectionBounds();
        m_operations->SetSceneSphere(a.overrideRadius, a.overrideCenter);
        m_operations->SetSceneBox(a.overrideBox, a.overrideCenter);
    } else {
        m_operations->UseSelectionSphereAsScene();
        m_operations->UseSelectionBoxAsScene();
    }
    a.lockSceneBounds = false;
}

bool Facetron::GoHome() {
    if (!m_operations || !m_parameters.visible)
        return false;
    TransitionShotParameters request{};
    request.camera = m_operations->GetHomeCamera();
    request.completeFraction = 1.0;
    request.duration = m_parameters.transitionDuration;
    m_operations->StartTransitionShot(request);
    m_operations->SetShotObserver(m_shotObserver);
    BeginRewindCapture();
    return true;
}

bool Facetron::RightButtonDown() {
    const bool overElement = m_hovered >= 0 && m_hovered < kElementCount;
    const bool overButton = m_parameters.showButtons && m_hoveredButton >= 0;
    if (m_dragging || overElement || overButton) {
        m_rightPressed = true;
        return true;
    }
    return m_rightPressed;
}

// Opens the menu according to what is under the pointer at release, then reports whether the
// matching press was taken.
bool Facetron::RightButtonUp() {
    const bool overElement = m_hovered >= 0 && m_hovered < kElementCount;
    const bool overButton = m_parameters.showButtons && m_hoveredButton >= 0;
    if (m_dragging || overElement || overButton)
        ShowContextMenu();
    const bool result = m_rightPressed;
    m_rightPressed = false;
    return result;
}

bool Facetron::ShowContextMenu() {
    if (!m_operations || IsShotRunning() || m_parameters.inactive)
        return false;
    const bool overElement = m_hovered >= 0 && m_hovered < kElementCount;
    if (!overElement && m_hoveredButton < 0)
        return false;
    // A left press held on another button blocks the menu. Button 4 is exempt because Click calls
    // this method while m_pressed is still set.
    if (m_pressed && m_pressedButton >= 0 && m_pressedButton != 4)
        return false;
    m_hovered = m_highlighted = -1;
    m_hoveredButton = -1;
    // The flag spans the call that opens the menu, and UpdateProximity picks nothing while it is
    // set, so the cleared hover does not come back beneath the menu.
    m_menuOpen = true;
    if (m_renderer)
        m_renderer->OpenMenu(4);
    m_menuOpen = false;
    return true;
}

void Facetron::ShowCoordinateSystemMenu() {
    if (!m_parameters.showButtons || m_hoveredButton != 5 || !m_operations || IsShotRunning() ||
        m_parameters.inactive || !m_renderer || !m_label)
        return;
    Box2 box;
    if (!ButtonBox(5, box))
        return;
    m_hovered = m_highlighted = -1;
    m_hoveredButton = m_rawHoveredButton = -1;
    m_menuOpen = true;
    // The box is measured from the bottom of the window and the menu position from the top. A
    // centre at 540 in a window 600 high becomes 60.
    m_renderer->OpenUCSMenu(int(box.center.x), int(m_height - box.center.y));
    m_menuOpen = false;
}

} // namespace Orbitra
