#pragma once

#include <cstdint>

// Bounds that keep a damaged or hostile SFF file (they travel with shared
// models) from making the reader allocate what a length field claims, or
// recurse through endless groups. The writer refuses records the reader would
// refuse, so every file written can be read back.
namespace sff_limits {

// Largest payload of one record: far beyond any tile or model array or embedded
// texture the program writes.
constexpr uint32_t kMaxRecordLength = 1u << 30;

// Deepest nesting of groups; tile files nest a handful of levels.
constexpr std::size_t kMaxGroupDepth = 1024;

} // namespace sff_limits
