#pragma once

#include "svcoreapi/SvCoreApiExport.h"

namespace orv {
namespace api {

class SVCOREAPI_EXPORT CoreAPI {
public:
    // The core API's start-up hook; nothing to do yet.
    static void Initialize();
};

} // namespace api
} // namespace orv
