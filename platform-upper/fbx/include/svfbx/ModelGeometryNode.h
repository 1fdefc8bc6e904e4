#pragma once

#include <cstdint>

#include "Vesk/SceneNodes.h"
#include "svfbx/SvFbxExport.h"

namespace orv {

// A geometry node of a loaded model, with the object id the load gave it (1, 2, 3, ... in the
// order the nodes were appended).
class SVFBX_EXPORT ModelGeometryNode : public Vesk::Graphics::GeometryNode {
public:
    std::uint32_t ObjectID() const { return m_objectId; }
    void ObjectID(std::uint32_t id) { m_objectId = id; }

private:
    std::uint32_t m_objectId = 0;
};

} // namespace orv
