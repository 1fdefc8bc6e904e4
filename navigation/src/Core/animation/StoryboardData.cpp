/*
 * Holds the storyboard's data as a tree: a story owns its sequences, a sequence owns its shots,
 * and the destructors delete what the lists still hold. Play turns one shot into the parameters of
 * a camera operation and starts it. A sequence of type 1 also keeps a camera path with its shots
 * as keyframes; the methods that change its shot list or scale its times end in RebuildCameraPath,
 * which makes a new path, links the shots to it and writes computed durations and speeds back. A
 * shot field edited directly does not reach the path until the next rebuild.
 */
#include "svnavui/Core/animation/StoryboardData.h"

#include <algorithm>
#include <atomic>

#include "svnavui/Core/animation/CameraPath.h"
#include "svnavui/Core/animation/FramingShots.h"
#include "svnavui/Core/animation/KeyframeShots.h"
#include "svnavui/Core/animation/MotionShots.h"
#include "svnavui/Core/animation/ViewAlignShots.h"
#include "svnavui/Core/operations/CameraOperations.h"

namespace Orbitra {

ShotData::ShotData(const CameraParameters& startCamera) : camera(startCamera) {}

ShotData::~ShotData() = default;

// Keyframes must be added in time order, because Play takes the last one's elapsed time as the
// length of the whole recording.
void ShotData::AddKeyframe(const CameraParameters& keyCamera, double elapsedTime) {
    recordedElements.push_back(RecordedElement{keyCamera, elapsedTime});
}

void ShotData::SetPathLink(const std::shared_ptr<CameraPath>& linkedPath, int index) {
    path = linkedPath;
    pathKeyframe = index;
}

// Returns what the started operation reports, or false without operations, for a type outside 0 to
// 11 and for a path keyframe that has no path.
bool ShotData::Play(CameraOperations* operations) {
    if (!operations || type < 0 || type > 11)
        return false;
    const double viewLength = (camera.center - camera.eye).Length();
    switch (type) {
    case ShotTrackLeft:
    case ShotTrackRight:
        return operations->StartTrackShot(TrackShotParameters{type == ShotTrackLeft ? 1 : 0,
                                                              targetCameraPosition, duration,
                                                              leftRightDistance, lookAtCenter});
    case ShotZoomIn:
    case ShotZoomOut:
        camera.pivot = camera.center;
        // The distance is passed as a share of the eye to center distance: 5 at a view length of
        // 20 gives 0.25. When eye and center coincide the share is 0, which avoids dividing by
        // zero.
        return operations->StartZoomShot(
            ZoomShotParameters{type == ShotZoomIn ? 0 : 1, targetCameraPosition, duration,
                               viewLength < kEpsilon ? 0.0 : inOutDistance / viewLength});
    case ShotCraneUp:
    case ShotCraneDown:
        // The forward movement is passed as a ratio to the height: 2 in or out over 8 up or down
        // gives 0.25. Without a height the ratio falls back to 1.
        return operations->StartCraneShot(CraneShotParameters{
            type == ShotCraneUp ? 1 : 0, targetCameraPosition, duration, upDownDistance,
            leftRightDistance, upDownDistance < kEpsilon ? 1.0 : inOutDistance / upDownDistance,
            lookAtCenter});
    case ShotLookAround:
        // Both angles change sign here, while an orbit takes the same two fields unchanged.
        return operations->StartLookShot(
            LookShotParameters{targetCameraPosition, duration, -leftRightAngle, -upDownAngle});
    case ShotOrbit:
        return operations->StartOrbitShot(
            OrbitShotParameters{targetCameraPosition, duration, leftRightAngle, upDownAngle});
    case ShotPanZoom:
        // Here inOutDistance is a factor of the view length, not a length as in a zoom: 0.25 at a
        // view length of 20 gives 5.
        return operations->StartPanZoomShot(PanZoomShotParameters{targetCameraPosition, duration,
                                                                  leftRightDistance, upDownDistance,
                                                                  viewLength * inOutDistance});
    case ShotRecordedWalk:
        if (!recordedElements.empty()) {
            KeyframeList list;
            // Times are scaled so that the recording ends at 1: elapsed times 2, 4 and 8 become
            // 0.25, 0.5 and 1. The shot's duration then sets the real length.
            const double last = recordedElements.back().elapsedTime;
            for (const RecordedElement& element : recordedElements) {
                list.cameras.push_back(element.camera);
                // A recording without a last time has no usable times: even spacing then.
                if (last > 0.0)
                    list.times.push_back(element.elapsedTime / last);
            }
            list.duration = duration;
            return operations->StartKeyframeShot(list);
        }
        // A walk with nothing recorded plays as a still of the shot's own camera.
        [[fallthrough]];
    case ShotStill: {
        TransitionShotParameters still;
        still.camera = camera;
        still.completeFraction = 1.0;
        still.duration = duration;
        return operations->StartTransitionShot(still);
    }
    case ShotPathKeyframe: {
        if (!path)
            return false;
        PathKeyframeShotParameters section;
        section.path = path;
        section.keyframe = pathKeyframe;
        return operations->StartPathKeyframeShot(section);
    }
    default:
        return false;
    }
}

Sequence::Sequence() {
    static std::atomic<std::uint64_t> made{0};
    // Serials start at 1 and the atomic counter keeps them distinct across threads, so they tell
    // two sequences apart even when one reuses the other's address.
    m_serial = ++made;
}

// The shots are owned through plain pointers, so a shot may belong to only one sequence at a time.
Sequence::~Sequence() {
    for (ShotData* shot : m_shots)
        delete shot;
}

ShotData* Sequence::ShotAt(unsigned index) const {
    return index < m_shots.size() ? m_shots[index] : nullptr;
}

int Sequence::IndexOf(const ShotData* shot) const {
    const auto it = std::find(m_shots.begin(), m_shots.end(), shot);
    return it == m_shots.end() ? -1 : static_cast<int>(it - m_shots.begin());
}

ShotData* Sequence::FindShot(const std::wstring& shotName) const {
    for (ShotData* shot : m_shots)
        if (shot->name == shotName)
            return shot;
    return nullptr;
}

// A type 1 sequence takes its length from the path, and has length 0 until one is built. Otherwise
// durations and waiting times add up; transitionDuration is not counted.
double Sequence::Duration() const {
    if (type == 1)
        return path ? path->TotalDuration() : 0.0;
    double total = 0.0;
    for (const ShotData* shot : m_shots)
        total += shot->duration + shot->waitingTime;
    return total;
}

// Takes ownership of the shot and returns its index.
unsigned Sequence::AddShot(ShotData* shot) {
    if (type == 1)
        shot->type = ShotPathKeyframe;
    m_shots.push_back(shot);
    RebuildCameraPath();
    return static_cast<unsigned>(m_shots.size() - 1);
}

void Sequence::AddShots(const std::vector<ShotData*>& shots) {
    m_shots.reserve(m_shots.size() + shots.size());
    for (ShotData* shot : shots) {
        if (type == 1)
            shot->type = ShotPathKeyframe;
        m_shots.push_back(shot);
    }
    // One rebuild after the loop serves all the added shots.
    RebuildCameraPath();
}

void Sequence::InsertShot(unsigned index, ShotData* shot) {
    if (index >= m_shots.size()) {
        AddShot(shot);
        return;
    }
    m_shots.insert(m_shots.begin() + index, shot);
    RebuildCameraPath();
}

// Hands ownership back to the caller without deleting the shot. Returns null, and changes nothing,
// when the shot is not in this sequence.
ShotData* Sequence::RemoveShot(ShotData* shot) {
    const auto it = std::find(m_shots.begin(), m_shots.end(), shot);
    if (it == m_shots.end())
        return nullptr;
    m_shots.erase(it);
    RebuildCameraPath();
    return shot;
}

bool Sequence::DeleteShot(ShotData* shot) {
    if (!RemoveShot(shot))
        return false;
    delete shot;
    return true;
}

void Sequence::MoveShot(ShotData* shot, ShotData* before) {
    const auto it = std::find(m_shots.begin(), m_shots.end(), shot);
    if (it == m_shots.end())
        return;
    m_shots.erase(it);
    // The target is looked up after the erase, which shifts positions and invalidates iterators.
    // Moving A before C in A B C gives B A C; a null or unknown target gives the end.
    const auto target = std::find(m_shots.begin(), m_shots.end(), before);
    m_shots.insert(target, shot);
    RebuildCameraPath();
}

void Sequence::ScaleDuration(double total) {
    const double d = Duration();
    if (d < 1e-10)
        return;
    // Speeds scale inversely to times: going from 10 to 20 doubles durations, waits and
    // transitions and halves speeds.
    const double f = total / d;
    for (ShotData* shot : m_shots) {
        shot->duration *= f;
        shot->speed *= 1.0 / f;
        shot->waitingTime *= f;
        shot->transitionDuration *= f;
    }
    RebuildCameraPath();
}

void Sequence::RebuildCameraPath() {
    if (type != 1)
        return;
    // A fresh path is made instead of refilling the old one, so whoever still shares the old path
    // keeps it unchanged.
    path = std::make_shared<CameraPath>();
    std::vector<PathKeyframe> keyframes;
    for (size_t i = 0; i < m_shots.size(); ++i) {
        ShotData* shot = m_shots[i];
        PathKeyframe k;
        k.eye = shot->camera.eye;
        k.direction = shot->camera.center - shot->camera.eye;
        k.up = shot->camera.up;
        k.viewTransition = shot->viewTransition;
        k.duration = shot->duration;
        k.speed = shot->speed;
        k.waitingTime = shot->waitingTime;
        k.speedControl = shot->speedControl;
        keyframes.push_back(k);
        shot->SetPathLink(path, static_cast<int>(i));
    }
    path->SetKeyframes(std::move(keyframes));
    // The second pass has to follow SetKeyframes, since it reads the path's computed values. With
    // speedControl 0 both duration and speed are read back, with 1 only the speed, with 2 only the
    // duration; other values leave the shot as it is.
    for (size_t i = 0; i < m_shots.size(); ++i) {
        ShotData* shot = m_shots[i];
        const int index = static_cast<int>(i);
        switch (shot->speedControl) {
        case 0:
            shot->duration = path->KeyframeTime(index, false);
            shot->speed = path->KeyframeSpeed(index);
            break;
        case 1:
            shot->speed = path->KeyframeSpeed(index);
            break;
        case 2:
            shot->duration = path->KeyframeTime(index, false);
            break;
        default:
            break;
        }
    }
}

Story::~Story() {
    for (Sequence* sequence : m_sequences)
        delete sequence;
}

Sequence* Story::SequenceAt(unsigned index) const {
    return index < m_sequences.size() ? m_sequences[index] : nullptr;
}

int Story::IndexOf(const Sequence* sequence) const {
    const auto it = std::find(m_sequences.begin(), m_sequences.end(), sequence);
    return it == m_sequences.end() ? -1 : static_cast<int>(it - m_sequences.begin());
}

Sequence* Story::FindSequence(const std::wstring& sequenceName) const {
    for (Sequence* sequence : m_sequences)
        if (sequence->name == sequenceName)
            return sequence;
    return nullptr;
}

double Story::Duration() const {
    double total = 0.0;
    for (const Sequence* sequence : m_sequences)
        total += sequence->Duration();
    return total;
}

unsigned Story::AddSequence(Sequence* sequence) {
    m_sequences.push_back(sequence);
    return static_cast<unsigned>(m_sequences.size() - 1);
}

void Story::InsertSequence(unsigned index, Sequence* sequence) {
    if (index >= m_sequences.size())
        m_sequences.push_back(sequence);
    else
        m_sequences.insert(m_sequences.begin() + index, sequence);
}

Sequence* Story::RemoveSequence(Sequence* sequence) {
    const auto it = std::find(m_sequences.begin(), m_sequences.end(), sequence);
    if (it == m_sequences.end())
        return nullptr;
    m_sequences.erase(it);
    return sequence;
}

bool Story::DeleteSequence(Sequence* sequence) {
    if (!RemoveSequence(sequence))
        return false;
    delete sequence;
    return true;
}

// Works like Sequence::MoveShot, with the end as the place for a null or unknown target. No path
// needs a rebuild, as paths belong to the single sequences.
void Story::MoveSequence(Sequence* sequence, Sequence* before) {
    if (!RemoveSequence(sequence))
        return;
    const auto target = std::find(m_sequences.begin(), m_sequences.end(), before);
    m_sequences.insert(target, sequence);
}

} // namespace Orbitra
