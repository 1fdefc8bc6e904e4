#include "svcoreapi/Import/DataProviderRegistry.h"

namespace orv {
namespace api {

IDataProvider::~IDataProvider() = default;

DataProviderRegistry::DataProviderRegistry() = default;

DataProviderRegistry::~DataProviderRegistry() = default;

} // namespace api
} // namespace orv
