/*
 * Keeps a bounded history of cameras with thumbnails and lets a pointer scrub through it.
 * BeginCapture and EndCapture record the camera before and after a step; BeginBrowse, Browse and
 * EndBrowse lay the entries out as a strip, weight them by their distance from a bracket and
 * commit the entry with the largest weight. GetBlendedCamera turns those weights into one camera,
 * and Draw shows the strip. Capturing is refused while browsing. The flag m_weightsDirty tells
 * that weights and bracket offset from the last browse no longer apply.
 */
#include "svnavui/Core/animation/RewindShot.h"

#include <algorithm>
#include <cmath>

#include "ShotMath.h"
#include "svnavui/Core/math/Quaternion.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"

namespace Orbitra {

// Clear hands the icons back to the renderer, so a renderer that is set has to outlive this
// object.
RewindShot::~RewindShot() {
    Clear();
}

void RewindShot::SetViewportSize(int width, int height) {
    m_viewportWidth = width;
    m_viewportHeight = height;
}

void RewindShot::SetThumbnailSize(float size) {
    m_thumbnailSize = size;
    // Existing thumbnails are resized, not taken again.
    for (RewindEntry& entry : m_entries) {
        entry.box.halfSize = Vector2(size / 2.0, size / 2.0);
        if (entry.thumbnail)
            entry.thumbnail->SetSize(size, size);
    }
}

void RewindShot::DropThumbnail(RewindEntry& entry) {
    if (entry.thumbnail && m_renderer)
        m_renderer->DestroyIcon(entry.thumbnail);
    // The null pointer is also the mark by which CreateThumbnails finds entries that need a new
    // picture.
    entry.thumbnail = nullptr;
}

// Compares copies whose up vectors are made perpendicular to the view, so a lean along the view
// direction does not count: for a view along (0,0,-1), the up vector (0,1,1) becomes (0,1,0).
// Without operations the cameras count as different, so EndCapture then records each step.
bool RewindShot::CamerasEqual(const CameraParameters& a, const CameraParameters& b) {
    if (!m_operations)
        return false;
    CameraParameters ca = a, cb = b;
    for (CameraParameters* c : {&ca, &cb}) {
        const Vector3 d = c->center - c->eye;
        c->up = d.Cross(c->up).Cross(d).Normalized();
    }
    if (ca.autoOrthographic != cb.autoOrthographic)
        return false;
    return m_operations->IsSameCamera(&ca, &cb);
}

bool RewindShot::BeginCapture(const CameraParameters& camera) {
    if (m_browsing)
        return false;
    m_stepStartCamera = camera;
    // A negative offset means the last browse ended to the right of the current entry, between it
    // and the next. That entry is kept and the next one takes the camera: at position 2 of 5,
    // entry 3 is overwritten and entry 4 dropped.
    if (m_bracketOffset.x < 0.0 && !m_weightsDirty && !m_snapped && m_position < Count() - 1)
        ++m_position;
    SetEntry(m_position, camera);
    return true;
}

bool RewindShot::UpdateCapture(const CameraParameters&) {
    return true;
}

bool RewindShot::EndCapture(const CameraParameters& camera) {
    if (m_browsing)
        return false;
    // A step that did not move the camera adds no entry.
    if (CamerasEqual(m_stepStartCamera, camera))
        return true;
    // A last view with the scene out of sight is replaced by the new one instead of staying in the
    // history. The inner maximum keeps both indices at 0 when the list becomes empty.
    if (!m_entries.empty() && m_entries.back().outsideView) {
        DropThumbnail(m_entries.back());
        m_entries.pop_back();
        m_position = std::min(m_position, std::max(Count() - 1, 0));
        m_target = std::min(m_target, std::max(Count() - 1, 0));
    }
    AppendEntry(camera);
    return true;
}

void RewindShot::SetEntry(int index, const CameraParameters& camera) {
    m_weightsDirty = true;
    if (index >= 0 && index < Count()) {
        // Writing into the middle discards what came later, as in an undo list: with 5 entries,
        // index 2 drops entries 3 and 4.
        while (Count() > index + 1) {
            DropThumbnail(m_entries.back());
            m_entries.pop_back();
        }
        RewindEntry& entry = m_entries[static_cast<size_t>(index)];
        if (CamerasEqual(entry.camera, camera)) {
            entry.weight = 0.0;
            return;
        }
        // The camera has to be stored before the thumbnails are made, because the new picture is
        // rendered from it.
        entry.camera = camera;
        DropThumbnail(entry);
        CreateThumbnails();
        entry.weight = 0.0;
        return;
    }
    AppendEntry(camera);
}

void RewindShot::AppendEntry(const CameraParameters& camera) {
    // Makes room before the insertion, so the list does not grow past its capacity: 20 entries at
    // a capacity of 20 remove one, and the new entry brings the count back to 20.
    if (Count() >= m_capacity)
        RemoveOldest(Count() - m_capacity + 1);
    RewindEntry entry;
    entry.camera = camera;
    entry.outsideView = m_operations ? m_operations->IsSceneOutsideView(camera) : false;
    m_entries.push_back(entry);
    m_position = m_target = Count() - 1;
    CreateThumbnails();
}

void RewindShot::RemoveOldest(int count) {
    if (m_browsing || count <= 0)
        return;
    if (count >= Count()) {
        Clear();
        return;
    }
    for (int i = 0; i < count; ++i) {
        DropThumbnail(m_entries.front());
        m_entries.erase(m_entries.begin());
        // Indices shift down with the entries, so the position stays on the same camera. If that
        // camera itself is removed, the position stays at 0, on the new oldest entry.
        if (m_position > 0) {
            --m_position;
            m_target = m_position;
        }
    }
    m_weightsDirty = true;
}

void RewindShot::CreateThumbnails() {
    if (!m_renderer)
        return;
    const int w = static_cast<int>(m_thumbnailSize);
    // Only entries without a picture are rendered. One whose screenshot failed stays null, is
    // tried again on the next call and is drawn as a placeholder until then.
    for (RewindEntry& entry : m_entries) {
        if (entry.thumbnail)
            continue;
        entry.box.halfSize = Vector2(m_thumbnailSize / 2.0, m_thumbnailSize / 2.0);
        entry.thumbnail = m_renderer->CreateSceneScreenshot(w, w, entry.camera);
        if (entry.thumbnail)
            entry.thumbnail->SetSize(m_thumbnailSize, m_thumbnailSize);
    }
}

void RewindShot::Clear() {
    for (RewindEntry& entry : m_entries)
        DropThumbnail(entry);
    m_entries.clear();
    m_position = m_target = 0;
    m_weightsDirty = true;
}

bool RewindShot::StepBack() {
    // After a browse that ended right of the current entry, the first step back only returns to
    // that entry. With position 2 and the bracket between 2 and 3, this call leads to 2 and the
    // next one to 1. Setting the flag makes sure this happens once.
    if (m_bracketOffset.x < 0.0 && !m_weightsDirty) {
        m_weightsDirty = true;
        return true;
    }
    if (m_entries.empty() || m_position < 1)
        return false;
    --m_position;
    m_target = m_position;
    m_weightsDirty = true;
    return true;
}

bool RewindShot::StepForward() {
    // The mirror case: the browse ended left of the current entry, so that entry is itself one
    // step forward.
    if (m_bracketOffset.x > 0.0 && !m_weightsDirty) {
        m_weightsDirty = true;
        return true;
    }
    if (m_entries.empty() || m_position >= Count() - 1)
        return false;
    ++m_position;
    m_target = m_position;
    m_weightsDirty = true;
    return true;
}

bool RewindShot::GetCurrentCamera(CameraParameters& camera) const {
    if (m_entries.empty())
        return false;
    camera = m_entries[static_cast<size_t>(m_position)].camera;
    return true;
}

void RewindShot::BeginBrowse(const Vector2& pointer, const CameraParameters& camera) {
    m_target = m_position;
    // The newest entry is refreshed with the camera on screen. This has to come before the test of
    // m_weightsDirty, because SetEntry sets that flag.
    if (!m_entries.empty() && m_position == Count() - 1)
        SetEntry(m_position, camera);
    if (m_weightsDirty) {
        m_bracketOffset.x = 0.0;
        m_snapped = m_snapping;
    }
    for (int j = 0; j < Count(); ++j) {
        RewindEntry& entry = m_entries[static_cast<size_t>(j)];
        // The current entry lands under the pointer: with a pitch of 100, position 2 and the
        // pointer at 500, entries 0 to 2 sit at 300, 400 and 500. An offset that is still valid
        // reopens the strip at the spot between entries where it was left.
        entry.box.center =
            Vector2(Pitch() * (j - m_position) + pointer.x, pointer.y) + m_bracketOffset;
        if (entry.thumbnail)
            entry.thumbnail->SetPosition(entry.box.center);
        if (m_weightsDirty)
            entry.weight = j == m_position ? 1.0 : 0.0;
    }
    m_weightsDirty = false;
    m_browsing = true;
    m_anchor = m_start = m_bracket = pointer;
    const double margin = (m_thumbnailGap + m_thumbnailSize) * 2.0;
    m_leftLimit = Vector2(margin, pointer.y);
    m_rightLimit = Vector2(m_viewportWidth - margin, pointer.y);
    // In a narrow viewport the margins cross: a margin of 300 in a width of 500 gives limits 300
    // and 200, which are swapped to stay in order.
    if (margin > m_viewportWidth - margin)
        std::swap(m_leftLimit.x, m_rightLimit.x);
    m_dragCorrection = Vector2();
    m_snapResidue = 0.0;
}

void RewindShot::Browse(const Vector2& pointer) {
    if (!m_browsing || m_entries.empty())
        return;
    const Vector2 m = pointer + m_dragCorrection;
    const double margin = (m_thumbnailSize + m_thumbnailGap) * 2.0;
    double scroll = 0.0;
    if (m.x < m_leftLimit.x) {
        scroll = m.x - m_leftLimit.x;
        const double first = m_entries.front().box.center.x;
        // Scrolling stops once the first entry reaches the margin. With a margin of 300, the first
        // entry at 250 and a scroll of -100, it would land at 350, so the scroll is cut to -50. An
        // entry already past the margin gives no scroll at all.
        if (margin < first - scroll) {
            scroll = first - margin;
            if (scroll >= 0.0)
                scroll = 0.0;
        }
    }
    if (m.x > m_rightLimit.x) {
        scroll = m.x - m_rightLimit.x;
        const double last = m_entries.back().box.center.x;
        if (m_viewportWidth - margin > last - scroll) {
            scroll = last - (m_viewportWidth - margin);
            if (scroll <= 0.0)
                scroll = 0.0;
        }
    }
    // The limits move along with the scroll, so only further pointer movement scrolls again.
    // Subtracting the scroll gathered in the anchor holds the bracket still while the strip moves.
    m_anchor.x += scroll;
    m_leftLimit.x += scroll;
    m_rightLimit.x += scroll;
    m_bracket.x = m.x - (m_anchor.x - m_start.x);
    // Takes back the shift that snapping added during the last scroll, so the snap test starts
    // from the strip's unsnapped place.
    double shift = -scroll + m_snapResidue;
    m_snapResidue = 0.0;
    Vector2 b = m - (m_anchor - m_start);

    bool found = false;
    for (const RewindEntry& entry : m_entries) {
        const double x = entry.box.center.x + shift;
        const double a = x - b.x;
        // Snapping catches within 4 units but lets go only at 16, which stops flicker at the edge:
        // at a distance of 10 a snapped bracket holds and a free one is not caught.
        if (std::fabs(a) < 4.0 || (m_snapped && std::fabs(a) < 16.0)) {
            // With no scroll the bracket jumps to the entry. During a scroll the strip moves to
            // the bracket instead.
            if (scroll == 0.0) {
                m_bracket.x += a;
            } else {
                m_snapResidue = a;
                shift -= a;
            }
            b.x = x;
            found = true;
            break;
        }
    }
    m_snapped = found;

    const double pitch = Pitch();
    double best = -1.0;
    double sum = 0.0;
    for (int i = 0; i < Count(); ++i) {
        RewindEntry& entry = m_entries[static_cast<size_t>(i)];
        entry.box.center.x += shift;
        if (entry.thumbnail)
            entry.thumbnail->SetPosition(entry.box.center);
        const double t =
            pitch > 0.0 ? std::clamp((b.x - entry.box.center.x) / pitch, -1.0, 1.0) : 0.0;
        // The weight falls linearly to 0 over one pitch: with a pitch of 100 and the bracket 30
        // past an entry, that entry gets 0.7 and the next 0.3. Beyond either end of the strip the
        // outermost entry takes the full weight.
        entry.weight = 1.0 - std::fabs(t);
        if (i == 0 && entry.box.center.x > b.x)
            entry.weight = 1.0;
        if (i == Count() - 1 && b.x > entry.box.center.x)
            entry.weight = 1.0;
        if (entry.weight > best) {
            best = entry.weight;
            m_target = i;
            if (entry.weight == 1.0 && m_snapping) {
                m_bracketOffset.x = 0.0;
                m_snapped = true;
            } else {
                // The sign is used later by BeginCapture, StepBack and StepForward: negative means
                // the bracket is to the right of the chosen entry.
                m_bracketOffset.x = entry.box.center.x - b.x;
            }
        }
        sum += entry.weight;
    }
    if (sum > 0.0)
        for (RewindEntry& entry : m_entries)
            entry.weight /= sum;

    const double first = m_entries.front().box.center.x;
    const double last = m_entries.back().box.center.x;
    // The bracket cannot leave the strip. The overrun is stored in the drag correction, so the
    // bracket follows at once when the pointer turns back, without first covering the overrun
    // again.
    if (first > m_bracket.x) {
        m_dragCorrection.x += first - m_bracket.x;
        m_bracket.x = first;
    } else if (m_bracket.x > last) {
        m_dragCorrection.x += last - m_bracket.x;
        m_bracket.x = last;
    }
}

void RewindShot::EndBrowse(const Vector2&) {
    // The weights and the bracket offset are left as they are, because a later step, capture or
    // browse still reads them.
    if (m_position != m_target)
        m_position = m_target;
    m_browsing = false;
}

bool RewindShot::GetBlendedCamera(CameraParameters& c) const {
    if (m_entries.empty())
        return false;
    c = CameraParameters();
    // The sums further down add onto these fields, so they must start at zero.
    c.reserved1 = c.reserved2 = c.reserved3 = 0.0;
    std::vector<const RewindEntry*> weighted;
    for (const RewindEntry& entry : m_entries)
        if (entry.weight > 0.0)
            weighted.push_back(&entry);
    // Two entries are the usual case between neighbours. The direction turns by spherical
    // interpolation and the distance is blended on its own, because blending eye and center
    // separately would shorten the distance between views that point in different directions.
    if (weighted.size() == 2) {
        const CameraParameters& a = weighted[0]->camera;
        const CameraParameters& b = weighted[1]->camera;
        const double w = weighted[1]->weight;
        const double wa = 1.0 - w;
        const Quaternion q =
            Quaternion::Slerp(w, shotmath::Orientation(a), shotmath::Orientation(b));
        const Matrix3 m = q.ToMatrix();
        const double distance = (a.center - a.eye).Length() * wa + (b.center - b.eye).Length() * w;
        c.center = a.center * wa + b.center * w;
        c.eye = c.center - m.Row(0) * distance;
        c.up = m.Row(1);
        c.pivot = a.pivot * wa + b.pivot * w;
        c.leftAngle = a.leftAngle * wa + b.leftAngle * w;
        c.rightAngle = a.rightAngle * wa + b.rightAngle * w;
        c.topAngle = a.topAngle * wa + b.topAngle * w;
        c.bottomAngle = a.bottomAngle * wa + b.bottomAngle * w;
        c.orthoWidth = a.orthoWidth * wa + b.orthoWidth * w;
        c.orthoHeight = a.orthoHeight * wa + b.orthoHeight * w;
        c.reserved1 = a.reserved1 * wa + b.reserved1 * w;
        c.reserved2 = a.reserved2 * wa + b.reserved2 * w;
        c.reserved3 = a.reserved3 * wa + b.reserved3 * w;
        // These fields have no value in between, so they come from the heavier camera. On a tie
        // the later entry wins here, while the weighted sum below keeps the earlier one.
        const CameraParameters& from = weighted[0]->weight > w ? a : b;
        c.projection = from.projection;
        c.autoOrthographic = from.autoOrthographic;
        return true;
    }
    // With a single entry at weight 1 the sum adds just that camera's values.
    const RewindEntry* heaviest = nullptr;
    for (const RewindEntry& entry : m_entries) {
        const double w = entry.weight;
        const CameraParameters& e = entry.camera;
        c.eye += e.eye * w;
        c.center += e.center * w;
        c.up += e.up * w;
        c.pivot += e.pivot * w;
        c.leftAngle += e.leftAngle * w;
        c.rightAngle += e.rightAngle * w;
        c.topAngle += e.topAngle * w;
        c.bottomAngle += e.bottomAngle * w;
        c.orthoWidth += e.orthoWidth * w;
        c.orthoHeight += e.orthoHeight * w;
        c.reserved1 += e.reserved1 * w;
        c.reserved2 += e.reserved2 * w;
        c.reserved3 += e.reserved3 * w;
        if (!heaviest || w > heaviest->weight)
            heaviest = &entry;
    }
    c.projection = heaviest->camera.projection;
    c.autoOrthographic = heaviest->camera.autoOrthographic;
    return true;
}

void RewindShot::Draw(const CameraParameters& camera) {
    if (!m_renderer || !m_browsing || m_entries.empty())
        return;
    // Center and half size are both half the viewport, so an 800 wide viewport is covered from 0
    // to 800.
    const Box2 view(Vector2(m_viewportWidth / 2.0, m_viewportHeight / 2.0),
                    Vector2(m_viewportWidth / 2.0, m_viewportHeight / 2.0));
    if (!m_renderer->BeginRender(view, camera, Renderer::RenderModeScreen))
        return;
    ResourceIcon2D bracket(m_snapped ? 92 : 91);
    bracket.SetPosition(m_bracket);
    bracket.SetSize(128, 128);
    m_renderer->Render(&bracket);
    for (RewindEntry& entry : m_entries) {
        if (entry.thumbnail) {
            m_renderer->Render(entry.thumbnail);
        } else {
            ResourceIcon2D placeholder(100);
            placeholder.SetBox(entry.box);
            m_renderer->Render(&placeholder);
        }
        ResourceIcon2D inactive(89), active(90);
        inactive.SetBox(entry.box);
        // The two frames are drawn over each other with opposite opacities, so an entry fades
        // between them as the bracket passes: weight 0.7 gives 0.3 inactive and 0.7 active.
        inactive.SetOpacity(1.0 - entry.weight);
        active.SetBox(entry.box);
        active.SetOpacity(entry.weight);
        m_renderer->Render(&inactive);
        m_renderer->Render(&active);
    }
    m_renderer->EndRender();
}

} // namespace Orbitra
