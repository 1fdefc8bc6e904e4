#pragma once

#include "svframework/SvFrameworkExport.h"

#include "svcoreapi/Data/CoreCityModel.h"

namespace orv {

// The framework's open city model: every model the core API opens or creates for this
// application is one of these.
class SVFRAMEWORK_EXPORT ModelCity : public api::CoreCityModel {
public:
    ModelCity();
    ~ModelCity() override;
};

} // namespace orv
