/*
 * Declares the filter conditions that test values: one expression against another, or a single
 * property against a list or for null. Conditions are made through static Create functions, since
 * constructors and destructors are protected, and they point to their operands as shared,
 * reference-counted nodes. Getters therefore hand out an extra reference that the caller must
 * release. Each concrete condition overrides Process, which takes the FdoIFilterProcessor that is
 * to handle it.
 */
#pragma once
#include "Fdo/FdoDataValue.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoIdentifier.h"

class FDOAPI_EXPORT FdoSearchCondition : public FdoFilter {
protected:
    FdoSearchCondition() = default;
    ~FdoSearchCondition() override = default;
};

/// Two expressions compared: = <> > >= < <= LIKE.
class FDOAPI_EXPORT FdoComparisonCondition : public FdoSearchCondition {
public:
    static FdoComparisonCondition* Create();
    static FdoComparisonCondition* Create(FdoExpression* left, FdoComparisonOperations operation,
                                          FdoExpression* right);

    // Calling this inside a larger expression without keeping the result leaks a reference,
    // because the count goes up on each call.
    FdoExpression* GetLeftExpression() const { return FdoSafeAddRef(m_left); }
    void SetLeftExpression(FdoExpression* value);
    FdoComparisonOperations GetOperation() const { return m_operation; }
    // The operation is a plain enum, so it is simply overwritten; the operand setters deal with
    // counted objects instead.
    void SetOperation(FdoComparisonOperations value) { m_operation = value; }
    FdoExpression* GetRightExpression() const { return FdoSafeAddRef(m_right); }
    void SetRightExpression(FdoExpression* value);

    void Process(FdoIFilterProcessor* processor) override;

protected:
    FdoComparisonCondition(FdoExpression* left, FdoComparisonOperations operation,
                           FdoExpression* right);
    ~FdoComparisonCondition() override;

private:
    FdoExpression* m_left = nullptr;
    FdoComparisonOperations m_operation = FdoComparisonOperations_EqualTo;
    FdoExpression* m_right = nullptr;
};

/// Base of the conditions on one property.
class FDOAPI_EXPORT FdoPropertyCondition : public FdoSearchCondition {
public:
    FdoIdentifier* GetPropertyName() const { return FdoSafeAddRef(m_property); }
    void SetPropertyName(FdoIdentifier* value);

protected:
    // Takes its own reference to the property, so the caller still owns, and must release, the one
    // it passed in.
    explicit FdoPropertyCondition(FdoIdentifier* property) : m_property(FdoSafeAddRef(property)) {}
    ~FdoPropertyCondition() override;

private:
    FdoIdentifier* m_property = nullptr;
};

/// Property value in a list of values.
class FDOAPI_EXPORT FdoInCondition : public FdoPropertyCondition {
public:
    static FdoInCondition* Create();
    static FdoInCondition* Create(FdoIdentifier* property, FdoValueExpressionCollection* values);
    /// Each text becomes a string value.
    static FdoInCondition* Create(FdoString* propertyName, FdoString** values, FdoInt32 count);

    /// The value list (with a reference); changing it changes the condition.
    FdoValueExpressionCollection* GetValues() const { return FdoSafeAddRef(m_values); }

    void Process(FdoIFilterProcessor* processor) override;

protected:
    FdoInCondition(FdoIdentifier* property, FdoValueExpressionCollection* values);
    ~FdoInCondition() override;

private:
    FdoValueExpressionCollection* m_values = nullptr;
};

/// Property is null ("prop NULL").
class FDOAPI_EXPORT FdoNullCondition : public FdoPropertyCondition {
public:
    static FdoNullCondition* Create();
    static FdoNullCondition* Create(FdoIdentifier* property);
    static FdoNullCondition* Create(FdoString* propertyName);

    void Process(FdoIFilterProcessor* processor) override;

protected:
    // Adds no state: the property held by the base is the whole condition.
    explicit FdoNullCondition(FdoIdentifier* property) : FdoPropertyCondition(property) {}
    ~FdoNullCondition() override = default;
};
