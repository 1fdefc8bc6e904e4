// Filter node classes: construction, children and visitor dispatch.
#include "Fdo/FdoCondition.h"
#include "Fdo/FdoGeometricCondition.h"
#include "Fdo/FdoIFilterProcessor.h"
#include "Fdo/FdoLogicalOperator.h"
#include "Fdo/FdoPtr.h"

namespace {
template <class T> void Replace(T*& slot, T* value) {
    if (slot == value)
        return;
    T* old = slot;
    slot = FdoSafeAddRef(value);
    if (old)
        old->Release();
}
} // namespace

FdoFilter* FdoFilter::Combine(FdoFilter* lhs, FdoBinaryLogicalOperations operation,
                              FdoFilter* rhs) {
    if (!lhs)
        return FdoSafeAddRef(rhs);
    if (!rhs)
        return FdoSafeAddRef(lhs);
    return FdoBinaryLogicalOperator::Create(lhs, operation, rhs);
}

FdoBinaryLogicalOperator* FdoBinaryLogicalOperator::Create() {
    return new FdoBinaryLogicalOperator(nullptr, FdoBinaryLogicalOperations_And, nullptr);
}

FdoBinaryLogicalOperator* FdoBinaryLogicalOperator::Create(FdoFilter* left,
                                                           FdoBinaryLogicalOperations operation,
                                                           FdoFilter* right) {
    return new FdoBinaryLogicalOperator(left, operation, right);
}

FdoBinaryLogicalOperator::FdoBinaryLogicalOperator(FdoFilter* left,
                                                   FdoBinaryLogicalOperations operation,
                                                   FdoFilter* right)
    : m_left(FdoSafeAddRef(left)), m_operation(operation), m_right(FdoSafeAddRef(right)) {}

FdoBinaryLogicalOperator::~FdoBinaryLogicalOperator() {
    FDO_SAFE_RELEASE(m_left);
    FDO_SAFE_RELEASE(m_right);
}

void FdoBinaryLogicalOperator::SetLeftOperand(FdoFilter* value) {
    Replace(m_left, value);
}

void FdoBinaryLogicalOperator::SetRightOperand(FdoFilter* value) {
    Replace(m_right, value);
}

void FdoBinaryLogicalOperator::Process(FdoIFilterProcessor* processor) {
    if (processor)
        processor->ProcessBinaryLogicalOperator(*this);
}

FdoUnaryLogicalOperator* FdoUnaryLogicalOperator::Create() {
    return new FdoUnaryLogicalOperator(nullptr, FdoUnaryLogicalOperations_Not);
}

FdoUnaryLogicalOperator* FdoUnaryLogicalOperator::Create(FdoFilter* operand,
                                                         FdoUnaryLogicalOperations operation) {
    return new FdoUnaryLogicalOperator(operand, operation);
}

FdoUnaryLogicalOperator::FdoUnaryLogicalOperator(FdoFilter* operand,
                                                 FdoUnaryLogicalOperations operation)
    : m_operand(FdoSafeAddRef(operand)), m_operation(operation) {}

FdoUnaryLogicalOperator::~FdoUnaryLogicalOperator() {
    FDO_SAFE_RELEASE(m_operand);
}

void FdoUnaryLogicalOperator::SetOperand(FdoFilter* value) {
    Replace(m_operand, value);
}

void FdoUnaryLogicalOperator::Process(FdoIFilterProcessor* processor) {
    if (processor)
        processor->ProcessUnaryLogicalOperator(*this);
}

// ---------------------------------------------------------------------------

FdoComparisonCondition* FdoComparisonCondition::Create() {
    return new FdoComparisonCondition(nullptr, FdoComparisonOperations_EqualTo, nullptr);
}

FdoComparisonCondition* FdoComparisonCondition::Create(FdoExpression* left,
                                                       FdoComparisonOperations operation,
                                                       FdoExpression* right) {
    return new FdoComparisonCondition(left, operation, right);
}

FdoComparisonCondition::FdoComparisonCondition(FdoExpression* left,
                                               FdoComparisonOperations operation,
                                               FdoExpression* right)
    : m_left(FdoSafeAddRef(left)), m_operation(operation), m_right(FdoSafeAddRef(right)) {}

FdoComparisonCondition::~FdoComparisonCondition() {
    FDO_SAFE_RELEASE(m_left);
    FDO_SAFE_RELEASE(m_right);
}

void FdoComparisonCondition::SetLeftExpression(FdoExpression* value) {
    Replace(m_left, value);
}

void FdoComparisonCondition::SetRightExpression(FdoExpression* value) {
    Replace(m_right, value);
}

void FdoComparisonCondition::Process(FdoIFilterProcessor* processor) {
    if (processor)
        processor->ProcessComparisonCondition(*this);
}

FdoPropertyCondition::~FdoPropertyCondition() {
    FDO_SAFE_RELEASE(m_property);
}

void FdoPropertyCondition::SetPropertyName(FdoIdentifier* value) {
    Replace(m_property, value);
}

FdoInCondition* FdoInCondition::Create() {
    return new FdoInCondition(nullptr, nullptr);
}

FdoInCondition* FdoInCondition::Create(FdoIdentifier* property,
                                       FdoValueExpressionCollection* values) {
    return new FdoInCondition(property, values);
}

FdoInCondition* FdoInCondition::Create(FdoString* propertyName, FdoString** values,
                                       FdoInt32 count) {
    FdoPtr<FdoIdentifier> id = FdoIdentifier::Create(propertyName);
    FdoPtr<FdoValueExpressionCollection> list = FdoValueExpressionCollection::Create();
    for (FdoInt32 i = 0; values && i < count; ++i) {
        FdoPtr<FdoStringValue> v = FdoStringValue::Create(values[i]);
        list->Add(v);
    }
    return new FdoInCondition(id, list);
}

FdoInCondition::FdoInCondition(FdoIdentifier* property, FdoValueExpressionCollection* values)
    : FdoPropertyCondition(property),
      m_values(values ? FdoSafeAddRef(values) : FdoValueExpressionCollection::Create()) {}

FdoInCondition::~FdoInCondition() {
    FDO_SAFE_RELEASE(m_values);
}

void FdoInCondition::Process(FdoIFilterProcessor* processor) {
    if (processor)
        processor->ProcessInCondition(*this);
}

FdoNullCondition* FdoNullCondition::Create() {
    return new FdoNullCondition(nullptr);
}

FdoNullCondition* FdoNullCondition::Create(FdoIdentifier* property) {
    return new FdoNullCondition(property);
}

FdoNullCondition* FdoNullCondition::Create(FdoString* propertyName) {
    FdoPtr<FdoIdentifier> id = FdoIdentifier::Create(propertyName);
    return new FdoNullCondition(id);
}

void FdoNullCondition::Process(FdoIFilterProcessor* processor) {
    if (processor)
        processor->ProcessNullCondition(*this);
}

// ---------------------------------------------------------------------------

FdoGeometricCondition::~FdoGeometricCondition() {
    FDO_SAFE_RELEASE(m_property);
}

void FdoGeometricCondition::SetPropertyName(FdoIdentifier* value) {
    Replace(m_property, value);
}

FdoSpatialCondition* FdoSpatialCondition::Create() {
    return new FdoSpatialCondition(nullptr, FdoSpatialOperations_Intersects, nullptr);
}

FdoSpatialCondition* FdoSpatialCondition::Create(FdoIdentifier* property,
                                                 FdoSpatialOperations operation,
                                                 FdoExpression* geometry) {
    return new FdoSpatialCondition(property, operation, geometry);
}

FdoSpatialCondition* FdoSpatialCondition::Create(FdoString* propertyName,
                                                 FdoSpatialOperations operation,
                                                 FdoExpression* geometry) {
    FdoPtr<FdoIdentifier> id = FdoIdentifier::Create(propertyName);
    return new FdoSpatialCondition(id, operation, geometry);
}

FdoSpatialCondition::FdoSpatialCondition(FdoIdentifier* property, FdoSpatialOperations operation,
                                         FdoExpression* geometry)
    : FdoGeometricCondition(property), m_operation(operation), m_geometry(FdoSafeAddRef(geometry)) {
}

FdoSpatialCondition::~FdoSpatialCondition() {
    FDO_SAFE_RELEASE(m_geometry);
}

void FdoSpatialCondition::SetGeometry(FdoExpression* value) {
    Replace(m_geometry, value);
}

void FdoSpatialCondition::Process(FdoIFilterProcessor* processor) {
    if (processor)
        processor->ProcessSpatialCondition(*this);
}

FdoDistanceCondition* FdoDistanceCondition::Create() {
    return new FdoDistanceCondition(nullptr, FdoDistanceOperations_Within, nullptr, 0.0);
}

FdoDistanceCondition* FdoDistanceCondition::Create(FdoIdentifier* property,
                                                   FdoDistanceOperations operation,
                                                   FdoExpression* geometry, double distance) {
    return new FdoDistanceCondition(property, operation, geometry, distance);
}

FdoDistanceCondition* FdoDistanceCondition::Create(FdoString* propertyName,
                                                   FdoDistanceOperations operation,
                                                   FdoExpression* geometry, double distance) {
    FdoPtr<FdoIdentifier> id = FdoIdentifier::Create(propertyName);
    return new FdoDistanceCondition(id, operation, geometry, distance);
}

FdoDistanceCondition::FdoDistanceCondition(FdoIdentifier* property, FdoDistanceOperations operation,
                                           FdoExpression* geometry, double distance)
    : FdoGeometricCondition(property), m_operation(operation), m_geometry(FdoSafeAddRef(geometry)),
      m_distance(distance) {}

FdoDistanceCondition::~FdoDistanceCondition() {
    FDO_SAFE_RELEASE(m_geometry);
}

void FdoDistanceCondition::SetGeometry(FdoExpression* value) {
    Replace(m_geometry, value);
}

void FdoDistanceCondition::Process(FdoIFilterProcessor* processor) {
    if (processor)
        processor->ProcessDistanceCondition(*this);
}
