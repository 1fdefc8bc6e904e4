#pragma once

#include "svcoreapi/Import/LandXmlDataImportConfig.h"
#include "svcoreapi/SvCoreApiExport.h"

#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace api {

class CoreCityModel;

// The import configurations of one LandXML file, one per kind of element it holds, in the
// order surfaces, corridors, parcels, pipes, structures. Each is named by the file's base
// name, " - " and the kind word ("Surfaces", "Corridors", "Parcels", "Pipes", "Structs"),
// lists the names of the file's elements of its kind (all four element states), carries the
// file's coordinate system when the model's can take it (else a warning) and has its defaults
// set up. Empty, without a message, when the file cannot be loaded. The LandXML data provider
// hands them to its sink and records the file in the usage data once per configuration.
SVCOREAPI_EXPORT std::vector<std::shared_ptr<LandXmlDataImportConfig>>
LandXmlSourceConfigs(const CoreCityModel* model, const std::wstring& path);

} // namespace api
} // namespace orv
