// Provider registry and connection manager. The registry is built from the
// provider libraries found beside this library, so a build folder or an
// installation works without a registry file.
#include "Fdo/FdoFeatureAccessManager.h"
#include "Fdo/FdoPtr.h"
#include "Fdo/FdoStringUtility.h"
#include "NumberText.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>

FdoProvider* FdoProvider::Create(FdoString* name, FdoString* displayName, FdoString* description,
                                 FdoString* version, FdoString* fdoVersion, FdoString* libraryPath,
                                 bool isManaged) {
    FdoProvider* p = new FdoProvider();
    p->m_name = name ? name : L"";
    p->m_displayName = displayName ? displayName : L"";
    p->m_description = description ? description : L"";
    p->m_version = version ? version : L"";
    p->m_fdoVersion = fdoVersion ? fdoVersion : L"";
    p->m_libraryPath = libraryPath ? libraryPath : L"";
    p->m_managed = isManaged;
    return p;
}

namespace {

std::wstring Utf8ToWide(const std::string& s) {
    return FdoStringUtility::UnicodeFromUtf8(s.data(), s.size());
}

// Folder of the library holding this code, with a trailing '/'.
std::string OwnFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnFolder), &info) || !info.dli_fname)
        return std::string();
    std::string path(info.dli_fname);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

struct KnownProvider {
    const wchar_t* name;
    const wchar_t* displayName;
    const wchar_t* description;
    const char* library;
};

const KnownProvider kKnown[] = {
    {L"OSGeo.SQLite", L"OSGeo FDO Provider for SQLite", L"Read/write access to SQLite files",
     "SQLiteProvider"},
    {L"OSGeo.SHP", L"OSGeo FDO Provider for SHP", L"Read/write access to shape files",
     "SHPProvider"},
    {L"OSGeo.PostgreSQL", L"OSGeo FDO Provider for PostgreSQL", L"PostgreSQL with PostGIS",
     "PostgreSQLProvider"},
    {L"OSGeo.MySQL", L"OSGeo FDO Provider for MySQL", L"MySQL", "MySQLProvider"},
    {L"OSGeo.ODBC", L"OSGeo FDO Provider for ODBC", L"ODBC data sources", "ODBCProvider"},
    {L"OSGeo.WFS", L"OSGeo FDO Provider for WFS", L"Web feature services", "WFSProvider"},
    {L"OSGeo.WMS", L"OSGeo FDO Provider for WMS", L"Web map services", "WMSProvider"},
};

class Registry : public IProviderRegistry {
public:
    Registry() {
        m_providers = FdoProviderCollection::Create();
        std::string folder = OwnFolder();
        for (const KnownProvider& k : kKnown) {
            std::string path = folder + "lib" + k.library + ".so";
            struct stat st {};
            if (stat(path.c_str(), &st) == 0)
                RegisterProvider(k.name, k.displayName, k.description, L"1.0.0.0", L"3.9.0.0",
                                 Utf8ToWide(path).c_str(), false);
        }
    }
    const FdoProviderCollection* GetProviders() const override { return m_providers; }
    void RegisterProvider(FdoString* name, FdoString* displayName, FdoString* description,
                          FdoString* version, FdoString* fdoVersion, FdoString* libraryPath,
                          bool isManaged) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        FdoPtr<FdoProvider> p = FdoProvider::Create(name, displayName, description, version,
                                                    fdoVersion, libraryPath, isManaged);
        for (FdoInt32 i = 0; i < m_providers->GetCount(); ++i) {
            FdoPtr<FdoProvider> old = m_providers->GetItem(i);
            if (std::wstring(old->GetName()) == p->GetName()) {
                m_providers->SetItem(i, p);
                return;
            }
        }
        m_providers->Add(p);
    }
    void UnregisterProvider(FdoString* name) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (FdoInt32 i = 0; i < m_providers->GetCount(); ++i) {
            FdoPtr<FdoProvider> old = m_providers->GetItem(i);
            if (name && std::wstring(old->GetName()) == name) {
                m_providers->RemoveAt(i);
                return;
            }
        }
    }
    /// Library path of a provider; false when it is not registered.
    bool LibraryOf(FdoString* name, std::wstring& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (FdoInt32 i = 0; i < m_providers->GetCount(); ++i) {
            FdoPtr<FdoProvider> p = m_providers->GetItem(i);
            if (name && std::wstring(p->GetName()) == name) {
                path = p->GetLibraryPath();
                return true;
            }
        }
        return false;
    }

protected:
    void Dispose() override {} // process-wide; lives as long as the process

private:
    std::mutex m_mutex;
    FdoProviderCollection* m_providers = nullptr;
};

class Manager : public IConnectionManager {
public:
    explicit Manager(Registry* registry) : m_registry(registry) {}
    FdoIConnection* CreateConnection(FdoString* providerName) override {
        std::wstring name = providerName ? providerName : L"";
        std::wstring library;
        if (!m_registry->LibraryOf(name.c_str(), library))
            throw FdoConnectionException::Create(
                (L"The provider '" + name + L"' is not registered.").c_str());
        FdoCreateConnectionFunction create = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_entries.find(name);
            if (it == m_entries.end()) {
                std::string path = fdo_internal::WideToUtf8(library);
                void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (!handle) {
                    const char* err = dlerror();
                    throw FdoConnectionException::Create((L"Failed to load the provider library '" +
                                                          library + L"': " +
                                                          Utf8ToWide(err ? err : "unknown error"))
                                                             .c_str());
                }
                void* entry = dlsym(handle, "CreateConnection");
                if (!entry)
                    throw FdoConnectionException::Create((L"The provider library '" + library +
                                                          L"' has no entry point CreateConnection.")
                                                             .c_str());
                // Libraries stay mapped: connections they made may outlive any unload.
                it = m_entries.emplace(name, reinterpret_cast<FdoCreateConnectionFunction>(entry))
                         .first;
            }
            create = it->second;
        }
        FdoIConnection* connection = create();
        if (!connection)
            throw FdoConnectionException::Create(
                (L"The provider '" + name + L"' made no connection.").c_str());
        return connection;
    }
    void FreeLibrary(FdoString* providerName) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (providerName)
            m_entries.erase(providerName);
    }

protected:
    void Dispose() override {}

private:
    Registry* m_registry;
    std::mutex m_mutex;
    std::map<std::wstring, FdoCreateConnectionFunction> m_entries;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry();
    return *registry;
}

Manager& TheManager() {
    static Manager* manager = new Manager(&TheRegistry());
    return *manager;
}

} // namespace

IProviderRegistry* FdoFeatureAccessManager::GetProviderRegistry() {
    return FdoSafeAddRef(static_cast<IProviderRegistry*>(&TheRegistry()));
}

IConnectionManager* FdoFeatureAccessManager::GetConnectionManager() {
    return FdoSafeAddRef(static_cast<IConnectionManager*>(&TheManager()));
}
