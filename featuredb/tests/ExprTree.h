/*
 * Wraps FDO's Create factories in short functions, so that a test can write an expression or
 * filter as one nested call. Identifiers, values, functions and arithmetic give an Expr;
 * comparisons and null tests turn those into a Filter, which the logical builders combine further.
 * The smart pointer takes over the reference that Create returns, and a parent node holds its own
 * references to its children, so temporaries in a nested call can go away safely.
 */
#pragma once

#include "Fdo/FdoBinaryExpression.h"
#include "Fdo/FdoCondition.h"
#include "Fdo/FdoDataValue.h"
#include "Fdo/FdoFunction.h"
#include "Fdo/FdoGeometricCondition.h"
#include "Fdo/FdoGeometryValue.h"
#include "Fdo/FdoIdentifier.h"
#include "Fdo/FdoLogicalOperator.h"
#include "Fdo/FdoParameter.h"
#include "Fdo/FdoPtr.h"
#include "Fdo/FdoUnaryExpression.h"

#include <initializer_list>
#include <vector>

// Builders of FDO trees for the tests; each returns a new reference.
namespace tree {

using Expr = FdoPtr<FdoExpression>;
using Filter = FdoPtr<FdoFilter>;

inline Expr Id(const wchar_t* name) {
    return FdoIdentifier::Create(name);
}
inline Expr Int(FdoInt64 v) {
    return FdoInt64Value::Create(v);
}
inline Expr I32(FdoInt32 v) {
    return FdoInt32Value::Create(v);
}
inline Expr Dbl(double v) {
    return FdoDoubleValue::Create(v);
}
inline Expr Bool(bool v) {
    return FdoBooleanValue::Create(v);
}
inline Expr Str(const wchar_t* v) {
    return FdoStringValue::Create(v);
}
// An FDO null still carries a data type, here Int32, so IsNull() has to be asked before the value
// is read.
inline Expr Null() {
    return FdoDataValue::Create(FdoDataType_Int32);
}
inline Expr Param(const wchar_t* name) {
    return FdoParameter::Create(name);
}
inline Expr Date(FdoDateTime dt) {
    return FdoDateTimeValue::Create(dt);
}

// The raw pointers are only borrowed: args keeps the nodes alive until Create has returned. An
// empty list passes a count of 0.
inline Expr Fn(const wchar_t* name, std::initializer_list<Expr> args) {
    std::vector<FdoExpression*> raw;
    for (const auto& a : args)
        raw.push_back(a);
    return FdoFunction::Create(name, raw.data(), static_cast<FdoInt32>(raw.size()));
}
inline Expr Bin(const Expr& a, FdoBinaryOperations op, const Expr& b) {
    return FdoBinaryExpression::Create(a, op, b);
}
inline Expr Neg(const Expr& a) {
    return FdoUnaryExpression::Create(FdoUnaryOperations_Negate, a);
}

inline Filter Cmp(const Expr& a, FdoComparisonOperations op, const Expr& b) {
    return FdoComparisonCondition::Create(a, op, b);
}
inline Filter And(const Filter& a, const Filter& b) {
    return FdoBinaryLogicalOperator::Create(a, FdoBinaryLogicalOperations_And, b);
}
inline Filter Or(const Filter& a, const Filter& b) {
    return FdoBinaryLogicalOperator::Create(a, FdoBinaryLogicalOperations_Or, b);
}
inline Filter Not(const Filter& a) {
    return FdoUnaryLogicalOperator::Create(a, FdoUnaryLogicalOperations_Not);
}
inline Filter IsNull(const wchar_t* name) {
    return FdoNullCondition::Create(name);
}

} // namespace tree
