#pragma once

#include <cstdint>

namespace orv {

enum SkyType : std::int32_t { None = 0, Sphere = 1, Box = 2, Phys = 3 };

} // namespace orv
