/*
 * Runs scripts with the application's objects and classes in reach, and reports their output and
 * failures by signals. The constructor fills the global object; evaluateFile and evaluateScript
 * both end in evaluateProgram, which counts nested runs, sets the current folder and collects
 * errors. Native exceptions caught in the global functions and abort requests take one route:
 * stopWithNativeError stores a text and stops the script, and evaluateProgram then reports it.
 * Include uses the current folder for relative names and changes it while the included file runs.
 */
#include "svscript/Engine.h"

#include <exception>
#include <stdexcept>

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QScriptEngineAgent>
#include <QScriptEngineDebugger>
#include <QStringList>
#include <QTextCodec>

#include "Fdo/FdoCaught.h"
#include "svcore/runtime/LeakCheckExemption.h"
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
#include "svscript/ScriptConversions.h"
#include "svscript/SelectionSet.h"
#include "svscript/ThemeConfig.h"
#include "svscript/ThemeType.h"
#include "svscript/Themes.h"
#include "svscript/Ui.h"
#include "svscript/UrlReader.h"
#include "svscript/Vec2d.h"
#include "svscript/Vec3d.h"
#include "svscript/Velm.h"

namespace velm {
namespace js {

namespace {

// Global script property with the folder that relative include names start from. Both places that
// set it save the old value and put it back.
const QString kCurrentFolder = QStringLiteral("VELM_CurrentFolder");
const QString kAborted = QStringLiteral("exception: script evaluation aborted");

// A native exception caught at the boundary to the script engine, as the evaluation reports it.
template <class Body> QScriptValue Guarded(QScriptEngine* engine, Body body) {
    QString text;
    try {
        return body();
    } catch (FdoException* e) {
        // FDO throws pointers, which the std::exception handler would not match, so they need a
        // handler of their own.
        const FdoCaught caught(e);
        text = QStringLiteral("FDO exception: ") + QString::fromStdWString(caught.Message());
    } catch (const std::exception& e) {
        text = QStringLiteral("exception: ") + QString::fromLatin1(e.what());
    } catch (...) {
        text = QStringLiteral("unknown exception");
    }
    // The text is stored on the engine because the exception ends here; evaluateProgram picks it
    // up once the script has stopped.
    if (auto* owner = qobject_cast<Engine*>(engine))
        owner->stopWithNativeError(text);
    return QScriptValue();
}

// The file name as a script string literal: a name holding a quote, a backslash or a line
// break stays a name.
QString StringLiteral(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

} // namespace

// Stops a script once an abort was requested: checked on every function entry and at the start
// of every evaluated program.
class ScriptAbortionAgent : public QScriptEngineAgent {
public:
    explicit ScriptAbortionAgent(Engine* engine) : QScriptEngineAgent(engine), m_engine(engine) {}

    void functionEntry(qint64) override {
        // The request stays set until the next outermost evaluation starts, so functions entered
        // in the meantime are stopped as well.
        if (m_engine->shouldAbort())
            m_engine->stopWithNativeError(kAborted);
    }

private:
    Engine* m_engine;
};

// QtScript keeps a few blocks made by each engine's constructor beyond the engine's life.
Engine::Engine(bool withAbortAgent, QScriptEngineDebugger* debugger, QObject* parent)
    : QScriptEngine(orv::LeakCheckExemption::OpenFor(parent)), m_debugger(debugger) {
    // OpenFor runs while the base constructor's argument is evaluated, so the exemption covers
    // QScriptEngine's constructor and ends here, before the engine's own objects are made.
    orv::LeakCheckExemption::Close();
    if (withAbortAgent) {
        m_agent = std::make_unique<ScriptAbortionAgent>(this);
        setAgent(m_agent.get());
    }

    ScriptConversions::Register(this);

    QScriptValue global = globalObject();
    // The 0 is just the function's "length" property and limits nothing: Include checks its
    // argument count itself and Print takes any number.
    global.setProperty(QStringLiteral("include"), newFunction(&Engine::Include, 0));
    const QScriptValue print = newFunction(&Engine::Print, 0);
    global.setProperty(QStringLiteral("print"), print);
    global.setProperty(QStringLiteral("log"), print);
    global.setProperty(QStringLiteral("gc"), newFunction(&Engine::GC, 0));

    // QtOwnership keeps the garbage collector from deleting these objects when a script drops its
    // references or calls gc().
    global.setProperty(QStringLiteral("velm"), newQObject(new Velm(this), QtOwnership));
    global.setProperty(QStringLiteral("fdo"), newQObject(new Fdo(this), QtOwnership));
    global.setProperty(QStringLiteral("file"), newQObject(new File(this), QtOwnership));
    global.setProperty(QStringLiteral("ui"), newQObject(new Ui(this), QtOwnership));
    m_app = new Application(this);
    global.setProperty(QStringLiteral("app"), newQObject(m_app, QtOwnership));

    FdoDatabase::AddClass(this);
    FdoTable::AddClass(this);
    FdoRow::AddClass(this);
    Model::AddClass(this);
    FeatureSet::AddClass(this);
    SelectionSet::AddClass(this);
    DataProvider::AddClass(this);
    DataImportConfig::AddClass(this);
    Document::AddClass(this);

    // Read back from the global object, so the "velm" property must already be set. Classes added
    // with it and a name are reached through it, as in new velm.Db().
    const QScriptValue velm = global.property(QStringLiteral("velm"));
    Vec2d::AddClass(this, velm, QStringLiteral("Vec2d"));
    Vec3d::AddClass(this, velm, QStringLiteral("Vec3d"));
    BBox2d::AddClass(this, velm, QStringLiteral("BBox2d"));
    BBox3d::AddClass(this, velm, QStringLiteral("BBox3d"));
    Color::AddClass(this, velm, QStringLiteral("Color"));
    FdoGeometry::AddClass(this, velm, QStringLiteral("Geometry"));
    UrlReader::AddClass(this, velm, QStringLiteral("UrlReader"));
    Enums::AddClass(this, velm, QStringLiteral("Enums"));
    ModelInfo::AddClass(this, velm, QStringLiteral("ModelInfo"));
    Database::AddClass(this, velm, QStringLiteral("Db"));
    NewModelConfig::AddClass(this, velm, QStringLiteral("NewModelConfig"));
    FdoImportConfig::AddClass(this, velm, QStringLiteral("FdoImportConfig"));
    OrvicImportConfig::AddClass(this, velm, QStringLiteral("OrvicImportConfig"));
    FbxImportConfig::AddClass(this, velm, QStringLiteral("FbxImportConfig"));
    LandXMLImportConfig::AddClass(this, velm, QStringLiteral("LandXMLImportConfig"));
    RasterImportConfig::AddClass(this, velm, QStringLiteral("RasterImportConfig"));

    Themes::AddClass(this);
    ThemeType::AddClass(this, velm, QStringLiteral("Theme"));
    ThemeConfig::AddClass(this, velm, QStringLiteral("ThemeConfig"));
    Flythread::AddClass(this);

    // Lets Qt events through every 20 milliseconds during a long script. Handlers can then request
    // an abort, start a nested evaluation or deliver a deferred delete, which m_depth and event()
    // deal with.
    setProcessEventsInterval(20);
}

Engine::~Engine() {
    // The "app" object has no Qt parent; it goes with its engine, and its relays with it.
    delete m_app;
    // Uninstalled before it is destroyed, so the engine is not left pointing at a dead agent.
    if (m_agent) {
        setAgent(nullptr);
        m_agent.reset();
    }
}

QScriptValue Engine::evaluateFile(const QString& fileName) {
    // Loading goes through the script's own include(), so files are read and decoded in one place.
    // For /s/a.js the program is include("/s/a.js") with /s as current folder.
    const QScriptProgram program(QStringLiteral("include(%1)").arg(StringLiteral(fileName)),
                                 QString(), 1);
    return evaluateProgram(program, QFileInfo(fileName).absolutePath());
}

QScriptValue Engine::evaluateScript(const QString& script, const QString& currentFolder) {
    return evaluateProgram(QScriptProgram(script, QString(), 1), currentFolder);
}

QScriptValue Engine::evaluateProgram(const QScriptProgram& program, const QString& currentFolder) {
    // Evaluations nest when a handler run by the event processing of a script evaluates too:
    // only the outermost one starts and ends the "running" state.
    const bool outermost = m_depth == 0;
    // A nested run must not clear these: it would drop an abort request or a failure belonging to
    // the outer script. A nested failure thus also marks the outer run as failed.
    if (outermost) {
        m_abortRequested = false;
        m_nativeError.clear();
        m_lastFailed = false;
        m_lastError.clear();
    }
    // Raised before the signal, so a directly connected slot already sees isEvaluating() return
    // true.
    ++m_depth;
    if (outermost)
        emit ScriptIsRunning(true);

    const QString folder = currentFolder.isEmpty() ? QDir::current().absolutePath() : currentFolder;
    QScriptValue global = globalObject();
    const QScriptValue previous = global.property(kCurrentFolder);

    if (m_evaluateWithDebugger && m_debugger) {
        m_debugger->attachTo(this);
        // Triggered before evaluation begins, so the debugger halts at the first statement.
        m_debugger->action(QScriptEngineDebugger::InterruptAction)->trigger();
        m_debugger->standardWindow()->setWindowModality(Qt::ApplicationModal);
        m_debugger->standardWindow()->resize(1280, 704);
    } else {
        // The debugger needs the engine's agent for itself, so after a debugger run the abort
        // agent has to be installed again.
        if (m_debugger)
            m_debugger->detach();
        if (m_agent)
            setAgent(m_agent.get());
    }

    global.setProperty(kCurrentFolder, folder);

    QScriptValue result;
    QString nativeError;
    try {
        result = evaluate(program);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        nativeError = QStringLiteral("FDO exception: ") + QString::fromStdWString(caught.Message());
    } catch (const std::exception& e) {
        nativeError = QStringLiteral("exception: ") + QString::fromLatin1(e.what());
    } catch (...) {
        nativeError = QStringLiteral("unknown exception");
    }
    // An exception that came out of evaluate() takes precedence over a stored text. The stored one
    // is cleared either way, so it cannot show up in a later run.
    if (nativeError.isEmpty())
        nativeError = m_nativeError;
    m_nativeError.clear();
    if (!nativeError.isEmpty()) {
        result = QScriptValue();
        // A stopped evaluation leaves no script exception behind to report a second time.
        clearExceptions();
        Failed(nativeError);
    }

    // Reached after failures too, since the exceptions were caught above. If the property did not
    // exist before, previous is invalid and setting it removes the property.
    global.setProperty(kCurrentFolder, previous);

    // Script errors arrive here, native ones were cleared above, so one failure is reported once.
    // After a script error result still holds the thrown value; callers learn of the failure from
    // lastEvaluationFailed().
    if (hasUncaughtException()) {
        QString text = QStringLiteral("line: %1 : ").arg(uncaughtExceptionLineNumber());
        text += uncaughtException().toString();
        text += QLatin1Char('\n');
        text += uncaughtExceptionBacktrace().join(QLatin1Char('\n'));
        clearExceptions();
        Failed(text);
    }

    // Lowered before the signal, so a slot that starts another script gets a fresh outermost run.
    --m_depth;
    if (outermost) {
        emit ScriptIsRunning(false);
        // Carries out a deletion that event() held back. deleteLater() only posts it, so this call
        // can still return normally.
        if (m_deleteWhenDone) {
            m_deleteWhenDone = false;
            deleteLater();
        }
    }
    return result;
}

// Turns false as soon as an abort is requested, even while the script is still unwinding.
// stopWithNativeError therefore asks the base class instead; with this version an abort would not
// get past its first test.
bool Engine::isEvaluating() const {
    return m_depth > 0 && !m_abortRequested;
}

// Takes effect at the next evaluation, and only if a debugger was passed to the constructor.
void Engine::evaluateWithDebugger(bool enabled) {
    m_evaluateWithDebugger = enabled;
}

void Engine::abortEvaluation() {
    if (m_depth == 0)
        return;
    m_abortRequested = true;
    // Without the agent nothing interrupts the running script.
    if (m_agent)
        stopWithNativeError(kAborted);
}

bool Engine::shouldAbort() const {
    return m_abortRequested;
}

bool Engine::lastEvaluationFailed() const {
    return m_lastFailed;
}

QString Engine::lastError() const {
    return m_lastError;
}

void Engine::stopWithNativeError(const QString& text) {
    // Outside an evaluation (a script function called by a signal later) there is nothing to
    // stop and no evaluation to report it.
    if (!QScriptEngine::isEvaluating())
        return;
    // The first cause is kept: a later stop in the same run does not overwrite it.
    if (m_nativeError.isEmpty())
        m_nativeError = text;
    // Must name the base class: Engine's own abortEvaluation calls this method and would recurse.
    QScriptEngine::abortEvaluation();
}

bool Engine::event(QEvent* event) {
    // A deferred delete delivered by the event processing of a running script would destroy the
    // engine beneath it. It is swallowed and remembered until the outermost run ends.
    if (event->type() == QEvent::DeferredDelete && m_depth > 0) {
        m_deleteWhenDone = true;
        return true;
    }
    return QScriptEngine::event(event);
}

void Engine::PrintOutputImpl(const QString& message) {
    emit PrintOutput(message);
}

void Engine::ScriptErrorImpl(const QString& message) {
    emit ScriptError(message);
}

void Engine::Failed(const QString& message) {
    // Several failures in one run are each signalled, but lastError() keeps just the latest.
    m_lastFailed = true;
    m_lastError = message;
    ScriptErrorImpl(message);
}

QScriptValue Engine::Include(QScriptContext* context, QScriptEngine* engine) {
    return Guarded(engine, [&]() -> QScriptValue {
        if (context->argumentCount() != 1)
            return context->throwError(
                QStringLiteral("wrong number of arguments for the \"include(filename)\" function"));
        QScriptValue global = engine->globalObject();
        const QScriptValue previous = global.property(kCurrentFolder);
        QString name = context->argument(0).toString();
        // With /s as current folder, lib/a.js becomes /s/lib/a.js. canonicalFilePath() returns an
        // empty string for a missing file, which the test below catches.
        if (QDir::isRelativePath(name))
            name = QFileInfo(QDir(previous.toString()).filePath(name)).canonicalFilePath();
        QFile file(name);
        if (name.isEmpty() || !file.open(QIODevice::ReadOnly))
            return context->throwError(
                QStringLiteral("could not include the JS file: %1").arg(name));
        const QByteArray bytes = file.readAll();
        // UTF-8 unless a byte-order mark says otherwise.
        const QString text =
            QTextCodec::codecForUtfText(bytes, QTextCodec::codecForName("UTF-8"))->toUnicode(bytes);
        if (text.isEmpty())
            return context->throwError(
                QStringLiteral(
                    "could not read the content of the JS file: %1; or the file was empty.")
                    .arg(name));
        // The included text runs in the caller's scope, so its declarations land there.
        if (QScriptContext* caller = context->parentContext()) {
            context->setActivationObject(caller->activationObject());
            context->setThisObject(caller->thisObject());
        }
        // While the file runs, its own folder is current, so an include("b.js") inside /s/lib/a.js
        // looks in /s/lib.
        global.setProperty(kCurrentFolder, QFileInfo(name).absolutePath());
        // Passing the name and first line makes line numbers and backtraces refer to the included
        // file.
        const QScriptValue result = engine->evaluate(text, name, 1);
        global.setProperty(kCurrentFolder, previous);
        return result;
    });
}

QScriptValue Engine::Print(QScriptContext* context, QScriptEngine* engine) {
    return Guarded(engine, [&]() -> QScriptValue {
        QString text;
        // Arguments are joined without a separator: print("a", 1) sends "a1", and no arguments
        // send an empty message.
        for (int i = 0; i < context->argumentCount(); ++i)
            text += context->argument(i).toString();
        if (auto* owner = qobject_cast<Engine*>(engine))
            owner->PrintOutputImpl(text);
        return engine->undefinedValue();
    });
}

QScriptValue Engine::GC(QScriptContext*, QScriptEngine* engine) {
    return Guarded(engine, [&]() -> QScriptValue {
        engine->collectGarbage();
        return engine->undefinedValue();
    });
}

} // namespace js
} // namespace velm
