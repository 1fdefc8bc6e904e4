/*
 * Runs the application object around one replaceable script engine. Start-up makes an engine early
 * and FinishStartUp makes it again once the window exists; command-line entries each ask for a new
 * one as well. Every replacement goes through CreateScriptEngine, which stops a running script,
 * waits for it to unwind if need be, then rebuilds debugger, engine, connections and globals. Menu
 * commands are offered to the registered targets first and to the framework last. Closing the main
 * window shuts the service plug-in down and can end the program.
 */
#include "Application/AtriumApp.h"

#include <QAction>
#include <QDebug>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScriptEngineDebugger>
#include <QSettings>
#include <QTimer>

#include "Application/AtriumDoc.h"
#include "Application/JsToolTip.h"
#include "Application/ServicePlugin.h"
#include "Dialogs/AboutDialog.h"
#include "MainWindow/AtriumMainWindow.h"
#include "MainWindow/AtriumView.h"
#include "TestSuite/ORVUnitTestSuite.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svscript/Engine.h"

AtriumApp::AtriumApp(int& argc, char** argv) : orv::OrvApplication(argc, argv) {
    // Registered under this name so that Qt can carry the engine pointer of
    // ScriptEngineInitialized through queued connections.
    qRegisterMetaType<velm::js::Engine*>("velm::js::Engine*");
    // The build and the installation lay the resources out beside the program.
    SetResourceDataFallback(QCoreApplication::applicationDirPath());
}

AtriumApp::~AtriumApp() {
    delete m_testSuite;
    m_testSuite = nullptr;
    // The engine goes before the debugger it was built with, the same order as in
    // CreateScriptEngine.
    delete m_engine;
    m_engine = nullptr;
    delete m_debugger;
    m_debugger = nullptr;
}

// Null when no application exists or when the running one is of another class.
AtriumApp* AtriumApp::Instance() {
    return dynamic_cast<AtriumApp*>(orv::OrvApplication::Instance());
}

// Sees events before their receiver does, so F1 opens the help dock whichever widget has the focus
// and the key press goes no further. Without an AtriumMainWindow the key is delivered as usual.
bool AtriumApp::notify(QObject* receiver, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        if (auto* window = qobject_cast<AtriumMainWindow*>(MainWindow())) {
            window->ShowHelpDock(true);
            return true;
        }
    }
    return QApplication::notify(receiver, event);
}

bool AtriumApp::Initialize() {
    if (!orv::OrvApplication::Initialize())
        return false;
    CreateScriptEngine();
    // Scripts see the suite from the next engine on, made once the main window exists.
    if (UserSettings() &&
        UserSettings()->value(QStringLiteral("ShowTestingMenu"), false).toBool() && !m_testSuite)
        m_testSuite = new orv::ORVUnitTestSuite(this, 0, 0);
    return true;
}

QString AtriumApp::GetName() const {
    return QStringLiteral("Stratavo %1").arg(GetReleaseYear());
}

QString AtriumApp::GetVersion() const {
    if (m_version.isEmpty()) {
        // The build's version stands in for the executable's version resource.
        m_version = GetVersionNumber();
        const QStringList parts = m_version.split(QLatin1Char('.'));
        bool ok = parts.size() == 4;
        const int build = ok ? parts[3].toInt(&ok) : -1;
        m_buildNumber = ok ? build : -1;
    }
    return m_version;
}

int AtriumApp::GetReleaseYear() const {
    return 2012;
}

int AtriumApp::GetBuildNumber() const {
    // -2 means the version has not been read yet, while -1 means it was read and holds no build
    // number.
    if (m_buildNumber < -1)
        GetVersion();
    return m_buildNumber;
}

int AtriumApp::GetBuildBits() const {
    return 64;
}

QString AtriumApp::GetOrganizationName() const {
    return QStringLiteral("Stratavo");
}

QString AtriumApp::GetOrganizationDomain() const {
    // A reserved name: the program belongs to no real company's domain.
    return QStringLiteral("stratavo.example");
}

const QPixmap AtriumApp::GetSplashImage() const {
    return QPixmap(QStringLiteral(":/Branding/splash_screen.png"));
}

QWidget* AtriumApp::ToolTipFactory(const QString&, int kind, QWidget* parent) {
    // The balloon is filled later from the feature's template; the html is not used here.
    return new JsToolTip(QString(), static_cast<orv::BalloonInfo::ControlBar>(kind), parent);
}

void AtriumApp::AppAbout() {
    orv::AboutDialog dialog(MainWindow());
    orv::UiPrompt::Dialog request;
    // Points to a local object, so the request must not be used after this method returns.
    request.widget = static_cast<QWidget*>(&dialog);
    request.className = "orv::AboutDialog";
    orv::UiPrompt::Current()->dialog(request);
}

void AtriumApp::AppHelp() {
    if (auto* window = qobject_cast<AtriumMainWindow*>(MainWindow()))
        window->ShowHelpDock(true);
}

bool AtriumApp::StartingUp() {
    // Replaces a resource path that is not an existing folder, before the framework's own start-up
    // step runs.
    if (!QFileInfo(GetResourceDataPath()).isDir())
        SetResourceDataPath(QCoreApplication::applicationDirPath());
    return orv::OrvApplication::StartingUp();
}

orv::OrvMainWindow* AtriumApp::MainWindowFactory() {
    auto* window = new AtriumMainWindow;
    connect(window, &AtriumMainWindow::MainWindowClosing, this, &AtriumApp::OnMainWindowClosing);
    return window;
}

orv::OrvDocument* AtriumApp::DocumentFactory() {
    return new AtriumDoc;
}

orv::OrvView* AtriumApp::ViewFactory() {
    return new AtriumView;
}

bool AtriumApp::SingleDocumentOnly() const {
    return true;
}

bool AtriumApp::UpdateCommandAction(QAction* action) {
    // A copy: a target may register or drop targets while it answers.
    const auto targets = CommandActionTargets();
    // The first target that answers true ends the search; the framework is asked when none does.
    // Null entries are skipped.
    for (const auto& target : targets)
        if (target && target->UpdateCommandAction(action))
            return true;
    return orv::OrvApplication::UpdateCommandAction(action);
}

bool AtriumApp::ExecuteCommandAction(QAction* action) {
    // Copied and walked in the same order as in UpdateCommandAction, so the same target gets the
    // first say in both.
    const auto targets = CommandActionTargets();
    for (const auto& target : targets)
        if (target && target->ExecuteCommandAction(action))
            return true;
    return orv::OrvApplication::ExecuteCommandAction(action);
}

// While a replacement is waiting for a script to unwind, this still hands out the old engine, so
// callers should not keep the pointer.
velm::js::Engine* AtriumApp::ScriptEngine() {
    if (!m_engine)
        CreateScriptEngine();
    return m_engine;
}

void AtriumApp::CreateScriptEngine() {
    // This only asks the script to stop; when called from inside that script, its evaluation is
    // still on the stack afterwards.
    AbortScript();
    // The qualified name asks Qt's engine itself, not the isEvaluating of velm::js::Engine that
    // AbortScript calls.
    if (m_engine && m_engine->QScriptEngine::isEvaluating()) {
        // A script still unwinds on the engine (a reset asked for from inside a run, say):
        // deleting it now would pull it from under that evaluation. It is replaced once idle.
        if (!m_replaceWhenIdle) {
            // The flag keeps a single timer going, however many requests arrive during one run.
            m_replaceWhenIdle = true;
            QTimer::singleShot(0, this, &AtriumApp::ReplaceEngineWhenIdle);
        }
        return;
    }
    // Also cancels a pending replacement: its timer finds the flag cleared and does nothing.
    m_replaceWhenIdle = false;
    delete m_engine;
    m_engine = nullptr;
    delete m_debugger;
    m_debugger = nullptr;

    // Made before the engine, whose constructor takes it.
    m_debugger = new QScriptEngineDebugger(this);
    m_engine = new velm::js::Engine(true, m_debugger, this);
    // Deleting an engine drops its connections, so each new one is wired again. Outside listeners
    // connect to the application's signals and need not notice.
    connect(m_engine, &velm::js::Engine::PrintOutput, this, &AtriumApp::ScriptPrintOutput);
    connect(m_engine, &velm::js::Engine::ScriptError, this, &AtriumApp::ScriptError);
    connect(m_engine, &velm::js::Engine::ScriptIsRunning, this, &AtriumApp::ScriptIsRunning);
    connect(m_engine, &velm::js::Engine::PrintOutput, this, &AtriumApp::LogScriptOutput);
    connect(m_engine, &velm::js::Engine::ScriptError, this, &AtriumApp::LogScriptError);
    // Qt ownership keeps the script's garbage collector from ever deleting the application object;
    // the suite gets the same treatment.
    m_engine->globalObject().setProperty(QStringLiteral("application"),
                                         m_engine->newQObject(this, QScriptEngine::QtOwnership));
    if (m_testSuite)
        m_engine->globalObject().setProperty(
            QStringLiteral("testsuite"),
            m_engine->newQObject(m_testSuite, QScriptEngine::QtOwnership));
    // Sent last, so that listeners find the globals in place and can add their own.
    emit ScriptEngineInitialized(m_engine);
}

// Looks again every 20 milliseconds until the evaluation has unwound, then makes the engine. A
// cleared flag means one was made in the meantime.
void AtriumApp::ReplaceEngineWhenIdle() {
    if (!m_replaceWhenIdle)
        return;
    if (m_engine && m_engine->QScriptEngine::isEvaluating()) {
        QTimer::singleShot(20, this, &AtriumApp::ReplaceEngineWhenIdle);
        return;
    }
    CreateScriptEngine();
}

void AtriumApp::AbortScript() {
    if (m_engine && m_engine->isEvaluating())
        m_engine->abortEvaluation();
}

QScriptValue AtriumApp::EvaluateScript(const QString& program, const QString& folder) {
    return ScriptEngine()->evaluateScript(program, folder);
}

QScriptValue AtriumApp::EvaluateScriptFile(const QString& path) {
    // The canonical path is absolute with links resolved; Qt gives an empty string for a file that
    // does not exist.
    return ScriptEngine()->evaluateFile(QFileInfo(path).canonicalFilePath());
}

void AtriumApp::EvaluateWithDebugger(bool enabled) {
    ScriptEngine()->evaluateWithDebugger(enabled);
}

orv::ORVUnitTestSuite* AtriumApp::TestSuite() const {
    return m_testSuite;
}

void AtriumApp::FinishStartUp() {
    orv::InitializeServicePlugin(UserSettings());
    CreateScriptEngine();
}

QStringList AtriumApp::ParseCommandLineScripts() {
    return ParseCommandLineScripts(QCoreApplication::arguments());
}

QStringList AtriumApp::ParseCommandLineScripts(const QStringList& arguments) {
    QStringList entries;
    bool started = false;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("-script")) {
            entries << QString();
            started = true;
        } else if (started) {
            entries.last() += arguments[i] + QLatin1Char(' ');
        }
    }
    return entries;
}

bool AtriumApp::RunCommandLineScripts(const QStringList& entries) {
    for (const QString& entry : entries) {
        if (entry.isEmpty())
            continue;
        CreateScriptEngine();
        if (m_mainWindowGlobal && MainWindow())
            m_engine->globalObject().setProperty(
                QStringLiteral("mainwindow"),
                m_engine->newQObject(MainWindow(), QScriptEngine::QtOwnership));
        // An entry whose first piece ends in ".js" is a file with arguments, anything else is
        // script text. "a.js x y " splits into "a.js", "x", "y" and an empty piece from the
        // trailing space. Empty pieces are trimmed at both ends but kept in between, and an
        // argument that held spaces arrives as several.
        QStringList pieces = entry.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        if (pieces.first().endsWith(QLatin1String(".js"), Qt::CaseSensitive)) {
            const QString file = pieces.takeFirst();
            while (!pieces.isEmpty() && pieces.first().isEmpty())
                pieces.removeFirst();
            while (!pieces.isEmpty() && pieces.last().isEmpty())
                pieces.removeLast();
            QScriptValue args = m_engine->newArray(static_cast<uint>(pieces.size()));
            for (int i = 0; i < pieces.size(); ++i)
                args.setProperty(static_cast<quint32>(i), pieces[i]);
            // Set before the file runs, as the script reads its arguments from this global.
            m_engine->globalObject().setProperty(QStringLiteral("args"), args);
            EvaluateScriptFile(file);
        } else {
            EvaluateScript(entry, QString());
        }
        // The engine reports an uncaught error and clears it before the evaluation returns;
        // its record of the failure is what tells that the entry failed.
        if (m_engine && m_engine->lastEvaluationFailed()) {
            qDebug().noquote() << m_engine->lastError();
            return false;
        }
    }
    return true;
}

void AtriumApp::LogScriptOutput(const QString& message) {
    ORV_LOG_INFO(L"JavaScript output: " << message.toStdWString());
}

void AtriumApp::LogScriptError(const QString& message) {
    ORV_LOG_ERROR(L"JavaScript error: " << message.toStdWString());
}

void AtriumApp::OnMainWindowClosing() {
    // The counterpart of InitializeServicePlugin in FinishStartUp.
    orv::UninitializeServicePlugin();
    // Posted, not called: a quit asked for before the event loop runs would be lost, and the
    // last-window rule does not fire while the splash screen is still up.
    if (m_quitWhenWindowCloses)
        QCoreApplication::postEvent(this, new QEvent(QEvent::Quit));
}
