/*
 * An arithmetic node of an expression tree: it joins a left and a right operand, themselves
 * expressions, by one of four operators, so a nested formula is built by using one node as an
 * operand of another.
 */
#pragma once
#include "Fdo/FdoExpression.h"

enum FdoBinaryOperations {
    FdoBinaryOperations_Add = 0,
    FdoBinaryOperations_Subtract = 1,
    FdoBinaryOperations_Multiply = 2,
    FdoBinaryOperations_Divide = 3
};

/// Arithmetic on two expressions.
class FDOAPI_EXPORT FdoBinaryExpression : public FdoExpression {
public:
    static FdoBinaryExpression* Create();
    static FdoBinaryExpression* Create(FdoExpression* left, FdoBinaryOperations operation,
                                       FdoExpression* right);

    // The caller gets a reference of its own and must release it; the node keeps the one it holds.
    FdoExpression* GetLeftExpression() const { return FdoSafeAddRef(m_left); }
    void SetLeftExpression(FdoExpression* value);
    FdoBinaryOperations GetOperation() const { return m_operation; }
    void SetOperation(FdoBinaryOperations value) { m_operation = value; }
    FdoExpression* GetRightExpression() const { return FdoSafeAddRef(m_right); }
    void SetRightExpression(FdoExpression* value);

    void Process(FdoIExpressionProcessor* processor) override;
    // Lets code that holds a plain FdoExpression find out that it may cast to this class.
    FdoExpressionItemType GetExpressionType() override {
        return FdoExpressionItemType_BinaryExpression;
    }

protected:
    FdoBinaryExpression(FdoExpression* left, FdoBinaryOperations operation, FdoExpression* right);
    ~FdoBinaryExpression() override;

private:
    FdoExpression* m_left = nullptr;
    FdoBinaryOperations m_operation = FdoBinaryOperations_Add;
    FdoExpression* m_right = nullptr;
};
