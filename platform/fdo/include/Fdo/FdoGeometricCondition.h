#pragma once
#include "Fdo/FdoCondition.h"

/// Base of the conditions on a geometry property.
class FDOAPI_EXPORT FdoGeometricCondition : public FdoSearchCondition {
public:
    FdoIdentifier* GetPropertyName() const { return FdoSafeAddRef(m_property); }
    void SetPropertyName(FdoIdentifier* value);

protected:
    explicit FdoGeometricCondition(FdoIdentifier* property) : m_property(FdoSafeAddRef(property)) {}
    ~FdoGeometricCondition() override;

private:
    FdoIdentifier* m_property = nullptr;
};

/// Spatial relation between a geometry property and a geometry expression.
class FDOAPI_EXPORT FdoSpatialCondition : public FdoGeometricCondition {
public:
    static FdoSpatialCondition* Create();
    static FdoSpatialCondition* Create(FdoIdentifier* property, FdoSpatialOperations operation,
                                       FdoExpression* geometry);
    static FdoSpatialCondition* Create(FdoString* propertyName, FdoSpatialOperations operation,
                                       FdoExpression* geometry);

    FdoSpatialOperations GetOperation() const { return m_operation; }
    void SetOperation(FdoSpatialOperations value) { m_operation = value; }
    FdoExpression* GetGeometry() const { return FdoSafeAddRef(m_geometry); }
    void SetGeometry(FdoExpression* value);

    void Process(FdoIFilterProcessor* processor) override;

protected:
    FdoSpatialCondition(FdoIdentifier* property, FdoSpatialOperations operation,
                        FdoExpression* geometry);
    ~FdoSpatialCondition() override;

private:
    FdoSpatialOperations m_operation = FdoSpatialOperations_Intersects;
    FdoExpression* m_geometry = nullptr;
};

/// Geometry property beyond or within a distance of a geometry expression.
class FDOAPI_EXPORT FdoDistanceCondition : public FdoGeometricCondition {
public:
    static FdoDistanceCondition* Create();
    static FdoDistanceCondition* Create(FdoIdentifier* property, FdoDistanceOperations operation,
                                        FdoExpression* geometry, double distance);
    static FdoDistanceCondition* Create(FdoString* propertyName, FdoDistanceOperations operation,
                                        FdoExpression* geometry, double distance);

    FdoDistanceOperations GetOperation() const { return m_operation; }
    void SetOperation(FdoDistanceOperations value) { m_operation = value; }
    FdoExpression* GetGeometry() const { return FdoSafeAddRef(m_geometry); }
    void SetGeometry(FdoExpression* value);
    double GetDistance() const { return m_distance; }
    void SetDistance(double value) { m_distance = value; }

    void Process(FdoIFilterProcessor* processor) override;

protected:
    FdoDistanceCondition(FdoIdentifier* property, FdoDistanceOperations operation,
                         FdoExpression* geometry, double distance);
    ~FdoDistanceCondition() override;

private:
    FdoDistanceOperations m_operation = FdoDistanceOperations_Within;
    FdoExpression* m_geometry = nullptr;
    double m_distance = 0.0;
};
