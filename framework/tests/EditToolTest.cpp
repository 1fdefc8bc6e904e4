// The edit tool in an offscreen document view over a new model whose terrain is a flat plane:
// which gizmos a selection gets, transforms written to the rows, the bounding-box gizmo's
// drags, cancels and screen size, and the feature edit gizmo's vertex edits through markups.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "Fdo/FdoPtr.h"
#include "FrameworkTestApp.h"
#include "OrvViewSupport.h"
#include "RecordingDocument.h"
#include "ToolEvents.h"
#include "ViewScene.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svcoreapi/Data/TellyLogger.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svdata/City.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svframework/OrvDocument.h"
#include "svframework/Tools/DrawTools/DrawToolSettings.h"
#include "svframework/Tools/DrawTools/EditTool.h"
#include "svframework/Tools/DrawTools/Gizmos/BBoxGizmo.h"
#include "svframework/Tools/DrawTools/Gizmos/FeatureEditGizmo.h"
#include "svframework/Tools/DrawTools/Gizmos/Grips.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Tools/ToolManager.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "townweave/MarkupFeaturizer.h"

namespace edit_tool_test {

using V3f = orv::Vec<3, float>;
using V3d = orv::Vec<3, double>;
using fwtest::Env;
using orv::ObjectInfo;
using Op = orv::api::SelectionSet::OperationType;
using Blob = std::vector<unsigned char>;

// Decodes a stored geometry into its points in stored order. A polygon's closing point counts too,
// so a rectangle yields five points and index 2 is the corner opposite index 0. A blob that fails
// to load is reported as a failed expectation, and the test goes on with whatever the buffer
// holds.
std::vector<V3d> Points(const Blob& fgf, bool* is3d = nullptr) {
    orv::GeometryBuffer g;
    EXPECT_TRUE(g.LoadFromAgf(fgf.data(), unsigned(fgf.size())));
    if (is3d)
        *is3d = g.Is3D();
    std::vector<V3d> out;
    for (int i = 0; i < g.point_count(); ++i)
        out.push_back(g.GetPoint(i));
    return out;
}

// Reads the usage log whole. If the log does not exist the stream fails quietly and the result is
// an empty string, so the caller's searches fail instead of this function.
std::string UsageLog() {
    std::ifstream in(Env().dir().sub("usage") + "/usage-data.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds the framework's own mouse event for calls made straight to a gizmo, past the tool. The
// keyboard modifiers travel in the reserved field, and the left button is both the one that
// changed and the one held.
orv::MouseEvent Mouse(QPoint p, int modifiers = 0) {
    orv::MouseEvent e;
    e.x = float(p.x());
    e.y = float(p.y());
    e.button = e.buttons = Qt::LeftButton;
    e.reserved = modifiers;
    return e;
}

// A new model with the shipped road and building definitions, shown by a 160 x 120 document
// view looking obliquely at a ground plane at height 0 (drawn as a quad of no feature, so that
// the ID buffer has something under the terrain) with the edit tool as its tool. Live edits of
// features span their footprints from height 0 to 10.
struct Editing {
    Editing() {
        const std::string styles = Env().dir().sub("resources/styles/draw_tools");
        // Copied only when absent, because copying onto files that already exist would throw.
        if (!std::filesystem::exists(styles))
            std::filesystem::copy(std::string(SV_TOWNWEAVE_RESOURCES) + "/styles/draw_tools",
                                  styles);
        path = setup.newModel("Edit");
        document = fwtest::OpenRecordingDocument(path, &generated);
        db = document->GetSelectionSet()->getDatabase();
        for (const char* file : {"orv_road_tool.xml", "orv_building_tool.xml"}) {
            auto definition = std::make_shared<orv::DrawToolSettings>(
                document->City(),
                QString::fromStdString(Env().dir().sub("m/Edit.files/styles/draw_tools/") + file)
                    .toStdWString());
            // Keyed by the definition's class type, not by the class id of the model's table. The
            // tool gets the address of this map.
            definitions[definition->classType()] = definition;
        }
        buildings = db->GetClassID(L"Buildings");
        roads = db->GetClassID(L"Roads");
        markups = db->GetClassID(L"Markups");
        tool = std::make_unique<orv::EditTool>(&definitions);
        // The tool has to be set before AddView, so that the view finds it when it is shown.
        // Asking for winId makes Qt create the native window although the view is never put on
        // screen.
        view.startTool = tool.get();
        view.resize(160, 120);
        view.winId();
        EXPECT_TRUE(document->AddView(&view));
        shown = true;
        // With the timer stopped, gizmos are sized and finished ones dropped when step() is
        // called, not at some moment between two checks.
        view.stopAnimateTimer();
        gc = view.GetGC();
        // Stands in for the terrain hit test by meeting the ray with the plane z = 0, where
        // origin.z + t * direction.z = 0. From (0, -60, 80) along (0, 0.6, -0.8), t is 100 and the
        // hit is (0, 0, 0). A level or rising ray is a miss, which also keeps the division away
        // from zero.
        fwscene::LastTiles()->ray = [](Vesk::vec3<float>& hit, const orv::Ray<3, float>& r) {
            if (r.direction[2] >= 0)
                return false;
            const float t = -r.origin[2] / r.direction[2];
            hit = Vesk::vec3<float>(r.origin[0] + t * r.direction[0],
                                    r.origin[1] + t * r.direction[1], 0.0f);
            return true;
        };
        ground = fwscene::AddSolids(*gc, {{ObjectInfo(101, 1), -80, -80, 0, 80, 80, 0}}, 1);
        origin = gc->SceneOrigin();
        // Stands in for the box of the tiles' live edit, computed from the rows as stored at the
        // time of the call. It captures this, so the destructor has to take it away again.
        fwscene::LastTiles()->editBox = [this](const std::vector<ObjectInfo>& objects,
                                               Vesk::Objects::SBox3& box) {
            for (const ObjectInfo& o : objects) {
                orv::CityObject row(db, o.classID());
                // An object whose class or row cannot be read adds nothing to the box; if that
                // holds for the whole list, the box stays empty and the result is false.
                if (!row.isValid() || !row.queryAndRead(o.featureID()))
                    continue;
                for (const V3d& p : Points(row.getGeometry())) {
                    // The origin is subtracted in double precision and the small difference is
                    // narrowed to float; narrowing the large model coordinates first would lose
                    // digits.
                    box.Add(
                        Vesk::vec3<float>(float(p[0] - origin[0]), float(p[1] - origin[1]), 0.0f));
                    box.Add(
                        Vesk::vec3<float>(float(p[0] - origin[0]), float(p[1] - origin[1]), 10.0f));
                }
            }
            return !box.IsEmpty();
        };
        look(V3f(0, -60, 80));
    }
    // The document was given the view's address, and the view is declared after the document and
    // so destroyed before it; it has to be removed here. The hooks are cleared because one of them
    // points into this object.
    ~Editing() {
        if (shown)
            document->RemoveView(&view);
        if (fwscene::LastTiles()) {
            fwscene::LastTiles()->ray = nullptr;
            fwscene::LastTiles()->editBox = nullptr;
        }
    }
    // Moves the eye while still looking at the scene's centre with z up. The frame is drawn before
    // the tool takes its view parameters, so that the tool, the ID buffer and the camera agree
    // when a test goes on to look for pixels.
    void look(const V3f& eye) {
        gc->Camera()->SetViewPoint(orv::ViewPoint<float>(eye, V3f(0, 0, 0), V3f(0, 0, 1)));
        gc->Render();
        tool->InitializeViewParams();
    }

    // Turns scene coordinates into the model coordinates that rows store. The tests state
    // positions as small offsets from the scene origin and compare results against the same
    // origin.
    V3d tile(double x, double y, double z = 0.0) const {
        return V3d(origin[0] + x, origin[1] + y, origin[2] + z);
    }
    // Projects a scene point and rounds to the nearest pixel. The ray through that pixel can
    // therefore miss the point slightly, which matters where a test needs the exact spot pressed.
    QPoint at(const V3f& scene) {
        V3f screen;
        gc->SceneToScreen(scene, screen);
        return QPoint(int(std::lround(screen[0])), int(std::lround(screen[1])));
    }
    // The inverse of tile() followed by at(): the origin is subtracted in double precision before
    // the result becomes float.
    QPoint atTile(const V3d& p) {
        return at(V3f(float(p[0] - origin[0]), float(p[1] - origin[1]), float(p[2] - origin[2])));
    }
    // Inserts a row and returns its new id. An empty blob leaves the geometry unset, which is how
    // a test gets a feature that cannot be edited, and the two text columns are written only when
    // given.
    std::int64_t add(const wchar_t* cls, const Blob& fgf, const wchar_t* source = nullptr,
                     const wchar_t* externalId = nullptr) {
        orv::CityObject row(db, cls);
        row.clearValues();
        if (!fgf.empty())
            row.setGeometry(fgf);
        if (source)
            row.setDataSourceID(source);
        if (externalId)
            row.setExternalID(externalId);
        std::int64_t id = 0;
        EXPECT_TRUE(row.insert(&id));
        return id;
    }
    // Corners are given as scene offsets, the lower one first. The footprint is planar and carries
    // no heights, which the transform test relies on when it checks that a move gives it some.
    Blob rectangle(double x0, double y0, double x1, double y1) const {
        const V3d a = tile(x0, y0), b = tile(x1, y1);
        return orv::FgfWriter::Rectangle(
            orv::BBox<2, double>(orv::Vec<2, double>(a[0], a[1]), orv::Vec<2, double>(b[0], b[1])));
    }
    Blob line(std::initializer_list<V3d> points) const {
        return orv::FgfWriter::LineString(std::vector<V3d>(points), true);
    }
    // Reads the row again from the database, so the result is what was stored and not what a gizmo
    // holds in the middle of a drag.
    Blob geometry(short classId, std::int64_t id) {
        orv::CityObject row(db, classId);
        EXPECT_TRUE(row.queryAndRead(id)) << classId << " " << id;
        return row.getGeometry();
    }
    // Clears first and then adds the objects one by one, so the tool can see the selection grow
    // step by step. An empty list just clears.
    void select(std::initializer_list<ObjectInfo> objects) {
        document->GetSelectionSet()->clear(-1);
        for (const ObjectInfo& o : objects)
            document->GetSelectionSet()->combineFeature(Op::Add, o.classID(), o.featureID());
    }
    // The gizmos not yet marked done.
    std::vector<orv::AGizmo*> live() {
        std::vector<orv::AGizmo*> out;
        for (orv::AGizmo* g : tool->Gizmos())
            if (!g->IsDone())
                out.push_back(g);
        return out;
    }
    // Returns the first live gizmo of the type, or null. The pointer is borrowed from the tool:
    // after a step that drops a finished gizmo it has to be looked up again.
    template <class G> G* find() {
        for (orv::AGizmo* g : live())
            if (auto* found = dynamic_cast<G*>(g))
                return found;
        return nullptr;
    }
    // One animation step (done gizmos go, the others are sized) and a frame.
    void step() {
        tool->animate(0.0);
        gc->Render();
    }
    // A pixel showing an identity the predicate accepts, found by halving the view.
    std::optional<QPoint> pixel(const std::function<bool(const ObjectInfo&)>& accept) {
        // Held in a std::function so that the lambda can call itself. Both corners belong to the
        // region, so lo == hi means one pixel and not an empty region.
        std::function<std::optional<QPoint>(QPoint, QPoint)> search =
            [&](QPoint lo, QPoint hi) -> std::optional<QPoint> {
            std::vector<orv::TileSetSelection> found;
            gc->getIDsInRegion(orv::Vec<2, int>(lo.x(), lo.y()), orv::Vec<2, int>(hi.x(), hi.y()),
                               found, false);
            bool any = false;
            for (const orv::TileSetSelection& s : found)
                for (const ObjectInfo& o : s.objects)
                    any = any || accept(o);
            if (!any)
                return std::nullopt;
            // A single pixel is asked for directly and must pass the test itself. If it does not,
            // nullopt sends the search back to the regions still open.
            if (lo == hi) {
                ObjectInfo o;
                if (gc->getIDAtPixel(orv::Vec<2, int>(lo.x(), lo.y()), o, false) && accept(o))
                    return lo;
                return std::nullopt;
            }
            QPoint aHi = hi, bLo = lo;
            // Halves the longer side. The full view splits at x = 79 into 0..79 and 80..159; each
            // half is then taller than wide and splits at y = 59. Since the second half starts one
            // past the first, the halves never overlap and two adjacent pixels become one each, so
            // the recursion ends.
            if (hi.x() - lo.x() >= hi.y() - lo.y()) {
                aHi.setX((lo.x() + hi.x()) / 2);
                bLo.setX(aHi.x() + 1);
            } else {
                aHi.setY((lo.y() + hi.y()) / 2);
                bLo.setY(aHi.y() + 1);
            }
            if (std::optional<QPoint> a = search(lo, aHi))
                return a;
            return search(bLo, hi);
        };
        // The corners are the last pixels of the 160 x 120 view, so they must change along with
        // the size set in the constructor.
        return search(QPoint(0, 0), QPoint(159, 119));
    }
    // Sends a Qt event through the tool, which passes it on to its gizmos. The result is not
    // checked, since some presses are meant to be refused.
    void press(QPoint p, int modifiers = 0) {
        QMouseEvent e = fwtest::Press(p, Qt::LeftButton, Qt::KeyboardModifiers(modifiers));
        tool->OnMouseButtonDown(&e);
    }
    // Expects the tool to take the move as its own, so this is meant for use between a press that
    // started an edit and its release.
    void drag(QPoint p, int modifiers = 0) {
        QMouseEvent e = fwtest::Move(p, Qt::LeftButton, Qt::KeyboardModifiers(modifiers));
        EXPECT_TRUE(tool->OnMousePosition(&e));
    }
    // Expects false even when the release commits an edit: the tool does not report a release as
    // handled. Whether something was written has to be checked in the rows.
    void release(QPoint p, int modifiers = 0) {
        QMouseEvent e = fwtest::Release(p, Qt::LeftButton, Qt::KeyboardModifiers(modifiers));
        EXPECT_FALSE(tool->OnMouseButtonUp(&e));
    }
    // Counts the rows that match the filter, or the whole class when there is none.
    std::int64_t count(const wchar_t* cls, FdoFilter* filter = nullptr) {
        return orv::CityObject(db, cls).queryCount(filter);
    }

    // The order of the members matters, because they are destroyed in reverse. Declared first, the
    // scope is set up before the view makes its tiles and outlasts the other members.
    fwscene::TilesScope scope;
    orv_view_support::ViewFixture setup;
    QString path;
    // One entry for each generation run the document was asked for, mapping a class id to the
    // region changed in that class. Tests compare its size to tell whether an action caused a run.
    std::vector<fwtest::RegionMap> generated;
    std::unique_ptr<orv::OrvDocument> document;
    std::shared_ptr<orv::Database> db;
    // The tool is given the address of this map, so the map has to stay declared before the tool.
    orv::EditTool::Definitions definitions;
    std::unique_ptr<orv::EditTool> tool;
    // Holds a plain pointer to the tool as its start tool, and is therefore declared after it and
    // destroyed before it.
    orv_view_support::TestView view;
    bool shown = false;
    // Borrowed from the view and not to be deleted here.
    orv::VeskGraphicsContext* gc = nullptr;
    Vesk::Objects::AutoPtr<orv::TileGeometryNode> ground;
    // The scene's origin in model coordinates, read once in the constructor. Every conversion
    // between the two systems in this file goes through it.
    V3d origin;
    short buildings = -1, roads = -1, markups = -1;
};

// Selects one kind of object after another and checks which gizmos appear, how a failure is told
// to the user, and how a sketched feature brings its markup along. One model serves the whole
// test, so the number of prompts carries over from part to part.
TEST(EditTool, GizmoSetsFollowTheSelectionAndFailuresWarn) {
    fwtest::RunIsolated([] {
        Editing s;
        svtest::ScopedPrompt prompt;
        orv::EditTool& tool = *s.tool;
        EXPECT_EQ(tool.objectName(), "DrawTool");
        EXPECT_EQ(tool.SrsCity2Tile(), nullptr) << "tiles are in the model's system";
        const short pipes = s.db->GetClassID(L"Pipelines");
        ASSERT_EQ(s.db->GetClassType(pipes), 209);
        const ObjectInfo a(s.buildings, s.add(L"Buildings", s.rectangle(-10, -5, -2, 5)));
        const ObjectInfo b(s.buildings, s.add(L"Buildings", s.rectangle(2, -5, 10, 5)));
        const ObjectInfo pipe(pipes, s.add(L"Pipelines", s.line({s.tile(0, 0), s.tile(5, 5)})));
        // A row without geometry, kept for the failure case below.
        const ObjectInfo bare(s.buildings, s.add(L"Buildings", Blob()));
        const short forests = s.db->GetClassID(L"Forests");
        // Forests is not among the two definitions loaded by Editing, so this feature shows what
        // the tool does for a class it has no definition for.
        const ObjectInfo tree(forests, s.add(L"Forests", s.rectangle(0, 0, 3, 3)));

        // The expected numbers of feature edit gizmos and box gizmos. Editing vertices takes a
        // single feature, and a pipeline gets the box alone even when it is the only one selected.
        struct Case {
            const char* what;
            std::vector<ObjectInfo> selected;
            int edit, box;
        } cases[] = {{"one building", {a}, 1, 1},
                     {"two buildings", {a, b}, 0, 1},
                     {"a pipeline", {pipe}, 0, 1},
                     {"nothing", {}, 0, 0}};
        for (const Case& c : cases) {
            s.document->GetSelectionSet()->clear(-1);
            for (const ObjectInfo& o : c.selected)
                s.document->GetSelectionSet()->combineFeature(Op::Add, o.classID(), o.featureID());
            int edit = 0, box = 0;
            for (orv::AGizmo* g : s.live()) {
                // Each comparison adds 0 or 1, so the sums count the live gizmos by type.
                edit += dynamic_cast<orv::FeatureEditGizmo*>(g) != nullptr;
                box += dynamic_cast<orv::BBoxGizmo*>(g) != nullptr;
            }
            EXPECT_EQ(edit, c.edit) << c.what;
            EXPECT_EQ(box, c.box) << c.what;
            // After the step the tool's whole list must match, which shows that the finished
            // gizmos of the previous case were dropped and not merely marked.
            s.step();
            EXPECT_EQ(tool.Gizmos().size(), std::size_t(c.edit + c.box)) << c.what;
        }

        // A feature without geometry: the warning, no gizmos, and the tool goes on.
        prompt->answerMessage(orv::UiPrompt::Ok);
        // The answer was queued beforehand because the warning comes up while the selection is
        // still changing, inside this call.
        s.select({bare});
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].title, L"Warning");
        EXPECT_EQ(prompt->requests()[0].text, L"Cannot initialize the editing mode");
        EXPECT_EQ(prompt->requests()[0].icon, orv::UiPrompt::Icon::Warning);
        EXPECT_TRUE(s.live().empty());
        s.select({a});
        EXPECT_EQ(s.live().size(), 2u);

        // A kind without a definition: the sketch stands for the feature's own class.
        s.select({tree});
        orv::FeatureEditGizmo* edit = s.find<orv::FeatureEditGizmo>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->Style().assetType, L"Forests");
        EXPECT_EQ(edit->Style().classType, 203);
        // Without a markup the gizmo edits the feature itself and so reports the feature's own id.
        EXPECT_EQ(edit->FeatureID(), tree.featureID());

        // A sketched building: its markup joins the selection once, the gizmo edits the markup.
        orv::Markup markup(s.db);
        markup.clearValues();
        markup.setExternalID(L"sk-1");
        markup.setAssetType(L"Buildings");
        markup.setGeometry(s.rectangle(20, 0, 25, 5));
        std::int64_t markupId = 0;
        ASSERT_TRUE(markup.insert(&markupId));
        const ObjectInfo sketched(s.buildings,
                                  s.add(L"Buildings", s.rectangle(20, 0, 25, 5), L"-1", L"sk-1"));
        // Adding the markup changes the selection again while the tool is reacting to a change.
        // The limit of four would be passed if each such reaction led to another one.
        QSignalSpy changes(s.document.get(), &orv::OrvDocument::SelectionChanged);
        s.select({sketched});
        EXPECT_LE(changes.count(), 4);
        std::vector<orv::api::SelectionSet::ClassFeatureID> all;
        orv::EnumerateIntoPushBackContainer<orv::api::SelectionSet::ClassFeatureID,
                                            std::vector<orv::api::SelectionSet::ClassFeatureID>>
            sink(&all);
        // Passing -1 for both ids asks for the whole selection: the building picked here and the
        // markup the tool added.
        s.document->GetSelectionSet()->queryClassFeatureIDs(sink, -1, -1);
        EXPECT_EQ(all.size(), 2u);
        ASSERT_EQ(s.live().size(), 2u);
        edit = s.find<orv::FeatureEditGizmo>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->EditedObject(), ObjectInfo(s.markups, markupId));
        // The edit gizmo now works on the markup, so it has no feature id; the box gizmo still
        // holds both objects, which lets a move take them along together.
        EXPECT_EQ(edit->FeatureID(), -1);
        EXPECT_EQ(s.find<orv::BBoxGizmo>()->Objects().size(), 2u);
        // Still the one warning from the feature without geometry: a sketched building raises
        // none.
        EXPECT_EQ(prompt->requests().size(), 1u);

        // Escape: refused while suspended; otherwise the tool cancels and the gizmos go.
        QSignalSpy canceled(&tool, &orv::Tool::actionCanceled);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        tool.setSuspended(true);
        EXPECT_FALSE(tool.OnKeyDown(&escape));
        EXPECT_EQ(canceled.count(), 0);
        EXPECT_EQ(s.live().size(), 2u);
        tool.setSuspended(false);
        EXPECT_TRUE(tool.OnKeyDown(&escape));
        EXPECT_EQ(canceled.count(), 1);
        // No step has run since the key, so this shows the gizmos being marked done at once.
        EXPECT_TRUE(s.live().empty());
    });
}

// Calls TransformFeatures directly, without any gizmo, and follows one house through a move, a
// turn and a scale. Each part starts from the row the part before it left behind, so the expected
// numbers build on each other.
TEST(EditTool, TransformFeaturesWritesMovesTurnsAndScales) {
    fwtest::RunIsolated([] {
        Editing s;
        // The consent callback is set before the logger starts and answers yes without asking
        // anyone, so that the entries looked for at the end of the test get written.
        orv::UsageDataStore::SetConsentPrompt([](void*) { return true; });
        orv::TellyLogger::Initialize(L"Stratavo", nullptr, L"", L"", L"", 1033, 1, 0, 0);
        orv::TellyLogger::ShowDialog(nullptr);
        orv::EditTool& tool = *s.tool;
        QSignalSpy one(&tool, &orv::EditTool::FeatureChanged);
        QSignalSpy several(&tool, &orv::EditTool::FeaturesChanged);
        QSignalSpy documentSeveral(s.document.get(), &orv::OrvDocument::FeaturesChanged);
        QSignalSpy documentOne(s.document.get(), &orv::OrvDocument::FeatureChanged);
        const std::int64_t house = s.add(L"Buildings", s.rectangle(0, 0, 10, 4));
        {
            orv::Building row(s.db);
            ASSERT_TRUE(row.queryAndRead(house));
            // These values prepare the scaling step: X is an explicit 0, Y is a real factor, and Z
            // is left unset. The rotation of 30 shows later that turns add to what is there.
            row.setValue(orv::CityFeature::_ModelRotation, 30.0);
            row.setValue(orv::CityFeature::_ModelScaleX, 0.0);
            row.setValue(orv::CityFeature::_ModelScaleY, 2.0);
            row.setRoofHeight(3.0);
            ASSERT_EQ(row.update(house), 1);
        }
        // Reads through a new row each time, so a value left over in an older object cannot pass
        // for a stored one. A null column gives -1, which no check here expects.
        auto read = [&](const wchar_t* column) {
            orv::Building row(s.db);
            EXPECT_TRUE(row.queryAndRead(house));
            return row.isNull(column) ? -1.0 : row.getDoubleValue(column);
        };
        const V3f zero(0, 0, 0), unit(1, 1, 1);
        const ObjectInfo h(s.buildings, house);

        // A move lays the planar footprint on the terrain (height 0 of the scene) and moves it.
        tool.TransformFeatures({h}, V3f(5, -2, 1), zero, zero, unit);
        bool is3d = false;
        std::vector<V3d> p = Points(s.geometry(s.buildings, house), &is3d);
        EXPECT_TRUE(is3d);
        ASSERT_EQ(p.size(), 5u);
        // The terrain height 0 plus the move's 1, on top of the scene origin's own height.
        const double heights[] = {s.origin[2] + 1.0};
        for (const V3d& v : p)
            EXPECT_NEAR(v[2], heights[0], 1e-6);
        EXPECT_NEAR(p[0][0], s.origin[0] + 5, 1e-6);
        EXPECT_NEAR(p[0][1], s.origin[1] - 2, 1e-6);
        // The corner opposite the first one: (10, 4) moved by (5, -2) is (15, 2).
        EXPECT_NEAR(p[2][0], s.origin[0] + 15, 1e-6);
        EXPECT_NEAR(p[2][1], s.origin[1] + 2, 1e-6);
        EXPECT_EQ(read(orv::CityFeature::_ModelRotation), 30.0);
        ASSERT_EQ(one.count(), 1);
        EXPECT_EQ(one.at(0).at(0).toInt(), s.buildings);
        EXPECT_EQ(one.at(0).at(1).toLongLong(), house);
        EXPECT_EQ(documentOne.count(), 1);
        ASSERT_EQ(s.generated.size(), 1u);
        // The region to generate covers the footprint before and after the move. In x, 0..10 and
        // 5..15 give 0..15; in y, 0..4 and -2..2 give -2..4. With the new place alone, the old
        // building would stay in the tiles.
        const orv::BBox<2, double> region = s.generated[0].at(s.buildings);
        EXPECT_NEAR(region.minimum()[0], s.origin[0], 1e-6);
        EXPECT_NEAR(region.maximum()[0], s.origin[0] + 15, 1e-6);
        EXPECT_NEAR(region.minimum()[1], s.origin[1] - 2, 1e-6);
        EXPECT_NEAR(region.maximum()[1], s.origin[1] + 4, 1e-6);

        // A quarter turn about the scene point (10, 0): (x, y) goes to (10 - y, x - 10).
        tool.TransformFeatures({h}, zero, V3f(0, 0, 1.5707963f), V3f(10, 0, 0), unit);
        p = Points(s.geometry(s.buildings, house));
        // The corners after the move are (5, -2), (15, -2), (15, 2) and (5, 2). The first goes to
        // (10 + 2, 5 - 10) = (12, -5). The tolerance is wider than for the move because the angle
        // is a float.
        const double turned[][2] = {{12, -5}, {12, 5}, {8, 5}, {8, -5}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(p[i][0] - s.origin[0], turned[i][0], 1e-4) << i;
            EXPECT_NEAR(p[i][1] - s.origin[1], turned[i][1], 1e-4) << i;
        }
        // The 30 degrees stored at the start plus the quarter turn, with the angle passed in
        // radians and the column kept in degrees.
        EXPECT_NEAR(read(orv::CityFeature::_ModelRotation), 120.0, 1e-4);

        // Scale (1, 1, 2): model scales (0 and none read as 1) and the roof double, the
        // footprint stays.
        const Blob footprint = s.geometry(s.buildings, house);
        tool.TransformFeatures({h}, zero, zero, zero, V3f(1, 1, 2));
        // The height factor 2 reaches all three model scales: X goes from 0, read as 1, to 2; Y
        // from 2 to 4; and the unset Z, read as 1, to 2. The roof goes from 3 to 6.
        EXPECT_EQ(read(orv::CityFeature::_ModelScaleX), 2.0);
        EXPECT_EQ(read(orv::CityFeature::_ModelScaleY), 4.0);
        EXPECT_EQ(read(orv::CityFeature::_ModelScaleZ), 2.0);
        EXPECT_EQ(read(orv::Building::_RoofHeight), 6.0);
        EXPECT_EQ(s.geometry(s.buildings, house), footprint);
        // A zero, negative or unit height factor leaves the row as it was. Taken literally, the
        // first two would flatten or flip the model.
        for (const V3f& none : {V3f(1, 1, 0), V3f(1, 1, -1), unit}) {
            tool.TransformFeatures({h}, zero, zero, zero, none);
            EXPECT_EQ(read(orv::CityFeature::_ModelScaleX), 2.0);
            EXPECT_EQ(read(orv::Building::_RoofHeight), 6.0);
            EXPECT_EQ(s.geometry(s.buildings, house), footprint);
        }
        // The row as another reader of the file sees it once the transform has returned.
        const svtest::ProcessResult stored = svtest::RunProcess(
            {"sqlite3", s.path.toStdString(),
             "SELECT printf('%g|%g|%g|%g|%g', _ModelRotation, _ModelScaleX, _ModelScaleY, "
             "_ModelScaleZ, _RoofHeight) FROM Buildings WHERE _ID = " +
                 std::to_string(house)});
        EXPECT_EQ(stored.out, "120|2|4|2|6\n");

        // Two model features of two classes: one announcement per class, in class id order.
        one.clear();
        const std::int64_t road =
            s.add(L"Roads", s.line({s.tile(-10, -10, 1), s.tile(-5, -10, 1)}));
        // The road is passed first, but the announcements are expected by class id; min and max
        // keep the check independent of which class has the lower one.
        tool.TransformFeatures({ObjectInfo(s.roads, road), h}, V3f(1, 0, 0), zero, zero, unit);
        EXPECT_EQ(one.count(), 0);
        ASSERT_EQ(several.count(), 2);
        EXPECT_EQ(several.at(0).at(0).toInt(), std::min(s.roads, s.buildings));
        EXPECT_EQ(several.at(1).at(0).toInt(), std::max(s.roads, s.buildings));
        // The road was stored at height 1 and moved by 0 in z. Unlike the house's planar
        // footprint, it is not laid on the terrain, or its height would be 0.
        EXPECT_EQ(documentSeveral.count(), 2);
        EXPECT_NEAR(Points(s.geometry(s.roads, road))[0][2], s.origin[2] + 1, 1e-6)
            << "roads keep their heights";

        // Markups alone: written, announced nowhere.
        const std::int64_t sketch = s.add(L"Markups", s.rectangle(0, 0, 1, 1));
        // The counts of both signals are compared with those left by the step before, so nothing
        // may be cleared in between.
        tool.TransformFeatures({ObjectInfo(s.markups, sketch)}, V3f(0, 3, 0), zero, zero, unit);
        EXPECT_EQ(one.count(), 0);
        EXPECT_EQ(several.count(), 2);
        EXPECT_NEAR(Points(s.geometry(s.markups, sketch))[0][1], s.origin[1] + 3, 1e-6);
        const std::size_t runs = s.generated.size();
        // An empty list returns without asking for a generation run.
        tool.TransformFeatures({}, V3f(0, 3, 0), zero, zero, unit);
        EXPECT_EQ(s.generated.size(), runs);

        // Read while the logger is still running, so the entries have to be in the file by the
        // time the transforms return and not only after shutdown.
        const std::string usage = UsageLog();
        EXPECT_NE(usage.find("QTK.DrawToolUsed"), std::string::npos) << usage;
        EXPECT_NE(usage.find("QTK.AssetType=Buildings"), std::string::npos) << usage;
        EXPECT_NE(usage.find("QTK.Operation=Transform"), std::string::npos) << usage;
        orv::TellyLogger::UnInitialize();
    });
}

// Drives the box gizmo with the mouse: which objects get a scaling grip, how the grips follow the
// camera, and how a drag ends by release, by Escape or without having moved. The generation count
// taken after the first drag serves the later parts as proof that nothing more was written.
TEST(EditTool, BoxGizmoDragsCommitCancelsDropAndGripsKeepTheirSize) {
    fwtest::RunIsolated([] {
        Editing s;
        orv::EditTool& tool = *s.tool;
        const std::int64_t house = s.add(L"Buildings", s.rectangle(-5, -5, 5, 5));
        const ObjectInfo h(s.buildings, house);

        // The scaling grip: water and coverages alone have none, buildings one; a road with a
        // plain style none, one shown as a visible model one.
        const std::int64_t water = s.add(L"Water", s.rectangle(20, 20, 25, 25));
        const std::int64_t cover = s.add(L"Coverages", s.rectangle(30, 20, 35, 25));
        const std::int64_t plain = s.add(L"Roads", s.line({s.tile(0, 30), s.tile(5, 30)}));
        const std::int64_t modelled = s.add(L"Roads", s.line({s.tile(0, 40), s.tile(5, 40)}));
        {
            // One row object serves both roads in turn: the second read replaces the first road's
            // values before the model is set and the row updated.
            orv::CityFeature row(s.db, s.roads);
            ASSERT_TRUE(row.queryAndRead(plain));
            row.setValue(orv::CityFeature::_ManualStyle, L"roads:asphalt");
            row.update(plain);
            ASSERT_TRUE(row.queryAndRead(modelled));
            row.setModelUri(L"bridge.fbx");
            row.update(modelled);
        }
        // The building comes last on purpose: it stays selected after the loop, and the rest of
        // the test works on it.
        const struct {
            const char* what;
            ObjectInfo object;
            bool scalable;
        } kinds[] = {{"water", ObjectInfo(s.db->GetClassID(L"Water"), water), false},
                     {"coverage", ObjectInfo(s.db->GetClassID(L"Coverages"), cover), false},
                     {"plain road", ObjectInfo(s.roads, plain), false},
                     {"modelled road", ObjectInfo(s.roads, modelled), true},
                     {"building", h, true}};
        for (const auto& k : kinds) {
            s.select({k.object});
            orv::BBoxGizmo* box = s.find<orv::BBoxGizmo>();
            ASSERT_NE(box, nullptr) << k.what;
            EXPECT_FALSE(box->Box().IsEmpty()) << k.what;
            EXPECT_EQ(box->Scalable(), k.scalable) << k.what;
            EXPECT_EQ(box->ScalingShown(), k.scalable) << k.what;
        }
        // Drops the gizmos of the earlier selections and sizes the current ones before the grips
        // are measured and searched for.
        s.step();
        orv::BBoxGizmo* box = s.find<orv::BBoxGizmo>();
        ASSERT_NE(box, nullptr);
        // These numbers come from the hook in Editing: the stored footprint spans -5..5 and the
        // height 0..10.
        EXPECT_EQ(box->Box().Min().x, -5.0f);
        EXPECT_EQ(box->Box().Max().z, 10.0f);
        ASSERT_EQ(box->RotationGrips().size(), 4u);

        // Closer by half, the grips are half as large in the scene.
        const float far = box->Mover()->Size()[0];
        EXPECT_GT(far, 0.0f);
        s.look(V3f(0, -30, 40));
        box->Update(0, 0, 0);
        const float near = box->Mover()->Size()[0];
        // Distances from the two eye points to the box's centre, which lies at height 5: 80 - 5 =
        // 75 and 40 - 5 = 35. That is about 96.0 and 46.1, a ratio of 0.48 rather than exactly one
        // half, and the grip size has to follow it.
        const double d1 = std::sqrt(60.0 * 60 + 75.0 * 75), d2 = std::sqrt(30.0 * 30 + 35.0 * 35);
        EXPECT_NEAR(near / far, d2 / d1, 0.05);
        EXPECT_EQ(box->RotationGrips()[0]->Size()[0], near);
        // Back to the first camera, so that the pixel searches and drag distances below start from
        // the usual view.
        s.look(V3f(0, -60, 80));
        s.step();

        // A drag on the mover's plane handle moves the features live, the release writes it.
        std::optional<QPoint> handle = s.pixel([&](const ObjectInfo& o) {
            return box->Mover()->hitPart(o, orv::TriadGizmo::PlaneHandlePart) ==
                   orv::TriadGizmo::PlaneHandlePart;
        });
        ASSERT_TRUE(handle);
        s.press(*handle);
        ASSERT_TRUE(box->Editing());
        // The press opens exactly one live edit in the tiles; it has to be closed again on release
        // and on cancel alike, as checked below.
        EXPECT_EQ(fwscene::LastTiles()->openEdits, 1);
        EXPECT_EQ(s.view.cursor().shape(), Qt::ClosedHandCursor);
        s.drag(*handle + QPoint(20, 0));
        // Copied before the release, because the gizmo is finished by it and the delta is needed
        // for the checks on the row.
        const V3f d = box->Mover()->Delta();
        EXPECT_GT(d[0], 1.0f);
        const Vesk::Objects::ADevMatrix moved = box->EditGroup()->WorldMatrix()->Matrix();
        // The translation sits in row 3 of the matrix. It is compared exactly, since the live
        // preview has to use the same delta that is written later.
        EXPECT_EQ(moved[3][0], d[0]);
        EXPECT_EQ(moved[3][1], d[1]);
        s.release(*handle + QPoint(20, 0));
        EXPECT_EQ(fwscene::LastTiles()->openEdits, 0);
        EXPECT_TRUE(box->IsDone());
        std::vector<V3d> p = Points(s.geometry(s.buildings, house));
        EXPECT_NEAR(p[0][0], s.origin[0] - 5 + d[0], 1e-4);
        EXPECT_NEAR(p[0][1], s.origin[1] - 5 + d[1], 1e-4);
        // The plane handle moves in x and y, so the footprint ends up at the terrain's height.
        EXPECT_NEAR(p[0][2], s.origin[2], 1e-4);
        const std::size_t runs = s.generated.size();
        EXPECT_GE(runs, 1u);
        s.step();
        // The step has dropped the finished gizmo, so the old pointer must not be used any more; a
        // new one has taken its place for the same selection.
        box = s.find<orv::BBoxGizmo>();
        ASSERT_NE(box, nullptr);
        EXPECT_NEAR(box->Box().Min().x, -5 + d[0], 1e-3) << "the new box fits the moved house";
        EXPECT_EQ(s.live().size(), 2u);

        // Escape during a drag: the live edit closes and nothing is written.
        const Blob before = s.geometry(s.buildings, house);
        // Searched for again because the handle has moved along with the house. The lambda sees
        // the new gizmo, as it captures the pointer by reference.
        handle = s.pixel([&](const ObjectInfo& o) {
            return box->Mover()->hitPart(o, orv::TriadGizmo::PlaneHandlePart) ==
                   orv::TriadGizmo::PlaneHandlePart;
        });
        ASSERT_TRUE(handle);
        s.press(*handle);
        ASSERT_TRUE(box->Editing());
        s.drag(*handle + QPoint(0, 15));
        fwtest::Key(tool, true, Qt::Key_Escape);
        // The canceled gizmo can still be asked here because no step has run since the key.
        EXPECT_FALSE(box->Editing());
        EXPECT_EQ(fwscene::LastTiles()->openEdits, 0);
        // The button comes up after the cancel, as it would for a user. This late release must not
        // commit the drag that was given up.
        s.release(*handle + QPoint(0, 15));
        EXPECT_EQ(s.geometry(s.buildings, house), before);
        EXPECT_EQ(s.generated.size(), runs);

        // A rotation grip released where it was pressed turns nothing.
        s.select({h});
        s.step();
        box = s.find<orv::BBoxGizmo>();
        ASSERT_NE(box, nullptr);
        // Accepts a pixel of whichever of the four rotation grips is found first.
        std::optional<QPoint> grip = s.pixel([&](const ObjectInfo& o) {
            for (const auto& g : box->RotationGrips())
                if (g->IsHit(o))
                    return true;
            return false;
        });
        ASSERT_TRUE(grip);
        s.press(*grip);
        EXPECT_TRUE(box->Editing());
        s.release(*grip);
        EXPECT_FALSE(box->Editing());
        // A press and release without movement closes the live edit but leaves the gizmo in use,
        // with neither a write nor a generation run.
        EXPECT_FALSE(box->IsDone());
        EXPECT_EQ(s.geometry(s.buildings, house), before);
        EXPECT_EQ(s.generated.size(), runs);
    });
}

// Vertices outside the model's extent get no handle; within it the road's three have one.
void CheckHandlesFollowTheExtent(Editing& s, std::int64_t road, const V3d& v0, const V3d& v2,
                                 orv::FeatureEditGizmo*& edit) {
    orv::City city(s.db);
    ASSERT_TRUE(city.queryAndRead(orv::City::RecordID));
    // The extent begins 1 to the right of the first vertex, at x = -14 against -15, and takes in
    // the other two. Two handles remain, and the first reports vertex 1: a handle keeps the index
    // of its vertex in the geometry, not its place in the list.
    city.setExtent(orv::BBox<2, double>(orv::Vec<2, double>(v0[0] + 1, v0[1] - 50),
                                        orv::Vec<2, double>(v2[0] + 50, v2[1] + 50)));
    ASSERT_EQ(city.update(orv::City::RecordID), 1);
    s.select({ObjectInfo(s.roads, road)});
    edit = s.find<orv::FeatureEditGizmo>();
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->Handles().size(), 2u);
    EXPECT_EQ(edit->Handles()[0]->VertexIndex(), 1);
    city.setExtent(orv::BBox<2, double>(orv::Vec<2, double>(v0[0] - 50, v0[1] - 50),
                                        orv::Vec<2, double>(v2[0] + 50, v2[1] + 50)));
    ASSERT_EQ(city.update(orv::City::RecordID), 1);
    // Selecting the road anew makes a new gizmo, which picks up the wider extent.
    s.select({});
    s.select({ObjectInfo(s.roads, road)});
    edit = s.find<orv::FeatureEditGizmo>();
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->Handles().size(), 3u);
    EXPECT_EQ(edit->FeatureID(), road);
    // An imported road starts without a markup; the first edit changes that.
    EXPECT_EQ(edit->MarkupID(), 0);
    EXPECT_EQ(edit->Style().assetType, L"Roads");
}

// Dragging the middle vertex of the imported road gives it a markup of its own; Alt+click
// inserts a vertex and Shift+click removes it, through that markup.
void CheckEditsThroughAMarkup(Editing& s, orv::FeatureEditGizmo* edit, const V3d& v1) {
    orv::EditTool& tool = *s.tool;
    const orv::ObjectInfo middle = edit->Handles()[1]->HandleID();
    // The handle is found by its own identity, so a pixel of the road or of a neighboring handle
    // is not taken for it.
    std::optional<QPoint> at = s.pixel([&](const ObjectInfo& o) { return o == middle; });
    ASSERT_TRUE(at);
    // Control keeps the vertex where the mouse puts it (no snapping).
    const int ctrl = Qt::ControlModifier;
    s.press(*at, ctrl);
    s.drag(*at + QPoint(12, 0), ctrl);
    // A middle vertex has a segment on either side, so both labels are there during the drag.
    ASSERT_NE(edit->BeforeLabel(), nullptr);
    ASSERT_NE(edit->AfterLabel(), nullptr);
    EXPECT_TRUE(QString::fromStdWString(edit->AfterLabel()->Text()).startsWith("Segment: "));
    // Taken before the release, to compare what the user last saw with what is stored.
    const V3d dragged = edit->Geometry()->GetPoint(1);
    EXPECT_GT(dragged[0], v1[0] + 1.0);
    s.release(*at + QPoint(12, 0), ctrl);
    EXPECT_EQ(edit->AfterLabel(), nullptr);
    ASSERT_EQ(s.count(L"Markups"), 1);
    orv::Markup markup(s.db);
    ASSERT_TRUE(markup.querySequential() && markup.readNext());
    // The id and external id are copied while the reader stands on the row; the query is then
    // closed before the database is used further.
    const std::int64_t markupId = markup.getID();
    const std::wstring ext = markup.getExternalID();
    markup.endQuery();
    EXPECT_EQ(edit->EditedObject(), ObjectInfo(s.markups, markupId));
    // The gizmo has switched from the imported road to the new markup without the selection being
    // made again.
    EXPECT_EQ(edit->FeatureID(), -1);
    std::int64_t madeRoad = 0;
    std::vector<V3d> stored = Points(s.geometry(s.markups, markupId));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_NEAR(stored[1][0], dragged[0], 1e-9);
    {
        // The filter finds roads by the markup's external id. The pointer takes over the
        // reference, and the block releases it before the next edit.
        FdoPtr<FdoFilter> linked(orv::CityObject::CreateFilterByExternalID(ext));
        EXPECT_EQ(s.count(L"Roads", linked), 1);
        orv::CityObject made(s.db, L"Roads");
        ASSERT_TRUE(made.querySequential(linked) && made.readNext());
        EXPECT_EQ(made.getDataSourceID(), L"-1");
        // Remembered so that the check after the next edit can tell a newly made road from this
        // one.
        madeRoad = made.getID();
        made.endQuery();
    }
    ASSERT_FALSE(s.generated.empty());
    EXPECT_EQ(s.generated.back().count(s.roads), 1u);
    EXPECT_EQ(s.generated.back().count(s.markups), 1u);

    // Alt+click beside the second segment inserts its foot point, then commits.
    const V3d a = edit->Geometry()->GetPoint(1), b = edit->Geometry()->GetPoint(2);
    // One unit off the segment's middle in x and y, so that the inserted vertex differs from the
    // point clicked and the projection onto the segment shows.
    const QPoint beside = s.atTile(V3d((a[0] + b[0]) / 2 + 1, (a[1] + b[1]) / 2 + 1, a[2]));
    V3d pressed;
    // The pixel was rounded, so the terrain point under it is looked up again; the expected foot
    // point is computed from the place the tool really sees.
    ASSERT_TRUE(tool.HitTestTerrain(float(beside.x()), float(beside.y()), pressed));
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    // The share of the way from a to b at which the pressed point projects, 0 at a and 1 at b. For
    // a = (5, 5), b = (15, -5) and a press at (11, 1), t = (60 + 40) / 200 = 0.5 and the foot is
    // (10, 0).
    const double t = ((pressed[0] - a[0]) * dx + (pressed[1] - a[1]) * dy) / (dx * dx + dy * dy);
    s.press(beside, Qt::AltModifier);
    // The vertex is inserted on the press, at index 2 between the segment's ends, and the former
    // last vertex moves to index 3. The row is checked after the release.
    ASSERT_EQ(edit->Geometry()->point_count(), 4);
    EXPECT_NEAR(edit->Geometry()->GetPoint(2)[0], a[0] + t * dx, 1e-6);
    EXPECT_NEAR(edit->Geometry()->GetPoint(2)[1], a[1] + t * dy, 1e-6);
    s.release(beside, Qt::AltModifier);
    EXPECT_EQ(Points(s.geometry(s.markups, markupId)).size(), 4u);
    EXPECT_EQ(s.count(L"Markups"), 1) << "edited through its markup from now on";
    {
        // The road is made again from the changed markup.
        FdoPtr<FdoFilter> linked(orv::CityObject::CreateFilterByExternalID(ext));
        orv::CityObject made(s.db, L"Roads");
        ASSERT_TRUE(made.querySequential(linked) && made.readNext());
        // The id differs from the road made by the drag, and no second row follows, so the old
        // road was replaced rather than joined by another.
        EXPECT_NE(made.getID(), madeRoad);
        EXPECT_FALSE(made.readNext());
        made.endQuery();
    }

    // Shift+click near the inserted vertex removes it again.
    const QPoint inserted = s.atTile(edit->Geometry()->GetPoint(2));
    s.press(inserted, Qt::ShiftModifier);
    EXPECT_EQ(edit->Geometry()->point_count(), 3);
    s.release(inserted, Qt::ShiftModifier);
    EXPECT_EQ(Points(s.geometry(s.markups, markupId)).size(), 3u);
}

// A two-vertex line keeps both; its first vertex labels only the segment after it.
void CheckATwoVertexLine(Editing& s, svtest::ScopedPrompt& prompt) {
    const std::int64_t lane =
        s.add(L"Roads", s.line({s.tile(-10, -15), s.tile(10, -15)}), L"{import}", L"imp-8");
    s.select({ObjectInfo(s.roads, lane)});
    s.step();
    orv::FeatureEditGizmo* edit = s.find<orv::FeatureEditGizmo>();
    ASSERT_NE(edit, nullptr);
    // Queued before the press, since the refusal is shown from within it.
    prompt->answerMessage(orv::UiPrompt::Ok);
    const QPoint first = s.atTile(s.tile(-10, -15));
    s.press(first, Qt::ShiftModifier);
    ASSERT_EQ(prompt->requests().size(), 1u);
    EXPECT_EQ(prompt->requests()[0].text, L"Cannot remove vertex from the given geometry");
    EXPECT_EQ(edit->Geometry()->point_count(), 2);
    s.release(first, Qt::ShiftModifier);
    const orv::ObjectInfo start = edit->Handles()[0]->HandleID();
    std::optional<QPoint> at = s.pixel([&](const ObjectInfo& o) { return o == start; });
    ASSERT_TRUE(at);
    const int ctrl = Qt::ControlModifier;
    s.press(*at, ctrl);
    s.drag(*at + QPoint(0, 10), ctrl);
    // The first vertex has no segment before it, so that label must be missing while the other is
    // present.
    EXPECT_EQ(edit->BeforeLabel(), nullptr);
    ASSERT_NE(edit->AfterLabel(), nullptr);
    s.release(*at + QPoint(0, 10), ctrl);
}

// A polygon gives up its fourth vertex but keeps its third.
void CheckAPolygonKeepsThreeCorners(Editing& s, svtest::ScopedPrompt& prompt) {
    const std::int64_t yard = s.add(L"Buildings", s.rectangle(-6, 8, 6, 18), L"{import}", L"imp-9");
    s.select({ObjectInfo(s.buildings, yard)});
    s.step();
    orv::FeatureEditGizmo* edit = s.find<orv::FeatureEditGizmo>();
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->Geometry()->point_count(), 5) << "four corners and the closing point";
    // Index 2 is a corner away from both ends of the ring, so the closing point is not involved in
    // the removal.
    const QPoint corner = s.atTile(edit->Geometry()->GetPoint(2));
    s.press(corner, Qt::ShiftModifier);
    EXPECT_EQ(edit->Geometry()->point_count(), 4);
    s.release(corner, Qt::ShiftModifier);
    prompt->answerMessage(orv::UiPrompt::Ok);
    const QPoint next = s.atTile(edit->Geometry()->GetPoint(1));
    s.press(next, Qt::ShiftModifier);
    // Four points are three corners and the closing one, the least a polygon can have, so the
    // count stays the same and the refusal is shown.
    EXPECT_EQ(edit->Geometry()->point_count(), 4);
    ASSERT_EQ(prompt->requests().size(), 2u);
    EXPECT_EQ(prompt->requests()[1].text, L"Cannot remove vertex from the given geometry");
    s.release(next, Qt::ShiftModifier);
}

// Runs the helpers above on one model with one scripted prompt. Their order is part of the test,
// because the number of markups and of prompts is counted from the start.
TEST(EditTool, VertexEditsGoThroughMarkupsAndRespectTheirLimits) {
    fwtest::RunIsolated([] {
        Editing s;
        svtest::ScopedPrompt prompt;
        // A road of two segments that rises to its middle vertex and falls again. Its data source
        // differs from the -1 of sketched features, so it begins as a feature without a markup.
        const V3d v0 = s.tile(-15, -5), v1 = s.tile(0, 5), v2 = s.tile(15, -5);
        const std::int64_t road = s.add(L"Roads", s.line({v0, v1, v2}), L"{import}", L"imp-7");
        orv::FeatureEditGizmo* edit = nullptr;
        ASSERT_NO_FATAL_FAILURE(CheckHandlesFollowTheExtent(s, road, v0, v2, edit));
        s.step();

        // A plain click on the terrain is left to the tool's selection.
        const QPoint onGround = s.at(V3f(0, -25, 0));
        // Given to the gizmo directly, so that its own answer is seen and the tool's selection
        // does not act on the click.
        EXPECT_FALSE(edit->OnMouseButtonDown(Mouse(onGround)));

        ASSERT_NO_FATAL_FAILURE(CheckEditsThroughAMarkup(s, edit, v1));
        EXPECT_TRUE(prompt->requests().empty());
        ASSERT_NO_FATAL_FAILURE(CheckATwoVertexLine(s, prompt));
        // Nothing after this call depends on it, so a fatal failure inside needs no check here.
        CheckAPolygonKeepsThreeCorners(s, prompt);
    });
}

} // namespace edit_tool_test
