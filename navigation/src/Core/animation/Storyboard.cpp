/*
 * Sets up and tears down the storyboard, which owns its stories and recorder but does not delete
 * the camera operations, renderer, editor or undo queue handed to its setters. The renderer must
 * be set before Initialize, since message icons and tooltips are made only when there is one.
 * Shutdown empties the storyboard, and Initialize can then fill it again. Observers are told of
 * changes through Notify.
 */
#include "svnavui/Core/animation/Storyboard.h"

#include <algorithm>

#include "svnavui/Core/animation/WalkRecorder.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"

namespace Orbitra {

namespace {

// Tooltip texts of the strip, string resources 76 onwards.
constexpr int kTooltipFirstString = 76;
constexpr int kTooltipStrings = 15;

} // namespace

StoryboardObserver::~StoryboardObserver() = default;

Storyboard::Storyboard() {
    MakeStripIcons();
}

Storyboard::~Storyboard() {
    delete m_recorder;
    for (Story* story : m_stories)
        delete story;
}

void Storyboard::SetCameraOperations(CameraOperations* operations) {
    m_operations = operations;
}

void Storyboard::SetRenderer(Renderer* renderer) {
    m_renderer = renderer;
}

void Storyboard::SetRewindShot(RewindShot* rewind) {
    m_rewind = rewind;
}

void Storyboard::SetShotEditor(ShotEditor* editor) {
    m_editor = editor;
}

void Storyboard::SetUndoQueue(UndoQueue* queue) {
    m_undo = queue;
}

bool Storyboard::Initialize() {
    if (m_stories.empty())
        m_stories.push_back(new Story);
    if (m_renderer) {
        // Existing icons are kept, so a repeated call creates none twice.
        if (!m_recordingMessage)
            m_recordingMessage = m_renderer->CreateMessageHUD(10);
        if (!m_recordingHint)
            m_recordingHint = m_renderer->CreateMessageHUD(35);
        for (int i = 0; i < kTooltipStrings; ++i)
            m_tooltips[size_t(i)] = m_renderer->LoadStringResource(kTooltipFirstString + i);
        m_tooltipsLoaded = true;
    }
    return true;
}

bool Storyboard::Shutdown() {
    StopRecording();
    Clear();
    if (m_renderer) {
        if (m_recordingMessage)
            m_renderer->DestroyIcon(m_recordingMessage);
        if (m_recordingHint)
            m_renderer->DestroyIcon(m_recordingHint);
    }
    // Null handles let a later Initialize create the icons again.
    m_recordingMessage = m_recordingHint = nullptr;
    SetVisible(false);
    return true;
}

void Storyboard::Notify(void (StoryboardObserver::*note)()) {
    // Iterates over a copy, because a callback may add or remove observers, which would invalidate
    // iterators into m_observers.
    const std::vector<StoryboardObserver*> observers = m_observers;
    for (StoryboardObserver* observer : observers)
        (observer->*note)();
}

bool Storyboard::AddObserver(StoryboardObserver* observer) {
    if (!observer)
        return false;
    // A duplicate is not added but still counts as success, so an observer is called once per
    // notification.
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
    return true;
}

void Storyboard::RemoveObserver(StoryboardObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                      m_observers.end());
}

} // namespace Orbitra
