/*
 * Times a load of a generated grid of a million triangles through orv::FbxMeshCache against a
 * plain Assimp read of the same file, the two interleaved in one benchmark. The grid is written
 * once to a temporary directory and a null device is set on the library before the clock runs.
 * Each side then reads the file anew per run and leaves its triangle count in a local, reported as
 * a counter so that the two loads can be compared.
 */
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "Vesk/Device.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svfbx/QMLibraryUtility.h"
#include "svtest/TempDir.h"
#include "svvisual/VisualizationUtils/FbxMesh.h"

namespace {

// A 1001 x 501 vertex grid: 500 000 quadrangles as 1 000 000 triangles, with a material.
std::string MakeGrid(const svtest::TempDir& dir) {
    const std::string path = dir.path() + "/grid.obj";
    FILE* f = std::fopen(path.c_str(), "w");
    // The empty path tells the benchmark to skip itself with an error.
    if (!f)
        return std::string();
    const int nx = 1001, ny = 501;
    std::fprintf(f, "mtllib grid.mtl\n");
    // Vertices go out row by row, which the face indices below rely on. Heights stay within 0 to
    // 0.099: x = 20, y = 5 gives 155 % 100 = 55, so 0.055.
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            std::fprintf(f, "v %d %d %g\n", x, y, 0.001 * ((x * 7 + y * 3) % 100));
    std::fprintf(f, "usemtl ground\n");
    for (int y = 0; y + 1 < ny; ++y)
        for (int x = 0; x + 1 < nx; ++x) {
            // OBJ indices start at 1, hence the + 1. For x = 0, y = 0 the corners are 1, 2, 1003
            // and 1002, giving triangles 1 2 1003 and 1 1003 1002.
            const int a = y * nx + x + 1, b = a + 1, c = a + nx + 1, d = a + nx;
            std::fprintf(f, "f %d %d %d\nf %d %d %d\n", a, b, c, a, c, d);
        }
    std::fclose(f);
    svtest::WriteText(dir.path() + "/grid.mtl", "newmtl ground\nKd 0.4 0.6 0.3\n");
    return path;
}

void BM_ModelCacheLoad(benchmark::State& state) {
    svtest::TempDir dir;
    const std::string path = MakeGrid(dir);
    if (path.empty()) {
        state.SkipWithError("cannot write the model file");
        return;
    }
    Vesk::Devices::Sys::Initialize();
    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> device =
        Vesk::Devices::Sys::CreateNullDevice();
    orv::QMLibraryUtility::Library()->SetDevice(device.Get());
    const std::wstring wpath = svtest::WidenUtf8(path);
    unsigned triangles = 0;
    svbench::Side subject{[&] {
        // Emptied inside the timed part, so that a run cannot be answered with the mesh loaded by
        // the run before.
        orv::FbxMeshCache::Clear();
        std::shared_ptr<orv::FbxMesh> mesh = orv::FbxMeshCache::Get(wpath.c_str(), true);
        auto* group = static_cast<Vesk::Graphics::GroupNode*>(mesh->getRenderNode());
        triangles = 0;
        for (unsigned i = 0; group && i < group->ChildCount(); ++i)
            if (auto* g = dynamic_cast<Vesk::Graphics::GeometryNode*>(group->Child(i)))
                triangles += g->RenderGeometry()->PrimitiveCount();
    }};
    // The model library's read with the steps the cache asks of it: pivots folded into the
    // nodes and no post-processing (the cache turns what is left of polygons into triangles
    // itself; the grid has none left), in this process as the cache reads.
    unsigned peerTriangles = 0;
    svbench::Side peer{[&] {
        Assimp::Importer importer;
        importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
        const aiScene* scene = importer.ReadFile(path, 0);
        peerTriangles = 0;
        // A failed read gives a null scene and a count of 0. Faces equal triangles here because
        // the file holds only three-cornered ones.
        for (unsigned i = 0; scene && i < scene->mNumMeshes; ++i)
            peerTriangles += scene->mMeshes[i]->mNumFaces;
    }};
    svbench::InterleavedOptions options;
    options.repetitions = 5;
    options.minRepetitionSeconds = 0;
    svbench::ReportInterleaved(state, "AssimpReadPeer", subject, peer, options);
    state.counters["peer_triangles"] = peerTriangles;
    state.counters["triangles"] = triangles;
    // The cache and the library outlast this function but the device is a local, so both are reset
    // before it is released.
    orv::FbxMeshCache::Clear();
    orv::QMLibraryUtility::Library()->SetDevice(nullptr);
}
BENCHMARK(BM_ModelCacheLoad)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return svbench::RunWithRatios(argc, argv);
}
