// The crash-report collector: keeps the command line it was started with, the report and the
// attached log together in one file beside the report, and tells the user where it is when a
// display exists. Nothing leaves the machine.

#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "svcore/runtime/UiPrompt.h"
#include "svframework/Utils/QtUiPrompt.h"

namespace {

// Takes the argument after the first match, unchecked. For "/DMP a.txt /EXTRA", /DMP gives "a.txt"
// and /EXTRA, being last, gives an empty string.
QString OptionValue(const QStringList& args, const QString& option) {
    const int at = args.indexOf(option);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
}

QByteArray ContentOf(const QString& path) {
    // A link gives no content, so the file it points to is not copied. A missing or unreadable
    // file also ends up empty, which leaves its section blank but does not stop the collector.
    if (path.isEmpty() || QFileInfo(path).isSymLink())
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    // One write may take only part of the bytes. If 4096 of 10000 are taken, the pointer moves on
    // by 4096 and 5904 remain for the next pass.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<std::size_t>(left));
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString report = OptionValue(args, QStringLiteral("/DMP"));
    const QString log = OptionValue(args, QStringLiteral("/EXTRA"));
    // The anchor only picks the folder for the kept file: the report's, or the log's when no
    // report was given.
    const QString anchor = !report.isEmpty() ? report : log;
    if (anchor.isEmpty())
        return 0;

    // Created anew, never through a link, readable by the user alone: the report shows the
    // program's memory layout.
    const QString kept = QStringLiteral("%1/postcrash_%2_%3.txt")
                             .arg(QFileInfo(anchor).absolutePath())
                             .arg(QDateTime::currentSecsSinceEpoch())
                             .arg(::getpid());
    const QByteArray keptPath = kept.toLocal8Bit();
    const int fd =
        ::open(keptPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // O_EXCL makes an existing name fail here, so an earlier kept file is never overwritten.
    if (fd < 0)
        return 1;
    QByteArray text = "Command line:\n";
    for (const QString& arg : args)
        text += arg.toUtf8() + '\n';
    text += "\nReport:\n" + ContentOf(report) + "\nLog:\n" + ContentOf(log);
    const bool written = WriteAll(fd, text);
    ::close(fd);
    // Leaves before the message, so the user is not pointed to an incomplete file.
    if (!written)
        return 1;

    if (HasDisplay()) {
        // Built only now because QApplication aborts the process when it cannot reach a display.
        // The file is already written and closed, so a failure here costs only the message.
        QApplication app(argc, argv);
        // The prompt must be installed before Ask, which goes through it.
        orv::UiPrompt::Install(std::make_shared<orv::QtUiPrompt>());
        orv::UiPrompt::Message box;
        box.icon = orv::UiPrompt::Icon::Information;
        box.title = QApplication::translate("postcrash", "Crash report").toStdWString();
        box.text =
            QApplication::translate("postcrash", "The program ended unexpectedly. Its crash report "
                                                 "was kept in:\n%1")
                .arg(kept)
                .toStdWString();
        box.buttons = orv::UiPrompt::Ok;
        orv::UiPrompt::Ask(box);
    }
    return 0;
}
