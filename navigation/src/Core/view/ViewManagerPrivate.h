#pragma once

// Cursor identifiers the view manager's layout and input parts both ask for.

namespace Orbitra {
namespace viewcursors {

constexpr int kBlankCursor = 0;
constexpr int kOrbitCursor = 1;
constexpr int kCubeCursor = 24;
constexpr int kDefaultCursor = 26;
constexpr int kNoCursorRequest = 27;

} // namespace viewcursors
} // namespace Orbitra
