#pragma once

#include "svframework/SvFrameworkExport.h"

#include <memory>

namespace orv {

// The program's end of the inter-application messaging hub.
class SVFRAMEWORK_EXPORT RelaylinkHandler {
public:
    virtual ~RelaylinkHandler();
    // The handler that owns the messaging implementation; null when the hub cannot be used,
    // which is always the case on this platform: there is no hub to register with.
    static std::unique_ptr<RelaylinkHandler> create();
    // Runs, on the calling thread, the callbacks the hub's threads have queued.
    virtual void dispatch();

protected:
    RelaylinkHandler() = default;
};

} // namespace orv
