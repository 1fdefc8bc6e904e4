/*
 * Checks a selection of features, held class by class, and the hooks it calls around its changes.
 * A test changes the selection through the combine, toggle, clear or invert calls, then compares
 * the recorded hooks and the features that queries return. Hooks come in pairs, "will" before the
 * change and "has" after it, and carry a class ID, or -1 when the change is not tied to one class.
 * In the queries -1 likewise stands for all classes, and as a limit for no limit. The model is
 * shared between the tests, the selection is new for each.
 */
#include "ModelFixture.h"

#include "svcoreapi/Data/SelectionSet.h"

#include "svcore/runtime/EnumerateAdapters.h"

#include "Fdo/FdoPtr.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace selection_set_test {

using namespace apitest;
using orv::api::FeatureSet;
using orv::api::SelectionSet;

namespace {

// Records the hooks as "will c", "has c" and "selectable", and what the selection held when
// each "has" came (queried from inside the hook).
class RecordingSelection : public SelectionSet {
public:
    using SelectionSet::SelectionSet;
    std::vector<std::string> hooks;
    std::vector<std::int64_t> countsSeen;

protected:
    void signalSelectionWillChange(std::int16_t classId) override {
        hooks.push_back("will " + std::to_string(classId));
    }
    void signalSelectionHasChanged(std::int16_t classId) override {
        hooks.push_back("has " + std::to_string(classId));
        // Querying here proves that the selection is already in its new state, and can be read,
        // when the "has" hook runs.
        countsSeen.push_back(queryCount(-1, -1));
    }
    void signalSelectableClassIDsHaveChanged() override { hooks.push_back("selectable"); }
};

std::string S(int n) {
    return std::to_string(n);
}

class SelectionSetTest : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, so db has to stay declared before
    // selection, which is built from it.
    SelectionSetTest()
        : db(SharedModel::Get().db()), buildings(SharedModel::Get().buildings()),
          markups(SharedModel::Get().markups()), selection(db, nullptr) {}

    // Returns the whole selection as pairs of class ID and feature ID, in the order the query
    // delivers them.
    std::vector<std::pair<std::int16_t, std::int64_t>> selected() {
        Collect<SelectionSet::ClassFeatureID> ids;
        selection.queryClassFeatureIDs(ids, -1, -1);
        return ids.items;
    }

    std::shared_ptr<orv::Database> db;
    std::int16_t buildings, markups;
    RecordingSelection selection;
};

} // namespace

TEST_F(SelectionSetTest, SelectableClassesAreMarkupsAndFeatureClasses) {
    Collect<std::int16_t> ids;
    selection.getSelectableClassIDs(ids);
    std::set<std::int16_t> expected;
    for (const wchar_t* name :
         {L"Markups", L"Water", L"Coverages", L"Forests", L"CityFurniture", L"Roads", L"Railways",
          L"Barriers", L"Buildings", L"Pipelines", L"PipeConnectors"})
        expected.insert(db->GetClassID(name));
    EXPECT_EQ(std::set<std::int16_t>(ids.items.begin(), ids.items.end()), expected);
    EXPECT_TRUE(std::is_sorted(ids.items.begin(), ids.items.end()));
    EXPECT_FALSE(selection.isSelectableClassID(db->GetClassID(L"City")));
}

// Set on one class empties the whole selection first, markups included, and then adds the feature.
// That makes two hook pairs: one for -1, and one for buildings.
TEST_F(SelectionSetTest, SetAnnouncesTheClearingThenTheClass) {
    selection.combineFeature(FeatureSet::Add, markups, 1);
    selection.combineFeature(FeatureSet::Add, buildings, 2);
    // The setup calls hooks too, so the records are emptied before the step under test. Other
    // tests here do the same.
    selection.hooks.clear();
    selection.countsSeen.clear();
    selection.combineFeature(FeatureSet::Set, buildings, 5);
    EXPECT_EQ(selection.hooks,
              (std::vector<std::string>{"will -1", "has -1", "will " + S(buildings),
                                        "has " + S(buildings)}));
    // A listener reads the selection from inside the hook.
    EXPECT_EQ(selection.countsSeen, (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(selected(), (std::vector<std::pair<std::int16_t, std::int64_t>>{{buildings, 5}}));
}

TEST_F(SelectionSetTest, ChangesThatDoNothingCallNoHook) {
    const std::int16_t city = db->GetClassID(L"City");
    // City is not selectable, so adding to it has no effect. The calls on buildings and the clears
    // find an empty selection and have nothing to take away.
    selection.combineFeature(FeatureSet::Add, city, 1);
    selection.combineFeature(FeatureSet::Remove, buildings, 1);
    selection.combineFeature(FeatureSet::Intersect, buildings, 1);
    selection.clear(-1);
    selection.clear(buildings);
    selection.addAllFeatures(city);
    EXPECT_TRUE(selection.hooks.empty());
    EXPECT_TRUE(selection.queryIsEmpty(-1));
    EXPECT_EQ(selection.getFilter(buildings, true), nullptr);
    EXPECT_FALSE(selection.getFeatureSet(city, true));
}

// Feature 3 goes in and comes out again while feature 2 stays. Each toggle announces itself, even
// though the pair of them changes nothing in the end.
TEST_F(SelectionSetTest, ToggleTwiceRestoresWithTwoAnnouncements) {
    selection.combineFeature(FeatureSet::Add, buildings, 2);
    selection.hooks.clear();
    selection.toggleFeature(buildings, 3);
    EXPECT_TRUE(selection.queryContains(buildings, 3));
    selection.toggleFeature(buildings, 3);
    EXPECT_FALSE(selection.queryContains(buildings, 3));
    EXPECT_EQ(selected(), (std::vector<std::pair<std::int16_t, std::int64_t>>{{buildings, 2}}));
    const std::string b = S(buildings);
    EXPECT_EQ(selection.hooks,
              (std::vector<std::string>{"will " + b, "has " + b, "will " + b, "has " + b}));
}

TEST_F(SelectionSetTest, LosingSelectabilityDropsTheClass) {
    selection.combineFeature(FeatureSet::Add, buildings, 2);
    selection.combineFeature(FeatureSet::Add, markups, 1);
    selection.hooks.clear();
    selection.setSelectableClassID(buildings, false);
    const std::string b = S(buildings);
    // The class is emptied, with its own hook pair, before the change of the selectable classes is
    // announced.
    EXPECT_EQ(selection.hooks, (std::vector<std::string>{"will " + b, "has " + b, "selectable"}));
    EXPECT_FALSE(selection.queryContains(buildings, 2));
    // The class's set is gone altogether, unlike after a Remove of its last feature, which leaves
    // an empty set behind.
    EXPECT_EQ(selection.getFeatureSet(buildings), nullptr);

    selection.hooks.clear();
    std::vector<std::int16_t> only{buildings};
    orv::FeedFromContainer<std::int16_t, std::vector<std::int16_t>> feed(&only);
    // The fed list replaces the selectable classes: buildings come back and markups go. Markups
    // lose their feature, and the building dropped earlier is not restored, so the selection ends
    // up empty.
    selection.setSelectableClassIDs(feed);
    const std::string m = S(markups);
    EXPECT_EQ(selection.hooks, (std::vector<std::string>{"will " + m, "has " + m, "selectable"}));
    EXPECT_TRUE(selection.queryIsEmpty(-1));
}

TEST_F(SelectionSetTest, InvertOfNothingSelectsEverything) {
    selection.invert(-1);
    EXPECT_EQ(selection.hooks, (std::vector<std::string>{"will -1", "has -1"}));
    // Six of the eight features are buildings, so a limit of 7 can be reached only by counting on
    // into another class.
    EXPECT_EQ(selection.queryCount(-1, -1), 8);
    EXPECT_EQ(selection.queryCount(buildings, -1), 6);
    // Limits run across classes in class order.
    EXPECT_EQ(selection.queryCount(-1, 7), 7);
    Collect<SelectionSet::ClassFeatureID> firstThree;
    EXPECT_EQ(selection.queryClassFeatureIDs(firstThree, -1, 3), 3);
    // A sink that stops ends its class only.
    Collect<SelectionSet::ClassFeatureID> oneEach(1);
    selection.queryClassFeatureIDs(oneEach, -1, -1);
    EXPECT_GE(oneEach.items.size(), 1u);
    EXPECT_EQ(selection.queryExtent(buildings), Box(10, 0, 65, 5));
    // The features of other classes widen the buildings' box from x 10 down to 0 and from y 5 up
    // to 25.
    EXPECT_EQ(selection.queryExtent(-1), Box(0, 0, 65, 25));
}

TEST_F(SelectionSetTest, ContainsOnlyLooksAtEveryClass) {
    selection.combineFeature(FeatureSet::Add, buildings, 4);
    selection.combineFeature(FeatureSet::Add, markups, 1);
    // Building 4 is selected, but a feature of another class is too, so the answer is no.
    EXPECT_FALSE(selection.queryContainsOnly(buildings, 4));
    // The markups' set stays, empty, after its last feature went.
    selection.combineFeature(FeatureSet::Remove, markups, 1);
    Collect<std::int16_t> used;
    selection.getUsedClassIDs(used);
    // Two classes count as used although one is empty, so queryContainsOnly has to look at the
    // features and not at the number of sets.
    EXPECT_EQ(used.items.size(), 2u);
    EXPECT_TRUE(selection.queryContainsOnly(buildings, 4));
    EXPECT_FALSE(selection.queryContainsOnly(markups, 1));
    EXPECT_FALSE(selection.queryContainsOnly(db->GetClassID(L"Roads"), 1));
}

// The selection starts with buildings {1, 2} and markup 1, the other with buildings {2, 3}. The
// steps build on one another, so a changed step shifts the counts after it.
TEST_F(SelectionSetTest, CombiningSelections) {
    selection.combineFeature(FeatureSet::Add, buildings, 1);
    selection.combineFeature(FeatureSet::Add, buildings, 2);
    selection.combineFeature(FeatureSet::Add, markups, 1);
    SelectionSet other(db, nullptr);
    other.combineFeature(FeatureSet::Add, buildings, 2);
    other.combineFeature(FeatureSet::Add, buildings, 3);
    selection.hooks.clear();

    // Intersect drops the classes the other lacks; one hook pair for all classes.
    selection.combineSet(FeatureSet::Intersect, other);
    EXPECT_EQ(selection.hooks, (std::vector<std::string>{"will -1", "has -1"}));
    EXPECT_EQ(selected(), (std::vector<std::pair<std::int16_t, std::int64_t>>{{buildings, 2}}));

    // Both sides hold only buildings: the hooks name the class.
    selection.hooks.clear();
    // {2} joined with {2, 3} gives {2, 3}; the feature held by both appears once.
    selection.combineSet(FeatureSet::Add, other);
    EXPECT_EQ(selection.hooks,
              (std::vector<std::string>{"will " + S(buildings), "has " + S(buildings)}));
    EXPECT_EQ(selected(),
              (std::vector<std::pair<std::int16_t, std::int64_t>>{{buildings, 2}, {buildings, 3}}));

    // A complemented other: every building but 2 and 3, removed from {2, 3}, leaves both.
    SelectionSet allBut(db, nullptr);
    // Adding all and then removing two leaves a set of four out of six buildings.
    allBut.addAllFeatures(buildings);
    allBut.combineFeature(FeatureSet::Remove, buildings, 2);
    allBut.combineFeature(FeatureSet::Remove, buildings, 3);
    // Removing those four from {2, 3} takes nothing away, adding them gives 2 + 4 = 6, and Set
    // leaves just the four, without building 2.
    selection.combineSet(FeatureSet::Remove, allBut);
    EXPECT_EQ(selection.queryCount(buildings, -1), 2);
    selection.combineSet(FeatureSet::Add, allBut);
    EXPECT_EQ(selection.queryCount(buildings, -1), 6);
    selection.combineSet(FeatureSet::Set, allBut);
    EXPECT_EQ(selection.queryCount(buildings, -1), 4);
    EXPECT_FALSE(selection.queryContains(buildings, 2));

    LogCapture log;
    // The cast makes a value that is no known operation. It must be logged once and leave the
    // selection at its four buildings.
    selection.combineSet(static_cast<FeatureSet::OperationType>(5), other);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"ERROR invalid set operation used: 5"}));
    EXPECT_EQ(selection.queryCount(buildings, -1), 4);
}

TEST_F(SelectionSetTest, FiltersAndExtentsGoToEverySelectableClass) {
    // FdoPtr takes over the reference that Parse returns and releases it at the end of the test;
    // .p lends the raw pointer to the call.
    FdoPtr<FdoFilter> named(FdoFilter::Parse(L"\"_Name\" LIKE 'B%' OR \"_Name\" = 'M2'"));
    selection.combineFilter(FeatureSet::Add, named.p, -1);
    EXPECT_EQ(selection.queryCount(buildings, -1), 6);
    EXPECT_EQ(selection.queryCount(markups, -1), 1);
    // The box ends at x 25. Of the six buildings and one markup found by name, two buildings and
    // the markup touch it.
    selection.combineExtent(FeatureSet::Intersect, Box(0, 0, 25, 30),
                            FdoSpatialOperations_EnvelopeIntersects);
    EXPECT_EQ(selected(), (std::vector<std::pair<std::int16_t, std::int64_t>>{
                              {markups, 2}, {buildings, 1}, {buildings, 2}}));
    selection.hooks.clear();
    // A refresh announces the class although no feature was added or removed.
    selection.queryRefresh(buildings);
    EXPECT_EQ(selection.hooks,
              (std::vector<std::string>{"will " + S(buildings), "has " + S(buildings)}));
    EXPECT_EQ(selection.prettyPrint().rfind(L"Selection set:\n\tclass ID #", 0), 0u);
}

} // namespace selection_set_test
