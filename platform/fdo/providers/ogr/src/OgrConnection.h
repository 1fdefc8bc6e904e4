#pragma once
// One FDO connection over a GDAL/OGR data source; the provider kind decides
// the provider name, the connection string's keys and the GDAL driver.
#include "OgrConfiguration.h"
#include "OgrFilter.h"
#include "OgrSchema.h"

#include "ProviderConnection.h"

#include "Fdo/FdoIConnection.h"

#include <memory>
#include <string>
#include <vector>

namespace ogr_provider {

class ReadAhead;

enum class Kind { Shp, PostgreSql, MySql, Odbc, Wfs, Wms };

/// What GDAL is asked to open, made from a connection string.
struct OpenSpec {
    std::string name;                 // dataset name handed to GDAL
    std::vector<std::string> options; // open options, "KEY=value"
    const char* driver = nullptr;
    bool update = false;               // try update access first
    bool raster = false;               // a raster source (WMS)
    std::string userPassword;          // "user:password" for HTTP sources
    std::vector<std::wstring> secrets; // texts no message may show
    bool server = false;               // a server without a data store: describes nothing
};

/// Turns a connection string into what GDAL opens; throws
/// FdoConnectionException* on a missing or unusable value. No message
/// carries the password.
OpenSpec MakeOpenSpec(Kind kind, FdoString* connectionString);

class Connection : public provider_support::ConnectionBase {
public:
    explicit Connection(Kind kind) : m_kind(kind) {}
    FdoConnectionState Open() override;
    void Close() override;
    /// The ODBC provider reads the document (see OgrConfiguration.h) and
    /// throws FdoConnectionException* when it is unusable; the others keep it
    /// unread. Not while the connection is open.
    void SetConfiguration(FdoIoStream* stream) override;

    Kind GetKind() const { return m_kind; }
    /// The open dataset; throws when the connection is closed.
    GDALDatasetH Dataset();
    /// The classes and spatial contexts, read once per opening.
    const Catalog& GetCatalog();
    std::vector<SpatialContextInfo> SpatialContexts() { return GetCatalog().contexts; }
    /// The class a command names; throws when the source has none such.
    std::shared_ptr<const ClassInfo> ClassNamed(FdoIdentifier* name) {
        return FindClass(GetCatalog(), name);
    }
    /// The layer of a class; throws when it is gone.
    OGRLayerH Layer(const ClassInfo& info);
    /// How OGR takes attribute filters on a class of this source.
    Dialect FilterDialect(const ClassInfo& info);
    /// `message` with every secret of the connection string masked.
    std::wstring Scrub(const std::wstring& message) const;
    /// The failure of a GDAL call as an FdoCommandException*, scrubbed.
    [[noreturn]] void Fail(const std::wstring& what, const GdalErrors& errors) const;
    /// The secrets of the connection string, which no message may show.
    const std::vector<std::wstring>& Secrets() const { return m_secrets; }
    /// "user:password" for HTTP sources, or empty.
    const std::string& UserPassword() const { return m_userPassword; }
    /// A read-ahead that uses the dataset until it finishes: anything else that needs the
    /// dataset waits for it first.
    void ReadingAhead(std::shared_ptr<ReadAhead> read) { m_reading = std::move(read); }
    /// Credentials for HTTP sources, set on the calling thread while it lives.
    class HttpScope {
    public:
        explicit HttpScope(const Connection& c) : HttpScope(c.m_userPassword) {}
        /// For a thread that reads on after the connection may have gone.
        explicit HttpScope(const std::string& userPassword);
        ~HttpScope();
        HttpScope(const HttpScope&) = delete;
        HttpScope& operator=(const HttpScope&) = delete;

    private:
        bool m_set = false;
    };

protected:
    ~Connection() override;
    provider_support::ProviderDescription Describe() const override;
    std::vector<FdoInt32> CommandTypes() const override;
    FdoICommand* NewCommand(FdoInt32 type) override;

private:
    Kind m_kind;
    GDALDatasetH m_dataset = nullptr;
    Catalog m_catalog;
    bool m_catalogValid = false;
    bool m_server = false; // opened without a data store: lists them, has no classes
    std::string m_userPassword;
    std::vector<std::wstring> m_secrets;
    Configuration m_mapping; // what the configuration declares (ODBC only)
    std::shared_ptr<ReadAhead> m_reading;

    // Lets a read-ahead finish with the dataset.
    void Settle();
};

} // namespace ogr_provider
