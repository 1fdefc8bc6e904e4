/*
 * Each call makes a new, separately shared ground cache of fixed capacity.
 */
#include "svgenerator/BVHCacheEntry.h"

namespace orv {

std::shared_ptr<GroundBVHCache> CreateGroundBVHCache() {
    return std::make_shared<GroundBVHCache>(GroundBVHCacheCapacity);
}

} // namespace orv
