#pragma once

#include <string>

#include "townweave/TownweaveExport.h"

namespace Townweave {

// What the generator knows of roads apart from drawing them.
class TOWNWEAVE_EXPORT TransportationGenerator {
public:
    // The width in metres of a street style ("<catalogue id>:<style id>") of the loaded style
    // catalogues (CatalogueManager::GetInstance): its "width" parameter. `lanes` and
    // `laneWidth`, when positive, replace the style's lane count ("lanes") and the width of one
    // lane (the style's width over its lanes). 0 for a style the catalogues do not hold, or one
    // without a positive width.
    static double GetWidthForStreetStyle(const std::wstring& style, int lanes, double laneWidth);

private:
    TransportationGenerator() = delete;
};

} // namespace Townweave
