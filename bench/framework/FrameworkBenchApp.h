#pragma once

// The framework benchmarks' application: named, never started, making no main window, with its
// program folder where the benchmark puts it.

#include <utility>

#include <QString>

#include "svframework/OrvApplication.h"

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

} // namespace svbench
