#include "ThemeModel.h"

#include "svcoreapi/Data/SelectionSet.h"
#include "svcoreapi/Theming/HighlightingManager.h"
#include "svcoreapi/Theming/ThemingItem.h"
#include "svcoreapi/Theming/Themings.h"

#include <gtest/gtest.h>

#include <sstream>

namespace highlighting_manager_test {

using namespace apitest;
using orv::Color4B;
using orv::HighlightColors;
using orv::ObjectInfo;
using orv::api::FeatureSet;
using orv::api::HighlightingManager;
using orv::api::SelectionSet;

namespace {

const Color4B kNone(0, 0, 0, 0);

// Records what the manager asks the graphics context to recolour.
class RecordingContext : public orv::IHighlightingContext {
public:
    void updateHighlighting(std::int64_t layerId) override {
        calls.push_back("layer " + std::to_string(layerId));
    }
    void updateHighlighting(const HighlightColors& colors) override {
        std::ostringstream text;
        text << "map";
        for (const auto& [object, color] : colors)
            text << " " << object.classID() << ":" << object.featureID() << "=" << int(color.r())
                 << "," << int(color.g()) << "," << int(color.b()) << "," << int(color.a());
        calls.push_back(text.str());
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    std::vector<std::string> calls;
};

class HighlightingManagerTest : public ::testing::Test {
protected:
    void SetUp() override { orv::ThemingFactory::Instance().GetCache()->clear(); }
    const std::shared_ptr<orv::Database>& db() { return ThemeModel::Get().db(); }
    std::int16_t cls(const wchar_t* name) { return db()->GetClassID(name); }
    RecordingContext context;
};

} // namespace

TEST(CombineColorsTest, OverOperatorWithClampedChannels) {
    struct Case {
        Color4B base, top, result;
    } cases[] = {
        {Color4B(10, 20, 30, 255), Color4B(0, 0, 255, 255), Color4B(0, 0, 255, 255)},
        {kNone, Color4B(40, 50, 60, 127), Color4B(40, 50, 60, 127)},
        {kNone, Color4B(255, 0, 0, 127), Color4B(255, 0, 0, 127)},
        // The default selection colour is not premultiplied: red would reach 355.
        {Color4B(200, 200, 200, 200), Color4B(255, 0, 0, 127), Color4B(255, 100, 100, 227)},
        {Color4B(100, 0, 0, 255), Color4B(0, 0, 100, 128), Color4B(49, 0, 100, 255)},
        {Color4B(0, 0, 0, 0), kNone, kNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HighlightingManager::CombineColors(c.base, c.top), c.result)
            << int(c.base.r()) << " " << int(c.top.r());
}

TEST_F(HighlightingManagerTest, DefaultsRecolourNothing) {
    HighlightingManager manager(&context);
    EXPECT_EQ(manager.getSelectionColor(), Color4B(255, 0, 0, 127));
    EXPECT_TRUE(manager.isEmpty());
    manager.featuresChanged(-1);
    manager.featuresChanged(3);
    EXPECT_TRUE(context.take().empty());
    manager.setDatabase(db());
    manager.featuresChanged(-1);
    EXPECT_EQ(context.take(), (std::vector<std::string>{"layer -1"}));
    // Buildings are in both layers, barriers in the first; roads in none.
    manager.featuresChanged(cls(L"Buildings"));
    EXPECT_EQ(context.take(), (std::vector<std::string>{"layer 1", "layer 2"}));
    manager.featuresChanged(cls(L"Barriers"));
    EXPECT_EQ(context.take(), (std::vector<std::string>{"layer 1"}));
    manager.featuresChanged(cls(L"Roads"));
    EXPECT_TRUE(context.take().empty());
}

TEST_F(HighlightingManagerTest, MouseOverRecoloursOldAndNewInOneCall) {
    HighlightingManager manager(&context, db());
    const ObjectInfo a(7, 1), b(7, 2);
    HighlightColors empty;
    LogCapture log;
    EXPECT_FALSE(manager.getColors(empty));
    EXPECT_TRUE(
        log.contains("WARN don't call HighlightingManager::getColors() with an empty color map"));
    manager.setMouseOver(a, Color4B(0, 0, 100, 100));
    manager.setMouseOver(a, Color4B(0, 0, 100, 100));
    EXPECT_EQ(context.take(), (std::vector<std::string>{"map 7:1=0,0,100,100"}));
    EXPECT_FALSE(manager.isEmpty());
    manager.setMouseOver(b, Color4B(0, 0, 100, 100));
    EXPECT_EQ(context.take(), (std::vector<std::string>{"map 7:1=0,0,0,0 7:2=0,0,100,100"}));
    manager.clearMouseOver();
    EXPECT_EQ(context.take(), (std::vector<std::string>{"map 7:2=0,0,0,0"}));
    EXPECT_TRUE(manager.isEmpty());
}

TEST_F(HighlightingManagerTest, MxColoursAndLayers) {
    HighlightingManager manager(&context, db());
    const std::int16_t buildings = cls(L"Buildings");
    const std::string b = std::to_string(buildings);
    manager.addMxHighlighting(buildings, Color4B(0, 100, 0, 100));
    manager.addMxHighlighting(buildings, Color4B(0, 100, 0, 100));
    EXPECT_EQ(context.take(), (std::vector<std::string>{"layer 1", "layer 2"}));
    manager.addMxHighlighting(buildings, {2}, Color4B(0, 0, 50, 50));
    EXPECT_EQ(context.take().size(), 2u);
    // The object's own colour wins over its class's; a part of a feature is not the feature.
    ObjectInfo part(buildings, 2);
    part.setBuildingPart(static_cast<ObjectInfo::BuildingPart>(1), 3);
    HighlightColors colors{{ObjectInfo(buildings, 1), kNone},
                           {ObjectInfo(buildings, 2), kNone},
                           {part, kNone},
                           {ObjectInfo(cls(L"Roads"), 2), kNone}};
    EXPECT_TRUE(manager.getColors(colors));
    EXPECT_EQ(colors[ObjectInfo(buildings, 1)], Color4B(0, 100, 0, 100));
    EXPECT_EQ(colors[ObjectInfo(buildings, 2)], Color4B(0, 0, 50, 50));
    EXPECT_EQ(colors[part], Color4B(0, 100, 0, 100));
    EXPECT_EQ(colors[ObjectInfo(cls(L"Roads"), 2)], kNone);

    manager.removeMxHighlighting(buildings, {});
    EXPECT_EQ(context.take(), (std::vector<std::string>{"layer 1", "layer 2"}));
    manager.removeMxHighlighting(cls(L"Roads"));
    EXPECT_TRUE(context.take().empty());
    manager.clearMxHighlighting();
    EXPECT_EQ(context.take(), (std::vector<std::string>{"layer -1"}));
    manager.clearMxHighlighting();
    EXPECT_TRUE(context.take().empty());
    EXPECT_TRUE(manager.isEmpty());
}

TEST_F(HighlightingManagerTest, SelectionOverThemesUnderTheMouse) {
    const std::int16_t buildings = cls(L"Buildings");
    auto selection = std::make_shared<SelectionSet>(db(), nullptr);
    std::vector<std::int64_t> ids;
    {
        orv::DatabaseObject o(db(), L"Buildings");
        o.querySequential(nullptr, nullptr, true);
        while (o.readNext())
            ids.push_back(o.getID());
    }
    selection->combineFeature(FeatureSet::Add, buildings, ids[1]);
    auto themes = std::make_shared<orv::Themings>();
    orv::ThemingConfig c;
    c.name = L"Height";
    c.className = L"Buildings";
    c.propertyName = L"_Height";
    c.bucketCount = 1;
    c.colorTable = {Color4B(0, 0, 100, 255)};
    c.type = orv::Equal;
    c.enabled = true;
    auto theme = orv::ThemingFactory::Instance().Create(db(), c);
    ASSERT_TRUE(theme->refresh());
    themes->addTheme(theme);

    HighlightingManager manager(&context, nullptr, selection, Color4B(0, 50, 0, 50), themes);
    EXPECT_EQ(manager.getDatabase(), db());
    ObjectInfo part(buildings, ids[1]);
    part.setBuildingPart(static_cast<ObjectInfo::BuildingPart>(1), 0);
    HighlightColors colors{{ObjectInfo(buildings, ids[0]), kNone},
                           {ObjectInfo(buildings, ids[1]), kNone},
                           {part, kNone}};
    manager.setMouseOver(ObjectInfo(buildings, ids[1]), Color4B(20, 0, 0, 20));
    context.take();
    EXPECT_TRUE(manager.getColors(colors));
    EXPECT_EQ(colors[ObjectInfo(buildings, ids[0])], Color4B(0, 0, 100, 255));
    // Theme, then selection, then mouse-over; the part takes the feature's theme and
    // selection, not the mouse-over of the whole feature.
    const Color4B selected =
        HighlightingManager::CombineColors(Color4B(0, 0, 100, 255), Color4B(0, 50, 0, 50));
    EXPECT_EQ(colors[part], selected);
    EXPECT_EQ(colors[ObjectInfo(buildings, ids[1])],
              HighlightingManager::CombineColors(selected, Color4B(20, 0, 0, 20)));

    // A selection colour without alpha adds nothing, yet a selection is not empty.
    themes->getThemeById(theme->uniqueID())->setEnabled(false);
    manager.setSelectionColor(Color4B(0, 50, 0, 0));
    manager.setSelectionColor(Color4B(0, 50, 0, 0));
    manager.clearMouseOver();
    EXPECT_EQ(context.take(),
              (std::vector<std::string>{"layer -1", "map " + std::to_string(buildings) + ":" +
                                                        std::to_string(ids[1]) + "=0,0,0,0"}));
    HighlightColors again{{ObjectInfo(buildings, ids[1]), kNone}};
    EXPECT_FALSE(manager.getColors(again));
    EXPECT_FALSE(manager.isEmpty());
    selection->clear(-1);
    EXPECT_TRUE(manager.isEmpty());

    // One feature: the context gets its colour.
    manager.setSelectionColor(Color4B(0, 50, 0, 50));
    context.take();
    selection->combineFeature(FeatureSet::Add, buildings, ids[2]);
    manager.featureChanged(buildings, ids[2]);
    EXPECT_EQ(context.take(), (std::vector<std::string>{"map " + std::to_string(buildings) + ":" +
                                                        std::to_string(ids[2]) + "=0,50,0,50"}));
}

} // namespace highlighting_manager_test
