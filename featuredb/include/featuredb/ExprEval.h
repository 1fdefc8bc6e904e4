#pragma once

#include "featuredb/FeatureDbExport.h"
#include "featuredb/Row.h"
#include "featuredb/TableDef.h"
#include "featuredb/Value.h"

#include <cstdint>
#include <memory>

class FdoExpression;
class FdoFilter;

namespace fdo {

// One instruction of a compiled expression.
struct OpRec {
    std::int32_t op = 0;
    Value operand;
};

// Evaluates an FDO filter or expression on rows, in memory. The tree is
// compiled once into a postfix program that runs over a stack of sixteen
// values.
class FEATUREDB_EXPORT ExprEval {
public:
    static constexpr int kStackSize = 16;

    // Compile the tree against the rows' table definition (may be null:
    // identifiers are then looked up by name in each row). `usedColumns`, when
    // given with a definition, gets the flag of every column named set.
    // Throws std::exception when the tree cannot be compiled.
    ExprEval(FdoFilter* filter, const TableDef* def, bool* usedColumns);
    ExprEval(FdoExpression* expression, const TableDef* def, bool* usedColumns);
    ~ExprEval();
    ExprEval(const ExprEval&) = delete;
    ExprEval& operator=(const ExprEval&) = delete;

    // Runs the program on the row. With `result`, the value is copied there
    // and the return is true; without, the return is the value as a bool.
    // A program that does not end with exactly one value returns false (and
    // leaves `result` undefined).
    bool Eval(const Row* row, Value* result);

private:
    // The interpreter's steps, defined beside Eval.
    struct Run;

    void Finish(std::unique_ptr<OpRec[]> program, int length);
    static void EvalFunction(const OpRec& op, Value* stack, int& top);
    static void SpatialOp(const OpRec& op, Value* stack, int& top);
    static void xyzmFunc(int code, Value* stack, int& top);

    std::unique_ptr<OpRec[]> m_program;
    int m_length = 0;
    std::unique_ptr<Value[]> m_stack;
};

} // namespace fdo
