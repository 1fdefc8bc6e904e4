#include "Application/Program.h"

#include <clocale>
#include <iostream>
#include <memory>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLatin1String>
#include <QMessageLogContext>
#include <QPointer>
#include <QSplashScreen>
#include <QTextCodec>
#include <QTimer>
#include <QWindow>

#include "Application/AtriumApp.h"
#include "Application/DwgHost.h"
#include "Application/QvelmDarkStyle.h"
#include "Headless/Headless.h"
#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcore/text/Utf8.h"
#include "svcore/text/wexception.h"
#include "svcoreapi/Data/CoreAPI.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/Utils/FalloWrapper.h"
#include "svscript/Initialize.h"
#include "svversions/GitInterface.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheRenderer.h"

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("AtriumApp", text);
}

void ShowBox(orv::UiPrompt::Icon icon, const QString& title, const QString& text,
             void* parent = nullptr) {
    orv::UiPrompt::Message box;
    box.icon = icon;
    box.title = title.toStdWString();
    box.text = text.toStdWString();
    box.buttons = orv::UiPrompt::Ok;
    box.defaultButton = orv::UiPrompt::NoButton;
    box.parent = parent;
    orv::UiPrompt::Ask(box);
}

void ShowStep(QSplashScreen& splash, const char* text) {
    splash.showMessage(Tr(text), Qt::AlignRight | Qt::AlignTop, Qt::black);
}

// The offscreen platform (headless runs) tells on the console of each window-system call it
// cannot carry out: masks, size hints, raising a window. There that is expected and harmless,
// so those notes go to the log's debug level; every other Qt message takes Qt's own way.
QtMessageHandler g_qtMessages = nullptr;

void QtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support")) &&
        QGuiApplication::platformName() == QLatin1String("offscreen")) {
        ORV_LOG_DEBUG("Qt (offscreen): " << text.toStdWString());
        return;
    }
    if (g_qtMessages)
        g_qtMessages(type, context, text);
}

// Routes Qt's messages through QtMessages while it lives.
class QtMessageRoute {
public:
    QtMessageRoute() { g_qtMessages = qInstallMessageHandler(&QtMessages); }
    ~QtMessageRoute() { qInstallMessageHandler(g_qtMessages); }
    QtMessageRoute(const QtMessageRoute&) = delete;
    QtMessageRoute& operator=(const QtMessageRoute&) = delete;
};

// The application step: false (after its box) when the application could not start.
bool InitializeApplication(AtriumApp& app) {
    const QString name = app.GetName();
    const QString failed = Tr("Failed to Initialize the application\n");
    try {
        if (app.Initialize())
            return true;
        ShowBox(orv::UiPrompt::Icon::Information, name, failed);
        return false;
    } catch (const orv::wexception& e) {
        ShowBox(orv::UiPrompt::Icon::Critical, name,
                failed +
                    Tr("Exception: %1").arg(QString::fromStdString(orv::W2A_SLOW(e.message()))));
    } catch (const std::exception& e) {
        ShowBox(orv::UiPrompt::Icon::Critical, name,
                failed + Tr("Exception: %1").arg(QString::fromUtf8(e.what())));
    } catch (const wchar_t* e) {
        ShowBox(orv::UiPrompt::Icon::Critical, name,
                failed + Tr("Exception: %1").arg(QString::fromStdString(orv::W2A_SLOW(e))));
    } catch (...) {
        ShowBox(orv::UiPrompt::Icon::Critical, name, failed + Tr("Unknown exception"));
    }
    return false;
}

} // namespace

orv::OrvMainWindow* OpenMainWindow(AtriumApp& app, const std::function<void()>& setUpDwgHost,
                                   const QStringList& scripts, ScriptsOutcome& outcome) {
    outcome = ScriptsOutcome::NotRun;
    const QString name = app.GetName();
    try {
        if (app.CreateMainWindow()) {
            setUpDwgHost();
            outcome = app.RunCommandLineScripts(scripts) ? ScriptsOutcome::AllRan
                                                         : ScriptsOutcome::Failed;
        }
    } catch (const orv::wexception& e) {
        ShowBox(orv::UiPrompt::Icon::Critical, name,
                Tr("Exception: %1").arg(QString::fromStdString(orv::W2A_SLOW(e.message()))));
    } catch (const std::exception& e) {
        ShowBox(orv::UiPrompt::Icon::Critical, name,
                Tr("Exception: %1").arg(QString::fromUtf8(e.what())));
    } catch (const wchar_t* e) {
        ShowBox(orv::UiPrompt::Icon::Critical, name,
                Tr("Exception: %1").arg(QString::fromStdString(orv::W2A_SLOW(e))));
    } catch (...) {
        ShowBox(orv::UiPrompt::Icon::Critical, name, Tr("Unknown exception"));
    }
    return app.MainWindow();
}

int RunProgram(int argc, char** argv) {
    QApplication::setDesktopSettingsAware(false);
    AtriumApp app(argc, argv);
    const QtMessageRoute qtMessages;
    // Every widget, the framework's included, is drawn with the program's style; the
    // application owns it from here on.
    QApplication::setStyle(new QvelmDarkStyle);
    const bool headless = Headless::Enabled();
    Headless batch;

    const std::wstring organisation = app.GetOrganizationName().toStdWString();
    const std::wstring application = app.GetName().toStdWString();
    const std::wstring logFolder = orv::Log::getLogPath(organisation.c_str(), application.c_str());
    orv::File::CheckCreateDirectory(logFolder);
    orv::FalloWrapper::SetLogPath(QString::fromStdWString(logFolder));
    // The logging configuration names its file under the log folder through this variable.
    setenv("STRATAVO_LOG_DIR", orv::W2A_SLOW(logFolder).c_str(), 1);
    const std::wstring logConfig = orv::File::ConcatPaths(
        QCoreApplication::applicationDirPath().toStdWString(), L"log4cplus_release.properties");
    if (!orv::File::IsFile(logConfig) || !orv::Log::initialize(logConfig.c_str()))
        orv::Log::setSilent(true);
    else
        ORV_LOG_INFO("Logging engine initialized");

    // Qt 5 reads translatable literals as UTF-8 already; setCodecForTr is gone.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    auto splash = std::make_unique<QSplashScreen>(app.GetSplashImage());
    splash->show();

    int exitCode = 255;
    if (!app.LoadSettings()) {
        ShowBox(orv::UiPrompt::Icon::Critical, Tr("Initialization Error"),
                Tr("The application settings could not be loaded."), splash.get());
        orv::Log::shutdown();
        return exitCode;
    }
    for (std::ostream* out : {&std::cout, &std::cerr})
        out->precision(15);
    for (std::wostream* out : {&std::wcout, &std::wcerr})
        out->precision(15);

    ShowStep(*splash, "Initialize Paths ...");
    orv::File::InitialPath();
    ShowStep(*splash, "Initialize Core ...");
    orv::api::CoreAPI::Initialize();
    // Views that show tile caches make their renderer through the factory registered here.
    orv::TileCacheRenderer::RegisterContextFactory();
    ShowStep(*splash, "Initialize JavaScript Engine ...");
    velm::js::Initialize();
    ShowStep(*splash, "Initialize GIT ...");
    orv::GitInterface::Initialize(
        orv::File::ConcatPaths(orv::File::ApplicationFolder(), L"git").c_str());
    ShowStep(*splash, "Initialize Resources ...");
    Q_INIT_RESOURCE(stratavo);
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    ShowStep(*splash, "Initialize Application ...");
    if (!InitializeApplication(app)) {
        orv::Log::shutdown();
        return exitCode;
    }

    orv::FalloWrapper::SetAndSuppressUnhandledExceptionFilter();
    app.SetMainWindowGlobal(headless);
    ScriptsOutcome scripts = ScriptsOutcome::NotRun;
    // A headless run ends through its own exit code instead.
    app.SetQuitWhenMainWindowCloses(!headless);
    // Guarded: a script may have asked to close the window, which then deletes itself.
    const QPointer<orv::OrvMainWindow> window =
        OpenMainWindow(app, SetUpDwgHost, AtriumApp::ParseCommandLineScripts(), scripts);
    if (window) {
        app.FinishStartUp();
        // The splash waits for the window to be on screen by turning the event loop, where a
        // close asked for by a script would delete the window under it: it only waits for a
        // window that is not yet exposed and not about to close.
        if (window->windowHandle() && window->windowHandle()->isExposed())
            splash->finish(window);
        else
            splash->close();
        if (headless) {
            // A batch run ends after its scripts, through the event loop so that the
            // framework's shut-down runs as after a user's close: 0 when they all ran, 3 when
            // one failed or the start-up kept them from running.
            const int batchCode =
                scripts == ScriptsOutcome::AllRan ? 0 : Headless::kScriptFailedExitCode;
            app.setQuitOnLastWindowClosed(false);
            QTimer::singleShot(0, &app, [&app, window, batchCode] {
                if (window) {
                    Headless::SaveWindowShot(window);
                    window->close();
                }
                app.exit(batchCode);
            });
        }
        exitCode = app.exec();
    }

    orv::Log::shutdown();
    CleanUpDwgHost();
    splash.reset();
    return exitCode;
}
