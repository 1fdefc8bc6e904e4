#pragma once

#include <QFuture>
#include <QString>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// The one place where the GUI thread waits for work that runs on another thread. The mode
// says how the user interface lives meanwhile: 0 blocks it; with bit 0 set the wait cursor
// shows and everything but user input is processed (mouse and keyboard stay queued until the
// work ends); any other mode shows the busy cursor and processes all events, user commands
// included, so its caller must cope with re-entrance. In every mode, what the work asks of the
// GUI thread through orv::GuiThreadCall is done while waiting.
class SVFRAMEWORK_EXPORT Async {
public:
    Async() = delete;

    // Returns once the work has finished (a cancelled task is still waited for). The bool form
    // gives the task's result, false when it left none.
    template <typename T>
    static T WatchFuture(const QFuture<T>& future, int mode, bool showProgress,
                         const QString& progressText);

    // Between two passes of the event loop while waiting.
    static constexpr int kPollMilliseconds = 100;

private:
    static void Watch(QFuture<void> future, int mode, bool showProgress,
                      const QString& progressText);
};

template <>
SVFRAMEWORK_EXPORT void Async::WatchFuture<void>(const QFuture<void>& future, int mode,
                                                 bool showProgress, const QString& progressText);
template <>
SVFRAMEWORK_EXPORT bool Async::WatchFuture<bool>(const QFuture<bool>& future, int mode,
                                                 bool showProgress, const QString& progressText);

} // namespace orv
