/*
 * Holds one FDO transaction for the life of the object: a constructor begins it, Commit or
 * Rollback ends it, and the destructor rolls back what is still open. An FdoException from
 * beginning, committing or rolling back is caught and handed to the optional report callback
 * together with the step.
 */
#include "featuredb/ModelTransaction.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/DatabaseFdo.h"

namespace fdo {

ModelTransaction::ModelTransaction(Database* db, Report report) : m_report(std::move(report)) {
    // A database that is not a DatabaseFdo gives a null connection, and Begin then opens nothing.
    auto* pooled = dynamic_cast<DatabaseFdo*>(db);
    FdoPtr<FdoIConnection> connection(pooled ? pooled->FdoConnection() : nullptr);
    Begin(connection);
}

ModelTransaction::ModelTransaction(FdoIConnection* connection, Report report)
    : m_report(std::move(report)) {
    Begin(connection);
}

ModelTransaction::~ModelTransaction() {
    Rollback();
}

void ModelTransaction::Begin(FdoIConnection* connection) {
    if (!connection)
        return;
    try {
        m_transaction = connection->BeginTransaction();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        if (m_report)
            m_report(Step::Begin, caught.Message());
    }
}

bool ModelTransaction::Commit() {
    if (!m_transaction)
        return true;
    FdoPtr<FdoITransaction> transaction(m_transaction);
    // Cleared before the call, so that after a failed commit the destructor's Rollback finds
    // nothing to end.
    m_transaction = nullptr;
    try {
        transaction->Commit();
        return true;
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        if (m_report)
            m_report(Step::Commit, caught.Message());
    }
    return false;
}

void ModelTransaction::Rollback() {
    if (!m_transaction)
        return;
    FdoPtr<FdoITransaction> transaction(m_transaction);
    m_transaction = nullptr;
    try {
        transaction->Rollback();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        if (m_report)
            m_report(Step::Rollback, caught.Message());
    }
}

} // namespace fdo
