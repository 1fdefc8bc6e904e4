#include "FrameworkTestApp.h"

#include "svvisual/GraphicsContext/VeskGraphicsShare.h"

namespace fwtest {

bool ProcessHasDrawn() {
    return orv::VeskGraphicsShare::Initialized();
}

} // namespace fwtest
