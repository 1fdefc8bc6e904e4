#include "svcore/runtime/Version.h"

namespace orv {

std::wstring CoreVersion() {
    // The project's version, given by the build.
    static const char version[] = SVCORE_VERSION;
    return std::wstring(version, version + sizeof(version) - 1);
}

} // namespace orv
