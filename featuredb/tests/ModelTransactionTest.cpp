// The guard of a model's transaction: begun on the connection, committed once, rolled back
// however the work ends, and reporting each step the provider refuses.

#include "featuredb/ModelTransaction.h"
#include "featuredb/DatabaseFdo.h"

#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoPtr.h"

#include "svtest/FakeFdo.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace model_transaction_test {

using Step = fdo::ModelTransaction::Step;

// What the connection was asked, in order: "begin", "commit", "rollback", and "release" when
// the last reference on a transaction went.
struct Journal {
    std::vector<std::string> calls;
    bool refuseBegin = false, refuseCommit = false, refuseRollback = false;
};

class FakeTransaction : public FdoITransaction {
public:
    explicit FakeTransaction(Journal& journal) : m_journal(journal) {}
    FdoIConnection* GetConnection() override { return nullptr; }
    void Commit() override {
        m_journal.calls.push_back("commit");
        if (m_journal.refuseCommit)
            throw FdoCommandException::Create(L"disk full");
    }
    void Rollback() override {
        m_journal.calls.push_back("rollback");
        if (m_journal.refuseRollback)
            throw FdoCommandException::Create(L"connection lost");
    }

protected:
    ~FakeTransaction() override { m_journal.calls.push_back("release"); }

private:
    Journal& m_journal;
};

class FakeConnection : public svtest::FakeConnectionBase {
public:
    explicit FakeConnection(Journal& journal) : m_journal(journal) {}
    FdoICommandCapabilities* GetCommandCapabilities() override { return nullptr; }
    FdoIConnectionInfo* GetConnectionInfo() override { return nullptr; }
    FdoICommand* CreateCommand(FdoInt32) override {
        throw FdoCommandException::Create(L"no commands");
    }
    FdoITransaction* BeginTransaction() override {
        m_journal.calls.push_back("begin");
        if (m_journal.refuseBegin)
            throw FdoCommandException::Create(L"a transaction is open already");
        return new FakeTransaction(m_journal);
    }

private:
    Journal& m_journal;
};

struct Reported {
    std::vector<std::pair<Step, std::wstring>> steps;
    fdo::ModelTransaction::Report Report() {
        return
            [this](Step step, const std::wstring& message) { steps.emplace_back(step, message); };
    }
};

TEST(ModelTransaction, CommitEndsTheTransactionOnce) {
    Journal journal;
    FdoPtr<FakeConnection> connection(new FakeConnection(journal));
    Reported reported;
    {
        fdo::ModelTransaction transaction(connection.p, reported.Report());
        EXPECT_TRUE(transaction.Own());
        EXPECT_TRUE(transaction.Commit());
        EXPECT_FALSE(transaction.Own());
        // Nothing left to end: a second commit or a rollback does nothing.
        EXPECT_TRUE(transaction.Commit());
        transaction.Rollback();
    }
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"begin", "commit", "release"}));
    EXPECT_TRUE(reported.steps.empty());
}

TEST(ModelTransaction, WorkThatEndsWithoutACommitIsRolledBack) {
    Journal journal;
    FdoPtr<FakeConnection> connection(new FakeConnection(journal));
    {
        fdo::ModelTransaction transaction(connection.p);
        EXPECT_TRUE(transaction.Own());
    }
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"begin", "rollback", "release"}));
    // An exception on the way out rolls back as well.
    journal.calls.clear();
    try {
        fdo::ModelTransaction transaction(connection.p);
        throw std::runtime_error("the work failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"begin", "rollback", "release"}));
}

TEST(ModelTransaction, RefusedStepsAreReportedWithTheProvidersMessage) {
    struct Case {
        const char* name;
        bool refuseBegin, refuseCommit, refuseRollback, commit;
        bool committed;
        std::vector<std::string> calls;
        std::vector<std::pair<Step, std::wstring>> reported;
    };
    const Case cases[] = {
        // A transaction open already on the thread: the writes go into it, and the guard's
        // commit succeeds without doing anything.
        {"begin refused",
         true,
         false,
         false,
         true,
         true,
         {"begin"},
         {{Step::Begin, L"a transaction is open already"}}},
        // A refused commit leaves nothing to roll back.
        {"commit refused",
         false,
         true,
         false,
         true,
         false,
         {"begin", "commit", "release"},
         {{Step::Commit, L"disk full"}}},
        {"rollback refused",
         false,
         false,
         true,
         false,
         false,
         {"begin", "rollback", "release"},
         {{Step::Rollback, L"connection lost"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        journal.refuseBegin = c.refuseBegin;
        journal.refuseCommit = c.refuseCommit;
        journal.refuseRollback = c.refuseRollback;
        FdoPtr<FakeConnection> connection(new FakeConnection(journal));
        Reported reported;
        {
            fdo::ModelTransaction transaction(connection.p, reported.Report());
            if (c.commit) {
                EXPECT_EQ(transaction.Commit(), c.committed);
            }
            EXPECT_FALSE(transaction.Own() && c.commit);
        }
        EXPECT_EQ(journal.calls, c.calls);
        EXPECT_EQ(reported.steps, c.reported);
    }
}

TEST(ModelTransaction, NoConnectionMeansNoTransactionOfItsOwn) {
    fdo::ModelTransaction none(static_cast<FdoIConnection*>(nullptr));
    EXPECT_FALSE(none.Own());
    EXPECT_TRUE(none.Commit());
    // A database that is not over an FDO connection (or none at all) has none to offer.
    fdo::ModelTransaction noDatabase(static_cast<fdo::Database*>(nullptr));
    EXPECT_FALSE(noDatabase.Own());
    fdo::DatabaseFdo unconnected;
    fdo::ModelTransaction closed(&unconnected);
    EXPECT_FALSE(closed.Own());
    EXPECT_TRUE(closed.Commit());
}

} // namespace model_transaction_test
