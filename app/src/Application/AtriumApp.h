#pragma once

#include <QPixmap>
#include <QPointer>
#include <QScriptValue>
#include <QString>
#include <QStringList>

#include "svframework/OrvApplication.h"

class QScriptEngineDebugger;

namespace orv {
class ORVUnitTestSuite;
}

namespace velm {
namespace js {
class Engine;
}
} // namespace velm

// The program's one application object. Besides what the framework leaves to the program
// (names, version, factories, help), it owns the program's script engine, makes it anew on
// request, relays and logs what its scripts print and the errors they end with, and runs the
// scripts given on the command line, each in an engine of its own.
class AtriumApp : public orv::OrvApplication {
    Q_OBJECT
public:
    AtriumApp(int& argc, char** argv);
    ~AtriumApp() override;

    static AtriumApp* Instance();

    bool notify(QObject* receiver, QEvent* event) override;
    bool Initialize() override;

    QString GetName() const override;
    QString GetVersion() const override;
    int GetReleaseYear() const override;
    int GetBuildNumber() const override;
    int GetBuildBits() const override;
    QString GetOrganizationName() const override;
    QString GetOrganizationDomain() const override;
    const QPixmap GetSplashImage() const override;
    QWidget* ToolTipFactory(const QString& text, int kind, QWidget* parent) override;

    bool UpdateCommandAction(QAction* action) override;
    bool ExecuteCommandAction(QAction* action) override;

    // The engine of the script window, the tooltips and the test suite; made when missing.
    virtual velm::js::Engine* ScriptEngine();
    // Replaces the engine: every global a script defined is gone afterwards, while the relay
    // signals below keep delivering to whoever listens to them. Asked for while a script runs,
    // it stops the script and replaces the engine once the evaluation has unwound.
    virtual void CreateScriptEngine();
    virtual void AbortScript();
    virtual QScriptValue EvaluateScript(const QString& program, const QString& folder);
    virtual QScriptValue EvaluateScriptFile(const QString& path);
    virtual void EvaluateWithDebugger(bool enabled);

    // The test suite of the testing menu, made at initialisation when the user setting
    // "ShowTestingMenu" is on; null otherwise.
    orv::ORVUnitTestSuite* TestSuite() const;

    // Once the main window exists: the service plug-in gets the user settings and the engine
    // is made anew, so that the window's objects are seen by scripts.
    void FinishStartUp();

    // The "-script" entries of the process arguments, or of the given argument list (the
    // program name first), each followed by one space.
    static QStringList ParseCommandLineScripts();
    static QStringList ParseCommandLineScripts(const QStringList& arguments);
    // Runs the entries in order, each in a new engine; false (the rest skipped) as soon as
    // one ends in an uncaught error.
    bool RunCommandLineScripts(const QStringList& entries);

    // Whether command-line engines also get the main window as the global "mainwindow".
    void SetMainWindowGlobal(bool on) { m_mainWindowGlobal = on; }
    // Whether an accepted close of the main window ends the program, also one that a
    // command-line script asks for before the event loop runs.
    void SetQuitWhenMainWindowCloses(bool on) { m_quitWhenWindowCloses = on; }

signals:
    void ScriptPrintOutput(const QString& message);
    void ScriptError(const QString& message);
    void ScriptIsRunning(bool isRunning);
    void ScriptEngineInitialized(velm::js::Engine* engine);

public slots:
    void LogScriptOutput(const QString& message);
    void LogScriptError(const QString& message);
    void AppHelp() override;
    void AppAbout() override;

protected:
    // Without a resource folder in the machine-wide settings, the program's own folder is it:
    // the build lays the resources out there.
    bool StartingUp() override;
    orv::OrvMainWindow* MainWindowFactory() override;
    // The program's document and 3D view classes.
    orv::OrvDocument* DocumentFactory() override;
    orv::OrvView* ViewFactory() override;
    bool SingleDocumentOnly() const override;

private slots:
    void OnMainWindowClosing();
    void ReplaceEngineWhenIdle();

private:
    orv::ORVUnitTestSuite* m_testSuite = nullptr;
    velm::js::Engine* m_engine = nullptr;
    QScriptEngineDebugger* m_debugger = nullptr;
    mutable QString m_version;
    mutable int m_buildNumber = -2;
    bool m_mainWindowGlobal = false;
    bool m_quitWhenWindowCloses = false;
    bool m_replaceWhenIdle = false;
};
