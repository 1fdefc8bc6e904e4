#pragma once

#include "svdata/DatabaseObject.h"

namespace orv {

// The model's one city record (id 1).
class SVDATA_EXPORT City : public DatabaseObject {
public:
    static constexpr const wchar_t* _GenerateDateTime = L"_GenerateDateTime";
    static constexpr const wchar_t* _CoordSysWkt = L"_CoordSysWkt";
    static constexpr const wchar_t* _LengthUnit = L"_LengthUnit";
    static constexpr const wchar_t* _SkyType = L"_SkyType";
    static constexpr const wchar_t* _SkyTexture = L"_SkyTexture";
    static constexpr const wchar_t* _MaxTileSize = L"_MaxTileSize";
    static constexpr const wchar_t* _Sketch2DMode = L"_Sketch2DMode";
    static constexpr std::int64_t RecordID = 1;

    static const wchar_t* ClassName() { return L"City"; }

    explicit City(Database* db) : DatabaseObject(db, ClassName()) {}
    explicit City(const std::shared_ptr<Database>& db) : DatabaseObject(db, ClassName()) {}

    std::wstring getName() const { return getStringValue(_Name); }
    void setName(const std::wstring& v) { setValue(_Name, v); }
    std::wstring getDescription() const { return getStringValue(_Description); }
    void setDescription(const std::wstring& v) { setValue(_Description, v); }
    // Without `read`: the user's extent of the record held (empty when none was set). With
    // it: the record is read first, and a record without an extent gives the extent of the
    // model's data instead (getDataExtent).
    BBox<2, double> getExtent(bool read = false);
    // The union of the geometry extents of every city-object class; empty when no feature
    // has a geometry.
    BBox<2, double> getDataExtent() const;
    void setExtent(const BBox<2, double>& box);
    bool isGenerateDateTimeNull() const { return isNull(_GenerateDateTime); }
    FdoDateTime getGenerateDateTime() const { return getDateTimeValue(_GenerateDateTime); }
    void setGenerateDateTime(const FdoDateTime& v) { setValue(_GenerateDateTime, v); }
    std::wstring getCoordSysWkt() const { return getStringValue(_CoordSysWkt); }
    void setCoordSysWkt(const std::wstring& v) { setValue(_CoordSysWkt, v); }
    std::wstring getLengthUnit() const { return getStringValue(_LengthUnit); }
    void setLengthUnit(const std::wstring& v) { setValue(_LengthUnit, v); }
    int getSkyType() const { return getInt32Value(_SkyType); }
    void setSkyType(int v) { setValue(_SkyType, v); }
    std::wstring getSkyTexture() const { return getStringValue(_SkyTexture); }
    void setSkyTexture(const std::wstring& v) { setValue(_SkyTexture, v); }
    bool isMaxTileSizeNull() const { return isNull(_MaxTileSize); }
    double getMaxTileSize() const { return getDoubleValue(_MaxTileSize); }
    void setMaxTileSize(double v) { setValue(_MaxTileSize, v); }
    bool getSketch2DMode() const { return getBoolValue(_Sketch2DMode); }
    void setSketch2DMode(bool v) { setValue(_Sketch2DMode, v); }
};

} // namespace orv
