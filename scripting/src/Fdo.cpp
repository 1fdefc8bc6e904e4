/*
 * Opens a feature database from the pool for a script and wraps it in an FdoDatabase, taking the
 * engine from the object itself or else its parent; without engine or connection the result is
 * null.
 */
#include "svscript/Fdo.h"

#include <string>

#include <QScriptEngine>

#include "featuredb/DbPool.h"

namespace velm {
namespace js {

FdoDatabase* Fdo::OpenDb(const QString& uri) {
    QScriptEngine* scriptEngine = engine();
    if (!scriptEngine)
        scriptEngine = qobject_cast<QScriptEngine*>(parent());
    if (!scriptEngine)
        return nullptr;
    const std::wstring text = uri.toStdWString();
    fdo::Database* database = fdo::DbPool::GetConnection(text.c_str(), nullptr, nullptr, true);
    if (!database)
        return nullptr;
    return new FdoDatabase(scriptEngine, database);
}

} // namespace js
} // namespace velm
