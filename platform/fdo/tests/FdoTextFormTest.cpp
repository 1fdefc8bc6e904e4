// Filters and expressions print as FDO prints them. The expected texts of the
// first tables are FDO's own: the parse-and-print expectations of its
// published filter and expression tests and the examples of its filter and
// expression documentation, input on the left, FDO's text on the right.
#include "Fdo/Fdo.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <typeinfo>

namespace fdo_text_form_test {

namespace {

std::string Narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w)
        s += c < 128 ? static_cast<char>(c) : '?';
    return s;
}

// One row of the parse-and-print tables. It points to string literals and owns nothing, so the
// tables can be constant arrays at namespace scope.
struct Case {
    const wchar_t* input;
    const wchar_t* printed; // null: the input itself
};

// True when parsing fails with the exception of its kind.
bool FilterRefused(const wchar_t* text) {
    // Text that parses and text refused with some other FdoException both give false, so a true
    // result also pins down the class of the exception. Anything thrown that is not an
    // FdoException pointer passes through to the caller.
    try {
        FdoPtr<FdoFilter> f = FdoFilter::Parse(text);
    } catch (FdoException* e) {
        // The exception arrives as a pointer, and the catcher has to release it. The FdoPtr does
        // so when the block is left, which is after the cast in the return statement has looked at
        // the object.
        FdoPtr<FdoException> owned = e;
        return dynamic_cast<FdoFilterException*>(e) != nullptr;
    }
    return false;
}

// Works as FilterRefused does, but for the expression parser, and asks for FdoExpressionException
// instead.
bool ExpressionRefused(const wchar_t* text) {
    try {
        FdoPtr<FdoExpression> x = FdoExpression::Parse(text);
    } catch (FdoException* e) {
        FdoPtr<FdoException> owned = e;
        return dynamic_cast<FdoExpressionException*>(e) != nullptr;
    }
    return false;
}

const wchar_t* Printed(const Case& c) {
    return c.printed ? c.printed : c.input;
}

// Parses, prints, parses the print again: the second print must be the first
// and the root node of the same class.
void CheckFilter(const Case& c) {
    // All rows run through the same few checks, so a failure has to name the input it belongs to.
    SCOPED_TRACE(Narrow(c.input));
    FdoPtr<FdoFilter> f;
    try {
        f = FdoFilter::Parse(c.input);
    } catch (FdoException* e) {
        FdoPtr<FdoException> owned = e;
        // FAIL returns from this function only: the null f is not used below, and the loop over
        // the table goes on with its next row. This form of return is also why the function has to
        // be void.
        FAIL() << Narrow(e->GetExceptionMessage());
    }
    // The text is copied, so the comparisons below do not depend on how long the pointer from
    // ToString stays valid.
    const std::wstring once = f->ToString();
    // The narrow comparison gives a readable message; the wide one after it catches differences
    // between characters that Narrow turns into '?'.
    EXPECT_EQ(Narrow(once), Narrow(Printed(c)));
    EXPECT_EQ(once, Printed(c));
    // This parse stands outside the try. Printed text that cannot be read back throws out of the
    // function and ends the whole test, not just this row.
    FdoPtr<FdoFilter> back = FdoFilter::Parse(once.c_str());
    EXPECT_EQ(std::wstring(back->ToString()), once);
    // Applied to the objects and not to the pointers, typeid gives the class of the actual node.
    // This catches a text that prints the same twice but reads back as another kind of filter.
    EXPECT_EQ(typeid(*back.p), typeid(*f.p));
}

// Makes the same round trip as CheckFilter with the expression parser. The first print is compared
// in narrow form only, which is enough for the rows of kFdoExpressions: they are plain ASCII
// without a '?', so any other character in the print shows up as a difference.
void CheckExpression(const Case& c) {
    SCOPED_TRACE(Narrow(c.input));
    FdoPtr<FdoExpression> x;
    try {
        x = FdoExpression::Parse(c.input);
    } catch (FdoException* e) {
        FdoPtr<FdoException> owned = e;
        FAIL() << Narrow(e->GetExceptionMessage());
    }
    const std::wstring once = x->ToString();
    EXPECT_EQ(Narrow(once), Narrow(Printed(c)));
    FdoPtr<FdoExpression> back = FdoExpression::Parse(once.c_str());
    EXPECT_EQ(std::wstring(back->ToString()), once);
    EXPECT_EQ(typeid(*back.p), typeid(*x.p));
}

// Keywords come out in capitals, while identifiers keep their spelling. Arithmetic loses its
// blanks and comparisons keep theirs: "a - (b + c) * 2 <> 0" becomes "a-(b+c)*2 <> 0", where the
// sum needs its parentheses because the product binds tighter. A minus before a number is part of
// the number, so "-5" and "-(5)" are different expressions and both print unchanged; before an
// identifier the parentheses are added. A distance drops the point of "12.0". Add a row with null
// when the input is already in printed form.
const Case kFdoFilters[] = {
    // Unary minus and negative numbers.
    {L"colourIndex > -a", L"colourIndex > -(a)"},
    {L"colourIndex > -(5)", nullptr},
    {L"colourIndex > -5", nullptr},
    {L"colourIndex < -5", nullptr},
    {L"colourIndex >= -5", nullptr},
    {L"colourIndex <= -5", nullptr},
    // Quoted identifiers.
    {L"\"colour$Index\" > -a", L"\"colour$Index\" > -(a)"},
    {L"\"A\"\"B\" = '123'", nullptr},
    {L"\"@#$%OR\" = '123'", nullptr},
    {L"\"OR\" = '123'", nullptr},
    {L"\"or\" = '123' OR \"Or\" = 'abc'", nullptr},
    {L"\"Feature Number\" = 4642", nullptr},
    // Logical operators: parentheses only where precedence needs them.
    {L"(Id = 1 and Name = 'Fred') or (Id = 2 and Name = 'John')",
     L"Id = 1 AND Name = 'Fred' OR Id = 2 AND Name = 'John'"},
    {L"a<4", L"a < 4"},
    {L"a<4 or col= 2", L"a < 4 OR col = 2"},
    {L"a = b OR c = d", nullptr},
    {L"a = b AND c = d", nullptr},
    {L"a = b OR c = d or a = b AND c = d", L"a = b OR c = d OR a = b AND c = d"},
    {L"a = b AND c = d or a = b AND c = d", L"a = b AND c = d OR a = b AND c = d"},
    // Comparisons and LIKE.
    {L"a = b", nullptr},
    {L"a <> b", nullptr},
    {L"a != b", L"a <> b"},
    {L"a < b", nullptr},
    {L"a <= b", nullptr},
    {L"a > b", nullptr},
    {L"a >= b", nullptr},
    {L"a LIKE 'abc*'", nullptr},
    {L"Lanes >= 4", nullptr},
    {L"Lanes >=4 and PavementType = 'Asphalt'", L"Lanes >= 4 AND PavementType = 'Asphalt'"},
    {L"Pipes.state = 'proposed'", nullptr},
    {L"state = 'existing' and owner like '%Smith%'",
     L"state = 'existing' AND owner LIKE '%Smith%'"},
    // IN and NULL.
    {L"col1 > 10 and col2 in (1,2,3,4)", L"col1 > 10 AND col2 IN (1, 2, 3, 4)"},
    {L"NOT Entity.Color NULL", nullptr},
    {L"Entity.Color IN ('Red', 'Blue', 'Green')", nullptr},
    {L"state in ('affected', 'encroached')", L"state IN ('affected', 'encroached')"},
    {L"state in (:'Enter State', 'encroached', TRUE, 123.333, 14)",
     L"state IN (:'Enter State', 'encroached', TRUE, 123.333, 14)"},
    // Distance conditions: the distance in FDO's number form.
    {L"feature beyond GeomFromText('POINT(0.0 0.0)') 12.0",
     L"feature BEYOND GeomFromText('POINT (0 0)') 12"},
    {L"feature withindistance GeomFromText('POINT(0.0 0.0)') 12",
     L"feature WITHINDISTANCE GeomFromText('POINT (0 0)') 12"},
    {L"feature withindistance GeomFromText('POINT(0.0 0.0)') 12.0",
     L"feature WITHINDISTANCE GeomFromText('POINT (0 0)') 12"},
    // Spatial conditions.
    {L"feature contains GeomFromText('POINT(0.0 0.0)')",
     L"feature CONTAINS GeomFromText('POINT (0 0)')"},
    {L"feature crosses GeomFromText('POINT(0.0 0.0)')",
     L"feature CROSSES GeomFromText('POINT (0 0)')"},
    {L"feature disjoint GeomFromText('POINT(0.0 0.0)')",
     L"feature DISJOINT GeomFromText('POINT (0 0)')"},
    {L"feature equals GeomFromText('POINT(0.0 0.0)')",
     L"feature EQUALS GeomFromText('POINT (0 0)')"},
    {L"feature intersects GeomFromText('POINT(0.0 0.0)')",
     L"feature INTERSECTS GeomFromText('POINT (0 0)')"},
    {L"feature overlaps GeomFromText('POINT(0.0 0.0)')",
     L"feature OVERLAPS GeomFromText('POINT (0 0)')"},
    {L"feature touches GeomFromText('POINT(0.0 0.0)')",
     L"feature TOUCHES GeomFromText('POINT (0 0)')"},
    {L"feature within GeomFromText('POINT(0.0 0.0)')",
     L"feature WITHIN GeomFromText('POINT (0 0)')"},
    {L"feature coveredby GeomFromText('POINT(0.0 0.0)')",
     L"feature COVEREDBY GeomFromText('POINT (0 0)')"},
    {L"feature inside GeomFromText('POINT(0.0 0.0)')",
     L"feature INSIDE GeomFromText('POINT (0 0)')"},
    {L"feature envelopeintersects GeomFromText('POINT(0.0 0.0)')",
     L"feature ENVELOPEINTERSECTS GeomFromText('POINT (0 0)')"},
    {L"feature touches GeomFromText('POINT(0.0 0.0)') AND feature beyond "
     L"GeomFromText('POINT(0.0 0.0)') 12.0 AND state = 'troubled'",
     L"feature TOUCHES GeomFromText('POINT (0 0)') AND feature BEYOND GeomFromText('POINT (0 0)') "
     L"12 AND state = 'troubled'"},
    // Computed identifiers: "( expr ) AS name", declared in the order given.
    {L"( NumberOfLanes*Speed ) AS Capacity, Capacity > 200", nullptr},
    {L"( Width*Length ) AS Area, Area > 100 AND Area < 1000", nullptr},
    {L"( (Width+Length)*2 ) AS perimeter, perimeter > 100 AND perimeter < 1000", nullptr},
    {L"( (Width+Length)*2 ) AS perimeter, ( Width*Length ) AS Area, Area > 1000 OR perimeter < "
     L"100",
     nullptr},
    {L"( (Width+Length)*2 ) AS perimeter, ( Width*Length ) AS Area, Area > perimeter", nullptr},
    {L"( Concat(a, b) ) AS ab, ab LIKE 'x%'", nullptr},
    {L"( a+b ) AS s, ( s*s ) AS q, q >= 4 and s < 3",
     L"( a+b ) AS s, ( s*s ) AS q, q >= 4 AND s < 3"},
    // Literals of the other kinds in conditions.
    {L"a = -2.5", nullptr},
    {L"not a null and b = false", L"NOT a NULL AND b = FALSE"},
    {L"a = DATE '2001-02-03' OR b = TIME '04:05:06'", nullptr},
    {L"a = 1 AND NOT (b = 2 OR c = 3)", nullptr},
    // Nested arithmetic in conditions.
    {L"Width*(Height-2) > 10", nullptr},
    {L"a - (b + c) * 2 <> 0", L"a-(b+c)*2 <> 0"},
    {L"(a+b)*c = -(d)", nullptr},
    {L"g WITHINDISTANCE :p 0.5", nullptr},
    {L"g BEYOND :p 1000000.0", L"g BEYOND :p 1000000"},
};

TEST(FdoTextFormTest, FiltersPrintAsFdoPrintsThem) {
    for (const Case& c : kFdoFilters)
        CheckFilter(c);
}

// Here "12.0" keeps its point, since "12" would read back as an integer. In "-2 --2 +2 ++2" the
// first sign between two numbers is the operator and the second belongs to the number: "--2"
// stays, as it subtracts -2, while the plus sign of "++2" is dropped. The operator "||" prints as
// "+", and function names keep the case they were written in. In geometry texts XY is left out but
// XYZ, XYM and XYZM stay, ARC prints as CIRCULARARCSEGMENT, and trailing zeros of coordinates go.
const Case kFdoExpressions[] = {
    // Literals of every kind.
    {L"4", nullptr},
    {L"4.5", nullptr},
    {L"TRUE", nullptr},
    {L"true", L"TRUE"},
    {L"True", L"TRUE"},
    {L"FALSE", nullptr},
    {L"false", L"FALSE"},
    {L"12.0", nullptr},
    {L"-12345678901234567", nullptr},
    {L"1.5E+20", L"1.5e+20"},
    {L"-1.5e-3", L"-0.0015"},
    {L"TIMESTAMP '2003-10-23 11:00:02.5'", nullptr},
    {L"TIME '23:59:59.125'", nullptr},
    {L"'abc'", nullptr},
    {L"'abc''def'", nullptr},
    {L"'%one two thre#EE'", nullptr},
    {L"12345678901234567", nullptr},
    {L"DATE '1951-12-24'", nullptr},
    {L"DATE '1971-12-24'", nullptr},
    {L"TIME '12:01:30'", nullptr},
    {L"TIMESTAMP '2003-10-23 11:00:02'", nullptr},
    {L":EnterName", nullptr},
    {L":'Enter Name'", nullptr},
    // Negative numbers and unary minus.
    {L"-3.4", nullptr},
    {L"-3.4-5.6", nullptr},
    {L"-(3.4*5.6)", nullptr},
    {L"-'abc'", L"-('abc')"},
    {L"-'abc'-'abc'", L"-('abc')-'abc'"},
    {L"-TRUE", L"-(TRUE)"},
    {L"-2 --2 +2 ++2", L"-2--2+2+2"},
    // Arithmetic: parentheses only where precedence needs them.
    {L"4+4.5", nullptr},
    {L"4.5+5.4*6.6-3.2/12", nullptr},
    {L"(2*6)-(3*5)", L"2*6-3*5"},
    {L"a+b*34/12", nullptr},
    {L"(2+3)*12", nullptr},
    {L"sqrt(144)+(12-32/12)", L"sqrt(144)+12-32/12"},
    {L"'CLARK' || 'SMITH'", L"'CLARK'+'SMITH'"},
    {L"'Lewis'+'Clark'", nullptr},
    // Functions.
    {L"SQRT(144)", nullptr},
    {L"SQRT('abc')", nullptr},
    {L"SQRT(SQRT(2)+3)*2", nullptr},
    {L"my_fun(TO_CHAR('abc','DD-MMM-YY'))", L"my_fun(TO_CHAR('abc', 'DD-MMM-YY'))"},
    {L"MIN(a,b,2*3+45.67,d,e)", L"MIN(a, b, 2*3+45.67, d, e)"},
    {L"LENGTH('MOOSE') * 57", L"LENGTH('MOOSE')*57"},
    // Identifiers.
    {L"Pipes.state", nullptr},
    {L"\"Pipes . state\"", nullptr},
    {L"\"%one two thre#EE\"", nullptr},
    // Computed identifiers.
    {L"( Width*Height ) AS Area", nullptr},
    // Geometry literals.
    {L"GeomFromText('POINT XYZ (-1051999.72951478 -.232884005 -0.00000001)')",
     L"GeomFromText('POINT XYZ (-1051999.72951478 -0.232884005 -0.00000001)')"},
    {L"GeomFromText('POINT XYZ (- 1051999.72951478 - .232884005 - 0.00000001)')",
     L"GeomFromText('POINT XYZ (-1051999.72951478 -0.232884005 -0.00000001)')"},
    {L"GeomFromText('POLYGON XYZ ((1051999.72951478 563999.232884005 0.00000001, 1055009.22168253 "
     L"563999.232884005 0.00000001, 1055009.22168253 566002.587400644 0.00000001, 1051999.72951478 "
     L"566002.587400644 0.00000001, 1051999.72951478 563999.232884005 0.00000001))')",
     nullptr},
    {L"GeomFromText('POINT(0.0 0.0)')", L"GeomFromText('POINT (0 0)')"},
    {L"GeomFromText('POINT (10 10)')", nullptr},
    {L"GeomFromText('LINESTRING (10 10, 20 20, 30 40)')", nullptr},
    {L"GeomFromText('POLYGON ((10 10, 10 20, 20 20, 20 15, 10 10))')", nullptr},
    {L"GeomFromText('MULTIPOINT (10 10, 20 20)')", nullptr},
    {L"GeomFromText('MULTILINESTRING ((10 10, 20 20), (15 15, 30 15))')", nullptr},
    {L"GeomFromText('MULTIPOLYGON (((10 10, 10 20, 20 20, 20 15, 10 10)), ((60 60, 70 70, 80 60, "
     L"60 60)))')",
     nullptr},
    {L"GeomFromText('POLYGON ((10 10, 10 20, 20 20, 20 15, 10 10), (11 11, 11 21, 21 21, 21 16, 11 "
     L"11))')",
     nullptr},
    {L"GeomFromText('GEOMETRYCOLLECTION (POINT (10 10),POINT (30 30), LINESTRING (15 15, 20 20))')",
     L"GeomFromText('GEOMETRYCOLLECTION (POINT (10 10), POINT (30 30), LINESTRING (15 15, 20 "
     L"20))')"},
    {L"GeomFromText('POINT XY (10 11)')", L"GeomFromText('POINT (10 11)')"},
    {L"GeomFromText('POINT XYZ (10 11 12)')", nullptr},
    {L"GeomFromText('POINT XYM (10 11 1.2)')", nullptr},
    {L"GeomFromText('POINT XYZM (10 11 12 1.2)')", nullptr},
    {L"GeomFromText('CURVESTRING (0 0 (LINESTRINGSEGMENT (10 10, 20 20, 30 40)))')", nullptr},
    {L"GeomFromText('CURVESTRING (0 0 (ARC (11 11, 12 12), LINESTRINGSEGMENT (10 10, 20 20, 30 "
     L"40)))')",
     L"GeomFromText('CURVESTRING (0 0 (CIRCULARARCSEGMENT (11 11, 12 12), LINESTRINGSEGMENT (10 "
     L"10, 20 20, 30 40)))')"},
    {L"GeomFromText('CURVESTRING XYZ (0 0 0 (LINESTRINGSEGMENT (10 10 1, 20 20 1, 30 40 1)))')",
     nullptr},
    {L"GeomFromText('MULTICURVESTRING ((0 0 (LINESTRINGSEGMENT (10 10, 20 20, 30 40))),(0 0 (ARC "
     L"(11 11, 12 12), LINESTRINGSEGMENT (10 10, 20 20, 30 40))))')",
     L"GeomFromText('MULTICURVESTRING ((0 0 (LINESTRINGSEGMENT (10 10, 20 20, 30 40))), (0 0 "
     L"(CIRCULARARCSEGMENT (11 11, 12 12), LINESTRINGSEGMENT (10 10, 20 20, 30 40))))')"},
    {L"GeomFromText('CURVEPOLYGON ((0 0 (LINESTRINGSEGMENT (10 10, 20 20, 30 40, 0 0))), (0 0 "
     L"(LINESTRINGSEGMENT (10 10, 40 40, 90 90, 0 0))))')",
     nullptr},
    {L"GeomFromText('CURVESTRING (0 0 (LINESTRINGSEGMENT (10.0000000000000000000000 "
     L"10.0000000000000000000000, 20.0000000000000000000000 20.0000000000000000000000)))')",
     L"GeomFromText('CURVESTRING (0 0 (LINESTRINGSEGMENT (10 10, 20 20)))')"},
};

TEST(FdoTextFormTest, ExpressionsPrintAsFdoPrintsThem) {
    for (const Case& c : kFdoExpressions)
        CheckExpression(c);
}

// Where FDO's own text would read back as another value or another type, the
// text keeps both. FDO writes these as "12000000000000" (an Int64 when read
// back), "1.23456789012346e+20" (fifteen digits: another double) and "inf"
// (an identifier when read back).
TEST(FdoTextFormTest, NumbersKeepTheirValueAndTypeWhereFdoTextWouldNot) {
    // The first number is whole and below 1e15, so it prints in positional form and needs ".0" to
    // stay a real. The second is above the Int64 maximum of about 9.2e18, so it is read as a
    // double, and it takes 17 digits to give that double back. The third is beyond the largest
    // double, about 1.8e308, and is held as infinity; "1e999" is out of range in the same way and
    // so reads back as infinity again.
    const struct {
        const wchar_t* input;
        const wchar_t* printed;
    } cases[] = {{L"1.2e13", L"12000000000000.0"},
                 {L"123456789012345678901", L"1.2345678901234568e+20"},
                 {L"2.3e400", L"1e999"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.input));
        FdoPtr<FdoExpression> x = FdoExpression::Parse(c.input);
        EXPECT_EQ(Narrow(x->ToString()), Narrow(c.printed));
        FdoPtr<FdoExpression> back = FdoExpression::Parse(x->ToString());
        auto* d = dynamic_cast<FdoDoubleValue*>(back.p);
        // A number that reads back as an integer leaves d null, so the test has to stop before the
        // next line uses it.
        ASSERT_NE(d, nullptr);
        // The comparison is exact, because the text has to give back the same double and not just
        // a near one. The cast of x is not checked, so a row added here must be one that parses to
        // a double.
        EXPECT_EQ(d->GetDouble(), static_cast<FdoDoubleValue*>(x.p)->GetDouble());
    }
}

// Numbers built by a program: the shortest digits that read back as the value,
// positional from 1e-9 up to 1e15, in exponent form beyond; a real keeps a
// point where it would read back as an integer.
TEST(FdoTextFormTest, BuiltNumbersPrintInFdoForm) {
    // The two texts differ only for whole numbers in positional form: 12.0 prints as "12.0" as a
    // literal, but as "12" as a distance, which is a double whatever its text looks like. From
    // 1e15 on the exponent already marks a real, so both give "1e+15". The rows 1e-9 and 1.5e-10
    // stand on the two sides of the lower limit.
    const struct {
        double value;
        const wchar_t* literal;
        const wchar_t* distance;
    } cases[] = {{12.0, L"12.0", L"12"},
                 {-12.0, L"-12.0", L"-12"},
                 {0.0, L"0.0", L"0"},
                 {2.5, L"2.5", L"2.5"},
                 {3.14, L"3.14", L"3.14"},
                 {0.1, L"0.1", L"0.1"},
                 {1e-9, L"0.000000001", L"0.000000001"},
                 {1.5e-10, L"1.5e-10", L"1.5e-10"},
                 {12000000000000.0, L"12000000000000.0", L"12000000000000"},
                 {123456789012345.6, L"123456789012345.6", L"123456789012345.6"},
                 {1e15, L"1e+15", L"1e+15"},
                 {-2.5e300, L"-2.5e+300", L"-2.5e+300"}};
    FdoPtr<FdoIdentifier> g = FdoIdentifier::Create(L"g");
    FdoPtr<FdoParameter> p = FdoParameter::Create(L"p");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        FdoPtr<FdoDoubleValue> v = FdoDoubleValue::Create(c.value);
        EXPECT_EQ(Narrow(v->ToString()), Narrow(c.literal));
        FdoPtr<FdoExpression> back = FdoExpression::Parse(v->ToString());
        // The class is asserted first because the cast on the next line relies on it.
        ASSERT_EQ(typeid(*back.p), typeid(FdoDoubleValue));
        EXPECT_EQ(static_cast<FdoDoubleValue*>(back.p)->GetDouble(), c.value);

        // The same value now goes through a distance condition. Its text may lack the point, yet
        // GetDistance has to return the value unchanged. All rows share g and p, which live
        // outside the loop.
        FdoPtr<FdoDistanceCondition> d =
            FdoDistanceCondition::Create(g, FdoDistanceOperations_Beyond, p, c.value);
        EXPECT_EQ(Narrow(d->ToString()), "g BEYOND :p " + Narrow(c.distance));
        FdoPtr<FdoFilter> dback = FdoFilter::Parse(d->ToString());
        EXPECT_EQ(static_cast<FdoDistanceCondition*>(dback.p)->GetDistance(), c.value);
    }
    // Singles need their own shortest digits. Widened to a double, 0.1f is about 0.10000000149,
    // which would print with many more digits than "0.1".
    FdoPtr<FdoSingleValue> single = FdoSingleValue::Create(0.1f);
    EXPECT_STREQ(single->ToString(), L"0.1");
    // The nearest single to 3e10 is 30000001024, as neighbouring singles are 2048 apart there. The
    // digit 3 is enough to identify it, and zeros fill the places up to the point.
    FdoPtr<FdoSingleValue> wholeSingle = FdoSingleValue::Create(3e10f);
    EXPECT_STREQ(wholeSingle->ToString(), L"30000000000.0");
    FdoPtr<FdoDecimalValue> decimal = FdoDecimalValue::Create(12.0);
    EXPECT_STREQ(decimal->ToString(), L"12.0");
}

// Integers of every width print plainly and read back as Int32 when they fit,
// else as Int64.
TEST(FdoTextFormTest, IntegerBoundariesReadBackAsFdoReadsThem) {
    FdoPtr<FdoValueExpressionCollection> values = FdoValueExpressionCollection::Create();
    // The order matters: the expected text, the table of types and the use of items[7] further
    // down all go by position.
    FdoPtr<FdoDataValue> items[] = {FdoByteValue::Create(FdoByte(0)),
                                    FdoByteValue::Create(FdoByte(UCHAR_MAX)),
                                    FdoInt16Value::Create(FdoInt16(SHRT_MIN)),
                                    FdoInt16Value::Create(FdoInt16(SHRT_MAX)),
                                    FdoInt32Value::Create(INT_MIN),
                                    FdoInt32Value::Create(INT_MAX),
                                    FdoInt64Value::Create(INT64_MIN),
                                    FdoInt64Value::Create(INT64_MAX),
                                    FdoInt64Value::Create(INT_MIN),
                                    FdoInt64Value::Create(INT_MAX)};
    // The loop only borrows the pointers. The array keeps its own references, so its items can be
    // used again after the condition is built.
    for (FdoDataValue* v : items)
        values->Add(v);
    FdoPtr<FdoIdentifier> amount = FdoIdentifier::Create(L"amount");
    FdoPtr<FdoInCondition> in = FdoInCondition::Create(amount, values);
    // Both minimum values test the sign: 2147483648 without its minus does not fit an Int32, whose
    // maximum is 2147483647, so the reader has to judge the number together with its sign to get
    // an Int32 back. The same holds for the Int64 minimum.
    EXPECT_STREQ(in->ToString(),
                 L"amount IN (0, 255, -32768, 32767, -2147483648, 2147483647, "
                 L"-9223372036854775808, 9223372036854775807, -2147483648, 2147483647)");
    FdoPtr<FdoFilter> back = FdoFilter::Parse(in->ToString());
    FdoPtr<FdoValueExpressionCollection> read = static_cast<FdoInCondition*>(back.p)->GetValues();
    // The loop below reads ten items by index, so a wrong count has to stop the test here.
    ASSERT_EQ(read->GetCount(), 10);
    // The type read back follows from the value and not from the class that printed it. Bytes and
    // 16-bit values return as Int32, and so do the last two, which were made as Int64 but fit an
    // Int32. Only the two Int64 limits stay Int64.
    const FdoDataType types[] = {FdoDataType_Int32, FdoDataType_Int32, FdoDataType_Int32,
                                 FdoDataType_Int32, FdoDataType_Int32, FdoDataType_Int32,
                                 FdoDataType_Int64, FdoDataType_Int64, FdoDataType_Int32,
                                 FdoDataType_Int32};
    for (FdoInt32 i = 0; i < 10; ++i) {
        FdoPtr<FdoValueExpression> v = read->GetItem(i);
        EXPECT_EQ(static_cast<FdoDataValue*>(v.p)->GetDataType(), types[i]) << i;
    }

    // The same values as the left operand of a product with a parameter.
    FdoPtr<FdoParameter> param = FdoParameter::Create(L"AndSoIsThis");
    // Index 7 is the Int64 maximum, which has to print in full as an operand too.
    FdoPtr<FdoBinaryExpression> product =
        FdoBinaryExpression::Create(items[7], FdoBinaryOperations_Multiply, param);
    EXPECT_STREQ(product->ToString(), L"9223372036854775807*:AndSoIsThis");
}

// Declarations keep the order they were given in; filters built in code, or
// combined from parsed ones, declare each computed identifier after those it
// names.
TEST(FdoTextFormTest, DeclarationsKeepTheirOrder) {
    // In both filters the declarations stand in the reverse of the order in which the condition
    // uses them, so sorting them by use would show up in the text.
    FdoPtr<FdoFilter> first = FdoFilter::Parse(L"( b ) AS y, ( a ) AS x, x > y");
    FdoPtr<FdoFilter> second = FdoFilter::Parse(L"( d ) AS w, ( c ) AS v, v < w");
    FdoPtr<FdoFilter> both = FdoFilter::Combine(first, FdoBinaryLogicalOperations_Or, second);
    // The declarations of the first filter come before those of the second, all of them ahead of
    // the joined condition, which needs no parentheses around its two comparisons.
    EXPECT_STREQ(both->ToString(),
                 L"( b ) AS y, ( a ) AS x, ( d ) AS w, ( c ) AS v, x > y OR v < w");
    FdoPtr<FdoFilter> back = FdoFilter::Parse(both->ToString());
    EXPECT_STREQ(back->ToString(), both->ToString());

    // Built: "d" names "c", so "c" comes first although "d" is used first.
    FdoPtr<FdoIdentifier> width = FdoIdentifier::Create(L"Width");
    FdoPtr<FdoInt32Value> two = FdoInt32Value::Create(2);
    FdoPtr<FdoComputedIdentifier> c = FdoComputedIdentifier::Create(L"c", width);
    FdoPtr<FdoBinaryExpression> twice =
        FdoBinaryExpression::Create(c, FdoBinaryOperations_Multiply, two);
    FdoPtr<FdoComputedIdentifier> d = FdoComputedIdentifier::Create(L"d", twice);
    // Here c is used twice, inside d and as the right operand, but it must be declared once. At
    // each place of use only its name is printed, so d reads "c*2" and not "Width*2".
    FdoPtr<FdoComparisonCondition> built =
        FdoComparisonCondition::Create(d, FdoComparisonOperations_GreaterThan, c);
    EXPECT_STREQ(built->ToString(), L"( Width ) AS c, ( c*2 ) AS d, d > c");

    // A parsed filter changed afterwards: a declaration it no longer uses goes.
    FdoPtr<FdoFilter> parsed = FdoFilter::Parse(L"( a ) AS x, ( b ) AS y, x > y");
    // The text parses to a single comparison, so the cast holds. The pointer is borrowed from
    // parsed, which has to outlive it.
    auto* cmp = static_cast<FdoComparisonCondition*>(parsed.p);
    cmp->SetRightExpression(two);
    // With y replaced by 2, its declaration has to go while that of x stays. The text must
    // therefore follow the current tree and not the one that was parsed.
    EXPECT_STREQ(parsed->ToString(), L"( a ) AS x, x > 2");
}

TEST(FdoTextFormTest, FdoMalformedTextsAreRefused) {
    // The first rows string together tokens that do not form a filter, and others leave a quote
    // open. The last two break a declaration: one lacks the comma before the condition, the other
    // the name after AS.
    const wchar_t* filters[] = {
        L"1 12345678901234567 1.234 1.2e13 -2 --2 +2 ++2",
        L"+ - * / < <= = == >= > : || @",
        L" AND BEYOND BOUNDINGBOX COMPARE CONTAINS COVEREDBY CROSSES DATE DAY DISJOINT DISTANCE "
        L"ENVELOPEINTERSECTS EQUALS FALSE HOUR IN INSIDE INTERSECTS LIKE MINUTE MONTH NOT NULL OR "
        L"OVERLAPS SECOND SPATIAL TIME TIMESTAMP TOUCHES TRUE WITHIN YEAR",
        L" And beyond BoundingBox Compare conTAINS coveredby",
        L" \"missing quote",
        L"\"tooooooolonnngggstringliteralsasad;sklad;sls                                       ",
        L"+=4=",
        L"( a ) AS b c > 1",
        L"( a ) AS , a > 1",
    };
    for (const wchar_t* text : filters) {
        SCOPED_TRACE(Narrow(text));
        EXPECT_TRUE(FilterRefused(text));
    }
    // The name after AS may be neither missing nor a keyword such as AND. The polygon lacks the
    // comma between its rings. The point has two minus signs before a number, while a single one
    // followed by a blank is accepted, as a row of kFdoExpressions shows.
    const wchar_t* expressions[] = {
        L"Lower(layer) * - AS testFld",
        L"Lower(layer) AS",
        L"Lower(layer) AS AND",
        L"GeomFromText('POLYGON ((10 10)(11 11)))')",
        L"GeomFromText('POINT (- - 1 2)')",
    };
    for (const wchar_t* text : expressions) {
        SCOPED_TRACE(Narrow(text));
        EXPECT_TRUE(ExpressionRefused(text));
    }
    // FDO reads a call named without parentheses; it prints with them.
    FdoPtr<FdoExpression> lower = FdoExpression::Parse(L"Lower(layer) AS testFld");
    // The type is checked as well as the text, since the added parentheses have to come from a
    // computed identifier at the root.
    ASSERT_EQ(lower->GetExpressionType(), FdoExpressionItemType_ComputedIdentifier);
    EXPECT_STREQ(lower->ToString(), L"( Lower(layer) ) AS testFld");
}

} // namespace

} // namespace fdo_text_form_test
