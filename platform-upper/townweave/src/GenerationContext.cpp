/*
 * Defines the context's copying and destruction, all memberwise, at a place where the geometry
 * buffer's full type is known.
 */
#include "townweave/GenerationContext.h"

#include "svcore/geometry/GeometryBuffer.h"

namespace Townweave {

GenerationContext::GenerationContext() = default;
GenerationContext::GenerationContext(const GenerationContext& other) = default;
GenerationContext& GenerationContext::operator=(const GenerationContext& other) = default;
GenerationContext::~GenerationContext() = default;

} // namespace Townweave
