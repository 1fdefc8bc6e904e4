#include "svcore/runtime/ShutdownRegistry.h"

#include <mutex>
#include <vector>

namespace orv {

namespace {

struct ShutdownState {
    std::vector<std::shared_ptr<void>> entries;
    std::mutex mutex;
};

// Created once and never destroyed: actions not yet run must not fire from static
// destructors at exit, when their owners may already be gone.
ShutdownState& State() {
    static ShutdownState* state = new ShutdownState;
    return *state;
}

} // namespace

void ShutdownRegistry::RegisterAction(const std::shared_ptr<void>& entry) {
    ShutdownState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.entries.push_back(entry);
}

void ShutdownRegistry::CallActions() {
    ShutdownState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (std::shared_ptr<void>& entry : s.entries)
        entry.reset();
    s.entries.clear();
}

void StartupCoreLib() {}

} // namespace orv
