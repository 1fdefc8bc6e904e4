// Feature balloons with scripts: the script table of a template, links that run a named script
// or a script file of the model, entry points called with the feature's row and class id, the
// warnings of each failure, and the setting "Run scripts stored in models".

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <QDesktopServices>
#include <QDir>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "Application/JsToolTip.h"
#include "OpenedModelDocument.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svscript/Engine.h"
#include "svscript/ModelScripts.h"
#include "svtest/LogCapture.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace js_tooltip_test {

using apptest::App;
using velm::js::ModelScripts;

// The sample city in the build's output folder. Tests work on a copy of it, together with the
// .files folder that lies beside it.
const std::string kSample = std::string(SV_BIN_DIR) + "/SampleProjects/VavuDora/VavuDora.sqlite";

using TipCity = apptest::OpenedCity;
using TipDocument = apptest::OpenedCityDocument;

// Receives the addresses handed to the desktop's handler.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    // Has to be a slot, because QDesktopServices calls its handler by method name through the
    // meta-object; that is also why the class needs Q_OBJECT and the moc include at the end.
    void open(const QUrl& url) { opened.push_back(url); }
};

// An id of -1 means that no building was read; Town checks for this before it relies on the
// values.
struct Building {
    std::int64_t id = -1;
    double height = 0;
};

// The first building with a height, read by sqlite3 itself.
Building FirstBuilding(const std::string& path) {
    Building b;
    sqlite3* db = nullptr;
    // SQLite usually hands out a connection even when opening fails, so the close below stands
    // outside this branch. Closing or finalizing a null pointer does nothing.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // Ordering by _ID makes the choice of building the same on each run, and leaving out NULL
        // heights gives the script a real number to print.
        if (sqlite3_prepare_v2(db,
                               "SELECT _ID, _Height FROM Buildings WHERE _Height IS NOT NULL "
                               "ORDER BY _ID LIMIT 1",
                               -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            b.id = sqlite3_column_int64(st, 0);
            b.height = sqlite3_column_double(st, 1);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return b;
}

// A copy of the sample city as the active document, the setting as given, and a balloon of
// its first building.
struct Town {
    // Members are initialised in this order, and some depend on it: model needs dir. They are
    // destroyed in reverse, so the tooltip and the document go before the city and the folder.
    apptest::TestAtriumApp& app = App();
    svtest::TempDir dir;
    std::string model = dir.sub("VavuDora.sqlite");
    std::shared_ptr<TipCity> city = std::make_shared<TipCity>();
    TipDocument document;
    Building building;
    short classId = -1;
    JsToolTip tip{QString(), orv::BalloonInfo::NoBar};

    // Read before the constructor's body points the application at the temporary folder, so the
    // destructor can put the old path back.
    QString resources = app.GetResourceDataPath();

    explicit Town(const QString& setting = ModelScripts::kAlways) {
        // The model opens with the program's resource and asset folders.
        dir.mkdir("resources/assets");
        app.SetResourceDataPath(QString::fromStdString(dir.sub("resources")));
        std::filesystem::copy_file(kSample, model);
        // Swapping the extension turns VavuDora.sqlite into VavuDora.files, the folder copied next
        // to the model under the same name.
        const std::filesystem::path files =
            std::filesystem::path(kSample).replace_extension(".files");
        std::filesystem::copy(files, dir.sub("VavuDora.files"),
                              std::filesystem::copy_options::recursive);
        building = FirstBuilding(model);
        EXPECT_GE(building.id, 0);
        EXPECT_TRUE(city->OpenAt(dir.wsub("VavuDora.sqlite")));
        document.city = city;
        // The application gets a bare pointer to a member of this object, so it must be cleared
        // before the object goes.
        app.active = &document;
        app.UserSettings()->setValue(ModelScripts::kSetting, setting);
        classId = city->Db()->GetClassID(L"Buildings");
        // The class id comes first, then the feature id. The class id is known only once the city
        // is open.
        tip.setFeatureId({classId, building.id});
    }
    // The body runs while the members are still alive, so the application lets go of the document
    // before it is destroyed. The setting is removed, so the next test does not inherit it.
    ~Town() {
        app.active = nullptr;
        app.SetResourceDataPath(resources);
        app.UserSettings()->remove(ModelScripts::kSetting);
    }
    // Emits the balloon's own signal in place of a mouse click on the link, so no window has to be
    // shown.
    void click(const QString& link) { emit tip.scriptActivated(link); }
    // The script elements go inside the tooltip element, apart from the visible body that follows
    // it.
    void setTemplate(const QString& scripts) {
        tip.setText(QStringLiteral("<tooltip>%1</tooltip><b>Building</b>").arg(scripts));
    }
};

// Takes the first argument of each recorded signal, in the order of emission, so a test can
// compare the whole output at once.
std::vector<std::string> Texts(const QSignalSpy& spy) {
    std::vector<std::string> out;
    for (const QList<QVariant>& call : spy)
        out.push_back(call.at(0).toString().toStdString());
    return out;
}

TEST(JsToolTip, ProgramMakesScriptTooltips) {
    auto& app = App();
    // The factory is given no parent, so the test owns the widget and deletes it.
    std::unique_ptr<QWidget> made(app.ToolTipFactory(QStringLiteral("ignored"), 1, nullptr));
    ASSERT_NE(qobject_cast<JsToolTip*>(made.get()), nullptr);
    // The cast above would also accept a derived class; the class name pins the exact type.
    EXPECT_STREQ(made->metaObject()->className(), "JsToolTip");
}

TEST(JsToolTip, RunsNamedScriptsAndEntryPoints) {
    Town t;
    svtest::LogCapture log;
    QSignalSpy printed(&t.app, &AtriumApp::ScriptPrintOutput);
    // Each element covers one case: a repeated id, an entry point without an id, a working entry
    // point, a name that is no function, and a function that throws. In show, kept is assigned
    // without var and so becomes a global that outlives the call. CDATA lets the code hold
    // characters that are special in markup.
    t.setTemplate(
        "<script id='plain'>print('first')</script>"
        "<script id='plain'>print('second:' + VELM_CurrentFolder)</script>"
        "<script entrypoint='lost'>print('no id')</script>"
        "<script id='show' entrypoint='show'><![CDATA["
        "function show(row, cls) { kept = row; print(row._Height + ' ' + cls); }]]></script>"
        "<script id='notfn' entrypoint='notAFunction'>var notAFunction = 3;</script>"
        "<script id='throws' entrypoint='boom'>function boom() { throw new Error('bad'); "
        "}</script>");

    // The later element of an id wins; without an entry point the code runs as a plain script
    // with an empty folder (the working folder).
    t.click("script:///plain");
    EXPECT_EQ(Texts(printed),
              std::vector<std::string>{"second:" + QDir::current().absolutePath().toStdString()});

    // The entry point gets the row and the class id.
    printed.clear();
    t.click("script:///show");
    // Asserted before indexing, as the next line reads the first recorded signal.
    ASSERT_EQ(printed.size(), 1);
    const QStringList shown = printed[0][0].toString().split(' ');
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].toDouble(), t.building.height);
    EXPECT_EQ(shown[1].toInt(), t.classId);
    // The row is gone after the call: a script that kept it reads undefined.
    EXPECT_EQ(t.app.EvaluateScript("typeof kept._Height", QString()).toString(), "undefined");

    // Three links that fail in different ways. Each adds one warning, and the checks below rely on
    // the order of the clicks.
    t.click("script:///notfn");
    t.click("script:///throws");
    t.click("script:///nothing");
    const std::vector<std::string> warnings = log.warnings();
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "Entry point 'notAFunction' is not a function.");
    // Only the beginning is compared; what follows the first line of the message is left open.
    EXPECT_EQ(warnings[1].rfind("line: 1 : Error: bad\n", 0), 0u) << warnings[1];
    EXPECT_EQ(warnings[2], "JavaScript: The specified script \"nothing\" doesn't exist.");
    // The error thrown by boom must not stay pending in the application's script engine after the
    // click.
    EXPECT_FALSE(t.app.ScriptEngine()->hasUncaughtException());
}

TEST(JsToolTip, RunsScriptFilesOnlyFromTheModelsFolders) {
    Town t;
    svtest::LogCapture log;
    QSignalSpy printed(&t.app, &AtriumApp::ScriptPrintOutput);
    const QString data = t.city->GetCityDataFolder();
    ASSERT_FALSE(data.isEmpty());
    // Creates the folder if the copied model has none yet; it is no error if it already exists.
    QDir().mkpath(data);
    const std::string inside = data.toStdString() + "/inside.js";
    svtest::TempDir other;
    other.write("outside.js", "print('outside')");
    {
        // The inner block closes the stream, so the script is fully written to disk before the
        // link asks for it.
        std::ofstream out(inside);
        out << "print('inside')";
    }
    t.click(QStringLiteral("script:///") + QString::fromStdString(inside));
    // A path that leads out of the folder through ".." is taken where it leads.
    const QString escaping =
        data + "/" + QDir(data).relativeFilePath(QString::fromStdString(other.sub("outside.js")));
    // Makes sure that the relative path really climbs out of the data folder; otherwise the last
    // click would test nothing new.
    ASSERT_TRUE(escaping.contains(".."));
    t.click(QStringLiteral("script:///") + QString::fromStdString(other.sub("outside.js")));
    t.click(QStringLiteral("script:///") + escaping);
    // Three clicks, one output: only the file in the model's data folder ran.
    EXPECT_EQ(Texts(printed), std::vector<std::string>{"inside"});
    const std::vector<std::string> warnings = log.warnings();
    ASSERT_EQ(warnings.size(), 2u);
    // The outside file does exist, so it is turned down for its location, with the same words as
    // for a missing script. The path is quoted as the link gave it, with its ".." parts in the
    // second warning.
    EXPECT_EQ(warnings[0], "JavaScript: The specified script \"" + other.sub("outside.js") +
                               "\" doesn't exist.");
    EXPECT_EQ(warnings[1],
              "JavaScript: The specified script \"" + escaping.toStdString() + "\" doesn't exist.");
}

TEST(JsToolTip, InvalidFeaturesAndOtherLinks) {
    Town t;
    svtest::LogCapture log;
    QSignalSpy printed(&t.app, &AtriumApp::ScriptPrintOutput);
    t.setTemplate("<script id='a'>print('a')</script>");
    // One id is made invalid at a time while the other stays good, so each click shows that a
    // single bad id is enough. The script itself exists, so only the ids can stop it.
    t.tip.setFeatureId({orv::InvalidClassID(), t.building.id});
    t.click("script:///a");
    t.tip.setFeatureId({t.classId, orv::InvalidFeatureID()});
    t.click("script:///a");
    EXPECT_EQ(printed.size(), 0);
    EXPECT_EQ(log.warnings(), (std::vector<std::string>{
                                  "JavaScript: Unable to run script using (-1, " +
                                      std::to_string(t.building.id) + ") class/feature IDs.",
                                  "JavaScript: Unable to run script using (" +
                                      std::to_string(t.classId) + ", -1) class/feature IDs."}));

    // Any other link goes to the desktop's handler.
    UrlRecorder recorder;
    // Registering a handler for the scheme keeps the address inside the test instead of opening a
    // browser.
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    emit t.tip.scriptActivated("https://example.org/a");
    // Removed before the assertion, which may leave the test early, and before the recorder is
    // destroyed, as the handler refers to it.
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_EQ(recorder.opened.size(), 1u);
    EXPECT_EQ(recorder.opened[0], QUrl("https://example.org/a"));
}

TEST(JsToolTip, NothingRunsWhenTheSettingSaysNever) {
    Town t(ModelScripts::kNever);
    svtest::LogCapture log;
    QSignalSpy printed(&t.app, &AtriumApp::ScriptPrintOutput);
    // One plain script and one with an entry point, as the setting has to stop both ways of
    // running; each refused click leaves a warning.
    t.setTemplate("<script id='a'>print('a')</script><script id='b' entrypoint='b'>function b() "
                  "{ print('b'); }</script>");
    t.click("script:///a");
    t.click("script:///b");
    EXPECT_EQ(printed.size(), 0);
    EXPECT_EQ(log.warnings().size(), 2u);
}

TEST(JsToolTip, AsksOncePerModelWhenTheSettingSaysAsk) {
    Town t(ModelScripts::kAsk);
    QSignalSpy printed(&t.app, &AtriumApp::ScriptPrintOutput);
    t.setTemplate("<script id='a'>print('a')</script>");
    svtest::ScopedPrompt prompt;
    // Only one answer is queued for two clicks, so the second has to run on the strength of the
    // first.
    prompt->answerMessage(orv::UiPrompt::Yes);
    t.click("script:///a");
    t.click("script:///a");
    EXPECT_EQ(Texts(printed), (std::vector<std::string>{"a", "a"}));
    // Both clicks printed, yet there was a single question, and its text names the script that was
    // about to run.
    ASSERT_EQ(prompt->requests().size(), 1u);
    EXPECT_NE(prompt->requests()[0].text.find(L"runs the script \"a\""), std::wstring::npos);
}

} // namespace js_tooltip_test

#include "JsToolTipTest.moc"
