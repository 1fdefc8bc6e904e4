/*
 * Logs the two warnings about resource bookkeeping: a byte size that varies for one ResourceID,
 * and a release without a resource.
 */
#include "svvisual/TileCacheRenderer/Misc/SharedResourceManager.h"

#include "svcore/runtime/Log.h"

namespace orv {
namespace SharedResourceManagerDetail {

void WarnByteSizeVaries() {
    ORV_LOG_WARN("byteSize must not vary for the same ResourceID");
}

void WarnReleaseOfUnknown() {
    ORV_LOG_WARN("tried do release a ref to a non-existing resource.");
}

} // namespace SharedResourceManagerDetail
} // namespace orv
