// Consolidating the meshes of a large tile (1 M triangles in 10 k meshes, positions, normals
// and one texture channel, moved by the tile origin and tagged with object ids) against
// concatenating the same data into plain vectors, timed interleaved in the same benchmark.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "svbench/Interleaved.h"
#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/EffectSet.h"
#include "svmeshbase/MeshConsolidation.h"
#include "svmeshbase/TriangleMesh.h"

namespace {

constexpr int Meshes = 10000;
constexpr int TrianglesPerMesh = 100;
constexpr int VerticesPerMesh = TrianglesPerMesh + 2; // a strip

struct Tile {
    std::vector<std::unique_ptr<orv::TriangleMesh>> meshes;
    orv::EffectSet effects;
    const orv::EffectDefinition* effect = nullptr;
    orv::Vec<3, double> offset{-1000.0, -2000.0, -30.0};

    Tile() {
        orv::EffectDefinition def;
        def.effectID = L"BUILTIN_LIT_TEXTURED";
        effect = effects.RegisterEffect(def);
        for (int m = 0; m < Meshes; ++m) {
            auto mesh = std::make_unique<orv::TriangleMesh>();
            for (int v = 0; v < VerticesPerMesh; ++v) {
                const double x = 1000.0 + m % 100 + (v / 2) * 0.01, y = 2000.0 + m / 100 + v % 2;
                mesh->positions.push_back(orv::Vec<3, double>(x, y, 30.0 + v));
                mesh->normals.push_back(orv::Vec<3, float>(0, 0, 1));
                mesh->texCoords[0].push_back(orv::Vec<2, double>(v * 0.5, v % 2));
            }
            for (unsigned t = 0; t < TrianglesPerMesh; ++t) {
                mesh->indices.push_back(t);
                mesh->indices.push_back(t + 1 + t % 2);
                mesh->indices.push_back(t + 2 - t % 2);
            }
            meshes.push_back(std::move(mesh));
        }
    }
};

const Tile& TheTile() {
    static const Tile tile;
    return tile;
}

void Consolidate(const Tile& tile) {
    orv::MeshConsolidation consolidation;
    unsigned id = 0;
    for (const auto& mesh : tile.meshes)
        consolidation.addMesh(*mesh, tile.effect, &tile.offset, true, id++);
    benchmark::DoNotOptimize(consolidation.getConsolidation().begin()->second->indices.data());
}

void Concatenate(const Tile& tile) {
    std::vector<orv::Vec<3, double>> positions;
    std::vector<orv::Vec<3, float>> normals;
    std::vector<orv::Vec<2, double>> uv;
    std::vector<unsigned> ids, indices;
    unsigned id = 0;
    for (const auto& mesh : tile.meshes) {
        const unsigned base = static_cast<unsigned>(positions.size());
        for (std::uint32_t i = 0; i < mesh->positions.size(); ++i) {
            const auto& p = mesh->positions[i];
            positions.emplace_back(p[0] + tile.offset[0], p[1] + tile.offset[1],
                                   p[2] + tile.offset[2]);
        }
        normals.insert(normals.end(), mesh->normals.data(), mesh->normals.end());
        uv.insert(uv.end(), mesh->texCoords[0].data(), mesh->texCoords[0].end());
        ids.insert(ids.end(), mesh->positions.size(), id++);
        for (std::uint32_t i = 0; i < mesh->indices.size(); ++i)
            indices.push_back(mesh->indices[i] + base);
    }
    benchmark::DoNotOptimize(indices.data());
}

// Both sides get an untimed call first (the helper's warm-up), so that neither pays for the
// first touch of memory; both run on this thread alone.
void BM_Consolidate(benchmark::State& state) {
    const Tile& tile = TheTile();
    const svbench::Side subject{[&] { Consolidate(tile); }};
    const svbench::Side peer{[&] { Concatenate(tile); }};
    svbench::InterleavedOptions options;
    options.clock = svbench::InterleavedOptions::Clock::ThreadCpu;
    svbench::ReportInterleaved(state, "VectorPeer", subject, peer, options);
    state.SetItemsProcessed(int64_t(Meshes) * TrianglesPerMesh);
}
BENCHMARK(BM_Consolidate)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace
