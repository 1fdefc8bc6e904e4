/*
 * Holds the navigation cube's setup and its text labels: the direction and name tables for its
 * elements, the borrowed camera operations, renderer and rewind history, and the observer set.
 * SetRenderer has to come before Initialize, which takes texture references, loads strings and
 * builds the labels where needed; Shutdown gives back the same references and destroys the labels
 * through that renderer. Start-up and a new coordinate system name both rebuild the labels through
 * MakeLabels.
 */
#include "svnavui/Core/facetron/Facetron.h"

#include <set>

#include "FacetronPrivate.h"
#include "svnavui/Core/facetron/FacetronObserver.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"

namespace Orbitra {

using namespace cubegeometry;

namespace {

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

// Entries 0 to 25 follow kFacetronElements, so part 9, {1, 1, 0}, is Front Top. From 26 the two
// tables part ways: here come button names, with Home at 28, while element 28 is a compass letter.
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

} // namespace

void FacetronTransitionShotObserver::OnShotEnd(Shot*, const CameraParameters&) {
    if (m_cube)
        m_cube->EndRewindCapture();
}

FacetronObserver::~FacetronObserver() = default;

Facetron::Facetron() : m_shotObserver(new FacetronTransitionShotObserver(this)) {
    ComputeLayout();
}

// The shot observer is owned here; the camera operations, renderer and history are borrowed and
// left alone.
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

// Fails without a renderer. The coordinate system name ends up as the world space text, whatever
// was set before, and the labels are rebuilt if that changed the name or if their presence
// disagrees with drawUCSMenu. MakeLabels gets false, so no application update is requested.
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

// The pointers are cleared even without a renderer, so a second call has nothing left to destroy.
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

// Replaces both icons, the plain one and the highlighted one that DrawButtons swaps in on hover.
// The world space name is passed as second text when orientToUCS is off and the current system is
// not the world one. With the compass on, the width grows to 1.4 times the size, cut to a whole
// number: 128 gives 179.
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

// Both flags are worked out before the name and labels are replaced, or they would compare the new
// state with itself. The labels are rebuilt on each call; the flags and notify decide just whether
// an update is requested.
void Facetron::SetCoordinateSystemName(const std::wstring& name, bool notify) {
    const bool changed = name != m_ucsName;
    const bool presenceWrong = (m_label != nullptr) != m_parameters.drawUCSMenu;
    m_ucsName = name;
    MakeLabels(notify || changed || presenceWrong);
}

// Refuses null. Adding an observer twice keeps one entry and still returns true, so one
// RemoveObserver is enough.
bool Facetron::AddObserver(FacetronObserver* observer) {
    if (!observer)
        return false;
    m_observers.insert(observer);
    return true;
}

void Facetron::RemoveObserver(FacetronObserver* observer) {
    m_observers.erase(observer);
}

} // namespace Orbitra
