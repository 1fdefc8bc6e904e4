#include "ProviderConnection.h"
#include "ProviderText.h"

#include "Fdo/FdoIoMemoryStream.h"

namespace provider_support {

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
        ThrowCommand(L"Unknown property '" + std::wstring(name ? name : L"") + L"'.");
    e->value = value ? value : L"";
}

bool PropertyDictionary::IsPropertyRequired(FdoString* name) {
    Entry* e = Find(name);
    return e && e->required;
}

namespace {

class Capabilities : public FdoICommandCapabilities {
public:
    explicit Capabilities(std::vector<FdoInt32> types) : m_types(std::move(types)) {}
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
    explicit Info(ProviderDescription d) : m_d(std::move(d)) {}
    FdoString* GetProviderName() override { return m_d.name; }
    FdoString* GetProviderDisplayName() override { return m_d.displayName; }
    FdoString* GetProviderDescription() override { return m_d.description; }
    FdoString* GetProviderVersion() override { return m_d.version; }
    FdoString* GetFeatureDataObjectsVersion() override { return L"3.9.0.0"; }
    FdoIDataStorePropertyDictionary* GetConnectionProperties() override {
        auto* d = new PropertyDictionary();
        for (const ConnectionKey& k : m_d.keys)
            d->Define(k.name, k.defaultValue, k.required);
        return d;
    }

protected:
    ~Info() override = default;

private:
    ProviderDescription m_d;
};

} // namespace

FdoICommandCapabilities* ConnectionBase::GetCommandCapabilities() {
    return new Capabilities(CommandTypes());
}

FdoIConnectionInfo* ConnectionBase::GetConnectionInfo() {
    return new Info(Describe());
}

void ConnectionBase::SetConnectionString(FdoString* value) {
    if (m_state == FdoConnectionState_Open)
        ThrowConnection(L"The connection string cannot change while the connection is open.");
    m_connectionString = value ? value : L"";
}

FdoICommand* ConnectionBase::CreateCommand(FdoInt32 commandType) {
    FdoICommand* c = NewCommand(commandType);
    if (!c)
        ThrowConnection(L"The command type " + std::to_wstring(commandType) +
                        L" is not supported by the provider " + Describe().name + L".");
    return c;
}

void ConnectionBase::KeepConfiguration(FdoIoStream* stream) {
    m_configuration.clear();
    if (!stream)
        return;
    stream->Reset();
    FdoByte buf[4096];
    for (FdoSize n; (n = stream->Read(buf, sizeof buf)) > 0;)
        m_configuration.insert(m_configuration.end(), buf, buf + n);
}

} // namespace provider_support
