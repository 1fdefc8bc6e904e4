/*
 * Keeps the whole mapping in one switch, and answers the yes-or-no question by searching the list
 * that switch gives, so the two answers cannot disagree.
 */
#include "townweaveui/CatalogueTypeTable.h"

#include <algorithm>

#include "svdata/ClassType.h"

namespace orv {

using namespace Townweave::APIStyles;

std::vector<CatalogueType> CatalogueTypeTable::TypesOfClassType(int classType) {
    // The order within each list matters to callers that show it: for buildings, facades come
    // before materials.
    switch (classType) {
    case ClassType_Transportation:
        return {Catalogue_Street, Catalogue_InstancedModel};
    case ClassType_Rails:
        return {Catalogue_Railway, Catalogue_InstancedModel};
    case ClassType_Buildings:
        return {Catalogue_Facade, Catalogue_FacadeTheme, Catalogue_Material};
    case ClassType_WaterCover:
        return {Catalogue_WaterArea};
    case ClassType_Coverage:
        return {Catalogue_Material, Catalogue_MaterialGroup};
    case ClassType_Trees:
    case ClassType_CityFurniture:
        return {Catalogue_InstancedModel};
    case ClassType_Barriers:
        return {Catalogue_Barrier};
    case ClassType_Pipes:
        return {Catalogue_Pipeline};
    case ClassType_PipeConnectors:
        return {Catalogue_PipeConnector};
    // An unlisted class type gets an empty list, which in turn makes Serves false for every kind.
    default:
        return {};
    }
}

bool CatalogueTypeTable::Serves(int classType, CatalogueType type) {
    const std::vector<CatalogueType> types = TypesOfClassType(classType);
    return std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace orv
