#pragma once

#include <memory>

#include <QObject>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptProgram>
#include <QScriptValue>
#include <QString>

#include "svscript/SvScriptExport.h"

class QEvent;
class QScriptEngineDebugger;

namespace velm {
namespace js {

class Application;
class ScriptAbortionAgent;

// The one script engine class: a QtScript engine that carries the whole script object model
// from construction on (the conversions, "include", "print", "log", "gc", the global objects
// and the constructors on "velm"). Output and errors leave it only through its signals.
// An engine is used on the thread that made it; while a script runs it processes that thread's
// events every 20 ms, so handlers (the one that aborts included) run inside the evaluation.
class SVSCRIPT_EXPORT Engine : public QScriptEngine {
    Q_OBJECT

public:
    // Throws std::runtime_error when there is no application object for "app".
    Engine(bool withAbortAgent, QScriptEngineDebugger* debugger, QObject* parent = nullptr);
    ~Engine() override;

    // Reads the file through "include"; errors come out as the script errors of "include".
    virtual QScriptValue evaluateFile(const QString& fileName);
    virtual QScriptValue evaluateScript(const QString& script, const QString& currentFolder);
    // The one place where evaluation happens. Errors never reach the caller as exceptions:
    // they are reported through ScriptError, and lastEvaluationFailed tells of them.
    virtual QScriptValue evaluateProgram(const QScriptProgram& program,
                                         const QString& currentFolder);
    // Evaluating and no abort requested.
    virtual bool isEvaluating() const;
    virtual void evaluateWithDebugger(bool enabled);

    // Stops the running evaluation when the engine has the abort agent; does nothing when idle.
    void abortEvaluation();
    bool shouldAbort() const;

    // Whether the last outermost evaluation ended in an error, and its text.
    bool lastEvaluationFailed() const;
    QString lastError() const;

    // Ends the running evaluation from native code reached by a script (a native function or a
    // slot): native exceptions must not unwind through the script engine, so they stop it here
    // and the evaluation reports the text.
    void stopWithNativeError(const QString& text);

    static QScriptValue Include(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue Print(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue GC(QScriptContext* context, QScriptEngine* engine);

signals:
    void PrintOutput(const QString& message);
    void ScriptError(const QString& message);
    void ScriptIsRunning(bool isRunning);

protected:
    // An engine asked to go while a script runs on it is deleted once the script has unwound.
    bool event(QEvent* event) override;

private:
    void PrintOutputImpl(const QString& message);
    void ScriptErrorImpl(const QString& message);
    void Failed(const QString& message);

    std::unique_ptr<ScriptAbortionAgent> m_agent;
    QScriptEngineDebugger* m_debugger = nullptr;
    int m_depth = 0;
    bool m_abortRequested = false;
    bool m_evaluateWithDebugger = false;
    bool m_deleteWhenDone = false;
    QString m_nativeError;
    bool m_lastFailed = false;
    QString m_lastError;
    Application* m_app = nullptr;
};

} // namespace js
} // namespace velm
