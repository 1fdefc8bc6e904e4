/*
 * Steers a camera around a centre point from mouse, wheel, key and six-axis input, and handles the
 * picking, links and tooltips that share the same mouse events. Input handlers leave the camera
 * alone: they add to rates or set key bits, and animate() turns these into motion through
 * stepCamera(), where the rates decay. The eye is derived from m_centre, m_theta, m_phi and
 * m_distance, so code that moves the eye or the centre has to keep these in step. setView()
 * attaches the graphics context, document and selector that the handlers work with, and
 * InitializeViewParams() reloads the state from the camera.
 */
#include "svframework/Tools/NavToolBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>

#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/TimingTool.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svdata/Database.h"
#include "svframework/DialogService.h"
#include "svframework/FeatureLink.h"
#include "svframework/ISelector.h"
#include "svframework/MarkupSelector.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/SelectionSet.h"
#include "svvisual/GraphicsContext/AGizmo.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace orv {

namespace {

using V3 = Vec<3, float>;

constexpr float kPiF = 3.14159265358979f;
// Phi is the angle between straight up and the direction from the centre to the eye. It stays
// 0.001 short of 0 and of pi because at a pole sin(phi) is 0: the azimuth would drop out of the
// eye's position, and the line of sight would be parallel to the up vector (0, 0, 1) that
// stepCamera sets.
constexpr float kPhiMin = 0.001f;
constexpr float kPhiMax = 3.1405926f;
constexpr float kMinDistance = 1.0f;
// Every rate keeps e^(-20 dt) per step: about 14 % after 0.1 s.
constexpr float kDecay = 20.0f;
// Below this (per second) a rate counts as stopped.
constexpr float kRestingRate = 1e-6f;
constexpr int kToolTipDelayMs = 1000;
constexpr int kMarkupClassType = 104;
constexpr std::int16_t kGizmoClassId = -42;

// Held keys are single bits, so several can act in one step. Opposite keys cancel: Left and Right
// together add 35 and take 35 away.
enum KeyFlag : int {
    KeyLeft = 0x1,
    KeyRight = 0x2,
    KeyUp = 0x4,
    KeyDown = 0x8,
    KeyCloser = 0x10,
    KeyFarther = 0x20,
    KeyRise = 0x40,
    KeySink = 0x80,
    KeyPitchDown = 0x100,
    KeyPitchUp = 0x200,
};

// Returns 0 for a key that does not steer the camera; OnKeyDown and OnKeyUp then go on to their
// other uses of the key.
int FlagOfKey(int key) {
    switch (key) {
    case Qt::Key_Left:
        return KeyLeft;
    case Qt::Key_Right:
        return KeyRight;
    case Qt::Key_Up:
        return KeyUp;
    case Qt::Key_Down:
        return KeyDown;
    case Qt::Key_Equal:
        return KeyCloser;
    case Qt::Key_Minus:
        return KeyFarther;
    case Qt::Key_A:
        return KeyRise;
    case Qt::Key_Z:
        return KeySink;
    case Qt::Key_PageDown:
        return KeyPitchDown;
    case Qt::Key_PageUp:
        return KeyPitchUp;
    default:
        return 0;
    }
}

float Length(const V3& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

V3 Sub(const V3& a, const V3& b) {
    return V3(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

V3 Add(const V3& a, const V3& b) {
    return V3(a[0] + b[0], a[1] + b[1], a[2] + b[2]);
}

V3 Scale(const V3& a, float s) {
    return V3(a[0] * s, a[1] * s, a[2] * s);
}

// Rodrigues' rotation of v about the unit axis k.
V3 Rotate(const V3& v, const V3& k, float radians) {
    // A positive angle about (0, 0, 1) turns counter-clockwise seen from above: 90 degrees takes
    // (1, 0, 0) to (0, 1, 0). This is why a positive turn rate turns the view to the left.
    const float c = std::cos(radians), s = std::sin(radians);
    const V3 kxv(k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]);
    const float kdv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    return V3(v[0] * c + kxv[0] * s + k[0] * kdv * (1 - c),
              v[1] * c + kxv[1] * s + k[1] * kdv * (1 - c),
              v[2] * c + kxv[2] * s + k[2] * kdv * (1 - c));
}

// Makes zooming proportional to the distance: 1000 units away the step is 1, 100 units away 0.1.
// The floor of 0.001 keeps zooming possible close to the centre.
float ZoomStep(float distance) {
    return std::max(std::fabs(distance * 0.001f), 0.001f);
}

// The azimuth of a direction, as the camera readers measure it.
float Azimuth(float x, float y) {
    // The result lies in [0, 2 pi): (0, 1) gives pi/2, while (0, -1) has the same arc cosine and
    // is mirrored to 3 pi/2. The caller must rule out x = y = 0, which would divide 0 by 0. The
    // min keeps a quotient rounded above 1 from giving a NaN.
    float theta = std::acos(std::min(x / std::sqrt(x * x + y * y), 1.0f));
    if (y < 0.0f)
        theta = 2.0f * kPiF - theta;
    else if (y == 0.0f && x < 0.0f)
        theta = kPiF;
    return theta;
}

// The framework's own tooltip balloon (through the dialog service the widgets install) and
// markup look-ups, used until something else registers.
NavToolBase::ToolTipEntry DefaultToolTip() {
    return [](std::int16_t classId, std::int64_t featureId, bool hover) {
        // The service is looked up at each call, so one that is installed later is the one used.
        DialogService::Current()->showFeatureToolTip(classId, featureId, hover);
    };
}

NavToolBase::GroupEntry DefaultSiblings() {
    return [](const std::shared_ptr<Database>& db, api::SelectionSet& into, std::int16_t classId,
              std::int64_t featureId) {
        // Without a database the set stays as it was, and the caller then combines an empty set.
        if (db)
            MarkupSelector(db).SelectSiblings(into, classId, featureId, false);
    };
}

NavToolBase::GroupEntry DefaultMarkupFeatures() {
    return [](const std::shared_ptr<Database>& db, api::SelectionSet& into, std::int16_t classId,
              std::int64_t featureId) {
        if (db)
            MarkupSelector(db).SelectFeatures(into, classId, featureId, false);
    };
}

// The three hooks are shared by all navigation tools in the process. As function-local statics
// they are built on first use, so they can be set during static initialization of another source.
NavToolBase::ToolTipEntry& ToolTipHook() {
    static NavToolBase::ToolTipEntry entry = DefaultToolTip();
    return entry;
}

NavToolBase::GroupEntry& SiblingsHook() {
    static NavToolBase::GroupEntry entry = DefaultSiblings();
    return entry;
}

NavToolBase::GroupEntry& MarkupHook() {
    static NavToolBase::GroupEntry entry = DefaultMarkupFeatures();
    return entry;
}

} // namespace

void NavToolBase::SetToolTipEntry(ToolTipEntry entry) {
    // An empty function restores the default rather than switching the tooltip off; the two
    // setters below work the same way.
    ToolTipHook() = entry ? std::move(entry) : DefaultToolTip();
}

void NavToolBase::SetSiblingsEntry(GroupEntry entry) {
    SiblingsHook() = entry ? std::move(entry) : DefaultSiblings();
}

void NavToolBase::SetMarkupFeaturesEntry(GroupEntry entry) {
    MarkupHook() = entry ? std::move(entry) : DefaultMarkupFeatures();
}

NavToolBase::NavToolBase(QObject* parent) : Tool(parent), m_toolTipTimer(new QTimer(this)) {
    m_toolTipTimer->setSingleShot(true);
    connect(m_toolTipTimer, &QTimer::timeout, this, [this] { ShowToolTip(); });
}

NavToolBase::~NavToolBase() {
    m_selector.reset();
    deleteGizmos();
    m_db.reset();
}

void NavToolBase::deleteGizmos() {
    // The tool owns its gizmos. The list is emptied before the first delete, so that code reached
    // from a gizmo's destructor cannot find a dangling pointer in m_gizmos.
    std::vector<AGizmo*> gizmos;
    gizmos.swap(m_gizmos);
    for (AGizmo* gizmo : gizmos)
        delete gizmo;
}

QWidget* NavToolBase::viewWidget() const {
    return dynamic_cast<QWidget*>(view());
}

OrvDocument* NavToolBase::document() const {
    // The cast gives null both for no view and for a view of another kind, so callers have to test
    // the result.
    auto* orvView = dynamic_cast<OrvView*>(view());
    return orvView ? orvView->Document() : nullptr;
}

std::shared_ptr<SelectionSet> NavToolBase::GetSelectionSet() const {
    OrvDocument* doc = document();
    return doc ? doc->GetSelectionSet() : nullptr;
}

// ---- attaching ----

void NavToolBase::setView(IView* newView) {
    // The old document is disconnected first. Attaching the same document twice would otherwise
    // leave two connections, and each slot would run twice per signal.
    if (m_connected) {
        disconnect(m_connected.data(), &OrvDocument::SelectionChanged, this,
                   &NavToolBase::OnSelectionChanged);
        disconnect(m_connected.data(), &OrvDocument::SelectableClassIDsHaveChanged, this,
                   &NavToolBase::OnSelectableClassIDsHaveChanged);
        m_connected = nullptr;
    }
    // What was built for the old view goes before the base class takes the null view. Clearing
    // m_gc also makes animate() and the camera methods return early from here on.
    if (!newView) {
        deleteGizmos();
        m_gc = nullptr;
        m_selector.reset();
    }
    Tool::setView(newView);
    if (!newView)
        return;
    if (QWidget* widget = viewWidget())
        m_logicalDpi = float(widget->logicalDpiY());
    m_gc = newView->GetGC();
    if (m_gc) {
        // Until the first mouse event the gizmos' Update() gets the middle of the view as the
        // pointer position.
        m_lastPosition[0] = float(m_gc->DeviceWidth() / 2);
        m_lastPosition[1] = float(m_gc->DeviceHeight() / 2);
    }
    m_selector.reset();
    auto* orvView = dynamic_cast<OrvView*>(newView);
    OrvDocument* doc = orvView ? orvView->Document() : nullptr;
    if (doc) {
        // The selection set is made over the model's database; asking it keeps the model's
        // headers out of this graphics-side source.
        const std::shared_ptr<SelectionSet> selection = doc->GetSelectionSet();
        m_db = selection ? selection->getDatabase() : nullptr;
        m_highlightColour = doc->HighlightingColor4B(OrvDocument::HighlightNavigation);
        m_selector = ISelector::Create(orvView, m_highlightColour);
        if (m_selector)
            m_selector->EnableMouseOver();
        // The signal connected below reports only later changes, so the present class list is
        // passed on by hand. The selector must exist by now, or the call does nothing.
        OnSelectableClassIDsHaveChanged();
        // A direct connection runs the slot inside the emit, in the emitting thread.
        connect(doc, &OrvDocument::SelectionChanged, this, &NavToolBase::OnSelectionChanged,
                Qt::DirectConnection);
        connect(doc, &OrvDocument::SelectableClassIDsHaveChanged, this,
                &NavToolBase::OnSelectableClassIDsHaveChanged);
        m_connected = doc;
    }
    InitializeViewParams();
}

void NavToolBase::OnSelectableClassIDsHaveChanged() {
    const std::shared_ptr<SelectionSet> selection = GetSelectionSet();
    if (!selection || !m_selector)
        return;
    std::set<short> ids;
    EnumerateIntoInsertContainer<std::int16_t, std::set<short>> sink(&ids);
    selection->getSelectableClassIDs(sink);
    m_selector->SetSelectableClassIDs(ids);
}

void NavToolBase::OnSelectionChanged() {
    if (m_gc)
        m_gc->RenderLater();
}

void NavToolBase::setSuspended(bool suspend) {
    if (suspend) {
        m_navigationSuspended = true;
        // OnKeyUp ignores releases while suspended, so a bit left set here would go on steering
        // the camera after the tool resumes.
        m_keyFlags = 0;
        Tool::setSuspended(true);
        return;
    }
    // The camera may have been moved during the suspension. Its state is read again before
    // stepping is allowed, or the next step would pull it back to the old place.
    if (view() && view()->GetGC())
        InitializeViewParams();
    Tool::setSuspended(false);
    m_navigationSuspended = false;
}

// ---- camera model ----

void NavToolBase::Turn(float degreesPerSecond) {
    // This and the methods below add an impulse to a rate; nothing moves until the next step. With
    // steps of 1/60 s an impulse covers about 0.042 s of its starting rate before it dies out, so
    // Turn(100) turns by about 4.2 degrees.
    m_turnRate += degreesPerSecond;
}

void NavToolBase::Pitch(float degreesPerSecond) {
    m_pitchRate += degreesPerSecond;
}

void NavToolBase::Elevate(float unitsPerSecond) {
    m_elevateRate += unitsPerSecond;
}

void NavToolBase::Orbit(float a, float b) {
    m_thetaRate -= a;
    m_phiRate -= b;
}

void NavToolBase::Zoom(float x) {
    m_distanceRate -= ZoomStep(m_distance) * x;
}

void NavToolBase::Pan(float a, float b) {
    const V3 d = Sub(m_centre, m_eye);
    const float length = Length(d);
    const float planar = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    V3 forward, right;
    // Below 0.999, the line of sight is more than about 2.6 degrees off the vertical and its
    // horizontal part is a usable heading. Looking along (0, 1), right becomes (1, 0).
    if (length > 0.0f && std::fabs(d[2]) / length < 0.999f && planar > 0.0f) {
        forward = V3(d[0] / planar, d[1] / planar, 0.0f);
        right = V3(d[1] / planar, -d[0] / planar, 0.0f);
    } else {
        // Straight down the horizontal direction is lost: the azimuth stands in for it.
        forward = V3(-std::cos(m_theta), -std::sin(m_theta), 0.0f);
        right = V3(-std::sin(m_theta), std::cos(m_theta), 0.0f);
    }
    // tan(pi/8) * 2 * distance is the height that a 45 degree field of view shows at the centre,
    // so panning speeds up as the camera draws back. At distance 100, g is about 3272, and the
    // 0.0075 of an arrow key adds about 24.5 units per second in each step.
    const float g = std::tan(kPiF / 8.0f) * 2.0f * m_distance * 39.5f;
    m_centreVelocity = Add(m_centreVelocity, Scale(forward, b * g));
    // The minus sign lets the scene follow the pointer: a drag to the right moves the centre to
    // the left.
    m_centreVelocity = Sub(m_centreVelocity, Scale(right, a * g));
    // Panning keeps the height. The decay in stepCamera leaves this component out, so a value
    // other than 0 would never fade and the view would not come to rest.
    m_centreVelocity[2] = 0.0f;
    const float speed = Length(m_centreVelocity);
    // Repeated impulses add up; the cap scales the whole vector, which keeps its direction.
    const float limit = 200.0f * g;
    if (speed > limit && speed > 0.0f)
        m_centreVelocity = Scale(m_centreVelocity, limit / speed);
}

// Eye and centre rise together, so the angles and the distance stay valid.
void NavToolBase::UpdateElevation(float dt) {
    m_eye[2] += m_elevateRate * dt;
    m_centre[2] += m_elevateRate * dt;
}

// Integrates the rates and then places the eye from the centre, the two angles and the distance.
// With theta 0, phi pi/2 and distance 10, the eye is 10 units along +x from the centre at the same
// height. An eye moved elsewhere without matching angles would be overwritten here.
void NavToolBase::UpdateOrbitalMotion(float dt) {
    m_theta += m_thetaRate * dt;
    m_phi += m_phiRate * dt;
    m_distance += m_distanceRate * dt;
    m_centre = Add(m_centre, Scale(m_centreVelocity, dt));
    m_phi = std::min(std::max(m_phi, kPhiMin), kPhiMax);
    m_distance = std::max(m_distance, kMinDistance);
    m_eye = Add(m_centre, Scale(V3(std::cos(m_theta) * std::sin(m_phi),
                                   std::sin(m_theta) * std::sin(m_phi), std::cos(m_phi)),
                                m_distance));
}

// Swings the centre around a fixed eye. Turning about the vertical leaves phi and the distance
// alone, so only theta has to be worked out again. atan2 may give a negative angle where Azimuth()
// does not, which makes no difference to the sines and cosines taken of it.
void NavToolBase::UpdateTurnMovement(float dt) {
    const float degrees = m_turnRate * dt;
    if (degrees == 0.0f)
        return;
    m_centre = Add(m_eye, Rotate(Sub(m_centre, m_eye), V3(0, 0, 1), degrees * kPiF / 180.0f));
    m_theta = std::atan2(m_eye[1] - m_centre[1], m_eye[0] - m_centre[0]);
}

// Tips the line of sight around the eye, about the horizontal axis to its right. A positive rate
// looks further down: from level, 10 degrees take phi from 90 to 80 degrees. Centre and phi are
// written only at the end, so that a dropped step leaves the state consistent.
void NavToolBase::UpdatePitchMovement(float dt) {
    const float degrees = m_pitchRate * dt;
    if (degrees == 0.0f)
        return;
    const V3 d = Sub(m_centre, m_eye);
    const float planar = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (!(planar > 0.0f))
        return;
    const V3 axis(d[1] / planar, -d[0] / planar, 0.0f);
    const V3 centre = Add(m_eye, Rotate(d, axis, -degrees * kPiF / 180.0f));
    const V3 back = Sub(m_eye, centre);
    const float backPlanar = std::sqrt(back[0] * back[0] + back[1] * back[1]);
    const float cosAzimuth = backPlanar > 0.0f ? back[0] / backPlanar : 0.0f;
    // Over the vertical the azimuth flips: such a step is dropped.
    if (cosAzimuth * std::cos(m_theta) < 0.0f)
        return;
    const float length = Length(back);
    if (!(length > 0.0f))
        return;
    const float z = std::min(std::max(back[2] / length, -1.0f), 1.0f);
    m_phi = std::min(std::max(std::acos(z), kPhiMin), kPhiMax);
    m_centre = centre;
}

// Rebuilds angles, distance and centre from the camera's view point and stops all motion. Without
// a camera the old state stays.
void NavToolBase::InitializeViewParams() {
    if (!m_gc || !m_gc->Camera())
        return;
    const ViewPoint<float>& vp = *m_gc->Camera()->GetViewPoint();
    const V3 eye = vp.eye, centre = vp.target, up = vp.up;
    V3 d = Sub(centre, eye);
    const float length = Length(d);
    if (length > 0.0f)
        d = Scale(d, 1.0f / length);
    if (std::fabs(d[0]) <= 1e-6f && std::fabs(d[1]) <= 1e-6f) {
        // A view point keeps its up as made (not of unit length): the angle is the direction's.
        const float upLength = Length(up);
        const V3 u = upLength > 0.0f ? Scale(up, 1.0f / upLength) : up;
        // Seen from straight above, the picture's up is the heading, and theta points the opposite
        // way, from the centre to the eye. For up (0, 1, 0) the negated vector is (0, -1), so
        // theta is 3 pi/2 and Pan's forward direction comes out as (0, 1) again.
        float theta = std::acos(std::max(-1.0f, std::min(-u[0], 1.0f)));
        if (-u[1] < 0.0f)
            theta = 2.0f * kPiF - theta;
        else if (-u[1] == 0.0f && -u[0] < 0.0f)
            theta = kPiF;
        m_theta = theta;
        m_phi = d[2] < 0.0f ? 1e-6f : 3.1415915f;
    } else {
        // The direction from the centre to the eye is -d, so its z is the cosine of phi.
        m_phi = std::acos(std::min(-d[2], 1.0f));
        m_theta = Azimuth(-d[0], -d[1]);
    }
    m_distance = length;
    m_eye = eye;
    m_centre = centre;
    // The next step places the camera again and looks for the terrain under the new centre.
    m_placed = false;
    // Old rates belong to the old position; left in place, they would carry the new view away.
    m_thetaRate = m_phiRate = m_distanceRate = 0.0f;
    m_turnRate = m_pitchRate = m_elevateRate = 0.0f;
    m_centreVelocity = V3(0.0f, 0.0f, 0.0f);
    m_keyFlags = 0;
}

void NavToolBase::SetViewPoint(const ViewPoint<float>& viewPoint) {
    if (!m_gc || !m_gc->Camera())
        return;
    // A copy: the caller may hand over the camera's own view point.
    const ViewPoint<float> copy(viewPoint);
    m_gc->Camera()->SetViewPoint(copy);
    InitializeViewParams();
}

void NavToolBase::ResetViewPoint() {
    if (!m_gc || !m_gc->Camera())
        return;
    const BBox<3, float> extent = m_gc->worldExtent();
    const V3 lo = extent.minimum(), hi = extent.maximum();
    // A box whose minimum lies above its maximum on some axis holds nothing to look at, and the
    // camera stays where it is.
    for (int i = 0; i < 3; ++i)
        if (lo[i] > hi[i])
            return;
    const V3 centre = Scale(Add(lo, hi), 0.5f);
    const float size = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    // Looks straight down from where a 45 degree field of view just spans the longer horizontal
    // side. For an extent of 100 by 60 the eye stands about 120.7 units above the middle of the
    // box.
    const V3 eye(centre[0], centre[1], centre[2] + size / (2.0f * std::tan(kPiF / 8.0f)));
    m_gc->Camera()->SetViewPoint(ViewPoint<float>(eye, centre, V3(0, 1, 0)));
    InitializeViewParams();
}

bool NavToolBase::TurnedViewPoint(const ViewPoint<float>& current, float heading, float pitch,
                                  ViewPoint<float>& turned) {
    // Turns the view around its target at an unchanged distance. On false, the output is left
    // untouched.
    if (!std::isfinite(heading) || !std::isfinite(pitch))
        return false;
    const V3 centre = current.target;
    const float distance = Length(Sub(centre, current.eye));
    const float h = heading * kPiF / 180.0f;
    const float p = std::max(-90.0f, std::min(90.0f, pitch)) * kPiF / 180.0f;
    // Heading 0 looks along +y and grows clockwise; positive pitch looks down. With heading 90,
    // pitch 30 and distance 100, the direction is (0.866, 0, -0.5), which puts the eye 86.6 units
    // to the -x side of the target and 50 above it.
    const V3 towards(std::sin(h), std::cos(h), 0.0f);
    const V3 direction(towards[0] * std::cos(p), towards[1] * std::cos(p), -std::sin(p));
    const V3 eye = Sub(centre, Scale(direction, distance));
    // Looking straight up or down, the heading is the picture's up.
    const bool vertical = std::fabs(pitch) >= 90.0f;
    turned = ViewPoint<float>(eye, centre, vertical ? towards : V3(0.0f, 0.0f, 1.0f));
    return true;
}

bool NavToolBase::SetViewAngles(float heading, float pitch) {
    if (!m_gc || !m_gc->Camera())
        return false;
    ViewPoint<float> turned;
    if (!TurnedViewPoint(*m_gc->Camera()->GetViewPoint(), heading, pitch, turned))
        return false;
    SetViewPoint(turned);
    return true;
}

// Takes a pixel position, whose fraction is cut off, and returns the hit in tile coordinates. On a
// miss the output is not written.
bool NavToolBase::HitTestTerrain(float x, float y, Vec<3, double>& out) {
    if (!m_gc)
        return false;
    V3 hit;
    if (!m_gc->RayIntersectBVH(hit, Vec<2, int>(int(x), int(y))))
        return false;
    m_gc->SceneToTile(out, hit);
    return true;
}

// Tells animate() that a step would change nothing. The caller must have checked m_gc. Exact
// comparison with 0 works because stepCamera cuts small rates to exactly 0.
bool NavToolBase::atRest() const {
    if (!m_placed || m_keyFlags != 0)
        return false;
    for (float rate :
         {m_thetaRate, m_phiRate, m_distanceRate, m_centreVelocity[0], m_centreVelocity[1],
          m_centreVelocity[2], m_turnRate, m_pitchRate, m_elevateRate})
        if (rate != 0.0f)
            return false;
    // The terrain search in stepCamera may move the centre after the camera was set. This
    // difference asks for one more step, which hands the new centre to the camera.
    if (m_eye != m_placedEye || m_centre != m_placedCentre)
        return false;
    // Someone else moved the camera: the step puts it back where this tool holds it.
    ICamera* camera = m_gc->Camera();
    const ViewPoint<float>* vp = camera ? camera->GetViewPoint() : nullptr;
    return vp && vp->eye == m_cameraEye && vp->target == m_cameraTarget && vp->up == m_cameraUp;
}

// Runs in a fixed order: impulses of held keys, decay, motion, camera, terrain. A held key adds
// its impulse once per step, and the decay balances it: at 60 steps per second, Left settles at
// about 88 degrees per second.
void NavToolBase::stepCamera(float dt) {
    if (m_keyFlags & KeyLeft)
        m_turnRate += 35.0f;
    if (m_keyFlags & KeyRight)
        m_turnRate -= 35.0f;
    if (m_keyFlags & KeyUp)
        Pan(0.0f, 0.0075f);
    if (m_keyFlags & KeyDown)
        Pan(0.0f, -0.0075f);
    if (m_keyFlags & KeyCloser)
        m_distanceRate -= 12.0f * 15.0f * ZoomStep(m_distance);
    if (m_keyFlags & KeyFarther)
        m_distanceRate += 12.0f * 15.0f * ZoomStep(m_distance);
    if (m_keyFlags & KeyRise)
        m_elevateRate += 50.0f;
    if (m_keyFlags & KeySink)
        m_elevateRate -= 50.0f;
    if (m_keyFlags & KeyPitchDown)
        m_pitchRate -= 35.0f;
    if (m_keyFlags & KeyPitchUp)
        m_pitchRate += 35.0f;

    const float decay = std::exp(-kDecay * dt);
    for (float* rate : {&m_thetaRate, &m_phiRate, &m_distanceRate, &m_centreVelocity[0],
                        &m_centreVelocity[1], &m_turnRate, &m_pitchRate, &m_elevateRate}) {
        *rate *= decay;
        // What such a rate still has to go is far below a pixel; without the cut it would
        // take seconds of steps through denormals to reach zero, and the view would not rest.
        if (std::fabs(*rate) < kRestingRate)
            *rate = 0.0f;
    }

    // The orbit goes first because it derives the eye from the centre; turning and pitching then
    // move the centre around that eye and correct the angle they change.
    UpdateOrbitalMotion(dt);
    UpdateTurnMovement(dt);
    UpdateElevation(dt);
    UpdatePitchMovement(dt);
    m_placed = false;
    if (ICamera* camera = m_gc->Camera()) {
        camera->SetViewPoint(ViewPoint<float>(m_eye, m_centre, V3(0, 0, 1)));
        if (const ViewPoint<float>* vp = camera->GetViewPoint()) {
            m_placed = true;
            m_placedEye = m_eye;
            m_placedCentre = m_centre;
            // The values are read back from the camera, so atRest() compares like with like even
            // if the camera stores them in another form.
            m_cameraEye = vp->eye;
            m_cameraTarget = vp->target;
            m_cameraUp = vp->up;
        }
    }

    Vec<3, double> tile;
    if (HitTestTerrain(float(m_gc->DeviceWidth()) * 0.5f, float(m_gc->DeviceHeight()) * 0.5f,
                       tile)) {
        V3 p;
        m_gc->TileToScene(p, tile);
        const float toEye = Length(Sub(p, m_eye));
        // Moves the orbit centre onto the terrain in the middle of the picture, so that later
        // orbits and zooms relate to what is seen there. It needs a miss of more than about 1.7
        // percent of the distance and a view less than 60 degrees from straight down. The bound on
        // toEye matches kMinDistance: a smaller distance would be raised in the next step and
        // shift the eye.
        if (m_distance > 0.0f && Length(Sub(p, m_centre)) / m_distance > 0.0174524f &&
            toEye > 1.0f && m_phi < 1.0471976f) {
            V3 direction = Sub(m_centre, m_eye);
            const float length = Length(direction);
            if (length > 0.0f) {
                // The centre slides along the line of sight, so the picture and both angles stay.
                // With the centre 100 units away and the terrain hit at 80, the distance becomes
                // 80 and the eye does not move.
                m_distance = toEye;
                m_centre = Add(m_eye, Scale(direction, toEye / length));
            }
        }
    }
}

void NavToolBase::animate(double step) {
    if (!m_gc)
        return;
    // At rest the camera stays as it is and the terrain under the centre was found already:
    // the step skips both, so that a view at rest costs next to nothing.
    if (!m_navigationSuspended && !atRest())
        stepCamera(float(step));
    const double now = TimingTool::UpdateElapsedTime();
    // Gizmos are updated even when the camera rests or is suspended. Going backwards keeps the
    // remaining indices right after an erase. A false from Update() ends the gizmo, and the tool
    // deletes it.
    for (std::size_t i = m_gizmos.size(); i-- > 0;) {
        AGizmo* gizmo = m_gizmos[i];
        if (!gizmo->Update(m_lastPosition[0], m_lastPosition[1], now)) {
            m_gizmos.erase(m_gizmos.begin() + std::ptrdiff_t(i));
            delete gizmo;
        }
    }
}

// ---- mouse ----

MouseEvent NavToolBase::ConvertToOrvMouseEvent(QMouseEvent* event) {
    MouseEvent e;
    e.x = float(event->localPos().x());
    e.y = float(event->localPos().y());
    e.button = int(event->button());
    e.buttons = int(event->buttons());
    // The gizmo record has no field of its own for the modifiers.
    e.reserved = int(event->modifiers());
    return e;
}

bool NavToolBase::MouseOverUI(QMouseEvent* event) {
    const MouseEvent e = ConvertToOrvMouseEvent(event);
    for (AGizmo* gizmo : m_gizmos)
        if (gizmo->IsMouseOver(e))
            return true;
    return false;
}

bool NavToolBase::OnMouseButtonDown(QMouseEvent* event) {
    const MouseEvent e = ConvertToOrvMouseEvent(event);
    // Each gizmo sees the press, even after one has taken it. A taken press keeps drag() from
    // moving the camera and keeps the release from selecting.
    for (AGizmo* gizmo : m_gizmos)
        if (gizmo->OnMouseButtonDown(e))
            m_gizmoPressed = true;
    m_pressPosition[0] = m_lastPosition[0] = float(event->x());
    m_pressPosition[1] = m_lastPosition[1] = float(event->y());
    m_buttonDown = true;
    return false;
}

bool NavToolBase::OnMousePosition(QMouseEvent* event) {
    const MouseEvent e = ConvertToOrvMouseEvent(event);
    for (AGizmo* gizmo : m_gizmos)
        if (gizmo->OnMousePosition(e))
            break;
    if (m_buttonDown)
        drag(event);
    else
        hover(event);
    // Stored last, since drag() measures the movement from the previous position.
    m_lastPosition[0] = float(event->x());
    m_lastPosition[1] = float(event->y());
    return true;
}

void NavToolBase::drag(QMouseEvent* event) {
    if (m_gizmoPressed)
        return;
    // Decides only whether the release still counts as a click; the camera follows smaller
    // movements too. The limit is 10 pixels at 96 dpi and 15 at 144 dpi. Once passed, it holds
    // until the release, even if the pointer comes back.
    const int moved = std::abs(int(m_pressPosition[0]) - event->x()) +
                      std::abs(int(m_pressPosition[1]) - event->y());
    if (float(moved) > m_logicalDpi * 10.0f / 96.0f)
        m_dragged = true;
    if (!m_gc)
        return;
    const float w = float(m_gc->DeviceWidth()), h = float(m_gc->DeviceHeight());
    // Movements are taken as a fraction of the diagonal, so a drag has the same effect in a small
    // and a large view. At 1920 by 1080 the diagonal is about 2203 pixels, and a 22 pixel drag
    // adds about 2 radians per second to the orbit.
    const float diag = std::sqrt(w * w + h * h);
    if (!(diag > 0.0f))
        return;
    const float dxn = (float(event->x()) - m_lastPosition[0]) / diag;
    const float dyn = (float(event->y()) - m_lastPosition[1]) / diag;
    const Qt::MouseButtons buttons = event->buttons();
    // The whole button state is compared, so a drag with two buttons held moves nothing.
    if (buttons == Qt::LeftButton) {
        m_thetaRate -= 200.0f * dxn;
        m_phiRate -= 200.0f * dyn;
    } else if (buttons == Qt::RightButton) {
        // Seen from below the centre, the vertical sense is reversed.
        Pan(dxn, m_phi > kPiF / 2.0f ? -dyn : dyn);
    } else if (buttons == Qt::MiddleButton) {
        // Screen y grows downwards, so dragging up gives a negative dyn and raises the camera.
        m_elevateRate += 50.0f * dyn * -80.0f;
    }
}

void NavToolBase::hover(QMouseEvent* event) {
    if (!m_selector)
        return;
    const Vec<2, int> pixel(event->x(), event->y());
    if (m_selectionEnabled)
        m_selector->UpdateMouseOver(pixel);
    const bool links = linksEnabled();
    if (links != m_linksSeen) {
        m_linksSeen = links;
        // Forgetting the hovered object makes the comparison below see a change, so the link of an
        // object already under the pointer is found when links are switched on.
        if (links)
            m_hovered = ObjectInfo();
        else
            clearLink();
    }
    const bool toolTips = toolTipsEnabled();
    if (!links && !toolTips)
        return;
    ObjectInfo object;
    if (m_gc)
        m_gc->getIDAtPixel(pixel, object, true);
    if (object != m_hovered) {
        m_hovered = object;
        if (links) {
            clearLink();
            if (object.valid())
                m_link = featureLinkUrl(object.classFeatureID());
            if (!m_link.isEmpty())
                if (QWidget* widget = viewWidget())
                    widget->setCursor(Qt::PointingHandCursor);
        }
    }
    if (toolTips) {
        m_toolTipPosition = event->pos();
        // Each move restarts the delay, so the tooltip comes only after the pointer has been still
        // for a second.
        m_toolTipTimer->start(kToolTipDelayMs);
    }
}

void NavToolBase::clearLink() {
    m_link.clear();
    if (QWidget* widget = viewWidget())
        widget->unsetCursor();
}

bool NavToolBase::OnMouseButtonUp(QMouseEvent* event) {
    if (m_gizmoPressed) {
        const MouseEvent e = ConvertToOrvMouseEvent(event);
        for (AGizmo* gizmo : m_gizmos)
            if (gizmo->OnMouseButtonUp(e))
                break;
    }
    // A click is a press and release that no gizmo took and that stayed within the drag limit. The
    // flags are read here and cleared at the end, ready for the next press.
    if (!m_gizmoPressed && !m_dragged) {
        if (event->button() == Qt::LeftButton) {
            UpdateSelection(event);
        } else if (event->button() == Qt::RightButton && m_gc) {
            ObjectInfo object;
            m_gc->getIDAtPixel(Vec<2, int>(event->x(), event->y()), object, true);
            m_hovered = object;
            if (object.valid()) {
                m_toolTipPosition = event->pos();
                // A right click shows the information at once, without the pointer checks of the
                // delayed tooltip.
                ShowToolTip(false);
            }
        }
    }
    m_dragged = false;
    m_gizmoPressed = false;
    m_buttonDown = false;
    m_focusClick = false;
    return false;
}

bool NavToolBase::OnMouseButtonDoubleClick(QMouseEvent*) {
    if (!linksEnabled() || m_link.isEmpty())
        return false;
    // Otherwise a tooltip already under way could pop up while the link opens.
    m_toolTipTimer->stop();
    openLinkUrl(QUrl::fromUserInput(m_link));
    return true;
}

bool NavToolBase::OnMouseWheel(QWheelEvent* event) {
    if (!m_gc)
        return false;
    const float w = float(m_gc->DeviceWidth()), h = float(m_gc->DeviceHeight());
    const float diag = std::sqrt(w * w + h * h);
    const float delta = float(event->angleDelta().y());
    if (diag > 0.0f) {
        const float x = float(event->position().x()), y = float(event->position().y());
        // Shifts the centre towards the pointer when zooming in and away from it when zooming out.
        // With the pointer in the exact middle both terms are 0 and only the distance changes.
        Pan((w * 0.5f - x) / diag * 0.08f * delta / 120.0f,
            (h * 0.5f - y) / diag * 0.08f * delta / 120.0f);
    }
    // At distance 1000 one notch of 120 adds 1440 units per second inwards, which at 60 steps per
    // second comes to about 61 units.
    m_distanceRate -= delta * 12.0f * ZoomStep(m_distance);
    return true;
}

// ---- selection ----

void NavToolBase::EnableSelection(bool enable) {
    m_selectionEnabled = enable;
    if (m_selector) {
        if (enable)
            m_selector->EnableMouseOver();
        else
            m_selector->DisableMouseOver();
    }
}

bool NavToolBase::SelectionEnabled() const {
    return m_selectionEnabled;
}

bool NavToolBase::linksEnabled() const {
    if (m_linksForced)
        return true;
    auto* orvView = dynamic_cast<OrvView*>(view());
    return orvView && orvView->linksEnabled();
}

bool NavToolBase::toolTipsEnabled() const {
    auto* orvView = dynamic_cast<OrvView*>(view());
    return orvView && orvView->toolTipsEnabled();
}

void NavToolBase::UpdateSelection(QMouseEvent* event) {
    if (!m_selector || !m_selectionEnabled)
        return;
    // The click that brings the focus to the view must not change the selection as well.
    // OnViewCursorEnter sets the flag, and it is used up here.
    if (m_focusClick) {
        m_focusClick = false;
        return;
    }
    const std::shared_ptr<SelectionSet> selection = GetSelectionSet();
    if (!selection)
        return;
    const Vec<2, float> pixel(float(event->x()), float(event->y()));
    std::set<ObjectInfo> picked;
    m_selector->SelectInRect(pixel, pixel, picked);
    // The rectangle is a single point, yet several objects may be reported; the first in the set's
    // sort order is used.
    const ObjectInfo hit = picked.empty() ? ObjectInfo() : *picked.begin();
    const bool control = event->modifiers() & Qt::ControlModifier;
    // A plain click on nothing clears the selection. With Control held it is kept, so that a near
    // miss does not lose a selection built up click by click.
    if (!control && !hit.valid() && hit.classID() != kGizmoClassId) {
        selection->clear(-1);
        return;
    }
    using Op = api::SelectionSet::OperationType;
    // Clicking the sole selected feature again widens the selection to its siblings.
    if (!control && selection->queryContainsOnly(hit.classID(), hit.featureID())) {
        api::SelectionSet siblings(m_db, nullptr);
        if (SiblingsHook())
            SiblingsHook()(m_db, siblings, hit.classID(), hit.featureID());
        selection->combineSet(Op::Add, siblings);
        return;
    }
    if (hit.featureID() <= 0)
        return;
    api::SelectionSet hits(m_db, nullptr);
    if (m_db && m_db->GetClassType(hit.classID()) == kMarkupClassType && MarkupHook())
        MarkupHook()(m_db, hits, hit.classID(), hit.featureID());
    else
        hits.combineFeature(Op::Add, hit.classID(), hit.featureID());
    // Control toggles each hit on its own, so a group that is partly selected has its members
    // swapped. With an empty selection, toggling and setting give the same result, and the simpler
    // branch below does it.
    if (control && !selection->queryIsEmpty(-1)) {
        std::vector<api::SelectionSet::ClassFeatureID> ids;
        EnumerateIntoPushBackContainer<api::SelectionSet::ClassFeatureID,
                                       std::vector<api::SelectionSet::ClassFeatureID>>
            sink(&ids);
        hits.queryClassFeatureIDs(sink, -1, -1);
        for (const auto& id : ids)
            selection->toggleFeature(id.first, id.second);
    } else {
        selection->combineSet(Op::Set, hits);
    }
}

// ---- tooltips ----

void NavToolBase::ShowToolTip() {
    ShowToolTip(true);
}

void NavToolBase::ShowToolTip(bool tooltipMode) {
    // Also cancels a pending hover tooltip when a right click shows the information first.
    m_toolTipTimer->stop();
    QWidget* widget = viewWidget();
    if (!m_hovered.valid() || !view())
        return;
    if (tooltipMode) {
        // The delayed tooltip appears only if the pointer is still on the pixel where the timer
        // was started.
        if (!widget || !m_gc || widget->mapFromGlobal(QCursor::pos()) != m_toolTipPosition)
            return;
        ObjectInfo again;
        // The scene can change under a still pointer during the delay, so the object is looked up
        // once more.
        m_gc->getIDAtPixel(Vec<2, int>(m_toolTipPosition.x(), m_toolTipPosition.y()), again, true);
        if (again != m_hovered)
            return;
    }
    if (ToolTipHook())
        ToolTipHook()(m_hovered.classID(), m_hovered.featureID(), tooltipMode);
}

// ---- keys ----

bool NavToolBase::OnKeyDown(QKeyEvent* event) {
    if (suspended())
        return false;
    if (const int flag = FlagOfKey(event->key())) {
        // Only the bit is set; stepCamera does the moving, so the speed does not depend on the
        // keyboard's repeat rate.
        m_keyFlags |= flag;
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        const std::shared_ptr<SelectionSet> selection = GetSelectionSet();
        // Escape is used up only if there was something to clear; otherwise it goes on to the
        // gizmos.
        if (selection && !selection->queryIsEmpty(-1)) {
            selection->clear(-1);
            return true;
        }
    }
    // Control and Shift together force links on, whichever is pressed first: the second key
    // arrives with the other as its modifier.
    if ((event->key() == Qt::Key_Shift && (event->modifiers() & Qt::ControlModifier)) ||
        (event->key() == Qt::Key_Control && (event->modifiers() & Qt::ShiftModifier))) {
        m_linksForced = true;
        return true;
    }
    for (AGizmo* gizmo : m_gizmos)
        if (gizmo->KeyTest(event->key()))
            return true;
    return false;
}

bool NavToolBase::OnKeyUp(QKeyEvent* event) {
    if (suspended())
        return false;
    if (const int flag = FlagOfKey(event->key())) {
        m_keyFlags &= ~flag;
        return true;
    }
    if (event->key() == Qt::Key_Y) {
        m_keyFlags &= ~KeySink;
        return true;
    }
    if ((event->key() == Qt::Key_Shift && (event->modifiers() & Qt::ControlModifier)) ||
        (event->key() == Qt::Key_Control && (event->modifiers() & Qt::ShiftModifier))) {
        m_linksForced = false;
        return true;
    }
    return false;
}

bool NavToolBase::OnMove3D(float values[6]) {
    if (values[0] != 0.0f || values[1] != 0.0f)
        Pan(values[0] * 0.25f, values[1] * 0.25f);
    // Rising speeds up with the height of the eye over the centre: 100 units above it, a full
    // deflection of 1 adds 700 units per second, and 250 at the same height.
    if (values[2] != 0.0f)
        m_elevateRate += (std::fabs(m_eye[2] - m_centre[2]) * 4.5f + 250.0f) * values[2];
    if (values[3] != 0.0f)
        m_pitchRate += values[3] * 1140.0f;
    if (values[5] != 0.0f)
        m_turnRate += values[5] * 1140.0f;
    return true;
}

// ---- view events ----

void NavToolBase::OnViewHasFocus() {}

void NavToolBase::OnViewLostFocus() {
    // The releases of keys still held go to another window, so their bits would stay set and the
    // camera would keep moving.
    m_keyFlags = 0;
}

void NavToolBase::OnViewCursorEnter() {
    // Marks that the next click may be the one that gives this view the focus; UpdateSelection
    // then ignores it.
    if (view() && !view()->HasFocus())
        m_focusClick = true;
    if (m_selector)
        m_selector->EnableMouseOver();
}

void NavToolBase::OnViewCursorLeave() {
    if (m_selector)
        m_selector->DisableMouseOver();
}

} // namespace orv
