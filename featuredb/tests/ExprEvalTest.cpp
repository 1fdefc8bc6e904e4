#include "featuredb/ExprEval.h"

#include "ExprTree.h"
#include "Fdo/FdoByteArray.h"
#include "FgfWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace expr_eval_test {

using fdo::ColumnDef;
using fdo::ExprEval;
using fdo::Value;
using namespace tree;

namespace {

// Evaluates an expression without a table definition on no row.
Value Eval(const Expr& e) {
    ExprEval eval(static_cast<FdoExpression*>(e), nullptr, nullptr);
    Value result;
    EXPECT_TRUE(eval.Eval(nullptr, &result));
    return result;
}

std::string CompileMessage(const Expr& e, const fdo::TableDef* def = nullptr) {
    try {
        ExprEval eval(static_cast<FdoExpression*>(e), def, nullptr);
    } catch (const std::exception& ex) {
        return ex.what();
    }
    return "";
}

std::string CompileMessage(const Filter& f, const fdo::TableDef* def = nullptr) {
    try {
        ExprEval eval(static_cast<FdoFilter*>(f), def, nullptr);
    } catch (const std::exception& ex) {
        return ex.what();
    }
    return "";
}

fdo::TableDef MakeDef() {
    std::vector<ColumnDef> columns(4);
    columns[0].Initialize(L"FID", ColumnDef::Int64, 0, Value(), nullptr);
    columns[1].Initialize(L"NAME", ColumnDef::String, 0, Value(), nullptr);
    columns[2].Initialize(L"VAL", ColumnDef::Double, 0, Value(), nullptr);
    columns[3].Initialize(L"GEOM", ColumnDef::Geometry, ColumnDef::Point, Value(), nullptr);
    fdo::TableDef def;
    def.Initialize(L"Default", L"Roads", columns.data(), 4, 0, 3, 0);
    return def;
}

struct Case {
    const char* name;
    Expr expr;
    int type;
    double real; // compared as AsReal
};

} // namespace

TEST(ExprEvalTest, FunctionTable) {
    const double pi = std::acos(-1.0);
    const std::vector<Case> cases = {
        {"pow", Fn(L"pow", {Int(2), Int(10)}), Value::kReal, 1024},
        {"POWER", Fn(L"POWER", {Dbl(2), Int(3)}), Value::kReal, 8},
        {"atan2", Fn(L"atan2", {Int(1), Int(0)}), Value::kReal, pi / 2},
        {"trunc 2.7", Fn(L"trunc", {Dbl(2.7)}), Value::kInt, 2},
        {"trunc -2.7", Fn(L"trunc", {Dbl(-2.7)}), Value::kInt, -2},
        {"trunc digits", Fn(L"trunc", {Dbl(1234.5678), Int(2)}), Value::kReal, 1234.56},
        {"trunc negative digits", Fn(L"trunc", {Int(1234), Int(-2)}), Value::kReal, 1200},
        {"round 2.5", Fn(L"round", {Dbl(2.5)}), Value::kReal, 3},
        {"round -2.5", Fn(L"round", {Dbl(-2.5)}), Value::kReal, -2},
        {"round digits", Fn(L"Round", {Dbl(2.345), Int(1)}), Value::kReal, 2.3},
        {"remainder", Fn(L"remainder", {Int(-7), Int(3)}), Value::kReal, 2},
        {"mod", Fn(L"mod", {Int(-7), Int(3)}), Value::kInt, -1},
        {"mod by zero", Fn(L"mod", {Int(7), Int(0)}), Value::kNull, 0},
        {"mod of min by -1", Fn(L"mod", {Int(INT64_MIN), Int(-1)}), Value::kInt, 0},
        {"sqrt", Fn(L"SQRT", {Int(16)}), Value::kReal, 4},
        {"ln", Fn(L"ln", {Dbl(1)}), Value::kReal, 0},
        {"exp", Fn(L"exp", {Int(0)}), Value::kReal, 1},
        {"log", Fn(L"log", {Int(1000)}), Value::kReal, 3},
        {"sin", Fn(L"sin", {Int(0)}), Value::kReal, 0},
        {"cos", Fn(L"cos", {Int(0)}), Value::kReal, 1},
        {"tan", Fn(L"tan", {Int(0)}), Value::kReal, 0},
        {"asin", Fn(L"asin", {Int(1)}), Value::kReal, pi / 2},
        {"acos", Fn(L"acos", {Int(1)}), Value::kReal, 0},
        {"atan", Fn(L"atan", {Int(1)}), Value::kReal, pi / 4},
        {"floor", Fn(L"floor", {Dbl(-1.5)}), Value::kReal, -2},
        {"ceil", Fn(L"ceil", {Dbl(1.2)}), Value::kReal, 2},
        {"abs of integer is double", Fn(L"abs", {Int(-3)}), Value::kReal, 3},
        {"sign", Fn(L"sign", {Dbl(-0.5)}), Value::kInt, -1},
        {"sign of NaN", Fn(L"sign", {Fn(L"sqrt", {Int(-1)})}), Value::kInt, 0},
        {"todouble", Fn(L"todouble", {Str(L"2.5x")}), Value::kReal, 2.5},
        {"tofloat", Fn(L"tofloat", {Dbl(0.1)}), Value::kReal, 0.1},
        {"tofloat narrows", Fn(L"tofloat", {Str(L"0.1")}), Value::kReal, static_cast<double>(0.1f)},
        {"toint32 keeps int64", Fn(L"toint32", {Int(4294967297LL)}), Value::kInt, 4294967297.0},
        {"toint32 of text cuts", Fn(L"toint32", {Str(L"4294967297")}), Value::kInt, 1},
        {"toint64", Fn(L"toint64", {Dbl(-2.9)}), Value::kInt, -2},
        {"todatetime unchanged", Fn(L"todatetime", {Int(5)}), Value::kInt, 5},
        {"if true", Fn(L"if", {Bool(true), Int(1), Int(2)}), Value::kInt, 1},
        {"if double is false", Fn(L"if", {Dbl(1), Int(1), Int(2)}), Value::kInt, 2},
        {"if text TRUE", Fn(L"if", {Str(L"TRUE"), Int(1), Int(2)}), Value::kInt, 1},
        {"if text yes", Fn(L"if", {Str(L"yes"), Int(1), Int(2)}), Value::kInt, 2},
        {"lookup default", Fn(L"lookup", {Int(5), Int(9)}), Value::kInt, 9},
        {"lookup odd pairs", Fn(L"lookup", {Int(5), Int(9), Int(5)}), Value::kInt, 9},
        {"lookup of x alone", Fn(L"lookup", {Int(5)}), Value::kNull, 0},
        {"division", Bin(Int(7), FdoBinaryOperations_Divide, Int(2)), Value::kInt, 3},
        {"division by zero", Bin(Int(7), FdoBinaryOperations_Divide, Int(0)), Value::kNull, 0},
        {"min / -1", Bin(Int(INT64_MIN), FdoBinaryOperations_Divide, Int(-1)), Value::kNull, 0},
        {"subtract order", Bin(Int(10), FdoBinaryOperations_Subtract, Int(4)), Value::kInt, 6},
        {"negate", Neg(Dbl(2.5)), Value::kReal, -2.5},
        {"int32 literal", I32(7), Value::kInt, 7},
        {"null literal", Null(), Value::kNull, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value v = Eval(c.expr);
        EXPECT_EQ(v.Type(), c.type);
        EXPECT_NEAR(v.AsReal(), c.real, 1e-12);
    }
}

TEST(ExprEvalTest, TextFunctions) {
    EXPECT_EQ(std::wstring(Eval(Fn(L"concat", {Str(L"a"), Int(1), Dbl(2.5)})).AsString()),
              L"a12.5");
    EXPECT_EQ(std::wstring(Eval(Fn(L"concat", {Str(L"a"), Null(), Str(L"b")})).AsString()), L"ab");
    const Value two =
        Eval(Fn(L"lookup", {Int(2), Str(L"none"), Int(1), Str(L"one"), Int(2), Str(L"two")}));
    EXPECT_EQ(two.Type(), Value::kText); // owned: outlives the program
    EXPECT_EQ(std::wstring(two.AsString()), L"two");
    EXPECT_EQ(std::wstring(Eval(Fn(L"tostring", {Dbl(0.5)})).AsString()), L"0.5");
    EXPECT_TRUE(Eval(Fn(L"tostring", {Null()})).IsNull());
    const Value today = Eval(Fn(L"currentdate", {}));
    ASSERT_NE(today.AsString(), nullptr);
    EXPECT_EQ(std::wstring(today.AsString()).size(), 10u);
    const double r = Eval(Fn(L"Random", {})).AsReal();
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 1);
    FdoDateTime dt(static_cast<FdoInt16>(2011), 2, 3);
    EXPECT_EQ(std::wstring(Eval(Date(dt)).AsString()), L"2011-02-03");
    EXPECT_TRUE(Eval(Date(FdoDateTime())).IsNull());
}

TEST(ExprEvalTest, AllNamesAreKnownInAnyCase) {
    const wchar_t* names[] = {
        L"tostring", L"todouble", L"tofloat", L"toint32",   L"toint64", L"todatetime",
        L"sin",      L"cos",      L"tan",     L"asin",      L"acos",    L"atan",
        L"sqrt",     L"ln",       L"exp",     L"pow",       L"power",   L"atan2",
        L"floor",    L"ceil",     L"abs",     L"sign",      L"random",  L"CurrentDate",
        L"concat",   L"trunc",    L"round",   L"remainder", L"log",     L"mod",
        L"if",       L"lookup",   L"x",       L"y",         L"z",       L"m"};
    EXPECT_EQ(sizeof(names) / sizeof(names[0]), 36u);
    for (const wchar_t* name : names) {
        std::wstring upper(name);
        for (auto& c : upper)
            c = static_cast<wchar_t>(std::towupper(c));
        // Three arguments satisfy every arity; surplus values only make Eval false.
        EXPECT_EQ(CompileMessage(Fn(upper.c_str(), {Int(1), Int(2), Int(3)})), "")
            << std::string(upper.begin(), upper.end());
    }
    EXPECT_EQ(CompileMessage(Fn(L"nosuch", {Int(1)})), "Unknown function.");
    EXPECT_EQ(CompileMessage(Fn(L"sinx", {Int(1)})), "Unknown function.");
}

TEST(ExprEvalTest, SurplusArgumentsMakeEvalFalse) {
    ExprEval eval(static_cast<FdoExpression*>(Fn(L"sin", {Int(1), Int(2)})), nullptr, nullptr);
    Value result(5);
    EXPECT_FALSE(eval.Eval(nullptr, &result));
    EXPECT_FALSE(result.IsValid());
    EXPECT_FALSE(eval.Eval(nullptr, nullptr));
}

TEST(ExprEvalTest, MissingOperandsAreRefusedAtCompile) {
    // Too few arguments for what the function reads.
    EXPECT_NE(CompileMessage(Fn(L"pow", {Int(2)})), "");
    EXPECT_NE(CompileMessage(Fn(L"if", {Bool(true), Int(1)})), "");
    EXPECT_NE(CompileMessage(Fn(L"sin", {})), "");
    // Nodes that emit nothing leave their operator without operands.
    EXPECT_NE(CompileMessage(Bin(Param(L"p"), FdoBinaryOperations_Add, Int(1))), "");
    EXPECT_NE(CompileMessage(Neg(Param(L"p"))), "");
    // Enough operands compile.
    EXPECT_EQ(CompileMessage(Fn(L"pow", {Int(2), Int(3)})), "");
}

TEST(ExprEvalTest, StackDepthIsLimitedAtCompile) {
    // The right operand is emitted first: a chain nested on the right needs
    // two slots at most, one nested on the left one slot per level.
    auto rightChain = [](int levels) {
        Expr e = Int(1);
        for (int i = 0; i < levels; ++i)
            e = Bin(Int(1), FdoBinaryOperations_Add, e);
        return e;
    };
    auto leftChain = [](int levels) {
        Expr e = Int(1);
        for (int i = 0; i < levels; ++i)
            e = Bin(e, FdoBinaryOperations_Add, Int(1));
        return e;
    };
    EXPECT_EQ(Eval(rightChain(100)).AsInt(), 101);
    EXPECT_EQ(CompileMessage(leftChain(15)), "");
    EXPECT_EQ(Eval(leftChain(15)).AsInt(), 16);
    EXPECT_EQ(CompileMessage(leftChain(16)), "Expression too deep for fdo::ExprEval.");
    EXPECT_EQ(CompileMessage(leftChain(1000)), "Expression too deep for fdo::ExprEval.");
    // concat of sixteen arguments needs seventeen slots with its count.
    EXPECT_EQ(CompileMessage(
                  Fn(L"concat", {Int(1), Int(2), Int(3), Int(4), Int(5), Int(6), Int(7), Int(8),
                                 Int(9), Int(10), Int(11), Int(12), Int(13), Int(14), Int(15)})),
              "");
    EXPECT_NE(CompileMessage(Fn(L"concat", {Int(1), Int(2), Int(3), Int(4), Int(5), Int(6), Int(7),
                                            Int(8), Int(9), Int(10), Int(11), Int(12), Int(13),
                                            Int(14), Int(15), Int(16)})),
              "");
}

TEST(ExprEvalTest, ConditionsAndNull) {
    fdo::TableDef def = MakeDef();
    fdo::Row row(&def);
    row[0].Reset(1);
    row[1].Reset(L"Main", true);
    row[2].Reset();
    row[3].Invalidate(); // not loaded: undefined is not null

    auto run = [&](const Filter& f) {
        ExprEval eval(static_cast<FdoFilter*>(f), &def, nullptr);
        return eval.Eval(&row, nullptr);
    };
    EXPECT_TRUE(run(IsNull(L"VAL")));
    EXPECT_FALSE(run(IsNull(L"NAME")));
    EXPECT_FALSE(run(IsNull(L"GEOM")));
    EXPECT_TRUE(run(Cmp(Id(L"NAME"), FdoComparisonOperations_EqualTo, Str(L"Main"))));
    EXPECT_TRUE(run(Cmp(Id(L"FID"), FdoComparisonOperations_LessThan, Int(2))));
    EXPECT_FALSE(run(Cmp(Id(L"FID"), FdoComparisonOperations_GreaterThan, Int(2))));
    EXPECT_TRUE(run(Cmp(Int(2), FdoComparisonOperations_GreaterThan, Id(L"FID"))));
    EXPECT_TRUE(run(Cmp(Id(L"FID"), FdoComparisonOperations_LessThanOrEqualTo, Int(1))));
    EXPECT_TRUE(run(Cmp(Id(L"FID"), FdoComparisonOperations_GreaterThanOrEqualTo, Int(1))));
    EXPECT_TRUE(run(Cmp(Id(L"FID"), FdoComparisonOperations_NotEqualTo, Int(3))));
    // Two nulls compare equal; a null orders first.
    EXPECT_TRUE(run(Cmp(Id(L"VAL"), FdoComparisonOperations_EqualTo, Null())));
    EXPECT_TRUE(run(Cmp(Id(L"VAL"), FdoComparisonOperations_LessThan, Int(-100))));
    EXPECT_TRUE(run(And(IsNull(L"VAL"), Not(IsNull(L"NAME")))));
    EXPECT_FALSE(run(And(IsNull(L"VAL"), IsNull(L"NAME"))));
    EXPECT_TRUE(run(Or(IsNull(L"NAME"), IsNull(L"VAL"))));
}

TEST(ExprEvalTest, IdentifiersByIndexAndByName) {
    fdo::TableDef def = MakeDef();
    fdo::Row row(&def);
    row[0].Reset(7);
    row[1].Reset(L"n", true);
    row[2].Reset(2.5);
    const Expr e = Bin(Id(L"VAL"), FdoBinaryOperations_Multiply, Id(L"FID"));

    bool flags[4] = {false, false, false, false};
    ExprEval byIndex(static_cast<FdoExpression*>(e), &def, flags);
    Value result;
    ASSERT_TRUE(byIndex.Eval(&row, &result));
    EXPECT_EQ(result.AsReal(), 17.5);
    EXPECT_TRUE(flags[0]);
    EXPECT_FALSE(flags[1]);
    EXPECT_TRUE(flags[2]);
    EXPECT_FALSE(flags[3]);

    ExprEval byName(static_cast<FdoExpression*>(e), nullptr, flags);
    ASSERT_TRUE(byName.Eval(&row, &result));
    EXPECT_EQ(result.AsReal(), 17.5);

    EXPECT_EQ(CompileMessage(Id(L"NOPE"), &def), "Unexpected identifier encountered.");
    // Without a definition an unknown name reads as undefined, not a crash.
    ExprEval unknown(static_cast<FdoExpression*>(Id(L"NOPE")), nullptr, nullptr);
    ASSERT_TRUE(unknown.Eval(&row, &result));
    EXPECT_FALSE(result.IsValid());

    // A text column comes out owned and stays valid after the row changes.
    ExprEval name(static_cast<FdoExpression*>(Id(L"NAME")), &def, nullptr);
    ASSERT_TRUE(name.Eval(&row, &result));
    row[1].Reset(L"changed", true);
    EXPECT_EQ(std::wstring(result.AsString()), L"n");
}

TEST(ExprEvalTest, BoundRowsFetchThroughTheirTable) {
    fdo::TableDef def = MakeDef();
    fdo::Row row(&def);
    row.Invalidate();
    ExprEval eval(static_cast<FdoExpression*>(Id(L"VAL")), &def, nullptr);
    Value result(1);
    ASSERT_TRUE(eval.Eval(&row, &result));
    EXPECT_FALSE(result.IsValid()); // unbound rows never fetch
}

TEST(ExprEvalTest, LikeCompilesAndThrowsAtEval) {
    const Filter like = Cmp(Id(L"NAME"), FdoComparisonOperations_Like, Str(L"M%"));
    ExprEval eval(static_cast<FdoFilter*>(like), nullptr, nullptr);
    std::string message;
    try {
        eval.Eval(nullptr, nullptr);
    } catch (const std::exception& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "\"Like\" not implemented yet for fdo::ExprEval.");
}

TEST(ExprEvalTest, InAndDistanceConditionsAreRefused) {
    FdoString* values[] = {L"a", L"b"};
    const Filter in = FdoInCondition::Create(L"NAME", values, 2);
    EXPECT_EQ(CompileMessage(in), "FdoInCondition not implemented yet for fdo::ExprEval.");
    const Filter nested = And(IsNull(L"VAL"), in);
    EXPECT_EQ(CompileMessage(nested), "FdoInCondition not implemented yet for fdo::ExprEval.");
    FgfWriter point = FgfWriter().Point(1, 2);
    FdoPtr<FdoByteArray> bytes(FdoByteArray::Create(point.Data(), point.Size()));
    const Expr geometry = FdoGeometryValue::Create(bytes);
    const Filter distance =
        FdoDistanceCondition::Create(L"GEOM", FdoDistanceOperations_Within, geometry, 5.0);
    EXPECT_EQ(CompileMessage(distance),
              "FdoDistanceCondition not implemented yet for fdo::ExprEval.");
}

TEST(ExprEvalTest, OrdinatesOfFgfPoints) {
    fdo::TableDef def = MakeDef();
    fdo::Row row(&def);
    auto ordinate = [&](const wchar_t* fn, const FgfWriter& fgf) {
        row[3].Reset(fgf.Data(), fgf.Size(), true);
        ExprEval eval(static_cast<FdoExpression*>(Fn(fn, {Id(L"GEOM")})), &def, nullptr);
        Value result;
        EXPECT_TRUE(eval.Eval(&row, &result));
        EXPECT_EQ(result.Type(), Value::kReal);
        return result.AsReal();
    };
    const FgfWriter xy = FgfWriter().Point(3, 4);
    const FgfWriter xyz = FgfWriter().Int(1).Int(1).Pos({3, 4, 5});
    const FgfWriter xym = FgfWriter().Int(1).Int(2).Pos({3, 4, 6});
    const FgfWriter xyzm = FgfWriter().Int(1).Int(3).Pos({3, 4, 5, 6});
    const FgfWriter line = FgfWriter().Line({{1, 1}, {2, 2}});
    const FgfWriter shortPoint = FgfWriter().Int(1).Int(3).Pos({3, 4});
    EXPECT_EQ(ordinate(L"x", xy), 3);
    EXPECT_EQ(ordinate(L"Y", xy), 4);
    EXPECT_EQ(ordinate(L"z", xy), 0);
    EXPECT_EQ(ordinate(L"m", xy), 0);
    EXPECT_EQ(ordinate(L"z", xyz), 5);
    EXPECT_EQ(ordinate(L"m", xyz), 0);
    EXPECT_EQ(ordinate(L"z", xym), 0);
    EXPECT_EQ(ordinate(L"m", xym), 6);
    EXPECT_EQ(ordinate(L"z", xyzm), 5);
    EXPECT_EQ(ordinate(L"m", xyzm), 6);
    EXPECT_EQ(ordinate(L"x", line), 0);
    EXPECT_EQ(ordinate(L"m", shortPoint), 0); // record shorter than it claims
    EXPECT_EQ(ordinate(L"x", shortPoint), 3);
    EXPECT_EQ(Eval(Fn(L"x", {Int(5)})).AsReal(), 0);
}

TEST(ExprEvalTest, EvaluatorIsReusable) {
    fdo::TableDef def = MakeDef();
    fdo::Row row(&def);
    ExprEval eval(static_cast<FdoExpression*>(Fn(L"concat", {Id(L"NAME"), Str(L"!")})), &def,
                  nullptr);
    Value result;
    for (int i = 0; i < 3; ++i) {
        const std::wstring name = L"row" + std::to_wstring(i);
        row[1].Reset(name.c_str(), true);
        ASSERT_TRUE(eval.Eval(&row, &result));
        EXPECT_EQ(std::wstring(result.AsString()), name + L"!");
    }
}

TEST(ExprEvalTest, OrdinatesOfWktAndWkb) {
    EXPECT_EQ(Eval(Fn(L"x", {Str(L"POINT (3 4)")})).AsReal(), 3.0);
    EXPECT_EQ(Eval(Fn(L"y", {Str(L"POINT (3 4)")})).AsReal(), 4.0);
    EXPECT_EQ(Eval(Fn(L"z", {Str(L"POINT XYZ (3 4 5)")})).AsReal(), 5.0);
    EXPECT_EQ(Eval(Fn(L"x", {Str(L"LINESTRING (1 2, 3 4)")})).AsReal(), 0.0);

    // Little-endian WKB point (7, 8).
    std::vector<unsigned char> wkb = {1, 1, 0, 0, 0};
    for (double d : {7.0, 8.0}) {
        unsigned char b[8];
        std::memcpy(b, &d, 8);
        wkb.insert(wkb.end(), b, b + 8);
    }
    fdo::TableDef def = MakeDef();
    fdo::Row row(&def);
    row[3].Reset(wkb.data(), static_cast<int>(wkb.size()), false);
    ExprEval eval(static_cast<FdoExpression*>(Fn(L"y", {Id(L"GEOM")})), &def, nullptr);
    Value result;
    ASSERT_TRUE(eval.Eval(&row, &result));
    EXPECT_EQ(result.AsReal(), 8.0);
}

TEST(ExprEvalTest, SpatialCondition) {
    fdo::TableDef def = MakeDef();
    fdo::Row row(&def);
    const FgfWriter inside = FgfWriter().Point(1, 1);
    const FgfWriter outside = FgfWriter().Point(9, 9);
    const FgfWriter square =
        FgfWriter().Int(3).Int(0).Int(1).Int(5).Pos({0, 0}).Pos({2, 0}).Pos({2, 2}).Pos({0, 2}).Pos(
            {0, 0});
    FdoPtr<FdoByteArray> bytes(FdoByteArray::Create(square.Data(), square.Size()));
    const Expr literal = FdoGeometryValue::Create(bytes);
    const Filter within =
        FdoSpatialCondition::Create(L"GEOM", FdoSpatialOperations_Within, literal);
    ExprEval eval(static_cast<FdoFilter*>(within), &def, nullptr);
    row[3].Reset(inside.Data(), inside.Size(), false);
    EXPECT_TRUE(eval.Eval(&row, nullptr));
    row[3].Reset(outside.Data(), outside.Size(), false);
    EXPECT_FALSE(eval.Eval(&row, nullptr));
}

TEST(ExprEvalTest, ParsedFilterAndExpression) {
    fdo::TableDef def = MakeDef();
    fdo::Row row(&def);
    row[0].Reset(3);
    row[1].Reset(L"Main", true);
    row[2].Reset(2.5);
    FdoPtr<FdoFilter> filter(FdoFilter::Parse(L"VAL > 2 AND NAME = 'Main' AND NOT FID NULL"));
    ExprEval evalFilter(filter, &def, nullptr);
    EXPECT_TRUE(evalFilter.Eval(&row, nullptr));
    row[2].Reset(1.0);
    EXPECT_FALSE(evalFilter.Eval(&row, nullptr));

    FdoPtr<FdoExpression> expr(FdoExpression::Parse(L"Concat(NAME, ' ', FID * 2)"));
    ExprEval evalExpr(expr, nullptr, nullptr);
    Value result;
    ASSERT_TRUE(evalExpr.Eval(&row, &result));
    EXPECT_EQ(std::wstring(result.AsString()), L"Main 6");
}

TEST(ExprEvalTest, ArityTable) {
    struct Arity {
        const wchar_t* name;
        int args;
    };
    const std::vector<Arity> arities = {
        {L"random", 0},  {L"CurrentDate", 0}, {L"tostring", 1},   {L"todouble", 1}, {L"tofloat", 1},
        {L"toint32", 1}, {L"toint64", 1},     {L"todatetime", 1}, {L"sin", 1},      {L"cos", 1},
        {L"tan", 1},     {L"asin", 1},        {L"acos", 1},       {L"atan", 1},     {L"sqrt", 1},
        {L"ln", 1},      {L"exp", 1},         {L"floor", 1},      {L"ceil", 1},     {L"abs", 1},
        {L"sign", 1},    {L"trunc", 1},       {L"round", 1},      {L"log", 1},      {L"x", 1},
        {L"y", 1},       {L"z", 1},           {L"m", 1},          {L"pow", 2},      {L"power", 2},
        {L"atan2", 2},   {L"remainder", 2},   {L"mod", 2},        {L"if", 3},
    };
    auto args = [](int n) {
        std::vector<Expr> list;
        for (int i = 0; i < n; ++i)
            list.push_back(Int(i + 1));
        return list;
    };
    auto call = [](const wchar_t* name, const std::vector<Expr>& list) {
        std::vector<FdoExpression*> raw;
        for (const auto& a : list)
            raw.push_back(a);
        return Expr(FdoFunction::Create(name, raw.data(), static_cast<FdoInt32>(raw.size())));
    };
    for (const auto& a : arities) {
        SCOPED_TRACE(std::string(a.name, a.name + wcslen(a.name)));
        {
            ExprEval exact(static_cast<FdoExpression*>(call(a.name, args(a.args))), nullptr,
                           nullptr);
            Value result;
            EXPECT_TRUE(exact.Eval(nullptr, &result));
        }
        {
            // trunc and round also have a two-argument form.
            const bool twoForms =
                std::wstring(a.name) == L"trunc" || std::wstring(a.name) == L"round";
            ExprEval surplus(
                static_cast<FdoExpression*>(call(a.name, args(a.args + (twoForms ? 2 : 1)))),
                nullptr, nullptr);
            Value result;
            EXPECT_FALSE(surplus.Eval(nullptr, &result));
        }
        if (a.args > 0) {
            EXPECT_EQ(CompileMessage(call(a.name, args(a.args - 1))),
                      "Missing operand in expression for fdo::ExprEval.");
        }
    }
    // Counted functions take any number of arguments.
    for (int n = 0; n <= 6; ++n) {
        for (const wchar_t* name : {L"concat", L"lookup"}) {
            ExprEval eval(static_cast<FdoExpression*>(call(name, args(n))), nullptr, nullptr);
            Value result;
            EXPECT_TRUE(eval.Eval(nullptr, &result)) << n;
        }
    }
}

TEST(ExprEvalTest, NumbersOfEitherKindMixAsValuesDo) {
    // Integers keep integer arithmetic (wrapping) until a real joins; comparisons between
    // the two kinds go by value.
    const std::vector<Case> cases = {
        {"int + int", Bin(Int(2), FdoBinaryOperations_Add, Int(3)), Value::kInt, 5},
        {"int * real", Bin(Int(2), FdoBinaryOperations_Multiply, Dbl(1.25)), Value::kReal, 2.5},
        {"real - int", Bin(Dbl(0.5), FdoBinaryOperations_Subtract, Int(2)), Value::kReal, -1.5},
        {"int / real", Bin(Int(7), FdoBinaryOperations_Divide, Dbl(2)), Value::kReal, 3.5},
        {"max + 1 wraps", Bin(Int(INT64_MAX), FdoBinaryOperations_Add, Int(1)), Value::kInt,
         static_cast<double>(INT64_MIN)},
        {"text + int", Bin(Str(L"4"), FdoBinaryOperations_Add, Int(1)), Value::kReal, 5},
        {"bool * int", Bin(Bool(true), FdoBinaryOperations_Multiply, Int(3)), Value::kReal, 3},
        {"null + int", Bin(Null(), FdoBinaryOperations_Add, Int(1)), Value::kReal, 1},
        {"sqrt of a sum", Fn(L"sqrt", {Bin(Int(7), FdoBinaryOperations_Add, Dbl(2))}), Value::kReal,
         3},
        {"ceil of text", Fn(L"ceil", {Str(L"1.5")}), Value::kReal, 2},
        {"abs of null", Fn(L"abs", {Null()}), Value::kReal, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value v = Eval(c.expr);
        EXPECT_EQ(v.Type(), c.type);
        EXPECT_EQ(v.AsReal(), c.real);
    }

    const struct {
        const char* name;
        Filter filter;
        bool expected;
    } conditions[] = {
        {"2 < 2.5", Cmp(Int(2), FdoComparisonOperations_LessThan, Dbl(2.5)), true},
        {"3 = 3.0", Cmp(Int(3), FdoComparisonOperations_EqualTo, Dbl(3)), true},
        {"3.0 <> 3", Cmp(Dbl(3), FdoComparisonOperations_NotEqualTo, Int(3)), false},
        {"2.5 >= 3", Cmp(Dbl(2.5), FdoComparisonOperations_GreaterThanOrEqualTo, Int(3)), false},
        {"-1 <= -1", Cmp(Int(-1), FdoComparisonOperations_LessThanOrEqualTo, Int(-1)), true},
        {"10 > 9 as text", Cmp(Str(L"10"), FdoComparisonOperations_GreaterThan, Int(9)), false},
        {"null < 0", Cmp(Null(), FdoComparisonOperations_LessThan, Int(0)), true},
    };
    for (const auto& c : conditions) {
        SCOPED_TRACE(c.name);
        ExprEval eval(static_cast<FdoFilter*>(c.filter), nullptr, nullptr);
        EXPECT_EQ(eval.Eval(nullptr, nullptr), c.expected);
    }
}

TEST(ExprEvalTest, AColumnMayChangeKindFromRowToRow) {
    fdo::TableDef def = MakeDef();
    fdo::Row row(&def);
    ExprEval sum(static_cast<FdoExpression*>(Bin(Id(L"VAL"), FdoBinaryOperations_Add, Int(1))),
                 &def, nullptr);
    ExprEval joined(static_cast<FdoExpression*>(Fn(L"concat", {Id(L"VAL"), Str(L"|")})), &def,
                    nullptr);
    const struct {
        Value cell;
        double sum;
        const wchar_t* joined;
    } rows[] = {
        {Value(2.5), 3.5, L"2.5|"}, {Value(L"7"), 8, L"7|"}, {Value(std::int64_t{4}), 5, L"4|"},
        {Value(), 1, L"|"},         {Value(L"x"), 1, L"x|"}, {Value(0.25), 1.25, L"0.25|"},
    };
    Value result;
    for (const auto& r : rows) {
        row[2] = r.cell;
        ASSERT_TRUE(sum.Eval(&row, &result));
        EXPECT_EQ(result.AsReal(), r.sum);
        ASSERT_TRUE(joined.Eval(&row, &result));
        EXPECT_EQ(std::wstring(result.AsString()), r.joined);
    }
}

} // namespace expr_eval_test
