#pragma once

namespace Townweave {

class GenerationRun;

// Areas: water (201) and coverages (202) as triangulated polygons draped on the ground,
// water with the built-in water effect; road areas (205) likewise.
void GenerateAreas(GenerationRun& run, short classId, int classType);
// Lines: roads (205) and railways (206) as ribbons of their width draped on the ground,
// barriers (207) as walls, pipelines (209) as tubes; all clipped to the region.
void GenerateLines(GenerationRun& run, short classId, int classType);

} // namespace Townweave
