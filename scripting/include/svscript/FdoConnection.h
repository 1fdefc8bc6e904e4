#pragma once

#include <map>
#include <memory>

#include "featuredb/Database.h"
#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// One pooled connection shared by a script database object and every table object made from
// it: the connection goes back to the pool when the last of them is gone, so a table a script
// still holds never outlives its connection. It also knows, per table, whether that table's
// shared cursor stands on a row.
class SVSCRIPT_EXPORT FdoConnection {
public:
    // Takes over one pool reference of the connection.
    explicit FdoConnection(fdo::Database* database) : m_database(database) {}
    ~FdoConnection();
    FdoConnection(const FdoConnection&) = delete;
    FdoConnection& operator=(const FdoConnection&) = delete;

    fdo::Database* database() const { return m_database; }
    std::shared_ptr<bool> positioned(const fdo::Table* table);

private:
    fdo::Database* m_database;
    std::map<const fdo::Table*, std::shared_ptr<bool>> m_positioned;
};

} // namespace js
} // namespace velm
