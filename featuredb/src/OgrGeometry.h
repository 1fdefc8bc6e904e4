#pragma once

#include <cstddef>
#include <vector>

namespace fdo {
namespace detail {

// WKB as OGR exports it (Z in bit 31, or ISO codes) to FGF, written to the
// start of `fgf`, which only grows. Returns the FGF length, or -1 when the
// bytes are no geometry this layer knows.
int WkbToFgf(const unsigned char* wkb, size_t length, std::vector<unsigned char>& fgf);

// FGF to WKB in the legacy form (little-endian, Z in bit 31), written to the
// start of `wkb`, which only grows to the size the WKB needs. Returns the WKB
// length, or -1 when the bytes are no valid FGF.
int FgfToWkb(const unsigned char* fgf, int length, std::vector<unsigned char>& wkb);

} // namespace detail
} // namespace fdo
