#pragma once

#include <vector>

#include "svnavui/Core/math/Box2.h"
#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class CameraOperations;
class DynamicIcon2D;
class Renderer;

// One recorded camera of the navigation history with its thumbnail.
struct SVNAVUI_EXPORT RewindEntry {
    CameraParameters camera;
    DynamicIcon2D* thumbnail = nullptr; // made by the renderer, given back with DestroyIcon
    Box2 box;                           // where the thumbnail sits on the timeline
    double weight = 0.0;                // share in the blended camera while browsing
    bool outsideView = false;           // the camera showed none of the scene
};

// The navigation history: a bounded line of past cameras, recorded around every navigation
// step, stepped through one entry at a time or scrubbed on a timeline of thumbnails, where
// the camera blends between the two entries around a bracket that follows the pointer.
// Navigating after rewinding cuts the entries ahead of the position.
class SVNAVUI_EXPORT RewindShot {
public:
    RewindShot() = default;
    RewindShot(const RewindShot&) = delete;
    RewindShot& operator=(const RewindShot&) = delete;
    ~RewindShot();

    void SetCameraOperations(CameraOperations* operations) { m_operations = operations; }
    void SetRenderer(Renderer* renderer) { m_renderer = renderer; }
    void SetViewportSize(int width, int height);
    void SetThumbnailSize(float size);
    void SetThumbnailGap(float gap) { m_thumbnailGap = gap; }

    bool BeginCapture(const CameraParameters& camera);
    bool UpdateCapture(const CameraParameters& camera);
    bool EndCapture(const CameraParameters& camera);

    bool StepBack();
    bool StepForward();
    bool GetCurrentCamera(CameraParameters& camera) const;
    bool IsEmpty() const { return m_entries.empty(); }
    int Count() const { return static_cast<int>(m_entries.size()); }
    void Clear();

    void BeginBrowse(const Vector2& pointer, const CameraParameters& camera);
    void Browse(const Vector2& pointer);
    void EndBrowse(const Vector2& pointer);
    bool IsBrowsing() const { return m_browsing; }
    Vector2 GetBracketPosition() const { return m_bracket; }
    bool GetBlendedCamera(CameraParameters& camera) const;
    void Draw(const CameraParameters& camera);
    void CreateThumbnails();

    int Position() const { return m_position; }
    int Target() const { return m_target; }
    int Capacity() const { return m_capacity; }
    bool IsSnapped() const { return m_snapped; }
    const RewindEntry& Entry(int i) const { return m_entries[static_cast<size_t>(i)]; }

private:
    void SetEntry(int index, const CameraParameters& camera);
    void AppendEntry(const CameraParameters& camera);
    void RemoveOldest(int count);
    bool CamerasEqual(const CameraParameters& a, const CameraParameters& b);
    void DropThumbnail(RewindEntry& entry);
    double Pitch() const { return m_thumbnailSize + m_thumbnailGap; }

    std::vector<RewindEntry> m_entries;
    float m_thumbnailSize = 0.0f;
    float m_thumbnailGap = 0.0f;
    int m_capacity = 100;
    bool m_snapping = true;
    int m_position = 0;
    int m_target = 0;
    bool m_browsing = false;
    Vector2 m_anchor;
    Vector2 m_bracket;
    Vector2 m_leftLimit;
    Vector2 m_rightLimit;
    Vector2 m_start;
    Vector2 m_dragCorrection;
    double m_snapResidue = 0.0;
    Vector2 m_bracketOffset;
    bool m_snapped = false;
    bool m_weightsDirty = false;
    CameraParameters m_stepStartCamera;
    int m_viewportWidth = 0;
    int m_viewportHeight = 0;
    CameraOperations* m_operations = nullptr;
    Renderer* m_renderer = nullptr;
};

} // namespace Orbitra
