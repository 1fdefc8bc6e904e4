/*
 * Implements one process-wide recursive lock. Constructing a DrawLock takes the mutex or, if the
 * calling thread already owns it, only raises a count; destroying it takes one level back. The
 * owner number tells nested locks from first ones, so it is set after locking and cleared before
 * unlocking.
 */
#include "svvisual/Base/DrawLock.h"

#include <atomic>
#include <mutex>

namespace orv {

namespace {

// Small process-unique thread numbers; 0 means "no owner".
int CurrentThreadId() {
    static std::atomic<int> next{1};
    thread_local const int id = next.fetch_add(1, std::memory_order_relaxed);
    return id;
}

struct DrawLockState {
    std::mutex mutex;
    std::atomic<int> owner{0};
    // Touched only by the owning thread.
    int count = 0;
};

DrawLockState& State() {
    static DrawLockState state;
    return state;
}

} // namespace

DrawLock::DrawLock() {
    DrawLockState& s = State();
    const int self = CurrentThreadId();
    if (s.owner.load(std::memory_order_acquire) == self) {
        ++s.count;
        return;
    }
    s.mutex.lock();
    s.owner.exchange(self, std::memory_order_acq_rel);
    s.count = 1;
}

DrawLock::~DrawLock() {
    DrawLockState& s = State();
    // Two nested locks give a count of 2, and the inner destructor stops at 1 with the mutex still
    // held.
    if (--s.count == 0) {
        s.owner.exchange(0, std::memory_order_acq_rel);
        s.mutex.unlock();
    }
}

bool DrawLock::HeldByCurrentThread() {
    return State().owner.load(std::memory_order_acquire) == CurrentThreadId();
}

int DrawLock::RecursionCount() {
    return HeldByCurrentThread() ? State().count : 0;
}

} // namespace orv
