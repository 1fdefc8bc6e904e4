#pragma once

#include "svcoreapi/Import/IDataProvider.h"
#include "svcoreapi/SvCoreApiExport.h"

#include "svcore/runtime/Registry.h"

#include <string>

namespace orv {
namespace api {

// The application's registry of data providers, filled with the built-in providers when it is
// made. Enumerations follow the registry's own order; callers that show providers sort them.
class SVCOREAPI_EXPORT DataProviderRegistry : public Registry<IDataProvider> {
public:
    using ProviderSink = IEnumerate<std::shared_ptr<IDataProvider>>;

    DataProviderRegistry();
    ~DataProviderRegistry();

    // The providers whose kind shares a bit with `mask`.
    void Enumerate(IDataProvider::Type mask, ProviderSink& sink) const;
    // The file providers that list exactly `extension` (dot included, case as given).
    void Enumerate(const std::wstring& extension, ProviderSink& sink) const;
    // Adds a file through the providers of its lower-case extension, asked in turn until one
    // gives configurations; true when one did. A provider that cannot read the file is not an
    // error (DEBUG); an ERROR names the file only when no provider takes it.
    bool connectFile(CoreCityModel* model, IDataProvider::ConfigSink& sink,
                     const std::wstring& path) const;
};

} // namespace api
} // namespace orv
