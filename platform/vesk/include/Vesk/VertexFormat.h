#pragma once
// Vertex layouts. Offsets and strides count 32-bit words.

#include <cstdint>
#include <vector>

#include "Vesk/Objects.h"
#include "Vesk/VeskExport.h"

namespace Vesk {
namespace Devices {

// Field types.
enum EVertexFieldType : uint32_t {
    eFloat1 = 0,
    eFloat2 = 1,
    eFloat3 = 2,
    eFloat4 = 3,
    eColor32 = 4
};
// Field usages: the low byte is the semantic, the next byte the set number.
enum EVertexUsage : uint32_t {
    eUsagePosition = 0,
    eUsageNormal = 3,
    eUsageTexCoord = 5,
    eUsageTangent = 6,
    eUsageBitangent = 7,
    eUsageColor = 10,
    eUsageObjectID = 0x705, // texture-coordinate set 7, four bytes
};
// Component bits of a format built from a set of components.
enum EFormatBits : uint32_t {
    eBitPosition = 1,
    eBitNormal = 8,
    eBitColor = 0x400,
    eBitSpecular = 0x800,
    eBitTexCoord0 = 0x10000, // shifted left by k for set k (k = 0..7)
};

struct VESK_EXPORT VertexField {
    uint32_t type = eFloat3;
    uint32_t usage = eUsagePosition;
    uint32_t usageIndex = 0;
    uint32_t stream = 0;
    uint32_t instanceCount = 0; // 0 per vertex, n advance once every n instances
    uint32_t offset = 0;        // in 32-bit words
    unsigned SizeInBytes() const;
    unsigned Semantic() const { return usage & 0xFF; }
    unsigned Set() const { return (usage >> 8) & 0xFF; }
    bool operator==(const VertexField& o) const;
};

class VESK_EXPORT AVertexFormat : public Objects::IBaseInterface {
public:
    AVertexFormat() = default;
    // The fields of the components in bits, in the order position, normal,
    // colour, specular, texture-coordinate sets 0..7.
    explicit AVertexFormat(uint32_t formatBits);
    uint32_t FormatBits() const { return m_bits; }
    // Appends a field; returns its index.
    unsigned AddField(const VertexField& f);
    unsigned AddField(uint32_t type, uint32_t usage, uint32_t usageIndex, uint32_t stream,
                      uint32_t instanceCount, uint32_t offset);
    unsigned FieldCount() const { return unsigned(m_fields.size()); }
    const VertexField& Field(unsigned i) const { return m_fields[i]; }
    // Index of the first field of that usage (and type, when type is given), or -1.
    int FindField(uint32_t usage, int type = -1) const;
    // Stride in 32-bit words: the end of the furthest field.
    unsigned Stride() const;
    bool HasField(uint32_t usage) const { return FindField(usage) >= 0; }
    bool operator==(const AVertexFormat& o) const { return m_fields == o.m_fields; }

private:
    uint32_t m_bits = 0;
    std::vector<VertexField> m_fields;
};

using VertexFormat = AVertexFormat;

} // namespace Devices
} // namespace Vesk
