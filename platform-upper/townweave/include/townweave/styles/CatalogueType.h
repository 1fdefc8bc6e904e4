#pragma once

namespace Townweave {
namespace APIStyles {

// The numbers are stored by callers (tree item ids, content types): they never change. 1 and 7
// are kinds of style this library keeps no catalogues of.
enum CatalogueType {
    Catalogue_Barrier = 0,
    Catalogue_Coverage = 1,
    Catalogue_Facade = 2,
    Catalogue_FacadeTheme = 3,
    Catalogue_Material = 4,
    Catalogue_Pipeline = 5,
    Catalogue_PipeConnector = 6,
    Catalogue_Street = 8,
    Catalogue_Railway = 9,
    Catalogue_WaterArea = 10,
    Catalogue_InstancedModel = 11,
    Catalogue_MaterialGroup = 12
};

} // namespace APIStyles
} // namespace Townweave
