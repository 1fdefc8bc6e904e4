#include "svframework/Model/ModelCity.h"

namespace orv {

ModelCity::ModelCity() = default;

ModelCity::~ModelCity() = default;

} // namespace orv
