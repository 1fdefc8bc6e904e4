// Picking in a document view through the ID buffer (a ground quad and boxes of known
// identities, checked against a ray cast of the test's own), the mouse-over highlight with its
// gizmo case, and the selection set's signals.

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "Vesk/StockEffects.h"
#include "ViewScene.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcoreapi/Theming/HighlightingManager.h"
#include "svframework/IDBufferSelector.h"
#include "svframework/ISelector.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/SelectionSet.h"
#include "svvisual/GraphicsContext/AGizmo.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace picking_test {

using orv::ObjectInfo;
using Vesk::Objects::AutoPtr;
using V2f = orv::Vec<2, float>;
using V2i = orv::Vec<2, int>;
using V3f = orv::Vec<3, float>;

// Counts the recolourings the highlighting asks of the view.
struct Recolours : orv::IHighlightingContext {
    void updateHighlighting(std::int64_t) override { ++calls; }
    void updateHighlighting(const orv::HighlightColors&) override { ++calls; }
    int calls = 0;
};

// A document view with highlighting of its own and no navigation.
class PickView : public orv::OrvView {
public:
    PickView() : highlighting(std::make_shared<orv::api::HighlightingManager>(&recolours)) {}
    std::shared_ptr<orv::api::HighlightingManager> getHighlightingManager() const override {
        return highlighting;
    }
    // The document the view shows, when set (setting one on the view would restart its graphics).
    orv::OrvDocument* Document() const override {
        return document ? document : OrvView::Document();
    }
    orv::OrvDocument* document = nullptr;
    Recolours recolours;
    std::shared_ptr<orv::api::HighlightingManager> highlighting;

protected:
    Orbitra::Renderer* CreateNavigationRenderer() override { return nullptr; }
};

// A square 3D gizmo over the scene, registered by the test.
struct Square : orv::AGizmo3D {
    Square(orv::VeskGraphicsContext* gc, float x0, float y0, float x1, float y1, float z)
        : AGizmo3D(gc, V3f(0.0f), false) {
        using V3 = Vesk::vec3<float>;
        Vesk::Devices::VertexBufferBuilder b(Vesk::Devices::eBitPosition);
        for (const V3& p : {V3(x0, y1, z), V3(x1, y1, z), V3(x0, y0, z), V3(x1, y1, z),
                            V3(x1, y0, z), V3(x0, y0, z)})
            b.AddPosition(p);
        AutoPtr<Vesk::Devices::SimpleMesh> mesh(
            new Vesk::Devices::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
        mesh->ModelBox(mesh->ComputeBox());
        AutoPtr<Vesk::Devices::IRenderEffect> solid =
            gc->Device()->Caches().Effects().AcquireStock(L"Stock_Solid");
        AutoPtr<Vesk::Devices::EffectInstance> instance(solid->NewInstance());
        node = new Vesk::Graphics::GeometryNode;
        node->RenderGeometry(mesh.Get());
        node->EffectInst(instance.Get());
        GetGroupNode()->AddChild(node.Get());
    }
    AutoPtr<Vesk::Graphics::GeometryNode> node;
};

const ObjectInfo kGround(101, 1), kLeft(208, 11), kRight(208, 12), kRoad(205, 7);
const orv::Color4B kHover(10, 200, 30, 255);

// A 64 x 48 view looking obliquely at a ground quad with two buildings and a road block on it.
// The application exists before the fixture's widgets.
class WithApp : public ::testing::Test {
protected:
    WithApp() { fwtest::App(); }
};

class Picking : public WithApp {
protected:
    void SetUp() override {
        fwtest::App();
        view.resize(64, 48);
        ASSERT_TRUE(view.Initialize(SV_BIN_DIR L"", 1.0, true));
        gc = view.GetGC();
        tiles = fwscene::LastTiles();
        ASSERT_TRUE(gc && tiles);
        solids = {{kGround, -30, -30, 0, 30, 30, 0},
                  {kLeft, -20, -10, 0, -5, 5, 15},
                  {kRight, 5, -5, 0, 20, 10, 25},
                  {kRoad, -5, 15, 0, 5, 25, 10}};
        ground = fwscene::AddSolids(*gc, {solids[0]}, 1);
        boxes = fwscene::AddSolids(*gc, {solids[1], solids[2], solids[3]}, 2);
        gc->Camera()->SetViewPoint(
            orv::ViewPoint<float>(V3f(0, -40, 50), V3f(0, 0, 0), V3f(0, 0, 1)));
        gc->Render();
        selector = orv::ISelector::Create(&view, kHover);
        ASSERT_TRUE(selector);
        selector->SetSelectableClassIDs({101, 208});
    }
    void TearDown() override {
        selector.reset();
        view.UnInitialize();
    }

    // The nearest solid under the point of the screen (pixels from the top left), by the test's
    // own cast; null when the ray meets none.
    const fwscene::Solid* under(float x, float y) {
        V3f nearPoint, farPoint;
        gc->ScreenToScenePoint(x, y, 0.0f, nearPoint);
        gc->ScreenToScenePoint(x, y, 1.0f, farPoint);
        const double o[3] = {nearPoint[0], nearPoint[1], nearPoint[2]};
        const double d[3] = {farPoint[0] - o[0], farPoint[1] - o[1], farPoint[2] - o[2]};
        const fwscene::Solid* best = nullptr;
        double bestT = 0;
        for (const fwscene::Solid& s : solids) {
            const double t = fwscene::HitDistance(s, o, d);
            if (t >= 0 && (!best || t < bestT)) {
                best = &s;
                bestT = t;
            }
        }
        return best;
    }
    // The identity under the pixel's centre when the pixel lies clearly inside one object (or
    // clearly on nothing); false on an edge.
    bool expected(int x, int y, ObjectInfo& out) {
        const fwscene::Solid* centre = under(x + 0.5f, y + 0.5f);
        for (float dx : {-0.1f, 0.1f})
            for (float dy : {-0.1f, 0.1f})
                if (under(x + 0.5f + dx, y + 0.5f + dy) != centre)
                    return false;
        out = centre ? centre->id : ObjectInfo();
        return true;
    }
    // A pixel clearly on the object.
    V2i pixelOn(const ObjectInfo& id) {
        for (int y = 2; y < 46; ++y)
            for (int x = 2; x < 62; ++x) {
                ObjectInfo o;
                if (expected(x, y, o) && o == id && expected(x - 1, y, o) && o == id &&
                    expected(x + 1, y, o) && o == id)
                    return V2i(x, y);
            }
        ADD_FAILURE() << "no pixel on " << id.classID() << ":" << id.featureID();
        return V2i(0, 0);
    }
    orv::api::HighlightingManager::ColorMap mouseOver() const {
        return view.highlighting->getMouseOver();
    }
    using Hover = orv::api::HighlightingManager::ColorMap;

    fwscene::TilesScope scope;
    PickView view;
    orv::VeskGraphicsContext* gc = nullptr;
    std::shared_ptr<fwscene::ViewTiles> tiles;
    std::vector<fwscene::Solid> solids;
    AutoPtr<orv::TileGeometryNode> ground, boxes;
    std::unique_ptr<orv::ISelector> selector;
};

// Every sampled pixel away from an edge picks (and hovers) what the test's cast finds there,
// kept only when its class is selectable.
TEST_F(Picking, ClicksAndHoversFindWhatLiesUnderThePixel) {
    auto* idSelector = dynamic_cast<orv::IDBufferSelector*>(selector.get());
    ASSERT_NE(idSelector, nullptr);
    std::map<ObjectInfo, int> seen;
    int checked = 0;
    for (int y = 1; y < 48; y += 4)
        for (int x = 1; x < 64; x += 5) {
            ObjectInfo want;
            if (!expected(x, y, want))
                continue;
            std::set<ObjectInfo> picked;
            selector->SelectInRect(V2f(x + 0.6f, y + 0.3f), V2f(float(x), float(y)), picked);
            std::set<ObjectInfo> wanted;
            if (want.valid() && want.classID() != kRoad.classID())
                wanted.insert(want);
            EXPECT_EQ(picked, wanted) << x << "," << y;

            selector->UpdateMouseOver(V2i(x, y));
            EXPECT_EQ(idSelector->HoveredObject(), want) << x << "," << y;
            EXPECT_EQ(mouseOver(), (wanted.empty() ? Hover() : Hover{{want, kHover}}))
                << x << "," << y;
            ++seen[want];
            ++checked;
        }
    EXPECT_GT(checked, 60);
    for (const ObjectInfo& id : {kGround, kLeft, kRight, kRoad, ObjectInfo()})
        EXPECT_GT(seen[id], 0) << id.classID() << ":" << id.featureID();
}

// Pixels hovered before are hovered again after the buildings moved (unannounced to the tile
// renderer) and after the camera moved: each finds what lies there now.
TEST_F(Picking, HoveringBackAfterTheSceneOrTheCameraMovedFindsWhatIsThereNow) {
    auto* idSelector = dynamic_cast<orv::IDBufferSelector*>(selector.get());
    ASSERT_NE(idSelector, nullptr);
    auto hoverGrid = [&](const char* when) {
        int checked = 0;
        for (int y = 1; y < 48; y += 6)
            for (int x = 1; x < 64; x += 7) {
                ObjectInfo want;
                if (!expected(x, y, want))
                    continue;
                selector->UpdateMouseOver(V2i(x, y));
                EXPECT_EQ(idSelector->HoveredObject(), want) << when << " " << x << "," << y;
                ++checked;
            }
        return checked;
    };
    EXPECT_GT(hoverGrid("at first"), 40);
    boxes->WorldMatrix(
        new Vesk::Objects::SharedMatrix(Vesk::Objects::ADevMatrix::Translation(12, 0, 0)));
    for (std::size_t i = 1; i < solids.size(); ++i) {
        solids[i].x0 += 12;
        solids[i].x1 += 12;
    }
    EXPECT_GT(hoverGrid("after the buildings moved"), 40);
    gc->Camera()->SetViewPoint(orv::ViewPoint<float>(V3f(15, -35, 45), V3f(5, 0, 0), V3f(0, 0, 1)));
    EXPECT_GT(hoverGrid("after the camera moved"), 40);
}

TEST_F(Picking, TheSamePixelDoesNothingUntilTheColourChanges) {
    const V2i onLeft = pixelOn(kLeft);
    EXPECT_TRUE(selector->UpdateMouseOver(onLeft));
    EXPECT_EQ(mouseOver(), (Hover{{kLeft, kHover}}));
    const int picks = tiles->picks, recolours = view.recolours.calls;
    EXPECT_FALSE(selector->UpdateMouseOver(onLeft));
    EXPECT_EQ(tiles->picks, picks);
    EXPECT_EQ(view.recolours.calls, recolours);

    // A new colour is shown at the next update, even on the same pixel.
    const orv::Color4B other(1, 2, 3, 255);
    selector->SetMouseOverColor(other);
    EXPECT_FALSE(selector->UpdateMouseOver(onLeft)) << "still the same object";
    EXPECT_EQ(tiles->picks, picks + 1);
    EXPECT_EQ(mouseOver(), (Hover{{kLeft, other}}));
}

TEST_F(Picking, AnUnselectableClassClearsTheMouseOver) {
    EXPECT_TRUE(selector->UpdateMouseOver(pixelOn(kRight)));
    EXPECT_EQ(mouseOver(), (Hover{{kRight, kHover}}));
    EXPECT_TRUE(selector->UpdateMouseOver(pixelOn(kRoad)));
    EXPECT_TRUE(mouseOver().empty());
    // The same for a class the selector was told about later.
    selector->SetSelectableClassIDs({208});
    EXPECT_TRUE(selector->UpdateMouseOver(pixelOn(kLeft)));
    EXPECT_TRUE(selector->UpdateMouseOver(pixelOn(kGround)));
    EXPECT_TRUE(mouseOver().empty());
}

// From a building onto a gizmo in front of it: the gizmo turns red and the building stays
// highlighted; off the gizmo its red goes.
TEST_F(Picking, AGizmoTurnsRedAndTheFeatureKeepsItsHighlight) {
    const V2i onLeft = pixelOn(kLeft);
    Square square(gc, -14, -4, -10, 0, 18);
    square.Show();
    const ObjectInfo gizmo = gc->RegisterGizmo(square.node.Get());
    ASSERT_EQ(gizmo.classID(), -42);
    gc->Render();
    V3f s;
    gc->SceneToScreen(V3f(-12, -2, 18), s);
    const V2i onGizmo{int(s[0]), int(s[1])};

    EXPECT_TRUE(selector->UpdateMouseOver(onLeft));
    const std::shared_ptr<orv::ObjectInfoManager> ids = tiles->objectInfoManager();
    EXPECT_TRUE(selector->UpdateMouseOver(onGizmo));
    EXPECT_EQ(dynamic_cast<orv::IDBufferSelector&>(*selector).HoveredObject(), gizmo);
    EXPECT_EQ(ids->getGizmoHighlighting(gizmo), orv::Color4B(255, 0, 0, 255));
    EXPECT_EQ(mouseOver(), (Hover{{kLeft, kHover}}));
    // A rectangle pick never keeps a gizmo.
    std::set<ObjectInfo> picked;
    selector->SelectInRect(V2f(float(onGizmo[0]), float(onGizmo[1])),
                           V2f(float(onGizmo[0]), float(onGizmo[1])), picked);
    EXPECT_TRUE(picked.empty());

    EXPECT_TRUE(selector->UpdateMouseOver(pixelOn(kGround)));
    EXPECT_EQ(ids->getGizmoHighlighting(gizmo), orv::Color4B(0, 0, 0, 0));
    EXPECT_EQ(mouseOver(), (Hover{{kGround, kHover}}));
    gc->UnregisterGizmo(square.node.Get());
    square.Hide();
}

// Corners in any order (and fractions of pixels) select the same objects; the output is added
// to, not replaced.
TEST_F(Picking, RectangleCornersInAnyOrderSelectTheSame) {
    const V2i a = pixelOn(kLeft), b = pixelOn(kRight);
    const float x0 = float(std::min(a[0], b[0])), x1 = float(std::max(a[0], b[0])) + 0.7f;
    const float y0 = float(std::min(a[1], b[1])), y1 = float(std::max(a[1], b[1])) + 0.7f;
    std::set<ObjectInfo> first;
    selector->SelectInRect(V2f(x0, y0), V2f(x1, y1), first);
    EXPECT_TRUE(first.count(kLeft) && first.count(kRight));
    EXPECT_FALSE(first.count(kRoad));
    for (const auto& corners :
         {std::make_pair(V2f(x1, y1), V2f(x0, y0)), std::make_pair(V2f(x0, y1), V2f(x1, y0)),
          std::make_pair(V2f(x1, y0), V2f(x0, y1))}) {
        std::set<ObjectInfo> again{ObjectInfo(999, 1)};
        selector->SelectInRect(corners.first, corners.second, again);
        std::set<ObjectInfo> want = first;
        want.insert(ObjectInfo(999, 1));
        EXPECT_EQ(again, want);
    }
    // The whole view: everything selectable that shows.
    std::set<ObjectInfo> all;
    selector->SelectInRect(V2f(63, 47), V2f(0, 0), all);
    EXPECT_EQ(all, (std::set<ObjectInfo>{kGround, kLeft, kRight}));
}

TEST_F(Picking, MouseOverOffClearsAtOnceAndOnWaitsForTheNextPixel) {
    const V2i onLeft = pixelOn(kLeft), onRight = pixelOn(kRight);
    EXPECT_TRUE(selector->IsMouseOverEnabled());
    EXPECT_TRUE(selector->UpdateMouseOver(onLeft));
    selector->DisableMouseOver();
    EXPECT_FALSE(selector->IsMouseOverEnabled());
    EXPECT_TRUE(mouseOver().empty());
    const int picks = tiles->picks;
    EXPECT_FALSE(selector->UpdateMouseOver(onRight));
    EXPECT_EQ(tiles->picks, picks);

    selector->EnableMouseOver();
    EXPECT_TRUE(selector->IsMouseOverEnabled());
    EXPECT_TRUE(mouseOver().empty());
    EXPECT_FALSE(selector->UpdateMouseOver(onLeft)) << "the last pixel of the enabled selector";
    EXPECT_TRUE(mouseOver().empty());
    EXPECT_TRUE(selector->UpdateMouseOver(onRight));
    EXPECT_EQ(mouseOver(), (Hover{{kRight, kHover}}));
}

TEST_F(Picking, PointPicksKeepTheListWhenNothingIsHit) {
    std::vector<V3f> points{V3f(1, 2, 3)};
    EXPECT_FALSE(selector->PickPoints(V2i(32, 24), points));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0][2], 3.0f);
    tiles->ray = [](Vesk::vec3<float>& hit, const orv::Ray<3, float>&) {
        hit = Vesk::vec3<float>(4, 5, 6);
        return true;
    };
    EXPECT_TRUE(selector->PickPoints(V2i(32, 24), points));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0], V3f(4, 5, 6));
}

// A document with a selection of its own and no model.
class SelectionDocument : public orv::OrvDocument {
public:
    std::shared_ptr<orv::SelectionSet> GetSelectionSet() const override { return selection; }
    std::shared_ptr<orv::SelectionSet> selection = std::make_shared<orv::SelectionSet>(nullptr);
};

std::set<ObjectInfo> Selected(const orv::api::SelectionSet& selection) {
    std::vector<orv::api::SelectionSet::ClassFeatureID> pairs;
    orv::EnumerateIntoPushBackContainer<orv::api::SelectionSet::ClassFeatureID,
                                        std::vector<orv::api::SelectionSet::ClassFeatureID>>
        sink(&pairs);
    selection.queryClassFeatureIDs(sink, -1, -1);
    std::set<ObjectInfo> out;
    for (const auto& pair : pairs)
        out.insert(ObjectInfo(pair.first, pair.second));
    return out;
}

// The main window's "select all visible" replaces the selection with what the active view
// shows of the selectable classes; a class made unselectable (locked) is left out.
TEST_F(Picking, SelectAllVisibleReplacesTheSelectionWithWhatTheViewShows) {
    SelectionDocument document;
    view.document = &document;
    orv::OrvMainWindow window;
    ASSERT_TRUE(window.AddDocumentView(&document, &view));
    window.SetActiveDocumentView(&view);
    orv::api::SelectionSet& selection = *document.selection;
    std::vector<std::int16_t> selectable{101, 208};
    orv::FeedFromContainer<std::int16_t, std::vector<std::int16_t>> classes(&selectable);
    selection.setSelectableClassIDs(classes);
    selection.combineFeature(orv::api::SelectionSet::OperationType::Add, 208, 99);

    window.SelectAllVisible();
    EXPECT_EQ(Selected(selection), (std::set<ObjectInfo>{kGround, kLeft, kRight}));

    selection.setSelectableClassID(101, false);
    window.SelectAllVisible();
    EXPECT_EQ(Selected(selection), (std::set<ObjectInfo>{kLeft, kRight}));

    // Without an active view nothing changes.
    window.SetActiveDocumentView(nullptr);
    selection.clear(-1);
    window.SelectAllVisible();
    EXPECT_TRUE(Selected(selection).empty());
    window.RemoveDocumentView(&view, false);
    view.document = nullptr;
}

TEST(PickingBase, TheBaseSelectorDoesNothing) {
    struct Bare : orv::ISelector {
        void SelectInRect(const V2f&, const V2f&, std::set<ObjectInfo>&) override {}
        bool PickPoints(const V2i&, std::vector<V3f>&) override { return false; }
    } bare;
    bare.EnableMouseOver();
    EXPECT_FALSE(bare.IsMouseOverEnabled());
    EXPECT_FALSE(bare.UpdateMouseOver(V2i(1, 1)));
    EXPECT_EQ(orv::ISelector::Create(nullptr, kHover), nullptr);
}

// ---- the selection set ----

std::vector<std::int16_t> Ids(std::initializer_list<std::int16_t> ids) {
    return std::vector<std::int16_t>(ids);
}

void SetSelectable(orv::api::SelectionSet& set, std::vector<std::int16_t> ids) {
    orv::FeedFromContainer<std::int16_t, std::vector<std::int16_t>> feed(&ids);
    set.setSelectableClassIDs(feed);
}

TEST(SelectionSetSignals, ComeInOrderWithTheirClassIds) {
    fwtest::App();
    auto set = std::make_shared<orv::SelectionSet>(nullptr);
    std::vector<std::string> order;
    QObject::connect(set.get(), &orv::SelectionSet::SelectionWillChange,
                     [&](int id) { order.push_back("will " + std::to_string(id)); });
    QObject::connect(set.get(), &orv::SelectionSet::SelectionChanged,
                     [&](int id) { order.push_back("changed " + std::to_string(id)); });
    QObject::connect(set.get(), &orv::SelectionSet::SelectableClassIDsHaveChanged,
                     [&] { order.push_back("selectable"); });
    QSignalSpy will(set.get(), &orv::SelectionSet::SelectionWillChange);
    QSignalSpy changed(set.get(), &orv::SelectionSet::SelectionChanged);
    QSignalSpy selectable(set.get(), &orv::SelectionSet::SelectableClassIDsHaveChanged);

    SetSelectable(*set, Ids({208, 205}));
    set->combineFeature(orv::api::SelectionSet::OperationType::Add, 208, 11);
    // Changes made through the core-API pointer the highlighting holds are announced too.
    const std::shared_ptr<orv::api::SelectionSet> core = set->GetSelectionSet();
    ASSERT_EQ(core.get(), static_cast<orv::api::SelectionSet*>(set.get()));
    core->combineFeature(orv::api::SelectionSet::OperationType::Add, 205, 3);
    core->clear(-1);
    set->combineFeature(orv::api::SelectionSet::OperationType::Add, 208, 12);
    SetSelectable(*set, Ids({205}));

    EXPECT_EQ(order,
              (std::vector<std::string>{"selectable", "will 208", "changed 208", "will 205",
                                        "changed 205", "will -1", "changed -1", "will 208",
                                        "changed 208", "will 208", "changed 208", "selectable"}));
    ASSERT_EQ(will.count(), 5);
    ASSERT_EQ(changed.count(), 5);
    const int ids[] = {208, 205, -1, 208, 208};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(will.at(i).at(0).toInt(), ids[i]) << i;
        EXPECT_EQ(changed.at(i).at(0).toInt(), ids[i]) << i;
    }
    EXPECT_EQ(selectable.count(), 2);
    EXPECT_TRUE(set->queryIsEmpty(-1));
}

// The core part keeps the set alive while the highlighting holds it; a set no shared pointer
// owns hands out none.
TEST(SelectionSetSignals, TheCorePartSharesTheSet) {
    fwtest::App();
    std::weak_ptr<orv::SelectionSet> gone;
    std::shared_ptr<orv::api::SelectionSet> core;
    {
        auto set = std::make_shared<orv::SelectionSet>(nullptr);
        gone = set;
        core = set->GetSelectionSet();
    }
    EXPECT_FALSE(gone.expired());
    core.reset();
    EXPECT_TRUE(gone.expired());
    orv::SelectionSet unowned(nullptr);
    EXPECT_FALSE(unowned.GetSelectionSet());
}

} // namespace picking_test
