/*
 * Wraps the GDAL start-up, error silencing and text conversion shared by the terrain sources.
 * Error handlers form a stack, so QuietErrors objects must end in the reverse order of their
 * creation, as nested scopes do.
 */
#include "GdalSupport.h"

#include "svutf8/Utf8Engine.h"

#include <cpl_error.h>

#include <cstring>
#include <mutex>

namespace orv {
namespace terrain {

void RegisterGdal() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

QuietErrors::QuietErrors() {
    CPLPushErrorHandler(CPLQuietErrorHandler);
}

QuietErrors::~QuietErrors() {
    CPLPopErrorHandler();
}

std::string Utf8(const std::wstring& text) {
    return svutf8::ToUtf8(text.data(), text.data() + text.size());
}

std::wstring Wide(const char* text) {
    // strlen needs a real pointer, so null is answered with an empty string.
    if (!text)
        return std::wstring();
    return svutf8::FromUtf8(text, text + std::strlen(text));
}

} // namespace terrain
} // namespace orv
