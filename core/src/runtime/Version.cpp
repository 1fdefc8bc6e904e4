#include "svcore/Version.h"

namespace orv {

std::wstring CoreVersion() {
    return L"0.1";
}

} // namespace orv
