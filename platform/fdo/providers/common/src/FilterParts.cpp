/*
 * Helpers that let a provider hand part of a filter to its source. Conjuncts cuts a filter at its
 * top-level ANDs, FilterWriter turns a part into text, and AsEnvelopeSearch picks out spatial
 * conditions that a bounding box can narrow. Each of the latter two reports false for what it
 * cannot handle, so that the caller can treat that part differently.
 */
#include "FilterParts.h"

#include "Fdo/FdoGeometryValue.h"
#include "Fdo/FdoSpatialUtility.h"

namespace provider_support {

namespace {

// Walks left before right, so "(a AND b) AND c" gives a, b, c. An OR or NOT is kept as one part,
// even with ANDs inside.
void AddConjuncts(FdoFilter* f, std::vector<FdoPtr<FdoFilter>>& out) {
    auto* b = dynamic_cast<FdoBinaryLogicalOperator*>(f);
    if (b && b->GetOperation() == FdoBinaryLogicalOperations_And) {
        FdoPtr<FdoFilter> l = b->GetLeftOperand(), r = b->GetRightOperand();
        // An AND that lacks an operand is not split but kept whole.
        if (l && r) {
            AddConjuncts(l, out);
            AddConjuncts(r, out);
            return;
        }
    }
    // The list shares ownership, so the parts outlive the operand pointers of the recursion.
    out.push_back(FdoPtr<FdoFilter>(FdoSafeAddRef(f)));
}

} // namespace

std::vector<FdoPtr<FdoFilter>> Conjuncts(FdoFilter* filter) {
    std::vector<FdoPtr<FdoFilter>> parts;
    AddConjuncts(filter, parts);
    return parts;
}

bool FilterWriter::Filter(FdoFilter* filter, std::string& out) {
    if (auto* b = dynamic_cast<FdoBinaryLogicalOperator*>(filter)) {
        FdoPtr<FdoFilter> l = b->GetLeftOperand(), r = b->GetRightOperand();
        std::string ls, rs;
        // The operands go into local strings, so `out` is untouched when either fails.
        if (!l || !r || !Filter(l, ls) || !Filter(r, rs))
            return false;
        out = "(" + ls + (b->GetOperation() == FdoBinaryLogicalOperations_And ? " AND " : " OR ") +
              rs + ")";
        return true;
    }
    if (auto* u = dynamic_cast<FdoUnaryLogicalOperator*>(filter)) {
        FdoPtr<FdoFilter> o = u->GetOperand();
        std::string os;
        if (!o || !Filter(o, os))
            return false;
        out = "(NOT " + os + ")";
        return true;
    }
    return Condition(filter, out);
}

bool EnvelopeSearch::Extent(double& minX, double& minY, double& maxX, double& maxY) const {
    return geometry && FdoSpatialUtility::GetExtents(geometry, minX, minY, maxX, maxY);
}

bool AsEnvelopeSearch(FdoFilter* condition, EnvelopeSearch& search) {
    auto* sc = dynamic_cast<FdoSpatialCondition*>(condition);
    // Disjoint matches lie mostly outside the search envelope, so narrowing to it would lose them.
    if (!sc || sc->GetOperation() == FdoSpatialOperations_Disjoint)
        return false;
    FdoPtr<FdoIdentifier> prop = sc->GetPropertyName();
    FdoPtr<FdoExpression> geom = sc->GetGeometry();
    auto* gv = dynamic_cast<FdoGeometryValue*>(geom.Get());
    if (!prop || !gv)
        return false;
    search.property = prop;
    search.geometry = gv->GetGeometry();
    return true;
}

} // namespace provider_support
