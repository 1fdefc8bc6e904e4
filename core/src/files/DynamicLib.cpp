/*
 * Loads shared libraries and looks up their symbols through the dl functions. Failures to load or
 * to find a symbol are logged and returned as null, and the handle from Load serves GetSymbol and
 * Unload.
 */
#include "svcore/files/DynamicLib.h"

#include <dlfcn.h>
#include <string>

#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

namespace orv {

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

void* DynamicLib::Load(const wchar_t* fileName) {
    const std::wstring wideName = fileName ? fileName : L"";
    void* handle = nullptr;
    if (!wideName.empty()) {
        const std::string name = W2A_SLOW(wideName);
        // RTLD_NOW makes unresolved functions fail here rather than at their first call;
        // RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
        handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const size_t slash = name.find_last_of('/');
            const std::string folder =
                slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
            const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
            // The second attempt uses the platform's naming: plugins/Render becomes
            // plugins/libRender.so. A name already ending in .so is not retried.
            if (!base.empty() && !EndsWith(base, ".so")) {
                const std::string platformName = folder + "lib" + base + ".so";
                handle = dlopen(platformName.c_str(), RTLD_NOW | RTLD_LOCAL);
            }
        }
    }
    if (!handle)
        ORV_LOG_ERROR(L"Failed to load library: " << wideName);
    return handle;
}

void* DynamicLib::GetSymbol(void* handle, const char* symbolName) {
    void* address = nullptr;
    if (handle && symbolName) {
        dlerror();
        address = dlsym(handle, symbolName);
    }
    if (!address)
        ORV_LOG_ERROR("Failed to find symbol: " << (symbolName ? symbolName : ""));
    return address;
}

void DynamicLib::Unload(void* handle) {
    // Load returns null on failure, and such a handle may be passed here.
    if (handle)
        dlclose(handle);
}

} // namespace orv
