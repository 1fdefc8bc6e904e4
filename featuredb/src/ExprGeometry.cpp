#include "ExprGeometry.h"

// PLACEHOLDER until the geometry factory is merged.
namespace fdo {
namespace detail {

std::vector<unsigned char> WkbPointToFgf(const unsigned char*, int) {
    return {};
}
std::vector<unsigned char> WktPointToFgf(const wchar_t*) {
    return {};
}
bool EvaluateSpatial(const unsigned char*, int, int, const unsigned char*, int) {
    return false;
}

} // namespace detail
} // namespace fdo
