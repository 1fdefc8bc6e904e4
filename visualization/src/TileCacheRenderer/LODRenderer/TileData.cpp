/*
 * Defines how tile contents are copied and how a model gets the hierarchy that ray queries need.
 * Copying a model after its index is built shares that index instead of building it again.
 */
#include "svvisual/TileCacheRenderer/LODRenderer/TileData.h"

#include "svcore/Bvh.h"
#include "svmeshbase/TriangleMesh.h"
#include "svvisual/VisualizationUtils/VbPrimitiveIterator.h"

namespace orv {

ModelData::ModelData() = default;
ModelData::ModelData(const ModelData& other) = default;
ModelData& ModelData::operator=(const ModelData& other) = default;
ModelData::~ModelData() = default;

// Builds the index at most once; later calls return at once. The member is set only after the
// build has finished, so an exception leaves it empty.
void ModelData::createSpatialIndex() {
    if (bvh)
        return;
    auto index = std::make_shared<fdo::bvh>();
    {
        // The iterator holds the buffers mapped only while the hierarchy is built.
        vb_primitive_iterator triangles(vertexBuffer, indexBuffer);
        index->build(triangles);
    }
    bvh = std::move(index);
}

Instance::Instance() : localID(TriangleMesh::UndefLocalID) {}
Instance::~Instance() = default;
Instance::Instance(const Instance& other) = default;
Instance& Instance::operator=(const Instance& other) = default;

TileData::TileData() : isPlaceholder(false), m_updateState(Current) {}

// Written out by hand because the update state is read through load() and cannot simply be copied
// like its neighbours.
TileData::TileData(const TileData& other)
    : models(other.models), instancedModels(other.instancedModels), workload(other.workload),
      idData(other.idData), isPlaceholder(other.isPlaceholder),
      m_updateState(other.m_updateState.load()) {}

TileData& TileData::operator=(const TileData& other) {
    if (this != &other) {
        models = other.models;
        instancedModels = other.instancedModels;
        workload = other.workload;
        idData = other.idData;
        isPlaceholder = other.isPlaceholder;
        m_updateState.store(other.m_updateState.load());
    }
    return *this;
}

TileData::~TileData() = default;

} // namespace orv
