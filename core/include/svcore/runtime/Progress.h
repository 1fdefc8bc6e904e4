#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "svcore/SvCoreExport.h"

namespace orv {

// One node of the process-wide tree of running tasks. A node created while another node is
// current on the same thread becomes its child. Readers (progress windows) only try the tree
// lock and poll again later; tasks never wait for readers except to attach and detach.
class SVCORE_EXPORT Progress {
public:
    enum AllowedInterrupt : int32_t { AllowNone = 0, AllowStop = 1, AllowCancel = 2 };
    typedef std::set<Progress*> ProgressSet;

    // Lets a worker thread hang its nodes under a node created on another thread.
    class SVCORE_EXPORT ThreadContext {
    public:
        explicit ThreadContext(Progress& node);
        ~ThreadContext();
        ThreadContext(const ThreadContext&) = delete;
        ThreadContext& operator=(const ThreadContext&) = delete;

    private:
        Progress* m_node;
    };

    Progress(const std::wstring& description, int64_t total, AllowedInterrupt interruptMode,
             bool showChildren);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    std::wstring description() const;
    void updateDescription(const std::wstring& description);

    int64_t totalValue() const;
    int64_t value() const;
    bool updateValue(int64_t value);
    bool finish();
    bool isFinished() const;
    double percent() const;

    bool allowInterrupt() const;
    AllowedInterrupt allowedInterrupt() const;
    void interrupt();
    bool isInterrupted() const;

    Progress* parent() const;
    const ProgressSet& children() const;

    double timeElapsed() const;
    std::wstring timeElapsedString() const;
    double timeRemaining() const;
    std::wstring timeRemainingString() const;

    static const ProgressSet& GetRootElements();
    static bool LockProgressInfo();
    static void UnlockProgressInfo();

    // The pieces of the time texts: a duration as [-]HH:MM:SS (hours with two digits or
    // more, no fraction), and the remaining-time estimate from percent done and seconds spent.
    static std::wstring DurationString(int64_t microseconds);
    static double EstimateRemaining(double percent, double elapsedSeconds);

private:
    struct Impl {
        std::wstring description;
        mutable std::mutex nodeLock;
        uint32_t total;
        std::atomic<uint32_t> value;
        std::atomic<uint32_t> interrupted;
        int64_t startTime; // microseconds, UTC wall clock
        Progress* parent;
        ProgressSet children;
        AllowedInterrupt interruptMode;
        bool showChildren;
    };

    Impl& getImpl() { return m_impl; }
    const Impl& getImpl() const { return m_impl; }

    Impl m_impl;
};

} // namespace orv
