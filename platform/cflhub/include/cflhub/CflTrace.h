#pragma once

// Tracing of the messaging hub and its callers. Categories ("levels") are registered by name;
// a category is enabled when the environment variable CFL_TRACE names it (names separated by
// commas) or is "*". Scopes and lines go to standard error as UTF-8, or to the file named by
// CFL_TRACE_FILE, or to a hook when one is installed.

#include "cflhub/CflHubExport.h"

#ifdef __cplusplus
extern "C" {
#endif

// Receives every finished trace text (a scope's entry or exit, or a printed line).
typedef void (*CflTrace_HookFunction)(void* user, const char* text);

// The handle of a category, above 0; the same handle for a category registered again.
CFLHUB_EXPORT int CflTrace_registerLevel(const char* category, const char* file);
// 1 when the category of the handle is enabled, else 0.
CFLHUB_EXPORT int CflTrace_isEnabled(int level);
// Enters a scope: a scope id above 0 to leave it with, or 0 when the category is disabled.
CFLHUB_EXPORT int CflTrace_entering(int level, const char* function, const char* file, int line);
// Leaves a scope; 0 does nothing.
CFLHUB_EXPORT void CflTrace_exiting(int scope);
// Writes a text under the category when it is enabled.
CFLHUB_EXPORT void CflTrace_print(int level, const char* file, int line, const char* text);
// Sends every trace text to `hook` instead of the output (null puts the output back), and
// reads CFL_TRACE and CFL_TRACE_FILE again. The hook runs under the service's lock: it must not
// trace.
CFLHUB_EXPORT void CflTrace_setHook(CflTrace_HookFunction hook, void* user);

#ifdef __cplusplus
}
#endif
