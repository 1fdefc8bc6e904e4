/*
 * Holds style catalogues in one owning list per style class and turns a reference such as
 * "city:brick" into the style it names. A lookup runs from resolve through SplitID to findCatalog,
 * where the type argument picks the list, and then scans the styles of the catalogue found. The
 * lists own the catalogues and the catalogues own their styles, so a pointer from a lookup is good
 * until its style or catalogue is destroyed. The inline lookups take no lock: the caller keeps the
 * lists from changing while one runs.
 */
#pragma once

#include <string>
#include <utility>

#include "townweave/TownweaveExport.h"
#include "townweave/styles/PtrVector.h"
#include "townweave/styles/StyleCatalog.h"
#include "townweave/styles/StyleTypes.h"

namespace Townweave {
namespace APIStyles {

// The catalogues of every kind, one list per style class, each in collection order. The lists
// keep their addresses for the life of the collection; their contents change.
class TOWNWEAVE_EXPORT CatalogueCollection {
public:
    PtrVector<StyleCatalog<BarrierStyle>> barrierCatalogs;
    PtrVector<StyleCatalog<FacadeStyle>> facadeCatalogs;
    PtrVector<StyleCatalog<Material>> materialCatalogs;
    PtrVector<StyleCatalog<MaterialGroupStyle>> materialGroupCatalogs;
    PtrVector<StyleCatalog<InstancedModelStyle>> instancedModelCatalogs;
    PtrVector<StyleCatalog<PipeConnectorStyle>> pipeConnectorCatalogs;
    PtrVector<StyleCatalog<PipelineStyle>> pipelineCatalogs;
    PtrVector<StyleCatalog<RailwayStyle>> railwayCatalogs;
    PtrVector<StyleCatalog<StreetStyle>> streetCatalogs;
    PtrVector<StyleCatalog<WaterAreaStyle>> waterAreaCatalogs;
    PtrVector<StyleCatalog<FacadeTheme>> facadeThemeCatalogs;

    CatalogueCollection();
    CatalogueCollection(const CatalogueCollection&) = delete;
    CatalogueCollection& operator=(const CatalogueCollection&) = delete;
    virtual ~CatalogueCollection();

    // (catalogue id, style id): the text split at its first ":"; the catalogue id never holds
    // one, the style id may. Without a ":" the whole text is the catalogue id.
    static std::pair<std::wstring, std::wstring> SplitID(const std::wstring& refId);

    // The list of one kind.
    template <class T> PtrVector<StyleCatalog<T>>& catalogs();
    template <class T> const PtrVector<StyleCatalog<T>>& catalogs() const {
        // The cast selects the non-const overload, so this does not call itself and the
        // specializations below serve both forms. Constness covers the list alone: the catalogues
        // reached through it can still be changed.
        return const_cast<CatalogueCollection*>(this)->catalogs<T>();
    }
    // Compares ids exactly, in list order, so the first of two catalogues with one id would win.
    template <class T> StyleCatalog<T>* findCatalog(const std::wstring& catalogId) const {
        for (StyleCatalog<T>* catalog : catalogs<T>())
            if (catalog->id == catalogId)
                return catalog;
        return nullptr;
    }
    // The style a reference names, or null.
    template <class T> const T* resolve(const std::wstring& refId) const {
        // Only the first ":" splits: "city:brick:red" looks for the style "brick:red" in the
        // catalogue "city".
        const std::pair<std::wstring, std::wstring> parts = SplitID(refId);
        const StyleCatalog<T>* catalog = findCatalog<T>(parts.first);
        if (!catalog)
            return nullptr;
        // Compares the styles' own ids instead of looking refId up as a key, because keys can be
        // stale: a copied record keeps its source's keys, and setID leaves a second style of the
        // same id under its old key. If two styles share an id, the first in key order is
        // returned.
        for (const auto& entry : catalog->styles)
            if (entry.second->id == parts.second)
                return entry.second;
        return nullptr;
    }

    const BarrierStyle* resolveBarrierStyleID(const std::wstring& refId) const;
    const FacadeStyle* resolveFacadeStyleID(const std::wstring& refId) const;
    const Material* resolveMaterialID(const std::wstring& refId) const;
    const MaterialGroupStyle* resolveMaterialGroupStyleID(const std::wstring& refId) const;
    const InstancedModelStyle* resolveInstancedModelStyleID(const std::wstring& refId) const;
    const PipeConnectorStyle* resolvePipeConnectorStyleID(const std::wstring& refId) const;
    const PipelineStyle* resolvePipelineStyleID(const std::wstring& refId) const;
    const RailwayStyle* resolveRailwayStyleID(const std::wstring& refId) const;
    const StreetStyle* resolveStreetStyleID(const std::wstring& refId) const;
    const WaterAreaStyle* resolveWaterAreaStyleID(const std::wstring& refId) const;
    const FacadeTheme* resolveFacadeThemeID(const std::wstring& refId) const;
};

// Full specializations are ordinary functions, so each needs inline to be defined in a header that
// several sources include. The general template has no body: a new style class needs both a list
// and a specialization here, or its lookups compile but do not link.
template <> inline PtrVector<StyleCatalog<BarrierStyle>>& CatalogueCollection::catalogs() {
    return barrierCatalogs;
}
template <> inline PtrVector<StyleCatalog<FacadeStyle>>& CatalogueCollection::catalogs() {
    return facadeCatalogs;
}
template <> inline PtrVector<StyleCatalog<Material>>& CatalogueCollection::catalogs() {
    return materialCatalogs;
}
template <> inline PtrVector<StyleCatalog<MaterialGroupStyle>>& CatalogueCollection::catalogs() {
    return materialGroupCatalogs;
}
template <> inline PtrVector<StyleCatalog<InstancedModelStyle>>& CatalogueCollection::catalogs() {
    return instancedModelCatalogs;
}
template <> inline PtrVector<StyleCatalog<PipeConnectorStyle>>& CatalogueCollection::catalogs() {
    return pipeConnectorCatalogs;
}
template <> inline PtrVector<StyleCatalog<PipelineStyle>>& CatalogueCollection::catalogs() {
    return pipelineCatalogs;
}
template <> inline PtrVector<StyleCatalog<RailwayStyle>>& CatalogueCollection::catalogs() {
    return railwayCatalogs;
}
template <> inline PtrVector<StyleCatalog<StreetStyle>>& CatalogueCollection::catalogs() {
    return streetCatalogs;
}
template <> inline PtrVector<StyleCatalog<WaterAreaStyle>>& CatalogueCollection::catalogs() {
    return waterAreaCatalogs;
}
template <> inline PtrVector<StyleCatalog<FacadeTheme>>& CatalogueCollection::catalogs() {
    return facadeThemeCatalogs;
}

} // namespace APIStyles
} // namespace Townweave
