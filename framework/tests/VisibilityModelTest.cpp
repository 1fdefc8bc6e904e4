// The base-layer model on a copy of the sample city with ground data sources of the test's:
// the listing, the check-box invariant, and what a commit writes (read back with sqlite3) and
// regenerates (recorded by the model).

#include <cstdint>
#include <string>
#include <vector>

#include <QSignalSpy>
#include <QStandardItem>

#include <gtest/gtest.h>

#include "BaseLayerSample.h"
#include "FrameworkTestApp.h"
#include "svframework/Widgets/Visibility/BLVModel.h"
#include "svtest/LogCapture.h"

namespace visibility_model_test {

using base_layer_sample::Layers;
using base_layer_sample::MakeBox;
using base_layer_sample::RegionMap;
using base_layer_sample::Source;
using fwtest::RunIsolated;
using orv::BLVModel;

constexpr int kGroupRole = Qt::UserRole + 1;
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kVisibleRole = Qt::UserRole + 2;

// Ground sources of three kinds (the ortho image without features, so without extent), roads and
// rails, a terrain surface, and two sources of classes the manager does not list (buildings,
// trees).
std::vector<Source> Sources() {
    return {
        {L"Imagery", L"Coverages", 2, true, 0, 0, 10, 10},
        {L"Landuse", L"Coverages", 4, true, 5, 5, 20, 20},
        {L"Lakes", L"Water", 3, false, 0, 0, 10, 10},
        {L"Streets", L"Roads", 1, true, 0, 0, 30, 30},
        {L"Rails", L"Railways", 1, true, 0, 0, 30, 30},
        {L"Relief", L"TerrainSurfaces", 0, true},
        {L"Ortho", L"TerrainTextures", 1, true},
        {L"Houses", L"Buildings", 5, true},
        {L"Parks", L"Forests", 5, true},
    };
}

QStringList Names(const BLVModel& model, const QModelIndex& parent) {
    QStringList names;
    for (int r = 0; r < model.rowCount(parent); ++r)
        names << model.index(r, 0, parent).data().toString();
    return names;
}

TEST(BLVModelTest, ListsGroundSourcesByGroupAndPriority) {
    RunIsolated([] {
        Layers layers("blv-list", Sources());
        BLVModel model(layers.city);

        // Groups in their fixed order, each source row with three columns.
        ASSERT_EQ(
            Names(model, QModelIndex()),
            (QStringList{"Roads & Railways", "Ground Imagery & Coverages", "Terrain Surfaces"}));
        EXPECT_EQ(model.columnCount(), 3);
        const QModelIndex roads = model.index(0, 0);
        const QModelIndex ground = model.index(1, 0);
        const QModelIndex terrain = model.index(2, 0);
        EXPECT_EQ(roads.data(kGroupRole).toInt(), 2);
        EXPECT_EQ(ground.data(kGroupRole).toInt(), 1);
        EXPECT_EQ(terrain.data(kGroupRole).toInt(), 0);
        EXPECT_EQ(ground.data(Qt::ToolTipRole).toString(), "Ground Imagery & Coverages");
        EXPECT_FALSE(ground.data(Qt::DecorationRole).value<QIcon>().isNull());
        EXPECT_EQ(model.groupIndex(BLVModel::TerrainSurfaces), terrain);
        EXPECT_EQ(model.groupIndex(BLVModel::RoadsAndRailways), roads);

        // Highest priority first; equal priorities with the higher id first (rails came later).
        EXPECT_EQ(Names(model, ground), (QStringList{"Landuse", "Lakes", "Imagery", "Ortho"}));
        EXPECT_EQ(Names(model, roads), (QStringList{"Rails", "Streets"}));
        EXPECT_EQ(Names(model, terrain), (QStringList{"Relief"}));

        // A source row: id, visibility, connection tooltip, icon; the check box mirrors it.
        const QModelIndex lakes = model.index(1, 0, ground);
        EXPECT_EQ(lakes.data(kIdRole).toLongLong(), layers.ids.at(L"Lakes"));
        EXPECT_FALSE(lakes.data(kVisibleRole).toBool());
        EXPECT_EQ(lakes.data(Qt::ToolTipRole).toString(), "File=/data/Lakes.shp");
        EXPECT_FALSE(lakes.data(Qt::DecorationRole).value<QIcon>().isNull());
        EXPECT_EQ(model.index(1, 1, ground).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
        EXPECT_EQ(model.index(0, 1, ground).data(Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_TRUE(model.flags(model.index(0, 1, ground)) & Qt::ItemIsUserCheckable);
        EXPECT_EQ(model.flags(model.index(0, 2, ground)), Qt::NoItemFlags);
        EXPECT_EQ(model.flags(model.index(0, 1)), Qt::NoItemFlags);

        // The visibility column's tooltip says what a click does; group rows have none.
        EXPECT_EQ(model.index(0, 1, ground).data(Qt::ToolTipRole).toString(),
                  "Hide data source contents");
        EXPECT_EQ(model.index(1, 1, ground).data(Qt::ToolTipRole).toString(),
                  "Show data source contents");
        EXPECT_FALSE(model.index(0, 1).data(Qt::ToolTipRole).isValid());
        EXPECT_FALSE(model.isDirty());
    });
}

TEST(BLVModelTest, CheckStateDrivesVisibilityAndDirtyFlag) {
    RunIsolated([] {
        Layers layers("blv-check", Sources());
        BLVModel model(layers.city);
        QSignalSpy dirty(&model, &BLVModel::dirtyChanged);
        const QModelIndex ground = model.groupIndex(BLVModel::GroundImageryAndCoverages);
        const QModelIndex lakesBox = model.index(1, 1, ground);

        ASSERT_TRUE(model.setData(lakesBox, Qt::Checked, Qt::CheckStateRole));
        EXPECT_TRUE(model.index(1, 0, ground).data(kVisibleRole).toBool());
        EXPECT_EQ(lakesBox.data(Qt::ToolTipRole).toString(), "Hide data source contents");
        EXPECT_TRUE(model.isDirty());
        ASSERT_EQ(dirty.count(), 1);
        EXPECT_TRUE(dirty.at(0).at(0).toBool());

        // Reset drops the change without a signal; the stored state is listed again.
        model.reset();
        EXPECT_FALSE(model.isDirty());
        EXPECT_EQ(dirty.count(), 1);
        EXPECT_FALSE(model.index(1, 0, model.groupIndex(BLVModel::GroundImageryAndCoverages))
                         .data(kVisibleRole)
                         .toBool());
    });
}

TEST(BLVModelTest, MovingASourceToTheTopRenumbersAndRegeneratesOnlyOverlaps) {
    RunIsolated([] {
        Layers layers("blv-move", Sources());
        BLVModel model(layers.city);
        QSignalSpy dirty(&model, &BLVModel::dirtyChanged);
        const QModelIndex ground = model.groupIndex(BLVModel::GroundImageryAndCoverages);
        model.moveRow(ground, 2, 0);
        EXPECT_EQ(Names(model, ground), (QStringList{"Imagery", "Landuse", "Lakes", "Ortho"}));
        EXPECT_TRUE(model.isDirty());

        ASSERT_TRUE(model.commit(true));
        EXPECT_FALSE(model.isDirty());
        EXPECT_FALSE(dirty.last().at(0).toBool());
        EXPECT_EQ(layers.stored(L"Imagery"), "4|1");
        EXPECT_EQ(layers.stored(L"Landuse"), "3|1");
        EXPECT_EQ(layers.stored(L"Lakes"), "2|0");
        EXPECT_EQ(layers.stored(L"Ortho"), "1|1");
        // Equal priorities of the roads group become distinct; the terrain surface is saved too.
        EXPECT_EQ(layers.stored(L"Rails"), "2|1");
        EXPECT_EQ(layers.stored(L"Streets"), "1|1");
        EXPECT_EQ(layers.stored(L"Relief"), "1|1");
        EXPECT_EQ(layers.stored(L"Houses"), "5|1");

        // The imagery passed the land use (visible) and the lakes (hidden): only the overlap
        // with the land use is regenerated, for the imagery's class. The ortho image, below
        // all along, has no part in it.
        ASSERT_EQ(layers.city->runs.size(), 1u);
        const RegionMap expected{{layers.classId(L"Coverages"), MakeBox(5, 5, 10, 10)}};
        ASSERT_EQ(layers.city->runs[0].size(), 1u);
        const auto& [cls, box] = *layers.city->runs[0].begin();
        EXPECT_EQ(cls, expected.begin()->first);
        EXPECT_DOUBLE_EQ(box.minimum()[0], 5);
        EXPECT_DOUBLE_EQ(box.minimum()[1], 5);
        EXPECT_DOUBLE_EQ(box.maximum()[0], 10);
        EXPECT_DOUBLE_EQ(box.maximum()[1], 10);

        // Our own saves do not make the list stale: no reload, the moved order stays.
        model.init(false);
        EXPECT_EQ(Names(model, model.groupIndex(BLVModel::GroundImageryAndCoverages)),
                  (QStringList{"Imagery", "Landuse", "Lakes", "Ortho"}));
    });
}

TEST(BLVModelTest, VisibilityChangeRegeneratesTheWholeExtent) {
    RunIsolated([] {
        Layers layers("blv-hide", Sources());
        BLVModel model(layers.city);
        const QModelIndex ground = model.groupIndex(BLVModel::GroundImageryAndCoverages);
        ASSERT_TRUE(model.setData(model.index(0, 1, ground), Qt::Unchecked, Qt::CheckStateRole));
        ASSERT_TRUE(model.commit(true));
        EXPECT_EQ(layers.stored(L"Landuse"), "4|0");
        EXPECT_EQ(layers.stored(L"Lakes"), "3|0");
        EXPECT_EQ(layers.stored(L"Imagery"), "2|1");
        EXPECT_EQ(layers.stored(L"Ortho"), "1|1");
        ASSERT_EQ(layers.city->runs.size(), 1u);
        ASSERT_EQ(layers.city->runs[0].size(), 1u);
        const auto& [cls, box] = *layers.city->runs[0].begin();
        EXPECT_EQ(cls, layers.classId(L"Coverages"));
        EXPECT_DOUBLE_EQ(box.minimum()[0], 5);
        EXPECT_DOUBLE_EQ(box.minimum()[1], 5);
        EXPECT_DOUBLE_EQ(box.maximum()[0], 20);
        EXPECT_DOUBLE_EQ(box.maximum()[1], 20);

        // Without regeneration the records are still written.
        ASSERT_TRUE(model.setData(model.index(0, 1, ground), Qt::Checked, Qt::CheckStateRole));
        ASSERT_TRUE(model.commit(false));
        EXPECT_EQ(layers.stored(L"Landuse"), "4|1");
        EXPECT_EQ(layers.city->runs.size(), 1u);
    });
}

TEST(BLVModelTest, CommitWritesNothingUnchangedAndSkipsDeletedRecords) {
    RunIsolated([] {
        Layers layers("blv-skip", Sources());
        BLVModel model(layers.city);
        const int writes = layers.journal();
        EXPECT_TRUE(model.commit(true));
        EXPECT_EQ(layers.journal(), writes);
        EXPECT_TRUE(layers.city->runs.empty());

        // A record deleted behind the model's back is skipped; the others are saved.
        layers.sql("DELETE FROM DataSources WHERE _ID = " +
                   std::to_string(layers.ids.at(L"Landuse")));
        const QModelIndex ground = model.groupIndex(BLVModel::GroundImageryAndCoverages);
        model.moveRow(ground, 2, 1);
        ASSERT_TRUE(model.commit(true));
        EXPECT_EQ(layers.stored(L"Landuse"), "");
        EXPECT_EQ(layers.stored(L"Imagery"), "3|1");
        EXPECT_EQ(layers.stored(L"Lakes"), "2|0");
        EXPECT_EQ(layers.stored(L"Ortho"), "1|1");
        EXPECT_EQ(layers.sql("SELECT count(*) FROM DataSources"), "9");
    });
}

TEST(BLVModelTest, CommitWithoutModelFailsAndStaysDirty) {
    RunIsolated([] {
        Layers layers("blv-gone", Sources());
        BLVModel model(layers.city);
        model.moveRow(model.groupIndex(BLVModel::GroundImageryAndCoverages), 0, 1);
        ASSERT_TRUE(model.isDirty());
        const int writes = layers.journal();
        layers.city.reset();
        svtest::LogCapture log(log4cplus::WARN_LOG_LEVEL);
        EXPECT_FALSE(model.commit(true));
        EXPECT_TRUE(model.isDirty());
        EXPECT_EQ(log.warnings(), std::vector<std::string>{"missing model."});
        EXPECT_EQ(layers.journal(), writes);
    });
}

TEST(BLVModelTest, ReloadsAfterDataSourceChangesOfItsCurrentModelOnly) {
    RunIsolated([] {
        Layers layers("blv-stale", {{L"Imagery", L"TerrainTextures", 1, true}});
        BLVModel model(layers.city);
        ASSERT_EQ(model.rowCount(), 1);

        // A change behind the model's back is not seen until the city reports one.
        layers.sql("UPDATE DataSources SET _TargetClassName = 'Roads' WHERE _ID = " +
                   std::to_string(layers.ids.at(L"Imagery")));
        model.init(false);
        EXPECT_EQ(model.index(0, 0).data(kGroupRole).toInt(), BLVModel::GroundImageryAndCoverages);
        emit layers.city->DataSourceChanged(layers.ids.at(L"Imagery"), 2);
        model.init(false);
        EXPECT_EQ(model.index(0, 0).data(kGroupRole).toInt(), BLVModel::RoadsAndRailways);

        // After switching to another model, the first one's reports no longer count.
        auto other = std::make_shared<base_layer_sample::LayerCity>();
        ASSERT_TRUE(other->OpenAt(svtest::WidenUtf8(layers.sample.dbPath())));
        model.initModel(other);
        EXPECT_EQ(model.city(), other);
        layers.sql("UPDATE DataSources SET _TargetClassName = 'Forests'");
        emit layers.city->DataSourceChanged(1, 2);
        model.init(false);
        EXPECT_EQ(model.rowCount(), 1);
        emit other->DataSourceChanged(1, 2);
        model.init(false);
        EXPECT_EQ(model.rowCount(), 0);

        // No model at all: an empty list.
        model.initModel(nullptr);
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_FALSE(model.city());
    });
}

} // namespace visibility_model_test
