#include "svgenerator/GenerationInterfaces.h"

namespace orv {

IViewSync::~IViewSync() = default;
ITileGenerator::~ITileGenerator() = default;
ISplitCriterion::~ISplitCriterion() = default;
ITerrainLODCreator::~ITerrainLODCreator() = default;
ITileGenerationServices::~ITileGenerationServices() = default;

} // namespace orv
