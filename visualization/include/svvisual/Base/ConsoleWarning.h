#pragma once

#include <string>

#include "svvisual/SvVisualExport.h"

namespace orv {

// Writes a consistency warning (the text of a condition that failed and a message) to standard
// error in the renderer's one form: "warning: <condition> <message>\n\tFile: <file>\n\tLine:
// <line>\n", as UTF-8 in one write.
SVVISUAL_EXPORT void ConsoleWarning(const char* condition, const std::wstring& message,
                                    const char* file, int line);

// Writes the text of a debug printer to standard error as UTF-8, in one write.
SVVISUAL_EXPORT void ConsolePrint(const std::wstring& text);

} // namespace orv
