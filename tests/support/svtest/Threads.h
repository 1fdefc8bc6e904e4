#pragma once

// Runs one piece of a test on several threads at once; waits for what other threads do.

#include <chrono>
#include <functional>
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

} // namespace svtest
