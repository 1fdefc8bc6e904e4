#pragma once
#include "Fdo/FdoIDisposable.h"

class FdoBinaryLogicalOperator;
class FdoUnaryLogicalOperator;
class FdoComparisonCondition;
class FdoInCondition;
class FdoNullCondition;
class FdoSpatialCondition;
class FdoDistanceCondition;

/// Visitor of filter trees: each node calls the operation of its kind.
class FDOAPI_EXPORT FdoIFilterProcessor : public FdoIDisposable {
public:
    virtual void ProcessBinaryLogicalOperator(FdoBinaryLogicalOperator& filter) = 0;
    virtual void ProcessUnaryLogicalOperator(FdoUnaryLogicalOperator& filter) = 0;
    virtual void ProcessComparisonCondition(FdoComparisonCondition& filter) = 0;
    virtual void ProcessInCondition(FdoInCondition& filter) = 0;
    virtual void ProcessNullCondition(FdoNullCondition& filter) = 0;
    virtual void ProcessSpatialCondition(FdoSpatialCondition& filter) = 0;
    virtual void ProcessDistanceCondition(FdoDistanceCondition& filter) = 0;

protected:
    ~FdoIFilterProcessor() override = default;
};
