/*
 * Exposes a city database to scripts, either one the script creates itself or the one of an open
 * model. m_shared tells the two apart: Open and Close go through OwnDatabase, which refuses them
 * on a shared database. Model information and extents are read from the file by its name, while
 * class lookups and new sets use m_database.
 */
#include "svscript/Database.h"

#include <exception>
#include <string>

#include <QFileInfo>

#include "svcoreapi/Data/FeatureSet.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svdata/CityInfo.h"
#include "svdata/Database.h"
#include "svscript/ModelInfo.h"

namespace velm {
namespace js {

Database::Database() : m_database(std::make_shared<orv::Database>()), m_shared(false) {}

// A null argument falls back to a new database that counts as the script's own, so m_database is
// set after either constructor and the methods use it without a test.
Database::Database(const std::shared_ptr<orv::Database>& database)
    : m_database(database ? database : std::make_shared<orv::Database>()),
      m_shared(database != nullptr) {}

Database::~Database() = default;

QString Database::GetFileName() const {
    const wchar_t* name = m_database->FileName();
    return name ? QString::fromWCharArray(name) : QString();
}

QString Database::GetFilesPath() const {
    return QString::fromStdWString(m_database->FilesPath());
}

QString Database::GetModelInfo() const {
    const QString fileName = GetFileName();
    if (fileName.isEmpty())
        return QStringLiteral("<Empty City>");
    // Read from the file by name: a failed read leaves the record empty.
    orv::CityInfo city;
    orv::Database::GetCityInfo(fileName.toStdWString(), city);
    const ModelInfo info(QString::fromStdWString(city.name),
                         QString::fromStdWString(city.description), city.extent,
                         QString::fromStdWString(city.coordinateSystem));
    // The two-argument arg() replaces both markers in one pass. Chained calls would also replace a
    // "%2" occurring in the model's own name or description.
    return QStringLiteral("%1\nCityPath: %2").arg(info.ToString(), fileName);
}

BBox2d* Database::GetExtents() const {
    const QString fileName = GetFileName();
    orv::CityInfo city;
    // Without a file name the extent of a default CityInfo is returned; the result is a new box in
    // either case.
    if (!fileName.isEmpty())
        orv::Database::GetCityInfo(fileName.toStdWString(), city);
    return new BBox2d(city.extent);
}

// Raises the script error itself, so callers just return when it answers false.
bool Database::OwnDatabase(const QString& member) const {
    if (!m_shared)
        return true;
    ThrowError(QStringLiteral("%1: the open model's database stays open for the application; a "
                              "script opens and closes only a database of its own (new velm.Db())")
                   .arg(member));
    return false;
}

bool Database::Open(const QString& dbFilePath, bool doSchemaCheck) {
    if (!OwnDatabase(QStringLiteral("Open")))
        return false;
    // A missing path or a directory raises a script error here, before the native Open is tried. A
    // failure of that call comes back just as false.
    if (!QFileInfo(dbFilePath).isFile()) {
        ThrowError(QStringLiteral("Failed to open a specified database file"));
        return false;
    }
    return m_database->Open(dbFilePath.toStdWString(), doSchemaCheck);
}

void Database::Close() {
    if (!OwnDatabase(QStringLiteral("Close")))
        return;
    m_database->Close();
}

QString Database::GetClassName(int classID) const {
    const wchar_t* name = m_database->GetDBClassName(static_cast<short>(classID));
    return name ? QString::fromWCharArray(name) : QString();
}

int Database::GetClassID(const QString& className) const {
    return m_database->GetClassID(className.toStdWString());
}

SelectionSet* Database::CreateSelectionSet() {
    try {
        // Nobody hears of this selection's changes: the city model's notifications do nothing.
        return new SelectionSet(std::make_shared<orv::api::SelectionSet>(m_database, nullptr));
    } catch (const std::exception&) {
        // A std::exception from the native constructor reaches the script as null, not as an
        // error.
        return nullptr;
    }
}

FeatureSet* Database::CreateFeatureSet(int classID) {
    try {
        return new FeatureSet(std::make_shared<orv::api::FeatureSet>(m_database, classID, nullptr));
    } catch (const std::exception&) {
        return nullptr;
    }
}

QString Database::ToString() const {
    return GetModelInfo();
}

} // namespace js
} // namespace velm
