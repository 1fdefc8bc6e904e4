// The draw tool in an offscreen document view over a new model whose terrain is a flat plane:
// sketches placed by clicks become a markup and features of the definition's class, which are
// selected, announced, reported and generated; clicks that add nothing; labels against GEOS
// and the application's length unit; panning at the view's edges.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QSignalSpy>

#include <geos_c.h>
#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "OrvViewSupport.h"
#include "RecordingDocument.h"
#include "ToolEvents.h"
#include "ViewScene.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svcoreapi/Data/TellyLogger.h"
#include "svcoreapi/Data/UsageDataStore.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svdata/Markup.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Tools/DrawTools/DrawTool.h"
#include "svframework/Tools/DrawTools/DrawToolSettings.h"
#include "svframework/Tools/DrawTools/Gizmos/PolylineGizmo.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Tools/ToolManager.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace draw_tool_test {

using V3f = orv::Vec<3, float>;
using V3d = orv::Vec<3, double>;
using fwtest::Click;
using fwtest::Env;
using Ids = std::set<std::pair<std::int16_t, std::int64_t>>;

// A new model with the shipped definitions in its styles folder, shown by a 160 x 120
// document view looking obliquely at a ground plane at height 0, with the draw tool of one
// definition as its tool.
struct Sketching {
    // The definitions must be in the resource folder before the model is created, because
    // settings() later reads them from the model's own files. They are copied if the folder is not
    // there yet, so a further Sketching in the same environment does not fail on existing files.
    Sketching() {
        const std::string styles = Env().dir().sub("resources/styles/draw_tools");
        if (!std::filesystem::exists(styles))
            std::filesystem::copy(std::string(SV_TOWNWEAVE_RESOURCES) + "/styles/draw_tools",
                                  styles);
        path = setup.newModel("Sketch");
        // The document reports each generation request into the vector passed here, one map of
        // class to region for each request.
        document = fwtest::OpenRecordingDocument(path, &generated);
        db = document->GetSelectionSet()->getDatabase();
    }
    ~Sketching() {
        // The view is taken out of the document while both still exist. The flag is set after
        // AddView succeeds, so a show() that failed early does not remove a view that was not
        // added.
        if (shown)
            document->RemoveView(&view);
        // The tiles object may be missing when no view was shown. Otherwise the terrain function
        // installed by show() or by a test is taken out again.
        if (fwscene::LastTiles())
            fwscene::LastTiles()->ray = nullptr;
    }

    std::shared_ptr<orv::DrawToolSettings> settings(const char* file) {
        return std::make_shared<orv::DrawToolSettings>(
            document->City(),
            QString::fromStdString(Env().dir().sub("m/Sketch.files/styles/draw_tools/") + file)
                .toStdWString());
    }
    void show(const char* definition) { show(settings(definition)); }
    // ASSERT leaves this function but not the test that called it, so tests carry on after a
    // failure here. The tool is set as the start tool before the view joins the document, and the
    // camera is placed once the view has its graphics context.
    void show(const std::shared_ptr<orv::DrawToolSettings>& definition) {
        tool = std::make_unique<orv::DrawTool>(definition);
        view.startTool = tool.get();
        view.resize(160, 120);
        // Asking for the window id makes Qt create the native window, although the widget is not
        // shown on a screen.
        view.winId();
        ASSERT_TRUE(document->AddView(&view));
        shown = true;
        // With the timer stopped the camera does not move by itself between two steps of a test.
        // PansAtTheViewsEdgesOnlyWithPoints calls animate() by hand instead.
        view.stopAnimateTimer();
        ASSERT_EQ(view.GetToolManager()->CurrentTool(), tool.get());
        gc = view.GetGC();
        ASSERT_NE(gc, nullptr);
        // Stands in for the terrain by cutting the ray with the plane of height 0. A ray from (0,
        // -60, 80) with direction (0, 0.6, -0.8) gives t = 80 / 0.8 = 100 and hits (0, 0, 0). Rays
        // that run level or upwards hit nothing, which also avoids a division by zero.
        fwscene::LastTiles()->ray = [](Vesk::vec3<float>& hit, const orv::Ray<3, float>& r) {
            if (r.direction[2] >= 0)
                return false;
            const float t = -r.origin[2] / r.direction[2];
            hit = Vesk::vec3<float>(r.origin[0] + t * r.direction[0],
                                    r.origin[1] + t * r.direction[1], 0.0f);
            return true;
        };
        gc->Camera()->SetViewPoint(
            orv::ViewPoint<float>(V3f(0, -60, 80), V3f(0, 0, 0), V3f(0, 0, 1)));
        gc->Render();
        // Comes after the camera is set and a frame rendered, so what the tool takes from the view
        // belongs to this camera and size.
        tool->InitializeViewParams();
    }
    // The pixel of a point of the ground plane, in scene coordinates.
    QPoint at(double x, double y) {
        V3f screen;
        gc->SceneToScreen(V3f(float(x), float(y), 0.0f), screen);
        // Rounding to whole pixels means that the terrain under the result lies near (x, y) but
        // not exactly there. Tests that need exact coordinates therefore ask ground() for the same
        // pixel.
        return QPoint(int(std::lround(screen[0])), int(std::lround(screen[1])));
    }
    // The terrain point the tool takes for a pixel.
    V3d ground(QPoint p) {
        V3d out;
        // Uses the tool's own hit test, so the result is the very point a click on that pixel
        // would place. It is in model coordinates, which differ from those of at() by the scene
        // origin.
        EXPECT_TRUE(tool->HitTestTerrain(float(p.x()), float(p.y()), out));
        return out;
    }
    void move(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // No button is held, so this is a hover that updates preview and labels, not a drag that
        // navigates.
        QMouseEvent e = fwtest::Move(p, Qt::NoButton, m);
        EXPECT_TRUE(tool->OnMousePosition(&e));
    }
    void doubleClick(QPoint p) {
        QMouseEvent press = fwtest::Press(p, Qt::LeftButton);
        // Qt delivers a double click as press, release, double click and release. This sends the
        // first three, and release() sends the last, so a test can look at the state in between.
        tool->OnMouseButtonDown(&press);
        QMouseEvent release = fwtest::Release(p, Qt::LeftButton);
        tool->OnMouseButtonUp(&release);
        QMouseEvent twice = fwtest::DoubleClick(p, Qt::LeftButton);
        EXPECT_TRUE(tool->OnMouseButtonDoubleClick(&twice));
    }
    void release(QPoint p) {
        QMouseEvent e = fwtest::Release(p, Qt::LeftButton);
        // The tool is expected to report this release as not handled, even when it is the one that
        // finishes the action.
        EXPECT_FALSE(tool->OnMouseButtonUp(&e));
    }
    int points() const { return tool->Sketch()->point_count(); }
    // Each call runs a new query on the database, so the count reflects what has been stored up to
    // now.
    std::int64_t count(const wchar_t* cls) { return orv::CityObject(db, cls).queryCount(); }
    Ids selected() {
        std::vector<orv::api::SelectionSet::ClassFeatureID> all;
        orv::EnumerateIntoPushBackContainer<orv::api::SelectionSet::ClassFeatureID,
                                            std::vector<orv::api::SelectionSet::ClassFeatureID>>
            sink(&all);
        document->GetSelectionSet()->queryClassFeatureIDs(sink, -1, -1);
        // The pairs of class and feature id go into a set, so comparisons do not depend on the
        // order in which the selection lists them.
        return Ids(all.begin(), all.end());
    }

    fwscene::TilesScope scope;
    orv_view_support::ViewFixture setup;
    QString path;
    // Declared before the document, which holds a pointer to it, so it is destroyed after the
    // document.
    std::vector<fwtest::RegionMap> generated;
    std::unique_ptr<orv::OrvDocument> document;
    std::shared_ptr<orv::Database> db;
    std::unique_ptr<orv::DrawTool> tool;
    // Declared after the tool and the document and therefore destroyed before them, so the tool
    // pointer in the view does not outlive the tool.
    orv_view_support::TestView view;
    bool shown = false;
    orv::VeskGraphicsContext* gc = nullptr;
};

std::string UsageLog() {
    // A log that does not exist yet gives an empty string, so a missing report shows as a failed
    // search in the caller.
    std::ifstream in(Env().dir().sub("usage") + "/usage-data.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DrawTool, ARoadSketchBecomesAMarkupAndARoad) {
    fwtest::RunIsolated([] {
        Sketching s;
        // The prompt is replaced before the logger can ask, so the test does not wait for a
        // dialog. Usage data must be active before the sketch, or the search in the log below
        // would find nothing.
        orv::UsageDataStore::SetConsentPrompt([](void*) { return true; });
        orv::TellyLogger::Initialize(L"Stratavo", nullptr, L"", L"", L"", 1033, 1, 0, 0);
        // The user agrees (the application's start-up may have kept an earlier answer).
        orv::TellyLogger::ShowDialog(nullptr);
        ASSERT_TRUE(orv::UsageDataStore::IsActive());
        s.show("orv_road_tool.xml");
        orv::DrawTool& tool = *s.tool;
        EXPECT_EQ(tool.objectName(), "DrawTool");
        // The spies are set up before the first click, so they count every signal of the whole
        // sketch.
        QSignalSpy finished(&tool, &orv::Tool::actionFinished);
        QSignalSpy changed(s.document.get(), &orv::OrvDocument::FeaturesChanged);

        const QPoint a = s.at(-10, 0), b = s.at(10, 5), c = s.at(15, 20);
        const V3d pa = s.ground(a), pb = s.ground(b);
        // The tool works in model coordinates, so the scene origin is subtracted before comparing
        // with the -10 given to at(). The tolerance of one unit covers the rounding to a pixel.
        EXPECT_NEAR(pa[0] - s.gc->SceneOrigin()[0], -10, 1.0);
        Click(tool, a);
        Click(tool, b);
        ASSERT_EQ(s.points(), 2);
        EXPECT_EQ(tool.Sketch()->geom_type(), FdoGeometryType_LineString);
        EXPECT_TRUE(tool.Sketch()->Is3D()) << "roads keep heights";
        s.move(c);
        ASSERT_NE(tool.PreviewGizmo(), nullptr);
        EXPECT_GT(tool.PreviewGizmo()->NodeCount(), 0u);
        ASSERT_NE(tool.SegmentLabel(), nullptr);
        ASSERT_NE(tool.TotalLabel(), nullptr);

        // The double click falls on the pixel of the last click, so it closes the sketch without
        // adding a point. The feature therefore runs from the first point to the second, and the
        // hover position does not become part of it.
        s.doubleClick(b);
        EXPECT_EQ(finished.count(), 0) << "the release after the double click ends the tool";
        EXPECT_EQ(tool.TotalLabel(), nullptr);
        EXPECT_EQ(tool.PreviewGizmo(), nullptr);
        EXPECT_EQ(s.points(), 0);
        s.release(b);
        EXPECT_EQ(finished.count(), 1);

        // One markup and one road made from it.
        ASSERT_EQ(s.count(L"Markups"), 1);
        ASSERT_EQ(s.count(L"Roads"), 1);
        orv::Markup markup(s.db);
        ASSERT_TRUE(markup.querySequential() && markup.readNext());
        const std::int64_t markupId = markup.getID();
        const std::wstring ext = markup.getExternalID();
        EXPECT_EQ(markup.getAssetType(), L"Roads");
        markup.endQuery();
        orv::CityObject road(s.db, L"Roads");
        ASSERT_TRUE(road.querySequential() && road.readNext());
        const std::int64_t roadId = road.getID();
        // The shared external id links the road to the markup it was made from, although the two
        // have ids of their own in different classes.
        EXPECT_EQ(road.getExternalID(), ext);
        EXPECT_EQ(road.getDataSourceID(), L"-1");
        road.endQuery();
        EXPECT_NE(markupId, 0);

        // Selected, announced, reported and generated where it lies.
        const short roads = s.db->GetClassID(L"Roads"), markups = s.db->GetClassID(L"Markups");
        // The road alone is selected. The markup it came from is stored but not part of the
        // selection.
        EXPECT_EQ(s.selected(), (Ids{{roads, roadId}}));
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toInt(), roads);
        ASSERT_EQ(s.generated.size(), 1u);
        // One request covers both classes, each with its own region, so the markup and the road
        // are generated together.
        const fwtest::RegionMap& regions = s.generated[0];
        ASSERT_EQ(regions.count(roads), 1u);
        ASSERT_EQ(regions.count(markups), 1u);
        const orv::BBox<2, double> box = regions.at(markups);
        // The region of the markup is the bounding box of the two clicked terrain points. The
        // small tolerance is possible because pa and pb came from the tool's own hit test.
        EXPECT_NEAR(box.minimum()[0], std::min(pa[0], pb[0]), 1e-6);
        EXPECT_NEAR(box.maximum()[1], std::max(pa[1], pb[1]), 1e-6);
        EXPECT_EQ(regions.at(roads).minimum()[0], box.minimum()[0]);
        const std::string usage = UsageLog();
        EXPECT_NE(usage.find("QTK.DrawToolUsed"), std::string::npos) << usage;
        EXPECT_NE(usage.find("QTK.AssetType=Roads"), std::string::npos) << usage;
        EXPECT_NE(usage.find("QTK.Operation=Create"), std::string::npos) << usage;
        // The logger is process-wide and is shut down once the usage log has been read.
        orv::TellyLogger::UnInitialize();
    });
}

TEST(DrawTool, ClicksThatAddNothingAndLonePoints) {
    fwtest::RunIsolated([] {
        Sketching s;
        s.show("orv_road_tool.xml");
        orv::DrawTool& tool = *s.tool;
        QSignalSpy finished(&tool, &orv::Tool::actionFinished);
        QSignalSpy canceled(&tool, &orv::Tool::actionCanceled);
        const QPoint a = s.at(-10, 0), b = s.at(10, 5);

        // Drags navigate and right clicks do nothing to the sketch.
        fwtest::Gesture(tool, a, Qt::LeftButton, {QPoint(20, 0), QPoint(30, 5)});
        fwtest::Gesture(tool, a, Qt::RightButton);
        EXPECT_EQ(s.points(), 0);

        // One point twice is one point; a road double click on it completes nothing.
        Click(tool, a);
        Click(tool, a);
        EXPECT_EQ(s.points(), 1);
        // The sketch still has one point, which cannot form a line, so no markup is stored, the
        // tool does not finish and the point remains for the user to go on from.
        s.doubleClick(a);
        s.release(a);
        EXPECT_EQ(s.points(), 1);
        EXPECT_EQ(s.count(L"Markups"), 0);
        EXPECT_EQ(finished.count(), 0);

        // Escape drops the sketch and cancels the tool.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        EXPECT_TRUE(tool.OnKeyDown(&escape));
        EXPECT_EQ(s.points(), 0);
        EXPECT_EQ(canceled.count(), 1);
        (void)b;
    });
}

TEST(DrawTool, AForestDoubleClickOnOnePointMakesAPointFeatureAndTheToolStays) {
    fwtest::RunIsolated([] {
        Sketching s;
        s.show("orv_forest_tool.xml");
        orv::DrawTool& tool = *s.tool;
        QSignalSpy finished(&tool, &orv::Tool::actionFinished);
        EXPECT_FALSE(tool.Sketch()->Is3D()) << "forests are planar";
        const QPoint a = s.at(5, 5);
        Click(tool, a);
        // Every click hits the same pixel, so the sketch keeps one point. A road refuses that, but
        // a forest turns it into a feature with a point geometry, checked below from the stored
        // bytes.
        s.doubleClick(a);
        s.release(a);
        // Finishing a forest clears the sketch and leaves the tool active, in contrast to the
        // road, where the last release ends the tool.
        EXPECT_EQ(finished.count(), 0);
        EXPECT_EQ(s.points(), 0);
        ASSERT_EQ(s.count(L"Forests"), 1);
        orv::CityObject tree(s.db, L"Forests");
        ASSERT_TRUE(tree.querySequential() && tree.readNext());
        orv::GeometryBuffer g;
        const std::vector<unsigned char> fgf = tree.getGeometry();
        ASSERT_TRUE(g.LoadFromAgf(fgf.data(), unsigned(fgf.size())));
        tree.endQuery();
        EXPECT_EQ(g.geom_type(), FdoGeometryType_Point);
        EXPECT_EQ(g.point_count(), 1);
        // The next click starts the next sketch.
        Click(tool, a);
        EXPECT_EQ(s.points(), 1);
    });
}

// The area of a closed ring by GEOS.
double GeosArea(const orv::GeometryBuffer& ring) {
    // The ring must repeat its first point at the end, as GEOS requires of a linear ring. Two
    // dimensions are used, so heights do not count towards the area.
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(ring.point_count()), 2);
    for (int i = 0; i < ring.point_count(); ++i) {
        GEOSCoordSeq_setX_r(h, seq, unsigned(i), ring.GetPoint(i)[0]);
        GEOSCoordSeq_setY_r(h, seq, unsigned(i), ring.GetPoint(i)[1]);
    }
    // The ring takes ownership of the sequence and the polygon that of the ring, so destroying the
    // polygon releases all three. Freeing them separately would release them twice.
    GEOSGeometry* shell = GEOSGeom_createLinearRing_r(h, seq);
    GEOSGeometry* polygon = GEOSGeom_createPolygon_r(h, shell, nullptr, 0);
    double area = -1.0;
    GEOSArea_r(h, polygon, &area);
    GEOSGeom_destroy_r(h, polygon);
    GEOS_finish_r(h);
    return area;
}

TEST(DrawTool, LabelsFollowTheSketchAndTheLengthUnit) {
    fwtest::RunIsolated([] {
        Sketching s;
        s.show("orv_forest_tool.xml");
        orv::DrawTool& tool = *s.tool;
        const QPoint a = s.at(-15, -5), b = s.at(15, -5), c = s.at(10, 20);

        // The segment label from the first point, the area label from the second.
        Click(tool, a);
        s.move(b);
        // With one placed point and the cursor there is a segment but no area yet. A second placed
        // point gives a triangle with the cursor, and the area label appears.
        ASSERT_NE(tool.SegmentLabel(), nullptr);
        EXPECT_EQ(tool.TotalLabel(), nullptr);
        Click(tool, b);
        s.move(c);
        ASSERT_NE(tool.TotalLabel(), nullptr);

        // The preview ring: the two points, the cursor's, closed; smoothed as the definition
        // says, its area by GEOS.
        orv::GeometryBuffer ring(8, FdoDimensionality_XY, true);
        for (const V3d& p : {tool.Sketch()->GetPoint(0), tool.Sketch()->GetPoint(1), s.ground(c),
                             tool.Sketch()->GetPoint(0)})
            ring.AddPoint(ring.point_count() == 0, p);
        orv::GeometryBuffer smooth(16, FdoDimensionality_Z, false);
        orv::GeometryBuffer::SmoothPolygon(&smooth, &ring,
                                           tool.Settings()->lineStyle()->smoothParam, 3.0);
        // Makes sure that the definition does ask for smoothing, otherwise the comparison would
        // cover a plain triangle.
        EXPECT_GT(tool.Settings()->lineStyle()->smoothParam, 0.0);
        const double area = GeosArea(smooth);
        // Guards against an empty or failed result, since GeosArea returns -1 when the area cannot
        // be computed. The unsmoothed triangle has a base of 30 and a height of 25, so about 375.
        EXPECT_GT(area, 300.0);
        EXPECT_EQ(QString::fromStdWString(tool.TotalLabel()->Text()),
                  QString("Area: %1 sq.m").arg(area, 0, 'f', 2));

        // The segment from the last point to the cursor, in feet after a change of unit.
        const V3d last = tool.Sketch()->GetPoint(1), cursor = s.ground(c);
        const double metres = std::hypot(cursor[0] - last[0], cursor[1] - last[1]);
        EXPECT_EQ(QString::fromStdWString(tool.SegmentLabel()->Text()),
                  QString("Segment: %1 m").arg(metres, 0, 'f', 2));
        // The label text changes with the next move, so one is sent after the switch. The segment
        // of about 25.50 m then reads about 83.65 ft, since a foot is 0.3048 m.
        orv::OrvApplication::Instance()->SetLengthUnit(orv::Feet);
        s.move(c);
        EXPECT_EQ(QString::fromStdWString(tool.SegmentLabel()->Text()),
                  QString("Segment: %1 ft").arg(metres / 0.3048, 0, 'f', 2));
        // The unit belongs to the application and not to the tool, so it is set back after use.
        orv::OrvApplication::Instance()->SetLengthUnit(orv::Meters);

        // No terrain under the cursor: the labels go.
        fwscene::LastTiles()->ray = [](Vesk::vec3<float>&, const orv::Ray<3, float>&) {
            return false;
        };
        // The cursor is where it was, so the missing terrain is the only difference from the
        // previous move. Labels are removed rather than left with old values.
        s.move(c);
        EXPECT_EQ(tool.SegmentLabel(), nullptr);
        EXPECT_EQ(tool.TotalLabel(), nullptr);
    });
}

TEST(DrawTool, PansAtTheViewsEdgesOnlyWithPoints) {
    fwtest::RunIsolated([] {
        Sketching s;
        s.show("orv_road_tool.xml");
        orv::DrawTool& tool = *s.tool;
        auto eye = [&] { return s.gc->Camera()->GetViewPoint()->eye; };
        // One step of the tool with the cursor at p: how far the eye went.
        auto step = [&](QPoint p) {
            s.move(p);
            // The view parameters are renewed before each step, because an earlier pan may have
            // moved the camera. The eye is read around animate() alone, so the move itself does
            // not count.
            tool.InitializeViewParams();
            const V3f before = eye();
            tool.animate(0.02);
            const V3f after = eye();
            return std::hypot(after[0] - before[0], after[1] - before[1], after[2] - before[2]);
        };
        // The same position pans once a point exists, as the first case below shows, so the sketch
        // makes the difference and not the place.
        EXPECT_LT(step(QPoint(10, 60)), 1e-2) << "no points";
        Click(tool, s.at(0, 0));
        ASSERT_EQ(s.points(), 1);
        struct Case {
            QPoint at;
            bool pans;
        };
        // The view is 160 wide and 120 high, and a quarter of each side is 40 and 30. Column 40
        // still pans and 41 does not, row 30 still pans, and the centre (80, 60) stays put.
        // Positions are pixels, so the pans of earlier cases do not shift them.
        const Case cases[] = {{QPoint(10, 60), true},  {QPoint(40, 60), true},
                              {QPoint(41, 60), false}, {QPoint(150, 60), true},
                              {QPoint(80, 30), true},  {QPoint(80, 100), true},
                              {QPoint(80, 60), false}};
        for (const Case& c : cases) {
            const double moved = step(c.at);
            if (c.pans)
                EXPECT_GT(moved, 1e-2) << c.at.x() << "," << c.at.y();
            else
                EXPECT_LT(moved, 1e-2) << c.at.x() << "," << c.at.y();
        }
    });
}

// A definition of a class the model lacks: the markup is stored and selected, nothing else.
TEST(DrawTool, AnUnknownClassKeepsTheMarkupOnly) {
    fwtest::RunIsolated([] {
        Sketching s;
        // Only the asset type is set and no file is read, so the definition names a class that the
        // model cannot resolve.
        orv::MarkupStyle style;
        style.assetType = L"Skyways";
        s.show(std::make_shared<orv::DrawToolSettings>(style, L"", FdoGeometryType_LineString, 0,
                                                       0.0));
        orv::DrawTool& tool = *s.tool;
        QSignalSpy changed(s.document.get(), &orv::OrvDocument::FeaturesChanged);
        orv::CityObject building(s.db, L"Buildings");
        building.setGeometry(orv::FgfWriter::Rectangle(
            orv::BBox<2, double>(orv::Vec<2, double>(0, 0), orv::Vec<2, double>(1, 1))));
        std::int64_t house = 0;
        ASSERT_TRUE(building.insert(&house));
        // A feature is selected beforehand, so the empty selection at the end can be seen as a
        // replacement and not as the state the test began with.
        s.document->GetSelectionSet()->combineFeature(orv::api::SelectionSet::OperationType::Add,
                                                      s.db->GetClassID(L"Buildings"), house);
        ASSERT_EQ(s.selected().size(), 1u);
        Click(tool, s.at(-10, 0));
        Click(tool, s.at(10, 0));
        // Two points make a valid line, so the markup is stored. Making features from it is where
        // the unknown class matters.
        s.doubleClick(s.at(10, 0));
        ASSERT_EQ(s.count(L"Markups"), 1);
        orv::Markup markup(s.db);
        ASSERT_TRUE(markup.querySequential() && markup.readNext());
        const std::int64_t id = markup.getID();
        markup.endQuery();
        // The selection is replaced by what the markup selector finds for a class the model
        // lacks: nothing.
        EXPECT_NE(id, 0);
        EXPECT_EQ(s.selected(), Ids());
        EXPECT_EQ(changed.count(), 0);
        // No region is requested at all, not even for the stored markup, because no feature was
        // made from it.
        EXPECT_TRUE(s.generated.empty());
        EXPECT_EQ(s.points(), 2) << "the sketch stays";
    });
}

} // namespace draw_tool_test
