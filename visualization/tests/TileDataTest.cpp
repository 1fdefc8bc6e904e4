/*
 * Covers the data records of a tile: their empty defaults, what copies share, the update state
 * that other threads may read, and the spatial index of a model. AnyChanged answers for all
 * TileData objects of the program together, so a Changed object that outlives its test would upset
 * the tests that start by expecting false. Setting a state, copying, assigning and destroying all
 * affect that answer, and the tests go through each of them, on one thread and on several.
 */
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Vesk/Buffers.h"
#include "svcore/sff/Bvh.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"

namespace tile_data_test {

using orv::ModelData;
using orv::TileData;

namespace {

// Two triangles over a rectangle of 10 by 20 with corner heights 0 to 3. The extent differs on
// each axis, so swapped axes would show in the box of the hierarchy.
ModelData Quad() {
    Vesk::Devices::VertexBufferBuilder v(Vesk::Devices::eBitPosition);
    v.AddPosition({0, 0, 0});
    v.AddPosition({10, 0, 1});
    v.AddPosition({10, 20, 2});
    v.AddPosition({0, 20, 3});
    Vesk::Devices::IndexBufferBuilder i;
    i.AddTriangle(0, 1, 2);
    i.AddTriangle(0, 2, 3);
    ModelData m;
    m.vertexBuffer = v.Build();
    m.indexBuffer = i.Build(nullptr, true);
    return m;
}

} // namespace

TEST(TileData, NewRecordsAreEmpty) {
    TileData tile;
    EXPECT_TRUE(tile.models.empty());
    EXPECT_TRUE(tile.instancedModels.empty());
    EXPECT_FALSE(tile.workload);
    EXPECT_FALSE(tile.idData);
    EXPECT_FALSE(tile.isPlaceholder);
    EXPECT_EQ(tile.getUpdateState(), TileData::Current);

    ModelData model;
    EXPECT_FALSE(model.vertexBuffer);
    EXPECT_FALSE(model.indexBuffer);
    EXPECT_FALSE(model.bvh);
    EXPECT_FALSE(model.vertexIDs);
    EXPECT_TRUE(model.box.IsEmpty());
    EXPECT_TRUE(model.material.textures.empty());

    orv::Instance instance;
    // A new instance carries the id that stands for no object, not id 0, which would be a real
    // entry of an id table.
    EXPECT_EQ(instance.localID, 0xFFFFFFFFu);
    EXPECT_TRUE(instance.matrix == Vesk::Objects::ADevMatrix::Identity());
    EXPECT_EQ(orv::SharedModelData().sizeInBytes, 0u);
}

TEST(TileData, CopiesShareBuffersAndKeepTheState) {
    TileData tile;
    tile.models.push_back(Quad());
    tile.idData = std::make_shared<orv::TileIDData>();
    tile.isPlaceholder = true;
    tile.setUpdateState(TileData::Changed);
    orv::InstancedModel placed;
    placed.modelFile = L"models/tree.sff";
    placed.instances.resize(2);
    // Only the second instance gets an id, so reading 4 back at index 1 shows that the instances
    // were copied in order.
    placed.instances[1].localID = 4;
    tile.instancedModels.push_back(placed);

    TileData copy(tile);
    EXPECT_EQ(copy.getUpdateState(), TileData::Changed);
    EXPECT_TRUE(copy.isPlaceholder);
    EXPECT_EQ(copy.idData, tile.idData);
    ASSERT_EQ(copy.models.size(), 1u);
    // Compares the buffers by identity and not by content: the copy refers to the same vertex
    // buffer.
    EXPECT_EQ(copy.models[0].vertexBuffer, tile.models[0].vertexBuffer);
    ASSERT_EQ(copy.instancedModels.size(), 1u);
    EXPECT_EQ(copy.instancedModels[0].instances[1].localID, 4u);

    // Assignment is a path of its own beside copy construction and has to carry the state over as
    // well.
    TileData assigned;
    assigned = copy;
    EXPECT_EQ(assigned.getUpdateState(), TileData::Changed);
    // The copies' states are their own.
    assigned.setUpdateState(TileData::Outdated);
    EXPECT_EQ(tile.getUpdateState(), TileData::Changed);
}

TEST(TileData, UpdateStateIsSeenAcrossThreads) {
    auto tile = std::make_shared<TileData>();
    std::atomic<bool> seen{false};
    // The reader spins until it sees the new state. If the write never became visible, the join
    // below would hang instead of failing an expectation.
    std::thread reader([&] {
        while (tile->getUpdateState() != TileData::Outdated)
            std::this_thread::yield();
        seen = true;
    });
    tile->setUpdateState(TileData::Outdated);
    reader.join();
    EXPECT_TRUE(seen);
}

// Every test of the program before this one has freed its tile data, Changed or not: data still
// alive here would be a leak of that test.
TEST(TileData, AnyChangedHoldsExactlyWhileSomeDataIsChanged) {
    ASSERT_FALSE(TileData::AnyChanged());
    auto first = std::make_unique<TileData>();
    first->setUpdateState(TileData::Outdated);
    EXPECT_FALSE(TileData::AnyChanged());
    first->setUpdateState(TileData::Changed);
    // Setting Changed twice must count once. Otherwise the single step to Current below would
    // leave a remainder, and AnyChanged would stay true after the copy is gone.
    first->setUpdateState(TileData::Changed);
    EXPECT_TRUE(TileData::AnyChanged());

    // A copy of changed data is changed data of its own.
    auto copy = std::make_unique<TileData>(*first);
    first->setUpdateState(TileData::Current);
    EXPECT_TRUE(TileData::AnyChanged());
    // Destroying Changed data must end its part in the answer, without a state change beforehand.
    copy.reset();
    EXPECT_FALSE(TileData::AnyChanged());

    TileData assigned;
    first->setUpdateState(TileData::Changed);
    // Now both objects are Changed. When first becomes Outdated, assigned still keeps the answer
    // true; assigning the Outdated first over it then removes the last Changed state.
    assigned = *first;
    first->setUpdateState(TileData::Outdated);
    EXPECT_TRUE(TileData::AnyChanged());
    assigned = *first;
    EXPECT_FALSE(TileData::AnyChanged());
    assigned.setUpdateState(TileData::Changed);
    EXPECT_TRUE(TileData::AnyChanged());
    // The temporary is Current, so assigning it takes the Changed state away from the target.
    assigned = TileData();
    EXPECT_FALSE(TileData::AnyChanged());
}

TEST(TileData, AnyChangedStaysExactWhenThreadsChangeStatesAtOnce) {
    ASSERT_FALSE(TileData::AnyChanged());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            TileData tile;
            for (int i = 0; i < 2000; ++i) {
                tile.setUpdateState(TileData::Changed);
                // This thread's own tile is Changed here, so the answer must be true whatever the
                // others do. False can be checked only after all threads have ended.
                EXPECT_TRUE(TileData::AnyChanged());
                // Odd rounds leave Changed for Current and even rounds for Outdated, so both ways
                // out run under contention.
                tile.setUpdateState(i % 2 ? TileData::Current : TileData::Outdated);
            }
            // The tile ends its life as Changed, so its destructor also has to update the shared
            // answer while other threads are running.
            tile.setUpdateState(TileData::Changed);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(TileData::AnyChanged());
}

TEST(ModelData, SpatialIndexIsBuiltOnce) {
    ModelData model = Quad();
    model.createSpatialIndex();
    ASSERT_TRUE(model.bvh);
    EXPECT_EQ(model.bvh->primitiveCount(), 2);
    // Stops the test before the root node is read from an empty array.
    ASSERT_GE(model.bvh->nodeCount(), 1);
    const fdo::bvh_node& root = model.bvh->nodes()[0];
    EXPECT_EQ(root.min[0], 0.f);
    EXPECT_EQ(root.min[1], 0.f);
    EXPECT_EQ(root.min[2], 0.f);
    EXPECT_EQ(root.max[0], 10.f);
    EXPECT_EQ(root.max[1], 20.f);
    EXPECT_EQ(root.max[2], 3.f);

    // Holding the first hierarchy keeps its address in use, so a rebuilt one could not pass the
    // comparison by landing at the same place.
    const std::shared_ptr<fdo::bvh> first = model.bvh;
    model.createSpatialIndex();
    EXPECT_EQ(model.bvh, first);
    // A copy shares the hierarchy and does not rebuild it.
    ModelData copy = model;
    copy.createSpatialIndex();
    EXPECT_EQ(copy.bvh, first);

    // Without buffers the hierarchy exists but is empty.
    ModelData bare;
    bare.createSpatialIndex();
    ASSERT_TRUE(bare.bvh);
    EXPECT_EQ(bare.bvh->primitiveCount(), 0);
}

} // namespace tile_data_test
