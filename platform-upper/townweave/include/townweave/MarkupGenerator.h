#pragma once

#include "townweave/TownweaveExport.h"

namespace Townweave {

class GenerationContext;

// Turns markup records into geometry, styled like features of their style's class: areas as
// fills draped on the ground (water with the water effect), lines as ribbons (barriers as
// walls, pipelines as tubes), points as instanced models. One object per markup.
class TOWNWEAVE_EXPORT MarkupGenerator {
public:
    // Feeds the context's processor; the caller brackets the call with BeginModel and
    // EndModel. Throws std::invalid_argument for a context without a processor.
    static void CreateMarkups(GenerationContext& context);

private:
    MarkupGenerator() = delete;
};

} // namespace Townweave
