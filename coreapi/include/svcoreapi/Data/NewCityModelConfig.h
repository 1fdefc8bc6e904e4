#pragma once

#include "svcoreapi/SvCoreApiExport.h"

#include "svcore/BBox.h"

#include "Fdo/FdoDateTime.h"

#include <string>

namespace orv {
namespace api {

// Settings of a model to be created.
struct SVCOREAPI_EXPORT NewCityModelConfig {
    NewCityModelConfig();

    // Empty: the default template of the resource data folder.
    std::wstring schemaTemplateUri;
    std::wstring name;
    std::wstring description;
    // A dictionary code, an "EPSG:" code or WKT; empty means "LL84".
    std::wstring coordSys;
    // Empty: the model starts without an extent.
    BBox<2, double> extent;
    // Carried for callers; creation does not read it.
    FdoDateTime generationTime;
};

} // namespace api
} // namespace orv
