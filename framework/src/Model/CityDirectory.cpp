/*
 * Maps city names to entries in one directory, where a city is a ".sqlite" database file with a
 * ".files" folder of resources beside it. The directory is fixed at construction, and an empty
 * m_directory marks it as unusable: path lookups then give empty strings, listing gives an empty
 * list, and creation and deletion give false. Deletion builds on the path methods and touches the
 * disk only after both resulting paths have been checked.
 */
#include "svframework/Model/CityDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"

namespace orv {

namespace {

const QString kDatabaseSuffix = QStringLiteral(".sqlite");
const QString kFilesSuffix = QStringLiteral(".files");

// Both readable and writable, by the mode bits too: a model file marked read-only stays
// untouched even for a user whom the system would let write it.
bool IsReadWrite(const QFileInfo& info) {
    return info.isReadable() && info.isWritable() && (info.permissions() & QFile::WriteOwner);
}

} // namespace

CityDirectory::CityDirectory(const QString& directory) : m_directory(directory) {
    if (File::HasInvalidPathChars(directory.toStdWString(), false)) {
        ORV_LOG_WARN("Model directory contains invalid characters");
        m_directory.clear();
    }
}

CityDirectory::~CityDirectory() = default;

QString CityDirectory::cityDirectory() const {
    return m_directory;
}

bool CityDirectory::checkAndCreateCityDir() const {
    if (m_directory.isEmpty())
        return false;
    const std::wstring folder = m_directory.toStdWString();
    if (File::Exists(folder))
        return true;
    return File::MakePath(folder);
}

// QFileInfo ignores the folder when entryName is an absolute path, so the parent of the joined
// path is compared with the folder as well as the name being checked for separators. An empty
// result means the name was refused, not that the entry is missing.
QString CityDirectory::entryInFolder(const QString& entryName) const {
    if (m_directory.isEmpty() || entryName.isEmpty())
        return QString();
    const QDir folder(m_directory);
    const QString path = QFileInfo(folder, entryName).absoluteFilePath();
    // A name with separators or "." / ".." parts would name an entry elsewhere.
    if (QDir::cleanPath(QFileInfo(path).absolutePath()) != QDir::cleanPath(folder.absolutePath()) ||
        entryName.contains(QLatin1Char('/')) || entryName.contains(QLatin1Char('\\')) ||
        entryName == QLatin1String(".") || entryName == QLatin1String(".."))
        return QString();
    return path;
}

QString CityDirectory::cityPath(const QString& name) const {
    QString reason;
    if (!ModelCity::ValidateCityName(name, reason) || m_directory.isEmpty())
        return QString();
    QString fileName = name;
    // The suffix test ignores case, so "Rome" becomes "Rome.sqlite" while "Rome.SQLITE" stays as
    // it is.
    if (!fileName.endsWith(kDatabaseSuffix, Qt::CaseInsensitive))
        fileName += kDatabaseSuffix;
    return QFileInfo(QDir(m_directory), fileName).absoluteFilePath();
}

QString CityDirectory::resourceFolder(const QString& name) const {
    if (m_directory.isEmpty())
        return QString();
    return QFileInfo(QDir(m_directory), name + kFilesSuffix).absoluteFilePath();
}

bool CityDirectory::cityInfo(CityInfo& info, const QString& path) {
    return Database::GetCityInfo(path.toStdWString(), info);
}

QStringList CityDirectory::availableCityPaths(const QString& /*credentials*/) const {
    QStringList paths;
    if (m_directory.isEmpty())
        return paths;
    // NoFilter leaves QDir's default filter in force, and Unsorted means that a caller needing a
    // stable order has to sort the paths itself.
    const QFileInfoList entries =
        QDir(m_directory)
            .entryInfoList(QStringList() << QStringLiteral("*.") + QStringLiteral("sqlite"),
                           QDir::NoFilter, QDir::Unsorted);
    for (const QFileInfo& entry : entries)
        paths << entry.absoluteFilePath();
    return paths;
}

bool CityDirectory::deleteCity(const QString& name) const {
    // A rejected name would still name "<folder>/<name>.files", which for "../x" lies
    // outside the folder: nothing is touched unless both entries lie inside it.
    const QString dbPath = cityPath(name);
    if (dbPath.isEmpty())
        return false;
    const QString filesPath = entryInFolder(name + kFilesSuffix);
    if (filesPath.isEmpty() || entryInFolder(QFileInfo(dbPath).fileName()) != dbPath)
        return false;

    const QFileInfo db(dbPath);
    // exists() follows a link and is false when its target is gone, so isSymLink() is asked too.
    // For a link only the link is removed, never the database it points to.
    if (db.exists() || db.isSymLink()) {
        if (db.isSymLink()) {
            if (!QFile::remove(db.absoluteFilePath()))
                return false;
        } else {
            if (!IsReadWrite(db))
                return false;
            if (!QFile::remove(db.absoluteFilePath()))
                return false;
        }
    }
    // The folder comes after the database, so a database that is refused or cannot be removed
    // leaves the resources in place. Entries already absent count as deleted.
    const QFileInfo files(filesPath);
    if (files.isSymLink())
        return QFile::remove(files.absoluteFilePath());
    if (files.exists()) {
        if (!IsReadWrite(files))
            return false;
        return File::DeleteFolder(files.absoluteFilePath().toStdWString(), true);
    }
    return true;
}

} // namespace orv
