#pragma once

#include "svcore/SvCoreExport.h"

namespace orv {

// Loads shared libraries by name and looks up their exported symbols; failures are logged.
class SVCORE_EXPORT DynamicLib {
public:
    // Tries the name as given, then the platform form "lib<name>.so" in the same folder.
    static void* Load(const wchar_t* fileName);
    static void* GetSymbol(void* handle, const char* symbolName);
    static void Unload(void* handle);

    DynamicLib& operator=(const DynamicLib&) { return *this; }

private:
    DynamicLib() {}
};

} // namespace orv
