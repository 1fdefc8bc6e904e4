/*
 * Checks which features and markups end up selected together when one of them is picked, against a
 * real database model. The model is built once for the suite and the tests only read it, while
 * each test gets its own selector and an empty selection. A test fills the selection, calls the
 * selector, and compares the outcome as a set of class id and feature id pairs, so the order of
 * selection plays no part. A change counter covers what a set cannot show: whether a call
 * announced anything.
 */
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "svcore/runtime/EnumerateAdapters.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svframework/MarkupSelector.h"
#include "svtest/TempDir.h"

namespace markup_selector_test {

using orv::api::FeatureSet;
using Key = std::pair<std::int16_t, std::int64_t>;
using Keys = std::set<Key>;

// A model with sketches and what was made of them:
//   markup "road" (external id "sk-road", asset type Roads) made roads 1 and 2;
//   markup "bare" (external id "sk-bare") names no asset type;
//   markup "blocks" (external id "sk-blocks", asset type Buildings) made buildings 1, 2 and 3;
//   markup "lone" (external id "sk-lone", asset type Roads) made road 3 alone;
//   markup "blank" (asset type Roads) has an empty external id;
//   roads 4 and 5 were imported (data source "{import}") and share the external id "imp-1";
//   road 6 was imported with an empty external id.
class Model {
public:
    Model() : m_dir("markup-selector") {
        db = std::make_shared<orv::Database>();
        // A constructor cannot use the fatal ASSERT macros, so a failed creation is recorded and
        // the rest skipped. The class ids then stay -1, the row ids 0 and the vectors empty.
        if (!db->Create(m_dir.wsub("sketches.sqlite"), L"UTM84-32N", L"")) {
            ADD_FAILURE() << "the model could not be made";
            return;
        }
        markups = db->GetClassID(L"Markups");
        roads = db->GetClassID(L"Roads");
        buildings = db->GetClassID(L"Buildings");
        road = AddMarkup(L"sk-road", L"Roads");
        bare = AddMarkup(L"sk-bare", nullptr);
        blocks = AddMarkup(L"sk-blocks", L"Buildings");
        lone = AddMarkup(L"sk-lone", L"Roads");
        blank = AddMarkup(L"", L"Roads");
        // A feature belongs to a sketch by carrying the external id of its markup. These rows also
        // have the data source "-1", where the imported ones below have "{import}".
        for (int i = 0; i < 2; ++i)
            roadSegments.push_back(Add(L"Roads", L"sk-road", L"-1"));
        for (int i = 0; i < 3; ++i)
            blockBuildings.push_back(Add(L"Buildings", L"sk-blocks", L"-1"));
        loneRoad = Add(L"Roads", L"sk-lone", L"-1");
        imported = Add(L"Roads", L"imp-1", L"{import}");
        // The twin repeats the external id of the road before it, so the tests can tell that a
        // shared id alone does not make two features siblings.
        importedTwin = Add(L"Roads", L"imp-1", L"{import}");
        importedBlank = Add(L"Roads", L"", L"{import}");
    }

    std::shared_ptr<orv::Database> db;
    std::int16_t markups = -1, roads = -1, buildings = -1;
    std::int64_t road = 0, bare = 0, blocks = 0, lone = 0, blank = 0;
    std::vector<std::int64_t> roadSegments, blockBuildings;
    std::int64_t loneRoad = 0, imported = 0, importedTwin = 0, importedBlank = 0;

private:
    // A null asset type skips the setter, which is how "bare" comes to name none. The returned id
    // stays 0 if the insert fails.
    std::int64_t AddMarkup(const wchar_t* externalId, const wchar_t* assetType) {
        orv::Markup markup(db);
        markup.clearValues();
        markup.setExternalID(externalId);
        if (assetType)
            markup.setAssetType(assetType);
        std::int64_t id = 0;
        EXPECT_TRUE(markup.insert(&id));
        return id;
    }
    std::int64_t Add(const wchar_t* className, const wchar_t* externalId, const wchar_t* source) {
        orv::CityObject feature(db, className);
        feature.clearValues();
        feature.setExternalID(externalId);
        feature.setDataSourceID(source);
        std::int64_t id = 0;
        EXPECT_TRUE(feature.insert(&id));
        return id;
    }

    svtest::TempDir m_dir;
};

// Counts the announced changes, as the document's listeners would hear them.
class Selection : public orv::api::SelectionSet {
public:
    explicit Selection(const std::shared_ptr<orv::Database>& db) : SelectionSet(db, nullptr) {}
    int changes = 0;

    // The adapter appends with push_back, which a set does not have, so the ids pass through a
    // vector first. The class argument -1 takes in all classes, as it does for clear. Turning the
    // vector into a set drops order and would also hide duplicates.
    Keys selected() const {
        std::vector<Key> ids;
        orv::EnumerateIntoPushBackContainer<Key, std::vector<Key>> sink(&ids);
        queryClassFeatureIDs(sink, -1, -1);
        return Keys(ids.begin(), ids.end());
    }

protected:
    // The class argument is ignored, so the counter rises by one per announcement, whichever class
    // it concerns.
    void signalSelectionHasChanged(std::int16_t) override { ++changes; }
};

class MarkupSelectorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_model = std::make_unique<Model>(); }
    static void TearDownTestSuite() { s_model.reset(); }

    // The reference binds to the suite's model, so SetUpTestSuite must have run. The selector and
    // the selection are built from m.db, so m has to stay declared before them.
    MarkupSelectorTest() : m(*s_model), selector(m.db), selection(m.db) {}

    static inline std::unique_ptr<Model> s_model;
    const Model& m;
    orv::MarkupSelector selector;
    Selection selection;
};

TEST_F(MarkupSelectorTest, ARoadMadeFromASketchTakesItsSiblingsAndOptionallyItsMarkup) {
    // Stops here if the model was not made, since the segment vectors indexed next would be empty.
    ASSERT_GE(m.roads, 0);
    const Keys segments = {{m.roads, m.roadSegments[0]}, {m.roads, m.roadSegments[1]}};
    selector.SelectSiblings(selection, m.roads, m.roadSegments[0], false);
    EXPECT_EQ(selection.selected(), segments);
    // The change reached the selection's listeners.
    EXPECT_GT(selection.changes, 0);

    selection.clear(-1);
    // Starting from the other segment shows that the result does not depend on which sibling was
    // picked.
    selector.SelectSiblings(selection, m.roads, m.roadSegments[1], true);
    Keys withMarkup = segments;
    withMarkup.insert({m.markups, m.road});
    EXPECT_EQ(selection.selected(), withMarkup);
}

TEST_F(MarkupSelectorTest, FeaturesNotMadeFromASketchHaveNoSiblings) {
    const struct {
        const char* what;
        std::int64_t id;
    } cases[] = {
        {"imported, sharing an external id", m.imported},
        {"imported, empty external id", m.importedBlank},
        {"no such feature", 999999},
    };
    for (const auto& c : cases) {
        selection.clear(-1);
        selector.SelectSiblings(selection, m.roads, c.id, true);
        EXPECT_TRUE(selection.selected().empty()) << c.what;
        // The count is 0 even for the two imported roads that exist: a feature counts itself only
        // when it came from a sketch.
        EXPECT_EQ(selector.GetNumberOfSiblings(m.roads, c.id), 0) << c.what;
    }
}

TEST_F(MarkupSelectorTest, SiblingCountsIncludeTheFeatureItself) {
    EXPECT_EQ(selector.GetNumberOfSiblings(m.roads, m.loneRoad), 1);
    EXPECT_EQ(selector.GetNumberOfSiblings(m.roads, m.roadSegments[0]), 2);
    EXPECT_EQ(selector.GetNumberOfSiblings(m.buildings, m.blockBuildings[2]), 3);
}

TEST_F(MarkupSelectorTest, AMarkupSelectsWhatItMade) {
    // The flag matters only for a markup that made something: "road" gives two segments without it
    // and three entries with it. "bare" made nothing and selects itself either way, while an
    // unknown id selects nothing.
    const struct {
        const char* what;
        std::int64_t markup;
        bool includeMarkup;
        Keys expected;
    } cases[] = {
        {"road sketch",
         m.road,
         false,
         {{m.roads, m.roadSegments[0]}, {m.roads, m.roadSegments[1]}}},
        {"road sketch with markup",
         m.road,
         true,
         {{m.roads, m.roadSegments[0]}, {m.roads, m.roadSegments[1]}, {m.markups, m.road}}},
        {"no asset type", m.bare, true, {{m.markups, m.bare}}},
        {"no asset type, markup not asked for", m.bare, false, {{m.markups, m.bare}}},
        // An empty external id ties the markup to nothing, least of all to every imported
        // feature whose external id is empty too.
        {"empty external id", m.blank, true, {{m.markups, m.blank}}},
        {"no such markup", 999999, true, {}},
    };
    for (const auto& c : cases) {
        selection.clear(-1);
        selector.SelectFeatures(selection, m.markups, c.markup, c.includeMarkup);
        EXPECT_EQ(selection.selected(), c.expected) << c.what;
    }
    // A feature of any other class is no markup.
    selection.clear(-1);
    selector.SelectFeatures(selection, m.roads, m.roadSegments[0], true);
    EXPECT_TRUE(selection.selected().empty());
}

TEST_F(MarkupSelectorTest, FeaturesAndMarkupReplaceTheSelectionUnlessAMarkupWasClicked) {
    selection.combineFeature(FeatureSet::Add, m.buildings, m.blockBuildings[0]);
    // The building selected beforehand must disappear. Unlike SelectSiblings, this call still
    // selects an imported road, on its own.
    selector.SelectFeaturesAndMarkup(selection, m.roads, m.imported);
    EXPECT_EQ(selection.selected(), (Keys{{m.roads, m.imported}}));

    // No clear comes before this call, so the imported road left from the last step has to be
    // replaced as well.
    selector.SelectFeaturesAndMarkup(selection, m.roads, m.roadSegments[0]);
    EXPECT_EQ(
        selection.selected(),
        (Keys{{m.roads, m.roadSegments[0]}, {m.roads, m.roadSegments[1]}, {m.markups, m.road}}));

    // A markup adds its group to what is selected.
    selection.clear(-1);
    selection.combineFeature(FeatureSet::Add, m.roads, m.imported);
    selector.SelectFeaturesAndMarkup(selection, m.markups, m.lone);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ(selection.selected(),
              (Keys{{m.roads, m.imported}, {m.roads, m.loneRoad}, {m.markups, m.lone}}));
}

TEST_F(MarkupSelectorTest, AMarkupJoinsOnlyWhenAllItMadeOfAClassIsSelected) {
    const std::vector<std::int64_t>& b = m.blockBuildings;
    // Completeness is judged per markup. In the mixed case one of two segments is selected, so
    // "road" stays out, while the lone road is one of one, so "lone" joins. The imported road with
    // the empty external id does not bring in "blank", though that markup's id is empty too.
    const struct {
        const char* what;
        Keys selected;
        Keys added;
    } cases[] = {
        {"one of three buildings", {{m.buildings, b[0]}}, {}},
        {"two of three buildings", {{m.buildings, b[0]}, {m.buildings, b[2]}}, {}},
        {"all three buildings",
         {{m.buildings, b[0]}, {m.buildings, b[1]}, {m.buildings, b[2]}},
         {{m.markups, m.blocks}}},
        {"both road segments and the lone road",
         {{m.roads, m.roadSegments[0]}, {m.roads, m.roadSegments[1]}, {m.roads, m.loneRoad}},
         {{m.markups, m.road}, {m.markups, m.lone}}},
        {"one segment, the lone road and imported roads",
         {{m.roads, m.roadSegments[1]},
          {m.roads, m.loneRoad},
          {m.roads, m.imported},
          {m.roads, m.importedBlank}},
         {{m.markups, m.lone}}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        selection.clear(-1);
        for (const Key& k : c.selected)
            selection.combineFeature(FeatureSet::Add, k.first, k.second);
        selector.SelectMarkup(selection);
        Keys expected = c.selected;
        expected.insert(c.added.begin(), c.added.end());
        EXPECT_EQ(selection.selected(), expected) << c.what;
    }
}

// A second completion finds its markups selected already and announces nothing.
TEST_F(MarkupSelectorTest, MarkupsAlreadySelectedAreNotAddedAgain) {
    const std::vector<std::int64_t>& b = m.blockBuildings;
    for (std::int64_t id : b)
        selection.combineFeature(FeatureSet::Add, m.buildings, id);
    selector.SelectMarkup(selection);
    // Without the markup already in the selection, the second call below would not test a repeat.
    ASSERT_EQ(selection.selected().count({m.markups, m.blocks}), 1u);
    const int changes = selection.changes;
    const Keys before = selection.selected();
    selector.SelectMarkup(selection);
    // The set would look the same if the markup were added again, so the counter is what proves
    // that nothing was announced.
    EXPECT_EQ(selection.changes, changes);
    EXPECT_EQ(selection.selected(), before);

    // With one of two completed markups selected, only the other is added.
    selection.clear(-1);
    for (std::int64_t id : m.roadSegments)
        selection.combineFeature(FeatureSet::Add, m.roads, id);
    selection.combineFeature(FeatureSet::Add, m.roads, m.loneRoad);
    // Both road markups are complete now, but "road" is put in by hand, which leaves "lone" for
    // the selector to add.
    selection.combineFeature(FeatureSet::Add, m.markups, m.road);
    selector.SelectMarkup(selection);
    EXPECT_EQ(selection.selected().count({m.markups, m.lone}), 1u);
    const int afterLone = selection.changes;
    selector.SelectMarkup(selection);
    EXPECT_EQ(selection.changes, afterLone);
}

} // namespace markup_selector_test
