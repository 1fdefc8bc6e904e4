#pragma once

namespace orv {

// The kind of feature a city-object class holds: the class type, stored as the tag of the
// class's table in the model's schema. Tables tagged ClassType_LastNonCityObject or less are no
// city-object classes and take no part in tile generation.
enum ClassType : int {
    ClassType_LastNonCityObject = 100,
    ClassType_TerrainTexture = 101, // raster
    ClassType_TerrainSurface = 102,
    ClassType_Markups = 104,
    ClassType_WaterCover = 201,
    ClassType_Coverage = 202,
    ClassType_Trees = 203,
    ClassType_CityFurniture = 204,
    ClassType_Transportation = 205,
    ClassType_Rails = 206,
    ClassType_Barriers = 207,
    ClassType_Buildings = 208,
    ClassType_Pipes = 209,
    ClassType_PipeConnectors = 210,
};

} // namespace orv
