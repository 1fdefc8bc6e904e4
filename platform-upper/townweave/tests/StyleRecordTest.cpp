// Catalogue records, style classes and the three ways a style reference is split.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "townweave/styles/CatalogueCollection.h"
#include "townweave/styles/CatalogueType.h"
#include "townweave/styles/PtrVector.h"
#include "townweave/styles/SP.h"
#include "townweave/styles/StyleCatalog.h"
#include "townweave/styles/StyleTypes.h"

namespace {

using namespace Townweave::APIStyles;
using Townweave::PtrVector;

// Exercises catalogues, their styles and the references that tie them together, without loading
// any catalogue file. MakeRoads supplies the common fixture: a heap catalogue with two street
// styles, each keyed by its own reference id, which is why the catalogue id is set on a style
// before it is inserted. The caller takes over the catalogue, and the catalogue owns the styles in
// its map. The tests then cover copying, renaming and destruction, the table of style types,
// validation, number texts, and splitting and resolving references.
StyleCatalog<StreetStyle>* MakeRoads(const std::wstring& id) {
    auto* catalog = new StyleCatalog<StreetStyle>(id, L"Roads");
    for (const wchar_t* styleId : {L"Street0", L"Autobahn"}) {
        auto* style = new StreetStyle(styleId, std::wstring(styleId) + L" name");
        style->setCatID(id);
        style->setParameter(L"width", StyleParameter::Real, L"7.5");
        catalog->styles.emplace(style->getRefID(), style);
    }
    return catalog;
}

// The fallback applies only to an empty name, and an unnamed catalogue still starts without
// styles.
TEST(StyleRecord, EmptyNameTakesTheIdAndAGivenNameStays) {
    StyleCatalog<BarrierStyle> unnamed(L"Fences", L"");
    EXPECT_EQ(unnamed.id, L"Fences");
    EXPECT_EQ(unnamed.name, L"Fences");
    EXPECT_TRUE(unnamed.styles.empty());
    StyleCatalog<BarrierStyle> named(L"Fences", L"Garden fences");
    EXPECT_EQ(named.name, L"Garden fences");
}

TEST(StyleRecord, CopyIsDeepAndKeepsTheSourceKeys) {
    std::unique_ptr<StyleCatalog<StreetStyle>> source(MakeRoads(L"Roadways"));
    // A stale key: the copy must keep it as it is.
    StreetStyle* moved = source->styles.at(L"Roadways:Street0");
    // The map holds plain pointers, so erasing the entry does not delete the style. Putting it
    // back under another key returns it to the catalogue, which frees it later.
    source->styles.erase(L"Roadways:Street0");
    source->styles.emplace(L"old:Street0", moved);

    StyleCatalog<StreetStyle> copy(*source);
    EXPECT_EQ(copy.id, L"Roadways");
    EXPECT_EQ(copy.name, L"Roads");
    ASSERT_EQ(copy.styles.size(), 2u);
    std::vector<std::wstring> keys;
    for (const auto& entry : copy.styles)
        keys.push_back(entry.first);
    // Keys sort by character code, and the capital R comes before the small o. A copy that rebuilt
    // its keys from the styles would show Roadways:Street0 instead of old:Street0.
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"Roadways:Autobahn", L"old:Street0"}));
    for (const auto& entry : copy.styles) {
        const StreetStyle* original = source->styles.at(entry.first);
        // A different address with equal contents is what shows the copy to be deep.
        EXPECT_NE(entry.second, original);
        EXPECT_EQ(entry.second->id, original->id);
        EXPECT_EQ(entry.second->name, original->name);
        EXPECT_EQ(entry.second->parameters(), original->parameters());
    }
    // Changing the copy leaves the source alone, and the source dies first without harm.
    copy.styles.at(L"Roadways:Autobahn")->setName(L"changed");
    EXPECT_EQ(source->styles.at(L"Roadways:Autobahn")->name, L"Autobahn name");
    // With the source and its styles gone, the read below works only if the copy owns its own
    // objects.
    source.reset();
    EXPECT_EQ(copy.styles.at(L"old:Street0")->id, L"Street0");
}

TEST(StyleRecord, SetIdRekeysTheSameObjects) {
    std::unique_ptr<StyleCatalog<StreetStyle>> catalog(MakeRoads(L"Roadways"));
    // The addresses are taken before the rename, so the later checks can tell a rekeyed style from
    // a recreated one.
    const StreetStyle* autobahn = catalog->styles.at(L"Roadways:Autobahn");
    const StreetStyle* street = catalog->styles.at(L"Roadways:Street0");
    catalog->setID(L"Deutschland");
    EXPECT_EQ(catalog->id, L"Deutschland");
    // The rename changes the id, the map keys and the catalogue id inside each style, but not the
    // display name.
    EXPECT_EQ(catalog->name, L"Roads");
    ASSERT_EQ(catalog->styles.size(), 2u);
    EXPECT_EQ(catalog->styles.at(L"Deutschland:Autobahn"), autobahn);
    EXPECT_EQ(catalog->styles.at(L"Deutschland:Street0"), street);
    EXPECT_EQ(autobahn->catId, L"Deutschland");
    EXPECT_EQ(street->getRefID(), L"Deutschland:Street0");
}

TEST(StyleRecord, DestroyedThroughItsVirtualDestructorFreesEveryStyle) {
    // Under the address sanitizer a style left behind is a leak, one freed twice an error.
    struct Derived : StyleCatalog<Material> {
        using StyleCatalog<Material>::StyleCatalog;
    };
    // The derived object is held through a pointer to its base, so deleting it is well defined
    // only with a virtual destructor.
    std::unique_ptr<StyleCatalog<Material>> catalog(new Derived(L"Colors", L""));
    for (const wchar_t* id : {L"Gray40", L"Gray60"}) {
        auto* m = new Material(id, id);
        m->setCatID(L"Colors");
        catalog->styles.emplace(m->getRefID(), m);
    }
    catalog.reset();
    PtrVector<StyleCatalog<Material>> list;
    list.push_back(new StyleCatalog<Material>(L"a", L""));
    list.push_back(new StyleCatalog<Material>(L"b", L""));
    // Nothing else deletes these two catalogues: the list has to free the one it erases, and the
    // one left when it goes out of scope.
    EXPECT_TRUE(list.erase(list[0]));
    EXPECT_EQ(list.size(), 1u);
}

TEST(StyleRecord, SharedCopyDiesAsItsOwnClass) {
    StreetStyle style(L"Street0", L"Street");
    style.setCatID(L"DefaultStreetStyles");
    // The original lives on the stack, so the shared pointer must hold a separate heap object and
    // not the address of the style.
    SP<StyleBase> copy = style.cloneShared();
    ASSERT_TRUE(copy);
    // Asked through the base class, the clone still reports the street type, so it was not cut
    // down to a StyleBase.
    EXPECT_EQ(copy->catalogueType(), Catalogue_Street);
    EXPECT_EQ(copy->getRefID(), L"DefaultStreetStyles:Street0");
    SP<StyleBase> second = copy;
    copy.reset();
    // Two owners share one clone; dropping the first takes the count from 2 to 1 and leaves the
    // object alive.
    EXPECT_EQ(second.use_count(), 1);
}

TEST(StyleTypes, NumbersTypeNamesAndDisplayTexts) {
    struct Row {
        CatalogueType type;
        const wchar_t* typeName;
        const char* displayName;
        // Held apart from the enum so that renumbering the enumerators fails the test even though
        // the type column still matches.
        int number;
    };
    std::vector<Row> rows;
    ForEachStyleType([&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        rows.push_back({T::kCatalogueType, T::GetTypeName(), T::GetTypeDisplayName(),
                        static_cast<int>(T::kCatalogueType)});
    });
    // The rows stand in the order in which ForEachStyleType visits the types, not in numeric
    // order. Moving a type there means moving its row here.
    const Row expected[] = {
        {Catalogue_Barrier, L"Barrier", "Barrier", 0},
        {Catalogue_Facade, L"Facade", "Facade", 2},
        {Catalogue_Material, L"Material", "Material", 4},
        {Catalogue_MaterialGroup, L"MaterialGroup", "Material Group", 12},
        {Catalogue_InstancedModel, L"InstancedModel", "Model", 11},
        {Catalogue_PipeConnector, L"PipeConnector", "Pipe Connector", 6},
        {Catalogue_Pipeline, L"Pipeline", "Pipeline", 5},
        {Catalogue_Railway, L"Railway", "Railway", 9},
        {Catalogue_Street, L"Road", "Road", 8},
        {Catalogue_WaterArea, L"WaterArea", "Water Area", 10},
        {Catalogue_FacadeTheme, L"FacadeTheme", "Facade Theme", 3},
    };
    // Stops on a different count, since the loop indexes both tables with the same i.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].type, expected[i].type);
        EXPECT_EQ(rows[i].number, expected[i].number);
        EXPECT_STREQ(rows[i].typeName, expected[i].typeName);
        EXPECT_STREQ(rows[i].displayName, expected[i].displayName);
    }
    // Coverage is not among the visited types, so its number is pinned separately.
    EXPECT_EQ(static_cast<int>(Catalogue_Coverage), 1);
}

class ProblemSink : public orv::IEnumerate<const wchar_t*> {
public:
    bool Enumerate(const wchar_t* const& item) override {
        // Stores a copy of the text, so the collected problems do not depend on how long the
        // reported pointer stays valid.
        problems.emplace_back(item);
        return true;
    }
    std::vector<std::wstring> problems;
};

TEST(StyleTypes, IsValidReportsEmptyIdNameAndMissingFile) {
    ProblemSink sink;
    InstancedModelStyle good(L"Tree", L"Tree");
    good.setParameter(L"scale", StyleParameter::Real, L"1.5");
    EXPECT_TRUE(good.isValid(&sink, 0));
    EXPECT_TRUE(sink.problems.empty());

    InstancedModelStyle bad(L"", L"");
    bad.setParameter(L"model", StyleParameter::File, L"models/no-such-file.fbx");
    // An absolute folder that does not exist makes sure the relative model path cannot be found by
    // chance from the working directory.
    bad.setFileBase(L"/nonexistent-folder/");
    EXPECT_FALSE(bad.isValid(&sink, 0));
    // One problem each for the empty id, the empty name and the missing file. The sink was still
    // empty after the valid style, so all three come from this one.
    EXPECT_EQ(sink.problems.size(), 3u);
    // The sink is optional: without one the result is still false.
    EXPECT_FALSE(bad.isValid(nullptr, 0));
}

TEST(StyleTypes, RealNumbersIgnoreTheLocaleAndReadBack) {
    // Expects the short text; printing 17 significant digits would give 0.10000000000000001.
    EXPECT_EQ(StyleParameter::FormatReal(0.1), L"0.1");
    EXPECT_EQ(StyleParameter::FormatReal(12.5), L"12.5");
    EXPECT_EQ(StyleParameter::FormatReal(-3.0), L"-3");
    double v = 0.0;
    EXPECT_TRUE(StyleParameter::ParseReal(L"2.25", v));
    // 2.25 is exact in binary, so an exact comparison is fine.
    EXPECT_EQ(v, 2.25);
    // The whole text has to be a number. A parser that stopped at the comma would accept this as
    // 2.
    EXPECT_FALSE(StyleParameter::ParseReal(L"2,25", v));
    EXPECT_FALSE(StyleParameter::ParseReal(L"", v));
    EXPECT_FALSE(StyleParameter::ParseReal(L"nan", v));
}

// The three splitters over the same references. DecodeStyle and DecodeStyleRefID belong to
// the catalogue manager; their cases are in CatalogueManagerTest.
struct SplitCase {
    const wchar_t* ref;
    const wchar_t* catalogId;
    const wchar_t* styleId;
};

// Only the first colon separates, so a:b:c gives a and b:c, and a semicolon stays in the style
// part. Without a colon the whole text becomes the catalogue id and the style id is empty.
TEST(StyleReference, SplitIdAtTheFirstColon) {
    const SplitCase cases[] = {
        {L"a:b", L"a", L"b"}, {L"a:b;x", L"a", L"b;x"}, {L"a:b:c", L"a", L"b:c"},
        {L":b", L"", L"b"},   {L"a:", L"a", L""},       {L"a", L"a", L""},
        {L"", L"", L""},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.ref);
        const auto parts = CatalogueCollection::SplitID(c.ref);
        EXPECT_EQ(parts.first, c.catalogId);
        EXPECT_EQ(parts.second, c.styleId);
    }
}

TEST(StyleReference, ResolversFindOnlyTheirOwnKind) {
    CatalogueCollection collection;
    // The collection takes over the catalogue returned by MakeRoads; the test does not delete it.
    collection.streetCatalogs.push_back(MakeRoads(L"Deutschland"));
    const StreetStyle* s = collection.resolveStreetStyleID(L"Deutschland:Autobahn");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, L"Autobahn name");
    EXPECT_EQ(collection.resolveStreetStyleID(L"Deutschland:Nothing"), nullptr);
    // A bare catalogue id splits into Deutschland and an empty style id, which matches no style.
    EXPECT_EQ(collection.resolveStreetStyleID(L"Deutschland"), nullptr);
    // The same reference that resolved as a street gives null here, because the catalogue was
    // added to the street list only.
    EXPECT_EQ(collection.resolveRailwayStyleID(L"Deutschland:Autobahn"), nullptr);
    EXPECT_EQ(collection.resolveStreetStyleID(L""), nullptr);
}

} // namespace
