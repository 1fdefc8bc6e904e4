#include "svnavui/Core/facetron/Facetron.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/animation/ViewAlignShots.h"
#include "svnavui/Core/facetron/FacetronObserver.h"
#include "svnavui/Core/math/Quaternion.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/operations/OrbitOperation.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"

namespace Orbitra {

namespace {

constexpr double kCubePi = 3.14159265358979323846;
constexpr double kCubeRadiansToDegrees = 180.0 / kCubePi;

// Parts 0..25, the compass letters 26..29 and the ring targets 30..57.
const double kFacetronElements[Facetron::kElementCount][3] = {
    {-1, 0, 0},  {1, 0, 0},   {0, -1, 0},  {0, 1, 0},   {0, 0, -1},   {0, 0, 1},   {-1, -1, 0},
    {-1, 1, 0},  {1, -1, 0},  {1, 1, 0},   {0, -1, -1}, {0, -1, 1},   {0, 1, -1},  {0, 1, 1},
    {-1, 0, -1}, {1, 0, -1},  {-1, 0, 1},  {1, 0, 1},   {-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1},
    {-1, 1, 1},  {1, -1, -1}, {1, -1, 1},  {1, 1, -1},  {1, 1, 1},    {1, 0, 0},   {-1, 0, 0},
    {0, 0, 1},   {0, 0, -1},  {1, 0, -3},  {1, 0, -2},  {2, 0, -3},   {1, 0, -1},  {3, 0, -2},
    {2, 0, -1},  {3, 0, -1},  {3, 0, 1},   {2, 0, 1},   {3, 0, 2},    {1, 0, 1},   {2, 0, 3},
    {1, 0, 2},   {1, 0, 3},   {-1, 0, 3},  {-1, 0, 2},  {-2, 0, 3},   {-1, 0, 1},  {-3, 0, 2},
    {-2, 0, 1},  {-3, 0, 1},  {-3, 0, -1}, {-2, 0, -1}, {-3, 0, -2},  {-1, 0, -1}, {-2, 0, -3},
    {-1, 0, -2}, {-1, 0, -3}};

const char* const kFacetronNames[Facetron::kPartCount + Facetron::kButtonCount] = {
    "Back",
    "Front",
    "Bottom",
    "Top",
    "Right",
    "Left",
    "Back Bottom",
    "Back Top",
    "Front Bottom",
    "Front Top",
    "Right Bottom",
    "Left Bottom",
    "Right Top",
    "Left Top",
    "Back Right",
    "Front Right",
    "Back Left",
    "Front Left",
    "Back Right Bottom",
    "Back Left Bottom",
    "Back Right Top",
    "Back Left Top",
    "Front Right Bottom",
    "Front Left Bottom",
    "Front Right Top",
    "Front Left Top",
    "Rotate Counter-Clockwise",
    "Rotate Clockwise",
    "Home",
    "",
    "",
    ""};

double CubeAxisValue(const Vector3& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

Vector3 CubeVectorOf(const double c[3]) {
    return Vector3(c[0], c[1], c[2]);
}

double CubeAcosDegrees(double value) {
    return std::acos(std::max(-1.0, std::min(1.0, value))) * kCubeRadiansToDegrees;
}

// An axis-aligned box in cube space.
struct CubeBox {
    double lo[3];
    double hi[3];
};

// The outward face of a box on axis k, side sign: four corners that run clockwise seen from
// outside, the winding the renderer keeps when it culls.
void CubeFaceCorners(const CubeBox& b, int k, int sign, double out[4][3]) {
    const int a = (k + 1) % 3;
    const int c = (k + 2) % 3;
    const int u = sign > 0 ? a : c;
    const int w = sign > 0 ? c : a;
    const double at = sign > 0 ? b.hi[k] : b.lo[k];
    const double us[4] = {b.lo[u], b.lo[u], b.hi[u], b.hi[u]};
    const double ws[4] = {b.lo[w], b.hi[w], b.hi[w], b.lo[w]};
    for (int i = 0; i < 4; ++i) {
        out[i][k] = at;
        out[i][u] = us[i];
        out[i][w] = ws[i];
    }
}

void PushCubePoint(std::vector<float>& out, const double p[3]) {
    out.push_back(float(p[0]));
    out.push_back(float(p[1]));
    out.push_back(float(p[2]));
}

void PushCubePoint(std::vector<float>& out, const Vector3& p) {
    out.push_back(float(p.x));
    out.push_back(float(p.y));
    out.push_back(float(p.z));
}

// The face-map tile and the reading axes of the picture on each outward side: +x front,
// -x back, +z left, -z right, +y top, -y bottom. Our face strip holds eight square tiles in
// that order (the last two empty).
struct CubeSideLook {
    int tile;
    double right[3];
    double up[3];
};

const CubeSideLook& CubeLookOf(int k, int sign) {
    static const CubeSideLook kLooks[3][2] = {
        {{1, {0, 0, 1}, {0, 1, 0}}, {0, {0, 0, -1}, {0, 1, 0}}},
        {{5, {0, 0, -1}, {1, 0, 0}}, {4, {0, 0, -1}, {-1, 0, 0}}},
        {{3, {-1, 0, 0}, {0, 1, 0}}, {2, {1, 0, 0}, {0, 1, 0}}}};
    return kLooks[k][sign > 0 ? 1 : 0];
}

constexpr double kFaceMapTiles = 8.0;

} // namespace

void FacetronTransitionShotObserver::OnShotEnd(Shot*, const CameraParameters&) {
    if (m_cube)
        m_cube->EndRewindCapture();
}

FacetronObserver::~FacetronObserver() = default;

Facetron::Facetron() : m_shotObserver(new FacetronTransitionShotObserver(this)) {
    ComputeLayout();
}

Facetron::~Facetron() {
    delete m_shotObserver;
}

void Facetron::SetCameraOperations(CameraOperations* operations) {
    m_operations = operations;
}

void Facetron::SetRenderer(Renderer* renderer) {
    m_renderer = renderer;
}

void Facetron::SetRewindHistory(RewindShot* history) {
    m_history = history;
}

Vector3 Facetron::ElementVector(int element) {
    if (element < 0 || element >= kElementCount)
        return Vector3();
    return CubeVectorOf(kFacetronElements[element]);
}

const char* Facetron::Name(int index) {
    if (index < 0 || index >= kPartCount + kButtonCount)
        return "";
    return kFacetronNames[index];
}

bool Facetron::Initialize() {
    if (!m_renderer)
        return false;
    for (int id = 0; id <= 15; ++id)
        m_renderer->AddTextureReference(id);
    m_renderer->UpdateResources();
    m_homeText = m_renderer->LoadStringResource(69);
    m_lockText = m_renderer->LoadStringResource(70);
    m_partText = m_renderer->LoadStringResource(71);
    m_compassText = m_renderer->LoadStringResource(72);
    m_menuText = m_renderer->LoadStringResource(73);
    m_worldSpaceText = m_renderer->LoadStringResource(68);
    const bool labelsWrong = (m_label != nullptr) != m_parameters.drawUCSMenu;
    if (m_ucsName != m_worldSpaceText || labelsWrong) {
        m_ucsName = m_worldSpaceText;
        MakeLabels(false);
    }
    return true;
}

bool Facetron::Shutdown() {
    if (!m_renderer)
        return false;
    for (int id = 0; id <= 15; ++id)
        m_renderer->RemoveTextureReference(id);
    DestroyLabels();
    m_renderer->UpdateResources();
    return true;
}

void Facetron::DestroyLabels() {
    if (m_renderer) {
        if (m_label)
            m_renderer->DestroyIcon(m_label);
        if (m_labelHighlighted)
            m_renderer->DestroyIcon(m_labelHighlighted);
    }
    m_label = nullptr;
    m_labelHighlighted = nullptr;
}

void Facetron::MakeLabels(bool notify) {
    DestroyLabels();
    if (m_parameters.drawUCSMenu && m_renderer) {
        const bool badge = !m_parameters.orientToUCS && m_ucsName != m_worldSpaceText;
        const std::wstring& second = badge ? m_worldSpaceText : m_emptyText;
        const int width = m_parameters.drawCompass ? int(m_size * 1.4) : m_size;
        m_label = m_renderer->CreateUCSMenuLabel(m_ucsName.c_str(), second.c_str(), false, width);
        m_labelHighlighted =
            m_renderer->CreateUCSMenuLabel(m_ucsName.c_str(), second.c_str(), true, width);
    }
    m_labelsWithCompass = m_parameters.drawCompass;
    m_labelSize = m_size;
    if (notify && m_operations)
        m_operations->RequestApplicationUpdate();
}

void Facetron::SetCoordinateSystemName(const std::wstring& name, bool notify) {
    const bool changed = name != m_ucsName;
    const bool presenceWrong = (m_label != nullptr) != m_parameters.drawUCSMenu;
    m_ucsName = name;
    MakeLabels(notify || changed || presenceWrong);
}

bool Facetron::AddObserver(FacetronObserver* observer) {
    if (!observer)
        return false;
    m_observers.insert(observer);
    return true;
}

void Facetron::RemoveObserver(FacetronObserver* observer) {
    m_observers.erase(observer);
}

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
        const int automatic = int(std::min(m_width, m_height) * p.autoSizeFraction);
        m_size = std::min(std::max(automatic, int(p.tinySize)), int(p.mediumSize));
        break;
    }
    }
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

Box2 Facetron::Viewport() const {
    const FacetronParameters& p = m_parameters;
    const double a = p.drawCompass ? double(int(m_size * p.compassScale)) : double(m_size);
    const double cx = std::trunc((p.viewportMarginX * m_signX + (m_signX - 1) * 0.5) * a +
                                 p.offsetX + m_anchorX) +
                      a / 2.0;
    const double cy = std::trunc((p.viewportMarginY * m_signY + (m_signY - 1) * 0.5) * a +
                                 p.offsetY + m_anchorY) +
                      a / 2.0;
    return Box2(Vector2(cx, cy), Vector2(a / 2.0, a / 2.0));
}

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

bool Facetron::ViewInCube(Vector3& direction, Vector3& up) const {
    if (!m_operations)
        return false;
    CameraParameters camera;
    m_operations->QueryCameraParameters(camera);
    direction = WorldToCube((camera.center - camera.eye).Normalized()).Normalized();
    up = WorldToCube(camera.up.Normalized()).Normalized();
    return true;
}

CameraParameters Facetron::CubeCamera(const CameraParameters& camera) const {
    const Vector3 d = WorldToCube((camera.center - camera.eye).Normalized()).Normalized();
    const Vector3 up = WorldToCube(camera.up.Normalized()).Normalized();
    double distance = m_parameters.viewDistance;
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

bool Facetron::ButtonsShown() const {
    return m_parameters.showButtons && !m_dragging &&
           (m_parameters.alwaysShowButtons || m_near || m_proximity >= 0.0001);
}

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
        height += m_size < 48 ? 24 : 32;
        if (!p.orientToUCS && m_ucsName != m_worldSpaceText)
            height += 14;
    }
}

std::wstring Facetron::GetTooltipText() const {
    if (!m_parameters.visible || m_parameters.inactive)
        return m_emptyText;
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
        tabs[f] = std::fabs(std::fabs(direction.Dot(v)) - 1.0) > kEpsilon;
    }
    return true;
}

namespace {

// The box of a part; when grow is set, the sides that lean away from the viewer while the
// part faces it on another axis are pushed out, so thin silhouette parts stay easy to hit.
CubeBox CubePartBox(const FacetronParameters& p, const Vector3& v, bool grow, const Vector3& d) {
    CubeBox b;
    const double fh = p.faceHalfSize, ew = p.edgeWidth, gap = p.partGap;
    double prod[3];
    for (int i = 0; i < 3; ++i)
        prod[i] = CubeAxisValue(d, i) * CubeAxisValue(v, i);
    for (int i = 0; i < 3; ++i) {
        const double c = CubeAxisValue(v, i);
        if (c == 0.0) {
            b.lo[i] = gap - fh;
            b.hi[i] = fh - gap;
            continue;
        }
        b.lo[i] = c > 0 ? fh : -(fh + ew);
        b.hi[i] = c > 0 ? fh + ew : -fh;
        if (!grow || prod[i] <= 0.0)
            continue;
        bool facing = false;
        for (int j = 0; j < 3; ++j)
            if (j != i && prod[j] < 0.0)
                facing = true;
        if (!facing)
            continue;
        const double extra = 3.0 * ew * std::fabs(prod[i]);
        if (c > 0)
            b.hi[i] += extra;
        else
            b.lo[i] -= extra;
    }
    return b;
}

void CubeBoxQuads(const CubeBox& b, std::vector<float>& out) {
    for (int k = 0; k < 3; ++k)
        for (int sign : {-1, 1}) {
            double corners[4][3];
            CubeFaceCorners(b, k, sign, corners);
            for (auto& corner : corners)
                PushCubePoint(out, corner);
        }
}

} // namespace

int Facetron::PickElement(const Vector3& direction, const Vector3&) {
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
    const double h = p.faceHalfSize + p.edgeWidth + p.partGap;

    // 1. The faces with their tabs; a hit on a face that has a tab wins at once.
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
        const Vector3 t = direction.Cross(v).Normalized();
        const Vector3 nearMid = v * h;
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
    int id = m_renderer->GetPickedId();
    if (id >= 0 && id < 6 && m_faceTabs[id])
        return id;

    Vector3 worldDirection = (camera.center - camera.eye).Normalized();
    const bool upward =
        worldDirection.Dot(m_operations->GetApplicationParameters().localUp.Normalized()) > 0.0;
    const bool compass = p.drawCompass && !(p.showButtons && m_hoveredButton >= 0);
    const double plane = -(p.shadowDepth + h);
    auto pickLetters = [&]() {
        m_renderer->BeginPick(point, viewport, cube, 1);
        for (int e = 26; e <= 29; ++e) {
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
    };

    // 2. With the camera looking up, the letters hang in front of the cube.
    if (upward && compass) {
        id = pickLetters();
        if (id >= 0)
            return id;
    }
    // 3. The 26 parts.
    m_renderer->BeginPick(point, viewport, cube, 1);
    for (int part = 0; part < kPartCount; ++part) {
        std::vector<float> quads;
        CubeBoxQuads(CubePartBox(p, ElementVector(part), true, direction), quads);
        m_renderer->PickQuads(unsigned(quads.size() / 3), quads.data(), part);
    }
    m_renderer->EndPick();
    id = m_renderer->GetPickedId();
    if (id >= 0 && (!p.facesOnly || id < 6))
        return id;
    // 4. Otherwise the letters after the parts.
    if (!upward && compass) {
        id = pickLetters();
        if (id >= 0)
            return id;
    }
    // 5. The ring targets.
    if (compass) {
        m_renderer->BeginPick(point, viewport, cube, 1);
        const double half = 0.0325;
        for (int e = 30; e < kElementCount; ++e) {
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
        id = m_renderer->GetPickedId();
        if (id >= 0)
            return id;
    }
    return -1;
}

int Facetron::PickButton() {
    if (!m_renderer || !m_operations)
        return -1;
    CameraParameters camera;
    m_operations->QueryCameraParameters(camera);
    const Box2 whole(Vector2(m_width / 2.0, m_height / 2.0),
                     Vector2(m_width / 2.0, m_height / 2.0));
    m_renderer->BeginPick(CursorPoint(), whole, camera, 0);
    for (int b = 0; b < kButtonCount; ++b) {
        Box2 box;
        if (!ButtonBox(b, box))
            continue;
        float corners[12];
        box.GetCorners(0.0f, corners);
        m_renderer->PickQuads(4, corners, b);
    }
    m_renderer->EndPick();
    return m_renderer->GetPickedId();
}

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
        if (!m_pressed) {
            m_hovered = -1;
            if (!m_parameters.inactive && m_parameters.pickParts && !m_menuOpen)
                m_hovered = PickElement(direction, up);
            if (!shot)
                m_highlighted = m_hovered;
        }
        m_hoveredButton = -1;
        m_rawHoveredButton = -1;
        if (!m_menuOpen && !m_parameters.inactive) {
            int button = PickButton();
            if (m_pressed && button != m_pressedButton)
                button = -1;
            m_rawHoveredButton = button;
            if (!shot)
                m_hoveredButton = button;
        }
        hoverChanged = m_highlighted != oldHighlight || m_hoveredButton != oldButton;
    }
    const bool fadeChanged = UpdateFade();
    if (requestRedraw && m_parameters.visible && (hoverChanged || fadeChanged))
        m_operations->RequestApplicationUpdate();
}

bool Facetron::UpdateFade() {
    const FacetronParameters& p = m_parameters;
    if (!m_operations || !p.visible)
        return false;
    ComputeLayout();
    const int oldRegion = m_currentRegion;
    Vector3 direction, up;
    ViewInCube(direction, up);
    UpdateCurrentRegion(direction);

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
    if (!(p.inactive || (!m_dragging && (a.continuousUpdate || outside)))) {
        const double kx = (p.drawCompass ? 1.31 : 1.0) + (a.lockSceneBounds ? 0.14 : 0.0);
        const double ky = p.drawCompass ? 1.61 : 1.2;
        nearNow = dx > 0 && dx < s * kx && dy > 0 && dy < s * ky - p.offsetY;
        double ch, cv;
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
        proximity = m_dragging ? 1.0 : std::min(ch, cv);
        opacity = p.minOpacity + (1.0 - p.minOpacity) * proximity;
    }
    const bool changed = m_currentRegion != oldRegion || nearNow != m_near ||
                         std::fabs(opacity - m_opacity) > p.opacityEpsilon;
    m_near = nearNow;
    m_proximity = proximity;
    if (changed)
        m_opacity = opacity;
    return changed;
}

void Facetron::RenderQuads(const float* positions, const float* texcoords, unsigned count,
                           const float colour[3], float opacity, int texture, int mode,
                           float lineWidth) {
    Renderer::MaterialParams material;
    material.color[0] = colour[0];
    material.color[1] = colour[1];
    material.color[2] = colour[2];
    material.color[3] = opacity;
    material.texture = texture;
    material.drawMode = Renderer::DrawMode(mode);
    material.lineWidth = lineWidth;
    m_renderer->RenderGeometry(count, positions, texture == kNoTexture ? nullptr : texcoords,
                               &material);
}

void Facetron::DrawPart(int part, const float colour[3], float opacity, int texture, int mode,
                        float lineWidth, bool grow, const Vector3& direction) {
    const FacetronParameters& p = m_parameters;
    const double h = p.faceHalfSize + p.edgeWidth + p.partGap;
    const Vector3 v = ElementVector(part);
    const CubeBox box = CubePartBox(p, v, grow, direction);
    std::vector<float> positions;
    std::vector<float> texcoords;
    for (int k = 0; k < 3; ++k) {
        const double c = CubeAxisValue(v, k);
        if (c == 0.0)
            continue;
        const int sign = c > 0 ? 1 : -1;
        double corners[4][3];
        CubeFaceCorners(box, k, sign, corners);
        const CubeSideLook& look = CubeLookOf(k, sign);
        for (int i = 0; i < 4; ++i) {
            PushCubePoint(positions, corners[i]);
            const Vector3 q = CubeVectorOf(corners[i]);
            const double u = (q.Dot(CubeVectorOf(look.right)) + h) / (2.0 * h);
            const double w = (q.Dot(CubeVectorOf(look.up)) + h) / (2.0 * h);
            if (texture == 0 || texture == 1) {
                texcoords.push_back(float(u));
                texcoords.push_back(float((look.tile + 1.0 - w) / kFaceMapTiles));
            } else {
                texcoords.push_back(i >= 2 ? 1.0f : 0.0f);
                texcoords.push_back(i == 1 || i == 2 ? 0.0f : 1.0f);
            }
        }
    }
    RenderQuads(positions.data(), texcoords.data(), unsigned(positions.size() / 3), colour, opacity,
                texture, mode, lineWidth);
}

void Facetron::DrawCube(const Vector3& direction, const Vector3&) {
    const FacetronParameters& p = m_parameters;
    const float opacity = float(m_opacity);
    const double h = p.faceHalfSize + p.edgeWidth + p.partGap;
    const bool highlighting = HighlightingApplies();
    const int highlighted =
        highlighting && m_highlighted >= 0 && m_highlighted < kPartCount ? m_highlighted : -1;
    const int current = p.highlightCurrent ? m_currentRegion : -1;

    for (int part = 0; part < kPartCount; ++part) {
        if (part == highlighted || part == current)
            continue;
        DrawPart(part, p.faceColour, opacity, 0, Renderer::DrawFilled, 1.0f, false, direction);
    }
    if (highlighted >= 0)
        DrawPart(highlighted, p.hoverColour, opacity, 0, Renderer::DrawFilled, 1.0f, false,
                 direction);
    if (current >= 0 && current != highlighted) {
        const double b = std::min(1.0, std::max(0.5, m_proximity * m_opacity));
        float tint[3];
        for (int i = 0; i < 3; ++i)
            tint[i] = float(p.faceColour[i] * (1.0 - b) + p.currentColour[i] * b);
        DrawPart(current, tint, opacity, 0, Renderer::DrawFilled, 1.0f, false, direction);
    }

    // Tabs beside the faces seen edge-on while the view looks straight at a face.
    bool tabs[6];
    if (FaceTabs(direction, tabs)) {
        for (int f = 0; f < 6; ++f) {
            if (!tabs[f])
                continue;
            const Vector3 v = ElementVector(f);
            const Vector3 t = direction.Cross(v).Normalized();
            const Vector3 tip = v * (h + p.tabOffset);
            const Vector3 base = v * (h + p.tabOffset + p.tabWidth);
            std::vector<float> quad;
            PushCubePoint(quad, base + t * p.tabWidth);
            PushCubePoint(quad, tip);
            PushCubePoint(quad, base - t * p.tabWidth);
            PushCubePoint(quad, base + t * p.tabWidth);
            const float uv[8] = {0.1f, 0.1f, 0.1f, 1.0f / 6.0f, 0.9f, 1.0f / 6.0f, 0.9f, 0.1f};
            const float* colour =
                (highlighting && m_highlighted == f) ? p.hoverColour : p.faceColour;
            RenderQuads(quad.data(), uv, 4, colour, opacity, 0, Renderer::DrawFilled, 1.0f);
        }
    }

    // The shadow under the cube.
    const double plane = -(p.shadowDepth + h);
    {
        const double e = p.shadowMargin + h;
        const float corners[12] = {float(-e),    float(plane), float(-e),    float(e),
                                   float(plane), float(-e),    float(e),     float(plane),
                                   float(e),     float(-e),    float(plane), float(e)};
        const float uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
        const float black[3] = {0, 0, 0};
        RenderQuads(corners, uv, 4, black, p.shadowOpacity * opacity, 3,
                    Renderer::DrawFilledNoDepthWrite, 1.0f);
    }

    if (p.drawCompass) {
        const bool ringHovered =
            m_hovered >= 30 && m_hovered < kElementCount && !(m_hoveredButton >= 0);
        const double e = p.compassRingWidth + h;
        const double y = plane - 0.0005;
        for (int copy = 0; copy < 2; ++copy) {
            // The second copy runs its first axis the other way round: it faces down.
            const double f = copy == 0 ? 1.0 : -1.0;
            const double corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
            std::vector<float> quad;
            for (const auto& c : corners)
                PushCubePoint(quad, CompassToCube(Vector3(f * c[1] * e, y, c[0] * e)));
            const float uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
            RenderQuads(quad.data(), uv, 4, ringHovered ? p.hoverColour : p.faceColour,
                        p.compassOpacity * opacity, ringHovered ? 5 : 4, Renderer::DrawFilled,
                        1.0f);
        }
        const int letter = m_highlighted >= 26 && m_highlighted <= 29 ? m_highlighted : -1;
        auto drawLetter = [&](int element, const float* colour) {
            const Vector3 centre = ElementVector(element) * (p.compassLetterDistance + h + 0.05);
            const int quarter = 3 - (element - 26);
            const float u0 = quarter * 0.25f, u1 = u0 + 0.25f;
            for (int copy = 0; copy < 2; ++copy) {
                const double f = copy == 0 ? 1.0 : -1.0;
                const double y2 = copy == 0 ? plane : plane - 0.001;
                const double corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
                std::vector<float> quad;
                for (const auto& c : corners)
                    PushCubePoint(quad, CompassToCube(Vector3(centre.x + f * 0.05 * c[1], y2,
                                                              centre.z + 0.05 * c[0])));
                const float uv[8] = {u0, 1, u0, 0, u1, 0, u1, 1};
                RenderQuads(quad.data(), uv, 4, colour, opacity, 6, Renderer::DrawFilled, 1.0f);
            }
        };
        for (int e = 26; e <= 29; ++e)
            if (e != letter)
                drawLetter(e, p.compassColour);
        if (letter >= 0 && !p.inactive)
            drawLetter(letter, p.compassHoverColour);
    }

    // Outlines: the whole cube, then every part in the outline colour.
    const int current0 = m_currentRegion;
    const bool hittable = current0 >= 0 && (!p.facesOnly || current0 < 6);
    const bool straight = std::fabs(1.0 - m_currentAlignment) <= kEpsilon && hittable;
    const int edgeTexture = straight ? kNoTexture : 2;
    {
        CubeBox whole;
        for (int i = 0; i < 3; ++i) {
            whole.lo[i] = -h;
            whole.hi[i] = h;
        }
        std::vector<float> quads;
        CubeBoxQuads(whole, quads);
        std::vector<float> uv;
        for (size_t q = 0; q < quads.size() / 12; ++q)
            uv.insert(uv.end(), {0, 1, 0, 0, 1, 0, 1, 1});
        RenderQuads(quads.data(), uv.data(), unsigned(quads.size() / 3), p.outlineColour, opacity,
                    edgeTexture, Renderer::DrawWireOnTop, float(m_size * 0.01));
    }
    for (int part = 0; part < kPartCount; ++part) {
        if (part == highlighted || part == current)
            continue;
        DrawPart(part, p.outlineColour, opacity, edgeTexture, Renderer::DrawWireOnTop, 1.0f, false,
                 direction);
    }
    if (highlighted >= 0)
        DrawPart(highlighted, p.hoverOutlineColour, opacity, kNoTexture, Renderer::DrawWireOnTop,
                 1.0f, false, direction);
    if (p.separateFaceText && m_size != p.tinySize)
        for (int part = 0; part < kPartCount; ++part)
            DrawPart(part, p.textColour, p.textOpacity * opacity, 1, Renderer::DrawFilledOnTop,
                     1.0f, false, direction);
}

void Facetron::DrawButtons() {
    const float white[3] = {1, 1, 1};
    const float fade = float(m_proximity * m_opacity);
    const float uv[8] = {0, 1, 0, 0, 1, 0, 1, 1};
    for (int b = 2; b <= 4; ++b) {
        Box2 box;
        if (!ButtonBox(b, box))
            continue;
        const bool hovered = m_hoveredButton == b;
        int texture = 0;
        float opacity = fade;
        if (b == 2) {
            texture = hovered ? 8 : 7;
        } else if (b == 3) {
            texture = hovered ? 10 : 9;
        } else {
            texture = hovered ? 12 : 11;
            if (hovered)
                opacity = 1.0f;
            // Hit-tested at its full side, drawn at half of it.
            box.halfSize = box.halfSize * 0.5;
        }
        float corners[12];
        box.GetCorners(0.0f, corners);
        RenderQuads(corners, uv, 4, white, opacity, texture, Renderer::DrawFilledTwoSidedOnTop,
                    1.0f);
    }
    Box2 labelBox;
    if (ButtonBox(5, labelBox)) {
        DynamicIcon2D* icon =
            m_hoveredButton == 5 && m_labelHighlighted ? m_labelHighlighted : m_label;
        icon->SetPosition(labelBox.center);
        icon->SetOpacity(m_opacity);
        m_renderer->Render(icon);
    }
}

void Facetron::Render() {
    if (!m_operations || !m_parameters.visible)
        return;
    UpdateProximity(false);
    if (!m_renderer)
        return;
    CameraParameters camera;
    m_operations->QueryCameraParameters(camera);
    Vector3 direction, up;
    ViewInCube(direction, up);
    if (m_renderer->BeginRender(Viewport(), CubeCamera(camera), Renderer::RenderModePerspective)) {
        DrawCube(direction, up);
        m_renderer->EndRender();
    }
    const Box2 whole(Vector2(m_width / 2.0, m_height / 2.0),
                     Vector2(m_width / 2.0, m_height / 2.0));
    if (m_renderer->BeginRender(whole, camera, Renderer::RenderModeScreen)) {
        DrawButtons();
        m_renderer->EndRender();
    }
}

// ---- Interaction ----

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
    if (m_hovered >= 26 && m_hovered < kElementCount)
        ComputeCompassSigns();
    m_pressPending = true;
    return true;
}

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
    const bool vertical = 1.0 - std::fabs(e) < kEpsilon;
    double heading;
    if (vertical) {
        heading = CubeAcosDegrees(c.Dot(F));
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
    double angle = m - heading;
    while (angle < 0.0)
        angle += 360.0;
    m_compassSignX = angle < 90.0 || angle > 270.0;
    m_compassSignY = angle > 0.0 && angle < 180.0;
    if (!vertical && c.Dot(U) < 0.0) {
        m_compassSignX = !m_compassSignX;
        m_compassSignY = !m_compassSignY;
    }
    if (e > 0.0)
        m_compassSignY = !m_compassSignY;
}

bool Facetron::MouseMove(int x, int y) {
    const FacetronParameters& p = m_parameters;
    if (!m_operations || !p.visible || p.inactive)
        return false;
    const bool compassElement = m_hovered >= 26 && m_hovered < kElementCount;
    ApplicationParameters& a = m_operations->GetApplicationParameters();
    if (m_dragging && compassElement) {
        m_compassMotionX += m_compassSignX ? (m_lastX - x) : (x - m_lastX);
        m_compassMotionY += m_compassSignY ? (y - m_lastY) : (m_lastY - y);
        a.orbitUseCustomFrame = true;
        a.orbitFrameUp = m_operations->GetUpVector();
        a.orbitFrameFront = m_operations->GetFrontVector();
        m_operations->SetOperationPosition(m_pressX +
                                               int((m_compassMotionX + m_compassMotionY) / 2.0),
                                           m_height - m_pressY - 1, 1);
        m_lastX = x;
        m_lastY = y;
    } else {
        m_operations->SetOperationPosition(x, m_height - y - 1, 1);
    }
    if (!m_pressed)
        return m_dragging;
    if (std::abs(x - m_pressX) <= p.dragThreshold && std::abs(y - m_pressY) <= p.dragThreshold)
        return m_dragging;
    const bool part = m_hovered >= 0 && m_hovered < kPartCount;
    if (m_dragging || !(part || compassElement) || !p.dragEnabled)
        return m_dragging;

    m_dragging = true;
    m_operations->CenterPivotInView();
    const int code = EventCode();
    {
        const std::set<FacetronObserver*> observers = m_observers;
        for (FacetronObserver* observer : observers)
            observer->OnDragStarted(code);
    }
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
    if (auto* orbit = dynamic_cast<OrbitOperation*>(m_operations->GetOperation(1))) {
        const CameraParameters& started = orbit->StartCamera();
        if (!m_operations->IsSameCamera(&started, &m_operations->GetCurrentCamera()))
            m_operations->ApplyCameraParameters(started);
    }
    BeginRewindCapture();
    return true;
}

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
            a.orbitUseCustomFrame = false;
            a.orbitSnapToViews = false;
            m_operations->EndOperation(1);
            m_operations->EndShot();
            EndRewindCapture();
        } else {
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
        request.spinAngle = p.compassAngle + 90.0;
    } else {
        if (p.showButtons) {
            if (m_hoveredButton == 2)
                return GoHome();
            if (m_hoveredButton == 3) {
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
    m_highlighted = element;
    return true;
}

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
    if (m_pressed && m_pressedButton >= 0 && m_pressedButton != 4)
        return false;
    m_hovered = m_highlighted = -1;
    m_hoveredButton = -1;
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
    m_renderer->OpenUCSMenu(int(box.center.x), int(m_height - box.center.y));
    m_menuOpen = false;
}

} // namespace Orbitra
