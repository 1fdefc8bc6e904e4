/*
 * Drives the script objects doc and app from small script expressions and compares the text they
 * answer with. Eval runs an expression in a RecordedEngine and turns both results and thrown
 * errors into strings, so one comparison covers either outcome. The document tests wrap a
 * StubDocument, which the test changes or deletes while the script object lives on, and a
 * ScopedPrompt shows whether a dialog was asked for. The application tests cover neutral answers
 * without a document, tile cache regions, UTM zones, the event loop, calls from another thread and
 * the opening of model files.
 */
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QObject>
#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QScriptValue>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "ScriptModel.h"
#include "ScriptTestApp.h"
#include "UrlRecorder.h"
#include "svframework/OrvDocument.h"
#include "svscript/Application.h"
#include "svscript/BBox2d.h"
#include "svscript/Document.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace document_script_test {

using scripttest::App;
using scripttest::RecordedEngine;

// A framework document whose texts and modification a test sets.
class StubDocument : public orv::OrvDocument {
public:
    QString Uri() const override { return QStringLiteral("/data/city.sqlite"); }
    QString Name() const override { return QStringLiteral("city"); }
    QString Description() const override { return QStringLiteral("A test city"); }
    // Reads the public member each time, so a test can change the state after the script object
    // has been made.
    bool IsModified() const override { return modified; }
    // Records the peer instead of sending anything, which lets a test check both the names and the
    // number of calls.
    void SendToSelection(const QString& peer) override { sentTo.push_back(peer); }
    bool modified = false;
    QStringList sentTo;
};

// Evaluates the expression inside a script function that catches exceptions, and returns the
// result as text. A null gives "null", a call without a result gives "undefined", and an exception
// gives "threw: " plus its message. A caught exception is an ordinary answer here, so the engine's
// error list has to stay empty. The expression is pasted into String(...), so it must be a single
// expression, not a statement.
QString Eval(RecordedEngine& r, const QString& expression) {
    const QScriptValue v =
        r.Run(QStringLiteral("(function () { try { return String(%1); } catch (e) { return "
                             "'threw: ' + e.message; } })()")
                  .arg(expression));
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
    return v.toString();
}

// The engine sees the document as the global "doc".
void Publish(RecordedEngine& r, orv::OrvDocument* document) {
    // Only the script wrapper is handed to the engine; the framework document stays with the test,
    // which may delete it while doc is still reachable from scripts.
    r.engine->globalObject().setProperty("doc",
                                         r.engine->toScriptValue(new velm::js::Document(document)));
}

TEST(ScriptDocument, ReadsTheFrameworkDocumentLive) {
    svtest::ScopedPrompt prompt; // any dialog would fail the test
    RecordedEngine r;
    auto document = std::make_unique<StubDocument>();
    Publish(r, document.get());
    // Joining the four properties checks them in one evaluation; the boolean appears as the word
    // false.
    EXPECT_EQ(Eval(r, "[doc.Uri, doc.Name, doc.Description, doc.Modified].join('|')"),
              "/data/city.sqlite|city|A test city|false");
    // A document without a model has no selection.
    EXPECT_EQ(Eval(r, "doc.ActiveSelectionSet === null"), "true");
    // Unmodified: saving and closing are allowed without asking.
    EXPECT_EQ(Eval(r, "doc.SaveModified() + ' ' + doc.AllowClose()"), "true true");
    EXPECT_TRUE(prompt->requests().empty());
    // The same doc object must show the change, which proves that it asks the framework document
    // on every read and keeps no copy.
    document->modified = true;
    EXPECT_EQ(Eval(r, "doc.Modified"), "true");
}

// Deleting asks first; with nothing selected nothing is deleted.
TEST(ScriptDocument, DeleteSelectionOfNothingAnswersFalseAfterAsking) {
    svtest::ScopedPrompt prompt;
    // The answer is prepared before the call. Because it is Yes, the false below comes from the
    // empty selection and not from a refusal.
    prompt->answerMessage(orv::UiPrompt::Yes);
    RecordedEngine r;
    StubDocument document;
    Publish(r, &document);
    EXPECT_EQ(Eval(r, "doc.DeleteSelection()"), "false");
    // Exactly one question may be asked. The assertion also guards the index access that follows.
    ASSERT_EQ(prompt->requests().size(), 1u);
    EXPECT_EQ(prompt->requests()[0].icon, orv::UiPrompt::Icon::Question);
}

// The framework document sends the selection, once per call, to the peer the script names
// as it stands.
TEST(ScriptDocument, SendToSelectionIsTheFrameworkDocuments) {
    svtest::ScopedPrompt prompt;
    RecordedEngine r;
    auto document = std::make_unique<StubDocument>();
    Publish(r, document.get());
    EXPECT_EQ(Eval(r, "doc.SendToSelection('Orlith')"), "undefined");
    EXPECT_EQ(Eval(r, "doc.SendToSelection('orlith 2')"), "undefined");
    // Both names arrive in call order with case and spaces untouched, although neither is checked
    // against a list of peers here.
    EXPECT_EQ(document->sentTo, (QStringList{"Orlith", "orlith 2"}));
    EXPECT_TRUE(prompt->requests().empty());
    // Closed: nothing is left to send.
    document.reset();
    EXPECT_EQ(Eval(r, "doc.SendToSelection('Orlith')"), "undefined");
}

// Once the framework has closed and deleted the document, its script object answers empty
// texts, false and null instead of reaching freed memory.
TEST(ScriptDocument, ClosedDocumentAnswersEmpty) {
    svtest::ScopedPrompt prompt;
    RecordedEngine r;
    auto document = std::make_unique<StubDocument>();
    document->modified = true;
    Publish(r, document.get());
    // The wrapper stays published as doc while the document it refers to is destroyed, which is
    // the state all the calls below run in.
    document.reset();
    // Array join writes null as nothing, so the expected text reads: three empty texts, false for
    // Modified, nothing for the null ActiveSelectionSet, then false for SaveModified, AllowClose
    // and DeleteSelection.
    EXPECT_EQ(Eval(r, "[doc.Uri, doc.Name, doc.Description, doc.Modified, doc.ActiveSelectionSet, "
                      "doc.SaveModified(), doc.AllowClose(), doc.DeleteSelection()].join('|')"),
              "|||false||false|false|false");
    EXPECT_EQ(Eval(r, "doc.WillBeClosed()"), "undefined");
    // The framework no longer holds it: closing it again is done.
    EXPECT_EQ(Eval(r, "app.CloseDocument(doc) + ' ' + app.AllowDocumentClose(doc)"), "true false");
    EXPECT_TRUE(prompt->requests().empty());
}

// ---- the application object ----------------------------------------------------------------

struct ThrowCase {
    // Script text handed to Eval as it stands.
    const char* expression;
    // The complete answer of Eval, so an expected error starts with "threw: " and a null result is
    // the word null.
    const char* expected;
};

class AppArguments : public ::testing::TestWithParam<ThrowCase> {};

// Each case gets its own engine, so no case can depend on script state left by another.
TEST_P(AppArguments, AnswerWithTheirErrorsAndNeutralResults) {
    RecordedEngine r;
    EXPECT_EQ(Eval(r, QString::fromUtf8(GetParam().expression)).toStdString(), GetParam().expected)
        << GetParam().expression;
}

// These answers hold while no document is active. Lookups such as DocumentAt or OpenModel then
// answer null, -1, false or 0, whereas members that need a document or its view throw. Passing
// null where a document or a configuration is required gives a TypeError that lists the accepted
// parameters.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppArguments,
    ::testing::Values(
        ThrowCase{"app.AllowDocumentClose(null)",
                  "threw: TypeError: wrong argument type in call to AllowDocumentClose; "
                  "candidates are\nAllowDocumentClose(Document)\n"},
        ThrowCase{"app.CloseDocument(null)",
                  "threw: TypeError: wrong argument type in call to CloseDocument; candidates "
                  "are\nCloseDocument(Document)\n"},
        ThrowCase{"app.NewModel(null, 'x')",
                  "threw: TypeError: wrong argument type in call to NewCityModel; candidates "
                  "are\nNewCityModel(NewModelConfig, uri, credentials)\n"},
        ThrowCase{"app.NewDocument(null, 'x')",
                  "threw: TypeError: wrong argument type in call to NewDocument; candidates "
                  "are\nNewDocument(NewModelConfig, uri, credentials)\n"},
        ThrowCase{"app.ActiveSelectionSet", "threw: Failed to access the document instance"},
        ThrowCase{"app.ActiveDocument()", "null"}, ThrowCase{"app.DocumentAt(0)", "null"},
        ThrowCase{"app.DocumentAt(-1)", "null"}, ThrowCase{"app.IndexOfDocument('x')", "-1"},
        ThrowCase{"app.RemoteApps.length", "0"},
        ThrowCase{"app.IsRemoteAppAvailable('x')", "false"},
        ThrowCase{"app.IsOpenModel('/no/such/city')", "false"},
        ThrowCase{"app.OpenModel('/no/such/city')", "null"},
        ThrowCase{"app.ZoomToSelection()", "threw: Failed to access the document's view"},
        ThrowCase{"app.SetViewAngles(45, 40)", "threw: Failed to access the document's view"},
        ThrowCase{"app.GenerateTileCache()", "threw: Failed to access the document instance"},
        ThrowCase{"app.InvalidateTileCache(2)", "threw: Failed to access the document instance"},
        ThrowCase{"app.CreateSnapshot('/tmp/x.png', 10, 10)",
                  "threw: Failed to access the document's view"},
        ThrowCase{"app.UpdateProjectThumbnail()", "threw: Failed to access the document's view"},
        ThrowCase{"app.GetBestFittingUTM84ProjectionWkt(new velm.BBox2d())", ""},
        ThrowCase{"app.GetBestFittingUTM84ProjectionWkt(null)", ""},
        ThrowCase{"app.GetBestFittingUTM84ProjectionWkt(new velm.BBox2d(4, 52, 5, 53), 'nonsense')",
                  ""},
        ThrowCase{"app.ReprojectPointDbToLL84(new velm.Vec2d(4, 52))", "null"},
        ThrowCase{"app.ReprojectPointLL84ToDb(new velm.Vec2d(4, 52))", "null"},
        ThrowCase{"app.ReprojectBBoxDbToLL84(new velm.BBox2d(4, 52, 5, 53))", "null"},
        ThrowCase{"app.ReprojectBBoxLL84ToDb(null)", "null"}, ThrowCase{"app.ActiveModel", "null"},
        ThrowCase{"app.ActiveModelDb", "null"},
        ThrowCase{"app.Themes", "threw: Failed to access the document's view"},
        ThrowCase{"app.Flythread", "threw: Failed to access the document's view"},
        ThrowCase{"app.GetStyles(velm.Enums.StreetStyle).length", "0"},
        ThrowCase{"app.GetStyles(-2)", "threw: TypeError: wrong argument type in call to "
                                       "GetStyles; candidates are\nGetStyles(orv.Enums."
                                       "CatalogType)\n"}));

// The regions an invalidation refreshes: every class of the schema or the one asked for, with
// the box given or the empty box.
TEST(AppTileCache, InvalidationRegionsFollowTheArguments) {
    // The empty box has its minimum at plus infinity and its maximum at minus infinity, so the
    // first point added to such a box would set both bounds.
    const double inf = std::numeric_limits<double>::infinity();
    const velm::js::BBox2d box(orv::BBox2d(orv::Vec<2, double>(1, 2), orv::Vec<2, double>(3, 4)));
    struct Case {
        // -1 asks for every class. With 5 classes the valid numbers are 0 to 4, so 5 is the first
        // one outside and, like 9, gives no region at all.
        int classID;
        const velm::js::BBox2d* bbox;
        std::vector<short> classes;
        // Bounds along the first axis only: the box from (1, 2) to (3, 4) gives 1 and 3. In the
        // two rows without regions these are not compared, as the loop over the regions has
        // nothing to visit.
        double minX, maxX;
    };
    const Case cases[] = {{-1, nullptr, {0, 1, 2, 3, 4}, inf, -inf},
                          {2, nullptr, {2}, inf, -inf},
                          {-1, &box, {0, 1, 2, 3, 4}, 1, 3},
                          {4, &box, {4}, 1, 3},
                          {5, nullptr, {}, 0, 0},
                          {9, &box, {}, 0, 0}};
    for (const Case& c : cases) {
        // The 5 is the number of classes in the schema. The map is ordered by class number, so the
        // collected list can be compared with an ascending one.
        const std::map<short, orv::BBox<2, double>> regions =
            velm::js::Application::InvalidationRegions(5, c.classID, c.bbox);
        std::vector<short> classes;
        for (const auto& region : regions) {
            classes.push_back(region.first);
            EXPECT_EQ(region.second.minimum()[0], c.minX) << c.classID;
            EXPECT_EQ(region.second.maximum()[0], c.maxX) << c.classID;
        }
        EXPECT_EQ(classes, c.classes) << c.classID;
    }
}

// The best-fitting UTM zone is the one holding the box's centre: zone floor((lon + 180) / 6) + 1,
// whose central meridian is 6 * zone - 183.
TEST(AppCoordinates, BestFittingUtmZoneHoldsTheBoxCentre) {
    RecordedEngine r;
    const struct {
        double minLon, minLat, maxLon, maxLat;
    } boxes[] = {{4.3, 52.0, 4.4, 52.1},
                 {-74.0, 40.6, -73.8, 40.8},
                 {139.6, 35.6, 139.8, 35.7},
                 {151.1, -33.9, 151.3, -33.8}};
    // Captures the number that follows the quoted parameter name central_meridian in the
    // projection text, with an optional minus sign for western zones. Case is ignored, so the
    // spelling of the name may vary.
    const QRegularExpression meridian(QStringLiteral("central_meridian\\\",\\s*(-?[0-9.]+)"),
                                      QRegularExpression::CaseInsensitiveOption);
    for (const auto& b : boxes) {
        const QString wkt = Eval(r, QStringLiteral("app.GetBestFittingUTM84ProjectionWkt(new "
                                                   "velm.BBox2d(%1, %2, %3, %4))")
                                        .arg(b.minLon)
                                        .arg(b.minLat)
                                        .arg(b.maxLon)
                                        .arg(b.maxLat));
        // For the first box the centre is 4.35, and (4.35 + 180) / 6 = 30.725, so the zone is 31
        // and its meridian 6 * 31 - 183 = 3. The second box, centred at -73.9, gives 17.68, zone
        // 18 and meridian -75. Only the longitude is examined; the hemisphere of the zone is not.
        const int zone = static_cast<int>(std::floor(((b.minLon + b.maxLon) / 2 + 180) / 6)) + 1;
        const QRegularExpressionMatch m = meridian.match(wkt);
        // Without a match there is no captured number to convert, so the test ends here and shows
        // the text it received.
        ASSERT_TRUE(m.hasMatch()) << wkt.toStdString();
        EXPECT_DOUBLE_EQ(m.captured(1).toDouble(), 6.0 * zone - 183) << wkt.toStdString();
    }
}

// Sleep(0) returns at once; a short sleep keeps the thread's events flowing.
TEST(AppEventLoop, SleepProcessesEvents) {
    RecordedEngine r;
    EXPECT_EQ(Eval(r, "app.Sleep(0)"), "undefined");
    bool fired = false;
    QObject context;
    // A queued call only waits in this thread's event queue; it does not run here. The flag can
    // therefore become true only if the sleep below processes events. The context object must
    // outlive the call, since Qt drops queued calls whose receiver is gone.
    QMetaObject::invokeMethod(
        &context, [&fired] { fired = true; }, Qt::QueuedConnection);
    EXPECT_EQ(Eval(r, "app.Sleep(0.01)"), "undefined");
    EXPECT_TRUE(fired);
}

// OpenUrl hands the URL, as a user would type it, to the desktop's handler.
TEST(AppEventLoop, OpenUrlGoesToTheDesktopHandler) {
    RecordedEngine r;
    // The recorder has to exist before the script runs, so that the URL ends up in its list.
    url_recorder::UrlRecorder recorder;
    EXPECT_EQ(Eval(r, "app.OpenUrl('example.org/city')"), "true");
    ASSERT_EQ(recorder.opened.size(), 1u);
    EXPECT_EQ(recorder.opened[0].toString().toStdString(), "http://example.org/city");
}

// From an engine on another thread (the engines of imports), members that reach documents,
// dialogs or the event loop throw instead of touching them.
TEST(AppEventLoop, OffTheUserInterfaceThreadAppThrows) {
    // Calling App() here first means that whatever its first call sets up happens on this thread
    // and not in the worker.
    App();
    QStringList results;
    std::thread worker([&results] {
        // The engine is made, used and destroyed on the worker thread, so the calls into app come
        // from the thread that owns the engine.
        RecordedEngine r;
        for (const char* call : {"app.ActiveDocument()", "app.DocumentCount()", "app.Sleep(1)",
                                 "app.OpenUrl('x')", "app.CloseAllDocuments()"})
            results << Eval(r, QString::fromLatin1(call));
    });
    // The worker writes to results without a lock, so the list may be read only after the join.
    worker.join();
    // Each message is the member's name followed by this common ending, in the order of the calls
    // above.
    const QString off = QStringLiteral(": not available off the user-interface thread");
    EXPECT_EQ(results,
              (QStringList{"threw: app.ActiveDocument" + off, "threw: app.DocumentCount" + off,
                           "threw: app.Sleep" + off, "threw: app.OpenUrl" + off,
                           "threw: app.CloseAllDocuments" + off}));
}

// Models are files of one kind: ".sqlite" is added unless the name ends so in any case.
class AppModels : public scripttest::SampleCity {};

TEST_F(AppModels, OpenModelAddsTheExtensionWhenMissing) {
    // A model is a database file plus a folder of the same base name ending in .files, so both are
    // copied under the new name.
    std::filesystem::copy_file(file, dir.sub("city.sqlite"));
    std::filesystem::copy(dir.sub("SampleCity.files"), dir.sub("city.files"),
                          std::filesystem::copy_options::recursive);
    const QString base = QString::fromStdString(dir.path());
    // The script leaves the extension out, and the next line asks with the full name: only if
    // .sqlite was added do both refer to the same open model.
    EXPECT_EQ(Eval(QStringLiteral("app.OpenModel('%1/city') !== null").arg(base)), "true");
    EXPECT_EQ(Eval(QStringLiteral("app.IsOpenModel('%1/city.sqlite')").arg(base)), "true");
}

TEST_F(AppModels, OpenModelKeepsAnExtensionOfAnyCase) {
    std::filesystem::copy_file(file, dir.sub("upper.SQLITE"));
    std::filesystem::copy(dir.sub("SampleCity.files"), dir.sub("upper.files"),
                          std::filesystem::copy_options::recursive);
    const QString base = QString::fromStdString(dir.path());
    // The name already ends in the extension, in capitals, so it must be used unchanged; adding
    // another would look for upper.SQLITE.sqlite.
    EXPECT_EQ(Eval(QStringLiteral("app.OpenModel('%1/upper.SQLITE') !== null").arg(base)), "true");
    EXPECT_EQ(Eval(QStringLiteral("app.IsOpenModel('%1/upper.SQLITE')").arg(base)), "true");
    // Opening must not have created a second file under the doubled extension either.
    EXPECT_FALSE(std::filesystem::exists(dir.sub("upper.SQLITE.sqlite")));
}

} // namespace document_script_test
