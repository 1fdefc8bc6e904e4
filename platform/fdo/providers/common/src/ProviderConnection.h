#pragma once
// The scaffolding of a provider's connection: its texts, connection
// properties and command list, the connection string and state, and the
// configuration document as given.
#include "Fdo/FdoCommands.h"
#include "Fdo/FdoIConnection.h"

#include <string>
#include <vector>

namespace provider_support {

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

/// One key of a provider's connection string.
struct ConnectionKey {
    const wchar_t* name;
    const wchar_t* defaultValue;
    bool required;
};

/// What a provider says about itself.
struct ProviderDescription {
    const wchar_t* name; // "OSGeo.<Name>"
    const wchar_t* displayName;
    const wchar_t* description;
    const wchar_t* version;
    std::vector<ConnectionKey> keys;
};

/// The connection string, state, timeout and configuration of a provider's
/// connection, its capabilities and description, and command creation.
class ConnectionBase : public FdoIConnection {
public:
    FdoICommandCapabilities* GetCommandCapabilities() override;
    FdoIConnectionInfo* GetConnectionInfo() override;
    FdoString* GetConnectionString() override { return m_connectionString.c_str(); }
    /// Throws while the connection is open.
    void SetConnectionString(FdoString* value) override;
    FdoConnectionState GetConnectionState() override { return m_state; }
    FdoInt32 GetConnectionTimeout() override { return m_timeout; }
    void SetConnectionTimeout(FdoInt32 value) override { m_timeout = value; }
    /// Throws for a command type the provider lacks.
    FdoICommand* CreateCommand(FdoInt32 commandType) override;

protected:
    ~ConnectionBase() override = default;
    virtual ProviderDescription Describe() const = 0;
    /// The command types NewCommand makes.
    virtual std::vector<FdoInt32> CommandTypes() const = 0;
    /// A new command of `type`, or null for a type this provider lacks.
    virtual FdoICommand* NewCommand(FdoInt32 type) = 0;
    /// Keeps the configuration document of `stream` as given (none for null).
    void KeepConfiguration(FdoIoStream* stream);

    std::wstring m_connectionString;
    FdoConnectionState m_state = FdoConnectionState_Closed;
    FdoInt32 m_timeout = 0;
    std::vector<FdoByte> m_configuration;
};

} // namespace provider_support
