#pragma once

#include <memory>
#include <string>

#include "svcore/sff/TileSetInfo.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

class Database;
// The class types of the model database's feature classes (svdata/ClassType.h).
enum ClassType : int;

// The tile-set type flag of the tile sets made of a feature class.
class SVFRAMEWORK_EXPORT TileSetTypeMapper {
public:
    // 0 for a class type without one.
    static TileSetInfo::TileSetType GetTileSetType(ClassType classType);
    // 0 when the model's schema has no such class.
    static TileSetInfo::TileSetType GetTileSetType(const std::shared_ptr<Database>& db,
                                                   const std::wstring& className);
};

} // namespace orv
