#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "townweave/TownweaveExport.h"

namespace orv {

class Database;
class GeometryBuffer;
class SRSTransform;
struct MarkupStyle;

// Turns sketches into features. A sketch is stored as a markup (a feature of the model's
// markup class, class type 104) carrying its style and a new unique external id; the features
// made from it belong to the class the style names, carry the markup's external id and the
// data source "-1", and are kept with it: they are made again whenever the markup changes.
// Sketches come in tile (layer) coordinates and are stored in the model's own system. Each
// call is one transaction on the calling thread's connection of the model.
class TOWNWEAVE_EXPORT MarkupFeaturizer {
public:
    // The transforms are empty when tile and model coordinates are the same.
    MarkupFeaturizer(const std::shared_ptr<Database>& database,
                     const std::shared_ptr<SRSTransform>& tileToModel,
                     const std::shared_ptr<SRSTransform>& modelToTile,
                     const std::wstring& resourcePath);
    ~MarkupFeaturizer();
    MarkupFeaturizer(const MarkupFeaturizer&) = delete;
    MarkupFeaturizer& operator=(const MarkupFeaturizer&) = delete;

    // Stores the sketch as a new markup with the style; its id, 0 when nothing was stored (an
    // empty sketch, a model without markup class, a geometry that cannot be carried into the
    // model's system).
    std::int64_t SaveMarkup(const GeometryBuffer& sketch, const MarkupStyle& style);
    // Makes the feature of the markup in the class its asset type names, smoothed by its
    // smoothing fraction, with the style reference ("catalogue:style") when one is given; the
    // new ids go to `ids`. False when nothing was made (no such markup, no such class).
    bool FeaturizeMarkup(std::int64_t markupId, std::vector<std::int64_t>& ids,
                         const std::wstring& styleReference = std::wstring());
    // Replaces the features made from the markup by features of its current geometry and
    // style; the new ids go to `ids`. The style reference of the replaced features is kept
    // when none is given.
    bool UpdateMarkupFeatures(std::int64_t markupId, std::vector<std::int64_t>& ids,
                              const std::wstring& styleReference = std::wstring());

    const std::shared_ptr<Database>& Db() const { return m_database; }
    const std::wstring& ResourcePath() const { return m_resourcePath; }

private:
    bool makeFeatures(std::int64_t markupId, std::vector<std::int64_t>& ids,
                      const std::wstring& styleReference, bool replace);

    std::shared_ptr<Database> m_database;
    std::shared_ptr<SRSTransform> m_tileToModel;
    std::shared_ptr<SRSTransform> m_modelToTile;
    std::wstring m_resourcePath;
};

} // namespace orv
