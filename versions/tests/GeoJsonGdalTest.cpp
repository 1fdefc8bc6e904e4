/*
 * Checks the JSON geometry writer against GDAL as an independent reader. Binary FGF geometries go
 * through orv::WriteFgfAsJson into one GeoJSON feature collection in a temporary folder, and
 * ogrinfo prints that file back as WKT. The printed geometries are matched with the expected WKT
 * by position, so the case table, the features in the file and the printed lines must keep the
 * same order. Both sides pass through the same tokenizer before they are compared.
 */
#include "TestSupport.h"

#include "svversions/JsonFeatureWriter.h"

#include <gtest/gtest.h>

#include <cctype>

namespace geo_json_gdal_test {

using namespace testsupport;

namespace {

// WKT split into tokens: words, brackets, commas and numbers (compared as doubles), so that
// GDAL's number formatting does not matter.
struct Token {
    std::string word;
    double number = 0;
    bool isNumber = false;
    // Numbers must be exactly equal, with no tolerance: 123456789.125 passes only if neither the
    // writer nor GDAL's output drops a digit.
    bool operator==(const Token& o) const {
        return isNumber == o.isNumber && word == o.word && (!isNumber || number == o.number);
    }
};

// "POINT (0.1 -2.5)" gives five tokens: the word, two brackets and two numbers. Text that fits no
// token makes the whole result empty, not just shorter.
std::vector<Token> Tokens(const std::string& wkt) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < wkt.size()) {
        char c = wkt[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '(' || c == ')' || c == ',') {
            out.push_back({std::string(1, c)});
            ++i;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < wkt.size() && std::isalpha(static_cast<unsigned char>(wkt[j])))
                ++j;
            out.push_back({wkt.substr(i, j - i)});
            i = j;
        } else {
            char* end = nullptr;
            Token t;
            // strtod takes the sign and the exponent along, so -2.5 and 1e-7 are one token each.
            // When it consumes nothing, i could not advance and the loop would never end, hence
            // the early return.
            t.number = std::strtod(wkt.c_str() + i, &end);
            t.isNumber = true;
            if (end == wkt.c_str() + i)
                return {};
            out.push_back(t);
            i = static_cast<std::size_t>(end - wkt.c_str());
        }
    }
    return out;
}

TEST(GeoJsonGdalTest, GdalReadsTheGeometryObjectsAsTheSameGeometries) {
    std::string version;
    // scripts/install-deps.sh installs gdal-bin: a missing peer is a failure, not a skip.
    ASSERT_EQ(testsupport::Run({"ogrinfo", "--version"}, "", &version), 0)
        << "ogrinfo (gdal-bin) cannot be run";
    struct Case {
        Fgf fgf;
        const char* wkt;
    };
    // A simple shape starts with its type and a dimension flag, 0 for XY and 1 for XYZ: 2, 1, 2
    // and six doubles are a line of two XYZ points. A polygon then counts its rings, and each ring
    // its points. The multi types hold a count and then whole geometries, each with its own type
    // and flag.
    const Case cases[] = {
        {Fgf().I(1).I(0).Ds({0.1, -2.5}), "POINT (0.1 -2.5)"},
        {Fgf().I(2).I(1).I(2).Ds({1, 2, 3, 4.25, 5, 6}), "LINESTRING Z (1 2 3,4.25 5 6)"},
        {Fgf()
             .I(3)
             .I(0)
             .I(2)
             .I(4)
             .Ds({0, 0, 10, 0, 10, 10, 0, 0})
             .I(4)
             .Ds({1, 1, 2, 1, 2, 2, 1, 1}),
         "POLYGON ((0 0,10 0,10 10,0 0),(1 1,2 1,2 2,1 1))"},
        {Fgf().I(4).I(2).I(1).I(0).Ds({1, 2}).I(1).I(0).Ds({1e-7, 123456789.125}),
         "MULTIPOINT ((1 2),(1e-7 123456789.125))"},
        {Fgf().I(5).I(2).I(2).I(0).I(2).Ds({1, 2, 3, 4}).I(2).I(0).I(2).Ds({5, 6, 7, 8}),
         "MULTILINESTRING ((1 2,3 4),(5 6,7 8))"},
        {Fgf()
             .I(6)
             .I(2)
             .I(3)
             .I(0)
             .I(1)
             .I(4)
             .Ds({0, 0, 1, 0, 1, 1, 0, 0})
             .I(3)
             .I(0)
             .I(1)
             .I(4)
             .Ds({5, 5, 6, 5, 6, 6, 5, 5}),
         "MULTIPOLYGON (((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5)))"},
    };
    TempDir dir;
    std::string collection = "{\"type\": \"FeatureCollection\", \"features\": [\n";
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        std::string geometry;
        ASSERT_TRUE(orv::WriteFgfAsJson(geometry, cases[i].fgf.bytes().data(),
                                        static_cast<int>(cases[i].fgf.bytes().size())));
        // The writer yields only the members of the geometry object, so its braces are added here.
        collection += std::string(i ? ",\n" : "") +
                      "{\"type\": \"Feature\", \"properties\": {}, \"geometry\": {" + geometry +
                      "}}";
    }
    collection += "]}\n";
    WriteText(dir.sub("rows.geojson"), collection);

    std::string out;
    ASSERT_EQ(testsupport::Run({"ogrinfo", "-ro", "-q", "-al", dir.sub("rows.geojson")}, "", &out),
              0);
    std::vector<std::string> geometries;
    std::istringstream lines(out);
    // ogrinfo prints headings between the geometries; what stays is each line that starts with a
    // capital and is neither a feature heading (OGRFeature) nor a layer name.
    for (std::string line; std::getline(lines, line);) {
        std::size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, 3, "OGR") != 0 &&
            line.compare(first, 5, "Layer") != 0 &&
            std::isupper(static_cast<unsigned char>(line[first])))
            geometries.push_back(line.substr(first));
    }
    // The loop below indexes the cases by the printed lines, so the counts must agree first.
    ASSERT_EQ(geometries.size(), sizeof cases / sizeof cases[0]) << out;
    for (std::size_t i = 0; i < geometries.size(); ++i) {
        std::vector<Token> got = Tokens(geometries[i]);
        // Two texts that both failed to parse would compare as equal empty lists.
        ASSERT_FALSE(got.empty()) << geometries[i];
        EXPECT_TRUE(got == Tokens(cases[i].wkt)) << geometries[i] << " vs " << cases[i].wkt;
    }
}

} // namespace

} // namespace geo_json_gdal_test
