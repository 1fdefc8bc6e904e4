#include "Fdo/Fdo.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>

namespace fdo_filter_parse_test {

namespace {

std::string Narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w)
        s += c < 128 ? static_cast<char>(c) : '?';
    return s;
}

// Parses, returns ToString; the exception text when parsing fails.
std::wstring FilterText(const std::wstring& text, bool* failed = nullptr) {
    try {
        FdoPtr<FdoFilter> f = FdoFilter::Parse(text.c_str());
        if (failed)
            *failed = false;
        return f->ToString();
    } catch (FdoException* e) {
        FdoPtr<FdoException> owned = e;
        if (failed)
            *failed = true;
        return std::wstring(L"ERROR: ") + e->GetExceptionMessage();
    }
}

std::wstring ExpressionText(const std::wstring& text, bool* failed = nullptr) {
    try {
        FdoPtr<FdoExpression> x = FdoExpression::Parse(text.c_str());
        if (failed)
            *failed = false;
        return x->ToString();
    } catch (FdoException* e) {
        FdoPtr<FdoException> owned = e;
        if (failed)
            *failed = true;
        return std::wstring(L"ERROR: ") + e->GetExceptionMessage();
    }
}

struct Case {
    const wchar_t* input;
    const wchar_t* printed;
};

// Every construct of the filter language, and its text as FDO writes it.
const Case kFilters[] = {
    {L"a < 4", L"a < 4"},
    {L"a<4", L"a < 4"},
    {L"a = 1", L"a = 1"},
    {L"a != 1", L"a <> 1"},
    {L"a <> 1", L"a <> 1"},
    {L"a > 1 and b >= 2", L"a > 1 AND b >= 2"},
    {L"a <= 1 Or b < 2", L"a <= 1 OR b < 2"},
    {L"name like 'A%'", L"name LIKE 'A%'"},
    {L"(a = 1 OR b = 2) AND c = 3", L"(a = 1 OR b = 2) AND c = 3"},
    {L"a = 1 OR (b = 2 AND c = 3)", L"a = 1 OR b = 2 AND c = 3"},
    {L"a = 1 AND (b = 2 AND c = 3)", L"a = 1 AND (b = 2 AND c = 3)"},
    {L"((a = 1))", L"a = 1"},
    {L"not a = 1", L"NOT a = 1"},
    {L"NOT (a = 1 AND b = 2)", L"NOT (a = 1 AND b = 2)"},
    {L"NOT NOT a = 1", L"NOT NOT a = 1"},
    {L"NOT a NULL", L"NOT a NULL"},
    {L"a null", L"a NULL"},
    {L"id IN (1, 2, 3)", L"id IN (1, 2, 3)"},
    {L"id in (-1,'x',:p, 2.5)", L"id IN (-1, 'x', :p, 2.5)"},
    {L"s = 'it''s'", L"s = 'it''s'"},
    {L"s = ''", L"s = ''"},
    {L"\"my prop\" = 1", L"\"my prop\" = 1"},
    {L"\"and\" = 1", L"\"and\" = 1"},
    {L"\"a\"\"b\" = 1", L"\"a\"\"b\" = 1"},
    {L"\"plain\" = 1", L"plain = 1"},
    {L"Parcels.Area > 10", L"Parcels.Area > 10"},
    {L"Sch:Parcels.Area > 10", L"Sch:Parcels.Area > 10"},
    {L"Stra\u00dfe = 'x'", L"Stra\u00dfe = 'x'"},
    {L"a = :p", L"a = :p"},
    {L"a = :'odd name'", L"a = :'odd name'"},
    {L"a = TRUE OR b = false", L"a = TRUE OR b = FALSE"},
    {L"a = NULL", L"a = NULL"},
    {L"a = 4.5+5.4*6.6", L"a = 4.5+5.4*6.6"},
    {L"a = (4.5+5.4)*6.6", L"a = (4.5+5.4)*6.6"},
    {L"a = 1-(2-3)", L"a = 1-(2-3)"},
    {L"a = (1-2)-3", L"a = 1-2-3"},
    {L"a = 1/(2*3)", L"a = 1/(2*3)"},
    {L"a = -b", L"a = -(b)"},
    {L"a = -(b+1)", L"a = -(b+1)"},
    {L"a = +b", L"a = b"},
    {L"a = - 5", L"a = -5"},
    {L"a = 2*-5", L"a = 2*-5"},
    {L"a = 1 - -5", L"a = 1--5"},
    {L"a = b || 'x'", L"a = b+'x'"},
    {L"a = 1e3", L"a = 1000.0"},
    {L"a = 1e14", L"a = 100000000000000.0"},
    {L"a = 1e15", L"a = 1e+15"},
    {L"a = 0.000000001", L"a = 0.000000001"},
    {L"a = 1e-10", L"a = 1e-10"},
    {L"a = 1+(2+3)", L"a = 1+2+3"},
    {L"a = 1+(2-3)", L"a = 1+2-3"},
    {L"a = 1-(2+3)", L"a = 1-(2+3)"},
    {L"a = 2*(3*4)", L"a = 2*(3*4)"},
    {L"a = 2*(3/4)", L"a = 2*(3/4)"},
    {L"a = 1.5E-3", L"a = 0.0015"},
    {L"a = 2147483647", L"a = 2147483647"},
    {L"a = 2147483648", L"a = 2147483648"},
    {L"a = -9223372036854775808", L"a = -9223372036854775808"},
    {L"a = 99999999999999999999", L"a = 1e+20"},
    {L"a = 1e999", L"a = 1e999"},
    {L"f = concat(a,'b', 3)", L"f = concat(a, 'b', 3)"},
    {L"f = CurrentDate()", L"f = CurrentDate()"},
    {L"upper(Name) = 'X'", L"upper(Name) = 'X'"},
    {L"d = DATE '2011-02-03'", L"d = DATE '2011-02-03'"},
    {L"d = TIME '04:05:06.5'", L"d = TIME '04:05:06.5'"},
    {L"d = TIME '04:05'", L"d = TIME '04:05:00'"},
    {L"d = TIMESTAMP '2011-02-03 04:05:06'", L"d = TIMESTAMP '2011-02-03 04:05:06'"},
    {L"date = 1", L"\"date\" = 1"},
    {L"geom INTERSECTS GeomFromText('POINT(0 0)')", L"geom INTERSECTS GeomFromText('POINT (0 0)')"},
    {L"geom within GeomFromText('POINT Z (10 11 12)')",
     L"geom WITHIN GeomFromText('POINT XYZ (10 11 12)')"},
    {L"g CONTAINS GeomFromText('POLYGON ((0 0, 1 0, 1 1, 0 0))')",
     L"g CONTAINS GeomFromText('POLYGON ((0 0, 1 0, 1 1, 0 0))')"},
    {L"g crosses :geo", L"g CROSSES :geo"},
    {L"g DISJOINT GeomFromText('LINESTRING (0 0, 1 1)')",
     L"g DISJOINT GeomFromText('LINESTRING (0 0, 1 1)')"},
    {L"g EQUALS GeomFromText('POINT (1 2)')", L"g EQUALS GeomFromText('POINT (1 2)')"},
    {L"g OVERLAPS GeomFromText('POINT (1 2)')", L"g OVERLAPS GeomFromText('POINT (1 2)')"},
    {L"g TOUCHES GeomFromText('POINT (1 2)')", L"g TOUCHES GeomFromText('POINT (1 2)')"},
    {L"g COVEREDBY GeomFromText('POINT (1 2)')", L"g COVEREDBY GeomFromText('POINT (1 2)')"},
    {L"g INSIDE GeomFromText('POINT (1 2)')", L"g INSIDE GeomFromText('POINT (1 2)')"},
    {L"g ENVELOPEINTERSECTS GeomFromText('POINT (1 2)')",
     L"g ENVELOPEINTERSECTS GeomFromText('POINT (1 2)')"},
    {L"g BEYOND GeomFromText('POINT (1 2)') 10", L"g BEYOND GeomFromText('POINT (1 2)') 10"},
    {L"g BEYOND GeomFromText('POINT (1 2)') 1e20", L"g BEYOND GeomFromText('POINT (1 2)') 1e+20"},
    {L"g BEYOND GeomFromText('POINT (1 2)') 0.00001",
     L"g BEYOND GeomFromText('POINT (1 2)') 0.00001"},
    {L"g WITHINDISTANCE GeomFromText('POINT (1 2)') -2.5",
     L"g WITHINDISTANCE GeomFromText('POINT (1 2)') -2.5"},
    {L"(a+b) AS c, c > 5", L"( a+b ) AS c, c > 5"},
    {L"(a+b) AS c, (c*2) AS d, d > 1 AND c < 3", L"( a+b ) AS c, ( c*2 ) AS d, d > 1 AND c < 3"},
    {L"(a) AS d, (b) AS c, c > d", L"( a ) AS d, ( b ) AS c, c > d"},
    {L"(a+b) AS c > 5", L"( a+b ) AS c, c > 5"},
    {L"(c+1) AS c, c > \"c\"", L"( \"c\"+1 ) AS c, c > \"c\""},
    {L"(a) AS unused, x = 1", L"x = 1"},
    {L"x = 1 AND (a) AS c, c > 1 OR y = 2", L"( a ) AS c, x = 1 AND (c > 1 OR y = 2)"},
    {L"f((a) AS c, 2) = 1", L"( a ) AS c, f(c, 2) = 1"},
    {L"Lower(layer) AS c, c = 'x'", L"( Lower(layer) ) AS c, c = 'x'"},
};

TEST(FdoFilterParseTest, EveryConstructPrintsInFdoFormAndReachesAFixedPoint) {
    for (const Case& c : kFilters) {
        SCOPED_TRACE(Narrow(c.input));
        bool failed = true;
        std::wstring once = FilterText(c.input, &failed);
        ASSERT_FALSE(failed) << Narrow(once);
        EXPECT_EQ(Narrow(once), Narrow(c.printed));
        EXPECT_EQ(once, c.printed);
        EXPECT_EQ(FilterText(once), once);
    }
}

const Case kExpressions[] = {
    {L"4.5+5.4*6.6", L"4.5+5.4*6.6"},
    {L"a", L"a"},
    {L"\"a b\"", L"\"a b\""},
    {L"-a", L"-(a)"},
    {L"-(-a)", L"-(-(a))"},
    {L"-5", L"-5"},
    {L"-2147483648", L"-2147483648"},
    {L"-0.0", L"-0.0"},
    {L"(a+b) AS c", L"( a+b ) AS c"},
    {L"(a) AS \"x y\"", L"( a ) AS \"x y\""},
    {L"((a) AS c)*2", L"( a ) AS c*2"},
    {L"f(x) AS c", L"( f(x) ) AS c"},
    {L"pow(2, 10)", L"pow(2, 10)"},
    {L"\"GeomFromText\"(a)", L"\"GeomFromText\"(a)"},
    {L"f()", L"f()"},
    {L"f(g(h(1)))", L"f(g(h(1)))"},
    {L"TRUE", L"TRUE"},
    {L"NULL", L"NULL"},
    {L"'x'", L"'x'"},
    {L":p", L":p"},
    {L"GeomFromText('CURVESTRING (0 0 (CIRCULARARCSEGMENT (1 1, 2 0), LINESTRINGSEGMENT (3 0)))')",
     L"GeomFromText('CURVESTRING (0 0 (CIRCULARARCSEGMENT (1 1, 2 0), LINESTRINGSEGMENT (3 "
     L"0)))')"},
    {L"GeomFromText('MULTIPOINT EMPTY')", L"GeomFromText('MULTIPOINT EMPTY')"},
    {L"TIMESTAMP '2011-02-03T04:05:06.25'", L"TIMESTAMP '2011-02-03 04:05:06.25'"},
};

TEST(FdoFilterParseTest, ExpressionsPrintInFdoFormAndReachAFixedPoint) {
    for (const Case& c : kExpressions) {
        SCOPED_TRACE(Narrow(c.input));
        bool failed = true;
        std::wstring once = ExpressionText(c.input, &failed);
        ASSERT_FALSE(failed) << Narrow(once);
        EXPECT_EQ(Narrow(once), Narrow(c.printed));
        EXPECT_EQ(ExpressionText(once), once);
    }
}

TEST(FdoFilterParseTest, MalformedTextRaisesFdoException) {
    const wchar_t* filters[] = {
        L"+=4=",
        L"a = 'missing quote",
        L"\"missing = 1",
        L"AND",
        L"OR",
        L"NOT",
        L"IN",
        L"NULL",
        L"LIKE",
        L"1 12345678901234567 1.234",
        L"",
        L"   ",
        L"a",
        L"a =",
        L"a = 1 AND",
        L"(a = 1",
        L"a = 1)",
        L"a = b = c",
        L"a IN ()",
        L"a IN (b)",
        L"5 NULL",
        L"a + 1 INTERSECTS GeomFromText('POINT (0 0)')",
        L"g INTERSECTS GeomFromText('POINT (0 0')",
        L"g INTERSECTS GeomFromText('CIRCLE (0 0)')",
        L"g BEYOND GeomFromText('POINT (0 0)')",
        L"(a = 1) + 2 = 3",
        L"NOT 5",
        L"a = 12abc",
        L"a = DATE '2011-13-01'",
        L"a = TIME '25:00:00'",
        L"a = 1 | 2",
        L"a = #",
        L"(a) AS AND, a = 1",
    };
    for (const wchar_t* f : filters) {
        SCOPED_TRACE(Narrow(f));
        bool failed = false;
        std::wstring text = FilterText(f, &failed);
        EXPECT_TRUE(failed) << Narrow(text);
    }
    const wchar_t* expressions[] = {L"+=4=", L"AND", L"a = 1", L"f(", L"f(1,)", L"1 2", L"'x"};
    for (const wchar_t* e : expressions) {
        SCOPED_TRACE(Narrow(e));
        bool failed = false;
        ExpressionText(e, &failed);
        EXPECT_TRUE(failed);
    }
}

TEST(FdoFilterParseTest, ParseErrorsAreFilterAndExpressionExceptions) {
    try {
        FdoFilter::Parse(L"+=4=");
        FAIL();
    } catch (FdoException* e) {
        FdoPtr<FdoException> owned = e;
        EXPECT_NE(dynamic_cast<FdoFilterException*>(e), nullptr);
        EXPECT_NE(std::wstring(e->GetExceptionMessage()).find(L"position"), std::wstring::npos);
    }
    try {
        FdoExpression::Parse(L"'x");
        FAIL();
    } catch (FdoException* e) {
        FdoPtr<FdoException> owned = e;
        EXPECT_NE(dynamic_cast<FdoExpressionException*>(e), nullptr);
    }
}

TEST(FdoFilterParseTest, IntegerLiteralsAreInt32WhenTheyFitElseInt64ElseDouble) {
    struct {
        const wchar_t* text;
        FdoDataType type;
    } cases[] = {{L"2147483647", FdoDataType_Int32},
                 {L"-2147483648", FdoDataType_Int32},
                 {L"2147483648", FdoDataType_Int64},
                 {L"-2147483649", FdoDataType_Int64},
                 {L"9223372036854775807", FdoDataType_Int64},
                 {L"9223372036854775808", FdoDataType_Double},
                 {L"1.0", FdoDataType_Double},
                 {L"1e2", FdoDataType_Double}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        FdoPtr<FdoExpression> x = FdoExpression::Parse(c.text);
        auto* v = dynamic_cast<FdoDataValue*>(x.p);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->GetDataType(), c.type);
    }
    FdoPtr<FdoExpression> inf = FdoExpression::Parse(L"1e400");
    EXPECT_TRUE(std::isinf(static_cast<FdoDoubleValue*>(inf.p)->GetDouble()));
}

TEST(FdoFilterParseTest, TreesHaveTheExpectedShape) {
    FdoPtr<FdoFilter> f = FdoFilter::Parse(L"Parcels.Area >= 3 AND NOT s:T.name NULL");
    auto* and_ = dynamic_cast<FdoBinaryLogicalOperator*>(f.p);
    ASSERT_NE(and_, nullptr);
    EXPECT_EQ(and_->GetOperation(), FdoBinaryLogicalOperations_And);
    FdoPtr<FdoFilter> left = and_->GetLeftOperand();
    auto* cmp = dynamic_cast<FdoComparisonCondition*>(left.p);
    ASSERT_NE(cmp, nullptr);
    EXPECT_EQ(cmp->GetOperation(), FdoComparisonOperations_GreaterThanOrEqualTo);
    FdoPtr<FdoExpression> l = cmp->GetLeftExpression();
    auto* id = dynamic_cast<FdoIdentifier*>(l.p);
    ASSERT_NE(id, nullptr);
    EXPECT_STREQ(id->GetName(), L"Area");
    FdoInt32 n = 0;
    FdoString** scope = id->GetScope(n);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(scope[0], L"Parcels");

    FdoPtr<FdoFilter> right = and_->GetRightOperand();
    auto* not_ = dynamic_cast<FdoUnaryLogicalOperator*>(right.p);
    ASSERT_NE(not_, nullptr);
    FdoPtr<FdoFilter> inner = not_->GetOperand();
    auto* isNull = dynamic_cast<FdoNullCondition*>(inner.p);
    ASSERT_NE(isNull, nullptr);
    FdoPtr<FdoIdentifier> prop = isNull->GetPropertyName();
    EXPECT_STREQ(prop->GetSchemaName(), L"s");
    EXPECT_STREQ(prop->GetName(), L"name");

    // Declared computed identifiers are the same object wherever named.
    FdoPtr<FdoFilter> g = FdoFilter::Parse(L"(a+b) AS c, c > 5");
    auto* c = dynamic_cast<FdoComparisonCondition*>(g.p);
    ASSERT_NE(c, nullptr);
    FdoPtr<FdoExpression> cl = c->GetLeftExpression();
    ASSERT_EQ(cl->GetExpressionType(), FdoExpressionItemType_ComputedIdentifier);
    FdoPtr<FdoExpression> ce = static_cast<FdoComputedIdentifier*>(cl.p)->GetExpression();
    EXPECT_STREQ(ce->ToString(), L"a+b");
}

TEST(FdoFilterParseTest, BuiltTreesPrintAndParseBack) {
    // Trees the parser never makes on its own.
    FdoPtr<FdoInt32Value> five = FdoInt32Value::Create(5);
    FdoPtr<FdoInt32Value> minus = FdoInt32Value::Create(-5);
    FdoPtr<FdoUnaryExpression> negFive =
        FdoUnaryExpression::Create(FdoUnaryOperations_Negate, five);
    FdoPtr<FdoUnaryExpression> negMinus =
        FdoUnaryExpression::Create(FdoUnaryOperations_Negate, minus);
    FdoPtr<FdoIdentifier> a = FdoIdentifier::Create(L"a");
    FdoPtr<FdoBinaryExpression> sum = FdoBinaryExpression::Create(a, FdoBinaryOperations_Add, five);
    FdoPtr<FdoBinaryExpression> right =
        FdoBinaryExpression::Create(five, FdoBinaryOperations_Add, sum);
    FdoPtr<FdoDateTimeValue> date =
        FdoDateTimeValue::Create(FdoDateTime(FdoInt16(2011), FdoInt8(2), FdoInt8(3)));
    FdoPtr<FdoSingleValue> single = FdoSingleValue::Create(0.1f);
    FdoPtr<FdoDoubleValue> whole = FdoDoubleValue::Create(3.0);
    FdoPtr<FdoParameter> param = FdoParameter::Create(L"a.b");
    FdoPtr<FdoIdentifier> scoped = FdoIdentifier::Create(L"x y.z");

    struct {
        FdoExpression* e;
        const wchar_t* text;
    } cases[] = {{negFive, L"-(5)"},           {negMinus, L"-(-5)"},  {right, L"5+a+5"},
                 {date, L"DATE '2011-02-03'"}, {single, L"0.1"},      {whole, L"3.0"},
                 {param, L":'a.b'"},           {scoped, L"\"x y.z\""}};
    for (const auto& c : cases) {
        std::wstring text = c.e->ToString();
        EXPECT_EQ(text, c.text);
        FdoPtr<FdoExpression> back = FdoExpression::Parse(text.c_str());
        EXPECT_EQ(std::wstring(back->ToString()), text);
        EXPECT_EQ(back->GetExpressionType(), c.e->GetExpressionType());
    }

    // A plain identifier that shares a declared computed name stays plain.
    FdoPtr<FdoComputedIdentifier> comp = FdoComputedIdentifier::Create(L"c", sum);
    FdoPtr<FdoIdentifier> plain = FdoIdentifier::Create(L"c");
    FdoPtr<FdoComparisonCondition> cmp =
        FdoComparisonCondition::Create(comp, FdoComparisonOperations_LessThan, plain);
    std::wstring text = cmp->ToString();
    EXPECT_EQ(text, L"( a+5 ) AS c, c < \"c\"");
    FdoPtr<FdoFilter> back = FdoFilter::Parse(text.c_str());
    FdoPtr<FdoExpression> br = static_cast<FdoComparisonCondition*>(back.p)->GetRightExpression();
    EXPECT_EQ(br->GetExpressionType(), FdoExpressionItemType_Identifier);

    // Combine keeps the other side when one is missing.
    FdoPtr<FdoFilter> f1 = FdoFilter::Parse(L"a = 1");
    FdoPtr<FdoFilter> f2 = FdoFilter::Parse(L"b = 1 OR c = 2");
    FdoPtr<FdoFilter> both = FdoFilter::Combine(f1, FdoBinaryLogicalOperations_And, f2);
    EXPECT_STREQ(both->ToString(), L"a = 1 AND (b = 1 OR c = 2)");
    FdoPtr<FdoFilter> one = FdoFilter::Combine(nullptr, FdoBinaryLogicalOperations_And, f1);
    EXPECT_EQ(one.p, f1.p);
}

TEST(FdoFilterParseTest, HostileNestingFailsCleanly) {
    std::wstring deepParens(100000, L'(');
    std::wstring deepNot;
    for (int i = 0; i < 50000; ++i)
        deepNot += L"NOT ";
    deepNot += L"a = 1";
    std::wstring deepMinus(100000, L'-');
    deepMinus = L"a = " + deepMinus + L"b";
    std::wstring deepCall;
    for (int i = 0; i < 10000; ++i)
        deepCall += L"f(";
    deepCall = L"a = " + deepCall;
    std::wstring longChain = L"a = 1";
    for (int i = 0; i < 5000; ++i)
        longChain += L" OR a = 1";
    for (const std::wstring& t : {deepParens, deepNot, deepMinus, deepCall, longChain}) {
        bool failed = false;
        std::wstring msg = FilterText(t, &failed);
        EXPECT_TRUE(failed);
    }
    // Long flat lists are fine.
    std::wstring list = L"id IN (0";
    for (int i = 1; i < 20000; ++i)
        list += L", " + std::to_wstring(i);
    list += L")";
    bool failed = true;
    EXPECT_EQ(FilterText(list, &failed), list);
    EXPECT_FALSE(failed);
    // A chain just inside the depth limit prints and parses back.
    std::wstring chain = L"a = 0";
    for (int i = 1; i < 1500; ++i)
        chain += L" OR a = " + std::to_wstring(i);
    EXPECT_EQ(FilterText(chain), chain);
}

// Visitors see every node kind through the matching operation.
class Collector : public FdoIFilterProcessor, public FdoIExpressionProcessor {
public:
    std::wstring log;
    void Dispose() override {}
    void ProcessBinaryLogicalOperator(FdoBinaryLogicalOperator& f) override {
        log += L"[and/or]";
        FdoPtr<FdoFilter> l = f.GetLeftOperand();
        FdoPtr<FdoFilter> r = f.GetRightOperand();
        l->Process(this);
        r->Process(this);
    }
    void ProcessUnaryLogicalOperator(FdoUnaryLogicalOperator& f) override {
        log += L"[not]";
        FdoPtr<FdoFilter> x = f.GetOperand();
        x->Process(this);
    }
    void ProcessComparisonCondition(FdoComparisonCondition& f) override {
        log += L"[cmp]";
        FdoPtr<FdoExpression> l = f.GetLeftExpression();
        FdoPtr<FdoExpression> r = f.GetRightExpression();
        l->Process(this);
        r->Process(this);
    }
    void ProcessInCondition(FdoInCondition&) override { log += L"[in]"; }
    void ProcessNullCondition(FdoNullCondition&) override { log += L"[null]"; }
    void ProcessSpatialCondition(FdoSpatialCondition& f) override {
        log += L"[spatial]";
        FdoPtr<FdoExpression> g = f.GetGeometry();
        g->Process(this);
    }
    void ProcessDistanceCondition(FdoDistanceCondition&) override { log += L"[distance]"; }
    void ProcessBinaryExpression(FdoBinaryExpression& e) override {
        log += L"(bin)";
        FdoPtr<FdoExpression> l = e.GetLeftExpression();
        FdoPtr<FdoExpression> r = e.GetRightExpression();
        l->Process(this);
        r->Process(this);
    }
    void ProcessUnaryExpression(FdoUnaryExpression& e) override {
        log += L"(neg)";
        FdoPtr<FdoExpression> x = e.GetExpression();
        x->Process(this);
    }
    void ProcessFunction(FdoFunction& e) override {
        log += std::wstring(L"(fn ") + e.GetName() + L")";
    }
    void ProcessIdentifier(FdoIdentifier& e) override {
        log += std::wstring(L"(id ") + e.GetText() + L")";
    }
    void ProcessComputedIdentifier(FdoComputedIdentifier&) override { log += L"(computed)"; }
    void ProcessParameter(FdoParameter&) override { log += L"(param)"; }
    void ProcessBooleanValue(FdoBooleanValue&) override { log += L"(bool)"; }
    void ProcessByteValue(FdoByteValue&) override { log += L"(byte)"; }
    void ProcessDateTimeValue(FdoDateTimeValue&) override { log += L"(datetime)"; }
    void ProcessDecimalValue(FdoDecimalValue&) override { log += L"(decimal)"; }
    void ProcessDoubleValue(FdoDoubleValue&) override { log += L"(double)"; }
    void ProcessInt16Value(FdoInt16Value&) override { log += L"(int16)"; }
    void ProcessInt32Value(FdoInt32Value&) override { log += L"(int32)"; }
    void ProcessInt64Value(FdoInt64Value&) override { log += L"(int64)"; }
    void ProcessSingleValue(FdoSingleValue&) override { log += L"(single)"; }
    void ProcessStringValue(FdoStringValue&) override { log += L"(string)"; }
    void ProcessBLOBValue(FdoBLOBValue&) override { log += L"(blob)"; }
    void ProcessCLOBValue(FdoCLOBValue&) override { log += L"(clob)"; }
    void ProcessGeometryValue(FdoGeometryValue&) override { log += L"(geometry)"; }
};

TEST(FdoFilterParseTest, VisitorsReachEveryNodeKind) {
    FdoPtr<FdoFilter> f = FdoFilter::Parse(
        L"a = -b + 2.5 AND (x IN (1) OR NOT y NULL) AND g INTERSECTS GeomFromText('POINT (0 0)') "
        L"AND g BEYOND :p 1 AND f(TRUE) <> 'x' AND d = DATE '2000-01-01' AND e = 5000000000");
    Collector c;
    f->Process(static_cast<FdoIFilterProcessor*>(&c));
    EXPECT_EQ(c.log, L"[and/or][and/or][and/or][and/or][and/or][and/or][cmp](id a)(bin)(neg)"
                     L"(id b)(double)[and/or][in][not][null][spatial](geometry)[distance][cmp]"
                     L"(fn f)(string)[cmp](id d)(datetime)[cmp](id e)(int64)");
}

} // namespace

namespace {

// Inputs the fuzzer once failed on.
TEST(FdoFilterParseTest, FoundByFuzzing) {
    // Many signs in a row print as nested "-(...)", which must parse back
    // within the same nesting limit.
    std::wstring minus(150, L'-');
    bool failed = true;
    std::wstring once = ExpressionText(minus + L"g", &failed);
    ASSERT_FALSE(failed) << Narrow(once);
    EXPECT_EQ(ExpressionText(once), once);
    std::wstring filter = L"a = " + minus + L"(b+1)";
    once = FilterText(filter, &failed);
    ASSERT_FALSE(failed) << Narrow(once);
    EXPECT_EQ(FilterText(once), once);
}

} // namespace

} // namespace fdo_filter_parse_test
