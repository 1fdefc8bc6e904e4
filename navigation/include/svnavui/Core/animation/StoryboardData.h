#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class CameraOperations;
class CameraPath;

// Shot kinds: what camera move a storyboard shot makes.
enum ShotKind : int32_t {
    ShotTrackLeft = 0,
    ShotTrackRight = 1,
    ShotZoomIn = 2,
    ShotZoomOut = 3,
    ShotCraneUp = 4,
    ShotCraneDown = 5,
    ShotLookAround = 6,
    ShotOrbit = 7,
    ShotPanZoom = 8,
    ShotStill = 9,
    ShotRecordedWalk = 10,
    ShotPathKeyframe = 11,
};

// Transitions into a shot.
enum TransitionKind : int32_t {
    FadeFromBlack = 0,
    FadeFromWhite = 1,
    Cut = 2,
};

// A key frame of a recorded walk: a camera and its time from the start of the recording.
struct SVNAVUI_EXPORT RecordedElement {
    CameraParameters camera;
    double elapsedTime = 0.0;
};

// One storyboard shot: a camera move of a kind, starting from a stored camera.
class SVNAVUI_EXPORT ShotData {
public:
    explicit ShotData(const CameraParameters& startCamera = CameraParameters());
    ShotData(const ShotData&) = default;
    ShotData& operator=(const ShotData&) = default;
    ~ShotData();

    void ClearKeyframes() { recordedElements.clear(); }
    void AddKeyframe(const CameraParameters& keyCamera, double elapsedTime);
    void AddRecordedElement(const RecordedElement& element) { recordedElements.push_back(element); }
    void SetPathLink(const std::shared_ptr<CameraPath>& linkedPath, int index);
    // Starts the shot's camera animation through the factory of its kind; false without
    // camera operations or for a kind outside 0..11.
    bool Play(CameraOperations* operations);

    CameraParameters camera;
    int32_t targetCameraPosition = 0; // 0 start, 1 half-way, 2 end
    double duration = 3.0;
    double inOutDistance = 0.0;
    double leftRightAngle = 0.0;
    double leftRightDistance = 0.0;
    bool lookAtCenter = false;
    std::wstring name;
    int32_t type = ShotStill;
    int32_t transitionType = FadeFromBlack;
    double transitionDuration = 1.0;
    double upDownDistance = 0.0;
    double upDownAngle = 0.0;
    std::vector<RecordedElement> recordedElements;
    double waitingTime = 0.0;
    double speed = -1.0; // along a camera path; -1 not set
    int32_t viewTransition = 0;
    int32_t speedControl = 0;
    std::shared_ptr<CameraPath> path; // set for the shots of a camera-path sequence
    int32_t pathKeyframe = 0;
};

// Shots in play order; type 0 plays them one after another, type 1 treats them as the key
// frames of one camera path.
class SVNAVUI_EXPORT Sequence {
public:
    Sequence();
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence();

    // A number no other sequence of the process had: a sequence found again by its address is
    // the same one only when its serial is the same too (a new one may take a freed address).
    std::uint64_t Serial() const { return m_serial; }

    unsigned ShotCount() const { return static_cast<unsigned>(m_shots.size()); }
    ShotData* ShotAt(unsigned index) const;
    int IndexOf(const ShotData* shot) const;
    ShotData* FindShot(const std::wstring& shotName) const;
    bool Contains(const ShotData* shot) const { return IndexOf(shot) >= 0; }
    bool IsEmpty() const { return m_shots.empty(); }
    ShotData* FirstShot() const { return ShotAt(0); }
    double Duration() const;

    // The sequence owns the shots added to it.
    unsigned AddShot(ShotData* shot);
    void AddShots(const std::vector<ShotData*>& shots);
    void InsertShot(unsigned index, ShotData* shot);
    ShotData* RemoveShot(ShotData* shot);
    bool DeleteShot(ShotData* shot);
    void MoveShot(ShotData* shot, ShotData* before);
    void ScaleDuration(double total);
    void RebuildCameraPath();

    std::wstring name;
    int32_t type = 0;
    std::shared_ptr<CameraPath> path;

private:
    std::vector<ShotData*> m_shots;
    std::uint64_t m_serial;
};

// The sequences of a storyboard in play order.
class SVNAVUI_EXPORT Story {
public:
    Story() = default;
    Story(const Story&) = delete;
    Story& operator=(const Story&) = delete;
    ~Story();

    unsigned SequenceCount() const { return static_cast<unsigned>(m_sequences.size()); }
    Sequence* SequenceAt(unsigned index) const;
    int IndexOf(const Sequence* sequence) const;
    Sequence* FindSequence(const std::wstring& sequenceName) const;
    Sequence* FirstSequence() const { return SequenceAt(0); }
    double Duration() const;

    // The story owns the sequences added to it.
    unsigned AddSequence(Sequence* sequence);
    void InsertSequence(unsigned index, Sequence* sequence);
    Sequence* RemoveSequence(Sequence* sequence);
    bool DeleteSequence(Sequence* sequence);
    void MoveSequence(Sequence* sequence, Sequence* before);

    std::wstring name;

private:
    std::vector<Sequence*> m_sequences;
};

} // namespace Orbitra
