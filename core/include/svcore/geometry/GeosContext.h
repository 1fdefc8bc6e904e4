#pragma once

#include "svcore/SvCoreExport.h"

// GEOS's handle type as its C API declares it, so that callers of the context need not see GEOS
// through this header.
typedef struct GEOSContextHandle_HS* GEOSContextHandle_t;

namespace orv {

// The GEOS context of the calling thread, made on its first use there and finished when the
// thread ends; GEOS errors go to the debug log, notices nowhere. GEOS objects made on one
// thread's context stay on that thread.
SVCORE_EXPORT GEOSContextHandle_t GeosContext();

} // namespace orv
