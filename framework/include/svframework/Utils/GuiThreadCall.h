#pragma once

#include <functional>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// Work that belongs to the GUI thread (a question through the prompt service, say), asked for
// by another thread that needs its result before it goes on. The GUI thread runs it from its
// event loop, and also from every wait of orv::Async, whatever that wait's mode: the GUI thread
// may be waiting for the very worker that asks, and then neither would ever go on if the call
// waited for the event loop alone.
class SVFRAMEWORK_EXPORT GuiThreadCall {
public:
    GuiThreadCall() = delete;

    // Runs the call on the GUI thread and returns once it has run. On the GUI thread, or when
    // there is no application object, the call runs at once on the calling thread.
    static void Run(const std::function<void()>& call);

    // On the GUI thread: runs the calls other threads are waiting for, oldest first; elsewhere
    // nothing. The event loop and the waits of orv::Async call it.
    static void RunWaiting();
};

} // namespace orv
