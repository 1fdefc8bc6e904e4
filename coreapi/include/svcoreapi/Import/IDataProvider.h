#pragma once

#include "svcoreapi/SvCoreApiExport.h"

#include "svcore/runtime/DataArray.h"
#include "svcore/runtime/Enumerate.h"

#include <memory>
#include <string>

namespace orv {

class TellyWaypoint;

namespace api {

class CoreCityModel;
struct DataImportConfig;

// One kind of data source (FDO files and servers, 3D models, rasters, LandXML, model packages)
// that inspects a source and turns it into ready-to-save import configurations, one per
// importable unit. Providers keep no state between calls: one object serves every caller and
// thread.
class SVCOREAPI_EXPORT IDataProvider {
public:
    enum Type { FileSource = 1, FdoSource = 2 };

    using ConfigSink = IEnumerate<std::shared_ptr<DataImportConfig>>;

    virtual ~IDataProvider();

    virtual int getType() const = 0;
    virtual const wchar_t* getName() const = 0;
    // The name shown to users; the name unless the provider has one of its own.
    virtual const wchar_t* getFriendlyName() const;
    // The menu group, or null.
    virtual const wchar_t* getGroup() const;
    // One `fileConnect` per file under a cancellable progress node; only an interruption
    // stops the loop, not the sink's answers.
    virtual void filesConnect(CoreCityModel* model, ConfigSink& sink,
                              const IDataArray<const std::wstring>& files) const;
    virtual void fileConnect(CoreCityModel* model, ConfigSink& sink,
                             const std::wstring& path) const;
    // The file extensions the provider reads, dot included.
    virtual void getExtensions(IEnumerate<std::wstring>& sink) const;

    // Records in the usage data that a file was read: its lower-case extension without the
    // dot, its size and the waypoint that describes the connection.
    static void LogFileConnect(const std::wstring& path, const TellyWaypoint& waypoint);

    // While one lives on a thread, the providers called there are being asked in turn whether
    // they read a file (several providers share an extension): a provider that cannot read it
    // refuses at DEBUG, since another one may take the file. Nests.
    class SVCOREAPI_EXPORT Asking {
    public:
        Asking();
        ~Asking();
        Asking(const Asking&) = delete;
        Asking& operator=(const Asking&) = delete;
    };
    // True while an `Asking` lives on the calling thread.
    static bool IsAsking();
};

} // namespace api
} // namespace orv
