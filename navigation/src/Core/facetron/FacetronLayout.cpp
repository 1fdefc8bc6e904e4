// The cube's layout: its corner, size and viewport, the frames between world, compass and cube
// space, its camera, and the boxes of its buttons and label.

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/facetron/FacetronObserver.h"
#include "svnavui/Core/math/Quaternion.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Icons.h"

namespace Orbitra {

// Derives the anchor corner, the growth directions and the pixel size on which the viewport, the
// button boxes and the fade are built. A sign of -1 means the cube extends left or down from its
// anchor. UpdateFade calls this on its way, so the work must stay cheap when nothing has changed.
void Facetron::ComputeLayout() {
    const FacetronParameters& p = m_parameters;
    switch (p.screenLocation) {
    case 0:
        m_anchorX = m_width, m_anchorY = m_height, m_signX = -1, m_signY = -1;
        break;
    case 1:
        m_anchorX = m_width, m_anchorY = 0, m_signX = -1, m_signY = 1;
        break;
    case 2:
        m_anchorX = 0, m_anchorY = m_height, m_signX = 1, m_signY = -1;
        break;
    default:
        m_anchorX = 0, m_anchorY = 0, m_signX = 1, m_signY = 1;
        break;
    }
    if (p.screenLocation != m_reportedLocation) {
        // Recorded before the callbacks, so an observer that triggers another layout does not set
        // off the same notification again.
        m_reportedLocation = p.screenLocation;
        const std::set<FacetronObserver*> observers = m_observers;
        for (FacetronObserver* observer : observers)
            observer->OnScreenLocationChanged(p.screenLocation);
    }
    switch (p.size) {
    case 1:
        m_size = p.tinySize;
        break;
    case 2:
        m_size = p.smallSize;
        break;
    case 3:
        m_size = p.mediumSize;
        break;
    case 4:
        m_size = p.largeSize;
        break;
    default: {
        // Automatic sizing follows the shorter window side, held between the tiny and medium
        // sizes. A window of 800 by 600 with a fraction of 0.125 gives 75 before the limits. The
        // upper limit is applied last, so it wins if the two ever cross.
        const int automatic = int(std::min(m_width, m_height) * p.autoSizeFraction);
        m_size = std::min(std::max(automatic, int(p.tinySize)), int(p.mediumSize));
        break;
    }
    }
    // Must come after m_size is settled, since the labels depend on it. They are rebuilt when one
    // is missing or when the size or the compass setting has changed.
    if (!p.drawUCSMenu) {
        DestroyLabels();
    } else if (!m_label || !m_labelHighlighted || m_labelSize != m_size ||
               m_labelsWithCompass != p.drawCompass) {
        MakeLabels(false);
    }
}

void Facetron::Resize(int width, int height) {
    m_width = width;
    m_height = height;
    ComputeLayout();
    if (m_parameters.visible && m_operations)
        m_operations->RequestApplicationUpdate();
}

void Facetron::SetCursorPosition(int x, int y) {
    m_cursorX = x;
    m_cursorY = y;
    UpdateProximity(true);
}

// Gives the square drawing area as a centre and half sizes, in pixels from the bottom left.
Box2 Facetron::Viewport() const {
    const FacetronParameters& p = m_parameters;
    const double a = p.drawCompass ? double(int(m_size * p.compassScale)) : double(m_size);
    // The term (sign - 1) * 0.5 is 0 for a left or bottom anchor and -1 for a right or top one,
    // which moves the square back inside the window. With an anchor at 800, a side of 100, a
    // margin of 0.25 and no offset, the left edge is 675 and the centre 725. Truncating keeps the
    // edge on a whole pixel.
    const double cx = std::trunc((p.viewportMarginX * m_signX + (m_signX - 1) * 0.5) * a +
                                 p.offsetX + m_anchorX) +
                      a / 2.0;
    const double cy = std::trunc((p.viewportMarginY * m_signY + (m_signY - 1) * 0.5) * a +
                                 p.offsetY + m_anchorY) +
                      a / 2.0;
    return Box2(Vector2(cx, cy), Vector2(a / 2.0, a / 2.0));
}

// Builds the cube's axes from the application's world front and up. Up is recomputed from the
// cross product, so the axes are perpendicular even if the given pair is not; the two must not be
// parallel, or the cross product vanishes.
Facetron::Frame Facetron::CubeFrame() const {
    Frame f;
    if (!m_operations) {
        f.front = Vector3(1, 0, 0);
        f.up = Vector3(0, 1, 0);
        f.side = Vector3(0, 0, 1);
        return f;
    }
    const ApplicationParameters& a = m_operations->GetApplicationParameters();
    const Vector3 cross = a.worldFront.Cross(a.worldUp);
    f.front = a.worldFront.Normalized();
    f.side = cross.Normalized();
    f.up = cross.Cross(a.worldFront).Normalized();
    return f;
}

Vector3 Facetron::WorldToCube(const Vector3& v) const {
    const Frame f = CubeFrame();
    return Vector3(v.Dot(f.front), v.Dot(f.up), v.Dot(f.side));
}

// Turns a compass vector about the vertical axis, then reads it in the local frame and expresses
// the result on the cube's axes. When the world frame is in use the turned vector is already on
// those axes.
Vector3 Facetron::CompassToCube(const Vector3& v) const {
    const double angle = (m_parameters.compassAngle + 90.0) * kDegreesToRadians;
    const Vector3 turned = Quaternion(Vector3(0, 1, 0), angle).Rotate(v);
    if (!m_operations || m_operations->GetApplicationParameters().useWorldFrame)
        return turned;
    const ApplicationParameters& a = m_operations->GetApplicationParameters();
    const Vector3 cross = a.localFront.Cross(a.localUp);
    const Vector3 front = a.localFront.Normalized();
    const Vector3 side = cross.Normalized();
    const Vector3 up = cross.Cross(a.localFront).Normalized();
    return WorldToCube(front * turned.x + up * turned.y + side * turned.z);
}

// Without operations it returns false and leaves both outputs untouched.
bool Facetron::ViewInCube(Vector3& direction, Vector3& up) const {
    if (!m_operations)
        return false;
    CameraParameters camera;
    m_operations->QueryCameraParameters(camera);
    direction = WorldToCube((camera.center - camera.eye).Normalized()).Normalized();
    up = WorldToCube(camera.up.Normalized()).Normalized();
    return true;
}

// Makes a camera that looks at the cube's centre from the same direction as the scene camera, at a
// fixed distance, so panning and zooming the scene do not affect the cube.
CameraParameters Facetron::CubeCamera(const CameraParameters& camera) const {
    const Vector3 d = WorldToCube((camera.center - camera.eye).Normalized()).Normalized();
    const Vector3 up = WorldToCube(camera.up.Normalized()).Normalized();
    double distance = m_parameters.viewDistance;
    // Viewport grows by the same factor when the compass is drawn. Moving the camera back in step
    // keeps the cube at about the same pixel size and leaves the extra room to the compass.
    if (m_parameters.drawCompass)
        distance *= m_parameters.compassScale;
    CameraParameters c;
    c.center = Vector3();
    c.eye = d * -distance;
    c.up = up;
    c.pivot = c.center;
    c.leftAngle = c.rightAngle = c.topAngle = c.bottomAngle = m_parameters.viewHalfAngle;
    c.orthoWidth = c.orthoHeight = 0.0;
    c.projection = 0;
    return c;
}

void Facetron::UpdateCurrentRegion(const Vector3& direction) {
    int best = -1;
    double bestDot = -2.0;
    for (int i = 0; i < kPartCount; ++i) {
        // Part vectors point outwards and the view direction points inwards, so the part facing
        // the camera is the one whose negated vector matches best. On a tie the lower index stays.
        const double dot = (-ElementVector(i).Normalized()).Dot(direction);
        if (dot > bestDot) {
            bestDot = dot;
            best = i;
        }
    }
    m_currentRegion = best;
    m_currentAlignment = bestDot;
}

Vector2 Facetron::CursorPoint() const {
    return Vector2(m_cursorX, m_height - m_cursorY - 1);
}

bool Facetron::IsShotRunning() const {
    return m_operations && m_operations->IsShotActive();
}

bool Facetron::HighlightingApplies() const {
    return m_parameters.highlightHovered && !m_dragging && !m_parameters.inactive;
}

// Depends on the nearness stored by the last UpdateFade. A drag hides the buttons even when they
// are set to be shown permanently.
bool Facetron::ButtonsShown() const {
    return m_parameters.showButtons && !m_dragging &&
           (m_parameters.alwaysShowButtons || m_near || m_proximity >= 0.0001);
}

// Places a button relative to the anchor, with positions given as fractions of the cube's size. A
// false result means the button is not offered, and the box must then not be used; PickButton
// skips such buttons.
bool Facetron::ButtonBox(int button, Box2& box) const {
    const FacetronParameters& p = m_parameters;
    if (!ButtonsShown())
        return false;
    const bool compass = p.drawCompass;
    const bool locked = m_operations && m_operations->GetApplicationParameters().lockSceneBounds;
    const float* at = nullptr;
    double side = 0.0;
    switch (button) {
    case 2:
        if (!p.showHome)
            return false;
        // While the bounds are locked, the lock button takes the ordinary home place and the home
        // button moves to its own locked position.
        at = compass ? (locked ? p.homePositionCompassLocked : p.homePositionCompass)
                     : (locked ? p.homePositionLocked : p.homePosition);
        side = p.homeSize * m_size;
        break;
    case 3:
        if (!locked)
            return false;
        at = compass ? p.homePositionCompass : p.homePosition;
        side = p.lockSize * m_size;
        break;
    case 4:
        at = compass ? p.menuPositionCompass : p.menuPosition;
        side = p.menuSize * m_size;
        break;
    case 5: {
        if (!p.drawUCSMenu || !m_label)
            return false;
        const float* label = compass ? p.labelPositionCompass : p.labelPosition;
        // In the two bottom corners the label sits a little closer to the anchor. With a size of
        // 100 and a label position of 1.5, its distance is 138.75 instead of 150.
        const double fy = (p.screenLocation == 1 || p.screenLocation == 3) ? 0.925 : 1.0;
        box.center = Vector2(m_anchorX + p.offsetX + label[0] * m_size * m_signX,
                             m_anchorY + p.offsetY + label[1] * fy * m_size * m_signY);
        box.halfSize = m_label->box.halfSize;
        return true;
    }
    default:
        // The rotate arrows are never offered.
        return false;
    }
    box.center = Vector2(m_anchorX + p.offsetX + at[0] * m_size * m_signX,
                         m_anchorY + p.offsetY + at[1] * m_size * m_signY);
    box.halfSize = Vector2(side / 2.0, side / 2.0);
    return true;
}

// Reports the room the cube takes up, including the compass and the label.
void Facetron::GetFootprint(int& width, int& height) const {
    const FacetronParameters& p = m_parameters;
    const bool label = p.drawUCSMenu && m_label;
    width = m_size;
    height = m_size;
    if (p.drawCompass) {
        width = int(m_size * 1.4);
        height = label ? int(m_size * p.labelPositionCompass[1]) : int(m_size * 1.425);
    } else if (label) {
        height = int(m_size * p.labelPosition[1]);
    }
    if (label) {
        // Adds the label's own height, and 14 more when it names a system other than the world
        // one. With a size of 100, no compass and a label position of 1.25, the height is 125,
        // then 157, then 171.
        height += m_size < 48 ? 24 : 32;
        if (!p.orientToUCS && m_ucsName != m_worldSpaceText)
            height += 14;
    }
}

std::wstring Facetron::GetTooltipText() const {
    if (!m_parameters.visible || m_parameters.inactive)
        return m_emptyText;
    // The order settles overlaps: the home and lock buttons win over elements, while the menu
    // button yields to them.
    if (m_hoveredButton == 2)
        return m_homeText;
    if (m_hoveredButton == 3)
        return m_lockText;
    if (m_hovered >= 0 && m_hovered <= 29)
        return m_partText;
    if (m_hovered >= 30 && m_hovered <= 57)
        return m_compassText;
    if (m_hoveredButton == 4)
        return m_menuText;
    return m_emptyText;
}

// Chooses the faces that get a tab. Tabs exist just while the pointer is near or a drag runs, and
// the view must look straight along a face axis.
bool Facetron::FaceTabs(const Vector3& direction, bool tabs[6]) const {
    for (int i = 0; i < 6; ++i)
        tabs[i] = false;
    if (!m_near && !m_dragging)
        return false;
    bool aligned = false;
    for (int f = 0; f < 6; ++f)
        if (std::fabs(1.0 - direction.Dot(ElementVector(f))) <= kEpsilon)
            aligned = true;
    if (!aligned)
        return false;
    for (int f = 0; f < 6; ++f) {
        const Vector3 v = ElementVector(f);
        // The absolute value rules out both the face towards the viewer and the one behind it,
        // which leaves the four seen edge on.
        tabs[f] = std::fabs(std::fabs(direction.Dot(v)) - 1.0) > kEpsilon;
    }
    return true;
}

} // namespace Orbitra
