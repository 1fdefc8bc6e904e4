// The interpreter of compiled expressions: the program run over a row.

#include "featuredb/ExprEval.h"

#include "ExprEvalPrivate.h"
#include "ExprGeometry.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace fdo {

// The loop below runs once per instruction per row: numbers, the common case, are handled here
// without a call, and anything else goes through Value's general operations.
namespace {

// A value type word that holds a number and no cached text: nothing to free, nothing to convert.
inline bool IsPlainNumber(std::uintptr_t type) {
    // Compares the whole type word and not just its type bits: a number that carries cached text
    // has a larger word and must take the general path.
    return type == Value::kInt || type == Value::kReal;
}

} // namespace

// The interpreter's steps, each on the top slots of the stack. A nested class, so that it
// reaches into Value as the evaluator does.
struct ExprEval::Run {
    // A slot about to take a new value: only texts, blobs and cached texts own memory.
    static void Vacate(Value& v) {
        // Relies on the order of the type codes: those up to kReal own no memory, so one
        // comparison decides. A new owning type has to be numbered above kReal.
        if (v.m_type > Value::kReal)
            v.FreeMem();
    }
    // Stores into a slot known to hold a plain number (or nothing it owns).
    static void SetReal(Value& v, double d) {
        v.m_type = Value::kReal;
        v.m_blobLen = 0;
        v.m_data.d = d;
    }
    static void SetInt(Value& v, std::int64_t i) {
        v.m_type = Value::kInt;
        v.m_blobLen = 0;
        v.m_data.i = i;
    }
    static void SetBool(Value& v, bool b) {
        v.m_type = Value::kBool;
        v.m_blobLen = 0;
        // A bool fills only part of the union, so the whole is cleared first and no bits of an
        // earlier number stay behind.
        v.m_data.i = 0;
        v.m_data.b = b;
    }
    // The borrowed form of a value, as ShallowCopy takes it.
    static void Borrow(Value& slot, const Value& from) {
        Vacate(slot);
        // The mask drops what the word carries besides the type, so a number with cached text
        // arrives as a plain number and can take the fast paths.
        int code = static_cast<int>(from.m_type & Value::kTypeMask);
        // The flag marks the memory as belonging to the source. The slot will not free it, and the
        // source must stay unchanged for as long as the slot is in use.
        if (code == Value::kText || code == Value::kBlob)
            code |= Value::kBorrowed;
        slot.m_type = static_cast<std::uintptr_t>(code);
        slot.m_blobLen = from.m_blobLen;
        slot.m_data = from.m_data;
    }

    template <class Test> static void Compare(Value* stack, int& top, Test test) {
        const Value& left = stack[top];
        const Value& right = stack[top - 1];
        // Tested before the pop, because the result is then written over the right operand.
        const bool outcome = test(left, right);
        --top;
        stack[top].Reset(outcome);
    }
    // Numbers of the same kind compare as they are; an integer and a real compare as reals,
    // as Value's ordering does.
    template <class Test> static bool Numbers(Value* stack, int& top, Test test) {
        Value& left = stack[top];
        Value& right = stack[top - 1];
        // Returns with the stack untouched, so that the caller can still run the general
        // comparison on the same two slots.
        if (!IsPlainNumber(left.m_type) || !IsPlainNumber(right.m_type))
            return false;
        bool outcome;
        // Two integers are compared exactly. In a mixed pair the integer is converted first and
        // may round: 9007199254740993 becomes 9007199254740992.0 and so equals that real, although
        // as integers the two differ.
        if (left.m_type == Value::kInt && right.m_type == Value::kInt)
            outcome = test(left.m_data.i, right.m_data.i);
        else
            outcome = test(
                left.m_type == Value::kInt ? static_cast<double>(left.m_data.i) : left.m_data.d,
                right.m_type == Value::kInt ? static_cast<double>(right.m_data.i) : right.m_data.d);
        --top;
        // The right operand's slot is known to be a plain number here, so it can be overwritten
        // without freeing anything.
        SetBool(stack[top], outcome);
        return true;
    }

    static void PushColumn(const OpRec& op, const Row* row, const Value* rowValues, int rowColumns,
                           Value* stack, int& top) {
        ++top;
        const int column = static_cast<int>(op.operand.m_data.i);
        // With no row, or a row without a table, `rowColumns` is 0 and every column read gives an
        // invalid value instead of touching `rowValues`, which may be null.
        if (column < rowColumns) {
            // A row bound to a table fetches a value on its first read.
            const Value& cell = rowValues[column].IsValid() ? rowValues[column] : row->Get(column);
            // The slot points into the row's own cell, so the row must not change until the result
            // has been taken.
            Borrow(stack[top], cell);
        } else {
            stack[top].Invalidate();
        }
    }

    static void Arithmetic(int code, Value* stack, int& top) {
        // The left operand is on top because the compiler emits it last. The result replaces the
        // right operand, whose slot becomes the new top.
        Value& left = stack[top];
        Value& right = stack[top - 1];
        const std::uintptr_t tl = left.m_type;
        const std::uintptr_t tr = right.m_type;
        // Division of two integers is kept out of this branch, and the next one wants at least one
        // real, so it ends in Value::Div.
        if (tl == Value::kInt && tr == Value::kInt && code != kDiv) {
            // Two's complement wrap-around, as Value's integer arithmetic.
            const auto x = static_cast<std::uint64_t>(left.m_data.i);
            // Computed unsigned because signed overflow is undefined in C++: the largest 64-bit
            // integer plus 1 wraps to the smallest. memcpy then carries the bits back to a signed
            // value.
            const auto y = static_cast<std::uint64_t>(right.m_data.i);
            const std::uint64_t r = code == kAdd ? x + y : code == kSub ? x - y : x * y;
            std::int64_t wrapped;
            std::memcpy(&wrapped, &r, sizeof(wrapped));
            SetInt(right, wrapped);
        } else if (IsPlainNumber(tl) && IsPlainNumber(tr) &&
                   (tl == Value::kReal || tr == Value::kReal)) {
            const double x = tl == Value::kInt ? static_cast<double>(left.m_data.i) : left.m_data.d;
            const double y =
                tr == Value::kInt ? static_cast<double>(right.m_data.i) : right.m_data.d;
            // Whichever operand was an integer has been widened, so 1 + 0.5 gives 1.5. Both slots
            // hold plain numbers and nothing has to be freed.
            SetReal(right, code == kAdd   ? x + y
                           : code == kSub ? x - y
                           : code == kMul ? x * y
                                          : x / y);
        } else if (code == kAdd) {
            // Taken by operands that are not plain numbers. The destination is also the right
            // operand, so Value's operations have to cope with that overlap.
            Value::Add(right, left, right);
        } else if (code == kSub) {
            Value::Sub(right, left, right);
        } else if (code == kMul) {
            Value::Mul(right, left, right);
        } else {
            Value::Div(right, left, right);
        }
        --top;
    }

    // A comparison: of two numbers as they are, else through Value's ordering. Each comparison
    // instruction instantiates it with its test, so the loop keeps it inline.
    template <class Test> static void Relate(Value* stack, int& top, Test test) {
        // Numbers either finishes the comparison and pops, or changes nothing. The test therefore
        // has to work on integers, reals and Values alike, which is why the callers pass generic
        // lambdas.
        if (!Numbers(stack, top, test))
            Compare(stack, top, test);
    }

    // Functions of one number with a number on top, evaluated in place; false for any other
    // call, which EvalFunction takes.
    static bool CallOnNumber(const OpRec& op, Value& v) {
        const std::int64_t code = op.operand.m_data.i;
        // A function added to this list also needs its branch in the selection below; otherwise it
        // falls to the last one, which returns the number unchanged.
        const bool unary =
            code == kSqrt || code == kAbs || code == kFloor || code == kCeil || code == kToDouble;
        if (!unary || !IsPlainNumber(v.m_type))
            return false;
        // The result is a real even for an integer argument: abs(-3) gives 3.0.
        const double d = v.m_type == Value::kInt ? static_cast<double>(v.m_data.i) : v.m_data.d;
        SetReal(v, code == kSqrt    ? std::sqrt(d)
                   : code == kAbs   ? std::fabs(d)
                   : code == kFloor ? std::floor(d)
                   : code == kCeil  ? std::ceil(d)
                                    : d);
        return true;
    }

    // What the program left: copied to `result`, or the value as a bool without one.
    static bool Outcome(Value* stack, int top, Value* result) {
        // Anything but exactly one value left is no result. An empty program ends with `top` at -1
        // and comes here.
        if (top != 0) {
            if (result)
                result->Invalidate();
            return false;
        }
        if (result) {
            // A text or blob of the program's own is handed over rather than copied.
            const std::uintptr_t type = stack[0].m_type;
            // The exact type word, without the borrowed flag, means that the slot owns its memory.
            // Borrowed data belongs to the row or the program and must not be moved out, so it
            // goes through CopyFrom.
            if (type == Value::kText || type == Value::kBlob)
                result->MoveFrom(stack[0]);
            else
                result->CopyFrom(stack[0]);
            // With `result` given, true says that there is a value, not that the value is true.
            return true;
        }
        if (stack[0].m_type == Value::kBool)
            return stack[0].m_data.b;
        return stack[0].AsBool();
    }

    // The functions below are those of EvalFunction, by kind; each returns whether it knew
    // the code.

    // Conversions and the functions of one number.
    static bool OfOneValue(int code, Value& v) {
        // The result replaces the argument in its own slot, so `top` does not change for any
        // function here.
        auto setReal = [&](double d) { v.Reset(d); };
        switch (code) {
        case kToString:
            // The low three bits ignore flags such as the borrowed one, so a text that belongs to
            // the row is left in place instead of being copied.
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
                // Converting a finite double outside the range of float is undefined in C++, so it
                // is turned into an infinity by hand: 1e39 becomes infinity. Infinities and NaN
                // convert normally.
                if (std::isfinite(d) && std::fabs(d) > FLT_MAX)
                    f = d > 0 ? std::numeric_limits<float>::infinity()
                              : -std::numeric_limits<float>::infinity();
                else
                    f = static_cast<float>(d);
                setReal(f);
            }
            break;
        case kToInt32:
            // Keeps the low 32 bits of the integer form, so 4294967297 comes out as 1. A value
            // that is already an integer is not narrowed.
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
        // CallOnNumber has already served plain numbers for this function, floor, ceil and abs.
        // These cases run for other arguments, such as texts, and must give the same results.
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
            // Base 10, unlike ln above: log(100) is 2.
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
            // An integer result; NaN is neither above nor below zero and gives 0.
            v.Reset(static_cast<std::int64_t>(d > 0 ? 1 : (d < 0 ? -1 : 0)));
            break;
        }
        case kTrunc:
            v.Reset(v.AsInt());
            break;
        case kRound:
            // Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2. The result is a
            // real, while trunc above gives an integer.
            setReal(std::floor(v.AsReal() + 0.5));
            break;
        default:
            return false;
        }
        return true;
    }

    // Leaves `n` read values as one: the result goes to the deepest slot.
    static Value& Collapse(Value* stack, int& top, int n) {
        // Moves the index and nothing else. With three values and `top` at 5 the result slot is 3,
        // and slots 4 and 5 keep their contents until the next push, which lets callers still move
        // a value out of them.
        top -= n - 1;
        return stack[top];
    }

    // The functions of two numbers: the first argument on top.
    static bool OfTwoNumbers(int code, Value* stack, int& top) {
        switch (code) {
        case kPow: {
            // Both arguments are read before Collapse, because the result is written over the
            // second one. The other cases follow the same order.
            const double x = stack[top].AsReal();
            const double y = stack[top - 1].AsReal();
            Collapse(stack, top, 2).Reset(std::pow(x, y));
            break;
        }
        case kAtan2: {
            const double y = stack[top].AsReal();
            const double x = stack[top - 1].AsReal();
            Collapse(stack, top, 2).Reset(std::atan2(y, x));
            break;
        }
        case kRemainder: {
            const double a = stack[top].AsReal();
            const double b = stack[top - 1].AsReal();
            // The result takes the sign of the divisor: remainder(-7, 3) is -7 + 3 * 3 = 2,
            // whereas mod(-7, 3) below is -1.
            Collapse(stack, top, 2).Reset(a - std::floor(a / b) * b);
            break;
        }
        case kMod: {
            const std::int64_t a = stack[top].AsInt();
            const std::int64_t b = stack[top - 1].AsInt();
            Value& r = Collapse(stack, top, 2);
            // Both special divisors have to be caught before the % operator. Division by zero is
            // undefined, and so is the smallest 64-bit integer % -1, because its quotient does not
            // fit; the remainder by -1 is 0 for any number.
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
            // For round(3.14159, 2) the scale is 100, 314.159 + 0.5 is floored to 314, and the
            // result is 3.14. A negative digit count works to the left of the point: round(1234,
            // -2) scales to 12.34 and gives 1200.
            const double scale = std::pow(10.0, static_cast<double>(stack[top - 1].AsInt()));
            const double scaled = x * scale;
            // The two differ below zero: -12.9 truncates to -12 but rounds to -13.
            const double whole =
                code == kTruncDigits ? std::trunc(scaled) : std::floor(scaled + 0.5);
            Collapse(stack, top, 2).Reset(whole / scale);
            break;
        }
        default:
            return false;
        }
        return true;
    }

    static void PushCurrentDate(Value* stack, int& top) {
        // The clock is read at each evaluation, so rows handled on either side of midnight UTC can
        // get different dates.
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        char text[32];
        const size_t n = std::strftime(text, sizeof(text), "%Y-%m-%d", &utc);
        // The text holds just digits and hyphens, so widening it character by character is enough.
        // It has the year-month-day form that DateTimeToText gives a date literal.
        const std::wstring wide(text, text + n);
        stack[++top].Reset(wide.c_str(), true);
    }

    // The count of parts on top, the parts below it.
    static void Concat(Value* stack, int& top) {
        // Measured first, then joined into the one buffer the result keeps.
        const int count = static_cast<int>(stack[top].AsInt());
        // Large enough because the compiler refuses programs deeper than kStackSize, and the parts
        // and their count all lie on the stack.
        const wchar_t* parts[kStackSize];
        size_t lengths[kStackSize];
        size_t total = 0;
        // The first argument lies just below the count, so walking down the stack visits the parts
        // in their written order.
        for (int i = 1; i <= count; ++i) {
            parts[i - 1] = stack[top - i].AsString();
            // A part without text counts as empty: lengths 2, 0 and 1 give a total of 3.
            lengths[i - 1] = parts[i - 1] ? std::wcslen(parts[i - 1]) : 0;
            total += lengths[i - 1];
        }
        auto* joined = new wchar_t[total + 1];
        wchar_t* end = joined;
        for (int i = 0; i < count; ++i) {
            // wmemcpy must not be given a null pointer, not even for a length of zero.
            if (lengths[i])
                std::wmemcpy(end, parts[i], lengths[i]);
            end += lengths[i];
        }
        *end = 0;
        // The result slot is that of the last part, or of the count when there are no parts, so it
        // is released only after the texts have been copied out of it.
        Value& r = Collapse(stack, top, count + 1);
        r.FreeMem();
        r.m_type = Value::kText;
        r.m_blobLen = 0;
        // The value takes over the buffer, so it is not deleted here.
        r.m_data.s = joined;
    }

    static void Lookup(Value* stack, int& top) {
        const int count = static_cast<int>(stack[top].AsInt());
        // x, default, then key and value pairs, first argument on top.
        Value* chosen = nullptr;
        // With fewer than two arguments there is no default to fall back on, and the result is an
        // empty value.
        if (count >= 2) {
            const Value& x = stack[top - 1];
            chosen = &stack[top - 2];
            // `k` is the key's distance from the top and k + 1 that of its value, so a last key
            // without a value is ignored. In lookup(2, 'none', 1, 'one', 2, 'two') the count is 6;
            // k = 3 finds key 1, and k = 5 finds key 2 and takes the value at distance 6.
            for (int k = 3; k + 1 <= count; k += 2) {
                const Value& key = stack[top - k];
                // Equal means that neither is less, the same rule as kEqual. The first matching
                // pair wins.
                if (!(x < key) && !(key < x)) {
                    chosen = &stack[top - k - 1];
                    break;
                }
            }
        }
        // `chosen` still points at a live slot after the pop. It may be the result slot itself, as
        // when the last pair matches, and then nothing has to be moved.
        Value& result = Collapse(stack, top, count + 1);
        if (!chosen)
            result.Reset();
        else if (chosen != &result)
            result.MoveFrom(*chosen);
    }
};

// Runs the program over one row, which may be null. Stack bounds are not checked here, since the
// compiler has already checked the depth. With `result` the value is stored there; without it the
// value is returned as a bool, as a filter needs.
bool ExprEval::Eval(const Row* row, Value* result) {
    Value* stack = m_stack.get();
    int top = -1;
    // Whatever happens, the slots used give back what they own.
    struct Clear {
        Value* stack;
        // The highest number of slots in use at any time, not the current depth: operands that
        // were popped stay in their slots and may still own memory.
        int used = 0;
        // Runs on an exception too, such as the one from kLike. Borrowed texts are reset as well,
        // so no slot keeps a pointer into this row after the call. Plain numbers are skipped, as
        // they own nothing.
        ~Clear() {
            for (int i = 0; i < used; ++i)
                if (stack[i].m_type > Value::kReal)
                    stack[i].Reset();
        }
    } clear{stack};

    const Value* rowValues = row ? row->ValPtr() : nullptr;
    const int rowColumns = row && row->Def() ? row->Def()->ColumnCount() : 0;

    for (int pc = 0; pc < m_length; ++pc) {
        const OpRec& op = m_program[pc];
        switch (op.op) {
        case kPushConst:
            ++top;
            // Borrowed from the program, so a text constant is not copied for each row.
            Run::Borrow(stack[top], op.operand);
            break;
        case kPushName:
            ++top;
            // Without a table at compile time the column is found by name again on every row.
            if (row)
                stack[top].ShallowCopy((*row)[op.operand.AsString()]);
            else
                stack[top].Invalidate();
            break;
        case kPushColumn:
            Run::PushColumn(op, row, rowValues, rowColumns, stack, top);
            break;
        case kAdd:
        case kSub:
        case kMul:
        case kDiv:
            Run::Arithmetic(op.op, stack, top);
            break;
        case kNeg:
            Value::Neg(stack[top]);
            break;
        case kAnd:
            // Goes to Compare directly because the test needs Value's AsBool. Both operands have
            // been evaluated by now, so the && saves no more than a conversion.
            Run::Compare(stack, top,
                         [](const Value& l, const Value& r) { return l.AsBool() && r.AsBool(); });
            break;
        case kOr:
            Run::Compare(stack, top,
                         [](const Value& l, const Value& r) { return l.AsBool() || r.AsBool(); });
            break;
        case kLess:
            // The six comparisons are built from < alone, the one operator their tests ask of a
            // Value. Because of this a NaN, which is never less than anything, passes as equal,
            // and as less or equal, to any number; writing <= or == instead would change that.
            Run::Relate(stack, top, [](const auto& l, const auto& r) { return l < r; });
            break;
        case kLessEqual:
            Run::Relate(stack, top, [](const auto& l, const auto& r) { return !(r < l); });
            break;
        case kGreater:
            Run::Relate(stack, top, [](const auto& l, const auto& r) { return r < l; });
            break;
        case kGreaterEqual:
            Run::Relate(stack, top, [](const auto& l, const auto& r) { return !(l < r); });
            break;
        case kEqual:
            Run::Relate(stack, top,
                        [](const auto& l, const auto& r) { return !(l < r) && !(r < l); });
            break;
        case kNotEqual:
            Run::Relate(stack, top, [](const auto& l, const auto& r) { return l < r || r < l; });
            break;
        case kNot:
            stack[top].Reset(!stack[top].AsBool());
            break;
        case kCall:
            // Functions of one number: the argument is on top.
            if (!Run::CallOnNumber(op, stack[top]))
                EvalFunction(op, stack, top);
            break;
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
        // Checking once after each instruction is enough, since no instruction leaves more than
        // one additional slot in use.
        if (top >= clear.used)
            clear.used = top + 1;
    }
    // The result is taken before `clear` is destroyed, while the slots and what they borrow are
    // still intact.
    return Run::Outcome(stack, top, result);
}

void ExprEval::EvalFunction(const OpRec& op, Value* stack, int& top) {
    const int code = static_cast<int>(op.operand.AsInt());
    // Each group reports whether it knew the code and leaves the stack alone if it did not, so
    // they can be tried in turn.
    if (Run::OfOneValue(code, stack[top]) || Run::OfTwoNumbers(code, stack, top))
        return;
    switch (code) {
    case kIf: {
        const bool condition = stack[top].AsBool();
        Value& chosen = stack[top - 1];
        // The arguments lie with the condition on top, then the value for true, then the value for
        // false. The last one already sits in the result slot, so a false condition needs no move.
        Value& result = Run::Collapse(stack, top, 3);
        if (condition)
            result.MoveFrom(chosen);
        break;
    }
    case kRandom:
        // A real from 0 to 1, both ends included. std::rand has one sequence for the whole
        // process, so other callers affect it.
        stack[++top].Reset(static_cast<double>(std::rand()) / static_cast<double>(RAND_MAX));
        break;
    case kCurrentDate:
        Run::PushCurrentDate(stack, top);
        break;
    case kConcat:
        Run::Concat(stack, top);
        break;
    case kLookup:
        Run::Lookup(stack, top);
        break;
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

// Reads one ordinate of a point given as an FGF blob, a WKB blob or WKT text. WKB and WKT are
// first converted, so there is one layout to read. Whatever is not recognised as a point gives 0,
// not null.
void ExprEval::xyzmFunc(int code, Value* stack, int& top) {
    Value& v = stack[top];
    // Owns the converted bytes that `fgf` may point into, so it has to live until the ordinate is
    // read.
    std::vector<unsigned char> converted;
    const unsigned char* fgf = nullptr;
    int length = 0;
    const int type = v.Type();
    if ((type & 7) == Value::kBlob && v.BlobLen() >= 2) {
        const unsigned char* bytes = v.AsBlob();
        // The second byte tells the formats apart. A little-endian WKB point begins 01 01, its
        // byte order and then its type, while an FGF point begins 01 00, the low bytes of a 4-byte
        // type. A blob that starts with 0 fits neither test.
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
    // The type and dimensionality take 4 bytes each, and x and y take 16 more. Anything shorter
    // leaves the type at 0 and so gives 0.
    if (fgf && length >= 24) {
        // Copied with memcpy because the bytes of a blob need not be aligned for an integer.
        std::memcpy(&geometryType, fgf, 4);
        std::memcpy(&dim, fgf + 4, 4);
    }
    if (geometryType == 1) {
        const bool hasZ = dim & 1;
        const bool hasM = dim & 2;
        // A record shorter than its dimensionality says reads as 0.
        auto ordinate = [&](int index) {
            double d = 0;
            // Ordinates start at byte 8, so index 2 occupies bytes 24 to 31 and needs a length of
            // 32.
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
            // M comes after Z when there is one, so its index is 3 with Z and 2 without.
            result = hasM ? ordinate(hasZ ? 3 : 2) : 0;
            break;
        }
    }
    // Written last, because `fgf` may point into this very value.
    v.Reset(result);
}

void ExprEval::SpatialOp(const OpRec& op, Value* stack, int& top) {
    const Value& rowGeometry = stack[top];
    const Value& literal = stack[top - 1];
    // Evaluated before the slot is reset, since the outcome overwrites the literal's value. The
    // row's geometry comes first and the literal second.
    const bool outcome = detail::EvaluateSpatial(rowGeometry.AsBlob(), rowGeometry.BlobLen(),
                                                 static_cast<int>(op.operand.AsInt()),
                                                 literal.AsBlob(), literal.BlobLen());
    --top;
    stack[top].Reset(outcome);
}

} // namespace fdo
