#include "featuredb/ExprEval.h"

#include "ExprGeometry.h"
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

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fdo {

namespace {

enum OpCode {
    kPushConst = 1,
    kPushName = 2,
    kPushColumn = 3,
    kAdd = 11,
    kSub = 12,
    kMul = 13,
    kDiv = 14,
    kNeg = 15,
    kAnd = 20,
    kOr = 21,
    kLess = 30,
    kLessEqual = 31,
    kGreater = 32,
    kGreaterEqual = 33,
    kEqual = 34,
    kNotEqual = 35,
    kNot = 36,
    kCall = 40,
    kLike = 50,
    kIsNull = 51,
    kSpatial = 60,
};

enum FunctionCode {
    kToString = 1,
    kToDouble = 2,
    kToFloat = 3,
    kToInt32 = 4,
    kToInt64 = 5,
    kToDateTime = 6,
    kSin = 7,
    kCos = 8,
    kTan = 9,
    kAsin = 10,
    kAcos = 11,
    kAtan = 12,
    kSqrt = 13,
    kLn = 14,
    kExp = 15,
    kPow = 16,
    kAtan2 = 18,
    kFloor = 19,
    kCeil = 20,
    kAbs = 21,
    kSign = 22,
    kRandom = 23,
    kCurrentDate = 24,
    kConcat = 25,
    kTrunc = 26,
    kRound = 27,
    kRemainder = 28,
    kLog = 29,
    kMod = 30,
    kIf = 31,
    kLookup = 32,
    kTruncDigits = 33,
    kRoundDigits = 34,
    kX = 35,
    kY = 36,
    kZ = 37,
    kM = 38,
};

struct NoCaseLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const auto ca = static_cast<std::uint32_t>(std::towlower(a[i]));
            const auto cb = static_cast<std::uint32_t>(std::towlower(b[i]));
            if (ca != cb)
                return ca < cb;
        }
        return a.size() < b.size();
    }
};

using FunctionTable = std::map<std::wstring, int, NoCaseLess>;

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
    FdoExprCompiler(const TableDef* def, bool* flags) : m_def(def), m_flags(flags) {}
    ~FdoExprCompiler() override = default;

    std::vector<OpRec>& Program() { return m_program; }

    // Filters
    void ProcessBinaryLogicalOperator(FdoBinaryLogicalOperator& filter) override {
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
        for (int i = count - 1; i >= 0; --i)
            Visit(FdoPtr<FdoExpression>(args->GetItem(i)));
        if (code == kConcat || code == kLookup)
            PushConstant(Value(static_cast<std::int64_t>(count)));
        if (count == 2 && code == kTrunc)
            code = kTruncDigits;
        if (count == 2 && code == kRound)
            code = kRoundDigits;
        OpRec rec;
        rec.op = kCall;
        rec.operand.Reset(static_cast<std::int64_t>(code));
        const bool counted = code == kConcat || code == kLookup;
        Emit(std::move(rec), counted ? count + 1 : FunctionReads(code, 0));
    }
    void ProcessIdentifier(FdoIdentifier& expr) override {
        OpRec rec;
        if (m_def) {
            const int index = m_def->IndexOf(expr.GetName());
            if (index < 0)
                throw CompileError("Unexpected identifier encountered.");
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
        PushConstant(v.IsNull() ? Value() : Value(v.GetBoolean()));
    }
    void ProcessByteValue(FdoByteValue& v) override {
        PushConstant(v.IsNull() ? Value() : Value(static_cast<std::int64_t>(v.GetByte())));
    }
    void ProcessDateTimeValue(FdoDateTimeValue& v) override {
        Value constant;
        if (!v.IsNull()) {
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
        if (fgf && fgf->GetCount() > 0)
            constant.Reset(fgf->GetData(), fgf->GetCount(), true);
        PushConstant(constant);
    }

private:
    void Visit(FdoFilter* filter) {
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
    int m_depth = 0;
};

} // namespace

ExprEval::ExprEval(FdoFilter* filter, const TableDef* def, bool* usedColumns) {
    FdoExprCompiler compiler(def, def ? usedColumns : nullptr);
    if (filter)
        filter->Process(static_cast<FdoIFilterProcessor*>(&compiler));
    auto& program = compiler.Program();
    std::unique_ptr<OpRec[]> copy(new OpRec[program.size()]);
    for (size_t i = 0; i < program.size(); ++i) {
        copy[i].op = program[i].op;
        copy[i].operand.MoveFrom(program[i].operand);
    }
    Finish(std::move(copy), static_cast<int>(program.size()));
}

ExprEval::ExprEval(FdoExpression* expression, const TableDef* def, bool* usedColumns) {
    FdoExprCompiler compiler(def, def ? usedColumns : nullptr);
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
    m_stack.reset(new Value[kStackSize]);
}

ExprEval::~ExprEval() = default;

// The loop below runs once per instruction per row: numbers, the common case, are handled here
// without a call, and anything else goes through Value's general operations.
namespace {

// A value type word that holds a number and no cached text: nothing to free, nothing to convert.
inline bool IsPlainNumber(std::uintptr_t type) {
    return type == Value::kInt || type == Value::kReal;
}

} // namespace

bool ExprEval::Eval(const Row* row, Value* result) {
    Value* stack = m_stack.get();
    int top = -1;
    // Whatever happens, the slots used give back what they own.
    struct Clear {
        Value* stack;
        int used = 0;
        ~Clear() {
            for (int i = 0; i < used; ++i)
                if (stack[i].m_type > Value::kReal)
                    stack[i].Reset();
        }
    } clear{stack};

    // A slot about to take a new value: only texts, blobs and cached texts own memory.
    auto vacate = [](Value& v) {
        if (v.m_type > Value::kReal)
            v.FreeMem();
    };
    // Stores into a slot known to hold a plain number (or nothing it owns).
    auto setReal = [](Value& v, double d) {
        v.m_type = Value::kReal;
        v.m_blobLen = 0;
        v.m_data.d = d;
    };
    auto setInt = [](Value& v, std::int64_t i) {
        v.m_type = Value::kInt;
        v.m_blobLen = 0;
        v.m_data.i = i;
    };
    auto setBool = [](Value& v, bool b) {
        v.m_type = Value::kBool;
        v.m_blobLen = 0;
        v.m_data.i = 0;
        v.m_data.b = b;
    };
    // The borrowed form of a value, as ShallowCopy takes it.
    auto borrow = [&](Value& slot, const Value& from) {
        vacate(slot);
        int code = static_cast<int>(from.m_type & Value::kTypeMask);
        if (code == Value::kText || code == Value::kBlob)
            code |= Value::kBorrowed;
        slot.m_type = static_cast<std::uintptr_t>(code);
        slot.m_blobLen = from.m_blobLen;
        slot.m_data = from.m_data;
    };

    auto compare = [&](auto test) {
        const Value& left = stack[top];
        const Value& right = stack[top - 1];
        const bool outcome = test(left, right);
        --top;
        stack[top].Reset(outcome);
    };
    // Numbers of the same kind compare as they are; an integer and a real compare as reals,
    // as Value's ordering does.
    auto numbers = [&](auto test) -> bool {
        Value& left = stack[top];
        Value& right = stack[top - 1];
        if (!IsPlainNumber(left.m_type) || !IsPlainNumber(right.m_type))
            return false;
        bool outcome;
        if (left.m_type == Value::kInt && right.m_type == Value::kInt)
            outcome = test(left.m_data.i, right.m_data.i);
        else
            outcome = test(
                left.m_type == Value::kInt ? static_cast<double>(left.m_data.i) : left.m_data.d,
                right.m_type == Value::kInt ? static_cast<double>(right.m_data.i) : right.m_data.d);
        --top;
        setBool(stack[top], outcome);
        return true;
    };

    const Value* rowValues = row ? row->ValPtr() : nullptr;
    const int rowColumns = row && row->Def() ? row->Def()->ColumnCount() : 0;

    for (int pc = 0; pc < m_length; ++pc) {
        const OpRec& op = m_program[pc];
        switch (op.op) {
        case kPushConst:
            ++top;
            borrow(stack[top], op.operand);
            break;
        case kPushName:
            ++top;
            if (row)
                stack[top].ShallowCopy((*row)[op.operand.AsString()]);
            else
                stack[top].Invalidate();
            break;
        case kPushColumn: {
            ++top;
            const int column = static_cast<int>(op.operand.m_data.i);
            if (column < rowColumns) {
                // A row bound to a table fetches a value on its first read.
                const Value& cell =
                    rowValues[column].IsValid() ? rowValues[column] : row->Get(column);
                borrow(stack[top], cell);
            } else {
                stack[top].Invalidate();
            }
            break;
        }
        case kAdd:
        case kSub:
        case kMul:
        case kDiv: {
            Value& left = stack[top];
            Value& right = stack[top - 1];
            const std::uintptr_t tl = left.m_type;
            const std::uintptr_t tr = right.m_type;
            if (tl == Value::kInt && tr == Value::kInt && op.op != kDiv) {
                // Two's complement wrap-around, as Value's integer arithmetic.
                const auto x = static_cast<std::uint64_t>(left.m_data.i);
                const auto y = static_cast<std::uint64_t>(right.m_data.i);
                const std::uint64_t r = op.op == kAdd ? x + y : op.op == kSub ? x - y : x * y;
                std::int64_t wrapped;
                std::memcpy(&wrapped, &r, sizeof(wrapped));
                setInt(right, wrapped);
            } else if (IsPlainNumber(tl) && IsPlainNumber(tr) &&
                       (tl == Value::kReal || tr == Value::kReal)) {
                const double x =
                    tl == Value::kInt ? static_cast<double>(left.m_data.i) : left.m_data.d;
                const double y =
                    tr == Value::kInt ? static_cast<double>(right.m_data.i) : right.m_data.d;
                setReal(right, op.op == kAdd   ? x + y
                               : op.op == kSub ? x - y
                               : op.op == kMul ? x * y
                                               : x / y);
            } else if (op.op == kAdd) {
                Value::Add(right, left, right);
            } else if (op.op == kSub) {
                Value::Sub(right, left, right);
            } else if (op.op == kMul) {
                Value::Mul(right, left, right);
            } else {
                Value::Div(right, left, right);
            }
            --top;
            break;
        }
        case kNeg:
            Value::Neg(stack[top]);
            break;
        case kAnd:
            compare([](const Value& l, const Value& r) { return l.AsBool() && r.AsBool(); });
            break;
        case kOr:
            compare([](const Value& l, const Value& r) { return l.AsBool() || r.AsBool(); });
            break;
        case kLess:
            if (!numbers([](auto l, auto r) { return l < r; }))
                compare([](const Value& l, const Value& r) { return l < r; });
            break;
        case kLessEqual:
            if (!numbers([](auto l, auto r) { return !(r < l); }))
                compare([](const Value& l, const Value& r) { return !(r < l); });
            break;
        case kGreater:
            if (!numbers([](auto l, auto r) { return r < l; }))
                compare([](const Value& l, const Value& r) { return r < l; });
            break;
        case kGreaterEqual:
            if (!numbers([](auto l, auto r) { return !(l < r); }))
                compare([](const Value& l, const Value& r) { return !(l < r); });
            break;
        case kEqual:
            if (!numbers([](auto l, auto r) { return !(l < r) && !(r < l); }))
                compare([](const Value& l, const Value& r) { return !(l < r) && !(r < l); });
            break;
        case kNotEqual:
            if (!numbers([](auto l, auto r) { return l < r || r < l; }))
                compare([](const Value& l, const Value& r) { return l < r || r < l; });
            break;
        case kNot:
            stack[top].Reset(!stack[top].AsBool());
            break;
        case kCall: {
            // Functions of one number: the argument is on top.
            const std::int64_t code = op.operand.m_data.i;
            const bool unary = code == kSqrt || code == kAbs || code == kFloor || code == kCeil ||
                               code == kToDouble;
            if (!unary || !IsPlainNumber(stack[top].m_type)) {
                EvalFunction(op, stack, top);
                break;
            }
            Value& v = stack[top];
            const double d = v.m_type == Value::kInt ? static_cast<double>(v.m_data.i) : v.m_data.d;
            setReal(v, code == kSqrt    ? std::sqrt(d)
                       : code == kAbs   ? std::fabs(d)
                       : code == kFloor ? std::floor(d)
                       : code == kCeil  ? std::ceil(d)
                                        : d);
            break;
        }
        case kLike:
            throw std::runtime_error("\"Like\" not implemented yet for fdo::ExprEval.");
        case kIsNull:
            stack[top].Reset(stack[top].Type() == Value::kNull);
            break;
        case kSpatial:
            SpatialOp(op, stack, top);
            break;
        default:
            break;
        }
        if (top >= clear.used)
            clear.used = top + 1;
    }

    if (top != 0) {
        if (result)
            result->Invalidate();
        return false;
    }
    if (result) {
        // A text or blob of the program's own is handed over rather than copied.
        const std::uintptr_t type = stack[0].m_type;
        if (type == Value::kText || type == Value::kBlob)
            result->MoveFrom(stack[0]);
        else
            result->CopyFrom(stack[0]);
        return true;
    }
    if (stack[0].m_type == Value::kBool)
        return stack[0].m_data.b;
    return stack[0].AsBool();
}

void ExprEval::EvalFunction(const OpRec& op, Value* stack, int& top) {
    const int code = static_cast<int>(op.operand.AsInt());
    Value& v = stack[top];
    auto setReal = [&](double d) { v.Reset(d); };
    // Leaves `n` read values as one: the result goes to the deepest slot.
    auto collapse = [&](int n) -> Value& {
        top -= n - 1;
        return stack[top];
    };
    switch (code) {
    case kToString:
        if ((v.Type() & 7) != Value::kText)
            v.Reset(v.AsString(), true);
        break;
    case kToDouble:
        if (v.Type() != Value::kReal)
            setReal(v.AsReal());
        break;
    case kToFloat:
        if (v.Type() != Value::kReal) {
            const double d = v.AsReal();
            float f;
            if (std::isfinite(d) && std::fabs(d) > FLT_MAX)
                f = d > 0 ? std::numeric_limits<float>::infinity()
                          : -std::numeric_limits<float>::infinity();
            else
                f = static_cast<float>(d);
            setReal(f);
        }
        break;
    case kToInt32:
        if (v.Type() != Value::kInt)
            v.Reset(static_cast<std::int64_t>(
                static_cast<std::int32_t>(static_cast<std::uint32_t>(v.AsInt()))));
        break;
    case kToInt64:
        if (v.Type() != Value::kInt)
            v.Reset(v.AsInt());
        break;
    case kToDateTime:
        break;
    case kSin:
        setReal(std::sin(v.AsReal()));
        break;
    case kCos:
        setReal(std::cos(v.AsReal()));
        break;
    case kTan:
        setReal(std::tan(v.AsReal()));
        break;
    case kAsin:
        setReal(std::asin(v.AsReal()));
        break;
    case kAcos:
        setReal(std::acos(v.AsReal()));
        break;
    case kAtan:
        setReal(std::atan(v.AsReal()));
        break;
    case kSqrt:
        setReal(std::sqrt(v.AsReal()));
        break;
    case kLn:
        setReal(std::log(v.AsReal()));
        break;
    case kExp:
        setReal(std::exp(v.AsReal()));
        break;
    case kLog:
        setReal(std::log10(v.AsReal()));
        break;
    case kFloor:
        setReal(std::floor(v.AsReal()));
        break;
    case kCeil:
        setReal(std::ceil(v.AsReal()));
        break;
    case kAbs:
        setReal(std::fabs(v.AsReal()));
        break;
    case kSign: {
        const double d = v.AsReal();
        v.Reset(static_cast<std::int64_t>(d > 0 ? 1 : (d < 0 ? -1 : 0)));
        break;
    }
    case kTrunc:
        v.Reset(v.AsInt());
        break;
    case kRound:
        setReal(std::floor(v.AsReal() + 0.5));
        break;
    case kPow: {
        const double x = stack[top].AsReal();
        const double y = stack[top - 1].AsReal();
        collapse(2).Reset(std::pow(x, y));
        break;
    }
    case kAtan2: {
        const double y = stack[top].AsReal();
        const double x = stack[top - 1].AsReal();
        collapse(2).Reset(std::atan2(y, x));
        break;
    }
    case kRemainder: {
        const double a = stack[top].AsReal();
        const double b = stack[top - 1].AsReal();
        collapse(2).Reset(a - std::floor(a / b) * b);
        break;
    }
    case kMod: {
        const std::int64_t a = stack[top].AsInt();
        const std::int64_t b = stack[top - 1].AsInt();
        Value& r = collapse(2);
        if (b == 0)
            r.Reset(); // no remainder of a division by zero
        else if (b == -1)
            r.Reset(static_cast<std::int64_t>(0));
        else
            r.Reset(static_cast<std::int64_t>(a % b));
        break;
    }
    case kTruncDigits:
    case kRoundDigits: {
        const double x = stack[top].AsReal();
        const double scale = std::pow(10.0, static_cast<double>(stack[top - 1].AsInt()));
        const double scaled = x * scale;
        const double whole = code == kTruncDigits ? std::trunc(scaled) : std::floor(scaled + 0.5);
        collapse(2).Reset(whole / scale);
        break;
    }
    case kIf: {
        const bool condition = stack[top].AsBool();
        Value& chosen = stack[top - 1];
        Value& result = collapse(3);
        if (condition)
            result.MoveFrom(chosen);
        break;
    }
    case kRandom:
        stack[++top].Reset(static_cast<double>(std::rand()) / static_cast<double>(RAND_MAX));
        break;
    case kCurrentDate: {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        char text[32];
        const size_t n = std::strftime(text, sizeof(text), "%Y-%m-%d", &utc);
        const std::wstring wide(text, text + n);
        stack[++top].Reset(wide.c_str(), true);
        break;
    }
    case kConcat: {
        // Measured first, then joined into the one buffer the result keeps.
        const int count = static_cast<int>(stack[top].AsInt());
        const wchar_t* parts[kStackSize];
        size_t lengths[kStackSize];
        size_t total = 0;
        for (int i = 1; i <= count; ++i) {
            parts[i - 1] = stack[top - i].AsString();
            lengths[i - 1] = parts[i - 1] ? std::wcslen(parts[i - 1]) : 0;
            total += lengths[i - 1];
        }
        auto* joined = new wchar_t[total + 1];
        wchar_t* end = joined;
        for (int i = 0; i < count; ++i) {
            if (lengths[i])
                std::wmemcpy(end, parts[i], lengths[i]);
            end += lengths[i];
        }
        *end = 0;
        Value& r = collapse(count + 1);
        r.FreeMem();
        r.m_type = Value::kText;
        r.m_blobLen = 0;
        r.m_data.s = joined;
        break;
    }
    case kLookup: {
        const int count = static_cast<int>(stack[top].AsInt());
        // x, default, then key and value pairs, first argument on top.
        Value* chosen = nullptr;
        if (count >= 2) {
            const Value& x = stack[top - 1];
            chosen = &stack[top - 2];
            for (int k = 3; k + 1 <= count; k += 2) {
                const Value& key = stack[top - k];
                if (!(x < key) && !(key < x)) {
                    chosen = &stack[top - k - 1];
                    break;
                }
            }
        }
        Value& result = collapse(count + 1);
        if (!chosen)
            result.Reset();
        else if (chosen != &result)
            result.MoveFrom(*chosen);
        break;
    }
    case kX:
    case kY:
    case kZ:
    case kM:
        xyzmFunc(code, stack, top);
        break;
    default:
        break;
    }
}

void ExprEval::xyzmFunc(int code, Value* stack, int& top) {
    Value& v = stack[top];
    std::vector<unsigned char> converted;
    const unsigned char* fgf = nullptr;
    int length = 0;
    const int type = v.Type();
    if ((type & 7) == Value::kBlob && v.BlobLen() >= 2) {
        const unsigned char* bytes = v.AsBlob();
        if (bytes[0] == 1 && bytes[1] != 0) {
            converted = detail::WkbPointToFgf(bytes, v.BlobLen());
            fgf = converted.data();
            length = static_cast<int>(converted.size());
        } else if (bytes[0] != 0 && bytes[1] == 0) {
            fgf = bytes;
            length = v.BlobLen();
        }
    } else if ((type & 7) == Value::kText) {
        converted = detail::WktPointToFgf(v.AsString());
        fgf = converted.data();
        length = static_cast<int>(converted.size());
    }

    double result = 0;
    std::int32_t geometryType = 0;
    std::int32_t dim = 0;
    if (fgf && length >= 24) {
        std::memcpy(&geometryType, fgf, 4);
        std::memcpy(&dim, fgf + 4, 4);
    }
    if (geometryType == 1) {
        const bool hasZ = dim & 1;
        const bool hasM = dim & 2;
        // A record shorter than its dimensionality says reads as 0.
        auto ordinate = [&](int index) {
            double d = 0;
            if (8 + (index + 1) * 8 <= length)
                std::memcpy(&d, fgf + 8 + index * 8, 8);
            return d;
        };
        switch (code) {
        case kX:
            result = ordinate(0);
            break;
        case kY:
            result = ordinate(1);
            break;
        case kZ:
            result = hasZ ? ordinate(2) : 0;
            break;
        case kM:
            result = hasM ? ordinate(hasZ ? 3 : 2) : 0;
            break;
        }
    }
    v.Reset(result);
}

void ExprEval::SpatialOp(const OpRec& op, Value* stack, int& top) {
    const Value& rowGeometry = stack[top];
    const Value& literal = stack[top - 1];
    const bool outcome = detail::EvaluateSpatial(rowGeometry.AsBlob(), rowGeometry.BlobLen(),
                                                 static_cast<int>(op.operand.AsInt()),
                                                 literal.AsBlob(), literal.BlobLen());
    --top;
    stack[top].Reset(outcome);
}

} // namespace fdo
