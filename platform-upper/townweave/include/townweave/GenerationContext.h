#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "svcore/BBox.h"
#include "townweave/MarkupStyle.h"
#include "townweave/TownweaveExport.h"
#include "townweave/TownweaveGenerator.h"

namespace orv {
class GeometryBuffer;
}

namespace Townweave {

class IModelProcessor;

// One markup to make: its geometry (target coordinates) and style; the id names the object
// handed to the processor (0 for a sketch not stored yet).
struct MarkupRecord {
    std::int64_t id = 0;
    std::shared_ptr<orv::GeometryBuffer> geometry;
    orv::MarkupStyle style;
};

// What the markup generator works on, filled by the caller: the generator settings (the
// model database and the ground under the sketches; the database may be absent, the sketches
// then keep their own heights), the processor that receives the geometry, two regions and
// the markups.
class TOWNWEAVE_EXPORT GenerationContext {
public:
    GenerationContext();
    GenerationContext(const GenerationContext& other);
    GenerationContext& operator=(const GenerationContext& other);
    ~GenerationContext();

    TownweaveGenerator::Settings settings;
    // Not owned.
    IModelProcessor* processor = nullptr;
    // Markups whose box meets this region are made (target coordinates); an empty region
    // takes every markup.
    orv::BBox<2, double> region;
    // What is made is clipped to this region; an empty region clips nothing.
    orv::BBox<2, double> clipRegion;
    std::vector<MarkupRecord> markups;
};

} // namespace Townweave
