/*
 * Checks how the property and class names used in a filter are compared with a table. Check lets a
 * new parser walk the filter, which gathers the names, and then asks it whether the filter fits
 * the table; problems arrive as messages in a sink. The walk has to come first, and a parser per
 * check keeps the names of one filter out of the next. Small builders make the tables, operands
 * and conditions.
 */
#include "svcore/fdo/FdoFilterParser.h"

#include "featuredb/TableDef.h"

#include "Fdo/FdoCondition.h"
#include "Fdo/FdoDataValue.h"
#include "Fdo/FdoFunction.h"
#include "Fdo/FdoIdentifier.h"
#include "Fdo/FdoLogicalOperator.h"
#include "Fdo/FdoPtr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fdo_filter_parser_test {

namespace {

// Collects the messages; answers false to show that every one still comes.
class Messages : public orv::IEnumerate<const wchar_t*> {
public:
    bool Enumerate(const wchar_t* const& item) override {
        // Stored as a string of its own, so the text stays valid after the call that delivers it.
        texts.emplace_back(item);
        return false;
    }
    std::vector<std::wstring> texts;
};

fdo::TableDef Table(const wchar_t* name, std::vector<const wchar_t*> columns) {
    std::vector<fdo::ColumnDef> defs(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        defs[i].Initialize(columns[i], fdo::ColumnDef::String, 0, fdo::Value(), nullptr);
    fdo::TableDef def;
    def.Initialize(L"Default", name, defs.data(), static_cast<int>(defs.size()), -1, -1, 0);
    return def;
}

FdoPtr<FdoExpression> Id(const wchar_t* text) {
    // Create returns a pointer that already carries a reference; the FdoPtr takes it over without
    // adding another.
    return FdoIdentifier::Create(text);
}
FdoPtr<FdoExpression> Str(const wchar_t* text) {
    return FdoStringValue::Create(text);
}

FdoPtr<FdoFilter> Eq(const FdoPtr<FdoExpression>& a, const FdoPtr<FdoExpression>& b) {
    return FdoComparisonCondition::Create(a, FdoComparisonOperations_EqualTo, b);
}
FdoPtr<FdoFilter> And(const FdoPtr<FdoFilter>& a, const FdoPtr<FdoFilter>& b) {
    return FdoBinaryLogicalOperator::Create(a, FdoBinaryLogicalOperations_And, b);
}

// Runs the parser over the filter and checks it against the table.
std::vector<std::wstring> Check(const FdoPtr<FdoFilter>& filter, const fdo::TableDef& table,
                                bool* applicable = nullptr) {
    orv::FdoFilterParser parser;
    filter->Process(&parser);
    Messages messages;
    const bool ok = parser.IsFilterApplicable(table, messages);
    if (applicable)
        *applicable = ok;
    // Holds for each filter checked here: the answer is true exactly when no message came.
    EXPECT_EQ(ok, messages.texts.empty());
    return messages.texts;
}

} // namespace

TEST(FdoFilterParserTest, LiteralsOnlyFitEveryTable) {
    bool ok = false;
    // No property is named, so even a table without columns fits.
    EXPECT_TRUE(Check(Eq(Str(L"a"), Str(L"b")), Table(L"Roads", {}), &ok).empty());
    EXPECT_TRUE(ok);
}

TEST(FdoFilterParserTest, MissingPropertyIsNamedOnce) {
    const fdo::TableDef roads = Table(L"Roads", {L"Name", L"Width"});
    // Name is a column, so only Lanes is reported, with the table's name in front.
    EXPECT_EQ(Check(Eq(Id(L"Name"), Id(L"Lanes")), roads),
              std::vector<std::wstring>{L"Roads: property not found: Lanes"});
    // Three uses of the same missing property give one message.
    const auto filter = And(Eq(Id(L"Lanes"), Str(L"1")),
                            And(Eq(Id(L"Lanes"), Str(L"2")), Eq(Str(L"3"), Id(L"Lanes"))));
    EXPECT_EQ(Check(filter, roads).size(), 1u);
    // Exact, case-sensitive comparison with the columns.
    EXPECT_EQ(Check(Eq(Id(L"name"), Str(L"x")), roads),
              std::vector<std::wstring>{L"Roads: property not found: name"});
}

TEST(FdoFilterParserTest, QualifiedNames) {
    const fdo::TableDef roads = Table(L"Roads", {L"Name"});
    // Starts as true, so the false expected below must come from the check.
    bool ok = true;
    // Class and property are judged apart: Parcels is not Roads, and Area is not a column, which
    // gives two messages with the class first.
    EXPECT_EQ(Check(Eq(Id(L"Parcels.Area"), Str(L"1")), roads, &ok),
              (std::vector<std::wstring>{L"Roads: class names do not match with: Parcels",
                                         L"Roads: property not found: Area"}));
    EXPECT_FALSE(ok);
    // The right class and column: nothing to report.
    EXPECT_TRUE(Check(Eq(Id(L"Roads.Name"), Str(L"1")), roads).empty());
    // Two different classes in one filter: the class is not checked.
    EXPECT_TRUE(
        Check(And(Eq(Id(L"Parcels.Name"), Str(L"1")), Eq(Id(L"Lots.Name"), Str(L"2"))), roads)
            .empty());
    // A scope of two classes records no class.
    EXPECT_TRUE(Check(Eq(Id(L"A.B.Name"), Str(L"1")), roads).empty());
}

TEST(FdoFilterParserTest, FunctionsAreNotEntered) {
    const fdo::TableDef roads = Table(L"Roads", {L"Width"});
    // Not a column of the table, so it would be reported if the parser looked at a function's
    // arguments.
    FdoPtr<FdoExpression> name = Id(L"Name");
    // The array only borrows the pointer; name keeps its reference while the function is built.
    FdoExpression* args[] = {name};
    FdoPtr<FdoExpression> upper(FdoFunction::Create(L"upper", args, 1));
    EXPECT_TRUE(Check(Eq(upper, Str(L"X")), roads).empty());
}

TEST(FdoFilterParserTest, PropertyConditionsAreChecked) {
    const fdo::TableDef roads = Table(L"Roads", {L"Name"});
    // A null test and an IN list carry their property name themselves instead of as an operand of
    // a comparison, so the parser has to visit these conditions as well.
    FdoPtr<FdoFilter> isNull(FdoNullCondition::Create(L"Owner"));
    EXPECT_EQ(Check(isNull, roads), std::vector<std::wstring>{L"Roads: property not found: Owner"});
    FdoString* values[] = {L"a"};
    FdoPtr<FdoFilter> in(FdoInCondition::Create(L"Kind", values, 1));
    // The IN condition now sits below a NOT, so its property is found only if the walk goes
    // through the operator.
    FdoPtr<FdoFilter> notIn(FdoUnaryLogicalOperator::Create(in, FdoUnaryLogicalOperations_Not));
    EXPECT_EQ(Check(notIn, roads), std::vector<std::wstring>{L"Roads: property not found: Kind"});
}

} // namespace fdo_filter_parser_test
