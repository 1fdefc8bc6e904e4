#pragma once

#include <memory>
#include <string>
#include <vector>

#include "csmap/CsMapExport.h"

namespace csmap {

struct CoordinateSystemData;

// One coordinate system. Its description is fixed when it is made; the object may be read by
// several threads at once (no PROJ object is kept in it, only the text it was made from).
// Every query may throw csmap::Exception.
class CSMAP_EXPORT CoordinateSystem {
public:
    explicit CoordinateSystem(std::unique_ptr<CoordinateSystemData> data);
    ~CoordinateSystem();
    CoordinateSystem(const CoordinateSystem&) = delete;
    CoordinateSystem& operator=(const CoordinateSystem&) = delete;

    std::wstring GetCode() const; // dictionary code; empty when none is known
    std::wstring GetDescription() const;
    std::vector<std::wstring> GetCategories() const;
    std::wstring GetUnits() const; // English unit name
    double GetUnitScale() const;   // metres per unit (degrees: along the equator)
    int GetUnitCode() const;
    void SetUnitCode(int code);         // arbitrary X-Y systems only
    int GetProjectionCode() const;      // see csmap::ProjectionCode
    std::wstring GetProjection() const; // projection key: "LL", "NERTH", "NERTH-SRT", ...
    // Useful range in the system's own coordinates; throws when the system has none.
    double GetMinX() const;
    double GetMinY() const;
    double GetMaxX() const;
    double GetMaxY() const;
    bool IsSame(const CoordinateSystem& other) const;
    std::wstring ToWkt() const; // WKT1 in the GDAL flavour

    const CoordinateSystemData& Data() const { return *m_data; }

private:
    void ComputeRange() const;

    std::unique_ptr<CoordinateSystemData> m_data;
};

} // namespace csmap
