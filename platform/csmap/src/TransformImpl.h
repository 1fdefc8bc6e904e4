#pragma once

#include <memory>

#include "Proj.h"

namespace csmap {

struct TransformImpl {
    // The context is declared first so that it outlives the operation made with it.
    std::unique_ptr<detail::OwnedContext> context;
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
