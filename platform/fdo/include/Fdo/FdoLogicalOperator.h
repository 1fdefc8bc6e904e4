/*
 * Builds filter trees out of other filters: one node type joins two operands with AND or OR, the
 * other negates a single operand. Since both nodes are filters themselves, they can serve as
 * operands of further nodes, so conditions nest to any depth. Operand getters return an added
 * reference that the caller must release, while the operation is a plain enum value. A processor
 * is handed to a node through Process, so code holding only an FdoFilter can work on the tree.
 */
#pragma once
#include "Fdo/FdoFilter.h"

class FDOAPI_EXPORT FdoLogicalOperator : public FdoFilter {
protected:
    FdoLogicalOperator() = default;
    ~FdoLogicalOperator() override = default;
};

/// AND or OR of two filters.
class FDOAPI_EXPORT FdoBinaryLogicalOperator : public FdoLogicalOperator {
public:
    static FdoBinaryLogicalOperator* Create();
    static FdoBinaryLogicalOperator* Create(FdoFilter* left, FdoBinaryLogicalOperations operation,
                                            FdoFilter* right);

    // The result carries its own reference, so put it straight into an FdoPtr or release it by
    // hand; an unset operand gives null.
    FdoFilter* GetLeftOperand() const { return FdoSafeAddRef(m_left); }
    void SetLeftOperand(FdoFilter* value);
    FdoBinaryLogicalOperations GetOperation() const { return m_operation; }
    void SetOperation(FdoBinaryLogicalOperations value) { m_operation = value; }
    FdoFilter* GetRightOperand() const { return FdoSafeAddRef(m_right); }
    void SetRightOperand(FdoFilter* value);

    void Process(FdoIFilterProcessor* processor) override;

protected:
    FdoBinaryLogicalOperator(FdoFilter* left, FdoBinaryLogicalOperations operation,
                             FdoFilter* right);
    ~FdoBinaryLogicalOperator() override;

private:
    FdoFilter* m_left = nullptr;
    FdoBinaryLogicalOperations m_operation = FdoBinaryLogicalOperations_And;
    FdoFilter* m_right = nullptr;
};

/// NOT of a filter.
class FDOAPI_EXPORT FdoUnaryLogicalOperator : public FdoLogicalOperator {
public:
    static FdoUnaryLogicalOperator* Create();
    static FdoUnaryLogicalOperator* Create(FdoFilter* operand, FdoUnaryLogicalOperations operation);

    FdoFilter* GetOperand() const { return FdoSafeAddRef(m_operand); }
    void SetOperand(FdoFilter* value);
    FdoUnaryLogicalOperations GetOperation() const { return m_operation; }
    void SetOperation(FdoUnaryLogicalOperations value) { m_operation = value; }

    void Process(FdoIFilterProcessor* processor) override;

protected:
    FdoUnaryLogicalOperator(FdoFilter* operand, FdoUnaryLogicalOperations operation);
    ~FdoUnaryLogicalOperator() override;

private:
    FdoFilter* m_operand = nullptr;
    FdoUnaryLogicalOperations m_operation = FdoUnaryLogicalOperations_Not;
};
