#include "SqliteConnection.h"
#include "SqliteCommands.h"

#include "Fdo/FdoConnectionString.h"

#include <cstdio>

namespace sqlite_provider {

void PropertyDictionary::Define(const wchar_t* name, const wchar_t* value, bool required) {
    m_entries.push_back({name, value ? value : L"", required});
}

PropertyDictionary::Entry* PropertyDictionary::Find(FdoString* name) {
    if (name)
        for (Entry& e : m_entries)
            if (e.name == name)
                return &e;
    return nullptr;
}

FdoString** PropertyDictionary::GetPropertyNames(FdoInt32& count) {
    m_names.clear();
    for (Entry& e : m_entries)
        m_names.push_back(e.name.c_str());
    count = static_cast<FdoInt32>(m_names.size());
    return m_names.data();
}

FdoString* PropertyDictionary::GetProperty(FdoString* name) {
    Entry* e = Find(name);
    return e ? e->value.c_str() : nullptr;
}

void PropertyDictionary::SetProperty(FdoString* name, FdoString* value) {
    Entry* e = Find(name);
    if (!e)
        throw FdoCommandException::Create(
            (L"Unknown property '" + std::wstring(name ? name : L"") + L"'.").c_str());
    e->value = value ? value : L"";
}

bool PropertyDictionary::IsPropertyRequired(FdoString* name) {
    Entry* e = Find(name);
    return e && e->required;
}

namespace {

class Capabilities : public FdoICommandCapabilities {
public:
    Capabilities() : m_types(CommandTypes()) {}
    FdoInt32* GetCommands(FdoInt32& size) override {
        size = static_cast<FdoInt32>(m_types.size());
        return m_types.data();
    }
    bool SupportsParameters() override { return false; }
    bool SupportsTimeout() override { return false; }
    bool SupportsSelectExpressions() override { return false; }
    bool SupportsSelectFunctions() override { return false; }
    bool SupportsSelectDistinct() override { return false; }
    bool SupportsSelectOrdering() override { return true; }
    bool SupportsSelectGrouping() override { return false; }

protected:
    ~Capabilities() override = default;

private:
    std::vector<FdoInt32> m_types;
};

class Info : public FdoIConnectionInfo {
public:
    FdoString* GetProviderName() override { return L"OSGeo.SQLite"; }
    FdoString* GetProviderDisplayName() override { return L"OSGeo FDO Provider for SQLite"; }
    FdoString* GetProviderDescription() override {
        return L"Read/write access to feature data in SQLite files";
    }
    FdoString* GetProviderVersion() override { return L"3.9.0.0"; }
    FdoString* GetFeatureDataObjectsVersion() override { return L"3.9.0.0"; }
    FdoIDataStorePropertyDictionary* GetConnectionProperties() override {
        auto* d = new PropertyDictionary();
        d->Define(L"File", L"", true);
        d->Define(L"UseFdoMetadata", L"FALSE", false);
        return d;
    }

protected:
    ~Info() override = default;
};

bool IsTrue(const std::wstring& v) {
    return v == L"TRUE" || v == L"true" || v == L"True" || v == L"1" || v == L"yes" || v == L"YES";
}

} // namespace

Connection::~Connection() {
    Close();
}

FdoICommandCapabilities* Connection::GetCommandCapabilities() {
    return new Capabilities();
}

FdoIConnectionInfo* Connection::GetConnectionInfo() {
    return new Info();
}

void Connection::SetConnectionString(FdoString* value) {
    if (m_state == FdoConnectionState_Open)
        throw FdoConnectionException::Create(
            L"The connection string cannot change while the connection is open.");
    m_connectionString = value ? value : L"";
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
            std::fprintf(stderr, "SQLite provider: commit on close failed: %s\n",
                         ToUtf8(e->GetExceptionMessage()).c_str());
            e->Release();
            m_db->RollbackImplicit();
        }
    }
    m_db.reset();
    ForgetClasses();
    m_state = FdoConnectionState_Closed;
}

FdoICommand* Connection::CreateCommand(FdoInt32 commandType) {
    FdoICommand* c = MakeCommand(this, commandType);
    if (!c)
        throw FdoConnectionException::Create((L"The command type " + std::to_wstring(commandType) +
                                              L" is not supported by the provider OSGeo.SQLite.")
                                                 .c_str());
    return c;
}

void Connection::SetConfiguration(FdoIoStream* stream) {
    // The provider takes no configuration; the document is kept as given.
    m_configuration.clear();
    if (!stream)
        return;
    stream->Reset();
    FdoByte buf[4096];
    for (FdoSize n; (n = stream->Read(buf, sizeof buf)) > 0;)
        m_configuration.insert(m_configuration.end(), buf, buf + n);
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

std::shared_ptr<Db> Connection::Database() {
    if (m_state != FdoConnectionState_Open || !m_db)
        throw FdoConnectionException::Create(L"The connection is not open.");
    return m_db;
}

ClassList Connection::Classes() {
    std::shared_ptr<Db> db = Database();
    if (!m_classesValid) {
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
