#pragma once

#include <set>
#include <string>

#include "svnavui/Core/animation/Shot.h"
#include "svnavui/Core/math/Box2.h"
#include "svnavui/Core/math/Vector.h"
#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/Core/parameters/FacetronParameters.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class CameraOperations;
class DynamicIcon2D;
class Facetron;
class FacetronObserver;
class Renderer;
class RewindShot;

// Ends the cube's rewind capture when the shot the cube started ends.
class SVNAVUI_EXPORT FacetronTransitionShotObserver : public ShotObserver {
public:
    explicit FacetronTransitionShotObserver(Facetron* cube) : m_cube(cube) {}
    void OnShotEnd(Shot* shot, const CameraParameters& camera) override;

private:
    Facetron* m_cube;
};

// The orientation cube in a corner of the view: a small shaded cube of 26 named parts (six
// faces, twelve edges, eight corners) that shows the viewing direction, with an optional
// compass ring and the home, lock, menu and coordinate-system buttons around it. It fades
// in as the cursor comes near, highlights the part under the cursor, and turns clicks into
// view-alignment shots and drags into orbits, each wrapped in a rewind capture.
//
// Cube space is fixed to the scene by the application's worldFront (x) and worldUp (y);
// z is front x up. Input positions are view pixels with the origin at the bottom left; the
// proximity cursor (SetCursorPosition) has its origin at the top left.
class SVNAVUI_EXPORT Facetron {
public:
    static constexpr int kPartCount = 26;
    static constexpr int kElementCount = 58;
    static constexpr int kButtonCount = 6;

    Facetron();
    Facetron(const Facetron&) = delete;
    Facetron& operator=(const Facetron&) = delete;
    virtual ~Facetron();

    virtual void SetCameraOperations(CameraOperations* operations);
    virtual void SetRenderer(Renderer* renderer);
    virtual void SetRewindHistory(RewindShot* history);
    virtual bool Initialize();
    virtual bool Shutdown();
    virtual void Render();
    virtual bool MouseMove(int x, int y);
    virtual bool LeftButtonDown(int x, int y);
    virtual bool LeftButtonUp(int x, int y);
    virtual bool RightButtonDown();
    virtual bool RightButtonUp();
    virtual bool ShowContextMenu();
    virtual void ShowCoordinateSystemMenu();
    virtual bool GoHome();
    virtual void UpdateProximity(bool requestRedraw);
    virtual void BeginRewindCapture();
    virtual void EndRewindCapture();

    void Resize(int width, int height);
    void SetCursorPosition(int x, int y);
    void SetCoordinateSystemName(const std::wstring& name, bool notify);
    bool AddObserver(FacetronObserver* observer);
    void RemoveObserver(FacetronObserver* observer);

    bool IsNear() const { return m_near; }
    bool IsDragging() const { return m_dragging; }
    bool IsOverCubeElement() const { return m_hovered >= 0 && m_hovered <= 29; }
    bool IsOverCompass() const { return m_hovered >= 26 && m_hovered <= 57; }
    bool IsOverButton() const { return m_parameters.showButtons && m_hoveredButton >= 0; }
    bool IsOverButtonRaw() const { return m_parameters.showButtons && m_rawHoveredButton >= 0; }
    void GetFootprint(int& width, int& height) const;
    std::wstring GetTooltipText() const;

    FacetronParameters& Parameters() { return m_parameters; }
    const FacetronParameters& Parameters() const { return m_parameters; }
    int Size() const { return m_size; }
    int CurrentRegion() const { return m_currentRegion; }
    double CurrentAlignment() const { return m_currentAlignment; }
    double Proximity() const { return m_proximity; }
    double Opacity() const { return m_opacity; }
    int HoveredElement() const { return m_hovered; }
    int HighlightedElement() const { return m_highlighted; }
    int HoveredButton() const { return m_hoveredButton; }
    const std::wstring& CoordinateSystemName() const { return m_ucsName; }
    // The square the cube is drawn in (view pixels, y up).
    Box2 Viewport() const;
    // The camera the cube is drawn with, in cube space, for the given scene camera.
    CameraParameters CubeCamera(const CameraParameters& camera) const;
    // Where a button sits (view pixels, y up), its hit-test size; false when it is not shown.
    bool ButtonBox(int button, Box2& box) const;
    // The event code of the element and button under the cursor, -1 for none.
    int EventCode() const;

    // The unnormalised vector of a part or compass element (zero outside 0..57) and the names
    // of the parts (0..25) and buttons (26..31); empty outside.
    static Vector3 ElementVector(int element);
    static const char* Name(int index);

private:
    struct Frame {
        Vector3 front, up, side;
    };

    void ComputeLayout();
    void MakeLabels(bool notify);
    void DestroyLabels();
    Frame CubeFrame() const;
    Vector3 WorldToCube(const Vector3& v) const;
    Vector3 CompassToCube(const Vector3& v) const;
    bool ViewInCube(Vector3& direction, Vector3& up) const;
    void UpdateCurrentRegion(const Vector3& direction);
    bool UpdateFade();
    int PickElement(const Vector3& direction, const Vector3& up);
    // The steps of PickElement: the faces with their tabs, the compass letters, the ring targets.
    int PickFaces(const Vector3& direction, const Vector2& point, const Box2& viewport,
                  const CameraParameters& cube);
    int PickLetters(const Vector2& point, const Box2& viewport, const CameraParameters& cube);
    int PickRing(const Vector2& point, const Box2& viewport, const CameraParameters& cube);
    int PickButton();
    Vector2 CursorPoint() const;
    bool ButtonsShown() const;
    bool HighlightingApplies() const;
    bool IsShotRunning() const;
    void ComputeCompassSigns();
    bool Click();
    void ToggleLock();
    void NotifyClicked(int code);
    void DrawCube(const Vector3& direction, const Vector3& up);
    // The steps of DrawCube after the filled parts, in the order they are drawn.
    void DrawTabs(const Vector3& direction, bool highlighting);
    void DrawShadow(double plane);
    void DrawCompass(double plane);
    void DrawOutlines(const Vector3& direction, int highlighted, int current);
    void DrawButtons();
    void DrawPart(int part, const float colour[3], float opacity, int texture, int mode,
                  float lineWidth, bool grow, const Vector3& direction);
    void RenderQuads(const float* positions, const float* texcoords, unsigned count,
                     const float colour[3], float opacity, int texture, int mode, float lineWidth);
    bool FaceTabs(const Vector3& direction, bool tabs[6]) const;

    FacetronParameters m_parameters;
    CameraOperations* m_operations = nullptr;
    Renderer* m_renderer = nullptr;
    RewindShot* m_history = nullptr;

    int m_width = 0;
    int m_height = 0;
    double m_anchorX = 0.0;
    double m_anchorY = 0.0;
    int m_signX = 1;
    int m_signY = 1;
    int m_size = 0;
    int m_cursorX = 0;
    int m_cursorY = 0;

    int m_hovered = -1;
    int m_highlighted = -1;
    int m_hoveredButton = -1;
    int m_rawHoveredButton = -1;
    int m_currentRegion = -1;
    double m_currentAlignment = -1.0;
    bool m_faceTabs[6] = {false, false, false, false, false, false};

    bool m_near = false;
    double m_proximity = 0.0;
    double m_opacity = 1.0;

    bool m_pressed = false;
    bool m_pressPending = false;
    bool m_dragging = false;
    bool m_rightPressed = false;
    bool m_menuOpen = false;
    int m_pressedButton = -1;
    int m_pressX = 0, m_pressY = 0;
    int m_lastX = 0, m_lastY = 0;
    double m_compassMotionX = 0.0, m_compassMotionY = 0.0;
    bool m_compassSignX = false, m_compassSignY = false;
    double m_savedOrbitFactor = 5.0;
    bool m_savedKeepUpright = true;
    bool m_savedUprightConstraint = true;

    std::wstring m_homeText, m_lockText, m_partText, m_compassText, m_menuText, m_emptyText;
    std::wstring m_ucsName, m_worldSpaceText;
    DynamicIcon2D* m_label = nullptr;
    DynamicIcon2D* m_labelHighlighted = nullptr;

    std::set<FacetronObserver*> m_observers;
    FacetronTransitionShotObserver* m_shotObserver = nullptr;
    int m_reportedLocation = -1;
    bool m_labelsWithCompass = false;
    int m_labelSize = 0;
    bool m_arrowsShown = false;
};

} // namespace Orbitra
