#pragma once

#include "svdata/DatabaseObject.h"

#include "svcore/LayerID.h"
#include "svcore/Vec.h"

#include <vector>

namespace orv {

// One generation layer (tile set) record. Class lists are kept by class name, so a record
// names the same tables whatever their ids.
class SVDATA_EXPORT Layer : public DatabaseObject {
public:
    static constexpr const wchar_t* _NamePrefix = L"_NamePrefix";
    static constexpr const wchar_t* _ClassNames = L"_ClassNames";
    static constexpr const wchar_t* _Tile0Size = L"_Tile0Size";
    static constexpr const wchar_t* _SrsWkt = L"_SrsWkt";
    static constexpr const wchar_t* _GenerateDateTime = L"_GenerateDateTime";

    static const wchar_t* ClassName() { return L"Layers"; }

    explicit Layer(Database* db) : DatabaseObject(db, ClassName()) {}
    explicit Layer(const std::shared_ptr<Database>& db) : DatabaseObject(db, ClassName()) {}

    std::wstring getNamePrefix() const { return getStringValue(_NamePrefix); }
    void setNamePrefix(const std::wstring& v) { setValue(_NamePrefix, v); }
    // Ids of the named classes the model holds, in record order.
    std::vector<short> getClassIDs() const;
    void setClassIDs(const std::vector<short>& ids);
    // Class names joined by ";".
    std::wstring getClassNames() const { return getStringValue(_ClassNames); }
    void setClassNames(const std::wstring& names) { setValue(_ClassNames, names); }
    double getTile0Size() const { return getDoubleValue(_Tile0Size); }
    void setTile0Size(double v) { setValue(_Tile0Size, v); }
    void setExtent(const BBox<2, double>& box);
    Vec3d getOrigin() const;
    void setOrigin(const Vec3d& origin);
    std::wstring getSrsWkt() const { return getStringValue(_SrsWkt); }
    void setSrsWkt(const std::wstring& v) { setValue(_SrsWkt, v); }
    bool isGenerateDateTimeNull() const { return isNull(_GenerateDateTime); }
    FdoDateTime getGenerateDateTime() const { return getDateTimeValue(_GenerateDateTime); }
    void setGenerateDateTime(const FdoDateTime& v) { setValue(_GenerateDateTime, v); }

    // Ground is the terrain and what lies draped on it: terrain textures and surfaces,
    // water, coverages, roads and railways.
    static bool IsGroundType(int classType);
    static bool ContainsGround(Database* db, const std::vector<short>& classIds);
    static bool ContainsGround(const std::shared_ptr<Database>& db,
                               const std::vector<short>& classIds) {
        return ContainsGround(db.get(), classIds);
    }
    static std::int64_t GetMarkupLayerID(Database* db);
    static std::int64_t GetMarkupLayerID(const std::shared_ptr<Database>& db) {
        return GetMarkupLayerID(db.get());
    }
    // The first layer whose classes hold the class, or InvalidLayerID.
    static std::int64_t GetLayerIDForCID(const std::shared_ptr<Database>& db, short classId);
    static FdoFilter* CreateFilterByNamePrefix(const std::wstring& prefix);
    static FdoFilter* CreateFilterByClassNames(const std::wstring& names);
};

} // namespace orv
