#pragma once

#include <string>

#include "svcore/SvCoreExport.h"

namespace orv {

// Version of the core library, shown in the about box and written to logs.
SVCORE_EXPORT std::wstring CoreVersion();

} // namespace orv
