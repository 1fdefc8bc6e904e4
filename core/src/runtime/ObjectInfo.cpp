/*
 * Hands out one shared, constant, default-constructed ObjectInfo as the undefined value.
 */
#include "svcore/runtime/ObjectInfo.h"

namespace orv {

namespace {
const ObjectInfo kUndef;
}

const ObjectInfo& ObjectInfo::Undef() {
    return kUndef;
}

} // namespace orv
