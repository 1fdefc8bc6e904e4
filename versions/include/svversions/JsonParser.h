#pragma once

#include "svversions/IJsonDeserializer.h"
#include "svversions/SvVersionsExport.h"

#include <cstdio>

namespace orv {

// Parses a NUL-terminated JSON text (comments allowed) into the receiver's events. Returns 0,
// or 1 on a syntax error (reported on standard error with the byte's index and a caret);
// events delivered before the error stay delivered.
SVVERSIONS_EXPORT int ParseJsonString(const char* text, IJsonDeserializer* receiver);
// The same for the whole of an open file, read in chunks of 65536 bytes.
SVVERSIONS_EXPORT int ParseJsonFile(std::FILE* file, IJsonDeserializer* receiver);

} // namespace orv
