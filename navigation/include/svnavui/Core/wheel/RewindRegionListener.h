#pragma once

#include <memory>

#include "svnavui/Core/timing/IntervalTimer.h"
#include "svnavui/Core/wheel/RegionListener.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class DynamicIcon2D;
class Gyrodial;

// The Rewind region: a click steps back one entry of the rewind history with a short transition;
// a press held or dragged scrubs along the history's timeline of thumbnails.
class SVNAVUI_EXPORT RewindRegionListener : public RegionListener {
public:
    class ShowTimelineTimer : public IntervalTimer {
    public:
        explicit ShowTimelineTimer(RewindRegionListener* owner) : listener(owner) {}
        void OnTimer() override { listener->ShowTimeline(); }
        RewindRegionListener* listener;
    };
    class HideTimelineTimer : public IntervalTimer {
    public:
        explicit HideTimelineTimer(RewindRegionListener* owner) : listener(owner) {}
        void OnTimer() override { listener->HideTimeline(); }
        RewindRegionListener* listener;
    };

    RewindRegionListener(TrackMenu* owner, Gyrodial* gyrodial);
    ~RewindRegionListener() override;
    void MouseMove(int x, int y) override;
    void ButtonDown(int x, int y) override;
    void ButtonUp(int x, int y) override;
    void Render() override;
    void SetActive(bool active) override;

    void ShowTimeline();
    void HideTimeline();
    bool IsTimelineHiding() const { return hideTimer->IsRunning(); }

    Gyrodial* wheel;
    std::unique_ptr<ShowTimelineTimer> showTimer;
    std::unique_ptr<HideTimelineTimer> hideTimer;
    DynamicIcon2D* cursorLabel = nullptr;  // string 53
    DynamicIcon2D* emptyMessage = nullptr; // string 34
};

} // namespace Orbitra
