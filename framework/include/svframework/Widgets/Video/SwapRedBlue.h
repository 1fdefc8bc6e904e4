#pragma once
// Turns rows of 32-bit RGBA pixels into BGRA, the byte order of uncompressed video samples.

#include <cstddef>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// Exchanges bytes 0 and 2 of every 4-byte pixel of src into dst (bytes 1 and 3 kept). bytes is
// a whole number of pixels; src and dst may have any alignment but must not overlap partly.
SVFRAMEWORK_EXPORT void swapRedBlue(const void* src, void* dst, std::size_t bytes);

} // namespace orv
