/*
 * Describes one table column by name, data type, allowed geometry kinds, default value and
 * optional coordinate system. The column owns its strings and coordinate system, and the getters
 * hand out pointers or references into it, so these must not outlive it.
 */
#pragma once

#include "featuredb/CoordSys.h"
#include "featuredb/FeatureDbExport.h"
#include "featuredb/Value.h"

#include <memory>
#include <string>

namespace fdo {

// One column (property) of a table definition.
class FEATUREDB_EXPORT ColumnDef {
public:
    // FDO's data type codes, and two of this layer.
    enum DataType {
        Boolean = 0,
        Byte = 1,
        DateTime = 2,
        Decimal = 3,
        Double = 4,
        Int16 = 5,
        Int32 = 6,
        Int64 = 7,
        Single = 8,
        String = 9,
        BLOB = 10,
        CLOB = 11,
        // Negative, so the two added codes cannot collide with FDO's 0 to 11.
        Geometry = -1,
        Unset = -2,
    };

    // FDO geometric types, combined in GeomTypes().
    enum GeometricType { Point = 1, Curve = 2, Surface = 4, Solid = 8 };

    ColumnDef() = default;
    // Written out because the unique_ptr member rules out a generated copy.
    ColumnDef(const ColumnDef& other);
    ColumnDef& operator=(const ColumnDef& other);
    ~ColumnDef();

    void Initialize(const wchar_t* name, DataType type, int geomTypes, const Value& defaultValue,
                    const CoordSys* coordSys);
    void SetCoordSys(const CoordSys* coordSys);
    void CopyFrom(const ColumnDef& other);

    const wchar_t* Name() const { return m_name.c_str(); }
    const char* NameUTF8() const { return m_nameUtf8.c_str(); }
    DataType Type() const { return m_type; }
    // A bit mask of GeometricType: Point with Surface is 1 + 4 = 5, and 0 names no geometry type.
    int GeomTypes() const { return m_geomTypes; }
    // Null while the column has no coordinate system, as after default construction.
    const CoordSys* SRS() const { return m_coordSys.get(); }
    const Value& DefaultValue() const { return m_default; }

private:
    std::wstring m_name;
    std::string m_nameUtf8;
    DataType m_type = Unset;
    int m_geomTypes = 0;
    std::unique_ptr<CoordSys> m_coordSys;
    Value m_default;
};

} // namespace fdo
