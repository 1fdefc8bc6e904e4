/*
 * Gives scripts access to files and folders. Checks, name parts and changes to the file system are
 * passed to orv::File, while whole text files are read and written here through Qt as UTF-8. Most
 * methods report failure through their return value; MatchingEntries raises script errors instead,
 * and hands its results to a function or an array given by the script.
 */
#include "svscript/File.h"

#include <string>

#include <QFile>
#include <QScriptContext>
#include <QTextCodec>
#include <QTextStream>

#include "svcore/files/File.h"
#include "svscript/EnumerateCallback.h"

namespace velm {
namespace js {

namespace {

// Scripts deal in QString and orv::File in std::wstring; this and FromWide convert at that border.
std::wstring Wide(const QString& text) {
    return text.toStdWString();
}

QString FromWide(const std::wstring& text) {
    return QString::fromStdWString(text);
}

} // namespace

bool File::FileExists(const QString& fileName) const {
    return orv::File::IsFile(Wide(fileName));
}

bool File::FolderExists(const QString& folderName) const {
    return orv::File::IsDir(Wide(folderName));
}

Int64 File::FileSize(const QString& fileName) const {
    return orv::File::Size(Wide(fileName));
}

QString File::BaseName(const QString& fileName) const {
    return FromWide(orv::File::BaseName(Wide(fileName)));
}

QString File::FileName(const QString& fileName) const {
    return FromWide(orv::File::FileName(Wide(fileName)));
}

QString File::FolderName(const QString& fileName) const {
    return FromWide(orv::File::PathName(Wide(fileName)));
}

QString File::ExtensionName(const QString& fileName) const {
    return FromWide(orv::File::GetExtensionName(Wide(fileName), true));
}

bool File::CreateFolder(const QString& folderName) const {
    return orv::File::CheckCreateDirectory(Wide(folderName));
}

bool File::RemoveFolder(const QString& folderName, bool force) const {
    return orv::File::DeleteFolder(Wide(folderName), force);
}

bool File::RemoveFile(const QString& fileName) const {
    return orv::File::Remove(Wide(fileName));
}

bool File::RenameFile(const QString& oldFileName, const QString& newFileName) const {
    return orv::File::Rename(Wide(oldFileName), Wide(newFileName));
}

QString File::ReadFile(const QString& fileName) const {
    QFile file(fileName);
    // A file that cannot be opened gives a null string, not a script error. Text mode turns "\r\n"
    // into "\n", so scripts see one kind of line end.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    stream.setCodec(QTextCodec::codecForName("UTF-8"));
    // UTF-8 is only the default: a UTF-16 or UTF-32 byte order mark at the start of the file
    // switches the codec.
    stream.setAutoDetectUnicode(true);
    return stream.readAll();
}

bool File::WriteFile(const QString& fileName, const QString& content, bool append) const {
    QFile file(fileName);
    // Either adds to the end of the file or empties it first; in both cases a missing file is
    // created. Text mode writes line ends in the platform's form.
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | QIODevice::Text | (append ? QIODevice::Append : QIODevice::Truncate);
    if (!file.open(mode))
        return false;
    QTextStream stream(&file);
    stream.setCodec(QTextCodec::codecForName("UTF-8"));
    // Without a mark, appending in several calls cannot leave one in the middle of the file.
    stream.setGenerateByteOrderMark(false);
    stream << content;
    // The stream buffers its output, so it must be flushed before the status is read; otherwise a
    // failed write, as on a full disk, would still return true.
    stream.flush();
    return stream.status() == QTextStream::Ok;
}

void File::MatchingEntries(const QScriptValue& svalue, const QString& folder,
                           const QString& pattern, int fileOptions) const {
    QScriptContext* ctx = context();
    // Checked before the sink is built, so the folder is not searched when there is nowhere to put
    // the results.
    if (!svalue.isFunction() && !svalue.isArray()) {
        if (ctx)
            ctx->throwError(QStringLiteral(
                "File::MatchingEntries(): expects a callback function or an array as first "
                "argument"));
        return;
    }
    QString error;
    {
        // Receives each entry as wide text and passes it on as a QString. The block ends its life
        // before the error is looked at.
        EnumerateCallback<const wchar_t*, QString> sink(engine(), svalue, &error);
        // The script's option values are the file layer's flags.
        orv::File::MatchingEntries(sink, Wide(folder), Wide(pattern), fileOptions);
    }
    // A failure noted during the search is raised here, once the native enumeration is over.
    if (!error.isEmpty() && ctx)
        ctx->throwError(
            QStringLiteral("File::MatchingEntries(): error encountered: %1").arg(error));
}

} // namespace js
} // namespace velm
