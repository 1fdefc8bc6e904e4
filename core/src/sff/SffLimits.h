#pragma once

#include <cstddef>
#include <cstdint>

// Bounds that keep a damaged or hostile SFF file (tile caches and model packages
// travel between users) from making the reader allocate what a length field
// claims, or recurse through endless groups. The writer refuses what the reader
// would refuse (records, decoded arrays, group depth), so every file written can
// be read back.
namespace sff_limits {

// Largest payload of one record, 256 MiB: a mesh array of 22 million float
// vertices (or 11 million double ones), or an embedded texture of 8192 x 8192
// RGBA pixels; tiles and converted models stay far below. A compressed body
// inflates to at most this much per record before it is refused.
constexpr uint32_t kMaxRecordLength = 1u << 28;

// Largest decoded packed-varint array (faces, hierarchy indices), in elements:
// decoded, it takes no more memory than the largest record.
constexpr uint32_t kMaxVarintElements = kMaxRecordLength / 4;

// Deepest nesting of groups; tile files nest a handful of levels.
constexpr std::size_t kMaxGroupDepth = 1024;

} // namespace sff_limits
