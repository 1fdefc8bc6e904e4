#pragma once
#include "Fdo/FdoException.h"

#include <string>
#include <vector>

class FdoIFilterProcessor;
namespace fdo_internal {
struct FilterDeclarations;
}

enum FdoBinaryLogicalOperations {
    FdoBinaryLogicalOperations_And = 0,
    FdoBinaryLogicalOperations_Or = 1
};

enum FdoUnaryLogicalOperations { FdoUnaryLogicalOperations_Not = 0 };

enum FdoComparisonOperations {
    FdoComparisonOperations_EqualTo = 0,
    FdoComparisonOperations_NotEqualTo = 1,
    FdoComparisonOperations_GreaterThan = 2,
    FdoComparisonOperations_GreaterThanOrEqualTo = 3,
    FdoComparisonOperations_LessThan = 4,
    FdoComparisonOperations_LessThanOrEqualTo = 5,
    FdoComparisonOperations_Like = 6
};

enum FdoSpatialOperations {
    FdoSpatialOperations_Contains = 0,
    FdoSpatialOperations_Crosses = 1,
    FdoSpatialOperations_Disjoint = 2,
    FdoSpatialOperations_Equals = 3,
    FdoSpatialOperations_Intersects = 4,
    FdoSpatialOperations_Overlaps = 5,
    FdoSpatialOperations_Touches = 6,
    FdoSpatialOperations_Within = 7,
    FdoSpatialOperations_CoveredBy = 8,
    FdoSpatialOperations_Inside = 9,
    FdoSpatialOperations_EnvelopeIntersects = 10
};

enum FdoDistanceOperations { FdoDistanceOperations_Beyond = 0, FdoDistanceOperations_Within = 1 };

/// Node of a filter tree. Children are held with one reference each;
/// getters that return nodes hand the caller a new reference.
class FDOAPI_EXPORT FdoFilter : public FdoIDisposable {
public:
    /// Parses filter text; throws FdoFilterException* on bad text.
    static FdoFilter* Parse(FdoString* filterText);
    /// `lhs` op `rhs`; when one side is null the other is returned (with a new
    /// reference), and null when both are.
    static FdoFilter* Combine(FdoFilter* lhs, FdoBinaryLogicalOperations operation, FdoFilter* rhs);

    virtual void Process(FdoIFilterProcessor* processor) = 0;
    /// FDO's text form; Parse of it gives a filter of the same meaning, whose
    /// text is this text again. Valid until the next call or until the node
    /// goes.
    virtual FdoString* ToString();

protected:
    FdoFilter() = default;
    ~FdoFilter() override = default;

private:
    friend struct fdo_internal::FilterDeclarations;

    std::wstring m_text;
    /// Names of the computed identifiers declared by the text this filter was
    /// parsed from, in the order given there; its text keeps that order.
    std::vector<std::wstring> m_declared;
};
