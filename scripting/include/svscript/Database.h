#pragma once

#include <memory>

#include <QObject>
#include <QString>

#include "svscript/BBox2d.h"
#include "svscript/FeatureSet.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SelectionSet.h"
#include "svscript/SvScriptExport.h"

namespace orv {
class Database;
}

namespace velm {
namespace js {

// A model database as scripts see it. Made by "Db" it holds a database of its own, which the
// script opens and closes and which closes when the last holder (this object or a set made
// from it) lets it go. Handed out by a model or a theme it shares the open model's database,
// which stays open for the application when the script drops this object.
class SVSCRIPT_EXPORT Database : public ObjectWrapperWithScriptCtor<Database, QObject> {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ GetFileName)
    Q_PROPERTY(QString FilesPath READ GetFilesPath)
    Q_PROPERTY(QString ModelInfo READ GetModelInfo)
    Q_PROPERTY(BBox2d* Extents READ GetExtents)

public:
    // A new database that is not open yet.
    Database();
    // A null database is replaced by a new one that is not open.
    explicit Database(const std::shared_ptr<orv::Database>& database);
    ~Database() override;

    const std::shared_ptr<orv::Database>& database() const { return m_database; }

    virtual QString GetFileName() const;
    virtual QString GetFilesPath() const;
    // "<Empty City>" without a file; otherwise the four lines of the file's city record
    // followed by "\nCityPath: " and the file name.
    virtual QString GetModelInfo() const;
    virtual BBox2d* GetExtents() const;

public slots:
    // Both refuse with a script error on a shared database: the application goes on using it.
    virtual bool Open(const QString& dbFilePath, bool doSchemaCheck);
    virtual void Close();
    virtual QString GetClassName(int classID) const;
    virtual int GetClassID(const QString& className) const;
    virtual SelectionSet* CreateSelectionSet();
    virtual FeatureSet* CreateFeatureSet(int classID);
    virtual QString ToString() const;

private:
    // False when the script refuses to reopen or close a shared database (a script error).
    bool OwnDatabase(const QString& member) const;

    std::shared_ptr<orv::Database> m_database;
    // Handed out by a model or a theme: the open model's database.
    const bool m_shared;
};

} // namespace js
} // namespace velm
