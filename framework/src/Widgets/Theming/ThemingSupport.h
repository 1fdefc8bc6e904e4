#pragma once

// What the themes model and its items share: the background refresh of a theme, the
// re-colouring of a class in the active view and the packed colour form.

#include <cstdint>
#include <memory>

#include <QString>

#include "svcore/images/Color4B.h"

namespace orv {

class ThemingItem;

namespace theming {

constexpr int kUserDefinedPalette = 3;
// Beyond this many buckets a theme shows one summary row.
constexpr unsigned kMaxBucketRows = 64;

// Runs the theme's refresh on the global thread pool while the GUI thread waits with the busy
// cursor and keeps processing events (user input included); an empty title shows no progress
// window.
void RefreshInBackground(const std::shared_ptr<ThemingItem>& theme, const QString& title);
// The active view's highlighting manager recolours the class (-1: every class).
void RefreshHighlighting(std::int16_t classId);

inline std::uint32_t PackColor(const Color4B& c) {
    return static_cast<std::uint32_t>(c.a()) << 24 | static_cast<std::uint32_t>(c.r()) << 16 |
           static_cast<std::uint32_t>(c.g()) << 8 | static_cast<std::uint32_t>(c.b());
}

inline Color4B UnpackColor(std::uint32_t v) {
    return Color4B(static_cast<unsigned char>(v >> 16 & 0xFF),
                   static_cast<unsigned char>(v >> 8 & 0xFF), static_cast<unsigned char>(v & 0xFF),
                   static_cast<unsigned char>(v >> 24 & 0xFF));
}

} // namespace theming
} // namespace orv
