#pragma once
#include "Fdo/FdoCollection.h"
#include "Fdo/FdoException.h"

#include <string>

class FdoIExpressionProcessor;

enum FdoExpressionItemType {
    FdoExpressionItemType_Identifier,
    FdoExpressionItemType_ComputedIdentifier,
    FdoExpressionItemType_SubSelectExpression,
    FdoExpressionItemType_Parameter,
    FdoExpressionItemType_Function,
    FdoExpressionItemType_BinaryExpression,
    FdoExpressionItemType_UnaryExpression,
    FdoExpressionItemType_DataValue,
    FdoExpressionItemType_GeometryValue
};

/// Node of an expression tree. Children are held with one reference each;
/// getters that return nodes hand the caller a new reference.
class FDOAPI_EXPORT FdoExpression : public FdoIDisposable {
public:
    /// Parses expression text; throws FdoExpressionException* on bad text.
    static FdoExpression* Parse(FdoString* expressionText);

    virtual void Process(FdoIExpressionProcessor* processor) = 0;
    virtual FdoExpressionItemType GetExpressionType() = 0;
    /// FDO's text form; Parse of it gives an expression of the same value and
    /// type, whose text is this text again. Valid until the next call or until
    /// the node goes.
    virtual FdoString* ToString();

protected:
    FdoExpression() = default;
    ~FdoExpression() override = default;

private:
    std::wstring m_text;
};

class FDOAPI_EXPORT FdoExpressionCollection
    : public FdoCollection<FdoExpression, FdoExpressionException> {
public:
    static FdoExpressionCollection* Create() { return new FdoExpressionCollection(); }

protected:
    FdoExpressionCollection() = default;
    ~FdoExpressionCollection() override = default;
};
