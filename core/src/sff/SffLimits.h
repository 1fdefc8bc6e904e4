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

// Budget of one stream (a tile or a model file) as a whole: the limits above hold per record,
// and a compressed body of 65 KB held enough records of zeros to take 899 MB and 41 s to load.
// The generator splits tiles long before they hold 100,000 triangles or a few hundred objects:
// the largest tile of the sample city holds 10,112 records and 40,744 array elements, and the
// most record data, 1.1 MiB, is a ground tile with its 512 x 512 terrain picture embedded.
// Payload bytes of all records with a length (arrays, texts, embedded textures), charged
// before a record is read (inflated): the most the generator puts into a tile is a terrain
// picture of 2048 x 2048 (16 MiB) and the geometry of up to 100,000 ground triangles (about
// 11 MiB); 32 MiB leaves room above both.
constexpr uint64_t kMaxStreamBytes = uint64_t(1) << 25;
// Array elements: vertices, normals, texture coordinates, colours, face and BVH indices.
constexpr uint64_t kMaxStreamElements = uint64_t(1) << 24;
// Records of any kind, group starts and ends included.
constexpr uint64_t kMaxStreamRecords = uint64_t(1) << 20;

// The elements a packed-varint payload decodes to: an element ends at a byte without the
// continuation bit or at its ninth byte.
inline std::size_t PackedElementCount(const unsigned char* p, std::size_t n) {
    std::size_t total = 0;
    for (std::size_t i = 0, len = 0; i < n; ++i) {
        if (!(p[i] & 0x80) || len == 8) {
            ++total;
            len = 0;
        } else {
            ++len;
        }
    }
    return total;
}

// The elements a record with a length reports, by its type and id; 0 for any other record.
// Packed arrays (type 41) count their payload instead.
inline uint64_t ArrayElements(uint32_t type, uint32_t id, uint32_t length) {
    if ((type == 34 && (id == 16 || id == 17)))
        return length / 12;
    if (type == 38 && id == 16)
        return length / 24;
    if (type == 33 && id == 18)
        return length / 8;
    if (type == 43 && id == 23)
        return length / 4;
    return 0;
}

inline bool IsPackedArray(uint32_t type, uint32_t id) {
    return type == 41 && (id == 19 || id == 101);
}

} // namespace sff_limits
