/*
 * Presents an open feature database to scripts: its provider, its connection string and its tables
 * by name or number. The table names are copied once, on construction, so the count and the index
 * checks rest on that copy, while TableIndex asks the live definition. Each FdoTable is given the
 * shared connection along with its table.
 */
#include "svscript/FdoDatabase.h"

#include <string>

#include "featuredb/DatabaseDef.h"

namespace velm {
namespace js {

FdoDatabase::FdoDatabase(QScriptEngine* engine, fdo::Database* database)
    : m_scriptEngine(engine), m_connection(std::make_shared<FdoConnection>(database)) {
    setEngine(engine);
    const fdo::DatabaseDef* def = database ? database->Def() : nullptr;
    for (int i = 0; def && i < def->Count(); ++i)
        m_tableNames.append(QString::fromWCharArray((*def)[i].Name()));
}

QString FdoDatabase::GetProviderName() const {
    return QString::fromWCharArray(database()->ProviderName());
}

QString FdoDatabase::GetConnectionString() const {
    return QString::fromWCharArray(database()->ConnectionString());
}

int FdoDatabase::GetTableCount() const {
    return m_tableNames.size();
}

QStringList FdoDatabase::GetTableNames() const {
    return m_tableNames;
}

QString FdoDatabase::TableName(int tableIndex) const {
    if (tableIndex < 0 || tableIndex >= m_tableNames.size())
        return QString();
    return m_tableNames.at(tableIndex);
}

int FdoDatabase::TableIndex(const QString& tableName) const {
    const fdo::DatabaseDef* def = database()->Def();
    if (!def)
        return -1;
    const std::wstring wide = tableName.toStdWString();
    return def->IndexOf(wide.c_str());
}

FdoTable* FdoDatabase::Table(const QString& tableName) const {
    // A name wins over a number: "3" first looks for a table called 3, and only if there is none
    // is it read as index 3.
    int index = TableIndex(tableName);
    if (index < 0) {
        bool whole = false;
        const int number = tableName.toInt(&whole, 10);
        if (!whole)
            return nullptr;
        index = number;
    }
    return Table(index);
}

FdoTable* FdoDatabase::Table(int tableIndex) const {
    // The index must fit both the copied names and the tables the database holds now, as the two
    // counts come from different places.
    if (tableIndex < 0 || tableIndex >= m_tableNames.size() || tableIndex >= database()->Count())
        return nullptr;
    return new FdoTable(m_scriptEngine, (*database())[tableIndex], m_connection);
}

} // namespace js
} // namespace velm
