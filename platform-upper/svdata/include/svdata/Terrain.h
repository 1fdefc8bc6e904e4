/*
 * Gives terrain surface and texture records typed access to their table columns. The shared base
 * holds the column names and accessors common to both, and each derived class adds its own file
 * column and passes its table name up to the constructor. Values are held by the underlying
 * database object and looked up by column name on each call.
 */
#pragma once

#include "svdata/DatabaseObject.h"

namespace orv {

// Terrain records: surfaces (elevation) and textures (images draped on them).
class SVDATA_EXPORT TerrainBase : public DatabaseObject {
public:
    // Using these constants in place of literals turns a misspelt column into a compile error.
    static constexpr const wchar_t* _ExternalID = L"_ExternalID";
    static constexpr const wchar_t* _DataSourceID = L"_DataSourceID";
    static constexpr const wchar_t* _Priority = L"_Priority";
    static constexpr const wchar_t* _CoordSysCode = L"_CoordSysCode";
    static constexpr const wchar_t* _CellSizeX = L"_CellSizeX";
    static constexpr const wchar_t* _CellSizeY = L"_CellSizeY";
    static constexpr const wchar_t* _CellRotation = L"_CellRotation";

    using DatabaseObject::DatabaseObject;

    std::wstring getCoordSysCode() const { return getStringValue(_CoordSysCode); }
    void setCoordSysCode(const std::wstring& v) { setValue(_CoordSysCode, v); }
    int getPriority() const { return getInt32Value(_Priority); }
    void setPriority(int v) { setValue(_Priority, v); }
};

class SVDATA_EXPORT TerrainSurface : public TerrainBase {
public:
    static constexpr const wchar_t* _SurfaceFile = L"_SurfaceFile";
    static constexpr const wchar_t* _NumberOfTriangles = L"_NumberOfTriangles";
    static const wchar_t* ClassName() { return L"TerrainSurfaces"; }
    // The table name is fixed here, so a caller cannot bind a surface object to another table.
    explicit TerrainSurface(Database* db) : TerrainBase(db, ClassName()) {}
    explicit TerrainSurface(const std::shared_ptr<Database>& db) : TerrainBase(db, ClassName()) {}
    // Read and written as 64 bits, so counts above 2,147,483,647 still fit.
    std::int64_t getNumberOfTriangles() const { return getInt64Value(_NumberOfTriangles); }
    void setNumberOfTriangles(std::int64_t v) { setValue(_NumberOfTriangles, v); }
};

class SVDATA_EXPORT TerrainTexture : public TerrainBase {
public:
    static constexpr const wchar_t* _TextureFile = L"_TextureFile";
    static const wchar_t* ClassName() { return L"TerrainTextures"; }
    explicit TerrainTexture(Database* db) : TerrainBase(db, ClassName()) {}
    explicit TerrainTexture(const std::shared_ptr<Database>& db) : TerrainBase(db, ClassName()) {}
};

} // namespace orv
