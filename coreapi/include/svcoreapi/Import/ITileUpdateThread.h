#pragma once

#include "svcoreapi/SvCoreApiExport.h"

#include <memory>

namespace orv {
namespace api {

// What the core API asks of the tile update thread of tile generation, which sits above it:
// imports pause it around their writes, and callers that changed the model ask for a new
// update pass. Tile generation installs its updater here when it starts; without one there is
// no update thread, and nothing needs pausing.
class SVCOREAPI_EXPORT ITileUpdateThread {
public:
    virtual ~ITileUpdateThread();

    // Enters one level of pause; waits until the thread has paused and, with `join`, until
    // its running tile tasks have finished. Pauses nest.
    virtual void pauseUpdateThread(bool join) = 0;
    // Leaves one level of pause; the thread goes on when the last one is left.
    virtual void resumeUpdateThread() = 0;
    // Starts a new update pass over every region of the registered tile sets.
    virtual void forceUpdate() = 0;

    // The installed updater, or none.
    static std::shared_ptr<ITileUpdateThread> Instance();
    // Replaces the installed updater (an empty pointer removes it). A run that already holds a
    // pause resumes the updater it paused.
    static void SetInstance(std::shared_ptr<ITileUpdateThread> updater);
};

} // namespace api
} // namespace orv
