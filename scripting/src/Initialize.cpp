#include "svscript/Initialize.h"

#include <memory>

#include "MappingScriptTranslator.h"
#include "svcoreapi/Import/PropertyMappingRegistry.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/Widgets/BalloonInfo.h"
#include "svscript/ModelScripts.h"
#include "svscript/PropertyMapping.h"

namespace velm {
namespace js {

void Initialize() {
    orv::api::PropertyMappingRegistry::RegisterMapper(&CreatePropertyMapping);
    MappingScriptTranslator::Install();
    ModelScripts::StartSession();
    // The scripts of pages in balloons are scripts stored in the open model.
    orv::BalloonInfo::SetPageScriptDecision([] {
        const std::shared_ptr<orv::Database>& db = orv::ModelCity::GetActiveCityDb();
        const wchar_t* file = db ? db->FileName() : nullptr;
        return ModelScripts::AllowedWithoutAsking(file ? file : L"");
    });
}

} // namespace js
} // namespace velm
