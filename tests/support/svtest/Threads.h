#pragma once

// Runs one piece of a test on several threads at once.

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

} // namespace svtest
