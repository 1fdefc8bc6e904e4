#pragma once
// The "OSGeo.SQLite" connection.
#include "SqliteSchema.h"

#include "Fdo/FdoIConnection.h"

#include <string>
#include <utility>
#include <vector>

namespace sqlite_provider {

/// Named text properties (data store and connection properties).
class PropertyDictionary : public FdoIDataStorePropertyDictionary {
public:
    void Define(const wchar_t* name, const wchar_t* value, bool required);
    FdoString** GetPropertyNames(FdoInt32& count) override;
    FdoString* GetProperty(FdoString* name) override;
    void SetProperty(FdoString* name, FdoString* value) override;
    bool IsPropertyRequired(FdoString* name) override;

protected:
    ~PropertyDictionary() override = default;

private:
    struct Entry {
        std::wstring name, value;
        bool required;
    };
    Entry* Find(FdoString* name);
    std::vector<Entry> m_entries;
    std::vector<FdoString*> m_names;
};

class Connection : public FdoIConnection {
public:
    Connection() = default;
    FdoICommandCapabilities* GetCommandCapabilities() override;
    FdoIConnectionInfo* GetConnectionInfo() override;
    FdoString* GetConnectionString() override { return m_connectionString.c_str(); }
    void SetConnectionString(FdoString* value) override;
    FdoConnectionState GetConnectionState() override { return m_state; }
    FdoInt32 GetConnectionTimeout() override { return m_timeout; }
    void SetConnectionTimeout(FdoInt32 value) override { m_timeout = value; }
    FdoConnectionState Open() override;
    void Close() override;
    FdoICommand* CreateCommand(FdoInt32 commandType) override;
    void SetConfiguration(FdoIoStream* stream) override;
    FdoITransaction* BeginTransaction() override;

    /// The open database; throws when the connection is closed.
    std::shared_ptr<Db> Database();
    /// The classes of the file, read once and kept until a schema change.
    ClassList Classes();
    void ForgetClasses() {
        m_classes.clear();
        m_classesValid = false;
    }
    /// The file and metadata switch of the connection string (parsed on demand).
    void ParsedTarget(std::wstring& file, bool& useMetadata);

protected:
    ~Connection() override;

private:
    std::wstring m_connectionString;
    FdoConnectionState m_state = FdoConnectionState_Closed;
    FdoInt32 m_timeout = 0;
    std::shared_ptr<Db> m_db;
    ClassList m_classes;
    bool m_classesValid = false;
    std::vector<FdoByte> m_configuration;
};

} // namespace sqlite_provider
