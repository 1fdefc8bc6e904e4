#pragma once

#include <cstdint>
#include <utility>

#include "svcore/LayerID.h"
#include "svcore/SvCoreExport.h"

namespace orv {

inline int64_t InvalidFeatureID() {
    return -1;
}
inline int16_t InvalidClassID() {
    return -1;
}

// Identity of a drawn, picked or generated object: its feature class and feature, and
// optionally the building part and facade with a material hint.
class SVCORE_EXPORT ObjectInfo {
public:
    // Values other than 0 are assigned by the producers of identities.
    enum BuildingPart : int16_t { WholeFeature = 0 };
    enum MaterialHint : int16_t { NoMaterialHint = 0 };

    using ClassFeatureID = std::pair<int16_t, int64_t>;

    ObjectInfo() = default;
    ObjectInfo(int16_t classID, int64_t featureID) : m_featureID(featureID), m_classID(classID) {}
    explicit ObjectInfo(const ClassFeatureID& id) : ObjectInfo(id.first, id.second) {}

    int16_t classID() const { return m_classID; }
    void setClassID(int16_t id) { m_classID = id; }
    int64_t featureID() const { return m_featureID; }
    void setFeatureID(int64_t id) { m_featureID = id; }
    BuildingPart buildingPart() const { return m_buildingPart; }
    int16_t facadeIndex() const { return m_facadeIndex; }
    void setBuildingPart(BuildingPart part, int16_t facadeIndex) {
        m_buildingPart = part;
        m_facadeIndex = facadeIndex;
    }
    MaterialHint materialHint() const { return m_materialHint; }
    void setMaterialHint(MaterialHint hint) { m_materialHint = hint; }

    ClassFeatureID classFeatureID() const { return ClassFeatureID(m_classID, m_featureID); }
    void setClassFeatureID(const ClassFeatureID& id) {
        m_classID = id.first;
        m_featureID = id.second;
    }

    bool valid() const { return m_classID >= 0 && m_featureID > 0; }
    // The material hint alone does not make a part.
    bool isFeaturePart() const { return m_buildingPart != 0 || m_facadeIndex != 0; }
    ObjectInfo getParentFeature() const { return ObjectInfo(m_classID, m_featureID); }

    // The process-wide identity of nothing: invalid ids, zeros elsewhere.
    static const ObjectInfo& Undef();

    bool operator==(const ObjectInfo& o) const {
        return m_featureID == o.m_featureID && m_classID == o.m_classID &&
               m_buildingPart == o.m_buildingPart && m_facadeIndex == o.m_facadeIndex &&
               m_materialHint == o.m_materialHint;
    }
    bool operator!=(const ObjectInfo& o) const { return !(*this == o); }
    // By class, feature, building part, facade, material hint; all signed.
    bool operator<(const ObjectInfo& o) const {
        if (m_classID != o.m_classID)
            return m_classID < o.m_classID;
        if (m_featureID != o.m_featureID)
            return m_featureID < o.m_featureID;
        if (m_buildingPart != o.m_buildingPart)
            return static_cast<int16_t>(m_buildingPart) < static_cast<int16_t>(o.m_buildingPart);
        if (m_facadeIndex != o.m_facadeIndex)
            return m_facadeIndex < o.m_facadeIndex;
        return static_cast<int16_t>(m_materialHint) < static_cast<int16_t>(o.m_materialHint);
    }

private:
    int64_t m_featureID = -1;
    int16_t m_classID = -1;
    BuildingPart m_buildingPart = WholeFeature;
    int16_t m_facadeIndex = 0;
    MaterialHint m_materialHint = NoMaterialHint;
};

} // namespace orv
