#include "svscript/Initialize.h"

#include "MappingScriptTranslator.h"
#include "svcoreapi/Import/PropertyMappingRegistry.h"
#include "svscript/ModelScripts.h"
#include "svscript/PropertyMapping.h"

namespace velm {
namespace js {

void Initialize() {
    orv::api::PropertyMappingRegistry::RegisterMapper(&CreatePropertyMapping);
    MappingScriptTranslator::Install();
    ModelScripts::StartSession();
}

} // namespace js
} // namespace velm
