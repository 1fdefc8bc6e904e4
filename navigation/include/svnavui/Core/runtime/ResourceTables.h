#pragma once

#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// The names behind the small integer ids of textures, cursors and strings. The images, cursors
// and catalogues under ":/Orbitra/" are found by these names; nothing else knows them.

// Resource base name of texture 0..191 (a trailing "@" marks a chain of sizes); null otherwise.
SVNAVUI_EXPORT const char* TextureName(unsigned id);
// Resource base name of cursor 0..24; null otherwise.
SVNAVUI_EXPORT const char* CursorName(unsigned id);
// The hot spot (x, y) of cursor 0..24 in pixels from the top-left corner; null otherwise.
SVNAVUI_EXPORT const int* CursorHotspot(unsigned id);
// Catalogue key of string 0..105 (context "Orbitra"); null otherwise.
SVNAVUI_EXPORT const char* StringResourceName(unsigned id);

constexpr unsigned kTextureCount = 192;
constexpr unsigned kCursorCount = 25;
constexpr unsigned kStringCount = 106;

} // namespace Orbitra
