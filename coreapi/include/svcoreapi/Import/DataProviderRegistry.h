#pragma once

#include "svcoreapi/Import/IDataProvider.h"
#include "svcoreapi/SvCoreApiExport.h"

#include "svcore/Registry.h"

namespace orv {
namespace api {

// The application's registry of data providers. No provider is built in yet: the providers
// join it together with their importers.
class SVCOREAPI_EXPORT DataProviderRegistry : public Registry<IDataProvider> {
public:
    DataProviderRegistry();
    ~DataProviderRegistry();
};

} // namespace api
} // namespace orv
