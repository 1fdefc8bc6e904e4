#pragma once
// Provider registry and connection manager.
#include "Fdo/FdoIConnection.h"

#include <string>

/// One registered provider.
class FDOAPI_EXPORT FdoProvider : public FdoIDisposable {
public:
    static FdoProvider* Create(FdoString* name, FdoString* displayName, FdoString* description,
                               FdoString* version, FdoString* fdoVersion, FdoString* libraryPath,
                               bool isManaged);
    FdoString* GetName() const { return m_name.c_str(); }
    FdoString* GetDisplayName() const { return m_displayName.c_str(); }
    FdoString* GetDescription() const { return m_description.c_str(); }
    FdoString* GetVersion() const { return m_version.c_str(); }
    FdoString* GetFeatureDataObjectsVersion() const { return m_fdoVersion.c_str(); }
    FdoString* GetLibraryPath() const { return m_libraryPath.c_str(); }
    bool GetIsManaged() const { return m_managed; }

protected:
    FdoProvider() = default;
    ~FdoProvider() override = default;

private:
    std::wstring m_name, m_displayName, m_description, m_version, m_fdoVersion, m_libraryPath;
    bool m_managed = false;
};

class FDOAPI_EXPORT FdoProviderCollection : public FdoCollection<FdoProvider, FdoException> {
public:
    static FdoProviderCollection* Create() { return new FdoProviderCollection(); }

protected:
    FdoProviderCollection() = default;
    ~FdoProviderCollection() override = default;
};

class FDOAPI_EXPORT IProviderRegistry : public FdoIDisposable {
public:
    /// The registered providers in order, read-only (no new reference).
    virtual const FdoProviderCollection* GetProviders() const = 0;
    /// Adds a provider or replaces the one of the same name.
    virtual void RegisterProvider(FdoString* name, FdoString* displayName, FdoString* description,
                                  FdoString* version, FdoString* fdoVersion, FdoString* libraryPath,
                                  bool isManaged) = 0;
    virtual void UnregisterProvider(FdoString* name) = 0;
};

class FDOAPI_EXPORT IConnectionManager : public FdoIDisposable {
public:
    /// A new, closed connection of the registered provider named exactly
    /// `providerName`; throws FdoConnectionException* when it is unknown or
    /// its library cannot be loaded.
    virtual FdoIConnection* CreateConnection(FdoString* providerName) = 0;
    /// Forgets a provider library loaded by CreateConnection (it stays mapped:
    /// objects it made may still be alive).
    virtual void FreeLibrary(FdoString* providerName) = 0;
};

/// Access to the process's provider registry and connection manager. The
/// registry lists the providers whose libraries lie next to this library
/// (the build's or installation's library folder).
class FDOAPI_EXPORT FdoFeatureAccessManager {
public:
    /// With a reference; never null.
    static IProviderRegistry* GetProviderRegistry();
    /// With a reference; never null.
    static IConnectionManager* GetConnectionManager();
};
