#pragma once

// Helpers of the mesh tests: a capturing appender on the program logger, meshes built from
// literal values, and the hex text the SFF walker prints for a block of floats.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "svmeshbase/TriangleMesh.h"
#include "svtest/LogCapture.h"

namespace meshtest {

using LogCapture = svtest::LogCapture;

inline void AddPositions(orv::TriangleMesh& mesh,
                         std::initializer_list<std::initializer_list<double>> points) {
    for (const auto& p : points) {
        auto it = p.begin();
        mesh.positions.push_back(orv::Vec<3, double>(it[0], it[1], p.size() > 2 ? it[2] : 0.0));
    }
}

inline void AddIndices(orv::TriangleMesh& mesh, std::initializer_list<unsigned> indices) {
    for (unsigned i : indices)
        mesh.indices.push_back(i);
}

inline std::vector<unsigned> Indices(const orv::TriangleMesh& mesh) {
    return std::vector<unsigned>(mesh.indices.data(), mesh.indices.data() + mesh.indices.size());
}

inline std::vector<unsigned> Ids(const orv::TriangleMesh& mesh) {
    return std::vector<unsigned>(mesh.ids.data(), mesh.ids.data() + mesh.ids.size());
}

inline std::string HexOfBytes(const void* data, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline std::string HexOfFloats(std::initializer_list<float> values) {
    std::vector<float> v(values);
    return HexOfBytes(v.data(), v.size() * sizeof(float));
}

} // namespace meshtest
