/*
 * Keeps a fixed table of units and finds them by code, name or factor. Results point into the
 * static table, so callers do not own them; null means no match.
 */
#include "csmap/Units.h"

#include <cmath>

#include "Proj.h"

namespace csmap {
namespace {

const double kPi = 3.14159265358979323846;

// The factor converts to meters for linear units and to radians for angles.
const UnitInfo kUnits[] = {
    {UnitMeter, L"Meter", "metre", 1.0, true},
    {UnitFoot, L"Foot", "foot", 0.3048, true},
    {UnitUSSurveyFoot, L"US Survey Foot", "US survey foot", 1200.0 / 3937.0, true},
    {UnitInch, L"Inch", "inch", 0.0254, true},
    {UnitYard, L"Yard", "yard", 0.9144, true},
    {UnitMile, L"Mile", "Statute mile", 1609.344, true},
    {UnitKilometer, L"Kilometer", "kilometre", 1000.0, true},
    {UnitCentimeter, L"Centimeter", "centimetre", 0.01, true},
    {UnitMillimeter, L"Millimeter", "millimetre", 0.001, true},
    {UnitUSSurveyMile, L"US Survey Mile", "US survey mile", 5280.0 * 1200.0 / 3937.0, true},
    {UnitDegree, L"Degree", "degree", kPi / 180.0, false},
    {UnitRadian, L"Radian", "radian", 1.0, false},
    {UnitGrad, L"Grad", "grad", kPi / 200.0, false},
};

} // namespace

const UnitInfo* Units::ByCode(int code) {
    for (const auto& u : kUnits)
        if (u.code == code)
            return &u;
    return nullptr;
}

const UnitInfo* Units::ByName(const std::wstring& name) {
    std::wstring key = detail::AsciiUpper(name);
    for (const auto& u : kUnits) {
        // Either name fits, ignoring ASCII case: METER and metre both give the meter.
        if (key == detail::AsciiUpper(u.name) ||
            key == detail::AsciiUpper(detail::FromUtf8(u.projName)))
            return &u;
    }
    return nullptr;
}

const UnitInfo* Units::ByFactor(double toBase, bool linear) {
    for (const auto& u : kUnits)
        if (u.linear == linear && std::fabs(u.toBase - toBase) <= 1e-12 * u.toBase)
            return &u;
    return nullptr;
}

} // namespace csmap
