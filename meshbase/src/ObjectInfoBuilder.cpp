/*
 * Turns a path of 64-bit values into an ObjectInfo and back. push fills one level by depth: class
 * id, feature id, then building part with facade index and material hint; pop clears the deepest
 * one again. GetLength and GetValue give the values to push, in level order from 0, for an
 * existing info.
 */
#include "svmeshbase/ObjectInfoBuilder.h"

#include "svcore/runtime/Log.h"

namespace orv {

namespace {
std::int16_t Field16(std::uint64_t value, int shift) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value >> shift));
}
} // namespace

void ObjectInfoBuilder::push(std::uint64_t value) {
    switch (m_depth) {
    case 0:
        m_info.setClassID(Field16(value, 0));
        break;
    case 1:
        m_info.setFeatureID(static_cast<std::int64_t>(value));
        break;
    case 2:
        // A part of 0 means none, so the facade index is then ignored as well.
        if ((value & 0xFFFFu) != 0)
            m_info.setBuildingPart(static_cast<ObjectInfo::BuildingPart>(Field16(value, 0)),
                                   Field16(value, 16));
        if ((value & 0xFFFF00000000u) != 0)
            m_info.setMaterialHint(static_cast<ObjectInfo::MaterialHint>(Field16(value, 32)));
        break;
    default:
        ORV_LOG_WARN("Unexpected object hierarchy depth: Only 3 levels supported.");
        break;
    }
    // Counted even for a refused level, so that its pop leaves the first three as they are.
    ++m_depth;
}

void ObjectInfoBuilder::pop() {
    if (m_depth == 0)
        ORV_LOG_WARN("unexpected pop-call at hierarchy level 0");
    --m_depth;
    if (m_depth == 2)
        m_info = m_info.getParentFeature();
    else if (m_depth == 1)
        m_info.setFeatureID(InvalidFeatureID());
    else if (m_depth == 0)
        m_info.setClassID(InvalidClassID());
}

int ObjectInfoBuilder::GetLength(const ObjectInfo& info) {
    return info.buildingPart() != 0 || info.materialHint() != 0 ? 3 : 2;
}

std::uint64_t ObjectInfoBuilder::GetValue(const ObjectInfo& info, int level) {
    switch (level) {
    case 0:
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(info.classID()));
    case 1:
        return static_cast<std::uint64_t>(info.featureID());
    case 2:
        // Bits 0 to 15 hold the part, 16 to 31 the facade, 32 to 47 the hint: 2, 3 and 1 give
        // 0x100030002. The casts to uint16_t keep a negative value from filling the higher bits.
        return std::uint64_t(static_cast<std::uint16_t>(info.buildingPart())) |
               std::uint64_t(static_cast<std::uint16_t>(info.facadeIndex())) << 16 |
               std::uint64_t(static_cast<std::uint16_t>(info.materialHint())) << 32;
    default:
        return 0;
    }
}

} // namespace orv
