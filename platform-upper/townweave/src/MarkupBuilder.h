#pragma once

#include <cstdint>

#include "svcore/BBox.h"

namespace orv {
class GeometryBuffer;
struct MarkupStyle;
} // namespace orv

namespace Townweave {

class GenerationRun;

// Makes one markup as one object of the run, styled like features of its style's class:
// areas as draped fills (water with the water effect; an empty fill file gives an
// untextured fill), lines as ribbons (barriers as walls, pipelines as tubes), points as
// instanced models. Everything is clipped to the box (an empty box clips nothing) and lies
// the style's height offset above the ground. False once the run was cancelled.
bool BuildMarkup(GenerationRun& run, std::int64_t id, const orv::GeometryBuffer& geometry,
                 const orv::MarkupStyle& style, const orv::BBox<2, double>& clip);

// The stored markups of a class (104) inside the run's region.
void GenerateMarkups(GenerationRun& run, short classId);

} // namespace Townweave
