/*
 * Synchronises data pipes between the render thread and the background thread. Each thread calls
 * its own sync function, which runs the writer or the reader side of every pipe, depending on the
 * pipe's direction. Both walk the same list, so registering and unregistering must not overlap
 * with them.
 */
#include "svvisual/TileCacheRenderer/ThreadManagement/ThreadMessenger.h"

#include <algorithm>

#include "svcore/runtime/Log.h"

namespace orv {

ThreadMessenger::DataPipe::~DataPipe() = default;

ThreadMessenger::ThreadMessenger() = default;
ThreadMessenger::~ThreadMessenger() = default;

void ThreadMessenger::registerPipe(const std::shared_ptr<DataPipe>& pipe) {
    m_pipes.push_back(pipe);
}

void ThreadMessenger::unregisterPipe(const std::shared_ptr<DataPipe>& pipe) {
    const auto it = std::find_if(m_pipes.begin(), m_pipes.end(),
                                 [&](const std::shared_ptr<DataPipe>& p) { return p == pipe; });
    if (it == m_pipes.end()) {
        ORV_LOG_WARN("tried to unregister a pipe that was not registered");
        return;
    }
    // Removes one entry only; a pipe registered twice stays in the list once.
    m_pipes.erase(it);
}

void ThreadMessenger::syncRenderThread() {
    for (const std::shared_ptr<DataPipe>& pipe : m_pipes) {
        // The render thread writes to this kind of pipe and reads from the other;
        // syncBackgroundThread is the mirror image.
        if (pipe->direction() == RenderToBackground)
            pipe->writerSync();
        else
            pipe->readerSync();
    }
}

void ThreadMessenger::syncBackgroundThread() {
    for (const std::shared_ptr<DataPipe>& pipe : m_pipes) {
        if (pipe->direction() == BackgroundToRender)
            pipe->writerSync();
        else
            pipe->readerSync();
    }
}

} // namespace orv
