/*
 * Looks up the resource path of the icon for a feature class type in a fixed table, and falls back
 * to a general icon for a type the table does not hold.
 */
#include "svframework/Utils/SchemaUtil.h"

#include <QMap>

#include "svcore/runtime/Log.h"
#include "svdata/ClassType.h"

namespace orv {

QString SchemaUtil::GetDefaultIconPath(int classType) {
    // Built on the first call and shared by later ones. A new class type needs a row here to get
    // an icon of its own.
    static const QMap<int, QString> icons = {
        {ClassType_TerrainTexture, QStringLiteral(":/Icons/Common/surface_terrain_texture_32.png")},
        {ClassType_TerrainSurface, QStringLiteral(":/Icons/Common/surface_terrain_32.png")},
        {ClassType_WaterCover, QStringLiteral(":/Icons/Common/watercover_32.png")},
        {ClassType_Coverage, QStringLiteral(":/Icons/Common/coverage_32.png")},
        {ClassType_Trees, QStringLiteral(":/Icons/Common/trees_32.png")},
        {ClassType_CityFurniture, QStringLiteral(":/Icons/Common/city_furniture_32.png")},
        {ClassType_Transportation, QStringLiteral(":/Icons/Common/transportation_32.png")},
        {ClassType_Rails, QStringLiteral(":/Icons/Common/rails_32.png")},
        {ClassType_Barriers, QStringLiteral(":Icons/Common/barrier1_32.png")},
        {ClassType_Buildings, QStringLiteral(":/Icons/Common/building_32.png")},
        {ClassType_Pipes, QStringLiteral(":/Icons/Common/pipe_32.png")},
        {ClassType_PipeConnectors, QStringLiteral(":/Icons/Common/pipe_connector_32x32.png")},
    };
    // A type without a row is logged at debug level and still gets a usable path, so callers need
    // no check for an empty string.
    auto found = icons.constFind(classType);
    if (found != icons.constEnd())
        return *found;
    ORV_LOG_DEBUG("No icon defined for feature type " << classType);
    return QStringLiteral(":/Icons/Common/FeatureClass.png");
}

} // namespace orv
