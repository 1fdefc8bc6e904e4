/*
 * Describes how a vertex is laid out, either from component bits or field by field. Offsets and
 * strides count 32-bit words, while field sizes are in bytes, so the code divides by four where
 * the two meet. Fields made from bits are packed in a fixed order whatever bits are set; fields
 * added by hand keep the offset their caller gives.
 */
#include "Vesk/VertexFormat.h"

#include <algorithm>

namespace Vesk {
namespace Devices {

unsigned VertexField::SizeInBytes() const {
    switch (type) {
    case eFloat1:
        return 4;
    case eFloat2:
        return 8;
    case eFloat3:
        return 12;
    case eFloat4:
        return 16;
    case eColor32:
        return 4;
    default:
        return 4;
    }
}

bool VertexField::operator==(const VertexField& o) const {
    return type == o.type && usage == o.usage && usageIndex == o.usageIndex && stream == o.stream &&
           instanceCount == o.instanceCount && offset == o.offset;
}

AVertexFormat::AVertexFormat(uint32_t bits) : m_bits(bits) {
    unsigned offset = 0;
    auto add = [&](uint32_t type, uint32_t usage, uint32_t index) {
        VertexField f;
        f.type = type;
        f.usage = usage;
        f.usageIndex = index;
        f.offset = offset;
        m_fields.push_back(f);
        offset += f.SizeInBytes() / 4;
    };
    if (bits & eBitPosition)
        add(eFloat3, eUsagePosition, 0);
    if (bits & eBitNormal)
        add(eFloat3, eUsageNormal, 0);
    if (bits & eBitColor)
        add(eColor32, eUsageColor, 0);
    // The usage carries its index from bit 8 up, so a lookup can tell sets apart: texture
    // coordinate set 2 is eUsageTexCoord | 0x200.
    if (bits & eBitSpecular)
        add(eColor32, eUsageColor | 0x100, 1);
    for (unsigned k = 0; k < 8; ++k)
        if (bits & (eBitTexCoord0 << k))
            add(eFloat2, eUsageTexCoord | (k << 8), k);
}

unsigned AVertexFormat::AddField(const VertexField& f) {
    m_fields.push_back(f);
    return unsigned(m_fields.size() - 1);
}

unsigned AVertexFormat::AddField(uint32_t type, uint32_t usage, uint32_t usageIndex,
                                 uint32_t stream, uint32_t instanceCount, uint32_t offset) {
    VertexField f;
    f.type = type;
    f.usage = usage;
    f.usageIndex = usageIndex;
    f.stream = stream;
    f.instanceCount = instanceCount;
    f.offset = offset;
    return AddField(f);
}

// Returns the first match in field order, or -1. A negative type accepts a field of whatever type.
int AVertexFormat::FindField(uint32_t usage, int type) const {
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].usage == usage && (type < 0 || m_fields[i].type == uint32_t(type)))
            return int(i);
    return -1;
}

// Takes the furthest end of the fields, not the end of the last one, since hand-added fields may
// come in another order. Without fields it is 0.
unsigned AVertexFormat::Stride() const {
    unsigned s = 0;
    for (const auto& f : m_fields)
        s = std::max(s, f.offset + (f.SizeInBytes() + 3) / 4);
    return s;
}

} // namespace Devices
} // namespace Vesk
