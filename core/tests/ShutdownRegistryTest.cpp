/*
 * Checks a process-wide list of shutdown actions: each action runs once, in registration order,
 * and is then dropped along with what it captured. The actions write strings to one mutex-guarded
 * global log, which the tests compare after calling CallActions. The list and the log both outlive
 * a single test, so the fixture drains the first and then clears the second before each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "svcore/runtime/ShutdownRegistry.h"

namespace shutdown_registry_test {

using namespace orv;

namespace {

std::mutex g_logMutex;
std::vector<std::string> g_log;

void Append(const std::string& s) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.push_back(s);
}

void ActionA() {
    Append("A");
}
void ActionB() {
    Append("B");
}
void ActionC() {
    Append("C");
}

class ShutdownRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ShutdownRegistry::CallActions(); // start from an empty list
        // Locked only after CallActions has returned: leftover actions call Append, which takes
        // this same non-recursive mutex.
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_log.clear();
    }
};

} // namespace

TEST_F(ShutdownRegistryTest, ActionsRunOnceInRegistrationOrder) {
    StartupCoreLib();
    ShutdownRegistry::Register(&ActionA);
    ShutdownRegistry::Register(&ActionB);
    ShutdownRegistry::Register(&ActionC);
    EXPECT_TRUE(g_log.empty()) << "nothing runs before CallActions";
    ShutdownRegistry::CallActions();
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), g_log);
    ShutdownRegistry::CallActions();
    EXPECT_EQ(3u, g_log.size()) << "a second call runs nothing";

    ShutdownRegistry::Register(&ActionB);
    ShutdownRegistry::CallActions();
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "B"}), g_log)
        << "later registrations wait for the next call";
}

TEST_F(ShutdownRegistryTest, OnlyTheRegistrysReferenceGoes) {
    auto held = std::make_shared<int>(42);
    // A weak_ptr does not add to use_count, so the final count of 1 can only be held itself.
    std::weak_ptr<int> watch = held;
    ShutdownRegistry::Register([held] { Append("held"); });
    ShutdownRegistry::CallActions();
    EXPECT_EQ((std::vector<std::string>{"held"}), g_log);
    EXPECT_FALSE(watch.expired()) << "still held elsewhere";
    EXPECT_EQ(1, held.use_count()) << "the action's copy was freed";
}

TEST_F(ShutdownRegistryTest, ConcurrentRegistrationAndCalls) {
    const int threads = 6, perThread = 200;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) {
                // t and i are captured by value because another thread's CallActions may run the
                // action after this loop has moved on.
                ShutdownRegistry::Register(
                    [t, i] { Append(std::to_string(t) + ":" + std::to_string(i)); });
                // True at i = 49, 99, 149 and 199, so calls overlap with other threads'
                // registrations.
                if (i % 50 == 49)
                    ShutdownRegistry::CallActions();
            }
        });
    for (std::thread& th : pool)
        th.join();
    ShutdownRegistry::CallActions();

    // Every action ran exactly once, and each thread's actions in its registration order.
    ASSERT_EQ(static_cast<size_t>(threads * perThread), g_log.size());
    // operator[] starts a new thread's counter at 0, so its first entry must be number 0, the next
    // 1, and so on.
    std::map<int, int> next;
    for (const std::string& entry : g_log) {
        const int t = std::stoi(entry.substr(0, entry.find(':')));
        const int i = std::stoi(entry.substr(entry.find(':') + 1));
        EXPECT_EQ(next[t], i) << entry;
        next[t] = i + 1;
    }
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(perThread, next[t]);
}

} // namespace shutdown_registry_test
