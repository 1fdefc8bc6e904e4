#include "svframework/Stylization/StyleReferences.h"

#include <memory>

#include "svframework/OrvDocument.h"
#include "svframework/Stylization/StyleModel.h"

namespace orv {

QStringList StyleReferences::OfType(OrvDocument* document, int catalogueType) {
    QStringList references;
    // The number is cast to the enumeration only inside its range.
    if (!document || catalogueType < 0 ||
        catalogueType > Townweave::APIStyles::Catalogue_MaterialGroup)
        return references;
    const std::shared_ptr<StyleModel> styles = document->GetStyleModel();
    if (styles)
        styles->getStyleIDs(static_cast<StyleModel::CatalogueType>(catalogueType), references);
    return references;
}

} // namespace orv
