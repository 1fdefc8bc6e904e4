// What of the cube the pointer is over (parts, tabs, compass and buttons, picked through the
// renderer) and how near the pointer is, which sets the cube's opacity.

#include <algorithm>
#include <cmath>
#include <vector>

#include "FacetronPrivate.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Renderer.h"

namespace Orbitra {

using namespace cubegeometry;

// Finds the element under the pointer through successive picking passes, where the first
// acceptable hit wins. UpdateProximity stores the result as m_hovered, and the tab flags filled in
// on the way are read later by EventCode.
int Facetron::PickElement(const Vector3& direction, const Vector3&) {
    // Cleared before the early exit, so a failed pick leaves no stale tabs for EventCode.
    for (bool& tab : m_faceTabs)
        tab = false;
    if (!m_renderer || !m_operations)
        return -1;
    CameraParameters camera;
    m_operations->QueryCameraParameters(camera);
    const CameraParameters cube = CubeCamera(camera);
    const Box2 viewport = Viewport();
    const Vector2 point = CursorPoint();
    const FacetronParameters& p = m_parameters;

    // 1. The faces with their tabs; a hit on a face that has a tab wins at once.
    int id = PickFaces(direction, point, viewport, cube);
    if (id >= 0 && id < 6 && m_faceTabs[id])
        return id;

    Vector3 worldDirection = (camera.center - camera.eye).Normalized();
    const bool upward =
        worldDirection.Dot(m_operations->GetApplicationParameters().localUp.Normalized()) > 0.0;
    // m_hoveredButton still holds the previous pass's value here, because UpdateProximity resets
    // it after this call. A pointer that was on a button therefore does not pick the compass
    // behind it.
    const bool compass = p.drawCompass && !(p.showButtons && m_hoveredButton >= 0);

    // 2. With the camera looking up, the letters hang in front of the cube.
    if (upward && compass) {
        id = PickLetters(point, viewport, cube);
        if (id >= 0)
            return id;
    }
    // 3. The 26 parts.
    m_renderer->BeginPick(point, viewport, cube, 1);
    for (int part = 0; part < kPartCount; ++part) {
        std::vector<float> quads;
        CubeBoxQuads(CubePartBox(p, ElementVector(part), true, direction), quads);
        // The renderer takes a vertex count, and each vertex is three floats.
        m_renderer->PickQuads(unsigned(quads.size() / 3), quads.data(), part);
    }
    m_renderer->EndPick();
    id = m_renderer->GetPickedId();
    // Edges and corners are drawn for picking even when just faces are wanted. A hit on one is
    // then discarded and the search goes on to the compass.
    if (id >= 0 && (!p.facesOnly || id < 6))
        return id;
    // 4. Otherwise the letters after the parts.
    if (!upward && compass) {
        id = PickLetters(point, viewport, cube);
        if (id >= 0)
            return id;
    }
    // 5. The ring targets.
    if (compass) {
        id = PickRing(point, viewport, cube);
        if (id >= 0)
            return id;
    }
    return -1;
}

// Picks among the six faces and their tabs, and records which faces have one. Both shapes carry
// the face's index, so a hit on a tab counts as a hit on its face. It only sets flags, so the
// caller must have cleared them.
int Facetron::PickFaces(const Vector3& direction, const Vector2& point, const Box2& viewport,
                        const CameraParameters& cube) {
    const FacetronParameters& p = m_parameters;
    const double h = p.faceHalfSize + p.edgeWidth + p.partGap;
    bool tabs[6];
    FaceTabs(direction, tabs);
    m_renderer->BeginPick(point, viewport, cube, 1);
    for (int f = 0; f < 6; ++f) {
        std::vector<float> quads;
        CubeBoxQuads(CubePartBox(p, ElementVector(f), true, direction), quads);
        m_renderer->PickQuads(unsigned(quads.size() / 3), quads.data(), f);
        if (!tabs[f])
            continue;
        m_faceTabs[f] = true;
        const Vector3 v = ElementVector(f);
        // Lies along the cube's side as seen on screen. A face with a tab is never parallel to the
        // view, so this cross product does not vanish.
        const Vector3 t = direction.Cross(v).Normalized();
        const Vector3 nearMid = v * h;
        // The tab reaches from the cube's side outwards and is four tab widths across. With h at
        // 1, a tab width of 0.1 and an offset of 0.05, it runs from 1 to 1.3.
        const Vector3 farMid = v * (h + 2.5 * p.tabWidth + p.tabOffset);
        const Vector3 across = t * (2.0 * p.tabWidth);
        std::vector<float> tab;
        PushCubePoint(tab, nearMid + across);
        PushCubePoint(tab, farMid + across);
        PushCubePoint(tab, farMid - across);
        PushCubePoint(tab, nearMid - across);
        m_renderer->PickQuads(4, tab.data(), f);
    }
    m_renderer->EndPick();
    return m_renderer->GetPickedId();
}

// Tests a small square for each of the elements 26 to 29, lying flat in a plane below the cube.
// The corners go through CompassToCube one by one, so the squares turn with the compass.
int Facetron::PickLetters(const Vector2& point, const Box2& viewport,
                          const CameraParameters& cube) {
    const FacetronParameters& p = m_parameters;
    const double h = p.faceHalfSize + p.edgeWidth + p.partGap;
    const double plane = -(p.shadowDepth + h);
    m_renderer->BeginPick(point, viewport, cube, 1);
    for (int e = 26; e <= 29; ++e) {
        // The added 0.05 is the square's half side, so its inner edge, not its centre, keeps the
        // letter distance from the cube.
        const Vector3 centre = ElementVector(e) * (p.compassLetterDistance + h + 0.05);
        std::vector<float> quad;
        const double corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (const auto& c : corners)
            PushCubePoint(quad, CompassToCube(Vector3(centre.x + 0.05 * c[0], plane,
                                                      centre.z + 0.05 * c[1])));
        m_renderer->PickQuads(4, quad.data(), e);
    }
    m_renderer->EndPick();
    return m_renderer->GetPickedId();
}

int Facetron::PickRing(const Vector2& point, const Box2& viewport, const CameraParameters& cube) {
    const FacetronParameters& p = m_parameters;
    const double h = p.faceHalfSize + p.edgeWidth + p.partGap;
    const double plane = -(p.shadowDepth + h);
    m_renderer->BeginPick(point, viewport, cube, 1);
    const double half = 0.0325;
    for (int e = 30; e < kElementCount; ++e) {
        // Normalizing puts the targets on a circle around the cube, whatever the length of their
        // vectors.
        const Vector3 centre = ElementVector(e).Normalized() *
                               ((p.compassLetterDistance + h + half) * p.compassRingScale);
        std::vector<float> quad;
        const double corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (const auto& c : corners)
            PushCubePoint(quad, CompassToCube(Vector3(centre.x + half * c[0], plane,
                                                      centre.z + half * c[1])));
        m_renderer->PickQuads(4, quad.data(), e);
    }
    m_renderer->EndPick();
    return m_renderer->GetPickedId();
}

int Facetron::PickButton() {
    if (!m_renderer || !m_operations)
        return -1;
    CameraParameters camera;
    m_operations->QueryCameraParameters(camera);
    // Button boxes are in window pixels, so this pass uses the whole window rather than the cube's
    // viewport.
    const Box2 whole(Vector2(m_width / 2.0, m_height / 2.0),
                     Vector2(m_width / 2.0, m_height / 2.0));
    m_renderer->BeginPick(CursorPoint(), whole, camera, 0);
    for (int b = 0; b < kButtonCount; ++b) {
        Box2 box;
        // A button that is not offered never enters the pass and so cannot be hit.
        if (!ButtonBox(b, box))
            continue;
        float corners[12];
        box.GetCorners(0.0f, corners);
        m_renderer->PickQuads(4, corners, b);
    }
    m_renderer->EndPick();
    return m_renderer->GetPickedId();
}

// Refreshes hover, highlight and fade from the current pointer and camera, and asks for a redraw
// when something visible changed. During a drag the hover state is left as it was, and just the
// fade is updated.
void Facetron::UpdateProximity(bool requestRedraw) {
    if (!m_operations)
        return;
    Vector3 direction, up;
    ViewInCube(direction, up);
    bool hoverChanged = false;
    if (!m_dragging) {
        const int oldHighlight = m_highlighted;
        const int oldButton = m_hoveredButton;
        const bool shot = IsShotRunning();
        // A held press freezes the element, which keeps the later click or drag on the part where
        // it began.
        if (!m_pressed) {
            m_hovered = -1;
            if (!m_parameters.inactive && m_parameters.pickParts && !m_menuOpen)
                m_hovered = PickElement(direction, up);
            // While a shot runs the hovered element still follows the pointer, but the highlight
            // keeps its value so that it does not flicker as the cube turns.
            if (!shot)
                m_highlighted = m_hovered;
        }
        m_hoveredButton = -1;
        m_rawHoveredButton = -1;
        if (!m_menuOpen && !m_parameters.inactive) {
            int button = PickButton();
            // During a press just the button that was pressed can count as hovered. Sliding off it
            // before the release leaves -1, so the click does nothing, and a press on a part
            // cannot end as a click on a button.
            if (m_pressed && button != m_pressedButton)
                button = -1;
            m_rawHoveredButton = button;
            if (!shot)
                m_hoveredButton = button;
        }
        hoverChanged = m_highlighted != oldHighlight || m_hoveredButton != oldButton;
    }
    // Runs after the picks, which therefore use the nearness of the previous pass for buttons and
    // tabs. It is called on its own line because it updates state and must not be skipped when the
    // hover has already changed.
    const bool fadeChanged = UpdateFade();
    if (requestRedraw && m_parameters.visible && (hoverChanged || fadeChanged))
        m_operations->RequestApplicationUpdate();
}

// Computes how near the pointer is to the cube's corner and derives the opacity from it. The
// result tells whether the region, the nearness or the opacity changed enough to matter.
bool Facetron::UpdateFade() {
    const FacetronParameters& p = m_parameters;
    if (!m_operations || !p.visible)
        return false;
    // The signs, the anchor and the size used below must be current before the pointer is
    // measured.
    ComputeLayout();
    const int oldRegion = m_currentRegion;
    Vector3 direction, up;
    ViewInCube(direction, up);
    UpdateCurrentRegion(direction);

    // Mirrors the pointer so that distances run from the anchored corner in any of the four
    // places. At the right of a window 800 wide, x 750 gives 50. In a window 600 high, a top cube
    // with y 40 and a bottom cube with y 560 both give a dy of 40.
    const double px = double(m_cursorX) * m_signX + m_anchorX;
    const double py = double(m_cursorY) * m_signY + m_anchorY;
    const double dx = px;
    const double dy = m_height - py;
    const double s = m_size;
    const ApplicationParameters& a = m_operations->GetApplicationParameters();
    bool nearNow = false;
    double proximity = 0.0;
    double opacity = p.minOpacity;
    const bool outside = px < 0 || px >= m_width || py < 0 || py > m_height;
    // An inactive cube keeps the minimum opacity, as does one whose pointer is outside or whose
    // application updates continuously. A drag overrides the last two, so the cube does not fade
    // while it is being turned.
    if (!(p.inactive || (!m_dragging && (a.continuousUpdate || outside)))) {
        const double kx = (p.drawCompass ? 1.31 : 1.0) + (a.lockSceneBounds ? 0.14 : 0.0);
        const double ky = p.drawCompass ? 1.61 : 1.2;
        nearNow = dx > 0 && dx < s * kx && dy > 0 && dy < s * ky - p.offsetY;
        double ch, cv;
        // A smooth half sine wave falls from 1 to 0 between 1.05 and 1.8 sizes. With a size of
        // 100, the horizontal value is 1 up to 105 pixels, about 0.5 at 142.5 and 0 from 180.
        if (dx <= 1.05 * s)
            ch = 1.0;
        else if (dx >= 1.8 * s)
            ch = 0.0;
        else
            ch = 1.0 - (std::sin(((dx - 1.05 * s) / (0.75 * s) - 0.5) * kCubePi) + 1.0) / 2.0;
        if (dy <= 1.05 * s - p.offsetY)
            cv = 1.0;
        else if (dy >= 1.8 * s - p.offsetY)
            cv = 0.0;
        else
            cv = (std::sin(((1.8 * s - p.offsetY - dy) / (0.75 * s) - 0.5) * kCubePi) + 1.0) / 2.0;
        // The smaller value wins, so the pointer must be close on both axes. With a minimum
        // opacity of 0.5, a proximity of 0.5 gives 0.75.
        proximity = m_dragging ? 1.0 : std::min(ch, cv);
        opacity = p.minOpacity + (1.0 - p.minOpacity) * proximity;
    }
    const bool changed = m_currentRegion != oldRegion || nearNow != m_near ||
                         std::fabs(opacity - m_opacity) > p.opacityEpsilon;
    m_near = nearNow;
    m_proximity = proximity;
    // The opacity is stored just when a change is reported. Small steps are thus measured against
    // the last stored value and add up until they pass the epsilon, instead of being lost one by
    // one.
    if (changed)
        m_opacity = opacity;
    return changed;
}

} // namespace Orbitra
