/*
 * A node for negating an expression: it pairs an operation with one operand, and both can be
 * replaced after creation. Objects come from Create, because the constructor and destructor are
 * protected.
 */
#pragma once
#include "Fdo/FdoExpression.h"

enum FdoUnaryOperations { FdoUnaryOperations_Negate = 0 };

/// Negation of an expression.
class FDOAPI_EXPORT FdoUnaryExpression : public FdoExpression {
public:
    static FdoUnaryExpression* Create();
    static FdoUnaryExpression* Create(FdoUnaryOperations operation, FdoExpression* expression);

    FdoUnaryOperations GetOperation() const { return m_operation; }
    void SetOperation(FdoUnaryOperations value) { m_operation = value; }
    // Adds a reference for the caller, who has to release it or hold it in an FdoPtr.
    FdoExpression* GetExpression() const { return FdoSafeAddRef(m_expression); }
    void SetExpression(FdoExpression* value);

    void Process(FdoIExpressionProcessor* processor) override;
    FdoExpressionItemType GetExpressionType() override {
        return FdoExpressionItemType_UnaryExpression;
    }

protected:
    FdoUnaryExpression(FdoUnaryOperations operation, FdoExpression* expression);
    ~FdoUnaryExpression() override;

private:
    FdoUnaryOperations m_operation = FdoUnaryOperations_Negate;
    FdoExpression* m_expression = nullptr;
};
