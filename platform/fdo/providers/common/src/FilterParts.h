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

/// Writes the logical operators of `filter` as "(a AND b)", "(a OR b)" and
/// "(NOT a)", with `condition(FdoFilter*, std::string&)` writing every other
/// condition. False as soon as any part cannot be written.
template <class Condition>
bool WriteLogical(FdoFilter* filter, std::string& out, Condition&& condition) {
    if (auto* b = dynamic_cast<FdoBinaryLogicalOperator*>(filter)) {
        FdoPtr<FdoFilter> l = b->GetLeftOperand(), r = b->GetRightOperand();
        std::string ls, rs;
        if (!l || !r || !WriteLogical(l.Get(), ls, condition) ||
            !WriteLogical(r.Get(), rs, condition))
            return false;
        out = "(" + ls + (b->GetOperation() == FdoBinaryLogicalOperations_And ? " AND " : " OR ") +
              rs + ")";
        return true;
    }
    if (auto* u = dynamic_cast<FdoUnaryLogicalOperator*>(filter)) {
        FdoPtr<FdoFilter> o = u->GetOperand();
        std::string os;
        if (!o || !WriteLogical(o.Get(), os, condition))
            return false;
        out = "(NOT " + os + ")";
        return true;
    }
    return condition(filter, out);
}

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
