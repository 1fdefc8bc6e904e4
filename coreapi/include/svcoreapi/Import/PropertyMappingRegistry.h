#pragma once

#include "svcoreapi/SvCoreApiExport.h"

#include <memory>

namespace orv {
namespace api {

class IPropertyMapping;

// The one process-wide factory of property mappers. It starts with the built-in mapper over
// the configurations' mapping tables; the scripting layer replaces it at start-up with its
// script mapper.
class SVCOREAPI_EXPORT PropertyMappingRegistry {
public:
    using Factory = std::shared_ptr<IPropertyMapping> (*)();

    PropertyMappingRegistry& operator=(const PropertyMappingRegistry&) { return *this; }

    // Replaces the factory; null leaves none, and FDO imports then fail.
    static void RegisterMapper(Factory factory);
    // A new mapper of the factory, or none without one.
    static std::shared_ptr<IPropertyMapping> GetMapper();
    // The built-in factory: a mapper that evaluates the configuration's mapping table with
    // the feature database layer's expression evaluator (configurations with a mapping
    // script of their own need the scripting layer's mapper).
    static std::shared_ptr<IPropertyMapping> CreateTableMapper();
};

} // namespace api
} // namespace orv
