/*
 * Keeps the bookkeeping shared by renderers: use counts of textures and string icons, the nearest
 * hit of a pick, and the cursor while it is held. Adding or removing a texture reference only
 * changes a count; UpdateResources later loads and frees to match. String icons are made at once
 * on first use but are also destroyed only in UpdateResources. A pick runs from BeginPick through
 * PickQuads calls to GetPickedId, sharing the ray and the best distance. Drawing, loading and
 * label painting are left to derived classes.
 */
#include "svnavui/Core/runtime/Renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "svnavui/Core/math/Ray.h"
#include "svnavui/Core/runtime/Icons.h"

namespace Orbitra {

Renderer::Renderer() : m_bestPickDistance(std::numeric_limits<double>::max()) {}

Renderer::~Renderer() = default;

// Textures without users are released before new ones are loaded, so both sets are not held at
// once. Entries with count 0 stay in the maps and are reused when the id is referenced again.
void Renderer::UpdateResources() {
    for (auto& [id, count] : m_textureUses) {
        if (count == 0 && m_textureLoaded[id]) {
            m_textureLoaded[id] = false;
            ReleaseTexture(id);
        }
    }
    for (const auto& [id, count] : m_stringIconUses) {
        if (count != 0)
            continue;
        // The use count outlives the icon, so a count of 0 may belong to an icon that was already
        // destroyed.
        auto cached = m_stringIcons.find(id);
        if (cached == m_stringIcons.end())
            continue;
        DynamicIcon2D* icon = cached->second;
        // The entry is erased before the icon is destroyed, so the cache never holds a dangling
        // pointer.
        m_stringIcons.erase(cached);
        DestroyIcon(icon);
    }
    for (auto& [id, count] : m_textureUses) {
        // A load that fails leaves the flag false, so it is tried again on the next call.
        if (count > 0 && !m_textureLoaded[id])
            m_textureLoaded[id] = LoadTexture(id);
    }
}

// Resets the previous result first, even when the mode is then refused. After that GetPickedId
// gives -1 until a quad is hit.
bool Renderer::BeginPick(const Vector2& point, const Box2& viewport, const CameraParameters& camera,
                         int mode) {
    m_bestPickDistance = std::numeric_limits<double>::max();
    m_pickedId = -1;
    if (mode == 0) {
        // Mode 0 picks in flat coordinates: the ray starts at z = -1 and runs along +z, so a quad
        // at z = 0 is hit at distance 1.
        m_pickOrigin = Vector3(point.x, point.y, -1.0);
        m_pickDirection = Vector3(0.0, 0.0, 1.0);
        return true;
    }
    if (mode != 1)
        return false;
    const Vector3 d = camera.center - camera.eye;
    const double length = d.Length();
    const Vector3 right = d.Cross(camera.up);
    const Vector3 upward = right.Cross(d);
    // Half the width and height of the view plane through the camera centre, taken from the larger
    // angle of each pair. With 45 degrees the half width equals the distance from eye to centre.
    const double h = length * std::max(std::tan(camera.rightAngle * kDegreesToRadians),
                                       std::tan(camera.leftAngle * kDegreesToRadians));
    const double v = length * std::max(std::tan(camera.topAngle * kDegreesToRadians),
                                       std::tan(camera.bottomAngle * kDegreesToRadians));
    // Position inside the viewport from -1 to 1, with 0 in the middle. A half size of 0 would
    // divide by zero, so the viewport must have an extent.
    const double nx = (point.x - viewport.center.x) / viewport.halfSize.x;
    const double ny = (point.y - viewport.center.y) / viewport.halfSize.y;
    m_pickOrigin = camera.eye;
    m_pickDirection =
        (d + right.Normalized() * (nx * h) + upward.Normalized() * (ny * v)).Normalized();
    return true;
}

bool Renderer::EndPick() {
    return true;
}

// count is the number of vertices, three floats each, and not of quads. A rest of fewer than four
// is ignored, and a null array picks nothing. It may be called many times per pick, once for each
// id.
bool Renderer::PickQuads(unsigned count, const float* vertices, int id) {
    const Ray ray(m_pickOrigin, m_pickDirection);
    for (unsigned q = 0; q + 4 <= count && vertices; q += 4) {
        Vector3 corners[4];
        for (int c = 0; c < 4; ++c) {
            const float* v = vertices + 3 * (q + c);
            corners[c] = Vector3(v[0], v[1], v[2]);
        }
        double distance = 0.0;
        // The strict comparison lets the earlier quad win when two lie at the same distance.
        if (ray.IntersectQuad(corners, distance) && distance < m_bestPickDistance) {
            m_bestPickDistance = distance;
            m_pickedId = id;
        }
    }
    return true;
}

int Renderer::GetPickedId() {
    return m_pickedId;
}

bool Renderer::QueryMouseRaySceneIntersection(int, int, const Vector3& origin,
                                              const Vector3& direction, Vector3& hit) {
    return QueryRaySceneIntersection(origin, direction, hit);
}

bool Renderer::ReservedQuery(int, int, int, int, Vector3&) {
    return false;
}

bool Renderer::BeginMouseoverComponent(bool) {
    return false;
}

bool Renderer::GetMouseoverComponent(Vector2, Vector3&, Vector3&) {
    return false;
}

bool Renderer::EndMouseoverComponent() {
    return false;
}

bool Renderer::SetCursor(CursorID id) {
    // While the cursor is held the request is only remembered, the last one winning, and false
    // tells the caller that nothing changed on screen.
    if (m_cursorHeld) {
        m_pendingCursor = id;
        return false;
    }
    m_currentCursor = id;
    return SetCursorIcon(id);
}

bool Renderer::ProjectToScreen(Vector3, Vector2&) {
    return false;
}

// The first reference only creates the entry, marked as not loaded; the texture itself comes with
// the next UpdateResources.
void Renderer::AddTextureReference(TextureID id) {
    if (id == kNoTexture)
        return;
    auto it = m_textureUses.find(id);
    if (it == m_textureUses.end()) {
        m_textureUses[id] = 1;
        m_textureLoaded[id] = false;
    } else {
        ++it->second;
    }
}

void Renderer::RemoveTextureReference(TextureID id) {
    if (id == kNoTexture)
        return;
    auto it = m_textureUses.find(id);
    // The count stops at 0, so a surplus removal cannot cancel a later reference.
    if (it != m_textureUses.end() && it->second > 0)
        --it->second;
}

void Renderer::SetTextureReference(TextureID id, bool add) {
    if (add)
        AddTextureReference(id);
    else
        RemoveTextureReference(id);
}

DynamicIcon2D* Renderer::AcquireStringIcon(int stringId) {
    if (stringId == kNoString)
        return nullptr;
    // An icon whose count fell to 0 but which UpdateResources has not yet destroyed is found here
    // and revived without being painted again.
    auto cached = m_stringIcons.find(stringId);
    if (cached != m_stringIcons.end()) {
        ++m_stringIconUses[stringId];
        return cached->second;
    }
    // The id range decides the style: 30 or 104 gives a message, 41 a pivot label, 50 a HUD
    // tooltip. An id outside the ranges, such as 45, gives null.
    DynamicIcon2D* icon = nullptr;
    if (stringId >= 0 && stringId <= 28)
        icon = CreateTooltip(stringId);
    else if ((stringId >= 29 && stringId <= 39) || stringId == 104 || stringId == 105)
        icon = CreateMessageHUD(stringId);
    else if (stringId >= 40 && stringId <= 43)
        icon = CreatePivotLabel(stringId);
    else if (stringId >= 48 && stringId <= 58)
        icon = CreateTooltipHUD(stringId);
    else if (stringId >= 59 && stringId <= 67)
        icon = CreateMiniWheelLabel(stringId);
    // A failure is not cached, so the next request tries again.
    if (!icon)
        return nullptr;
    m_stringIcons[stringId] = icon;
    m_stringIconUses[stringId] = 1;
    return icon;
}

// Always returns null, so that a caller can assign the result to its pointer and drop the icon in
// the same statement. The icon itself lives until UpdateResources.
DynamicIcon2D* Renderer::ReleaseStringIcon(int stringId) {
    if (stringId == kNoString)
        return nullptr;
    auto it = m_stringIconUses.find(stringId);
    if (it != m_stringIconUses.end() && it->second > 0)
        --it->second;
    return nullptr;
}

DynamicIcon2D* Renderer::SetStringIconReference(int stringId, bool acquire) {
    return acquire ? AcquireStringIcon(stringId) : ReleaseStringIcon(stringId);
}

// The text is held in a local string for the duration of the call to the overload that paints it;
// the four methods below do the same.
DynamicIcon2D* Renderer::CreateTooltip(int stringId) {
    const std::wstring text = LoadStringResource(stringId);
    return CreateTooltip(text.c_str());
}

DynamicIcon2D* Renderer::CreateTooltipHUD(int stringId) {
    const std::wstring text = LoadStringResource(stringId);
    return CreateTooltipHUD(text.c_str());
}

DynamicIcon2D* Renderer::CreateMessageHUD(int stringId) {
    const std::wstring text = LoadStringResource(stringId);
    return CreateMessageHUD(text.c_str());
}

DynamicIcon2D* Renderer::CreatePivotLabel(int stringId) {
    const std::wstring text = LoadStringResource(stringId);
    return CreatePivotLabel(text.c_str());
}

DynamicIcon2D* Renderer::CreateMiniWheelLabel(int stringId) {
    const std::wstring text = LoadStringResource(stringId);
    return CreateMiniWheelLabel(text.c_str());
}

// Holds are not counted: a second hold keeps the request already pending, and a single release
// ends them all.
void Renderer::LockCursor(bool hold) {
    if (hold) {
        if (!m_cursorHeld)
            m_pendingCursor = kNoCursor;
        m_cursorHeld = true;
        return;
    }
    if (m_cursorHeld && m_pendingCursor != m_currentCursor) {
        m_currentCursor = m_pendingCursor;
        SetCursorIcon(m_currentCursor);
        m_pendingCursor = kNoCursor;
    }
    m_cursorHeld = false;
}

} // namespace Orbitra
