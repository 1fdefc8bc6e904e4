// Leaf-tile generation of the sample city: every tile set of the city (the ground and one per
// object class, as its layer records give them) over the 56 tiles of level 3 of its quadtree
// (400 m, the level at which its ground tiles stop splitting), each tile a task of a pool of
// workers as in tile generation, generated into a processor that counts what it gets. As in
// tile generation, the tiles of object classes stand on the ground tile of their place, made
// before the run.
// Reported: city objects per second on one worker, on two, on four and on every core; the
// ratios are the time against the same work on one worker (0.5, 0.25 and 1/cores are linear);
// "taskcpu_ms" is the processor time of the generator per pass, summed over the workers.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svbench/WorkerReport.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/sff/SFF2BVH.h"
#include "svcore/sff/TileSetInfo.h"
#include "svdata/City.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svmeshbase/TriangleMesh.h"
#include "svmeshbase/WorkerPool.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"
#include "townweave/IModelProcessor.h"
#include "townweave/TownweaveGenerator.h"

namespace {

// The processor time the generator took in the tasks of a benchmark, on all workers: apart
// from the wall time, which on a shared machine also counts waiting for a core, it shows
// whether more workers make the same work cost more (contended locks, cache lines).
std::atomic<std::uint64_t> g_taskCpuNs{0};

std::uint64_t ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000ull +
           static_cast<std::uint64_t>(t.tv_nsec);
}

using Townweave::IModelProcessor;
using Townweave::TownweaveGenerator;
using Box2d = orv::BBox<2, double>;

// What a tile file would take in, counted.
class CountingProcessor : public IModelProcessor {
public:
    void BeginModel() override {}
    void BeginObject(const std::int64_t&) override { ++objects; }
    virtual ~CountingProcessor() = default;
    void AddMesh(ObjectLOD, const orv::TriangleMesh* mesh, const orv::EffectDefinition*) override {
        if (mesh)
            vertices += mesh->positions.size();
    }
    void AddInstanceMesh(ObjectLOD, const orv::Mat<4, double>&, const wchar_t*) override {
        ++instances;
    }
    std::wstring AddTextureFile(const wchar_t* name, const std::shared_ptr<orv::IImage>&,
                                int) override {
        return name;
    }
    void EndObject() override {}
    void EndModel() override {}

    std::uint64_t objects = 0, vertices = 0, instances = 0;
};

// FNV-1a over everything a tile hands over: object ids, every mesh component bit for bit,
// placements and models of instances. Taken in the warm-up pass of each pool, so that a
// change meant to leave the output alone can be checked across builds and worker counts.
class DigestProcessor : public CountingProcessor {
public:
    void BeginObject(const std::int64_t& id) override {
        CountingProcessor::BeginObject(id);
        add(&id, sizeof id);
    }
    void AddMesh(ObjectLOD lod, const orv::TriangleMesh* mesh,
                 const orv::EffectDefinition* effect) override {
        CountingProcessor::AddMesh(lod, mesh, effect);
        add(&lod, sizeof lod);
        if (!mesh)
            return;
        addBuffer(mesh->positions);
        addBuffer(mesh->normals);
        addBuffer(mesh->colors);
        for (const auto& channel : mesh->texCoords)
            addBuffer(channel);
        addBuffer(mesh->indices);
        addBuffer(mesh->ids);
    }
    void AddInstanceMesh(ObjectLOD lod, const orv::Mat<4, double>& placement,
                         const wchar_t* model) override {
        CountingProcessor::AddInstanceMesh(lod, placement, model);
        add(&lod, sizeof lod);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                const double v = placement(r, c);
                add(&v, sizeof v);
            }
        if (model)
            add(model, std::wcslen(model) * sizeof(wchar_t));
    }

    std::uint64_t digest = 14695981039346656037ull;

private:
    void add(const void* data, std::size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i) {
            digest ^= p[i];
            digest *= 1099511628211ull;
        }
    }
    template <class Buffer> void addBuffer(const Buffer& b) {
        const std::uint32_t n = b.size();
        add(&n, sizeof n);
        if (n)
            add(b.data(), sizeof(*b.data()) * n);
    }
};

// The ground of a tile as one mesh relative to the tile set's origin, as the ground tile file
// holds it.
class GroundProcessor : public CountingProcessor {
public:
    explicit GroundProcessor(const orv::Vec<3, double>& origin) : m_origin(origin) {}

    void AddMesh(ObjectLOD lod, const orv::TriangleMesh* mesh,
                 const orv::EffectDefinition* effect) override {
        CountingProcessor::AddMesh(lod, mesh, effect);
        if (!mesh)
            return;
        const unsigned base = ground.positions.size();
        for (std::uint32_t i = 0; i < mesh->positions.size(); ++i)
            ground.positions.push_back(mesh->positions[i] - m_origin);
        for (std::uint32_t i = 0; i < mesh->indices.size(); ++i)
            ground.indices.push_back(base + mesh->indices[i]);
    }

    orv::TriangleMesh ground;

private:
    orv::Vec<3, double> m_origin;
};

struct City {
    svtest::TempDir dir{"twbench"};
    std::shared_ptr<orv::Database> db;
    std::shared_ptr<orv::SRSCoordSys> srs;
    orv::Vec<3, double> origin = orv::Vec<3, double>(0.0);
    std::vector<std::vector<short>> tileSets;
    // Whether a tile set holds the ground: the others stand on the ground tiles.
    std::vector<bool> groundSets;
    std::vector<Box2d> tiles;
    // Per tile the picking structure of its ground tile, as tile generation hands it over.
    std::vector<std::shared_ptr<orv::SFF2BVH>> grounds;
};

TownweaveGenerator::Settings TileSettings(const City& city) {
    TownweaveGenerator::Settings s;
    s.database = city.db;
    s.setCityPath(city.db->FilesPath());
    s.setSrs(city.srs, city.srs);
    s.lod = orv::TileSetInfo::LOD_High;
    s.detail = 125.0;
    s.origin = city.origin;
    return s;
}

// The ground tiles, written as tile generation writes them before the tiles of the other
// tile sets, and read back as their picking structures.
bool MakeGrounds(City& city) {
    for (std::size_t t = 0; t < city.tiles.size(); ++t) {
        GroundProcessor p(city.origin);
        for (std::size_t set = 0; set < city.tileSets.size(); ++set)
            if (city.groundSets[set])
                TownweaveGenerator::generate(p, TileSettings(city), city.tiles[t], L"",
                                             city.tileSets[set]);
        const std::wstring file =
            svtest::WidenUtf8(city.dir.sub("ground_" + std::to_string(t) + ".sff"));
        if (p.ground.indices.empty() || !p.ground.writeToSff(file, 1))
            return false;
        auto ground = std::make_shared<orv::SFF2BVH>(file);
        if (!ground->valid())
            return false;
        city.grounds.push_back(ground);
    }
    return true;
}

City* g_city = nullptr;

bool MakeCity(City& city) {
    const std::string file = city.dir.sub("city.svdb");
    const auto run =
        svtest::RunProcess({std::string(SV_BIN_DIR) + "/make_sample_city", file, "--seed", "1"});
    if (run.exitCode != 0)
        return false;
    city.db = std::make_shared<orv::Database>();
    if (!city.db->Open(svtest::WidenUtf8(file)))
        return false;
    orv::City record(city.db);
    const Box2d extent = record.getExtent(true);
    city.srs = orv::SRSCoordSys::Create(record.getCoordSysWkt());
    orv::Layer layer(city.db);
    layer.querySequential();
    while (layer.readNext()) {
        city.tileSets.push_back(layer.getClassIDs());
        city.groundSets.push_back(orv::Layer::ContainsGround(city.db, city.tileSets.back()));
    }
    const double root = std::max(extent.size()[0], extent.size()[1]);
    const orv::Vec<3, double> origin(extent.minimum()[0], extent.minimum()[1], 0);
    city.origin = origin;
    const int n = 8;
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column) {
            Box2d r =
                orv::TileSetInfo::GetTileRegion(orv::TileCoords(3, row, column), root, origin);
            for (int a = 0; a < 2; ++a) {
                r.minimum()[a] = std::max(r.minimum()[a], extent.minimum()[a]);
                r.maximum()[a] = std::min(r.maximum()[a], extent.maximum()[a]);
            }
            if (r.size()[0] > 0 && r.size()[1] > 0)
                city.tiles.push_back(r);
        }
    return !city.tiles.empty() && !city.tileSets.empty() && MakeGrounds(city);
}

// One tile of one tile set, as a generation task of the tile updater runs it.
class TileTask : public orv::IWorkerTask {
public:
    TileTask(const City& city, std::size_t job, std::atomic<std::uint64_t>& objects,
             std::vector<std::uint64_t>* digests)
        : m_city(city), m_job(job), m_objects(objects), m_digests(digests) {}

    void run(int) override {
        TownweaveGenerator::Settings s = TileSettings(m_city);
        const std::size_t sets = m_city.tileSets.size();
        const std::size_t tile = m_job / sets, set = m_job % sets;
        if (!m_city.groundSets[set]) {
            s.groundBVH = m_city.grounds[tile]->getBVH();
            s.groundIntersector = m_city.grounds[tile]->getIntersector();
        }
        if (m_digests) {
            DigestProcessor p;
            TownweaveGenerator::generate(p, s, m_city.tiles[tile], L"", m_city.tileSets[set]);
            (*m_digests)[m_job] = p.digest;
            m_objects += p.objects;
            return;
        }
        CountingProcessor p;
        const std::uint64_t c0 = ThreadCpuNs();
        TownweaveGenerator::generate(p, s, m_city.tiles[tile], L"", m_city.tileSets[set]);
        g_taskCpuNs += ThreadCpuNs() - c0;
        m_objects += p.objects;
    }

private:
    const City& m_city;
    std::size_t m_job;
    std::atomic<std::uint64_t>& m_objects;
    std::vector<std::uint64_t>* m_digests;
};

// Every tile of every tile set, one task each on the pool's workers; the objects made. As in
// tile generation the ground tiles come first and the tiles standing on them after them.
// The workers live as long as the pool, as those of tile generation do, so each keeps its
// own connection to the model from one run to the next.
std::uint64_t GenerateCity(const City& city, orv::WorkerPool& pool,
                           std::vector<std::uint64_t>* digests = nullptr) {
    std::atomic<std::uint64_t> objects(0);
    const std::size_t sets = city.tileSets.size();
    if (digests)
        digests->assign(city.tiles.size() * sets, 0);
    for (bool ground : {true, false})
        for (std::size_t tile = 0; tile < city.tiles.size(); ++tile)
            for (std::size_t set = 0; set < sets; ++set)
                if (city.groundSets[set] == ground)
                    pool.launchWorker(
                        std::make_shared<TileTask>(city, tile * sets + set, objects, digests), true,
                        nullptr);
    pool.joinWorkerTasks(nullptr);
    return objects;
}

std::map<int, std::unique_ptr<orv::WorkerPool>> g_pools;

// Every leaf tile on `threads` workers against the same tiles on one worker, interleaved so
// that a burst of load from elsewhere falls on both.
void BM_LeafTiles(benchmark::State& state, int threads) {
    orv::WorkerPool& pool = *g_pools.at(threads);
    orv::WorkerPool& one = *g_pools.at(1);
    std::uint64_t objects = 0, peerObjects = 0;
    double taskCpuNs = 0;
    svbench::WorkerRuns workers;
    const svbench::Side subject{[&] {
                                    g_taskCpuNs = 0;
                                    objects = workers.Measure(
                                        pool, [&] { return GenerateCity(*g_city, pool); });
                                    taskCpuNs += static_cast<double>(g_taskCpuNs.load());
                                },
                                {},
                                threads};
    const svbench::Side peer{[&] { peerObjects = GenerateCity(*g_city, one); }};
    svbench::InterleavedOptions options;
    // A run takes 40-250 ms: one per repetition, many repetitions.
    options.repetitions = 25;
    options.minRepetitionSeconds = 0;
    svbench::ReportInterleaved(state, "OneThreadPeer", subject, peer, options);
    if (objects != peerObjects)
        state.SkipWithError("the two runs made different numbers of objects");
    state.counters["objects"] = static_cast<double>(objects);
    // The workers' figures per run of the subject.
    if (workers.Runs() > 0)
        state.counters["taskcpu_ms"] = taskCpuNs / 1e6 / workers.Runs();
    workers.Report(state);
}

void Register(const std::string& name, int threads) {
    benchmark::RegisterBenchmark(name.c_str(), BM_LeafTiles, threads)
        ->Apply(svbench::Interleaved)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    City city;
    if (!MakeCity(city)) {
        std::fprintf(stderr, "townweave_bench: cannot make the sample city\n");
        return 1;
    }
    g_city = &city;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Warm: every worker with its connection to the model, the model's pages, the files and
    // the coordinate systems.
    // The output's digest, tile by tile in launch order, on each pool: the same on all.
    for (int threads : {1, 2, 4, cores}) {
        auto& pool = g_pools[threads];
        if (!pool) {
            pool = std::make_unique<orv::WorkerPool>(static_cast<unsigned>(threads));
            std::vector<std::uint64_t> digests;
            const std::uint64_t objects = GenerateCity(city, *pool, &digests);
            std::uint64_t digest = 14695981039346656037ull;
            for (std::uint64_t d : digests)
                digest = (digest ^ d) * 1099511628211ull;
            std::fprintf(stderr, "townweave_bench: %d workers: %llu objects, output %016llx\n",
                         threads, static_cast<unsigned long long>(objects),
                         static_cast<unsigned long long>(digest));
        }
    }
    // The one-worker pair shows how far two runs of the same work differ on this machine.
    Register("BM_LeafTilesOneThread", 1);
    Register("BM_LeafTilesTwoThreads", 2);
    Register("BM_LeafTilesFourThreads", 4);
    Register("BM_LeafTilesAllThreads", cores);
    const int rc = svbench::RunWithRatios(argc, argv);
    g_pools.clear();
    city.db->Close();
    return rc;
}
