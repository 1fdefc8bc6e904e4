/*
 * Passes a view's mouse and key-release events to a list of gizmos and drives their timed updates.
 * Mouse events go through OfferMouse, which stores the cursor and asks the gizmos in the order
 * they were added until one takes the event. animate later hands the stored cursor and a shared
 * time to their Update and deletes those that report they are finished. The hint label lives
 * outside that list, owned here, and its age is judged by the same time.
 */
#include "svframework/CanvasToolbars.h"

#include <algorithm>
#include <string>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "svcore/runtime/TimingTool.h"
#include "svframework/VeskView.h"
#include "svvisual/GraphicsContext/AGizmo.h"
#include "svvisual/GraphicsContext/CanvasButtonGizmo.h"

namespace orv {

namespace {

// The hint label's text size and style flags, as the view's other labels use them.
constexpr int kHintTextSize = 13;
constexpr int kHintTextStyle = 8;
// Seconds a hint stays up (counted by the animation steps).
constexpr double kHintLifetime = 3.0;

// The gizmos' mouse record. Qt's left, right and middle button values are the record's own;
// the toolbars never pass modifiers.
MouseEvent ToGizmoEvent(const QMouseEvent& event) {
    MouseEvent record;
    record.x = static_cast<float>(event.localPos().x());
    record.y = static_cast<float>(event.localPos().y());
    // Qt reports no button for a plain move, so on moves just the held set in the next field tells
    // whether a drag is under way.
    record.button = static_cast<int>(event.button());
    record.buttons = static_cast<int>(event.buttons());
    record.reserved = 0;
    return record;
}

} // namespace

CanvasToolbars::CanvasToolbars(VeskView* view) : m_view(view) {}

CanvasToolbars::~CanvasToolbars() {
    HideTooltip();
}

void CanvasToolbars::StoreCursor(QMouseEvent* event) {
    m_cursorX = static_cast<float>(event->localPos().x());
    m_cursorY = static_cast<float>(event->localPos().y());
}

template <class Offer> bool CanvasToolbars::OfferMouse(QMouseEvent* event, Offer offer) {
    // Stored before the offer, so animate sees the new position even when no gizmo takes the
    // event.
    StoreCursor(event);
    const MouseEvent record = ToGizmoEvent(*event);
    // The count is taken once: a gizmo added while the event is offered waits for the next.
    const std::size_t count = m_gizmos.size();
    // The second bound covers handlers that remove gizmos and so shorten the list during the loop.
    for (std::size_t i = 0; i < count && i < m_gizmos.size(); ++i) {
        if (offer(*m_gizmos[i], record))
            return true;
    }
    return false;
}

bool CanvasToolbars::OnMouseButtonDown(QMouseEvent* event) {
    return OfferMouse(event,
                      [](AGizmo2D& g, const MouseEvent& e) { return g.OnMouseButtonDown(e); });
}

bool CanvasToolbars::OnMouseButtonDoubleClick(QMouseEvent* event) {
    return OfferMouse(
        event, [](AGizmo2D& g, const MouseEvent& e) { return g.OnMouseButtonDoubleClick(e); });
}

bool CanvasToolbars::OnMousePosition(QMouseEvent* event) {
    return OfferMouse(event, [](AGizmo2D& g, const MouseEvent& e) { return g.OnMousePosition(e); });
}

bool CanvasToolbars::OnMouseButtonUp(QMouseEvent* event) {
    return OfferMouse(event, [](AGizmo2D& g, const MouseEvent& e) { return g.OnMouseButtonUp(e); });
}

bool CanvasToolbars::OnMouseWheel(QWheelEvent*) {
    return false;
}

bool CanvasToolbars::OnKeyDown(QKeyEvent*) {
    return false;
}

bool CanvasToolbars::OnKeyUp(QKeyEvent* event) {
    const int key = event->key();
    const std::size_t count = m_gizmos.size();
    for (std::size_t i = 0; i < count && i < m_gizmos.size(); ++i) {
        if (m_gizmos[i]->KeyTest(key))
            return true;
    }
    return false;
}

void CanvasToolbars::animate(double) {
    if (m_gizmos.empty())
        return;
    // Read once per step, so the gizmos updated in it all see the same time.
    m_currentTime = TimingTool::ElapsedTime();
    // From the last to the first, so that removing a finished gizmo leaves the ones still to
    // be updated where they are.
    for (std::size_t i = m_gizmos.size(); i-- > 0;) {
        // An Update may itself have removed several gizmos, which can leave this index past the
        // end.
        if (i >= m_gizmos.size())
            continue;
        AGizmo2D* gizmo = m_gizmos[i];
        if (!gizmo->Update(m_cursorX, m_cursorY, m_currentTime)) {
            // Removal comes first because it still calls Hide on the gizmo, and the list must not
            // keep a pointer to a deleted one.
            RemoveGizmo(gizmo);
            delete gizmo;
        }
    }
    if (m_hintLabel && m_currentTime - m_hintShownAt > kHintLifetime)
        HideTooltip();
}

// The list holds bare pointers. animate deletes a gizmo once its Update returns false, so it must
// come from new and the caller must not delete it as well. Null is ignored.
void CanvasToolbars::AddGizmo(AGizmo2D* gizmo) {
    if (!gizmo)
        return;
    m_gizmos.push_back(gizmo);
    gizmo->Show();
}

void CanvasToolbars::RemoveGizmo(AGizmo2D* gizmo) {
    if (!gizmo)
        return;
    // Searching from the back drops the latest entry if a gizmo was added twice. The base() of the
    // following reverse iterator is the forward iterator to the element found. A gizmo that is not
    // listed is still hidden.
    const auto last = std::find(m_gizmos.rbegin(), m_gizmos.rend(), gizmo);
    if (last != m_gizmos.rend())
        m_gizmos.erase(std::next(last).base());
    gizmo->Hide();
}

void CanvasToolbars::ShowTooltip(int x, int y, const wchar_t* text) {
    HideTooltip();
    auto label = std::make_unique<LabelGizmo>(nullptr, m_view ? m_view->GetGC() : nullptr);
    label->SetText(text ? std::wstring(text) : std::wstring(), kHintTextSize, kHintTextStyle);
    // The label is set back from the given y by its own height, which is read after the text has
    // been set.
    label->SetPosition(static_cast<float>(x), static_cast<float>(y) - label->Height());
    label->Show();
    m_hintLabel = std::move(label);
    // Uses the time of the last animation step, the clock animate compares it with.
    m_hintShownAt = m_currentTime;
}

void CanvasToolbars::HideTooltip() {
    if (!m_hintLabel)
        return;
    m_hintLabel->Hide();
    m_hintLabel.reset();
}

void CanvasToolbars::SetCursorPosition(float x, float y) {
    m_cursorX = x;
    m_cursorY = y;
}

float CanvasToolbars::CursorX() const {
    return m_cursorX;
}

float CanvasToolbars::CursorY() const {
    return m_cursorY;
}

const std::vector<AGizmo2D*>& CanvasToolbars::Gizmos() const {
    return m_gizmos;
}

LabelGizmo* CanvasToolbars::HintLabel() const {
    return m_hintLabel.get();
}

double CanvasToolbars::CurrentTime() const {
    return m_currentTime;
}

} // namespace orv
