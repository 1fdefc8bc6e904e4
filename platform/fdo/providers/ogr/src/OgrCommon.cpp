/*
 * Routes GDAL errors to the innermost live GdalErrors object through GDAL's handler stack, so such
 * objects must end in reverse order of creation.
 */
#include "OgrCommon.h"

#include <cpl_error.h>

namespace ogr_provider {

namespace {
void CPL_STDCALL Collect(CPLErr level, CPLErrorNum, const char* message) {
    auto* last = static_cast<std::string*>(CPLGetErrorHandlerUserData());
    if (last && level >= CE_Failure && message)
        *last = message;
}
} // namespace

GdalErrors::GdalErrors() {
    CPLPushErrorHandlerEx(Collect, &m_last);
}

GdalErrors::~GdalErrors() {
    CPLPopErrorHandler();
}

} // namespace ogr_provider
