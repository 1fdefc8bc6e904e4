#pragma once

// A document view over a new model with id-coded boxes drawn from rows of the model, and the
// mouse and key events the navigation tools' tests hand to a tool: shared by the tests of the
// navigation, selection and placement tools.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <QPoint>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "OrvViewSupport.h"
#include "ToolEvents.h"
#include "ViewScene.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/NavToolBase.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Tools/ToolManager.h"
#include "svframework/Utils/CRSHelper.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace navtown {

using orv::ObjectInfo;
using V3f = orv::Vec<3, float>;
using Ids = std::set<std::pair<std::int16_t, std::int64_t>>;
using Op = orv::api::SelectionSet::OperationType;

// The application with an active document and view of the test's choice (feature links are read
// from the active document's model; tools convert coordinates through the active view).
class ActiveApp : public fwtest::TestApp {
public:
    using TestApp::TestApp;
    orv::OrvDocument* active = nullptr;
    orv::OrvDocument* ActiveDocument() const override { return active; }
    orv::OrvDocument* ActiveDocument() override { return active; }
    orv::OrvView* activeView = nullptr;
    orv::OrvView* ActiveDocumentView() const override {
        return activeView ? activeView : TestApp::ActiveDocumentView();
    }
    orv::OrvView* ActiveDocumentView() override {
        return activeView ? activeView : TestApp::ActiveDocumentView();
    }
};

// ---- events ----

using fwtest::Click;
using fwtest::DoubleClick;
using fwtest::Gesture;
using fwtest::Key;
using fwtest::Move;
using fwtest::Press;
using fwtest::Release;

// ---- views ----

inline QPoint OnScreen(orv::VeskGraphicsContext& gc, const V3f& scene) {
    V3f s;
    gc.SceneToScreen(scene, s);
    return QPoint(int(s[0]), int(s[1]));
}

inline Ids Selected(orv::OrvDocument& document) {
    std::vector<orv::api::SelectionSet::ClassFeatureID> all;
    orv::EnumerateIntoPushBackContainer<orv::api::SelectionSet::ClassFeatureID,
                                        std::vector<orv::api::SelectionSet::ClassFeatureID>>
        sink(&all);
    document.GetSelectionSet()->queryClassFeatureIDs(sink, -1, -1);
    return Ids(all.begin(), all.end());
}

// Rows of a class with a footprint each; their ids in order.
inline std::vector<std::int64_t> Insert(const std::shared_ptr<orv::Database>& db,
                                        const wchar_t* cls, int count) {
    std::vector<std::int64_t> ids;
    orv::CityObject rows(db, cls);
    EXPECT_TRUE(rows.isValid());
    for (int i = 0; i < count; ++i) {
        rows.clearValues();
        rows.setGeometry(orv::FgfWriter::Rectangle(
            orv::BBox<2, double>(orv::Vec2d(i, 0), orv::Vec2d(i + 1, 1))));
        std::int64_t id = 0;
        EXPECT_TRUE(rows.insert(&id));
        ids.push_back(id);
    }
    return ids;
}

// The document view over a new model, its navigation tool, and boxes drawn with the identities
// of rows of the model: buildings A and B, a markup M and a ground quad of no selectable class.
struct Town {
    Town() : document(orv_view_support::OpenDocument(setup.path)) {
        db = document->GetSelectionSet()->getDatabase();
        buildings = db->GetClassID(L"Buildings");
        markups = db->GetClassID(L"Markups");
        EXPECT_EQ(db->GetClassType(buildings), 208);
        EXPECT_EQ(db->GetClassType(markups), 104);
        const std::vector<std::int64_t> b = Insert(db, L"Buildings", 7);
        const std::vector<std::int64_t> m = Insert(db, L"Markups", 5);
        A = ObjectInfo(buildings, b[0]);
        B = ObjectInfo(buildings, b[1]);
        generated = ObjectInfo(buildings, b[6]);
        M = ObjectInfo(markups, m[4]);
    }
    void show(orv::OrvView& view, orv::NavToolBase& tool) {
        view.resize(160, 120);
        view.winId();
        ASSERT_TRUE(document->AddView(&view));
        // The tests step the tool themselves.
        view.stopAnimateTimer();
        ASSERT_EQ(view.GetToolManager()->CurrentTool(), &tool);
        gc = view.GetGC();
        ASSERT_NE(gc, nullptr);
        const std::vector<fwscene::Solid> solids = {{ObjectInfo(101, 1), -60, -60, 0, 60, 60, 0},
                                                    {A, -20, -10, 0, -5, 5, 15},
                                                    {B, 5, -5, 0, 20, 10, 25},
                                                    {M, -5, 15, 0, 5, 25, 10}};
        ground = fwscene::AddSolids(*gc, {solids[0]}, 1);
        boxes = fwscene::AddSolids(*gc, {solids[1], solids[2], solids[3]}, 2);
        gc->Camera()->SetViewPoint(
            orv::ViewPoint<float>(V3f(0, -40, 50), V3f(0, 0, 0), V3f(0, 0, 1)));
        gc->Render();
        onA = OnScreen(*gc, V3f(-12.5f, -2.5f, 15));
        onB = OnScreen(*gc, V3f(12.5f, 2.5f, 25));
        onM = OnScreen(*gc, V3f(0, 20, 10));
        onGround = OnScreen(*gc, V3f(0, -22, 0));
    }
    // The view leaves the document before the test's view goes, whatever ended the test.
    struct Shown {
        Town& town;
        orv::OrvView& view;
        ~Shown() { town.document->RemoveView(&view); }
    };
    Ids selected() { return Selected(*document); }
    Ids ids(std::initializer_list<ObjectInfo> objects) {
        Ids all;
        for (const ObjectInfo& o : objects)
            all.insert(o.classFeatureID());
        return all;
    }
    void select(std::initializer_list<ObjectInfo> objects) {
        document->GetSelectionSet()->clear(-1);
        for (const ObjectInfo& o : objects)
            document->GetSelectionSet()->combineFeature(Op::Add, o.classID(), o.featureID());
    }

    fwscene::TilesScope scope;
    orv_view_support::ViewFixture setup;
    std::unique_ptr<orv::OrvDocument> document;
    std::shared_ptr<orv::Database> db;
    short buildings = -1, markups = -1;
    ObjectInfo A, B, M, generated;
    orv::VeskGraphicsContext* gc = nullptr;
    Vesk::Objects::AutoPtr<orv::TileGeometryNode> ground, boxes;
    QPoint onA, onB, onM, onGround;
};

// The terrain is a plane at height 0 unless the pointer is over the sky; the hits are kept.
struct Ground {
    Ground() {
        fwscene::LastTiles()->ray = [this](Vesk::vec3<float>& hit, const orv::Ray<3, float>& r) {
            if (sky || r.direction[2] >= 0)
                return false;
            const float t = -r.origin[2] / r.direction[2];
            hit = Vesk::vec3<float>(r.origin[0] + t * r.direction[0],
                                    r.origin[1] + t * r.direction[1], 0.0f);
            last = V3f(hit[0], hit[1], 0.0f);
            return true;
        };
    }
    ~Ground() { fwscene::LastTiles()->ray = nullptr; }
    bool sky = false;
    V3f last;
};

// The view over the town with the application's active document and view set, and the tool
// pushed while the graphics start.
struct Scene {
    explicit Scene(orv::NavToolBase& tool) : app(FreshApp()) {
        app.active = town.document.get();
        app.activeView = &view;
        view.startTool = &tool;
        town.show(view, tool);
    }
    ~Scene() {
        app.activeView = nullptr;
        app.active = nullptr;
    }
    static ActiveApp& FreshApp() {
        svtest::DestroyWidgetApp();
        return svtest::WidgetApp<ActiveApp>();
    }
    QPoint at(float x, float y) {
        const QPoint p = OnScreen(*town.gc, V3f(x, y, 0));
        EXPECT_TRUE(p.x() > 0 && p.x() < 160 && p.y() > 0 && p.y() < 120) << x << " " << y;
        return p;
    }
    orv::Vec<3, double> db(const V3f& scene) {
        orv::Vec<3, double> out;
        orv::CRSHelper(&view).TransformWorld2DB(scene, out);
        return out;
    }

    ActiveApp& app;
    Town town;
    orv_view_support::TestView view;
    Town::Shown shown{town, view};
};

} // namespace navtown
