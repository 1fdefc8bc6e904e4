#pragma once

#include <functional>
#include <string>

#include "featuredb/FeatureDbExport.h"

class FdoIConnection;
class FdoITransaction;

namespace fdo {

class Database;

// The writes of one piece of work as one transaction of a model's FDO connection, rolled back
// unless committed, however the work ends. A transaction already open on the connection's
// thread (the provider then refuses another), or a database that is not over an FDO connection,
// leaves the writes to whatever holds them: the guard then owns nothing, and committing it
// succeeds.
class FEATUREDB_EXPORT ModelTransaction {
public:
    enum class Step { Begin, Commit, Rollback };
    // Told of a step the provider refused, with the provider's message (the guard goes on as
    // the step's description says).
    using Report = std::function<void(Step step, const std::wstring& message)>;

    // Begins on `db`'s connection when it is an FDO database (null: none).
    explicit ModelTransaction(Database* db, Report report = Report());
    // Begins on `connection` (null: none); the caller keeps its reference.
    explicit ModelTransaction(FdoIConnection* connection, Report report = Report());
    // Rolls back what was not committed.
    ~ModelTransaction();
    ModelTransaction(const ModelTransaction&) = delete;
    ModelTransaction& operator=(const ModelTransaction&) = delete;

    // Whether the guard began a transaction it has not yet ended.
    bool Own() const { return m_transaction != nullptr; }
    // Ends the transaction by storing its writes: true when stored, or when the guard owns
    // none. A refused commit is reported and leaves the guard without a transaction.
    bool Commit();
    // Ends the transaction by undoing its writes; a refused rollback is reported.
    void Rollback();

private:
    void Begin(FdoIConnection* connection);

    Report m_report;
    FdoITransaction* m_transaction = nullptr;
};

} // namespace fdo
