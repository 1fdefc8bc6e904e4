#pragma once

namespace Orbitra {

// Overlay textures, cursors and context menus are named by small integers.
using TextureID = int;
using CursorID = int;
using MenuID = int;

constexpr TextureID kNoTexture = 193;
constexpr CursorID kArrowCursor = 26; // the system arrow
constexpr CursorID kNoCursor = 27;    // no cursor requested; never applied
constexpr int kNoString = 107;

} // namespace Orbitra
