// Which parts of a filter featuredb's OGR back end sends to OGR, per driver: the table of
// cases the OGR providers run as well.
#include "OgrFilter.h"
#include "svtest/OgrFilterCases.h"

#include "featuredb/ColumnDef.h"
#include "featuredb/TableDef.h"

#include "Fdo/Fdo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ogr_filter_test {

namespace {

TEST(OgrFilterDialect, SharedTableOfCases) {
    // The order matters: the table definition below names fid and geom by their positions 0 and 1.
    // The other columns differ in type, so that cases can depend on the type of the column they
    // filter.
    const struct {
        const wchar_t* name;
        fdo::ColumnDef::DataType type;
    } columns[] = {{L"fid", fdo::ColumnDef::Int64},   {L"geom", fdo::ColumnDef::Geometry},
                   {L"name", fdo::ColumnDef::String}, {L"v", fdo::ColumnDef::Int32},
                   {L"r", fdo::ColumnDef::Double},    {L"d", fdo::ColumnDef::DateTime},
                   {L"b", fdo::ColumnDef::BLOB}};
    std::vector<fdo::ColumnDef> defs(sizeof columns / sizeof columns[0]);
    for (size_t i = 0; i < defs.size(); ++i)
        defs[i].Initialize(columns[i].name, columns[i].type, 0, fdo::Value(), nullptr);
    fdo::TableDef def;
    def.Initialize(nullptr, L"t", defs.data(), static_cast<int>(defs.size()), 0, 1, 0);

    int count = 0;
    const svtest::OgrFilterCase* cases = svtest::OgrFilterCases(count);
    for (int i = 0; i < count; ++i) {
        const svtest::OgrFilterCase& c = cases[i];
        // Narrows the filter character by character, which is enough for a readable trace of ASCII
        // text.
        SCOPED_TRACE(std::string(c.driver) + " / " +
                     std::string(c.filter, c.filter + std::wcslen(c.filter)));
        FdoPtr<FdoFilter> filter(FdoFilter::Parse(c.filter));
        const fdo::detail::OgrDialect dialect = fdo::detail::OgrDialectOf(c.driver, c.fidColumn);
        // Fresh for each case, so nothing from an earlier split can leak into the comparison.
        std::string text;
        std::vector<FdoPtr<FdoFilter>> residual;
        // Splits the filter in two: text receives the part OGR evaluates, residual the conditions
        // left to be tested in memory.
        fdo::detail::SplitOgrFilter(filter, def, 2, dialect, text, residual);
        EXPECT_EQ(text, c.sent);
        // Only the number of residual filters is compared, not their content.
        EXPECT_EQ(static_cast<int>(residual.size()), c.inMemory);
    }
}

} // namespace

} // namespace ogr_filter_test
