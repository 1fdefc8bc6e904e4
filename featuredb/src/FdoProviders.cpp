/*
 * Creates, configures and opens FDO connections, and derives a provider name and connection string
 * from a file path. CreateFdoConnection asks the provider registry first and falls back to loading
 * provider libraries from the folder this code itself was loaded from. OpenFdoConnection builds on
 * it and applies the connection string and configuration before opening. ProviderForFile and
 * MakeConnectionString can prepare its arguments for plain files.
 */
#include "featuredb/FdoProviders.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoConnectionString.h"

#include "Diagnostics.h"
#include "featuredb/Utf8.h"

#include "Fdo/FdoFeatureAccessManager.h"
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoIoTextWriter.h"
#include "Fdo/FdoPtr.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace fdo {

namespace {

struct ProviderLibrary {
    const wchar_t* provider;
    // Bare name: "SDFProvider" is loaded as "libSDFProvider.so".
    const char* library;
};

// Tried in this order when the provider registry cannot help.
const ProviderLibrary kProviderLibraries[] = {
    {L"OSGeo.SDF", "SDFProvider"},
    {L"OSGeo.SHP", "SHPProvider"},
    {L"OSGeo.SQLite", "SQLiteProvider"},
    {L"Velmora.Oracle", "FdoRdbms"},
    {L"Velmora.SqlServer", "SqlServerProvider"},
    {L"OSGeo.SQLServerSpatial", "SQLServerSpatialProvider"},
    {L"OSGeo.MySQL", "MySQLProvider"},
    {L"OSGeo.ODBC", "ODBCProvider"},
    {L"OSGeo.WFS", "WFSProvider"},
    {L"OSGeo.WMS", "WMSProvider"},
    {L"OSGeo.ArcSDE", "ArcSDEProvider"},
    {L"Velmora.DesignService", "DfDsDesignService"},
    {L"OSGeo.PostgreSQL", "PostgreSQLProvider"},
    {L"OSGeo.PostGIS", "PostGISProvider"},
};

struct ExtensionProvider {
    const wchar_t* extension;
    const wchar_t* provider;
};

// Extensions keep their leading dot, as ProviderForFile cuts the path at the dot and includes it.
const ExtensionProvider kExtensions[] = {
    {L".sdf", L"OSGeo.SDF"},    {L".shp", L"OSGeo.SHP"},
    {L".sdx", L"OSGeo.SQLite"}, {L".sqlite", L"OSGeo.SQLite"},
    {L".db", L"OSGeo.SQLite"},  {L".orvdb", L"OSGeo.SQLite"},
    {L".svx", L"OSGeo.SQLite"}, {L".dwg", L"Velmora.DesignService"},
};

bool Contains(const wchar_t* text, const wchar_t* part) {
    return std::wstring(text ? text : L"").find(part) != std::wstring::npos;
}

bool StartsWith(const wchar_t* text, const wchar_t* prefix) {
    // compare clamps the range to the text's length, so a text shorter than the prefix is simply
    // unequal.
    return std::wstring(text ? text : L"").compare(0, std::wcslen(prefix), prefix) == 0;
}

bool EqualNoCase(const std::wstring& a, const wchar_t* b) {
    const size_t n = std::wcslen(b);
    // Equal lengths keep the index into b in range below.
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

// Takes the first registered provider whose name contains the requested one, so a registered name
// may carry a suffix. The match is case-sensitive.
FdoIConnection* CreateFromRegistry(const wchar_t* provider) {
    try {
        FdoPtr<IProviderRegistry> registry = FdoFeatureAccessManager::GetProviderRegistry();
        FdoPtr<IConnectionManager> manager = FdoFeatureAccessManager::GetConnectionManager();
        if (!registry || !manager)
            return nullptr;
        const FdoProviderCollection* providers = registry->GetProviders();
        if (!providers)
            return nullptr;
        for (FdoInt32 i = 0; i < providers->GetCount(); ++i) {
            FdoPtr<FdoProvider> entry = providers->GetItem(i);
            if (entry && Contains(entry->GetName(), provider))
                return manager->CreateConnection(entry->GetName());
        }
    } catch (FdoException* e) {
        // Falls through to the null return, so that a failing registry still lets
        // CreateFdoConnection try the libraries.
        const FdoCaught caught(e);
    }
    return nullptr;
}

} // namespace

namespace detail {

// Asks the loader which file holds this very function and keeps the path up to its last slash:
// "/opt/app/libx.so" gives "/opt/app/". The trailing slash matters, because the caller appends the
// file name directly.
std::string LibraryFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) || !info.dli_fname)
        return std::string("./");
    const std::string path(info.dli_fname);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The requested name must be contained in the table's name, so "OSGeo.SQL" tries SQLite first and
// then SQLServerSpatial. A library that fails to load, lacks the entry point or returns null only
// moves the search to the next matching row.
FdoIConnection* CreateFromProviderLibraries(const wchar_t* provider, const std::string& folder) {
    for (const ProviderLibrary& row : kProviderLibraries) {
        if (!Contains(row.provider, provider))
            continue;
        const std::string path = folder + "lib" + row.library + ".so";
        // Never unloaded: connections and objects it made may outlive any caller.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "Failed to load provider: %s\n", row.library);
            continue;
        }
        // dlsym looks up the plain symbol name, so a provider has to export this function without
        // C++ name mangling.
        auto create =
            reinterpret_cast<FdoCreateConnectionFunction>(dlsym(handle, "CreateConnection"));
        if (!create) {
            std::fprintf(stderr, "Failed to find FDO entry point: %s\n", row.library);
            continue;
        }
        if (FdoIConnection* connection = create())
            return connection;
    }
    return nullptr;
}

std::wstring MaskConnectionString(const wchar_t* text) {
    return FdoConnectionString::Mask(text ? text : L"", L"***", false);
}

} // namespace detail

// The caller owns the returned connection. Null means that the name was null or that neither route
// produced one.
FdoIConnection* CreateFdoConnection(const wchar_t* provider) {
    if (!provider)
        return nullptr;
    if (FdoIConnection* connection = CreateFromRegistry(provider))
        return connection;
    std::fprintf(stderr, "No FDO providers found. Missing providers.xml? Will try fallback now.\n");
    return detail::CreateFromProviderLibraries(provider, detail::LibraryFolder());
}

// The result points into the static table and must not be freed. Only the text from the last dot
// counts, in either case: "/data/roads.SHP" yields ".SHP" and so "OSGeo.SHP". A path without a
// known extension is reported and gives null.
const wchar_t* ProviderForFile(const wchar_t* path) {
    const std::wstring text(path ? path : L"");
    const size_t dot = text.rfind(L'.');
    if (dot != std::wstring::npos) {
        const std::wstring extension = text.substr(dot);
        for (const ExtensionProvider& row : kExtensions)
            if (EqualNoCase(extension, row.extension))
                return row.provider;
    }
    detail::ReportError(L"Failed to map file extension to FDO provider");
    return nullptr;
}

// Only the four file-based providers get a string built here; for others the second argument is
// returned unchanged. An empty result also signals a rejected path.
std::wstring MakeConnectionString(const wchar_t* provider, const wchar_t* file) {
    const std::wstring path(file ? file : L"");
    // Prefix tests, so a provider name with a suffix still counts.
    const bool sqlite = StartsWith(provider, L"OSGeo.SQLite");
    const bool sdf = StartsWith(provider, L"OSGeo.SDF");
    const bool shp = StartsWith(provider, L"OSGeo.SHP");
    const bool dwg = StartsWith(provider, L"Velmora.DesignService");
    if (!sqlite && !sdf && !shp && !dwg)
        return path;
    // The path goes between double quotes: a quote inside it would end the
    // value and let the rest of the path add parameters of its own.
    if (path.find(L'"') != std::wstring::npos) {
        detail::ReportError((L"File path contains a double quote: " + path).c_str());
        return std::wstring();
    }
    const std::wstring quoted = L"\"" + path + L"\"";
    if (sqlite)
        return L"File=" + quoted + L";UseFdoMetadata=TRUE";
    if (sdf) {
        // access also fails for a missing file, which therefore gets ReadOnly=true.
        const bool writable = access(ToUtf8(path.c_str()).c_str(), W_OK) == 0;
        return L"File=" + quoted + L"; ReadOnly=" + (writable ? L"false" : L"true");
    }
    if (shp)
        return L"DefaultFileLocation=" + quoted + L";";
    return L"File=" + quoted + L";ReadOnly=true";
}

// Returns a connection the caller must release, or null when no provider could be created. FDO
// exceptions from the later steps pass through.
FdoIConnection* OpenFdoConnection(const wchar_t* connection, const wchar_t* provider,
                                  const wchar_t* configuration, bool open) {
    // Held in an FdoPtr so that an exception below releases the connection.
    FdoPtr<FdoIConnection> result = CreateFdoConnection(provider);
    if (!result)
        return nullptr;
    result->SetConnectionString(connection);
    if (configuration && *configuration) {
        FdoPtr<FdoIoMemoryStream> stream = FdoIoMemoryStream::Create(4096);
        FdoPtr<FdoIoTextWriter> writer = FdoIoTextWriter::Create(stream);
        writer->Write(configuration);
        // Writing leaves the stream at its end; without the rewind the connection would start
        // reading after the text.
        stream->Reset();
        result->SetConfiguration(stream);
    }
    if (open)
        result->Open();
    // Hands the reference to the caller; returning the raw pointer alone would let the FdoPtr
    // release it.
    return result.Detach();
}

} // namespace fdo
