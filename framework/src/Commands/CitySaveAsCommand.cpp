/*
 * Copies the open model, a ".sqlite" database with a ".files" folder beside it, under a new name
 * and opens the copy. Execute settles the target from the parameters or a dialog, checks the name
 * and hands on to the base class. OnRedo saves the document and notes its path on the GUI thread,
 * then starts the copy; RunRedo and copyCity work from members and arguments alone, because they
 * run on a pool thread. Opening the copy is again left to OnRedo.
 */
#include "svframework/Commands/CitySaveAsCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/Progress.h"
#include "svcore/runtime/UiPrompt.h"
#include "svdata/City.h"
#include "svdata/Database.h"
#include "svframework/Commands/CommandRegistrar.h"
#include "svframework/DialogService.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/ProgressDialogEx.h"
#include "svframework/Utils/CursorOverride.h"

namespace orv {

namespace {

// Constructed during static initialisation, so it must not rely on the application object.
const CommandRegistrar kRegistrar(QString::fromLatin1(CitySaveAsCommand::CommandName),
                                  &CitySaveAsCommand::CreateInstance);

QString SaveAsTr(const char* text) {
    return QCoreApplication::translate("orv::CitySaveAsCommand", text);
}

bool EndsWithSeparator(const QString& path) {
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'));
}

// A connection closed on every way out.
class SqliteHandle {
public:
    // SQLite may hand back a connection even when opening fails, and that one has to be closed
    // too. Callers detect the failure by get() returning null.
    SqliteHandle(const QByteArray& path, int flags) {
        if (sqlite3_open_v2(path.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    // Closing a null connection does nothing, so a failed open needs no test here.
    ~SqliteHandle() { sqlite3_close(m_db); }
    // A copied handle would close the same connection twice.
    SqliteHandle(const SqliteHandle&) = delete;
    SqliteHandle& operator=(const SqliteHandle&) = delete;
    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// Copies the model database through SQLite's online backup, which reads one consistent
// snapshot including pages still in the write-ahead log of a writer that keeps the model
// open; a plain file copy would miss them. An existing target is never overwritten.
bool CopyDatabase(const QString& source, const QString& target) {
    const QByteArray targetPath = QFile::encodeName(target);
    // O_EXCL makes the existence check and the creation one step, so a file that appears meanwhile
    // is not overwritten. SQLite then treats the empty file as an empty database.
    const int fd = ::open(targetPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    SqliteHandle from(QFile::encodeName(source), SQLITE_OPEN_READONLY);
    SqliteHandle to(targetPath, SQLITE_OPEN_READWRITE);
    if (!from.get() || !to.get())
        return false;
    // Lets a read wait up to five seconds for a writer's lock before it reports busy.
    sqlite3_busy_timeout(from.get(), 5000);
    sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
    if (!backup)
        return false;
    int rc = SQLITE_OK;
    do {
        // -1 asks for all remaining pages in one step, so an undisturbed copy is done in the first
        // round. Busy and locked are passing states and are tried again after 50 ms; any other
        // error ends the loop.
        rc = sqlite3_backup_step(backup, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(50);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // Releases the backup after success and failure alike, and has to come before the two
    // connections are closed by their destructors on return.
    sqlite3_backup_finish(backup);
    return rc == SQLITE_DONE;
}

// A symbolic link is copied as a link with the same target, not as what it points to: a link
// out of the model folder would otherwise copy foreign data or loop.
bool CopyLink(const QFileInfo& entry, const QString& target) {
    const QByteArray link = QFile::encodeName(entry.absoluteFilePath());
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink(link.constData(), buffer.data(), buffer.size());
        if (n < 0)
            return false;
        // readlink neither ends the text with a zero nor reports truncation. A completely filled
        // buffer may therefore hold a cut-off target, so it is doubled, from 4096 to 8192 and so
        // on, and read again.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            const std::string destination(buffer.data(), static_cast<std::size_t>(n));
            // The stored text is kept as it is, so a relative link resolves from its new place.
            // symlink fails if the target name already exists.
            return ::symlink(destination.c_str(), QFile::encodeName(target).constData()) == 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

CitySaveAsCommand::CitySaveAsCommand() {
    m_name = QString::fromLatin1(CommandName);
    m_description = SaveAsTr("Save a copy of the current model.");
}

Command* CitySaveAsCommand::CreateInstance() {
    return new CitySaveAsCommand();
}

bool CitySaveAsCommand::IsUndoable() const {
    return false;
}

bool CitySaveAsCommand::OnUndo() {
    return false;
}

// Returns false when there is no model to copy or the input is unusable. A document that may not
// be closed and a dialog the user cancels both return true: the request was dealt with, though
// nothing was copied.
bool CitySaveAsCommand::Execute(CommandParameters* parameters) {
    OrvApplication* app = OrvApplication::Instance();
    OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    if (!document || !document->City())
        return false;
    // Asked before any input is collected, since a successful run ends by opening another
    // document.
    if (!app->AllowDocumentClose(document)) {
        UiPrompt::Message box;
        box.icon = UiPrompt::Icon::Information;
        box.title = SaveAsTr("Save As").toStdWString();
        box.text = SaveAsTr("The current model document can't be closed.").toStdWString();
        box.buttons = UiPrompt::Close;
        box.parent = app->MainWindow();
        UiPrompt::Ask(box);
        return true;
    }
    // Given parameters replace all four fields; a missing key yields an empty string, which may
    // then bring up the dialog.
    if (parameters) {
        m_targetLocation = parameters->value(QString::fromLatin1(LocationKey)).toString();
        m_targetName = parameters->value(QString::fromLatin1(NameKey)).toString();
        m_targetDescription = parameters->value(QString::fromLatin1(DescriptionKey)).toString();
        m_userName = parameters->value(QString::fromLatin1(UserNameKey)).toString();
    }
    // Location and name are required, while description and user name may stay empty. With dialogs
    // switched off there is no way to ask, so the command fails.
    if (m_targetLocation.isEmpty() || m_targetName.isEmpty()) {
        if (!app->IsUseDialogsEnabled())
            return false;
        DialogService::SaveAsCity fields;
        // The dialog starts from what is already known, with the user's stored save path standing
        // in for a missing location.
        fields.location = !m_targetLocation.isEmpty() ? m_targetLocation : app->GetUserSaveAsPath();
        fields.name = m_targetName;
        fields.description = m_targetDescription;
        fields.userName = m_userName;
        if (!DialogService::Current()->askSaveAsCity(document->City(), app->MainWindow(), fields))
            return true;
        m_targetLocation = fields.location;
        m_targetName = fields.name;
        m_targetDescription = fields.description;
        m_userName = fields.userName;
    }
    // Checked again because the dialog may come back with a field left empty.
    if (m_targetLocation.isEmpty() || m_targetName.isEmpty())
        return false;
    // The name becomes part of two paths: one that names another folder ("a/b", "../x") or
    // holds characters no model name may hold would write outside the chosen folder.
    QString reason;
    if (!ModelCity::ValidateCityName(m_targetName, reason)) {
        ORV_LOG_WARN("CitySaveAsCommand : Invalid model name: " << reason.toStdWString());
        return false;
    }
    // Later steps join folder and name by plain concatenation: without the separator "/models" and
    // "Berlin" would become "/modelsBerlin".
    if (!EndsWithSeparator(m_targetLocation))
        m_targetLocation += QDir::separator();
    return Command::Execute(parameters);
}

bool CitySaveAsCommand::OnRedo() {
    WaitCursor wait;
    OrvApplication* app = OrvApplication::Instance();
    OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    // Cleared so that, without an open model, RunRedo fails on the empty path instead of copying
    // the source of an earlier run.
    m_sourceUri.clear();
    if (document && document->City()) {
        m_sourceUri = document->City()->GetCityUri();
        // Saving touches the document and its model: it belongs on the GUI thread, before the
        // copy starts.
        document->SaveModified();
    }
    bool copied = false;
    {
        // The inner block ends the progress dialog's life before the copied document is opened.
        ProgressDialogEx progress(SaveAsTr("Saving copy of the current model..."), nullptr, true);
        copied = RunRedoCommandAsync(16);
        progress.close();
    }
    if (copied) {
        // Remembered here rather than on the pool thread, which may not touch the application.
        app->SetUserSaveAsPath(m_targetLocation);
        // The copy is already complete here, so a false result after this point means just that it
        // could not be opened.
        OrvDocument* opened = app->OpenDocument(
            m_targetLocation + m_targetName + QStringLiteral(".sqlite"), m_userName);
        return opened != nullptr;
    }
    ORV_LOG_WARN("CitySaveAsCommand : Failed or cancelled copy of model.  Partial copy remains.");
    return false;
}

bool CitySaveAsCommand::RunRedo() {
    if (m_sourceUri.isEmpty())
        return false;
    // For "/data/Berlin.v2.sqlite" the folder becomes "/data/" and the base "Berlin.v2", from
    // which copyCity builds both source paths.
    const QFileInfo source(m_sourceUri);
    QString folder = source.absolutePath();
    if (!EndsWithSeparator(folder))
        folder += QDir::separator();
    // The complete base name: a model named "Berlin.v2" keeps its ".v2".
    const QString base = source.completeBaseName();
    return copyCity(folder, base, m_targetLocation, m_targetName, m_targetDescription);
}

// Expects both folders to end with a separator. It stops at the first failure and leaves in place
// whatever has been copied by then.
bool CitySaveAsCommand::copyCity(const QString& sourceFolder, const QString& sourceBase,
                                 const QString& targetFolder, const QString& targetName,
                                 const QString& targetDescription) {
    const QString sourceDb = sourceFolder + sourceBase + QStringLiteral(".sqlite");
    const QString targetDb = targetFolder + targetName + QStringLiteral(".sqlite");
    const QString sourceFiles = sourceFolder + sourceBase + QStringLiteral(".files");
    const QString targetFiles = targetFolder + targetName + QStringLiteral(".files");
    // Both halves of the source are checked before anything is written, so a missing one leaves no
    // partial copy.
    if (!QFileInfo(sourceDb).exists()) {
        ORV_LOG_WARN("Model database does not exist: " << sourceDb.toStdWString());
        return false;
    }
    if (!QFileInfo(sourceFiles).exists()) {
        ORV_LOG_WARN("Model files directory does not exist: " << sourceFiles.toStdWString());
        return false;
    }
    Progress progress(SaveAsTr("Copying model folders...").toStdWString(), 0, Progress::AllowCancel,
                      true);
    // The side files go first, so a failed or cancelled folder copy creates no new database that
    // could be opened as a model.
    if (!copyDir(sourceFiles, targetFiles, &progress))
        return false;
    progress.updateDescription(SaveAsTr("Copying model file '%1'...").arg(sourceDb).toStdWString());
    if (!CopyDatabase(sourceDb, targetDb)) {
        ORV_LOG_WARN("CitySaveAsCommand : Could not copy the model database to "
                     << targetDb.toStdWString());
        return false;
    }
    // The database copy does not look at the progress, so a cancel made during it takes effect
    // here, before the new name has been written into the copy.
    if (progress.isInterrupted())
        return false;
    // Declared before the City that uses it, so it is destroyed after it.
    Database database;
    database.Open(targetDb.toStdWString(), false, nullptr);
    City city(&database);
    // Read first, so the object holds the source's values when its name and description are
    // replaced. An empty description replaces the old one too.
    city.queryAndRead(City::RecordID);
    city.setName(targetName.toStdWString());
    city.setDescription(targetDescription.toStdWString());
    city.update(std::int64_t(City::RecordID));
    return true;
}

// Copies recursively and stops at the first failure. An existing target folder is accepted and
// added to, but an existing file or link of the same name is not replaced. A null progress means
// no reporting and no cancelling.
bool CitySaveAsCommand::copyDir(const QString& source, const QString& target, Progress* progress) {
    QDir targetDir(target);
    if (!targetDir.exists() && !QDir().mkpath(target))
        return false;
    const QDir sourceDir(source);
    // Without the Hidden and System filters, dot files, broken links and pipes would be left out
    // without notice. Without NoDotAndDotDot the recursion would enter the folder itself and its
    // parent.
    const QFileInfoList entries = sourceDir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        // Tested between entries, so a cancel waits until the current file has been copied.
        if (progress && progress->isInterrupted()) {
            ORV_LOG_INFO("CitySaveAsCommand : copyDir() interrupted.");
            return false;
        }
        const QString entryTarget = target + QDir::separator() + entry.fileName();
        // Must come before the isDir and isFile tests, which follow links: a link to a folder
        // would otherwise be descended into.
        if (entry.isSymLink()) {
            if (!CopyLink(entry, entryTarget))
                return false;
        } else if (entry.isDir()) {
            if (!copyDir(entry.absoluteFilePath(), entryTarget, progress))
                return false;
        } else {
            if (progress)
                progress->updateDescription(
                    SaveAsTr("Copying file '%1'...").arg(entry.fileName()).toStdWString());
            // An existing target fails the copy. A plain file is written in place: a
            // temporary file synced and renamed into place (as QFile::copy makes it) costs a
            // model of many small side files several times the copy itself. Anything else
            // (a pipe) is read as QFile reads it.
            const bool copied = entry.isFile() ? File::Copy(entry.absoluteFilePath().toStdWString(),
                                                            entryTarget.toStdWString(), true)
                                               : QFile::copy(entry.absoluteFilePath(), entryTarget);
            if (!copied)
                return false;
        }
    }
    return true;
}

} // namespace orv
