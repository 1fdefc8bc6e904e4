#pragma once

#include <functional>

#include "svcore/SvCoreExport.h"

namespace orv {

// Threads that are idle at the moment and may take a part of the calling thread's work, such
// as a worker pool whose other workers have nothing to do. Long work that can be split (the
// compression of a file while it is being made) asks the helpers of its thread; without
// helpers, or with none idle, it does all the work itself as before.
class SVCORE_EXPORT IIdleHelpers {
public:
    virtual ~IIdleHelpers();
    // Starts the job at once on an idle thread and returns true; returns false without
    // running it when no thread is idle. The job must not wait for work that has not yet
    // started, so that it always ends.
    virtual bool tryRun(std::function<void()> job) = 0;

    // The helpers of the calling thread: null unless a ScopedIdleHelpers is open on it.
    static IIdleHelpers* Current();
};

// Offers helpers to the work the calling thread does until the scope ends.
class SVCORE_EXPORT ScopedIdleHelpers {
public:
    explicit ScopedIdleHelpers(IIdleHelpers* helpers);
    ~ScopedIdleHelpers();
    ScopedIdleHelpers(const ScopedIdleHelpers&) = delete;
    ScopedIdleHelpers& operator=(const ScopedIdleHelpers&) = delete;

private:
    IIdleHelpers* m_previous;
};

} // namespace orv
