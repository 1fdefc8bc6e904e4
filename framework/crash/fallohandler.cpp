// The crash helper: started by the crashed program's signal handler (which waits for it), it
// updates the crash figures in the user settings from the crashed process's times, attaches
// the newest log file and runs the report collector. Arguments come in "--name value" pairs.

#include <QCoreApplication>
#include <QMap>
#include <QSettings>
#include <QString>

#include "svframework/Utils/FalloWrapper.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QMap<QString, QString> values;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2)
        values.insert(args[i], args[i + 1]);

    QSettings settings(values.value("--settings"), QSettings::IniFormat);
    orv::FalloWrapper::Context context;
    if (values.contains("--settings")) {
        if (!values.value("--group").isEmpty())
            settings.beginGroup(values.value("--group"));
        context.settings = &settings;
    }
    context.settingsOrganization = values.value("--organization");
    context.settingsApplication = values.value("--application");
    context.productName = values.value("--name");
    context.version = values.value("--version");
    context.buildNumber = values.value("--build").toInt();
    context.localeId = values.value("--locale-id").toInt();
    context.localeText = values.value("--locale");
    context.programFolder = values.value("--program-folder");
    context.programPath = values.value("--program");
    context.logFolder = values.value("--log-folder");
    context.reportPath = values.value("--report");
    const long pid = values.value("--pid").toLong();
    if (pid <= 0)
        return 2;
    context.times = orv::FalloWrapper::ProcessTimes::Of(pid);

    orv::FalloWrapper wrapper(context);
    wrapper.dumpMiniDmp(context.reportPath);
    return wrapper.StartFalloClient(QString()) == 0 ? 0 : 1;
}
