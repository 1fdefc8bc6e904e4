#include "svframework/Utils/Async.h"

#include <memory>
#include <utility>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcutEvent>
#include <QThread>
#include <QWheelEvent>

#include "svframework/ProgressDialogEx.h"
#include "svframework/Utils/GuiThreadCall.h"

namespace orv {

namespace {

// The override cursor for the length of one wait.
class CursorScope {
public:
    explicit CursorScope(Qt::CursorShape shape) { QApplication::setOverrideCursor(QCursor(shape)); }
    ~CursorScope() { QApplication::restoreOverrideCursor(); }
    CursorScope(const CursorScope&) = delete;
    CursorScope& operator=(const CursorScope&) = delete;
};

// Keeps mouse and keyboard input back while a wait turns the event loop without user input.
// Qt already leaves the window system's input queued for such a pass; input that reaches the
// application another way (synthesised, posted, or flushed by a window-system call) is held
// here and posted again, in its order, once the wait is over.
class InputHold : public QObject {
public:
    InputHold() { qApp->installEventFilter(this); }
    ~InputHold() override {
        qApp->removeEventFilter(this);
        for (auto& held : m_held) {
            if (held.first)
                QCoreApplication::postEvent(held.first, held.second.release());
        }
    }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        std::unique_ptr<QEvent> copy = Copy(*event);
        if (!copy)
            return false;
        m_held.emplace_back(QPointer<QObject>(receiver), std::move(copy));
        return true;
    }

private:
    static std::unique_ptr<QEvent> Copy(const QEvent& event) {
        switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return std::make_unique<QMouseEvent>(static_cast<const QMouseEvent&>(event));
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return std::make_unique<QKeyEvent>(static_cast<const QKeyEvent&>(event));
        case QEvent::Wheel:
            return std::make_unique<QWheelEvent>(static_cast<const QWheelEvent&>(event));
        case QEvent::ContextMenu:
            return std::make_unique<QContextMenuEvent>(
                static_cast<const QContextMenuEvent&>(event));
        case QEvent::Shortcut:
            return std::make_unique<QShortcutEvent>(static_cast<const QShortcutEvent&>(event));
        default:
            return nullptr;
        }
    }

    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_held;
};

// Sleeps for one polling interval, or less when the work ends or is cancelled first. What the
// work asks of the GUI thread meanwhile is done at once.
void Nap(const QFuture<void>& future) {
    constexpr int kSlice = 10;
    for (int slept = 0; slept < Async::kPollMilliseconds; slept += kSlice) {
        GuiThreadCall::RunWaiting();
        if (future.isFinished() || future.isCanceled())
            return;
        QThread::msleep(kSlice);
    }
}

// Blocks until the work has ended. QFuture's own wait is not used: when the task has not been
// picked up by a pool thread yet, it takes the task and runs it on the waiting thread, and the
// work handed to the pool must never run on the GUI thread. The work may be waiting for the GUI
// thread itself (a question to the user): that call runs here, or neither would go on.
void WaitUntilFinished(const QFuture<void>& future) {
    while (!future.isFinished()) {
        GuiThreadCall::RunWaiting();
        QThread::msleep(1);
    }
}

} // namespace

void Async::Watch(QFuture<void> future, int mode, bool showProgress, const QString& progressText) {
    const bool withoutUserInput = (mode & 1) != 0;
    std::unique_ptr<ProgressDialogEx> progress;
    if (showProgress)
        progress = std::make_unique<ProgressDialogEx>(progressText, nullptr, true);
    const CursorScope cursor(withoutUserInput ? Qt::WaitCursor : Qt::BusyCursor);
    {
        std::unique_ptr<InputHold> hold;
        if (withoutUserInput)
            hold = std::make_unique<InputHold>();
        if (mode != 0 && !future.isCanceled()) {
            const QEventLoop::ProcessEventsFlags flags =
                withoutUserInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
            do {
                if (future.isFinished())
                    break;
                QCoreApplication::processEvents(flags);
                Nap(future);
            } while (!future.isCanceled());
        }
        // A cancelled task may still be running: nothing it uses may go before it ends.
        WaitUntilFinished(future);
    }
}

template <>
void Async::WatchFuture<void>(const QFuture<void>& future, int mode, bool showProgress,
                              const QString& progressText) {
    Watch(future, mode, showProgress, progressText);
}

template <>
bool Async::WatchFuture<bool>(const QFuture<bool>& future, int mode, bool showProgress,
                              const QString& progressText) {
    Watch(QFuture<void>(future), mode, showProgress, progressText);
    // A cancelled task may leave no result; asking for one then would read past the store.
    if (future.resultCount() == 0)
        return false;
    return future.result();
}

} // namespace orv
