#include "Startup.h"

#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheRenderer.h"

namespace stratavo {

void StartUp() {
    // A view makes its tile cache renderer through a factory (tests hand it stand-ins); the
    // program installs the real one before any view exists.
    orv::TileCacheRenderer::RegisterContextFactory();
}

} // namespace stratavo
