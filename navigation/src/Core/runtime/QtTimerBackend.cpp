#include <QObject>
#include <QTimerEvent>
#include <algorithm>
#include <climits>

#include "svnavui/Core/timing/IntervalTimer.h"

namespace Orbitra {

namespace {

// Timers of the Qt event loop; each expiry arrives as a timer event of this object.
class QtTimers final : public QObject, public TimerBackend {
public:
    uintptr_t SetTimer(unsigned milliseconds) override {
        const int interval = static_cast<int>(std::min<unsigned>(milliseconds, INT_MAX));
        const int id = startTimer(interval, Qt::PreciseTimer);
        return id > 0 ? static_cast<uintptr_t>(id) : 0;
    }

    void KillTimer(uintptr_t id) override { killTimer(static_cast<int>(id)); }

protected:
    void timerEvent(QTimerEvent* event) override {
        IntervalTimer::Dispatch(static_cast<uintptr_t>(event->timerId()));
    }
};

} // namespace

TimerBackend& TimerBackend::QtEventLoop() {
    static QtTimers timers;
    return timers;
}

} // namespace Orbitra
