#include "SqliteConnection.h"
#include "SqliteCommands.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoConnectionString.h"

#include <cstdio>

namespace sqlite_provider {

namespace {

bool IsTrue(const std::wstring& v) {
    return v == L"TRUE" || v == L"true" || v == L"True" || v == L"1" || v == L"yes" || v == L"YES";
}

} // namespace

Connection::~Connection() {
    Close();
}

provider_support::ProviderDescription Connection::Describe() const {
    return {L"OSGeo.SQLite",
            L"OSGeo FDO Provider for SQLite",
            L"Read/write access to feature data in SQLite files",
            L"3.9.0.0",
            {{L"File", L"", true}, {L"UseFdoMetadata", L"FALSE", false}}};
}

std::vector<FdoInt32> Connection::CommandTypes() const {
    return sqlite_provider::CommandTypes();
}

FdoICommand* Connection::NewCommand(FdoInt32 type) {
    return MakeCommand(this, type);
}

void Connection::ParsedTarget(std::wstring& file, bool& useMetadata) {
    FdoConnectionString::Pairs pairs = FdoConnectionString::Parse(m_connectionString.c_str());
    const std::wstring* f = FdoConnectionString::Find(pairs, L"File");
    const std::wstring* m = FdoConnectionString::Find(pairs, L"UseFdoMetadata");
    file = f ? *f : std::wstring();
    useMetadata = m && IsTrue(*m);
}

FdoConnectionState Connection::Open() {
    if (m_state == FdoConnectionState_Open)
        return m_state;
    std::wstring file;
    bool meta = false;
    ParsedTarget(file, meta);
    if (file.empty())
        throw FdoConnectionException::Create(
            L"The connection string names no File; it needs File=<path of the SQLite file>.");
    std::shared_ptr<Db> db = Db::Open(ToUtf8(file));
    db->useMetadata = meta;
    m_db = db;
    ForgetClasses();
    m_state = FdoConnectionState_Open;
    return m_state;
}

void Connection::Close() {
    if (m_db)
        m_db->RollbackUser();
    if (m_db) {
        try {
            m_db->CommitImplicit();
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            std::fprintf(stderr, "SQLite provider: commit on close failed: %s\n",
                         ToUtf8(e->GetExceptionMessage()).c_str());
            m_db->RollbackImplicit();
        }
    }
    m_db.reset();
    ForgetClasses();
    m_state = FdoConnectionState_Closed;
}

void Connection::SetConfiguration(FdoIoStream* stream) {
    // The provider takes no configuration; the document is kept as given.
    KeepConfiguration(stream);
}

namespace {

// Ends the database's open transaction, whichever way; a transaction dropped without
// either rolls back.
class Transaction : public FdoITransaction {
public:
    Transaction(Connection* connection, std::shared_ptr<Db> db)
        : m_connection(FdoSafeAddRef(connection)), m_db(std::move(db)) {}
    FdoIConnection* GetConnection() override { return FdoSafeAddRef(m_connection); }
    void Commit() override {
        Ended();
        m_done = true;
        m_db->CommitUser();
    }
    void Rollback() override {
        Ended();
        m_done = true;
        m_db->RollbackUser();
    }

protected:
    ~Transaction() override {
        if (!m_done)
            m_db->RollbackUser();
        FDO_SAFE_RELEASE(m_connection);
    }

private:
    void Ended() const {
        if (m_done)
            ThrowCommand(L"The transaction has ended.");
    }
    Connection* m_connection;
    std::shared_ptr<Db> m_db;
    bool m_done = false;
};

} // namespace

FdoITransaction* Connection::BeginTransaction() {
    std::shared_ptr<Db> db = Database();
    db->BeginUser();
    return new Transaction(this, db);
}

void Connection::DeclarePausableTrigger(FdoString* table, FdoString* trigger, FdoString* sql,
                                        FdoString* catchUp) {
    if (!table || !trigger || !sql || !catchUp)
        ThrowCommand(L"A pausable trigger needs its table, name, text and catch-up.");
    Database()->DeclareTrigger(ToUtf8(table), {ToUtf8(trigger), ToUtf8(sql), ToUtf8(catchUp)});
}

std::shared_ptr<Db> Connection::Database() {
    if (m_state != FdoConnectionState_Open || !m_db)
        throw FdoConnectionException::Create(L"The connection is not open.");
    return m_db;
}

ClassList Connection::Classes() {
    return LoadedClasses();
}

const ClassList& Connection::LoadedClasses() {
    std::shared_ptr<Db> db = Database();
    if (!m_classesValid) {
        // The classes are read from the triggers too: a paused one is back first.
        db->ResumeTriggers();
        m_classes = LoadClasses(*db);
        m_classesValid = true;
    }
    return m_classes;
}

} // namespace sqlite_provider

/// Entry point looked up by name when the provider library is loaded.
extern "C" __attribute__((visibility("default"))) FdoIConnection* CreateConnection() {
    return new sqlite_provider::Connection();
}
