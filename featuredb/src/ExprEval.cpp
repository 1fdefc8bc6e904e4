// The compiler of FDO filters and expressions into the postfix program ExprEvalRun.cpp runs.

#include "featuredb/ExprEval.h"

#include "ExprEvalPrivate.h"
#include "featuredb/DateTimeText.h"

#include "Fdo/FdoBinaryExpression.h"
#include "Fdo/FdoCondition.h"
#include "Fdo/FdoDataValue.h"
#include "Fdo/FdoFunction.h"
#include "Fdo/FdoGeometricCondition.h"
#include "Fdo/FdoGeometryValue.h"
#include "Fdo/FdoIExpressionProcessor.h"
#include "Fdo/FdoIFilterProcessor.h"
#include "Fdo/FdoIdentifier.h"
#include "Fdo/FdoLogicalOperator.h"
#include "Fdo/FdoPtr.h"
#include "Fdo/FdoUnaryExpression.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fdo {

namespace {

// Orders names by their lower-case characters, so a lookup finds "CurrentDate" under any casing
// and two spellings of one name cannot both be keys. Both sides are folded during the comparison,
// so the table's keys may be written in mixed case.
struct NoCaseLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const auto ca = static_cast<std::uint32_t>(std::towlower(a[i]));
            const auto cb = static_cast<std::uint32_t>(std::towlower(b[i]));
            if (ca != cb)
                return ca < cb;
        }
        // When one name begins the other, the shorter sorts first, which keeps "atan" and "atan2"
        // apart.
        return a.size() < b.size();
    }
};

using FunctionTable = std::map<std::wstring, int, NoCaseLess>;

// Several names may share a code, as pow and power do. The two-argument forms of trunc and round
// have no entry of their own; ProcessFunction switches to their codes once it has counted the
// arguments.
const FunctionTable& Functions() {
    // Filled once, thread-safe by the language's rule for local statics.
    static const FunctionTable table = {
        {L"tostring", kToString},
        {L"todouble", kToDouble},
        {L"tofloat", kToFloat},
        {L"toint32", kToInt32},
        {L"toint64", kToInt64},
        {L"todatetime", kToDateTime},
        {L"sin", kSin},
        {L"cos", kCos},
        {L"tan", kTan},
        {L"asin", kAsin},
        {L"acos", kAcos},
        {L"atan", kAtan},
        {L"sqrt", kSqrt},
        {L"ln", kLn},
        {L"exp", kExp},
        {L"pow", kPow},
        {L"power", kPow},
        {L"atan2", kAtan2},
        {L"floor", kFloor},
        {L"ceil", kCeil},
        {L"abs", kAbs},
        {L"sign", kSign},
        {L"random", kRandom},
        {L"CurrentDate", kCurrentDate},
        {L"concat", kConcat},
        {L"trunc", kTrunc},
        {L"round", kRound},
        {L"remainder", kRemainder},
        {L"log", kLog},
        {L"mod", kMod},
        {L"if", kIf},
        {L"lookup", kLookup},
        {L"x", kX},
        {L"y", kY},
        {L"z", kZ},
        {L"m", kM},
    };
    return table;
}

// Values a function reads from the stack; it leaves one in their place.
// Functions with a count operand read the count and the counted arguments.
int FunctionReads(int code, std::int64_t count) {
    switch (code) {
    case kRandom:
    case kCurrentDate:
        return 0;
    case kConcat:
    case kLookup:
        // Three arguments make four reads: the arguments and the count pushed after them.
        return static_cast<int>(count) + 1;
    case kPow:
    case kAtan2:
    case kRemainder:
    case kMod:
    case kTruncDigits:
    case kRoundDigits:
        return 2;
    case kIf:
        return 3;
    // Whatever is not listed above counts as a function of one value, so a new function with
    // another number of arguments needs its own case here or the tracked depth goes wrong.
    default:
        return 1;
    }
}

std::runtime_error CompileError(const char* message) {
    return std::runtime_error(message);
}

// Walks the FDO tree once and emits the postfix program, keeping track of
// the stack depth the program will need so that it never runs past either
// end of the fixed stack.
class FdoExprCompiler : public FdoIExpressionProcessor, public FdoIFilterProcessor {
public:
    // With a table, identifiers compile to column indexes, and `flags`, when given, needs one
    // element for each column. Without a table they compile to names that are looked up in the row
    // at each evaluation.
    FdoExprCompiler(const TableDef* def, bool* flags) : m_def(def), m_flags(flags) {}
    ~FdoExprCompiler() override = default;

    std::vector<OpRec>& Program() { return m_program; }

    // Filters
    void ProcessBinaryLogicalOperator(FdoBinaryLogicalOperator& filter) override {
        // The right operand is emitted first so that the left one ends on top, where the
        // interpreter looks for it: a - b becomes push b, push a, subtract. Every two-operand
        // instruction here keeps this order, and swapping the visits would turn around
        // subtraction, division and ordering. Both sides of an And or Or are always evaluated.
        Visit(FdoPtr<FdoFilter>(filter.GetRightOperand()));
        Visit(FdoPtr<FdoFilter>(filter.GetLeftOperand()));
        Emit(filter.GetOperation() == FdoBinaryLogicalOperations_And ? kAnd : kOr, 2);
    }
    void ProcessUnaryLogicalOperator(FdoUnaryLogicalOperator& filter) override {
        Visit(FdoPtr<FdoFilter>(filter.GetOperand()));
        Emit(kNot, 1);
    }
    void ProcessComparisonCondition(FdoComparisonCondition& filter) override {
        Visit(FdoPtr<FdoExpression>(filter.GetRightExpression()));
        Visit(FdoPtr<FdoExpression>(filter.GetLeftExpression()));
        int op = kEqual;
        switch (filter.GetOperation()) {
        case FdoComparisonOperations_EqualTo:
            op = kEqual;
            break;
        case FdoComparisonOperations_NotEqualTo:
            op = kNotEqual;
            break;
        case FdoComparisonOperations_GreaterThan:
            op = kGreater;
            break;
        case FdoComparisonOperations_GreaterThanOrEqualTo:
            op = kGreaterEqual;
            break;
        case FdoComparisonOperations_LessThan:
            op = kLess;
            break;
        case FdoComparisonOperations_LessThanOrEqualTo:
            op = kLessEqual;
            break;
        case FdoComparisonOperations_Like:
            op = kLike;
            break;
        }
        Emit(op, 2);
    }
    void ProcessInCondition(FdoInCondition&) override {
        throw CompileError("FdoInCondition not implemented yet for fdo::ExprEval.");
    }
    void ProcessNullCondition(FdoNullCondition& filter) override {
        Visit(FdoPtr<FdoIdentifier>(filter.GetPropertyName()));
        Emit(kIsNull, 1);
    }
    void ProcessSpatialCondition(FdoSpatialCondition& filter) override {
        Visit(FdoPtr<FdoExpression>(filter.GetGeometry()));
        // The property goes last so that the row's geometry is on top and the literal below it, as
        // SpatialOp reads them. The FDO operation travels in the instruction's operand.
        Visit(FdoPtr<FdoIdentifier>(filter.GetPropertyName()));
        OpRec rec;
        rec.op = kSpatial;
        rec.operand.Reset(static_cast<std::int64_t>(filter.GetOperation()));
        Emit(std::move(rec), 2);
    }
    void ProcessDistanceCondition(FdoDistanceCondition&) override {
        throw CompileError("FdoDistanceCondition not implemented yet for fdo::ExprEval.");
    }

    // Expressions
    void ProcessBinaryExpression(FdoBinaryExpression& expr) override {
        Visit(FdoPtr<FdoExpression>(expr.GetRightExpression()));
        Visit(FdoPtr<FdoExpression>(expr.GetLeftExpression()));
        int op = kAdd;
        switch (expr.GetOperation()) {
        case FdoBinaryOperations_Add:
            op = kAdd;
            break;
        case FdoBinaryOperations_Subtract:
            op = kSub;
            break;
        case FdoBinaryOperations_Multiply:
            op = kMul;
            break;
        case FdoBinaryOperations_Divide:
            op = kDiv;
            break;
        }
        Emit(op, 2);
    }
    void ProcessUnaryExpression(FdoUnaryExpression& expr) override {
        Visit(FdoPtr<FdoExpression>(expr.GetExpression()));
        Emit(kNeg, 1);
    }
    void ProcessFunction(FdoFunction& expr) override {
        const auto& functions = Functions();
        const auto it = functions.find(expr.GetName());
        if (it == functions.end())
            throw CompileError("Unknown function.");
        int code = it->second;
        FdoPtr<FdoExpressionCollection> args(expr.GetArguments());
        const int count = args ? args->GetCount() : 0;
        // Pushed from last to first, so the first argument ends on top: pow(2, 3) becomes push 3,
        // push 2, call.
        for (int i = count - 1; i >= 0; --i)
            Visit(FdoPtr<FdoExpression>(args->GetItem(i)));
        // These two take any number of arguments, and the interpreter learns how many from this
        // count on top of them: concat(a, b) leaves b, a, 2.
        if (code == kConcat || code == kLookup)
            PushConstant(Value(static_cast<std::int64_t>(count)));
        // The interpreter sees a code and not an argument count, so the form with a number of
        // digits must get a code of its own.
        if (count == 2 && code == kTrunc)
            code = kTruncDigits;
        if (count == 2 && code == kRound)
            code = kRoundDigits;
        OpRec rec;
        rec.op = kCall;
        rec.operand.Reset(static_cast<std::int64_t>(code));
        const bool counted = code == kConcat || code == kLookup;
        // For a function of fixed size the reads come from its code and not from the arguments
        // given, so pow with one argument and nothing else on the stack is refused by Emit.
        Emit(std::move(rec), counted ? count + 1 : FunctionReads(code, 0));
    }
    void ProcessIdentifier(FdoIdentifier& expr) override {
        OpRec rec;
        if (m_def) {
            // An unknown column fails here, at compile time, rather than on the first row.
            const int index = m_def->IndexOf(expr.GetName());
            if (index < 0)
                throw CompileError("Unexpected identifier encountered.");
            // Tells the caller which columns the expression reads. Flags are set and never
            // cleared, so the caller prepares the array.
            if (m_flags)
                m_flags[index] = true;
            rec.op = kPushColumn;
            rec.operand.Reset(static_cast<std::int64_t>(index));
        } else {
            rec.op = kPushName;
            rec.operand.Reset(expr.GetName(), true);
        }
        Emit(std::move(rec), 0);
    }
    void ProcessComputedIdentifier(FdoComputedIdentifier&) override {}
    void ProcessParameter(FdoParameter&) override {}
    void ProcessBooleanValue(FdoBooleanValue& v) override {
        // A null literal still pushes a value, an empty one, because the enclosing instruction
        // counts on finding its operand. The other literals do the same, and all integer widths
        // become 64-bit.
        PushConstant(v.IsNull() ? Value() : Value(v.GetBoolean()));
    }
    void ProcessByteValue(FdoByteValue& v) override {
        PushConstant(v.IsNull() ? Value() : Value(static_cast<std::int64_t>(v.GetByte())));
    }
    void ProcessDateTimeValue(FdoDateTimeValue& v) override {
        Value constant;
        if (!v.IsNull()) {
            // DateTimeToText writes at most 63 characters and a terminator. It returns false when
            // the value has neither a date nor a time, and the constant then stays empty.
            wchar_t text[64];
            if (DateTimeToText(v.GetDateTime(), text))
                constant.Reset(text, true);
        }
        PushConstant(constant);
    }
    void ProcessDecimalValue(FdoDecimalValue& v) override {
        PushConstant(v.IsNull() ? Value() : Value(v.GetDecimal()));
    }
    void ProcessDoubleValue(FdoDoubleValue& v) override {
        PushConstant(v.IsNull() ? Value() : Value(v.GetDouble()));
    }
    void ProcessInt16Value(FdoInt16Value& v) override {
        PushConstant(v.IsNull() ? Value() : Value(static_cast<std::int64_t>(v.GetInt16())));
    }
    void ProcessInt32Value(FdoInt32Value& v) override {
        PushConstant(v.IsNull() ? Value() : Value(static_cast<std::int64_t>(v.GetInt32())));
    }
    void ProcessInt64Value(FdoInt64Value& v) override {
        PushConstant(v.IsNull() ? Value() : Value(static_cast<std::int64_t>(v.GetInt64())));
    }
    void ProcessSingleValue(FdoSingleValue& v) override {
        PushConstant(v.IsNull() ? Value() : Value(static_cast<double>(v.GetSingle())));
    }
    void ProcessStringValue(FdoStringValue& v) override {
        PushConstant(v.IsNull() ? Value() : Value(v.GetString()));
    }
    void ProcessBLOBValue(FdoBLOBValue&) override {}
    void ProcessCLOBValue(FdoCLOBValue&) override {}
    void ProcessGeometryValue(FdoGeometryValue& v) override {
        Value constant;
        FdoPtr<FdoByteArray> fgf(v.GetGeometry());
        // A missing or empty geometry is pushed as an empty value, which keeps the stack depth
        // right.
        if (fgf && fgf->GetCount() > 0)
            constant.Reset(fgf->GetData(), fgf->GetCount(), true);
        PushConstant(constant);
    }

private:
    void Visit(FdoFilter* filter) {
        // A missing operand emits nothing, which leaves the depth one short for Emit's check to
        // find when the values run out.
        if (filter)
            filter->Process(this);
    }
    void Visit(FdoExpression* expr) {
        if (expr)
            expr->Process(this);
    }

    void PushConstant(const Value& v) {
        OpRec rec;
        rec.op = kPushConst;
        // The interpreter borrows texts and blobs from this operand instead of copying them per
        // row, so the program has to keep them unchanged while it is in use.
        rec.operand.CopyFrom(v);
        Emit(std::move(rec), 0);
    }

    void Emit(int op, int reads) {
        OpRec rec;
        rec.op = op;
        Emit(std::move(rec), reads);
    }

    // Every instruction reads `reads` values and leaves one.
    void Emit(OpRec&& rec, int reads) {
        // Checked before the subtraction, so the depth never goes below zero. An instruction with
        // two reads takes a depth of 3 to 2, and a push with none takes it to 4. A wrong `reads`
        // would void the guarantee that lets the interpreter run without bounds checks.
        if (reads > m_depth)
            throw CompileError("Missing operand in expression for fdo::ExprEval.");
        m_depth = m_depth - reads + 1;
        if (m_depth > ExprEval::kStackSize)
            throw CompileError("Expression too deep for fdo::ExprEval.");
        m_program.push_back(std::move(rec));
    }

    std::vector<OpRec> m_program;
    const TableDef* m_def;
    bool* m_flags;
    // How many values the stack will hold after the instructions emitted so far.
    int m_depth = 0;
};

} // namespace

ExprEval::ExprEval(FdoFilter* filter, const TableDef* def, bool* usedColumns) {
    // Column flags mean something only with a table, since they are indexed by its columns. A null
    // filter gives an empty program, for which Eval returns false.
    FdoExprCompiler compiler(def, def ? usedColumns : nullptr);
    // The compiler is both kinds of processor, and the cast picks the interface that filters call
    // back.
    if (filter)
        filter->Process(static_cast<FdoIFilterProcessor*>(&compiler));
    auto& program = compiler.Program();
    std::unique_ptr<OpRec[]> copy(new OpRec[program.size()]);
    // Operands are moved because the compiler and its vector end with this constructor.
    for (size_t i = 0; i < program.size(); ++i) {
        copy[i].op = program[i].op;
        copy[i].operand.MoveFrom(program[i].operand);
    }
    Finish(std::move(copy), static_cast<int>(program.size()));
}

ExprEval::ExprEval(FdoExpression* expression, const TableDef* def, bool* usedColumns) {
    FdoExprCompiler compiler(def, def ? usedColumns : nullptr);
    // Same path as for a filter, entered through the expression interface. A compile error leaves
    // as an exception before Finish runs.
    if (expression)
        expression->Process(static_cast<FdoIExpressionProcessor*>(&compiler));
    auto& program = compiler.Program();
    std::unique_ptr<OpRec[]> copy(new OpRec[program.size()]);
    for (size_t i = 0; i < program.size(); ++i) {
        copy[i].op = program[i].op;
        copy[i].operand.MoveFrom(program[i].operand);
    }
    Finish(std::move(copy), static_cast<int>(program.size()));
}

void ExprEval::Finish(std::unique_ptr<OpRec[]> program, int length) {
    m_program = std::move(program);
    m_length = length;
    // Allocated once and reused for every row. Two Eval calls at the same time on one evaluator
    // would write to the same slots, so each thread needs its own evaluator.
    m_stack.reset(new Value[kStackSize]);
}

ExprEval::~ExprEval() = default;

} // namespace fdo
