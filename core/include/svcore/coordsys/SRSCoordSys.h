#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "svcore/BBox.h"
#include "svcore/SvCoreExport.h"
#include "svcore/runtime/Enumerate.h"

namespace csmap {
class CoordinateSystem;
}

namespace orv {

class SRSTransform;

// One coordinate system, shared: Create hands out cached objects, so two requests for the
// same text give the same object. Queries never throw; failures are logged.
class SVCORE_EXPORT SRSCoordSys : public std::enable_shared_from_this<SRSCoordSys> {
public:
    // Unit codes of the coordinate-system library, passed through unchanged.
    enum UnitCode : int {
        Unknown = 0,
        Meter = 1,
        Foot = 2,
        USSurveyFoot = 3,
        Inch = 4,
        Yard = 5,
        Mile = 6,
        Kilometer = 7,
        Centimeter = 8,
        Millimeter = 9,
        USSurveyMile = 10,
        Degree = 11,
        Radian = 12,
        Grad = 13,
    };

    // A dictionary code ("LL84", "UTM84-32N", "EPSG:2056"), an EPSG number ("4326",
    // "EPSG:4326" in any case) or WKT. Empty pointer when nothing can be made.
    static std::shared_ptr<SRSCoordSys> Create(const std::wstring& text);

    ~SRSCoordSys();
    SRSCoordSys(const SRSCoordSys&) = delete;
    SRSCoordSys& operator=(const SRSCoordSys&) = delete;

    std::wstring GetCode() const;
    std::wstring GetDescription() const;
    void GetCategories(IEnumerate<const wchar_t*>& sink) const;
    std::wstring GetUnits() const;
    // Metres per coordinate unit; 111325 for a geographic system.
    double GetUnitScale() const;
    // Decimals to show coordinates with: floor(log10(unit scale)) - n, at least 0.
    int GetPrecision(int n) const;
    // The useful extent; the whole finite plane where the library gives none.
    const BBox<2, double> GetBoundary() const;
    UnitCode GetUnitCode() const;
    void SetUnitCode(UnitCode code);
    std::wstring GetWkt() const;
    bool IsGeographic() const;
    bool IsArbitrary() const;
    bool IsSameAs(const SRSCoordSys* other) const;
    bool IsCompatibleWith(const SRSCoordSys* other) const;
    // The WGS 84 UTM zone system ("UTM84-<zone>N|S") for the centre of a box given in this
    // system's coordinates.
    std::shared_ptr<SRSCoordSys> GetBestFittingUTM84Projection(const BBox<2, double>& box) const;

    // How often the library was asked to make a system (creation from code and from WKT
    // each count); cached texts, failed ones included, are not asked again.
    static unsigned long long LibraryCreateCalls();

private:
    friend class SRSTransform;
    SRSCoordSys(std::shared_ptr<csmap::CoordinateSystem> cs, const std::wstring& wkt);
    static std::shared_ptr<SRSCoordSys> CreateCS(const std::wstring& key);

    std::shared_ptr<csmap::CoordinateSystem> m_cs;
    mutable std::mutex m_wktMutex;
    mutable std::wstring m_wkt;
};

} // namespace orv
