#pragma once

#include "svframework/SvFrameworkExport.h"

#include <cstdint>
#include <memory>

namespace orv {

class Database;

namespace api {
class SelectionSet;
}

// Keeps a sketch and the features made from it together in the selection. Features made from a
// markup carry the data-source id "-1" and the markup's external id, and the markup's asset type
// names their class; a click on one of them can take its siblings (and the markup) along, a
// click on a markup what it made, and a selection of made features can be completed with the
// markups all of whose features of a class are selected.
//
// A plain value: it holds nothing but the model's database. Every change goes through the
// selection's own operations, so listeners hear of it.
class SVFRAMEWORK_EXPORT MarkupSelector {
public:
    explicit MarkupSelector(const std::shared_ptr<Database>& db);

    // The features of the class sharing the feature's external id (the feature included), when
    // the feature was made from a markup; 0 otherwise, and for a feature that cannot be read.
    std::int64_t GetNumberOfSiblings(std::int16_t classId, std::int64_t featureId) const;

    // Adds the features of the class made from the same markup as the feature (and, when asked,
    // that markup); nothing for a feature that was not made from a markup.
    void SelectSiblings(api::SelectionSet& selection, std::int16_t classId, std::int64_t featureId,
                        bool includeMarkup) const;
    // For a markup: adds what it made (and, when asked, the markups of its external id); a
    // markup that names no class of features, or has no external id, is added itself. Nothing
    // for a feature of any other class.
    void SelectFeatures(api::SelectionSet& selection, std::int16_t classId, std::int64_t featureId,
                        bool includeMarkup) const;
    // A markup adds its group to the selection; any other feature replaces the selection by
    // itself and its group.
    void SelectFeaturesAndMarkup(api::SelectionSet& selection, std::int16_t classId,
                                 std::int64_t featureId) const;
    // Adds every markup all of whose made features of a selected class are selected.
    void SelectMarkup(api::SelectionSet& selection) const;

private:
    std::shared_ptr<Database> m_db;
};

} // namespace orv
