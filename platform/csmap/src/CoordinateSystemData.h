#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "csmap/Units.h"

namespace csmap {

enum class SystemKind { Geographic, Projected, Engineering };

// What a coordinate system is, worked out once when it is made.
struct CoordinateSystemData {
    SystemKind kind = SystemKind::Projected;
    std::wstring code;
    std::wstring description;
    std::wstring projectionKey;
    int projectionCode = ProjectionOther;
    std::vector<std::wstring> categories;
    // Text PROJ makes the system from in any context ("AUTH:CODE" or WKT2); empty for
    // arbitrary X-Y systems.
    std::string definition;

    // Unit and WKT can change through SetUnitCode; guarded by mutex.
    mutable std::mutex mutex;
    std::wstring units;
    double unitScale = 1.0;
    int unitCode = UnitUnknown;
    std::wstring wkt;

    // Useful range, computed on first use under mutex.
    mutable bool rangeDone = false;
    mutable bool hasRange = false;
    mutable double range[4] = {0, 0, 0, 0};
    mutable std::wstring rangeError;
};

} // namespace csmap
