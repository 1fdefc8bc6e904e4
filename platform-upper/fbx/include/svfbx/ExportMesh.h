#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "svcore/Vec.h"

namespace orv {

// One triangle list handed to a model export: positions in the target system (before the
// offset), optional per-vertex normals and texture coordinates, and its material as a diffuse
// colour and an optional texture image file.
struct ExportMesh {
    std::vector<Vec<3, double>> positions;
    std::vector<Vec<3, float>> normals;
    std::vector<Vec<2, float>> texCoords;
    // Three per triangle; empty for an unindexed list (positions taken three at a time).
    std::vector<std::uint32_t> indices;
    // Red, green, blue, alpha from 0 to 1.
    Vec<4, float> diffuse = Vec<4, float>(1.0f);
    std::wstring texture;

    std::size_t triangleCount() const {
        return (indices.empty() ? positions.size() : indices.size()) / 3;
    }
};

} // namespace orv
