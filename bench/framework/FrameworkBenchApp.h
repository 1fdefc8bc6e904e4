#pragma once

// The framework benchmarks' application: named, never started, making no main window, with its
// program folder where the benchmark puts it; and the prompt service they install, which
// answers every question with No or nothing, since nobody is there to answer.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "svcore/runtime/UiPrompt.h"
#include "svframework/OrvApplication.h"
#include "svtest/TempDir.h"

namespace svbench {

class FrameworkBenchApp : public orv::OrvApplication {
public:
    FrameworkBenchApp(int& argc, char** argv, QString programFolder)
        : OrvApplication(argc, argv), m_programFolder(std::move(programFolder)) {}

    QString GetName() const override { return QStringLiteral("Stratavo Bench"); }
    QString GetVersion() const override { return QStringLiteral("0.1"); }
    int GetReleaseYear() const override { return 2012; }
    int GetBuildNumber() const override { return 1; }
    int GetBuildBits() const override { return 64; }
    QString GetOrganizationName() const override { return QStringLiteral("Stratavo"); }
    QString GetOrganizationDomain() const override { return QStringLiteral("stratavo.test"); }
    QWidget* ToolTipFactory(const QString&, int, QWidget*) override { return nullptr; }

protected:
    orv::OrvMainWindow* MainWindowFactory() override { return nullptr; }
    QString ProgramFolder() const override { return m_programFolder; }

private:
    QString m_programFolder;
};

class NoPrompt : public orv::UiPrompt {
public:
    std::uint32_t message(const Message&) override { return No; }
    std::vector<std::wstring> file(const File&) override { return {}; }
    ColorAnswer color(const Color&) override { return {}; }
    InputAnswer input(const Input&) override { return {}; }
    int menu(const Menu&) override { return 0; }
    std::intptr_t dialog(const Dialog&) override { return 0; }
};

// Before the application is made: the user's home and settings folders become folders of
// `dir` (a benchmark writes nothing of the user's), and the platform defaults to offscreen
// drawing on a surfaceless GL display.
inline void UseOwnHomeAndHeadlessDisplay(svtest::TempDir& dir) {
    dir.mkdir("config");
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.sub("config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
}

} // namespace svbench
