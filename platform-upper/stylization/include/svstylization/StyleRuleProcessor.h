#pragma once

#include "svstylization/SvStylizationExport.h"

#include "svcore/BBox.h"

#include <memory>

namespace orv {

class Database;

// Applies the rules bound to a model database.
class SVSTYLIZATION_EXPORT StyleRuleProcessor {
public:
    // Applies the bound rules of one class (a class id), or of every class for -1. A feature
    // is written only when a rule's value differs from what it holds, so applying the rules
    // again changes nothing. Returns the union of the 2D extents of the features changed,
    // the empty box when none changed. A rule whose class, filter, column or value does not
    // fit the model is skipped with a WARN line.
    static BBox<2, double> ApplyRules(const std::shared_ptr<Database>& db, short classId);
};

} // namespace orv
