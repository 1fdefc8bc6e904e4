// Which parts of a filter the OGR providers send to OGR, per driver: the table of cases
// featuredb's OGR back end runs as well.
#include "OgrFilter.h"
#include "svtest/OgrFilterCases.h"

#include "Fdo/FdoFilter.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace ogr_filter_dialect_test {

namespace {

TEST(OgrProviderFilterDialect, SharedTableOfCases) {
    ogr_provider::ClassInfo info;
    const struct {
        const wchar_t* name;
        FdoDataType type;
        bool identity, geometry;
    } columns[] = {
        {L"fid", FdoDataType_Int64, true, false},    {L"geom", FdoDataType_String, false, true},
        {L"name", FdoDataType_String, false, false}, {L"v", FdoDataType_Int32, false, false},
        {L"r", FdoDataType_Double, false, false},    {L"d", FdoDataType_DateTime, false, false},
        {L"b", FdoDataType_BLOB, false, false}};
    // Counts the plain attribute columns, which are numbered apart from the identity and the
    // geometry.
    int field = 0;
    for (const auto& c : columns) {
        ogr_provider::ColumnInfo ci;
        ci.name = c.name;
        ci.type = c.type;
        ci.identity = c.identity;
        ci.geometry = c.geometry;
        // The identity gets -1 and the geometry 0 without advancing the counter, so name, v, r, d
        // and b get 0 to 4.
        ci.field = c.identity ? -1 : c.geometry ? 0 : field++;
        info.columns.push_back(ci);
    }
    // These are positions in info.columns, so they must follow the order of the table above: fid
    // is first and geom second.
    info.identity = 0;
    info.geometry = 1;

    int count = 0;
    const svtest::OgrFilterCase* cases = svtest::OgrFilterCases(count);
    for (int i = 0; i < count; ++i) {
        const svtest::OgrFilterCase& c = cases[i];
        // Narrows the filter one character at a time, which keeps the text intact for ASCII
        // filters.
        SCOPED_TRACE(std::string(c.driver) + " / " +
                     std::string(c.filter, c.filter + std::wcslen(c.filter)));
        FdoPtr<FdoFilter> filter(FdoFilter::Parse(c.filter));
        // The class is shared by the whole loop, so the key column is set again for each case, to
        // the same value that DialectOf receives.
        info.fidColumn = c.fidColumn;
        const ogr_provider::Selection sel = ogr_provider::BuildSelection(
            info, filter, ogr_provider::DialectOf(c.driver, c.fidColumn));
        EXPECT_EQ(sel.attributeFilter, c.sent);
        // The residual holds the parts that are not sent; their number is compared, not their
        // content.
        EXPECT_EQ(static_cast<int>(sel.residual.size()), c.inMemory);
    }
}

} // namespace

} // namespace ogr_filter_dialect_test
