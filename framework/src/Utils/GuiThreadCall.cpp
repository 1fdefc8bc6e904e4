#include "svframework/Utils/GuiThreadCall.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace orv {

namespace {

struct Waiting {
    std::function<void()> call;
    bool done = false;
};

struct Queue {
    std::mutex mutex;
    std::condition_variable ran;
    std::deque<std::shared_ptr<Waiting>> calls;
};

Queue& TheQueue() {
    static Queue queue;
    return queue;
}

bool OnGuiThread(const QCoreApplication* app) {
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void GuiThreadCall::Run(const std::function<void()>& call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || OnGuiThread(app)) {
        call();
        return;
    }
    auto waiting = std::make_shared<Waiting>();
    waiting->call = call;
    Queue& queue = TheQueue();
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.calls.push_back(waiting);
    }
    // The event loop's way to the call; a wait in orv::Async may take it first, and the event
    // then finds nothing left to run.
    QMetaObject::invokeMethod(
        app, [] { RunWaiting(); }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(queue.mutex);
    queue.ran.wait(lock, [&] { return waiting->done; });
}

void GuiThreadCall::RunWaiting() {
    if (!OnGuiThread(QCoreApplication::instance()))
        return;
    Queue& queue = TheQueue();
    for (;;) {
        std::shared_ptr<Waiting> next;
        {
            std::lock_guard<std::mutex> lock(queue.mutex);
            if (queue.calls.empty())
                return;
            next = queue.calls.front();
            queue.calls.pop_front();
        }
        // Told done however the call ends, so that its caller never waits for ever.
        struct Done {
            Queue& queue;
            Waiting& waiting;
            ~Done() {
                std::lock_guard<std::mutex> lock(queue.mutex);
                waiting.done = true;
                queue.ran.notify_all();
            }
        } done{queue, *next};
        // A call may turn the event loop (a modal question does) and so run later calls
        // inside this one; each is taken off the queue before it runs, so none runs twice.
        next->call();
    }
}

} // namespace orv
