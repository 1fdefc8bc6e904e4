/*
 * Resolves style references to styles, one method per style class, each handing the reference to
 * the resolve template for its class. SplitID cuts a reference into its catalogue part and its
 * style part.
 */
#include "townweave/styles/CatalogueCollection.h"

namespace Townweave {
namespace APIStyles {

CatalogueCollection::CatalogueCollection() = default;
CatalogueCollection::~CatalogueCollection() = default;

std::pair<std::wstring, std::wstring> CatalogueCollection::SplitID(const std::wstring& refId) {
    // The first colon decides: "a:b:c" gives "a" and "b:c". Without a colon the whole text is the
    // catalogue part and the style part is empty.
    const std::size_t colon = refId.find(L':');
    if (colon == std::wstring::npos)
        return {refId, std::wstring()};
    return {refId.substr(0, colon), refId.substr(colon + 1)};
}

// The methods differ in name and class alone. A new style class needs a line in the list below, or
// its declared method has no definition to link to.
#define TOWNWEAVE_RESOLVER(Method, Class)                                                          \
    const Class* CatalogueCollection::Method(const std::wstring& refId) const {                    \
        return resolve<Class>(refId);                                                              \
    }

TOWNWEAVE_RESOLVER(resolveBarrierStyleID, BarrierStyle)
TOWNWEAVE_RESOLVER(resolveFacadeStyleID, FacadeStyle)
TOWNWEAVE_RESOLVER(resolveMaterialID, Material)
TOWNWEAVE_RESOLVER(resolveMaterialGroupStyleID, MaterialGroupStyle)
TOWNWEAVE_RESOLVER(resolveInstancedModelStyleID, InstancedModelStyle)
TOWNWEAVE_RESOLVER(resolvePipeConnectorStyleID, PipeConnectorStyle)
TOWNWEAVE_RESOLVER(resolvePipelineStyleID, PipelineStyle)
TOWNWEAVE_RESOLVER(resolveRailwayStyleID, RailwayStyle)
TOWNWEAVE_RESOLVER(resolveStreetStyleID, StreetStyle)
TOWNWEAVE_RESOLVER(resolveWaterAreaStyleID, WaterAreaStyle)
TOWNWEAVE_RESOLVER(resolveFacadeThemeID, FacadeTheme)

#undef TOWNWEAVE_RESOLVER

} // namespace APIStyles
} // namespace Townweave
