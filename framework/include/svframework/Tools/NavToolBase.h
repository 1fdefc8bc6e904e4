#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QPoint>
#include <QPointer>
#include <QString>

#include "svcore/Vec.h"
#include "svcore/images/Color4B.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svframework/SvFrameworkExport.h"
#include "svframework/Tools/Tool.h"

class QMouseEvent;
class QTimer;
class QWidget;

namespace orv {

class AGizmo;
class Database;
class ISelector;
class OrvDocument;
class SelectionSet;
class VeskGraphicsContext;
struct MouseEvent;
template <class T> class ViewPoint;
namespace api {
class SelectionSet;
}

// The camera navigation tool that sits at the bottom of a view's tool stack, and the base of
// every other interactive tool, so that the camera can always be flown while a tool is active.
// It orbits a centre point with velocities that decay quickly, driven by drags, the wheel, keys
// and the 3D mouse, keeps that centre on the terrain under the screen centre, selects features
// by click, highlights the selectable object under the cursor, shows feature tooltips and opens
// feature links. Its tool gizmos see mouse and key input before the camera does. GUI thread
// only.
class SVFRAMEWORK_EXPORT NavToolBase : public Tool {
    Q_OBJECT
public:
    // The feature tooltip and the markup look-ups: by default the framework's tooltip balloon
    // and markup selector; a null entry puts the default back.
    // hover: true for the tooltip of a resting cursor, false for a pinned one.
    using ToolTipEntry =
        std::function<void(std::int16_t classId, std::int64_t featureId, bool hover)>;
    // Adds the feature's group (its siblings, or a markup's generated features) to the set.
    using GroupEntry =
        std::function<void(const std::shared_ptr<Database>& db, api::SelectionSet& into,
                           std::int16_t classId, std::int64_t featureId)>;
    static void SetToolTipEntry(ToolTipEntry entry);
    static void SetSiblingsEntry(GroupEntry entry);
    static void SetMarkupFeaturesEntry(GroupEntry entry);

    explicit NavToolBase(QObject* parent = nullptr);
    ~NavToolBase() override;

    bool isSuspended() const { return suspended(); }

    void setSuspended(bool suspended) override;
    void animate(double dt) override;

    bool OnMouseButtonDown(QMouseEvent* event) override;
    bool OnMouseButtonDoubleClick(QMouseEvent* event) override;
    bool OnMousePosition(QMouseEvent* event) override;
    bool OnMouseButtonUp(QMouseEvent* event) override;
    bool OnMouseWheel(QWheelEvent* event) override;
    bool OnKeyDown(QKeyEvent* event) override;
    bool OnKeyUp(QKeyEvent* event) override;
    void OnViewHasFocus() override;
    void OnViewLostFocus() override;
    void OnViewCursorEnter() override;
    void OnViewCursorLeave() override;
    bool OnMove3D(float values[6]) override;

    // Camera motion while a button is held.
    virtual void drag(QMouseEvent* event);
    // The tile (world) point under the widget pixel; false over empty sky.
    virtual bool HitTestTerrain(float x, float y, Vec<3, double>& out);
    virtual void EnableSelection(bool enable);
    // True while Control and Shift are held together, else the document view's setting.
    virtual bool linksEnabled() const;
    virtual bool toolTipsEnabled() const;
    virtual bool SelectionEnabled() const;
    virtual void UpdateSelection(QMouseEvent* event);

    void Turn(float degreesPerSecond);
    void Pitch(float degreesPerSecond);
    void Elevate(float unitsPerSecond);
    void Orbit(float a, float b);
    void Zoom(float x);
    // a to the side, b forward, in fractions of the orbit's speed scale.
    void Pan(float a, float b);
    void UpdateElevation(float dt);
    void UpdateOrbitalMotion(float dt);
    void UpdateTurnMovement(float dt);
    void UpdatePitchMovement(float dt);
    // Takes the orbit from the graphics context's camera and stops all motion.
    void InitializeViewParams();
    void SetViewPoint(const ViewPoint<float>& viewPoint);
    // A top view over the world extent of the loaded tiles; nothing while that is empty.
    virtual void ResetViewPoint();
    // The view point that looks at the point the current one looks at, from the same distance,
    // towards the heading (degrees clockwise from north, the +y axis) and pitch degrees below the
    // horizon (held to -90..90; at 90 straight down, with the heading at the top of the
    // picture). False for a heading or pitch that is not a finite number.
    static bool TurnedViewPoint(const ViewPoint<float>& current, float heading, float pitch,
                                ViewPoint<float>& turned);
    // The camera turned so (TurnedViewPoint), the orbit taken from it. False, the camera
    // unchanged, without a graphics context or for values that are not finite.
    bool SetViewAngles(float heading, float pitch);
    std::shared_ptr<SelectionSet> GetSelectionSet() const;
    bool MouseOverUI(QMouseEvent* event);
    float Cam_Phi() const { return m_phi; }
    static MouseEvent ConvertToOrvMouseEvent(QMouseEvent* event);

public slots:
    virtual void OnSelectionChanged();
    void OnSelectableClassIDsHaveChanged();
    void ShowToolTip(bool tooltipMode);
    void ShowToolTip();

protected:
    void setView(IView* view) override;

    // Owned; derived tools add theirs.
    std::vector<AGizmo*>& toolGizmos() { return m_gizmos; }
    bool dragged() const { return m_dragged; }
    void setDragged(bool dragged) { m_dragged = dragged; }
    // The press that began the current gesture, in widget pixels (y downwards).
    Vec<2, float> pressPosition() const {
        return Vec<2, float>(m_pressPosition[0], m_pressPosition[1]);
    }
    void setPressPosition(float x, float y) {
        m_pressPosition[0] = x;
        m_pressPosition[1] = y;
    }
    // A tool gizmo took the current press.
    bool gizmoPressed() const { return m_gizmoPressed; }
    // Forgets the held button; with marks also whether the press dragged or hit a tool gizmo.
    void clearButtonDown(bool marks) {
        m_buttonDown = false;
        if (marks)
            m_dragged = m_gizmoPressed = false;
    }
    VeskGraphicsContext* graphicsContext() const { return m_gc; }
    ISelector* selector() const { return m_selector.get(); }
    // For tools that take clicks themselves (the draw tool): the press state kept here, the
    // last cursor position, and the pan motion still to come.
    bool buttonDown() const { return m_buttonDown; }
    void clearPressState() { m_buttonDown = m_dragged = m_gizmoPressed = m_focusClick = false; }
    Vec<2, float> lastPosition() const {
        return Vec<2, float>(m_lastPosition[0], m_lastPosition[1]);
    }
    void setLastPosition(float x, float y) {
        m_lastPosition[0] = x;
        m_lastPosition[1] = y;
    }
    Vec<3, float> panMotion() const { return m_centreVelocity; }
    void setPanMotion(const Vec<3, float>& motion) { m_centreVelocity = motion; }

private:
    void deleteGizmos();
    bool atRest() const;
    void stepCamera(float dt);
    QWidget* viewWidget() const;
    OrvDocument* document() const;
    void hover(QMouseEvent* event);
    void clearLink();

    float m_pressPosition[2] = {0.0f, 0.0f};
    float m_lastPosition[2] = {0.0f, 0.0f};
    bool m_buttonDown = false;
    Vec<3, float> m_eye{0.0f, 0.0f, 0.0f};
    Vec<3, float> m_centre{0.0f, 0.0f, 0.0f};
    float m_theta = 0.0f;
    float m_phi = 0.0f;
    float m_distance = 0.0f;
    float m_thetaRate = 0.0f;
    float m_phiRate = 0.0f;
    float m_distanceRate = 0.0f;
    Vec<3, float> m_centreVelocity{0.0f, 0.0f, 0.0f};
    float m_turnRate = 0.0f;
    float m_pitchRate = 0.0f;
    float m_elevateRate = 0.0f;
    // What the last step gave the camera (and the camera's view point it made of it): while
    // nothing moves, keys are up and the camera still shows it, a step has nothing to do.
    bool m_placed = false;
    Vec<3, float> m_placedEye{0.0f, 0.0f, 0.0f};
    Vec<3, float> m_placedCentre{0.0f, 0.0f, 0.0f};
    Vec<3, float> m_cameraEye{0.0f, 0.0f, 0.0f};
    Vec<3, float> m_cameraTarget{0.0f, 0.0f, 0.0f};
    Vec<3, float> m_cameraUp{0.0f, 0.0f, 0.0f};
    bool m_dragged = false;
    bool m_gizmoPressed = false;
    float m_logicalDpi = 96.0f;
    bool m_navigationSuspended = false;
    int m_keyFlags = 0;
    VeskGraphicsContext* m_gc = nullptr;
    std::shared_ptr<Database> m_db;
    std::unique_ptr<ISelector> m_selector;
    Color4B m_highlightColour;
    bool m_selectionEnabled = true;
    bool m_focusClick = false;
    ObjectInfo m_hovered;
    QTimer* m_toolTipTimer = nullptr;
    QPoint m_toolTipPosition;
    QString m_link;
    bool m_linksForced = false;
    bool m_linksSeen = false;
    std::vector<AGizmo*> m_gizmos;
    // The document whose selection signals are connected.
    QPointer<OrvDocument> m_connected;
};

} // namespace orv
