// The application object against a real model document with its view: the active model and its
// database, tile-cache generation, snapshots and the thumbnail, reprojections, themes and styles,
// with a main window standing in. Bodies that draw run in a new run of the test program (their
// own settings, application and graphics). Models made from scripts check how their URIs are
// taken.

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QScriptValue>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "ScriptModel.h"
#include "ScriptTestApp.h"
#include "svcore/BBox.h"
#include "svcore/text/Utf8.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svcoreapi/Theming/Themings.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svframework/ProgressDialogEx.h"
#include "svframework/Widgets/ScreenShotDialog.h"
#include "svframework/Widgets/Theming/ThemingModel.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/StoryboardData.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svscript/FdoDatabase.h"
#include "svtest/Cs2cs.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace app_model_view_test {

namespace fs = std::filesystem;

using scripttest::App;
using scripttest::RecordedEngine;
using Box2d = orv::BBox<2, double>;
using Vec2d = orv::Vec<2, double>;

constexpr double kX0 = 500000.0;
constexpr double kY0 = 5400000.0;

// The script's value as text; a thrown error comes back as "threw: " and its message.
QString Eval(RecordedEngine& r, const QString& expression) {
    const QScriptValue v =
        r.Run(QStringLiteral("(function () { try { return String(%1); } catch (e) { return "
                             "'threw: ' + e.message; } })()")
                  .arg(expression));
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
    r.errors.clear();
    return v.toString();
}

std::string Identify(const std::string& path) {
    const svtest::ProcessResult r = svtest::RunProcess({"identify", "-format", "%m %w %h", path});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return r.out;
}

int CountSff(const std::string& folder) {
    int count = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file() && it->path().extension() == ".sff")
            ++count;
    return count;
}

void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A storyboard file of one story whose sequences each hold one shot of half a second that
// looks at the town from another side.
std::string Storyboard(const std::vector<std::string>& names) {
    std::string xml =
        "<?xml version='1.1'?><flythread srscode='UTM84-32N'><storyboard><story name=''>";
    int side = 0;
    for (const std::string& name : names) {
        const double ex = kX0 + 100 + (side % 2 ? 300 : -300);
        const double ey = kY0 + 100 + (side / 2 % 2 ? 300 : -300);
        ++side;
        xml += "<sequence name='" + name + "'><shot name='Shot' type='0' duration='0.5'>" +
               "<camera><eye x='" + std::to_string(ex) + "' y='" + std::to_string(ey) +
               "' z='150'/><center x='" + std::to_string(kX0 + 100) + "' y='" +
               std::to_string(kY0 + 100) + "' z='0'/><up x='0' y='0' z='1'/></camera>" +
               "<leftright angle='0' distance='0'/><updown angle='0' distance='0'/>"
               "<transition type='2' duration='0'/></shot></sequence>";
    }
    return xml + "</story></storyboard></flythread>";
}

QString Q(const std::string& path) {
    return QString::fromStdString(path);
}

// The video stream as ffprobe sees it, frames counted.
std::string Probe(const std::string& path) {
    const svtest::ProcessResult r = svtest::RunProcess(
        {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of", "default=nw=1",
         path});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return r.out;
}

// Two road catalogues and a barrier catalogue in the resources, which new models copy.
void WriteStyles(const std::string& styles) {
    const auto catalogue = [](const std::string& type, const std::string& id,
                              const std::vector<std::string>& styleIds) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog version=\"1\" "
                          "type=\"" +
                          type + "\" id=\"" + id + "\" name=\"" + id + "\">\n";
        for (const std::string& s : styleIds)
            xml += "  <style id=\"" + s + "\" name=\"" + s + "\"/>\n";
        return xml + "</catalog>\n";
    };
    WriteText(styles + "/roads/Main.xml", catalogue("Road", "Main", {"Avenue", "Lane"}));
    WriteText(styles + "/roads/Rural.xml", catalogue("Road", "Rural", {"Track"}));
    WriteText(styles + "/barriers/Fences.xml", catalogue("Barrier", "Fences", {"Garden"}));
    WriteText(styles + "/CatalogCollection.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection version=\"1\">\n"
              "  <catalog type=\"Road\" path=\"roads/Main.xml\"/>\n"
              "  <catalog type=\"Road\" path=\"roads/Rural.xml\"/>\n"
              "  <catalog type=\"Barrier\" path=\"barriers/Fences.xml\"/>\n"
              "</collection>\n");
}

// A main window whose active view shows the document of a small model "Town" in UTM zone 32N
// with four buildings; the script holds that document as "doc". The body runs in a process of
// its own.
class ViewScene {
public:
    ViewScene() {
        scripttest::TestApp& app = App();
        const svtest::TempDir& dir = fwtest::Env().dir();
        fwtest::Env().writeIdentity(fwtest::kIdentity);
        EXPECT_TRUE(app.LoadSettings());
        dir.mkdir("resources/assets");
        WriteStyles(dir.sub("resources/styles"));
        app.SetResourceDataPath(QString::fromStdString(dir.sub("resources")));

        dir.mkdir("m");
        path = dir.sub("m/Town.sqlite");
        files = dir.sub("m/Town.files");
        orv::api::NewCityModelConfig config;
        config.name = L"Town";
        config.coordSys = L"UTM84-32N";
        config.extent = Box2d(Vec2d(kX0, kY0), Vec2d(kX0 + 200, kY0 + 200));
        EXPECT_TRUE(app.NewCityModel(config, QString::fromStdString(path)));
        {
            auto db = std::make_shared<orv::Database>();
            EXPECT_TRUE(db->Open(svtest::WidenUtf8(path)));
            orv::Building building(db);
            for (const Vec2d& c : {Vec2d(kX0 + 50, kY0 + 50), Vec2d(kX0 + 150, kY0 + 50),
                                   Vec2d(kX0 + 50, kY0 + 150), Vec2d(kX0 + 150, kY0 + 150)}) {
                building.clearValues();
                building.setGeometry(orv::FgfWriter::Rectangle(
                    Box2d(Vec2d(c[0] - 10, c[1] - 10), Vec2d(c[0] + 10, c[1] + 10))));
                building.setValue(L"_RoofHeight", 12.0);
                EXPECT_TRUE(building.insert(nullptr));
            }
            db->Close();
        }

        // The document and its view as document management puts them into the main window,
        // without initialising the whole application (that alone took seconds).
        window = new orv::OrvMainWindow;
        app.window = window;
        document = std::make_unique<orv::OrvDocument>();
        document->setDeleteOnClose(false);
        EXPECT_TRUE(document->Open(QString::fromStdString(path), QString()));
        view = new orv::OrvView;
        EXPECT_TRUE(window->AddDocumentView(document.get(), view));
        view->winId();
        EXPECT_TRUE(document->AddView(view));
        window->SetActiveDocumentView(view);
        script = std::make_unique<RecordedEngine>();
        EXPECT_EQ(Eval("(doc = app.ActiveDocument()).Name"), "Town");
        asked = prompt->requests().size();
    }
    ~ViewScene() {
        script.reset();
        window->SetActiveDocumentView(nullptr);
        window->RemoveDocumentView(view, false);
        document.reset(); // deletes its view
        App().window = nullptr;
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        delete window;
    }

    QString Eval(const QString& expression) {
        return app_model_view_test::Eval(*script, expression);
    }

    svtest::ScopedPrompt prompt;
    std::string path;
    std::string files;
    orv::OrvMainWindow* window = nullptr;
    std::unique_ptr<orv::OrvDocument> document;
    orv::OrvView* view = nullptr;
    std::size_t asked = 0; // the questions of the set-up
    std::unique_ptr<RecordedEngine> script;
};

// ---- the steps of the one scene ----------------------------------------------------------------

// The script returns from GenerateTileCache once the whole cache is written, the progress window
// titled "Generating model" up meanwhile; a second run writes the same tiles again.
void GeneratesTheTileCache(ViewScene& s) {
    QStringList titles;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&titles] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<orv::ProgressDialogEx*>(w))
                if (progress->isVisible() && !titles.contains(progress->progressTitle()))
                    titles << progress->progressTitle();
    });
    watch.start(5);
    EXPECT_EQ(s.Eval("app.GenerateTileCache()"), "undefined");
    const int written = CountSff(s.files + "/TileCache");
    EXPECT_GT(written, 0);
    EXPECT_EQ(s.Eval("app.GenerateTileCache(true, false)"), "undefined");
    watch.stop();
    EXPECT_EQ(CountSff(s.files + "/TileCache"), written);
    EXPECT_EQ(titles, QStringList{"Generating model"});
}

void SnapshotsTheActiveView(ViewScene& s) {
    // A snapshot of the size asked for, showing what the active view shows.
    const std::string shot = fwtest::Env().dir().sub("shot.png");
    EXPECT_EQ(
        s.Eval(
            QStringLiteral("app.CreateSnapshot('%1', 40, 30)").arg(QString::fromStdString(shot))),
        "undefined");
    EXPECT_EQ(Identify(shot), "PNG 40 30");
    const std::string direct = fwtest::Env().dir().sub("direct.png");
    orv::ScreenShotDialog::SaveScreenShotNoUI(s.view, 40, 30, QString::fromStdString(direct), true);
    EXPECT_EQ(QImage(QString::fromStdString(shot)), QImage(QString::fromStdString(direct)));
}

// The camera turns about what it looks at to the heading and pitch asked for; values
// that are not numbers are refused and leave it.
void TurnsTheCamera(ViewScene& s) {
    const auto vp = [&] { return *s.view->GetGC()->Camera()->GetViewPoint(); };
    const orv::ViewPoint<float> before = vp();
    auto direction = [](const orv::ViewPoint<float>& v) {
        orv::Vec<3, double> d(v.target[0] - v.eye[0], v.target[1] - v.eye[1],
                              v.target[2] - v.eye[2]);
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        return orv::Vec<3, double>(d[0] / length, d[1] / length, d[2] / length);
    };
    // North-east, 40 degrees down: (sin 45 cos 40, cos 45 cos 40, -sin 40).
    const orv::Vec<3, double> expected(0.541675, 0.541675, -0.642788);
    EXPECT_EQ(s.Eval("app.SetViewAngles(45, 40)"), "undefined");
    const orv::ViewPoint<float> turned = vp();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(direction(turned)[i], expected[i], 1e-4) << i;
        EXPECT_NEAR(turned.target[i], before.target[i], 1e-3) << i;
    }
    EXPECT_EQ(s.Eval("app.SetViewAngles('north', 40)"),
              "threw: TypeError: wrong argument type in call to SetViewAngles; "
              "candidates are\nSetViewAngles(Number, Number)\n");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(vp().eye[i], turned.eye[i]) << i;
}

// The thumbnail of the model, of the size the start page shows.
void WritesTheThumbnail(ViewScene& s) {
    EXPECT_EQ(s.Eval("app.UpdateProjectThumbnail()"), "undefined");
    EXPECT_EQ(Identify(s.files + "/Thumbnail.png"), "PNG 100 100");
}

// The active model and its database (its coordinate system, the view's themes and the model's
// styles follow).
void ReachesTheActiveModelAndItsDatabase(ViewScene& s) {
    EXPECT_EQ(s.Eval("app.ActiveModel.Name"), "Town");
    EXPECT_EQ(s.Eval("app.ActiveModelDb.ProviderName"), "OSGeo.SQLite");
    EXPECT_EQ(s.Eval("app.ActiveModelDb.TableNames.indexOf('Buildings') >= 0"), "true");
    // The script's database is the model's own pooled connection on this thread, and
    // stays usable after the script dropped its object.
    {
        const QScriptValue db = s.script->Run("app.ActiveModelDb");
        auto* scriptDb = qobject_cast<velm::js::FdoDatabase*>(db.toQObject());
        ASSERT_NE(scriptDb, nullptr);
        EXPECT_EQ(scriptDb->database(), App().getActiveCityModel()->Db()->GetPooledConnection());
    }
    s.script->Run("gc()");
    EXPECT_EQ(s.Eval("app.ActiveModelDb.TableCount > 0"), "true");
}

void ReprojectsAgainstCs2cs(ViewScene& s) {
    // UTM 32N to longitude/latitude and back, against cs2cs.
    const std::vector<svtest::XY> ll = svtest::RunCs2cs(
        "EPSG:32632", "EPSG:4326",
        {{kX0, kY0}, {kX0 + 200, kY0 + 200}, {kX0, kY0 + 200}, {kX0 + 200, kY0}}, false, true);
    ASSERT_EQ(ll.size(), 4u);
    const QStringList point =
        s.Eval(QStringLiteral("(function (p) { return p.X + ' ' + p.Y; })("
                              "app.ReprojectPointDbToLL84(new velm.Vec2d(%1, %2)))")
                   .arg(kX0, 0, 'f', 3)
                   .arg(kY0, 0, 'f', 3))
            .split(' ');
    ASSERT_EQ(point.size(), 2);
    EXPECT_NEAR(point[0].toDouble(), ll[0].x, 1e-9);
    EXPECT_NEAR(point[1].toDouble(), ll[0].y, 1e-9);

    const std::vector<svtest::XY> utm =
        svtest::RunCs2cs("EPSG:4326", "EPSG:32632", {{9.1, 48.7}}, true, false);
    ASSERT_EQ(utm.size(), 1u);
    const QStringList back = s.Eval("(function (q) { return q.X + ' ' + q.Y; })("
                                    "app.ReprojectPointLL84ToDb(new velm.Vec2d(9.1, 48.7)))")
                                 .split(' ');
    ASSERT_EQ(back.size(), 2);
    EXPECT_NEAR(back[0].toDouble(), utm[0].x, 1e-5);
    EXPECT_NEAR(back[1].toDouble(), utm[0].y, 1e-5);

    const QStringList box =
        s.Eval(QStringLiteral("(function (b) { return [b.Min.X, b.Min.Y, b.Max.X, "
                              "b.Max.Y].join(' '); })(app.ReprojectBBoxDbToLL84(new "
                              "velm.BBox2d(%1, %2, %3, %4)))")
                   .arg(kX0, 0, 'f', 3)
                   .arg(kY0, 0, 'f', 3)
                   .arg(kX0 + 200, 0, 'f', 3)
                   .arg(kY0 + 200, 0, 'f', 3))
            .split(' ');
    ASSERT_EQ(box.size(), 4);
    double minX = ll[0].x, minY = ll[0].y, maxX = ll[0].x, maxY = ll[0].y;
    for (const svtest::XY& p : ll) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // The corners' hull; a box operation that follows the edges differs by far less.
    EXPECT_NEAR(box[0].toDouble(), minX, 1e-6);
    EXPECT_NEAR(box[1].toDouble(), minY, 1e-6);
    EXPECT_NEAR(box[2].toDouble(), maxX, 1e-6);
    EXPECT_NEAR(box[3].toDouble(), maxY, 1e-6);
    // The zone of the model's own box (given in its system) is the model's zone.
    EXPECT_TRUE(s.Eval(QStringLiteral("app.GetBestFittingUTM84ProjectionWkt(new "
                                      "velm.BBox2d(%1, %2, %3, %4), app.ActiveModel.CoordSysWkt)")
                           .arg(kX0, 0, 'f', 3)
                           .arg(kY0, 0, 'f', 3)
                           .arg(kX0 + 200, 0, 'f', 3)
                           .arg(kY0 + 200, 0, 'f', 3))
                    .contains(QStringLiteral("32N")));
}

void EditsTheViewsThemes(ViewScene& s) {
    // A fresh view has an empty theme list.
    EXPECT_EQ(s.Eval("app.Themes !== null && app.Themes.IsEmpty()"), "true");
    // The script's list is the view's own, as the themes panel shows it: a theme added
    // through one "app.Themes" is in the view's list, the panel's rows and every later
    // "app.Themes"; removed, it leaves them all.
    {
        struct Count : orv::IEnumerate<orv::Themings::Theme> {
            bool Enumerate(const orv::Themings::Theme&) override { return ++n, true; }
            int n = 0;
        };
        const auto inView = [&s] {
            Count count;
            s.view->getThemings()->getThemes(count);
            return count.n;
        };
        const std::shared_ptr<orv::ThemingModel> panel = s.document->GetThemingModel();
        ASSERT_TRUE(panel);
        // Bound as the program binds it, once the view is the active one.
        panel->setCityModel(s.document->City());
        s.script->Run("var h = new velm.ThemeConfig(); h.ThemeName = 'Roofs'; "
                      "h.ClassName = 'Buildings'; h.PropertyName = '_RoofHeight'; "
                      "h.NumBuckets = 1; h.ColorPalette = [new velm.Color(255, 0, 255)]; "
                      "h.Enabled = true; var list = app.Themes; "
                      "list.AddTheme(new velm.Theme(app.ActiveModel.Db, h))");
        EXPECT_EQ(s.Eval("app.Themes.Themes.map(function (t) { return t.Name; }).join()"), "Roofs");
        EXPECT_EQ(inView(), 1);
        EXPECT_EQ(panel->rowCount(), 1);
        s.script->Run("list.RemoveTheme(app.Themes.Themes[0])");
        EXPECT_EQ(s.Eval("app.Themes.IsEmpty()"), "true");
        EXPECT_EQ(inView(), 0);
        EXPECT_EQ(panel->rowCount(), 0);
    }
}

void ListsTheModelsStyles(ViewScene& s) {
    // The model's catalogues, catalogue by catalogue.
    EXPECT_EQ(s.Eval("app.GetStyles(velm.Enums.StreetStyle).join(',')"),
              "Main:Avenue,Main:Lane,Rural:Track");
    EXPECT_EQ(s.Eval("app.GetStyles(velm.Enums.BarrierStyle).join(',')"), "Fences:Garden");
    EXPECT_EQ(s.Eval("app.GetStyles(velm.Enums.FacadeStyle).length"), "0");
    EXPECT_EQ(s.Eval("app.GetStyles(13)"),
              "threw: TypeError: wrong argument type in call to GetStyles; candidates "
              "are\nGetStyles(orv.Enums.CatalogType)\n");
    EXPECT_EQ(s.prompt->requests().size(), s.asked); // nothing was asked
}

void LoadsAndPlaysSequences(ViewScene& s) {
    // Camera sequences: the view's storyboard through "app.Flythread".
    const std::string three = fwtest::Env().dir().sub("three.xml");
    const std::string two = fwtest::Env().dir().sub("two.xml");
    const std::string none = fwtest::Env().dir().sub("none.xml");
    WriteText(three, Storyboard({"Approach", "Circle", "Leave"}));
    WriteText(two, Storyboard({"Approach", "Circle"}));
    WriteText(none, Storyboard({}));
    s.script->Run("var ft = app.Flythread");
    {
        svtest::LogCapture log;
        EXPECT_EQ(s.Eval(QStringLiteral("ft.LoadSequence('%1', true)").arg(Q(three))), "true")
            << (log.entries().empty() ? std::string() : log.entries().back().message);
    }
    EXPECT_EQ(s.Eval("ft.SequenceCount"), "3");
    EXPECT_EQ(s.Eval("ft.Sequences.join(',')"), "Approach,Circle,Leave");
    EXPECT_EQ(s.Eval("ft.GetSequenceName(2)"), "Leave");
    EXPECT_EQ(s.Eval("ft.GetSequenceName(3)"), "threw: Failed to find a specified sequence: 3");
    EXPECT_EQ(s.Eval("ft.GetSequenceName(-1)"), "threw: Failed to find a specified sequence: -1");
    EXPECT_EQ(s.Eval("ft.PlaySequence('circle')"),
              "threw: Failed to find a specified sequence: circle");
    EXPECT_EQ(
        s.Eval(QStringLiteral("ft.LoadSequence('%1', true)").arg(Q(fwtest::Env().dir().path()))),
        "threw: Failed to find a specified file: " + Q(fwtest::Env().dir().path()));
    EXPECT_EQ(s.Eval("ft.SequenceCount"), "3"); // unchanged by the failed load
    {
        // Playing returns at once; the camera moves while the script sleeps.
        const auto eye = [&] { return s.view->GetGC()->Camera()->GetViewPoint()->eye; };
        const auto before = eye();
        EXPECT_EQ(s.Eval("ft.PlaySequence('Circle')"), "undefined");
        EXPECT_EQ(s.Eval("app.Sleep(0.6)"), "undefined");
        const auto after = eye();
        EXPECT_GT(std::abs(after.x() - before.x()) + std::abs(after.y() - before.y()) +
                      std::abs(after.z() - before.z()),
                  1.0);
    }
}

// Recording: the export asked for through the prompt, a sequence freed before its queued
// request runs, an empty story and a story of two sequences.
void RecordsSequences(ViewScene& s) {
    // The storyboards LoadsAndPlaysSequences wrote.
    const std::string three = fwtest::Env().dir().sub("three.xml");
    const std::string two = fwtest::Env().dir().sub("two.xml");
    const std::string none = fwtest::Env().dir().sub("none.xml");
    {
        // The export dialog comes only once events are processed after the call.
        s.prompt->answerDialog(QDialog::Rejected);
        const std::size_t asked = s.prompt->requests().size();
        EXPECT_EQ(s.Eval("ft.RecordSequence(0)"), "undefined");
        EXPECT_EQ(s.prompt->requests().size(), asked);
        QApplication::processEvents();
        ASSERT_EQ(s.prompt->requests().size(), asked + 1);
        EXPECT_EQ(s.prompt->requests().back().className, "orv::VideoExportDialog");
    }
    {
        // A story loaded before the queued request runs frees the sequence it names: the
        // request then hands nothing to the export; one on a living sequence still does.
        std::vector<bool> inStory; // for each sequence handed over
        orv::VeskView::SetVideoExportEntry([&](orv::VeskView* view, Orbitra::Sequence* sequence) {
            const Orbitra::Story* story = view->orbitraManager()->getStoryBoard()->FirstStory();
            inStory.push_back(story && story->IndexOf(sequence) >= 0);
        });
        const std::shared_ptr<void> restore(
            nullptr, [](void*) { orv::VeskView::SetVideoExportEntry(nullptr); });
        svtest::LogCapture log;
        EXPECT_EQ(s.Eval(QStringLiteral("(ft.RecordSequence(1), ft.LoadSequence('%1', true))")
                             .arg(Q(three))),
                  "true");
        QApplication::processEvents();
        EXPECT_TRUE(inStory.empty());
        int said = 0;
        for (const std::string& line : log.warnings())
            said += line.find("removed before the export started") != std::string::npos;
        EXPECT_EQ(said, 1);
        EXPECT_EQ(s.Eval("ft.RecordSequence('Leave')"), "undefined");
        QApplication::processEvents();
        EXPECT_EQ(inStory, std::vector<bool>{true});
    }
    // An empty story writes nothing and says nothing.
    const std::string empty = fwtest::Env().dir().sub("empty.avi");
    EXPECT_EQ(s.Eval(QStringLiteral("ft.LoadSequence('%1', true)").arg(Q(none))), "true");
    EXPECT_EQ(s.Eval("ft.SequenceCount"), "0");
    EXPECT_EQ(
        s.Eval(QStringLiteral("ft.RecordUncompressedStoryboard('%1', 10, 32, 24)").arg(Q(empty))),
        "undefined");
    EXPECT_FALSE(fs::exists(empty));
    // Two sequences of half a second each at 10 frames a second; the export steps a
    // running sum of time, so a second gives 11 frames (as 10 s at 25 give 251).
    const std::string video = fwtest::Env().dir().sub("story.avi");
    EXPECT_EQ(s.Eval(QStringLiteral("ft.LoadSequence('%1', true)").arg(Q(two))), "true");
    s.prompt->answerMessage(orv::UiPrompt::Ok);
    EXPECT_EQ(
        s.Eval(QStringLiteral("ft.RecordUncompressedStoryboard('%1', 10, 32, 24)").arg(Q(video))),
        "undefined");
    EXPECT_EQ(s.prompt->requests().back().text, L"Video recording finished.");
    EXPECT_EQ(Probe(video), "codec_name=rawvideo\nwidth=32\nheight=24\nr_frame_rate=10/1\n"
                            "nb_read_frames=11\n");
}

void WaitsForTheViewToSettle(ViewScene& s) {
    // The script waits for the view to settle: a view that draws nothing (hidden) does not
    // within the limit; shown, it settles once its tiles are in.
    ASSERT_FALSE(s.view->isVisible());
    EXPECT_EQ(s.Eval("app.WaitForViewToSettle(0.3)"), "false");
    s.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.view));
    EXPECT_EQ(s.Eval("app.WaitForViewToSettle(60)"), "true");
    EXPECT_TRUE(s.view->isSettled());
    EXPECT_FALSE(s.view->GetGC()->TilesPending());
    s.view->hide();
}

// One body for everything that needs the document and its view: setting them up is most of its
// cost. The steps run in this order on the one scene, each stopping the body on a fatal failure.
TEST(AppModelView, ScriptsReachTheActiveDocumentItsModelAndItsView) {
    fwtest::RunIsolatedBySpawn([] {
        ViewScene s;
        ASSERT_NE(s.view, nullptr);
        ASSERT_NO_FATAL_FAILURE(GeneratesTheTileCache(s));
        ASSERT_NO_FATAL_FAILURE(SnapshotsTheActiveView(s));
        ASSERT_NO_FATAL_FAILURE(TurnsTheCamera(s));
        ASSERT_NO_FATAL_FAILURE(WritesTheThumbnail(s));
        ASSERT_NO_FATAL_FAILURE(ReachesTheActiveModelAndItsDatabase(s));
        ASSERT_NO_FATAL_FAILURE(ReprojectsAgainstCs2cs(s));
        ASSERT_NO_FATAL_FAILURE(EditsTheViewsThemes(s));
        ASSERT_NO_FATAL_FAILURE(ListsTheModelsStyles(s));
        ASSERT_NO_FATAL_FAILURE(LoadsAndPlaysSequences(s));
        ASSERT_NO_FATAL_FAILURE(RecordsSequences(s));
        ASSERT_NO_FATAL_FAILURE(WaitsForTheViewToSettle(s));
    });
}

// ---- models made from scripts --------------------------------------------------------------

// Goes to a folder for the length of a test and back.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) : m_previous(fs::current_path()) {
        fs::current_path(folder);
    }
    ~WorkingFolder() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

class AppNewModels : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        dir.mkdir("resources/assets");
        dir.mkdir("resources/styles");
        dir.mkdir("work");
        App().setResourceDataFolder(dir.wsub("resources").c_str());
        r.Run("var c = new velm.NewModelConfig(); c.Name = 'Town'");
        EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
    }

    svtest::TempDir dir{"svscript-newmodels"};
    RecordedEngine r;
};

// NewModel resolves a relative URI against the current folder and adds the extension;
// CreateModelDb takes the text as it stands.
TEST_F(AppNewModels, NewModelResolvesTheUriCreateModelDbTakesItAsGiven) {
    const std::string work = fs::canonical(dir.sub("work")).string();
    WorkingFolder inWork(work);
    EXPECT_EQ(Eval(r, "app.NewModel(c, 'city').ModelUri").toStdString(), work + "/city.sqlite");
    EXPECT_TRUE(fs::exists(work + "/city.sqlite"));

    r.Run("var db = app.CreateModelDb(c, 'plain.db')");
    EXPECT_EQ(Eval(r, "db.ProviderName"), "OSGeo.SQLite");
    EXPECT_EQ(Eval(r, "db.TableNames.indexOf('Buildings') >= 0"), "true");
    EXPECT_TRUE(fs::exists(work + "/plain.db"));
    EXPECT_FALSE(fs::exists(work + "/plain.db.sqlite"));
    EXPECT_EQ(Eval(r, "app.CreateModelDb(c, '')"), "null");
    EXPECT_EQ(Eval(r, "app.CreateModelDb(null, 'other.db')"), "null");
    EXPECT_FALSE(fs::exists(work + "/other.db"));
}

// The providers that read an extension, by their names.
TEST(AppProviders, ListTheProvidersOfAnExtension) {
    RecordedEngine r;
    EXPECT_EQ(Eval(r, "app.GetDataProviders('.shp').map(function (p) { return p.Name; })"),
              "OSGeo.SHP");
    EXPECT_EQ(Eval(r, "app.GetDataProviders('.sqlite')[0].Extensions.join(' ')"),
              ".sdx .sqlite .db");
    EXPECT_EQ(Eval(r, "app.GetDataProviders('.nothing').length"), "0");
}

// From an engine on another thread the members that reach the active document or its view
// throw instead of touching them.
TEST(AppModelViewThreads, NewMembersOffTheUserInterfaceThreadThrow) {
    App();
    QStringList results;
    std::thread worker([&results] {
        RecordedEngine r;
        for (const char* call :
             {"app.ActiveModel", "app.ActiveModelDb", "app.Themes", "app.GetStyles(8)",
              "app.ReprojectPointDbToLL84(new velm.Vec2d(1, 2))",
              "app.ReprojectBBoxLL84ToDb(new velm.BBox2d(1, 2, 3, 4))"})
            results << Eval(r, QString::fromLatin1(call));
        // What does not reach them still answers.
        results << Eval(r, "app.GetDataProviders('.shp').length");
    });
    worker.join();
    const QString off = QStringLiteral(": not available off the user-interface thread");
    EXPECT_EQ(results,
              (QStringList{"threw: app.ActiveModel" + off, "threw: app.ActiveModelDb" + off,
                           "threw: app.Themes" + off, "threw: app.GetStyles" + off,
                           "threw: app.ReprojectPointDbToLL84" + off,
                           "threw: app.ReprojectBBoxLL84ToDb" + off, "1"}));
}

} // namespace app_model_view_test
