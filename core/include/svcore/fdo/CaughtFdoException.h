#pragma once

#include <string>

#include "svcore/SvCoreExport.h"

namespace orv {

// For a catch-all block of code that runs work of any kind and may not name the FDO layer's
// types (the worker pool of svmeshbase): when the exception being handled is an FDO exception
// (thrown as a pointer, owned by its catcher), releases it, puts its message into `message` and
// returns true; returns false for any other exception. Call it only inside a catch block.
SVCORE_EXPORT bool TakeCaughtFdoException(std::wstring& message);

} // namespace orv
