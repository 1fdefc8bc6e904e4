#include "svcoreapi/Data/CoreAPI.h"

namespace orv {
namespace api {

void CoreAPI::Initialize() {}

} // namespace api
} // namespace orv
