#pragma once
// Splitting filters between what a provider's source evaluates and what is
// evaluated in memory.
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoGeometricCondition.h"
#include "Fdo/FdoLogicalOperator.h"
#include "Fdo/FdoPtr.h"

#include <string>
#include <vector>

namespace provider_support {

/// The operands of the top-level ANDs of `filter`, in order (the filter
/// itself when it is no AND).
std::vector<FdoPtr<FdoFilter>> Conjuncts(FdoFilter* filter);

/// Writes filters as text: the logical operators as "(a AND b)", "(a OR b)"
/// and "(NOT a)", every other condition through Condition.
class FilterWriter {
public:
    /// False as soon as any part cannot be written.
    bool Filter(FdoFilter* filter, std::string& out);

protected:
    ~FilterWriter() = default;
    virtual bool Condition(FdoFilter* condition, std::string& out) = 0;
};

/// A spatial condition that an envelope search can narrow: every operation
/// but Disjoint, on a property, with a geometry value.
struct EnvelopeSearch {
    FdoPtr<FdoIdentifier> property;
    FdoPtr<FdoByteArray> geometry; // FGF, or null
    /// The envelope of the search geometry; false when it has none (nothing
    /// can meet the condition then). Throws on bytes that are no FGF.
    bool Extent(double& minX, double& minY, double& maxX, double& maxY) const;
};
/// False for conditions no envelope search can narrow.
bool AsEnvelopeSearch(FdoFilter* condition, EnvelopeSearch& search);

} // namespace provider_support
