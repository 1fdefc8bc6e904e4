#pragma once

#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QString>

#include "svscript/Int64.h"
#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// The global script object "file", a child of its engine: file and folder queries and
// operations, text files read and written as UTF-8, and folder listings into a script callback
// or array. Failures are answered by results; only MatchingEntries throws.
class SVSCRIPT_EXPORT File : public QObject, public QScriptable {
    Q_OBJECT

public:
    explicit File(QObject* parent) : QObject(parent) {}

public slots:
    virtual bool FileExists(const QString& fileName) const;
    virtual bool FolderExists(const QString& folderName) const;
    // -1 unless the name is an existing regular file.
    virtual velm::js::Int64 FileSize(const QString& fileName) const;
    virtual QString BaseName(const QString& fileName) const;
    virtual QString FileName(const QString& fileName) const;
    // Up to and including the last separator, in slash form; empty without one.
    virtual QString FolderName(const QString& fileName) const;
    // The last extension with its dot, lower case.
    virtual QString ExtensionName(const QString& fileName) const;
    virtual bool CreateFolder(const QString& folderName) const;
    virtual bool RemoveFolder(const QString& folderName, bool force = false) const;
    virtual bool RemoveFile(const QString& fileName) const;
    virtual bool RenameFile(const QString& oldFileName, const QString& newFileName) const;
    // The whole file as text (a byte-order mark honoured); empty when it cannot be opened.
    virtual QString ReadFile(const QString& fileName) const;
    // Replaces the content, or appends to it (creating the file) with append.
    virtual bool WriteFile(const QString& fileName, const QString& content,
                           bool append = false) const;
    // Feeds the names of the matching entries to a function (returning false ends the listing
    // of the folder at hand) or appends them to an array. fileOptions combines the values of
    // Enums.FileOptions; the default lists files and subfolders by absolute name, ignoring case.
    virtual void MatchingEntries(const QScriptValue& svalue, const QString& folder,
                                 const QString& pattern, int fileOptions = 23) const;
};

} // namespace js
} // namespace velm
