// Street widths of road styles, read from the style catalogues of a temporary model folder.

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "svtest/TempDir.h"
#include "townweave/TownweaveGenerator.h"
#include "townweave/TransportationGenerator.h"
#include "townweave/styles/CatalogueManager.h"

namespace transportation_generator_test {

// The catalogue path is relative to the folder of the collection file: SetUp writes the catalogue
// to styles/roads/Streets.xml.
const char* const kCollection = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<collection version=\"1\">\n"
                                "  <catalog type=\"Road\" path=\"roads/Streets.xml\"/>\n"
                                "</collection>\n";

// One style for each situation: lanes and width, width alone, no parameters, and a width that is
// not a number.
const char* const kStreets =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<catalog version=\"1\" type=\"Road\" id=\"Streets\" name=\"Streets\">\n"
    "  <style id=\"Motorway\" name=\"Motorway\">\n"
    "    <param name=\"lanes\" type=\"integer\" value=\"6\"/>\n"
    "    <param name=\"width\" type=\"real\" value=\"28.5\"/>\n"
    "  </style>\n"
    "  <style id=\"Lane\" name=\"Lane\">\n"
    "    <param name=\"width\" type=\"real\" value=\"3.25\"/>\n"
    "  </style>\n"
    "  <style id=\"Bare\" name=\"Without a width\"/>\n"
    "  <style id=\"Garbled\" name=\"Garbled width\">\n"
    "    <param name=\"width\" type=\"real\" value=\"wide\"/>\n"
    "  </style>\n"
    "</catalog>\n";

// The catalogue manager is one shared instance, so each test loads its own catalogues into it and
// clears them afterwards; otherwise they would still be there for the next test.
class TransportationGeneratorTest : public ::testing::Test {
protected:
    // Both files must be on disk before load is called, since it reads them through the city path
    // set here.
    void SetUp() override {
        dir.write("town.files/styles/CatalogCollection.xml", kCollection);
        dir.write("town.files/styles/roads/Streets.xml", kStreets);
        Townweave::TownweaveGenerator::Settings settings;
        settings.setCityPath(dir.wsub("town.files/"));
        settings.setResourcePath(dir.wsub("resources/"));
        Townweave::CatalogueManager::GetInstance()->load(settings, true);
    }
    void TearDown() override { Townweave::CatalogueManager::GetInstance()->clearCatalogs(); }

    svtest::TempDir dir{"street-widths"};
};

// Checks how the style's own width combines with an optional lane count and lane width, and that
// whatever cannot be resolved gives 0 instead of an error.
TEST_F(TransportationGeneratorTest, WidthsComeFromTheLoadedCataloguesAndUnknownStylesAreZero) {
    struct Case {
        const wchar_t* style;
        int lanes;
        double laneWidth;
        double width;
    };
    // -1 stands for a value not given. A lane count alone scales the style's width, 28.5 * 3 / 6 =
    // 14.25; a lane width replaces it, times the given lanes (2 * 3.5 = 7) or else the style's
    // six. A style is found only by catalogue and style id together, so Motorway without its
    // prefix gives 0.
    const Case cases[] = {
        {L"Streets:Motorway", -1, -1, 28.5},
        // Three of the motorway's six lanes, and six lanes of 4 m.
        {L"Streets:Motorway", 3, -1, 14.25},
        {L"Streets:Motorway", -1, 4.0, 24.0},
        {L"Streets:Motorway", 2, 3.5, 7.0},
        // A style without lanes keeps its width.
        {L"Streets:Lane", 4, -1, 3.25},
        {L"Streets:Bare", -1, -1, 0.0},
        {L"Streets:Garbled", -1, -1, 0.0},
        {L"Streets:Nothing", -1, -1, 0.0},
        {L"Other:Motorway", -1, -1, 0.0},
        {L"Motorway", -1, -1, 0.0},
        {L"", -1, -1, 0.0},
    };
    for (const Case& c : cases) {
        // Names the failing row in the output; copying wide characters one by one into a narrow
        // string works because the style names are plain ASCII.
        SCOPED_TRACE(testing::Message() << std::string(c.style, c.style + wcslen(c.style)) << " "
                                        << c.lanes << " " << c.laneWidth);
        EXPECT_DOUBLE_EQ(Townweave::TransportationGenerator::GetWidthForStreetStyle(
                             c.style, c.lanes, c.laneWidth),
                         c.width);
    }
}

// The same style gives 28.5 while loaded, so the 0 shows that no width outlives the clearing.
// TearDown then clears a second time, which must stay harmless.
TEST_F(TransportationGeneratorTest, ClearedCataloguesKnowNoWidth) {
    Townweave::CatalogueManager::GetInstance()->clearCatalogs();
    EXPECT_EQ(
        Townweave::TransportationGenerator::GetWidthForStreetStyle(L"Streets:Motorway", -1, -1),
        0.0);
}

} // namespace transportation_generator_test
