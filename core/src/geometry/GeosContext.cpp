/*
 * Keeps one GEOS context per thread, created on the first request, and sends GEOS error messages
 * to the debug log.
 */
#include "svcore/geometry/GeosContext.h"

#include <cstdarg>
#include <cstdio>

#include <geos_c.h>

#include "svcore/runtime/Log.h"

namespace orv {

namespace {

void GeosMessage(const char* fmt, ...) {
    // Longer messages are cut to 511 characters plus the terminator.
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    ORV_LOG_DEBUG("GEOS: " << text);
}

struct Context {
    GEOSContextHandle_t handle;
    Context() : handle(GEOS_init_r()) {
        GEOSContext_setNoticeHandler_r(handle, nullptr);
        GEOSContext_setErrorHandler_r(handle, GeosMessage);
    }
    ~Context() { GEOS_finish_r(handle); }
    // A copy would finish the same handle twice.
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

} // namespace

GEOSContextHandle_t GeosContext() {
    thread_local Context context;
    return context.handle;
}

} // namespace orv
