/*
 * Maps a feature class type to the tile set type that holds its tiles. The overload taking a class
 * name finds the table in the database schema and passes its tag to the switch, so both ways share
 * one mapping.
 */
#include "svframework/Utils/TileSetTypeMapper.h"

#include "featuredb/DatabaseDef.h"
#include "featuredb/TableDef.h"
#include "svdata/ClassType.h"
#include "svdata/Database.h"

namespace orv {

// Both terrain types share one tile set type. A value without a case gives TileSet_None.
TileSetInfo::TileSetType TileSetTypeMapper::GetTileSetType(ClassType classType) {
    switch (classType) {
    case ClassType_TerrainTexture:
    case ClassType_TerrainSurface:
        return TileSetInfo::TileSet_TerrainTexture;
    case ClassType_Markups:
        return TileSetInfo::TileSet_Markup;
    case ClassType_WaterCover:
        return TileSetInfo::TileSet_Terrain;
    case ClassType_Coverage:
        return TileSetInfo::TileSet_Roads;
    case ClassType_Trees:
        return TileSetInfo::TileSet_Trees;
    case ClassType_CityFurniture:
        return TileSetInfo::TileSet_CityFurniture;
    case ClassType_Transportation:
        return TileSetInfo::TileSet_Water;
    case ClassType_Rails:
        return TileSetInfo::TileSet_RoadMarkings;
    case ClassType_Barriers:
        return TileSetInfo::TileSet_Barriers;
    case ClassType_Buildings:
        return TileSetInfo::TileSet_Buildings;
    case ClassType_Pipes:
        return TileSetInfo::TileSet_Pipelines;
    case ClassType_PipeConnectors:
        return TileSetInfo::TileSet_Areas;
    default:
        return TileSetInfo::TileSet_None;
    }
}

TileSetInfo::TileSetType TileSetTypeMapper::GetTileSetType(const std::shared_ptr<Database>& db,
                                                           const std::wstring& className) {
    if (!db)
        return TileSetInfo::TileSet_None;
    // A name the schema does not know gives no table and ends as TileSet_None, like a null
    // database.
    const fdo::TableDef* table = db->Schema()[className.c_str()];
    if (!table)
        return TileSetInfo::TileSet_None;
    // The tag is cast unchecked; a number outside the cases falls to the switch's default.
    return GetTileSetType(static_cast<ClassType>(table->Tag()));
}

} // namespace orv
