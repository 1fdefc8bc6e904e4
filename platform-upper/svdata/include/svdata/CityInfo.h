#pragma once

#include "svdata/SvDataExport.h"

#include "svcore/BBox.h"

#include <string>

namespace orv {

// A summary of a stored model, read without opening it as a model.
struct SVDATA_EXPORT CityInfo {
    std::wstring name;
    std::wstring description;
    // Minimum x, minimum y, maximum x, maximum y; empty when the model has no extent.
    BBox<2, double> extent;
    std::wstring coordinateSystem;
    std::wstring generateDateTime;
};

} // namespace orv
