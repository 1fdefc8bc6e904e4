#include "MainWindow/StatusBar.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <limits>

#include "MainWindow/AtriumView.h"
#include "svcore/Vec.h"

namespace {

// Bold with a dark outline.
constexpr int kStatusTextStyle = 3;
// The smoothing's weights. The new reading's weight is the single-precision number that the
// status line has always used, a little above 0.1.
constexpr float kStatusNewWeight = 0.100000024f;
constexpr float kStatusOldWeight = 0.9f;

// Drawing a text costs an image and a texture: an unchanged text keeps the ones it has, and
// only follows the view's edges.
void StatusSetLabelText(orv::LabelGizmo& label, const wchar_t* text, int size) {
    if (label.Text() != text)
        label.SetText(text, size, kStatusTextStyle);
    else
        label.SetPosition(label.Position());
}

} // namespace

StatusBar::StatusBar(AtriumView* view)
    : orv::CanvasGizmo(nullptr, view ? view->GetGC() : nullptr), m_view(view) {
    CreateLabels();
}

StatusBar::~StatusBar() = default;

void StatusBar::CreateLabels() {
    const int size = int(m_textSize);
    m_coordinates = std::make_unique<orv::LabelGizmo>(nullptr, GC());
    m_coordinates->SetText(L"X: ? Y: ? Z: ?", size, kStatusTextStyle);
    m_coordinates->SetPosition(0.0f, 0.0f);
    m_coordinates->SetDock(DockBottom);
    AddChildNode(m_coordinates->GetRenderNode());

    m_fps = std::make_unique<orv::LabelGizmo>(nullptr, GC());
    m_fps->SetText(L"0 fps", size, kStatusTextStyle);
    m_fps->SetPosition(0.0f, 0.0f);
    m_fps->SetDock(DockBottom | DockRight);
}

void StatusBar::SetShown(bool shown) {
    if (shown && !m_shown) {
        AddChildNode(m_coordinates->GetRenderNode());
        // Switched on while the bar was hidden, the label is attached already.
        if (m_fpsShown)
            AttachFps(true);
        m_shown = true;
    } else if (!shown && m_shown) {
        RemoveChildNode(m_coordinates->GetRenderNode());
        AttachFps(false);
        m_shown = false;
    }
}

void StatusBar::ToggleFps() {
    m_fpsShown = !m_fpsShown;
    AttachFps(m_fpsShown);
}

void StatusBar::AttachFps(bool attached) {
    if (attached == m_fpsAttached)
        return;
    if (attached)
        AddChildNode(m_fps->GetRenderNode());
    else
        RemoveChildNode(m_fps->GetRenderNode());
    m_fpsAttached = attached;
}

double StatusBar::FrameRate() const {
    return m_view ? m_view->Fps() : 0.0;
}

bool StatusBar::Update(float, float, double) {
    if (!m_shown)
        return true;
    OnGeomChanged();
    const int size = int(m_textSize);
    wchar_t text[256];
    orv::Vec<3, double> point;
    if (m_view && m_view->lastCursorCoordinate(point))
        std::swprintf(text, 256, L"X: %.6f Y: %.6f Z: %.6f", point[0], point[1], point[2]);
    else
        std::swprintf(text, 256, L" ");
    StatusSetLabelText(*m_coordinates, text, size);

    const float rate = float(FrameRate());
    m_smoothedFps = rate * kStatusNewWeight + m_smoothedFps * kStatusOldWeight;
    if (m_fpsShown) {
        const float shown = std::isfinite(m_smoothedFps) ? m_smoothedFps : 0.0f;
        std::swprintf(
            text, 256, L"%d fps",
            int(std::min(std::max(shown, 0.0f), float(std::numeric_limits<int>::max() / 2))));
        StatusSetLabelText(*m_fps, text, size);
    }
    return true;
}
