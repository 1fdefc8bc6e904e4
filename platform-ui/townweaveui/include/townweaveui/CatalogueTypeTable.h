#pragma once

#include <vector>

#include "townweave/styles/CatalogueType.h"
#include "townweaveui/TownweaveUIExport.h"

namespace orv {

// Which kinds of style serve the features of a class type (svdata's ClassType): the one table
// the choosers, the style panels and the framework's callers read.
class TOWNWEAVEUI_EXPORT CatalogueTypeTable {
public:
    using CatalogueType = Townweave::APIStyles::CatalogueType;

    // In the order a chooser offers them; empty for a class type that no style serves.
    static std::vector<CatalogueType> TypesOfClassType(int classType);
    static bool Serves(int classType, CatalogueType type);
};

} // namespace orv
