/*
 * Provides one shared default-constructed colour, created on first use.
 */
#include "svcore/images/Color4B.h"

namespace orv {

const Color4B& Color4B::Zero() {
    static const Color4B zero;
    return zero;
}

} // namespace orv
