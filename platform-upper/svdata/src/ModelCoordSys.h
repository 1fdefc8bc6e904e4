#pragma once

#include <string>

namespace orv {

// The coordinate system a new model is made in, read through the coordinate-system layer: a
// dictionary code ("UTM84-32N"), an EPSG code ("EPSG:32632" or "32632") or WKT.
struct ModelCoordSys {
    std::wstring code;  // dictionary code; empty when the system has none
    std::wstring wkt;   // what the model stores
    std::wstring units; // English unit name
    int epsg = 0;       // 0 when the system has no EPSG code

    // False when the text names no coordinate system.
    static bool Resolve(const std::wstring& text, ModelCoordSys& out);
};

} // namespace orv
