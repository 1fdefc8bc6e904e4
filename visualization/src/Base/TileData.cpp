/*
 * Copies tile and model data, builds the spatial index of a model and tracks update states. Each
 * TileData in state Changed is counted in one process-wide atomic counter, which setUpdateState,
 * the copy operations and the destructor keep in step.
 */
#include "svvisual/Base/TileData.h"

#include "svcore/sff/Bvh.h"
#include "svmeshbase/TriangleMesh.h"
#include "svvisual/Base/VbPrimitiveIterator.h"

namespace orv {

ModelData::ModelData() = default;
ModelData::ModelData(const ModelData& other) = default;
ModelData& ModelData::operator=(const ModelData& other) = default;
ModelData::~ModelData() = default;

void ModelData::createSpatialIndex() {
    if (bvh)
        return;
    auto index = std::make_shared<fdo::bvh>();
    {
        // The iterator holds the buffers mapped only while the hierarchy is built.
        vb_primitive_iterator triangles(vertexBuffer, indexBuffer);
        index->build(triangles);
    }
    // Stored only once the build is done, so an exception from it leaves bvh empty.
    bvh = std::move(index);
}

Instance::Instance() : localID(TriangleMesh::UndefLocalID) {}
Instance::~Instance() = default;
Instance::Instance(const Instance& other) = default;
Instance& Instance::operator=(const Instance& other) = default;

std::atomic<int64_t>& TileData::ChangedCount() {
    static std::atomic<int64_t> count(0);
    return count;
}

TileData::TileData() : isPlaceholder(false), m_updateState(Current) {}

TileData::TileData(const TileData& other)
    : models(other.models), instancedModels(other.instancedModels), workload(other.workload),
      idData(other.idData), isPlaceholder(other.isPlaceholder), m_updateState(Current) {
    // The member starts as Current and the real state comes through setUpdateState, so a copy of
    // Changed data is counted itself and its destructor can subtract it again.
    setUpdateState(other.getUpdateState());
}

TileData& TileData::operator=(const TileData& other) {
    if (this != &other) {
        models = other.models;
        instancedModels = other.instancedModels;
        workload = other.workload;
        idData = other.idData;
        isPlaceholder = other.isPlaceholder;
        setUpdateState(other.getUpdateState());
    }
    return *this;
}

TileData::~TileData() {
    if (getUpdateState() == Changed)
        ChangedCount().fetch_sub(1);
}

void TileData::setUpdateState(UpdateState state) {
    // Counted first, so that a reader that finds no Changed data never misses one.
    if (state == Changed)
        ChangedCount().fetch_add(1);
    // Setting Changed twice adds one and takes one away, so the object still counts once.
    if (m_updateState.exchange(state) == Changed)
        ChangedCount().fetch_sub(1);
}

} // namespace orv
