/*
 * Accepts reports of memory being allocated, resized and released, and discards them.
 */
#include "svcore/runtime/MemLog.h"

namespace orv {

void MemLog::Alloc(void*, std::uint32_t) {}

void MemLog::Realloc(void*, void*, std::uint32_t) {}

void MemLog::Dealloc(void*) {}

} // namespace orv
