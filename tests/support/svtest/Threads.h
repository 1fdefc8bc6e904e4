#pragma once

// Runs one piece of a test on several threads at once; waits for what other threads do, and
// holds them where the test wants them.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace svtest {

// Runs body(0) .. body(count - 1), each on a thread of its own, all at once; returns when
// every one has finished.
inline void OnThreads(int count, const std::function<void(int)>& body) {
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t)
        threads.emplace_back(body, t);
    for (auto& thread : threads)
        thread.join();
}

// Whether the condition holds within about five seconds, asked every millisecond: for what
// another thread does soon, without a test that hangs when it never does.
template <class F> bool Eventually(F condition) {
    for (int i = 0; i < 5000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// Holds the threads that pass it until the test lets them through: one at a time, or all from
// then on.
class Gate {
public:
    void openOne() {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_passes;
        m_changed.notify_all();
    }
    void open() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void pass() {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_changed.wait(guard, [&] { return m_open || m_passes > 0; });
        if (!m_open)
            --m_passes;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_passes = 0;
    bool m_open = false;
};

} // namespace svtest
