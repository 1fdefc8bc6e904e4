/*
 * Tracks running work as a forest of progress nodes. A new node becomes a child of the node most
 * recently put on its thread's stack, or a root when that stack is empty; a ThreadContext puts an
 * existing node on another thread's stack, so that work started there nests below it. One tree
 * lock guards the shape of the forest and is taken before a stack's own mutex, while values and
 * interrupt flags are atomics that need neither. Readers walking the tree hold the same lock
 * through LockProgressInfo and UnlockProgressInfo.
 */
#include "svcore/runtime/Progress.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <vector>

#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

namespace orv {

namespace {

// One past the largest uint32_t, the type in which Clamp returns totals and values.
const int64_t kUint32Range = 4294967296LL;

// Non-recursive lock that readers may try any number of times, also from the thread that
// holds it (a plain mutex would make that undefined).
class TreeLock {
public:
    // Fails at once while the lock is held, even by the calling thread. m_mutex only covers the
    // look at m_held, so this waits no longer than that.
    bool tryLock() {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_held)
            return false;
        m_held = true;
        return true;
    }
    // Sleeps until m_held is clear. The holder is not recorded, so a thread that locks twice waits
    // for itself for ever.
    void lock() {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_free.wait(guard, [this] { return !m_held; });
        m_held = true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_held = false;
        }
        m_free.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    bool m_held = false;
};

// The nodes current on one thread: its own nodes and the nodes it adopted.
struct ThreadStack {
    // Needed although the stack belongs to one thread: a node destroyed on another thread removes
    // its entries from here.
    std::mutex mutex;
    std::vector<Progress*> items;

    // Removes every entry of the node; true when there was one.
    bool eraseAll(Progress* node) {
        std::lock_guard<std::mutex> guard(mutex);
        auto end = std::remove(items.begin(), items.end(), node);
        const bool found = end != items.end();
        items.erase(end, items.end());
        return found;
    }
};

// Created once per process and never destroyed, so that nodes living until process end
// still find it.
struct TreeState {
    TreeLock lock;
    Progress::ProgressSet roots;
    std::set<ThreadStack*> stacks; // every thread's stack, so a dying node leaves none behind
};

TreeState& Tree() {
    static TreeState* tree = new TreeState;
    return *tree;
}

class TreeGuard {
public:
    TreeGuard() { Tree().lock.lock(); }
    ~TreeGuard() { Tree().lock.unlock(); }
    TreeGuard(const TreeGuard&) = delete;
    TreeGuard& operator=(const TreeGuard&) = delete;
};

// Frees the thread's stack when the thread ends.
struct StackHolder {
    ThreadStack* stack = nullptr;
    ~StackHolder() {
        if (!stack)
            return;
        {
            // Leaves the registry under the tree lock before the delete, as a node's destructor
            // walks all registered stacks under that lock and must not meet a freed one.
            TreeGuard guard;
            Tree().stacks.erase(stack);
        }
        delete stack;
    }
};

thread_local StackHolder t_stack;

// Must not be called under the tree lock: a new stack registers itself.
ThreadStack& CurrentStack() {
    if (!t_stack.stack) {
        ThreadStack* stack = new ThreadStack;
        TreeGuard guard;
        Tree().stacks.insert(stack);
        t_stack.stack = stack;
    }
    return *t_stack.stack;
}

int64_t NowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Limits a value to 0..upper and logs when it does not fit 32 bits. With upper 100, -3 gives 0,
// 250 gives 100, and 5000000000 gives 100 plus a log line.
uint32_t Clamp(int64_t value, int64_t upper) {
    if (value >= kUint32Range)
        ORV_LOG_ERROR("progress value exceeds uint32 range: " << value);
    return static_cast<uint32_t>(std::max<int64_t>(0, std::min(value, upper)));
}

} // namespace

Progress::Progress(const std::wstring& description, int64_t total, AllowedInterrupt interruptMode,
                   bool showChildren) {
    Impl& impl = getImpl();
    impl.description = description;
    impl.total = Clamp(total, kUint32Range - 1);
    impl.value = 0;
    impl.interrupted = 0;
    impl.startTime = NowMicroseconds();
    impl.parent = nullptr;
    impl.interruptMode = interruptMode;
    impl.showChildren = showChildren;

    // Fetched before the guard: a thread's first call takes the tree lock itself, and that lock is
    // not recursive.
    ThreadStack& stack = CurrentStack();
    TreeGuard guard;
    Progress* current = nullptr;
    {
        std::lock_guard<std::mutex> stackGuard(stack.mutex);
        if (!stack.items.empty())
            current = stack.items.back();
        // The node becomes current after the old top was read, so it cannot become its own parent.
        stack.items.push_back(this);
    }
    if (current) {
        current->getImpl().children.insert(this);
        impl.parent = current;
    } else {
        Tree().roots.insert(this);
    }
}

// Unlinks the node from the stacks and the tree. The expected case is a node on top of its own
// thread's stack with no children left; other cases are repaired and then logged.
Progress::~Progress() {
    Impl& impl = getImpl();
    bool inOrder = true;
    {
        TreeGuard guard;
        ThreadStack* own = t_stack.stack;
        if (own) {
            std::lock_guard<std::mutex> stackGuard(own->mutex);
            if (!own->items.empty() && own->items.back() == this) {
                own->items.pop_back();
            } else {
                inOrder = false;
                // Removes all entries, as a ThreadContext may have pushed the node a second time.
                own->items.erase(std::remove(own->items.begin(), own->items.end(), this),
                                 own->items.end());
            }
        } else {
            inOrder = false;
        }
        // Destroyed on another thread, or while adopted elsewhere: no stack may keep it.
        for (ThreadStack* stack : Tree().stacks)
            if (stack != own && stack->eraseAll(this))
                inOrder = false;

        // With A > B > C, destroying B first takes B out of A's children, sets C's parent to A and
        // adds C there. If B was a root, C becomes a root.
        ProgressSet& siblings = impl.parent ? impl.parent->getImpl().children : Tree().roots;
        siblings.erase(this);
        // Children still alive move up to this node's parent, so none points at a dead node.
        for (Progress* child : impl.children) {
            inOrder = false;
            child->getImpl().parent = impl.parent;
            siblings.insert(child);
        }
        impl.children.clear();
    }
    // Logged after the tree lock is released, so the logging does not hold up other threads'
    // nodes.
    if (!inOrder)
        ORV_LOG_ERROR("progress node destroyed out of order: " << impl.description);
}

std::wstring Progress::description() const {
    std::lock_guard<std::mutex> guard(getImpl().nodeLock);
    return getImpl().description;
}

void Progress::updateDescription(const std::wstring& description) {
    std::lock_guard<std::mutex> guard(getImpl().nodeLock);
    getImpl().description = description;
}

int64_t Progress::totalValue() const {
    return getImpl().total;
}

int64_t Progress::value() const {
    return getImpl().value.load(std::memory_order_relaxed);
}

// Stores the value even when the node is interrupted; a false result is how the worker learns that
// it should stop. A total of 0 is treated as 1, so such a node can still reach its end: with total
// 5, 7 is stored as 5, and with total 0, as 1.
bool Progress::updateValue(int64_t value) {
    const uint32_t total = getImpl().total;
    getImpl().value.exchange(Clamp(value, total ? total : 1));
    return !isInterrupted();
}

bool Progress::finish() {
    if (isInterrupted())
        return false;
    const uint32_t total = getImpl().total;
    return updateValue(total ? total : 1);
}

// An interrupted node does not count as finished, even at its full value.
bool Progress::isFinished() const {
    if (isInterrupted())
        return false;
    const uint32_t total = getImpl().total;
    return value() == (total ? total : 1);
}

// A total of 0 gives 0 percent, even after finish() has stored 1.
double Progress::percent() const {
    const uint32_t total = getImpl().total;
    if (total == 0)
        return 0.0;
    return static_cast<double>(value()) / total * 100.0;
}

bool Progress::allowInterrupt() const {
    return getImpl().interruptMode == AllowStop || getImpl().interruptMode == AllowCancel;
}

Progress::AllowedInterrupt Progress::allowedInterrupt() const {
    return getImpl().interruptMode;
}

// Only raises a flag, and only if the mode permits it. The work goes on until its thread sees
// updateValue() or finish() return false.
void Progress::interrupt() {
    if (allowInterrupt())
        getImpl().interrupted.exchange(1);
}

bool Progress::isInterrupted() const {
    return getImpl().interrupted.load(std::memory_order_acquire) != 0;
}

Progress* Progress::parent() const {
    return getImpl().parent;
}

// Returns the live set, which constructors and destructors change under the tree lock, so hold
// that lock while iterating. With showChildren off, a shared empty set stands in; the children are
// still linked.
const Progress::ProgressSet& Progress::children() const {
    static const ProgressSet* none = new ProgressSet;
    return getImpl().showChildren ? getImpl().children : *none;
}

double Progress::timeElapsed() const {
    // The integer division drops the part below a millisecond: 1234567 microseconds become 1234,
    // then 1.234 seconds.
    return static_cast<double>((NowMicroseconds() - getImpl().startTime) / 1000) * 0.001;
}

std::wstring Progress::timeElapsedString() const {
    return DurationString(NowMicroseconds() - getImpl().startTime);
}

// Returns 0 when done and -1 when there is no estimate; timeRemainingString() tests for these
// results.
double Progress::timeRemaining() const {
    if (isInterrupted())
        return -1.0;
    const double p = percent();
    if (p >= 100.0)
        return 0.0;
    if (p < 1.0)
        return -1.0;
    return EstimateRemaining(p, timeElapsed());
}

std::wstring Progress::timeRemainingString() const {
    const double remaining = timeRemaining();
    if (remaining == 0.0)
        return L"finished;";
    if (remaining < 0.0)
        return isInterrupted() ? L"interrupted" : L"calc. ...";
    // The cast drops fractions of a second, so 83.7 seconds shows as 00:01:23.
    return DurationString(static_cast<int64_t>(remaining) * 1000000);
}

const Progress::ProgressSet& Progress::GetRootElements() {
    return Tree().roots;
}

// Does not wait. Call UnlockProgressInfo() only after a true result, and create or destroy no node
// on this thread in between, as both wait for the same lock.
bool Progress::LockProgressInfo() {
    if (Tree().lock.tryLock())
        return true;
    ORV_LOG_WARN("Progress info already locked");
    return false;
}

void Progress::UnlockProgressInfo() {
    Tree().lock.unlock();
}

// Formats as hours, minutes and seconds, without a day part: 3725000000 gives 01:02:05 and
// 90000000000 gives 25:00:00.
std::wstring Progress::DurationString(int64_t microseconds) {
    const bool negative = microseconds < 0;
    // Negated as unsigned, because the smallest int64_t has no positive counterpart.
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(microseconds) : static_cast<uint64_t>(microseconds);
    const uint64_t seconds = magnitude / 1000000;
    char text[64];
    std::snprintf(text, sizeof(text), "%s%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64,
                  negative ? "-" : "", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return A2W_SLOW(text);
}

double Progress::EstimateRemaining(double percent, double elapsedSeconds) {
    if (percent >= 100.0)
        return 0.0;
    // Below 1 percent or 5 seconds there is too little to extrapolate from.
    if (percent < 1.0 || elapsedSeconds < 5.0)
        return -1.0;
    const double f = percent * 0.01;
    // Linear extrapolation times a margin that shrinks from nearly 2 to 1 as the work advances. At
    // 25 percent after 60 seconds, 60 / 0.25 * 0.75 = 180, times 1.75 gives 315 seconds.
    return elapsedSeconds / f * (1.0 - f) * (2.0 - f);
}

// Makes the node current on the calling thread without changing its place in the tree. It must end
// on the same thread.
Progress::ThreadContext::ThreadContext(Progress& node) : m_node(&node) {
    ThreadStack& stack = CurrentStack();
    std::lock_guard<std::mutex> guard(stack.mutex);
    stack.items.push_back(m_node);
}

Progress::ThreadContext::~ThreadContext() {
    ThreadStack* stack = t_stack.stack;
    bool inOrder = false;
    if (stack) {
        std::lock_guard<std::mutex> guard(stack->mutex);
        // Searches from the top, so that if the node was adopted twice only the latest entry goes.
        // Finding none means that the node was destroyed meanwhile.
        auto it = std::find(stack->items.rbegin(), stack->items.rend(), m_node);
        if (it != stack->items.rend()) {
            inOrder = it == stack->items.rbegin();
            // A reverse iterator's base() is one element further on, hence the std::next before
            // it.
            stack->items.erase(std::next(it).base());
        }
    }
    if (!inOrder)
        ORV_LOG_ERROR("progress thread context ended out of order");
}

} // namespace orv
