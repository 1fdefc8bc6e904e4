/*
 * Checks the script engine from the outside: scripts run through a RecordedEngine, and what it
 * gathers (printed lines, error texts, running-state changes) is compared with what each script
 * should leave behind. The first tests look at the names and type conversions a fresh engine
 * offers; the rest cover printing, including other files, error reports, aborting and deletion.
 * The include tests share a small folder tree built by their fixture. The abort, nesting and
 * deletion tests depend on the engine processing Qt events while a script loops, because a timer
 * callback has to get in while the test thread is still inside the evaluation.
 */
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QMetaType>
#include <QPointer>
#include <QScriptValueIterator>
#include <QTimer>
#include <QVariant>

#include <gtest/gtest.h>

#include "ScriptTestApp.h"
#include "svscript/Application.h"
#include "svscript/BBox2d.h"
#include "svscript/BBox3d.h"
#include "svscript/Color.h"
#include "svscript/DataProvider.h"
#include "svscript/Database.h"
#include "svscript/Document.h"
#include "svscript/Enums.h"
#include "svscript/Fdo.h"
#include "svscript/FdoDatabase.h"
#include "svscript/FdoGeometry.h"
#include "svscript/FdoRow.h"
#include "svscript/FdoTable.h"
#include "svscript/FeatureSet.h"
#include "svscript/File.h"
#include "svscript/Flythread.h"
#include "svscript/Import/DataImportConfig.h"
#include "svscript/Import/FbxImportConfig.h"
#include "svscript/Import/FdoImportConfig.h"
#include "svscript/Import/LandXMLImportConfig.h"
#include "svscript/Import/OrvicImportConfig.h"
#include "svscript/Import/RasterImportConfig.h"
#include "svscript/Model.h"
#include "svscript/ModelInfo.h"
#include "svscript/NewModelConfig.h"
#include "svscript/SelectionSet.h"
#include "svscript/ThemeConfig.h"
#include "svscript/ThemeType.h"
#include "svscript/Themes.h"
#include "svscript/Ui.h"
#include "svscript/UrlReader.h"
#include "svscript/Vec2d.h"
#include "svscript/Vec3d.h"
#include "svscript/Velm.h"
#include "svtest/TempDir.h"

namespace engine_test {

using scripttest::RecordedEngine;

// Collects the names a script would see when listing the object: the iterator also visits hidden
// properties, so those flagged SkipInEnumeration are left out. Sorting makes the result
// independent of property order.
QStringList Names(const QScriptValue& object) {
    QStringList names;
    QScriptValueIterator it(object);
    while (it.hasNext()) {
        it.next();
        if (!(it.flags() & QScriptValue::SkipInEnumeration))
            names << it.name();
    }
    names.sort();
    return names;
}

// Compares in both directions, so a missing global and an unexpected extra one both fail. The
// constructors inside velm are compared as one exact list, which has to be extended when a class
// is added.
TEST(EngineGlobals, FreshEngineHasExactlyTheGlobalsAndConstructors) {
    RecordedEngine r;
    // Beyond what a bare engine lists (the script language's own extras), exactly ours.
    const QStringList ours{"app", "fdo", "file", "gc", "include", "log", "print", "ui", "velm"};
    // A plain QScriptEngine gives the baseline, so names that QtScript itself adds need not be
    // spelled out and do not count as extras.
    QScriptEngine bare;
    const QStringList bareNames = Names(bare.globalObject());
    const QStringList globals = Names(r.engine->globalObject());
    for (const QString& name : ours)
        EXPECT_TRUE(globals.contains(name)) << name.toStdString();
    for (const QString& name : globals)
        EXPECT_TRUE(ours.contains(name) || bareNames.contains(name)) << name.toStdString();
    // For functions strict equality is identity: log must be the same function object as print,
    // not a second one that behaves alike.
    EXPECT_TRUE(r.engine->globalObject().property("print").strictlyEquals(
        r.engine->globalObject().property("log")));
    // The folder variable is there only during an evaluation, so an engine that has run nothing
    // must not have it.
    EXPECT_FALSE(r.engine->globalObject().property("VELM_CurrentFolder").isValid());

    QStringList ctors;
    QScriptValueIterator it(r.engine->globalObject().property("velm"));
    while (it.hasNext()) {
        it.next();
        // Only values made from a QMetaObject return one here, which picks the constructors out of
        // velm and passes over anything else stored there.
        if (it.value().toQMetaObject())
            ctors << it.name();
    }
    // The expected list is alphabetical and QStringList equality looks at positions, so sort
    // before comparing.
    ctors.sort();
    EXPECT_EQ(ctors, (QStringList{"BBox2d", "BBox3d", "Color", "Db", "Enums", "FbxImportConfig",
                                  "FdoImportConfig", "Geometry", "LandXMLImportConfig", "ModelInfo",
                                  "NewModelConfig", "OrvicImportConfig", "RasterImportConfig",
                                  "Theme", "ThemeConfig", "UrlReader", "Vec2d", "Vec3d"}));
}

// Every type a script class shows to scripts converts: built-in types natively, the others
// through a conversion this engine registered (else they would arrive as opaque variants).
TEST(EngineGlobals, EveryScriptVisibleTypeOfEveryScriptClassConverts) {
    // Conversions in QtScript belong to one engine instance, so the check needs a real engine and
    // not just the meta objects.
    RecordedEngine r;
    const QMetaObject* classes[] = {&velm::js::Velm::staticMetaObject,
                                    &velm::js::Enums::staticMetaObject,
                                    &velm::js::Fdo::staticMetaObject,
                                    &velm::js::File::staticMetaObject,
                                    &velm::js::Ui::staticMetaObject,
                                    &velm::js::Application::staticMetaObject,
                                    &velm::js::Vec2d::staticMetaObject,
                                    &velm::js::Vec3d::staticMetaObject,
                                    &velm::js::BBox2d::staticMetaObject,
                                    &velm::js::BBox3d::staticMetaObject,
                                    &velm::js::Color::staticMetaObject,
                                    &velm::js::FdoGeometry::staticMetaObject,
                                    &velm::js::UrlReader::staticMetaObject,
                                    &velm::js::ModelInfo::staticMetaObject,
                                    &velm::js::Database::staticMetaObject,
                                    &velm::js::NewModelConfig::staticMetaObject,
                                    &velm::js::FdoImportConfig::staticMetaObject,
                                    &velm::js::OrvicImportConfig::staticMetaObject,
                                    &velm::js::FbxImportConfig::staticMetaObject,
                                    &velm::js::LandXMLImportConfig::staticMetaObject,
                                    &velm::js::RasterImportConfig::staticMetaObject,
                                    &velm::js::ThemeType::staticMetaObject,
                                    &velm::js::ThemeConfig::staticMetaObject,
                                    &velm::js::FdoDatabase::staticMetaObject,
                                    &velm::js::FdoTable::staticMetaObject,
                                    &velm::js::FdoRow::staticMetaObject,
                                    &velm::js::Model::staticMetaObject,
                                    &velm::js::FeatureSet::staticMetaObject,
                                    &velm::js::SelectionSet::staticMetaObject,
                                    &velm::js::DataProvider::staticMetaObject,
                                    &velm::js::DataImportConfig::staticMetaObject,
                                    &velm::js::Document::staticMetaObject,
                                    &velm::js::Themes::staticMetaObject,
                                    &velm::js::Flythread::staticMetaObject};
    int checked = 0;
    // Checks one type name taken from a method or property. ASSERT_NE leaves only this lambda, so
    // an unregistered type is reported and the loops go on with the next one.
    auto check = [&](const QMetaObject* meta, const QByteArray& type, const QByteArray& where) {
        if (type.isEmpty() || type == "void")
            return;
        ++checked;
        const int id = QMetaType::type(type.constData());
        ASSERT_NE(id, QMetaType::UnknownType) << meta->className() << "::" << where.constData()
                                              << " has the unregistered type " << type.constData();
        // Ids below QMetaType::User are Qt's built-in types, which need no conversion of ours.
        if (id < QMetaType::User)
            return;
        // A null copy pointer makes QVariant hold a default-constructed value, which is enough to
        // pick the conversion by type. When none is registered QtScript falls back to wrapping the
        // variant, and isVariant shows that.
        const QScriptValue value = r.engine->toScriptValue(QVariant(id, nullptr));
        EXPECT_FALSE(value.isVariant()) << meta->className() << "::" << where.constData()
                                        << ": no conversion for " << type.constData();
    };
    for (const QMetaObject* meta : classes) {
        // Starting at QObject's own count skips what the classes inherit from it, such as
        // deleteLater, while methods of classes in between are still checked.
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            // Private slots are in the meta object too, but scripts cannot call them, so their
            // types do not matter.
            if (method.access() == QMetaMethod::Private)
                continue;
            check(meta, method.typeName(), method.methodSignature());
            for (const QByteArray& type : method.parameterTypes())
                check(meta, type, method.methodSignature());
        }
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i)
            check(meta, meta->property(i).typeName(), meta->property(i).name());
    }
    // Guards against passing without having looked at anything, for example if the loops were to
    // start past the last method.
    EXPECT_GT(checked, 50);
}

// Also fixes how values turn into text: null and undefined print as words, and 1.5 keeps its plain
// form.
TEST(EnginePrint, JoinsArgumentsWithNothingBetween) {
    struct Case {
        const char* script;
        const char* printed;
    } cases[] = {{"print('a', 1, true)", "a1true"},
                 {"print()", ""},
                 {"log('a', 1, true)", "a1true"},
                 {"log()", ""},
                 {"print(null, undefined, 1.5)", "nullundefined1.5"}};
    for (const Case& c : cases) {
        // A new engine per case keeps the printed list down to this case's output.
        RecordedEngine r;
        const QScriptValue result = r.Run(c.script);
        EXPECT_TRUE(result.isUndefined()) << c.script;
        // One call gives exactly one entry, even without arguments: print() leaves a list holding
        // one empty string, not an empty list.
        EXPECT_EQ(r.printed, QStringList{QString(c.printed)}) << c.script;
        EXPECT_TRUE(r.errors.isEmpty()) << c.script << ": " << r.errors.join("|").toStdString();
    }
}

TEST(EnginePrint, GcRunsAndReturnsUndefined) {
    RecordedEngine r;
    // No variable refers to the Vec2d, so the collector has one of our objects to deal with. The
    // value of the script is that of its last statement, gc().
    EXPECT_TRUE(r.Run("new velm.Vec2d(1, 2); gc()").isUndefined());
    EXPECT_TRUE(r.errors.isEmpty());
}

// Builds a folder F where main.js includes lib/x.js one level down, so a test can tell the
// including file's folder from the included one's.
class EngineInclude : public ::testing::Test {
protected:
    void SetUp() override {
        dir.mkdir("F/lib");
        folder = QString::fromStdString(dir.sub("F"));
        // Prints the folder it sees while running, then declares a function and a variable, so
        // tests can check both the folder and where declarations end up.
        dir.write("F/lib/x.js", "print('inside ', VELM_CurrentFolder);\nfunction fromX() { return "
                                "42; }\nvar fromXVar = 7;\n");
        dir.write("F/main.js", "include('lib/x.js');\nprint('after ', "
                               "VELM_CurrentFolder);\nprint(fromX(), fromXVar);\n");
        // Exists but has no content, which include reports differently from a file it cannot find.
        dir.write("F/empty.js", "");
    }

    svtest::TempDir dir{"svscript"};
    QString folder;
};

TEST_F(EngineInclude, RelativeNameResolvesAgainstTheIncludingFilesFolder) {
    RecordedEngine r;
    r.engine->evaluateFile(folder + "/main.js");
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
    // The folder switches to F/lib inside x.js and is back at F afterwards. The last entry is
    // print(42, 7), joined without a separator to 427.
    EXPECT_EQ(r.printed, (QStringList{"inside " + folder + "/lib", "after " + folder, "427"}));
    EXPECT_FALSE(r.engine->lastEvaluationFailed());
}

TEST_F(EngineInclude, DeclarationsLandInTheCallersScope) {
    RecordedEngine r;
    // Inside a function they stay in that function's scope, out of the global one.
    r.Run("function f() { include('lib/x.js'); }\nf(); print(typeof fromX);", folder);
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
    // Entry 0 is the line x.js prints itself, so entry 1 is ours. value() returns an empty string
    // when the entry is missing, so a script that failed early gives a mismatch and not a crash.
    EXPECT_EQ(r.printed.value(1), "undefined");
    r.printed.clear();
    // At the top level the caller's scope is the global one, so the same file now leaves fromX and
    // fromXVar visible after the include.
    r.Run("include('lib/x.js'); print(typeof fromX, ' ', fromXVar);", folder);
    EXPECT_EQ(r.printed.value(1), "function 7");
}

// A failing include must throw an ordinary script error that try and catch can handle. A relative
// name that resolves to nothing is reported with no path after the colon, while an absolute one is
// repeated in the text.
TEST_F(EngineInclude, ErrorsCarryTheirTexts) {
    struct Case {
        QString call;
        QString message;
    } cases[] = {
        {"include()", "wrong number of arguments for the \"include(filename)\" function"},
        {"include('a', 'b')", "wrong number of arguments for the \"include(filename)\" function"},
        {"include('missing.js')", "could not include the JS file: "},
        {"include('/no/such/folder/x.js')", "could not include the JS file: /no/such/folder/x.js"},
        {"include('empty.js')", "could not read the content of the JS file: " + folder +
                                    "/empty.js; or the file was empty."},
    };
    for (const Case& c : cases) {
        RecordedEngine r;
        // The script ends with m, so the message comes back as the result, and the folder sits at
        // index 1 of the printed list, after the message.
        const QScriptValue v = r.Run("var m; try { " + c.call +
                                         "; } catch (e) { m = e.message; }\n"
                                         "print(m); print(VELM_CurrentFolder); m",
                                     folder);
        EXPECT_EQ(v.toString(), c.message) << c.call.toStdString();
        // A failed include must leave the current folder as it was before the call.
        EXPECT_EQ(r.printed.value(1), folder) << c.call.toStdString();
    }
}

TEST_F(EngineInclude, ByteOrderMarkIsHonoured) {
    // The first three bytes are the UTF-8 byte order mark, and C3 A9 is an e with an acute accent.
    // A C++ hex escape swallows hex digits that follow it, so the text right after one must not
    // begin with 0-9 or a-f.
    dir.write("F/bom.js", "\xEF\xBB\xBFprint('\xC3\xA9t\xC3\xA9');");
    RecordedEngine r;
    r.engine->evaluateFile(folder + "/bom.js");
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
    // Read in a one-byte encoding, each accented letter would come out as two characters and the
    // comparison would fail.
    EXPECT_EQ(r.printed, QStringList{QString::fromUtf8("\xC3\xA9t\xC3\xA9")});
}

// A file name is pasted into the generated include call as a string literal: a name holding a
// quote is read as a name and never run.
TEST_F(EngineInclude, FileNameWithQuotesIsReadAsANameNeverRun) {
    // Pasted without escaping, this name would turn the call into include("x"); print("y") and
    // print y.
    const std::string hostile = "x\"); print(\"y";
    dir.write("F/" + hostile, "print('file ran');");
    RecordedEngine r;
    r.engine->evaluateFile(folder + "/" + QString::fromStdString(hostile));
    EXPECT_EQ(r.printed, QStringList{"file ran"});
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();

    RecordedEngine missing;
    // Here a backslash stands before the quote. Escaping the quote alone would give an escaped
    // backslash followed by a bare quote, which ends the string, so backslashes have to be escaped
    // as well.
    const QString name = folder + "/nope\\\"); print(\"y";
    missing.engine->evaluateFile(name);
    EXPECT_TRUE(missing.printed.isEmpty());
    // ASSERT, because the next check reads the first entry. That check compares only the start of
    // the text, as a backtrace may follow the message.
    ASSERT_EQ(missing.errors.size(), 1);
    EXPECT_TRUE(
        missing.errors[0].startsWith("line: 1 : Error: could not include the JS file: " + name))
        << missing.errors[0].toStdString();
}

// Follows one failure through the error report, the running states and the engine's stored error,
// then checks that the next evaluation wipes them.
TEST(EngineEvaluation, UncaughtErrorIsReportedWithLineAndBacktrace) {
    RecordedEngine r;
    const QScriptValue v = r.Run("throw new Error(\"x\")");
    EXPECT_TRUE(v.isError());
    ASSERT_EQ(r.errors.size(), 1);
    // Thrown at the top level the backtrace has no frame to list.
    EXPECT_EQ(r.errors[0], "line: 1 : Error: x\n");
    // The end is reported even though the script threw, so a listener is not left believing that
    // it still runs.
    EXPECT_EQ(r.runningStates, (std::vector<bool>{true, false}));
    EXPECT_TRUE(r.engine->lastEvaluationFailed());
    EXPECT_EQ(r.engine->lastError(), r.errors[0]);
    // The text stays available in lastError, but QtScript's own exception state is already cleared
    // when the evaluation returns.
    EXPECT_FALSE(r.engine->hasUncaughtException());

    // The next evaluation starts clean.
    EXPECT_EQ(r.Run("1 + 1").toInt32(), 2);
    EXPECT_FALSE(r.engine->lastEvaluationFailed());
    EXPECT_TRUE(r.engine->lastError().isEmpty());

    r.errors.clear();
    r.Run("function thrower() {\n  throw new Error('y');\n}\nthrower();");
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.errors[0].startsWith("line: 2 : Error: y\n")) << r.errors[0].toStdString();
}

TEST(EngineEvaluation, EmptyFolderMeansTheWorkingDirectoryAndIsRestored) {
    RecordedEngine r;
    // With no folder given, scripts see the working directory of the process as an absolute path.
    EXPECT_EQ(r.Run("VELM_CurrentFolder").toString(), QDir::current().absolutePath());
    EXPECT_EQ(r.Run("VELM_CurrentFolder", "/some/where").toString(), "/some/where");
    // Put back as it was before the first evaluation: absent.
    EXPECT_FALSE(r.engine->globalObject().property("VELM_CurrentFolder").isValid());
}

TEST(EngineAbort, TimerAbortsAnEndlessLoopOnce) {
    RecordedEngine r;
    // Starts out true so that the check below fails if the timer callback never runs.
    bool evaluatingAfterRequest = true;
    // Run blocks this thread in the endless loop, so the callback can fire only because the engine
    // processes events during the evaluation.
    QTimer::singleShot(50, [&] {
        EXPECT_TRUE(r.engine->isEvaluating());
        r.engine->abortEvaluation();
        // isEvaluating turns false as soon as the abort is requested, before the script has
        // unwound.
        evaluatingAfterRequest = r.engine->isEvaluating();
    });
    // Function declarations are hoisted, so later exists although the loop never finishes. An
    // aborted evaluation has no result, hence the invalid value.
    const QScriptValue v = r.Run("function later() { print('later'); }\nwhile (true) {}");
    EXPECT_FALSE(v.isValid());
    EXPECT_EQ(r.errors, QStringList{"exception: script evaluation aborted"});
    EXPECT_EQ(r.runningStates, (std::vector<bool>{true, false}));
    EXPECT_FALSE(evaluatingAfterRequest);
    EXPECT_TRUE(r.engine->lastEvaluationFailed());

    // A script function called between evaluations (as a signal handler is) leaves nothing
    // behind for the next evaluation to report.
    r.engine->globalObject().property("later").call();
    r.engine->clearExceptions();
    r.errors.clear();
    // 0 + 1 + 2 + 3 gives 6: the loop ran to its end, so the earlier abort request no longer
    // counts.
    EXPECT_EQ(r.Run("var s = 0; for (var i = 0; i < 4; ++i) s += i; s").toInt32(), 6);
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join("|").toStdString();
    EXPECT_FALSE(r.engine->lastEvaluationFailed());
    EXPECT_FALSE(r.engine->shouldAbort());
}

TEST(EngineAbort, IdleEngineIgnoresTheRequest) {
    RecordedEngine r;
    // Nothing is running, so the request must not be stored: a flag left set could stop the next
    // script before it returns 3.
    r.engine->abortEvaluation();
    EXPECT_FALSE(r.engine->shouldAbort());
    EXPECT_EQ(r.Run("3").toInt32(), 3);
    EXPECT_TRUE(r.errors.isEmpty());
}

TEST(EngineAbort, WithoutTheAgentTheScriptRunsOn) {
    RecordedEngine r(false);
    // The zero timer is due at once, so the request arrives while the 200 ms loop is still
    // running.
    QTimer::singleShot(0, [&] { r.engine->abortEvaluation(); });
    // Long enough for several rounds of event processing, bounded by the work itself.
    const QScriptValue v =
        r.Run("var n = 0; var t = Date.now(); while (Date.now() - t < 200) ++n; 'done'");
    EXPECT_EQ(v.toString(), "done");
    EXPECT_TRUE(r.errors.isEmpty());
    // The request was noted, but without the agent nothing acts on it, and the flag is still set
    // after the script has ended normally.
    EXPECT_TRUE(r.engine->shouldAbort());
}

// An evaluation started by a handler inside another one leaves the outer one running.
TEST(EngineEvaluation, NestedEvaluationKeepsTheOuterOneRunning) {
    RecordedEngine r;
    bool stillEvaluating = false;
    // Runs inside the outer loop's event processing: it evaluates a second script on the same
    // engine, notes whether the outer one still counts as running, then lets the loop end.
    QTimer::singleShot(0, [&] {
        r.Run("print('inner')");
        stillEvaluating = r.engine->isEvaluating();
        r.engine->globalObject().setProperty("stop", true);
    });
    // The variable has to exist before the script reads it, otherwise the loop condition throws a
    // ReferenceError.
    r.engine->globalObject().setProperty("stop", false);
    r.Run("while (!stop) {} print('outer')");
    EXPECT_EQ(r.printed, (QStringList{"inner", "outer"}));
    EXPECT_TRUE(stillEvaluating);
    // The inner evaluation reports no states of its own; there is one start and one end, for the
    // outermost script.
    EXPECT_EQ(r.runningStates, (std::vector<bool>{true, false}));
}

// An engine asked to go while a script runs on it goes only once the script has unwound.
TEST(EngineEvaluation, DeletionWaitsForTheRunningScript) {
    RecordedEngine r;
    // release() takes the engine away from the recorder, since deleteLater will delete it and a
    // second delete must not follow. QPointer turns null when the object dies, which the checks
    // below rely on.
    QPointer<velm::js::Engine> engine(r.engine.release());
    QTimer::singleShot(0, [&] { engine->deleteLater(); });
    // Fires well after the deletion was requested. Had the engine died too early, the pointer
    // would be null and the callback must not touch it.
    QTimer::singleShot(60, [&] {
        if (engine)
            engine->globalObject().setProperty("stop", true);
    });
    engine->globalObject().setProperty("stop", false);
    const QScriptValue v = engine->evaluateScript("while (!stop) {} 'finished'", QString());
    ASSERT_FALSE(engine.isNull());
    EXPECT_EQ(v.toString(), "finished");
    // No event loop runs in this test, so the posted deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(engine.isNull());
}

} // namespace engine_test
