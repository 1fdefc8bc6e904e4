#pragma once

#include "svvisual/SvVisualExport.h"

namespace orv {

// The process-wide recursive lock held while a frame, a video frame, an ID-buffer region query or
// an orthographic snapshot works with the shared device. A thread that holds it takes it again
// without blocking (a frame's callbacks may render or pick); only the outermost release frees it.
class SVVISUAL_EXPORT DrawLock {
public:
    DrawLock();
    ~DrawLock();
    DrawLock(const DrawLock&) = delete;
    DrawLock& operator=(const DrawLock&) = delete;

    // Whether the calling thread holds the lock, and how deep (0 when it does not).
    static bool HeldByCurrentThread();
    static int RecursionCount();
};

} // namespace orv
