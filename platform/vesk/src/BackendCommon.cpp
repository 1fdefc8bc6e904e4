/*
 * Tells which uniform types are samplers and how many 32-bit words one element takes, where a type
 * without its own case, scalars and samplers included, counts as one.
 */
#include "Backend.h"

namespace Vesk {
namespace Devices {
namespace detail {

bool IsSamplerType(UniformType t) {
    return t == uSampler2D || t == uSamplerCube || t == uSampler2DShadow || t == uSampler3D ||
           t == uSampler1D;
}

unsigned UniformWords(UniformType t) {
    switch (t) {
    case uVec2:
        return 2;
    case uVec3:
        return 3;
    case uVec4:
        return 4;
    case uMat4:
        return 16;
    default:
        return 1;
    }
}

} // namespace detail
} // namespace Devices
} // namespace Vesk
