#include "svcoreapi/Data/NewCityModelConfig.h"

namespace orv {
namespace api {

NewCityModelConfig::NewCityModelConfig() : coordSys(L"LL84") {}

} // namespace api
} // namespace orv
