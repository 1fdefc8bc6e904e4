/*
 * Gives its pooled connection back on destruction, and hands callers asking for the same table one
 * shared flag, which starts out false.
 */
#include "svscript/FdoConnection.h"

#include "featuredb/DbPool.h"

namespace velm {
namespace js {

FdoConnection::~FdoConnection() {
    if (m_database)
        fdo::DbPool::ReleaseConnection(m_database, false);
}

std::shared_ptr<bool> FdoConnection::positioned(const fdo::Table* table) {
    std::shared_ptr<bool>& flag = m_positioned[table];
    if (!flag)
        flag = std::make_shared<bool>(false);
    return flag;
}

} // namespace js
} // namespace velm
