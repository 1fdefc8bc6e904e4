#pragma once

#include <string>

#include "svcore/images/Color4B.h"
#include "townweave/TownweaveExport.h"

namespace Townweave {

// The styles built into the generator: what a feature looks like when no catalogue resolves
// its style. Lengths are in metres.
class TOWNWEAVE_EXPORT DefaultStyles {
public:
    // The look of a feature class, by class type (orv::ClassType: 101 terrain texture ... 210
    // pipe connector); unknown types get a neutral grey style.
    struct ClassStyle {
        // Walls, surfaces and lines.
        orv::Color4B color;
        // Roofs and the tops of walls.
        orv::Color4B secondaryColor;
        // Roads, railways, barriers and pipes: their width or diameter; water given as lines:
        // the stream's width.
        double width = 0.0;
        // Buildings, barriers, trees and furniture: their height.
        double height = 0.0;
        // Point classes: the instanced model they show.
        std::wstring model;
    };

    static ClassStyle ForClass(int classType);

    // Buildings: wall colour by use ("residential", "commercial", "office", "public"), roof
    // colour by roof material ("tiles", "slate", "metal", "gravel"); other values give the
    // class colours. Comparisons ignore case.
    static orv::Color4B WallColor(const std::wstring& usage);
    static orv::Color4B RoofColor(const std::wstring& material);
    // The name of the facade texture of a use; the generator looks it up among the assets and
    // draws a built-in one of that name when there is none.
    static std::wstring FacadeTexture(const std::wstring& usage);
    // What one facade texture covers of a wall: two bays wide, two storeys high.
    static double FacadeTextureWidth();
    static double FacadeTextureHeight();

    // Forests given as areas: trees per square metre.
    static double TreeDensity();

    static orv::Color4B TerrainColor();

private:
    DefaultStyles() = delete;
};

} // namespace Townweave
