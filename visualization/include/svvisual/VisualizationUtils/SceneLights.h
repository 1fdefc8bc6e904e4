#pragma once

#include "Vesk/GraphicScheme.h"
#include "Vesk/Objects.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// The lights every view draws its scene with. Pictures of the scene taken for inner tiles are
// lit by the same lights, so that an inner tile shows its ground as bright as its leaves do.
class SVVISUAL_EXPORT SceneLights {
public:
    // A new scheme of the two directional lights, the first with the ambient term.
    static Vesk::Objects::AutoPtr<Vesk::Devices::GraphicScheme> Create();
};

} // namespace orv
