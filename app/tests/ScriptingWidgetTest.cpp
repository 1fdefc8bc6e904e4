// The script window inside the program: output, errors and the timing line, stopping a run,
// resetting the engine, loading and saving scripts, the folder and the debugger switch.

#include <string>
#include <vector>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "Panels/Panels.h"
#include "Panels/ScriptingWidget.h"
#include "svframework/Widgets/ScriptEditor/JSEdit.h"
#include "svscript/Engine.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace scripting_widget_test {

using apptest::App;
using orv::UiPrompt;

// The form's widgets, found by their object names.
struct Form {
    // Each lookup runs once, when the Form is built. A name that is not found records a failure
    // but leaves a null pointer here, so a test that then uses that widget would crash instead of
    // failing cleanly.
    explicit Form(QWidget* w)
        : pushButton_LoadScript(Find<QPushButton>(w, "pushButton_LoadScript")),
          pushButton_SaveScript(Find<QPushButton>(w, "pushButton_SaveScript")),
          lineEdit_evaluateIn(Find<QLineEdit>(w, "lineEdit_evaluateIn")),
          pushButton_ChooseFolder(Find<QPushButton>(w, "pushButton_ChooseFolder")),
          plainTextEditScriptSource(Find<JSEdit>(w, "plainTextEditScriptSource")),
          pushButton_StartStop(Find<QPushButton>(w, "pushButton_StartStop")),
          pushButton_Reset(Find<QPushButton>(w, "pushButton_Reset")),
          checkBox_StartWithDebugger(Find<QCheckBox>(w, "checkBox_StartWithDebugger")),
          textEditScriptOutput(Find<QTextEdit>(w, "textEditScriptOutput")) {}

    // Both the type and the object name must match, and findChild also looks below direct
    // children, so the form's nesting does not matter. The check is an EXPECT because gtest's
    // ASSERT macros return without a value and would not compile in a function that returns a
    // pointer.
    template <class T> static T* Find(QWidget* w, const char* name) {
        T* found = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Borrowed pointers: the widget given to the constructor must outlive this struct.
    QPushButton* pushButton_LoadScript;
    QPushButton* pushButton_SaveScript;
    QLineEdit* lineEdit_evaluateIn;
    QPushButton* pushButton_ChooseFolder;
    JSEdit* plainTextEditScriptSource;
    QPushButton* pushButton_StartStop;
    QPushButton* pushButton_Reset;
    QCheckBox* checkBox_StartWithDebugger;
    QTextEdit* textEditScriptOutput;
};

// The order of the members matters. The application is fetched before the widget is built, since
// Qt needs one for any widget, and ui comes last because it searches the finished widget.
// Destruction runs the other way, so ui's pointers are gone before the widgets they point to.
struct Window {
    apptest::TestAtriumApp& app = App();
    orv::ScriptingWidget widget;
    Form ui{&widget};

    // Splitting keeps empty parts: "one\ntwo" gives two lines, a trailing line break would add an
    // empty one, and empty output gives one empty string. The size checks in the tests therefore
    // also catch stray blank lines.
    QStringList lines() const {
        return ui.textEditScriptOutput->toPlainText().split(QLatin1Char('\n'));
    }
    // Goes through the button as a user would. The simulated click is handled before mouseClick
    // returns, so callers can read the output on the next line. The same button stops a script, so
    // calling this while one is running would ask to stop it instead.
    void run(const QString& script) {
        ui.plainTextEditScriptSource->setPlainText(script);
        QTest::mouseClick(ui.pushButton_StartStop, Qt::LeftButton);
    }
    QString folder() const { return ui.lineEdit_evaluateIn->text(); }
};

// Accepts whole, decimal and exponent forms, such as "0", "0.002" or "1.5e-05", because a very
// short run may be printed with an exponent. The anchors reject a line with anything before or
// after the time.
bool IsTimingLine(const QString& line) {
    static const QRegularExpression timing(
        QStringLiteral("^Script evaluation: [0-9]+(\\.[0-9]+)?(e[-+][0-9]+)? seconds$"));
    return timing.match(line).hasMatch();
}

TEST(ScriptingWidget, FormStartsIdleInTheProgramFolder) {
    Window w;
    EXPECT_EQ(w.widget.objectName(), "ScriptingWidgetClass");
    EXPECT_EQ(w.widget.size(), QSize(459, 470));
    EXPECT_EQ(w.folder(), QCoreApplication::applicationDirPath());
    EXPECT_FALSE(w.ui.lineEdit_evaluateIn->isEnabled());
    EXPECT_EQ(w.ui.pushButton_StartStop->text(), "Start script");
    EXPECT_TRUE(w.ui.pushButton_StartStop->isDefault());
    EXPECT_TRUE(w.ui.pushButton_Reset->isEnabled());
    EXPECT_TRUE(w.ui.textEditScriptOutput->isReadOnly());
    const QFont font = w.ui.plainTextEditScriptSource->font();
    // QFontInfo tells which font is really used, where QFont::family would give back just the
    // requested name, so this check needs the font to be installed.
    EXPECT_EQ(QFontInfo(font).family(), "DejaVu Sans Mono");
    EXPECT_TRUE(font.fixedPitch());
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_EQ(w.ui.plainTextEditScriptSource->cursorWidth(), 4);
    EXPECT_EQ(w.ui.plainTextEditScriptSource->objectName(), "plainTextEditScriptSource");
    EXPECT_FALSE(w.ui.pushButton_SaveScript->isEnabled());
    // The save button has to follow the text both ways: enabled once there is some, disabled again
    // when the editor is cleared.
    w.ui.plainTextEditScriptSource->setPlainText("1");
    EXPECT_TRUE(w.ui.pushButton_SaveScript->isEnabled());
    w.ui.plainTextEditScriptSource->clear();
    EXPECT_FALSE(w.ui.pushButton_SaveScript->isEnabled());
    // The Scripting dock is filled with the window.
    QWidget dock;
    EXPECT_NE(qobject_cast<orv::ScriptingWidget*>(panels::MakeScriptingPanel(&dock)), nullptr);
}

TEST(ScriptingWidget, ShowsOutputErrorsResultsAndTheTime) {
    Window w;
    // Printed lines, then an undefined result shows nothing but the time.
    w.run("print('one'); print('two'); var x;");
    QStringList lines = w.lines();
    // Two printed lines and the time. The var statement gives no value of its own and print yields
    // undefined, so a fourth line would mean that the undefined result was shown.
    ASSERT_EQ(lines.size(), 3) << w.ui.textEditScriptOutput->toPlainText().toStdString();
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[1], "two");
    EXPECT_TRUE(IsTimingLine(lines[2])) << lines[2].toStdString();

    // A result that is not undefined is shown; the output starts afresh for each run.
    w.run("print('a'); 6 * 7");
    lines = w.lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[1], "42");
    EXPECT_TRUE(IsTimingLine(lines[2]));

    // A thrown error: once from the engine's report (with its line), once as the result.
    w.run("print('before');\nthrow new Error('boom');");
    const QString text = w.ui.textEditScriptOutput->toPlainText();
    // Just the start is compared, because more lines of the report may follow. The line number is
    // 2 because the throw stands after the line break in the script.
    EXPECT_TRUE(text.startsWith("before\n[ERROR] line: 2 : Error: boom")) << text.toStdString();
    lines = w.lines();
    ASSERT_GE(lines.size(), 3);
    // Counted from the end, since the length of the engine's report is left open: the result comes
    // last but one, then the time.
    EXPECT_EQ(lines[lines.size() - 2], "[ERROR] Error: boom");
    EXPECT_TRUE(IsTimingLine(lines.last()));

    // The run happens in the window's folder.
    svtest::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    {
        svtest::ScopedPrompt prompt;
        // Answers are queued before the click, because the question is asked and answered while
        // mouseClick is still running.
        prompt->answerFile(UiPrompt::Kind::Folder, {folder.toStdWString()});
        QTest::mouseClick(w.ui.pushButton_ChooseFolder, Qt::LeftButton);
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].title, L"Choose a folder");
        // The folder dialog is handed the current folder as its starting point.
        EXPECT_EQ(prompt->requests()[0].text,
                  QCoreApplication::applicationDirPath().toStdWString());
        prompt->answerFile(UiPrompt::Kind::Folder, {}); // cancelled: unchanged
        QTest::mouseClick(w.ui.pushButton_ChooseFolder, Qt::LeftButton);
    }
    EXPECT_EQ(w.folder(), folder);
    w.run("print(VELM_CurrentFolder)");
    EXPECT_EQ(w.lines().value(0), folder);

    // An empty script runs nothing and leaves the output.
    w.run("");
    // Each run clears the output first, so the folder line from the previous run is still here
    // only if no new run began.
    EXPECT_EQ(w.lines().value(0), folder);
}

TEST(ScriptingWidget, StopsARunningScriptWhenTheUserAgrees) {
    Window w;
    svtest::ScopedPrompt prompt;
    QString textWhileRunning;
    // Both flags start as true, the opposite of what is expected, so the test also fails if the
    // timer's code never runs.
    bool resetWhileRunning = true;
    bool resetAfterInnerRun = true;
    int stopClicks = 0;
    // Fires while w.run below is still inside the endless loop, which works only because events
    // are handled during a script. Everything in this lambda thus happens in the middle of the
    // outer run.
    QTimer::singleShot(100, [&] {
        textWhileRunning = w.ui.pushButton_StartStop->text();
        resetWhileRunning = w.ui.pushButton_Reset->isEnabled();
        // An inner run (a tooltip's script) that ends must not free Reset while the outer
        // run goes on, not even when its end is reported.
        w.app.EvaluateScript("print('inner')", QString());
        // Reports the end of a run by hand while the outer script is still going; Reset must stay
        // disabled all the same.
        w.widget.ScriptIsRunning(false);
        resetAfterInnerRun = w.ui.pushButton_Reset->isEnabled();
        // First the user says No and the script goes on, then Yes.
        prompt->answerMessage(UiPrompt::No);
        QTest::mouseClick(w.ui.pushButton_StartStop, Qt::LeftButton);
        prompt->answerMessage(UiPrompt::Yes);
        QTest::mouseClick(w.ui.pushButton_StartStop, Qt::LeftButton);
        // Set after both clicks have returned, so the check for 2 below shows that the lambda got
        // to its end.
        stopClicks = 2;
    });
    // The loop has no end of its own: this call returns only once the Yes in the timer's lambda
    // has stopped the script. If stopping breaks, the test hangs here rather than failing.
    w.run("print('looping'); while (true) {}");
    EXPECT_EQ(stopClicks, 2);
    EXPECT_EQ(textWhileRunning, "Stop script");
    EXPECT_FALSE(resetWhileRunning);
    EXPECT_FALSE(resetAfterInnerRun);
    EXPECT_EQ(w.ui.pushButton_StartStop->text(), "Start script");
    EXPECT_TRUE(w.ui.pushButton_Reset->isEnabled());
    const std::vector<svtest::ScriptedPrompt::Request> asked = prompt->requests();
    ASSERT_EQ(asked.size(), 2u);
    for (const auto& q : asked) {
        EXPECT_EQ(q.title, L"Stop JavaScript evaluation");
        EXPECT_EQ(q.text,
                  L"The JavaScript script is still running. Do you want to stop the evaluation?");
        EXPECT_EQ(q.icon, UiPrompt::Icon::Warning);
        EXPECT_EQ(q.buttons, UiPrompt::Yes | UiPrompt::No);
        EXPECT_EQ(q.defaultButton, UiPrompt::Yes);
    }
    // The inner run prints into the same output without clearing it, so its line follows
    // "looping". The stopped script then leaves an error line before the time.
    const QStringList lines = w.lines();
    EXPECT_EQ(lines.value(0), "looping");
    EXPECT_EQ(lines.value(1), "inner");
    EXPECT_TRUE(lines.value(2).startsWith("[ERROR] ")) << lines.value(2).toStdString();
    EXPECT_TRUE(IsTimingLine(lines.last()));
}

TEST(ScriptingWidget, ResetAsksThenForgetsTheGlobals) {
    Window w;
    w.run("var kept = 5;");
    svtest::ScopedPrompt prompt;
    prompt->answerMessage(UiPrompt::No);
    QTest::mouseClick(w.ui.pushButton_Reset, Qt::LeftButton);
    // The first script's only output was its time, and it is still there: saying No has not
    // touched the output.
    EXPECT_TRUE(IsTimingLine(w.lines().value(0)));
    w.run("kept");
    EXPECT_EQ(w.lines().value(0), "5");

    // A QPointer turns null when its object is deleted, so the isNull check after the click shows
    // that the old engine is really gone, not just replaced.
    QPointer<velm::js::Engine> before = w.app.ScriptEngine();
    prompt->answerMessage(UiPrompt::Yes);
    QTest::mouseClick(w.ui.pushButton_Reset, Qt::LeftButton);
    EXPECT_TRUE(before.isNull());
    EXPECT_EQ(w.ui.textEditScriptOutput->toPlainText(), "Script runtime has been reset.");
    const auto asked = prompt->requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].title, L"Reset Script Runtime");
    EXPECT_EQ(asked[1].text, L"Reset the script runtime and lose any local changes?");
    EXPECT_EQ(asked[1].defaultButton, UiPrompt::Yes);
    w.run("typeof kept");
    // typeof returns the text "undefined", which is a real result and so is shown. Plain "kept"
    // would throw an error in the new engine.
    EXPECT_EQ(w.lines().value(0), "undefined");
}

// A reset asked for from inside a run does not delete the engine under it: the engine goes
// once the run has unwound.
TEST(ScriptingWidget, EngineIsReplacedOnlyAfterTheRunUnwinds) {
    auto& app = App();
    QPointer<velm::js::Engine> before = app.ScriptEngine();
    bool alive = false;
    // The handler runs inside the script's print call, which puts the reset request in the middle
    // of a run.
    const QMetaObject::Connection once =
        QObject::connect(&app, &AtriumApp::ScriptPrintOutput, [&](const QString&) {
            app.CreateScriptEngine();
            // Right after the request the old engine must still exist and still be the current
            // one.
            alive = !before.isNull() && app.ScriptEngine() == before.data();
        });
    app.EvaluateScript("print('x'); 1", QString());
    // The handler refers to local variables of this test, so it must be disconnected before they
    // go out of scope; a later print would otherwise write to dead variables.
    QObject::disconnect(once);
    EXPECT_TRUE(alive);
    // Events are processed for up to 2000 ms, as the old engine may be deleted from the event loop
    // after the run has returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return before.isNull(); }, 2000));
    ASSERT_NE(app.ScriptEngine(), nullptr);
    EXPECT_EQ(app.EvaluateScript("1 + 1", QString()).toInt32(), 2);
}

TEST(ScriptingWidget, LoadsScriptsAndTakesTheirFolder) {
    Window w;
    svtest::TempDir dir;
    dir.write("sub/a.js", "print('loaded');\n");
    // The folder must exist for "link/.." to resolve on disk. The path chosen is
    // "link/../sub/a.js", yet the window has to show the tidy folder "sub".
    dir.mkdir("link");
    const QString file = QString::fromStdString(dir.sub("link/../sub/a.js"));
    svtest::ScopedPrompt prompt;
    // An empty editor is replaced without a question.
    prompt->answerFile(UiPrompt::Kind::OpenFile, {file.toStdWString()});
    QTest::mouseClick(w.ui.pushButton_LoadScript, Qt::LeftButton);
    EXPECT_EQ(w.ui.plainTextEditScriptSource->toPlainText(), "print('loaded');\n");
    EXPECT_EQ(w.folder(), QString::fromStdString(dir.sub("sub")));
    ASSERT_EQ(prompt->requests().size(), 1u);
    EXPECT_EQ(prompt->requests()[0].title, L"Load Script");
    EXPECT_EQ(prompt->requests()[0].filter, L"Script Files (*.js)");
    EXPECT_EQ(prompt->requests()[0].text, QCoreApplication::applicationDirPath().toStdWString());

    // A script in the editor: No keeps it, without a file dialog.
    w.ui.plainTextEditScriptSource->setPlainText("mine");
    prompt->answerMessage(UiPrompt::No);
    QTest::mouseClick(w.ui.pushButton_LoadScript, Qt::LeftButton);
    EXPECT_EQ(w.ui.plainTextEditScriptSource->toPlainText(), "mine");
    ASSERT_EQ(prompt->requests().size(), 2u);
    EXPECT_EQ(prompt->requests()[1].title, L"Load Script");
    EXPECT_EQ(prompt->requests()[1].text, L"Replace the current script and lose any changes?");

    // A file that cannot be read: its box, the editor and the folder unchanged.
    const QString missing = QString::fromStdString(dir.sub("missing.js"));
    // Three answers in the order they are needed: Yes to replacing the text, the file, then Ok for
    // the error box.
    prompt->answerMessage(UiPrompt::Yes);
    prompt->answerFile(UiPrompt::Kind::OpenFile, {missing.toStdWString()});
    prompt->answerMessage(UiPrompt::Ok);
    QTest::mouseClick(w.ui.pushButton_LoadScript, Qt::LeftButton);
    EXPECT_EQ(w.ui.plainTextEditScriptSource->toPlainText(), "mine");
    EXPECT_EQ(w.folder(), QString::fromStdString(dir.sub("sub")));
    const auto asked = prompt->requests();
    // The requests add up over the whole test: one file dialog, the question answered No, then
    // question, file dialog and error box. Index 3 is therefore the last file dialog and 4 the
    // error box.
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked[3].text, QString::fromStdString(dir.sub("sub")).toStdWString());
    EXPECT_EQ(asked[4].title, L"Load Script");
    EXPECT_EQ(asked[4].text,
              (QStringLiteral("Cannot read file %1:\nNo such file or directory.").arg(missing))
                  .toStdWString());
    EXPECT_EQ(asked[4].buttons, UiPrompt::Ok);
}

TEST(ScriptingWidget, SavesWithTheExtension) {
    Window w;
    svtest::TempDir dir;
    svtest::ScopedPrompt prompt;
    // Nothing to save: no dialog.
    w.widget.SaveScript();
    EXPECT_TRUE(prompt->requests().empty());

    w.ui.plainTextEditScriptSource->setPlainText("print('saved');");
    struct Case {
        std::string chosen;
        std::string written;
    };
    // The extension is compared without regard to case, so "UPPER.JS" stays as it is. Another
    // extension is kept and the right one added: "name.txt" becomes "name.txt.js".
    const Case cases[] = {{"plain", "plain.js"},
                          {"UPPER.JS", "UPPER.JS"},
                          {"x.js", "x.js"},
                          {"name.txt", "name.txt.js"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        prompt->answerFile(UiPrompt::Kind::SaveFile, {dir.wsub(c.chosen)});
        QTest::mouseClick(w.ui.pushButton_SaveScript, Qt::LeftButton);
        EXPECT_EQ(svtest::ReadText(dir.sub(c.written)), "print('saved');");
        EXPECT_EQ(w.folder(), QString::fromStdString(dir.path()));
    }
    EXPECT_EQ(prompt->requests()[0].title, L"Save Script");
    EXPECT_EQ(prompt->requests()[0].filter, L"Script Files (*.js)");
    // An old file is replaced as a whole.
    w.ui.plainTextEditScriptSource->setPlainText("1");
    prompt->answerFile(UiPrompt::Kind::SaveFile, {dir.wsub("plain.js")});
    QTest::mouseClick(w.ui.pushButton_SaveScript, Qt::LeftButton);
    // The old text was 15 characters long and the new one is 1, so any remainder of the old file
    // would show up here.
    EXPECT_EQ(svtest::ReadText(dir.sub("plain.js")), "1");

    // A file that cannot be written: its box, the folder unchanged.
    const QString bad = QString::fromStdString(dir.sub("none/s.js"));
    prompt->answerFile(UiPrompt::Kind::SaveFile, {bad.toStdWString()});
    prompt->answerMessage(UiPrompt::Ok);
    QTest::mouseClick(w.ui.pushButton_SaveScript, Qt::LeftButton);
    const auto asked = prompt->requests();
    EXPECT_EQ(asked.back().title, L"Save Script");
    EXPECT_EQ(asked.back().text,
              (QStringLiteral("Cannot write file %1:\nNo such file or directory.").arg(bad))
                  .toStdWString());
    EXPECT_EQ(w.folder(), QString::fromStdString(dir.path()));
    // The folder "none" was never made, so opening the file fails, and saving must not create the
    // folder to get round that.
    EXPECT_FALSE(QFileInfo::exists(bad));
}

TEST(ScriptingWidget, DebuggerSwitchReachesTheEngineOnlyWhenItChanges) {
    Window w;
    std::vector<bool> calls;
    // This hook belongs to the application object and refers to the local list, which is why it is
    // cleared at the end of the test.
    w.app.onEvaluateWithDebugger = [&](bool on) { calls.push_back(on); };
    w.ui.checkBox_StartWithDebugger->setChecked(true);
    w.ui.checkBox_StartWithDebugger->setChecked(true);
    // The second setChecked(true) changes nothing, so just one call has arrived.
    EXPECT_EQ(calls, std::vector<bool>{true});
    {
        svtest::ScopedPrompt prompt;
        prompt->answerMessage(UiPrompt::Yes);
        w.widget.Reset(); // the new engine is not told
    }
    EXPECT_EQ(calls, std::vector<bool>{true});
    // The box kept its tick through the reset, so clearing it is a real change and gives the
    // second call.
    w.ui.checkBox_StartWithDebugger->setChecked(false);
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    w.app.onEvaluateWithDebugger = nullptr;
}

} // namespace scripting_widget_test
