#pragma once

#include <QString>
#include <QStringList>

#include "svframework/SvFrameworkExport.h"

namespace orv {

struct CityInfo;

// One folder of stored models. A model named N is the database "N.sqlite" and the side folder
// "N.files" beside it. A folder path with characters paths may not hold leaves the object
// empty: it then names no files and deletes nothing.
class SVFRAMEWORK_EXPORT CityDirectory {
public:
    explicit CityDirectory(const QString& directory);
    CityDirectory(const CityDirectory& other) = default;
    CityDirectory& operator=(const CityDirectory& other) = default;
    virtual ~CityDirectory();

    QString cityDirectory() const;
    // The folder exists afterwards, with every missing parent made.
    bool checkAndCreateCityDir() const;
    // The database of the named model; empty for a name models may not have.
    QString cityPath(const QString& name) const;
    // The side folder of the named model (the name taken as it is).
    QString resourceFolder(const QString& name) const;
    static bool cityInfo(CityInfo& info, const QString& path);

    // Every "*.sqlite" entry of the folder, in the order the file system lists them.
    virtual QStringList availableCityPaths(const QString& credentials) const;
    // Deletes the model's database and side folder. A name models may not have, or one that
    // leads out of the folder, deletes nothing and answers false; symbolic links are removed
    // as links, never followed.
    virtual bool deleteCity(const QString& name) const;

private:
    // The absolute path of the entry directly inside the folder; empty when the entry would
    // lie anywhere else.
    QString entryInFolder(const QString& entryName) const;

    QString m_directory;
};

} // namespace orv
