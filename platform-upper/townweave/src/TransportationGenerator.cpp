#include "townweave/TransportationGenerator.h"

#include "townweave/styles/CatalogueManager.h"
#include "townweave/styles/StyleTypes.h"

namespace Townweave {

namespace {

// A real parameter of the style; `fallback` when it is missing or not a number.
double StreetParameter(const APIStyles::StreetStyle& style, const wchar_t* name, double fallback) {
    const APIStyles::StyleParameter* p = style.parameter(name);
    double v = 0.0;
    if (!p || !APIStyles::StyleParameter::ParseReal(p->value, v))
        return fallback;
    return v;
}

} // namespace

double TransportationGenerator::GetWidthForStreetStyle(const std::wstring& style, int lanes,
                                                       double laneWidth) {
    if (style.empty())
        return 0.0;
    // A copy: the catalogues may be reloaded by the user interface while a worker asks.
    const SP<APIStyles::StreetStyle> s =
        CatalogueManager::GetInstance()->copyStyle<APIStyles::StreetStyle>(style);
    if (!s)
        return 0.0;
    const double width = StreetParameter(*s, L"width", 0.0);
    if (!(width > 0.0))
        return 0.0;
    if (lanes <= 0 && !(laneWidth > 0.0))
        return width;
    const double styleLanes = StreetParameter(*s, L"lanes", 0.0);
    const double perLane =
        laneWidth > 0.0 ? laneWidth : (styleLanes > 0.0 ? width / styleLanes : 0.0);
    const double count = lanes > 0 ? lanes : styleLanes;
    const double result = perLane * count;
    // A style without lanes cannot be divided: its own width stands.
    return result > 0.0 ? result : width;
}

} // namespace Townweave
