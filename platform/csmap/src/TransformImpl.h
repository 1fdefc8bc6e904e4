#pragma once

#include <memory>

#include "Proj.h"

namespace csmap {

// A transform is used by one thread at a time, but not always the same thread: its PROJ
// operation is moved to the context of the thread that uses or releases it.
struct TransformImpl {
    ~TransformImpl() {
        if (operation)
            proj_assign_context(operation.get(), detail::ThreadContext());
    }
    PJ_CONTEXT* Bind() {
        PJ_CONTEXT* ctx = detail::ThreadContext();
        if (ctx != context) {
            proj_assign_context(operation.get(), ctx);
            context = ctx;
        }
        return ctx;
    }

    PJ_CONTEXT* context = nullptr; // the context the operation is bound to
    detail::PjPtr operation;
    bool scaleOnly = false;
    double scale = 1.0;
    bool ignoreOutsideDomain = false;
    bool ignoreDatumShift = false;
    bool hasDomain = false;
    bool geographicDomain = false;
    double domain[4] = {0, 0, 0, 0};
};

} // namespace csmap
