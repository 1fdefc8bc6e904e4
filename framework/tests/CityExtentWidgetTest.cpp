// The extent entry: typed boxes checked against the coordinate system's area, the change of
// system, and boxes loaded from a GeoTIFF and from a shapefile (made here by GDAL's tools),
// with the warnings for files that give no box.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svframework/Widgets/CityExtentWidget.h"
#include "svframework/Widgets/StandardDoubleValidator.h"
#include "svtest/Process.h"
#include "svtest/RasterFiles.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace city_extent_widget_test {

using orv::BBox;
using orv::CityExtentWidget;
using orv::Vec;
using Prompt = svtest::ScriptedPrompt;

// The order is minimum x, minimum y, maximum x, maximum y, the same as in Type, Set and Texts.
BBox<2, double> Box(double x1, double y1, double x2, double y2) {
    return BBox<2, double>(Vec<2, double>(x1, y1), Vec<2, double>(x2, y2));
}

// Fields are found by object name, so renaming one in the form breaks these tests.
QLineEdit* Field(const CityExtentWidget& widget, const char* name) {
    QLineEdit* field = widget.findChild<QLineEdit*>(QString::fromLatin1(name));
    EXPECT_NE(field, nullptr) << name;
    return field;
}

// Types the four values as a user would, one field after the other.
void Type(CityExtentWidget& widget, const QString& minX, const QString& minY, const QString& maxX,
          const QString& maxY) {
    // Names and values are paired by index, so both arrays have to keep the same order.
    const char* names[] = {"m_leMinX", "m_leMinY", "m_leMaxX", "m_leMaxY"};
    const QString values[] = {minX, minY, maxX, maxY};
    for (int i = 0; i < 4; ++i) {
        QLineEdit* field = Field(widget, names[i]);
        field->clear();
        // Key clicks pass through the field's validator one character at a time, which setText
        // does not do. The extent may thus be checked on half-typed values, and the tests ask only
        // for more than zero signals after typing.
        QTest::keyClicks(field, values[i]);
    }
}

// The texts as shown, which may differ from extent(): a rejected box leaves them standing.
QStringList Texts(const CityExtentWidget& widget) {
    QStringList out;
    for (const char* name : {"m_leMinX", "m_leMinY", "m_leMaxX", "m_leMaxY"})
        out << Field(widget, name)->text();
    return out;
}

// 17 significant digits bring any double back unchanged, so 0.1 is written as 0.10000000000000001.
// The test of the area's edges depends on this, as a rounded edge could fall outside.
QString Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return QString::fromLatin1(text);
}

// The load button starts in the user's data-source folder, a user setting.
void ExtentSetUp() {
    fwtest::TestApp& app = fwtest::App();
    // The settings are loaded only if they are not there yet. A failing ASSERT leaves just this
    // function, not the test that called it.
    if (!app.UserSettings()) {
        fwtest::Env().writeIdentity(fwtest::kIdentity);
        ASSERT_TRUE(app.LoadSettings());
    }
}

TEST(Extent, AMaximumNotAboveTheMinimumEmptiesTheExtentAndSignals) {
    fwtest::RunIsolated([] {
        ExtentSetUp();
        svtest::TempDir dir{"svextent"};
        (void)dir;

        CityExtentWidget widget;
        widget.setCoordSys(orv::SRSCoordSys::Create(L"LL84"));
        // Connected after the system is set, so only signals from the typing are counted.
        QSignalSpy changed(&widget, &CityExtentWidget::extentChanged);
        // Minimum and maximum x are both 10: equality is already too little, although the y range
        // is fine.
        Type(widget, "10", "10", "10", "20");
        EXPECT_GT(changed.count(), 0);
        EXPECT_FALSE(widget.extent().isValid());
        // The extent is emptied but the typed texts stay, so the user can correct them.
        EXPECT_EQ(Texts(widget), (QStringList{"10", "10", "10", "20"}));
        // One unit of width is enough to make the box valid again.
        Type(widget, "10", "10", "11", "20");
        EXPECT_EQ(widget.extent(), Box(10, 10, 11, 20));
    });
}

// Sets the four texts at once, as a program would, and runs the check.
void Set(CityExtentWidget& widget, double minX, double minY, double maxX, double maxY) {
    const char* names[] = {"m_leMinX", "m_leMinY", "m_leMaxX", "m_leMaxY"};
    const double values[] = {minX, minY, maxX, maxY};
    for (int i = 0; i < 4; ++i)
        Field(widget, names[i])->setText(Number(values[i]));
    // Checks the four values together once all of them are in place.
    widget.updateExtent();
}

TEST(Extent, TheEdgesOfTheSystemsAreaAreValidAndBeyondThemNot) {
    fwtest::RunIsolated([] {
        ExtentSetUp();
        svtest::TempDir dir{"svextent"};
        (void)dir;

        CityExtentWidget widget;
        const auto system = orv::SRSCoordSys::Create(L"UTM84-32N");
        widget.setCoordSys(system);
        // The limits come from the system itself, so the test holds no copy of them that could go
        // stale.
        const BBox<2, double> area = system->GetBoundary();
        ASSERT_TRUE(area.isValid());
        // With an unbounded area there would be no point beyond the edge to try.
        ASSERT_LT(area.maximum()[0], 1e100) << "a system with a bounded area";
        const double x1 = area.minimum()[0], y1 = area.minimum()[1];
        const double x2 = area.maximum()[0], y2 = area.maximum()[1];
        Set(widget, x1, y1, x2, y2);
        // Exact equality: the edges belong to the area, and the values come through the text
        // fields without loss.
        EXPECT_EQ(widget.extent(), area);
        // A millionth of each side, so a width of 1,000,000 would give a step of 1. That is small
        // enough to expose a generous tolerance and large enough not to vanish in rounding.
        const double dx = (x2 - x1) * 1e-6, dy = (y2 - y1) * 1e-6;
        // One side at a time is pushed out, first the left and then the top; a single edge outside
        // is enough to reject the box.
        Set(widget, x1 - dx, y1, x2, y2);
        EXPECT_FALSE(widget.extent().isValid());
        Set(widget, x1, y1, x2, y2 + dy);
        EXPECT_FALSE(widget.extent().isValid());
        // Moving all four edges inwards by the same step gives a valid box, so the step itself is
        // not what fails above.
        Set(widget, x1 + dx, y1 + dy, x2 - dx, y2 - dy);
        EXPECT_TRUE(widget.extent().isValid());
    });
}

// Without a system there is no area to check against: the typed box is taken. (It was read
// from a system that is not there.)
TEST(Extent, WithoutASystemTheTypedBoxIsTakenUnchecked) {
    fwtest::RunIsolated([] {
        ExtentSetUp();
        svtest::TempDir dir{"svextent"};
        (void)dir;

        CityExtentWidget widget;
        QSignalSpy changed(&widget, &CityExtentWidget::extentChanged);
        // Values far beyond usual map coordinates, which a check against an area could be expected
        // to reject.
        Type(widget, "-1000000000", "5", "2000000000", "6");
        EXPECT_GT(changed.count(), 0);
        EXPECT_EQ(widget.extent(), Box(-1e9, 5, 2e9, 6));
    });
}

TEST(Extent, TheSameSystemChangesNothingAndAnotherConvertsTheBox) {
    fwtest::RunIsolated([] {
        ExtentSetUp();
        svtest::TempDir dir{"svextent"};
        (void)dir;

        CityExtentWidget widget;
        const auto ll84 = orv::SRSCoordSys::Create(L"LL84");
        widget.setCoordSys(ll84);
        widget.setExtent(Box(9, 45, 10, 46));
        // A marker that no refill would write. If setting the same system again filled the fields,
        // the text would be a number.
        Field(widget, "m_leMinX")->setText("typed");
        widget.setCoordSys(ll84);
        EXPECT_EQ(Field(widget, "m_leMinX")->text(), "typed") << "no refill";
        // A different system converts the stored extent, not the field texts, so the marker in the
        // first field does no harm.
        widget.setCoordSys(orv::SRSCoordSys::Create(L"UTM84-32N"));
        const BBox<2, double> box = widget.extent();
        // The envelope of the four corners in zone 32, as cs2cs gives them
        // (+proj=longlat +datum=WGS84 +to +proj=utm +zone=32 +datum=WGS84).
        EXPECT_NEAR(box.minimum()[0], 500000.00, 0.01);
        EXPECT_NEAR(box.maximum()[0], 578815.30, 0.01);
        EXPECT_NEAR(box.minimum()[1], 4982950.40, 0.01);
        EXPECT_NEAR(box.maximum()[1], 5094533.59, 0.01);
        // The field shows two decimals, here 500000.00.
        EXPECT_EQ(Field(widget, "m_leMinX")->text(), QString::number(box.minimum()[0], 'f', 2));
    });
}

TEST(Extent, TheValidatorTakesPartialInputAndLeavesRangeToTheCheck) {
    fwtest::RunIsolated([] {
        ExtentSetUp();
        svtest::TempDir dir{"svextent"};
        (void)dir;

        // Range -10 to 10 with two decimals; the cases show which of these limits the validator
        // enforces.
        orv::StandardDoubleValidator validator(-10, 10, 2);
        struct Case {
            const char* text;
            int position;
            QValidator::State state;
        };
        // "5.12345" is accepted despite its five decimals. "11" and "1e3" lie above 10 but are
        // Intermediate, not Invalid, so a line edit lets them be typed and the extent check
        // decides later. Only "abc" is refused, and -10 shows that the limit itself belongs to the
        // range.
        const Case cases[] = {
            {"", 0, QValidator::Intermediate},    {".", 1, QValidator::Intermediate},
            {"-", 1, QValidator::Intermediate},   {"5.12345", 7, QValidator::Acceptable},
            {"11", 2, QValidator::Intermediate},  {"abc", 3, QValidator::Invalid},
            {"1e3", 3, QValidator::Intermediate}, {"-10", 3, QValidator::Acceptable},
        };
        for (const Case& c : cases) {
            // validate takes both arguments by reference and may change them, so each case works
            // on copies.
            QString text = QString::fromLatin1(c.text);
            int position = c.position;
            EXPECT_EQ(validator.validate(text, position), c.state) << c.text;
        }
    });
}

TEST(Extent, AGeoTiffGivesItsBoxInItsSystem) {
    fwtest::RunIsolated([] {
        ExtentSetUp();
        svtest::TempDir dir{"svextent"};
        (void)dir;

        svtest::RasterSpec spec;
        // 20 cells of 10 make a width of 200, and 10 cells of 10 a height of 100. The origin is
        // the upper left corner, so x runs from 500000 to 500200 and y down from 5000000 to
        // 4999900.
        spec.width = 20;
        spec.height = 10;
        spec.srs = "EPSG:32632";
        spec.ulx = 500000;
        spec.uly = 5000000;
        spec.cellX = 10;
        spec.cellY = 10;
        const std::string path = dir.sub("dem.tif");
        ASSERT_TRUE(svtest::MakeGeoTiff(path, spec));
        CityExtentWidget widget;
        // The same system as the file's EPSG:32632, so the box is expected without a conversion.
        widget.setCoordSys(orv::SRSCoordSys::Create(L"UTM84-32N"));
        svtest::ScopedPrompt prompt;
        // Queued first, because chooseFile asks for the file while it runs.
        prompt->answerFile(Prompt::Kind::OpenFile, {svtest::WidenUtf8(path)});
        QSignalSpy changed(&widget, &CityExtentWidget::extentChanged);
        widget.chooseFile();
        // One signal for the whole box, not one for each of the four fields it fills.
        EXPECT_EQ(changed.count(), 1);
        const BBox<2, double> box = widget.extent();
        EXPECT_NEAR(box.minimum()[0], 500000, 1e-3);
        EXPECT_NEAR(box.minimum()[1], 4999900, 1e-3);
        EXPECT_NEAR(box.maximum()[0], 500200, 1e-3);
        EXPECT_NEAR(box.maximum()[1], 5000000, 1e-3);
        // The file dialog is the only question asked: neither the system picker nor a warning
        // appeared.
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].title, L"Select Data File");
        EXPECT_NE(prompt->requests()[0].filter.find(L"Supported Extent Files"), std::wstring::npos);
        EXPECT_NE(prompt->requests()[0].filter.find(L"*.shp"), std::wstring::npos);
    });
}

// A GeoJSON file of the given features turned into a shapefile by ogr2ogr.
bool MakeShapefile(const svtest::TempDir& dir, const std::string& name, const std::string& features,
                   const std::vector<std::string>& extra = {}) {
    // The GeoJSON lies beside the shapefile under the same base name.
    const std::string json = dir.sub(name + ".geojson");
    if (!svtest::WriteText(json,
                           "{\"type\":\"FeatureCollection\",\"features\":[" + features + "]}"))
        return false;
    std::vector<std::string> args = {"ogr2ogr", "-q", "-f", "ESRI Shapefile"};
    args.insert(args.end(), extra.begin(), extra.end());
    // ogr2ogr expects the target before the source, and the extra options come ahead of both.
    args.insert(args.end(), {dir.sub(name + ".shp"), json});
    // A failed conversion is reported as false, so the caller can stop before the widget is blamed
    // for it.
    return svtest::RunProcess(args).exitCode == 0;
}

// The ring has five points because GeoJSON wants it closed by repeating the first. %g keeps six
// significant digits: 5000020 is written as 5.00002e+06 without loss, but a seven-digit value has
// to end in 0 to survive.
std::string Polygon(double x1, double y1, double x2, double y2) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"Polygon\","
                  "\"coordinates\":[[[%g,%g],[%g,%g],[%g,%g],[%g,%g],[%g,%g]]]}}",
                  x1, y1, x2, y1, x2, y2, x1, y2, x1, y1);
    return text;
}

TEST(Extent, AShapefileGivesTheBoxOfAllAndThePolygonBoxOfTheFirst) {
    fwtest::RunIsolated([] {
        ExtentSetUp();
        svtest::TempDir dir{"svextent"};
        (void)dir;

        // No edge of the first polygon is an edge of the whole. The second gives the left, bottom
        // and right edges and the third gives the top at 5000090, so the two boxes cannot be
        // mistaken for each other.
        ASSERT_TRUE(MakeShapefile(dir, "areas",
                                  Polygon(500010, 5000020, 500030, 5000040) + "," +
                                      Polygon(500000, 5000000, 500100, 5000010) + "," +
                                      Polygon(500050, 5000050, 500060, 5000090),
                                  {"-a_srs", "EPSG:32632"}));
        CityExtentWidget widget;
        widget.setCoordSys(orv::SRSCoordSys::Create(L"UTM84-32N"));
        svtest::ScopedPrompt prompt;
        prompt->answerFile(Prompt::Kind::OpenFile, {svtest::WidenUtf8(dir.sub("areas.shp"))});
        widget.chooseFile();
        // The queued file answer was used up, so the dialog really was opened.
        EXPECT_EQ(prompt->pending(), 0u);
        const BBox<2, double> box = widget.extent();
        EXPECT_NEAR(box.minimum()[0], 500000, 1e-3);
        EXPECT_NEAR(box.minimum()[1], 5000000, 1e-3);
        EXPECT_NEAR(box.maximum()[0], 500100, 1e-3);
        EXPECT_NEAR(box.maximum()[1], 5000090, 1e-3);
        // The box of the first feature alone, kept beside the extent.
        const BBox<2, double> polygon = widget.polygonBox();
        EXPECT_NEAR(polygon.minimum()[0], 500010, 1e-3);
        EXPECT_NEAR(polygon.minimum()[1], 5000020, 1e-3);
        EXPECT_NEAR(polygon.maximum()[0], 500030, 1e-3);
        EXPECT_NEAR(polygon.maximum()[1], 5000040, 1e-3);
        // The polygon box is filled although its box is not ticked, and the extent stays that of
        // all features.
        EXPECT_FALSE(widget.findChild<QCheckBox*>("m_chbUsePolygon")->isChecked());
    });
}

TEST(Extent, AShapefileWithoutSystemAsksForOneInThePicker) {
    fwtest::RunIsolated([] {
        ExtentSetUp();
        svtest::TempDir dir{"svextent"};
        (void)dir;

        ASSERT_TRUE(MakeShapefile(dir, "plain", Polygon(1, 2, 3, 4)));
        // GeoJSON counts as WGS 84 by default, so ogr2ogr can write a .prj even without -a_srs.
        // Removing it leaves the shapefile without a system.
        std::remove(dir.sub("plain.prj").c_str());
        CityExtentWidget widget;
        svtest::ScopedPrompt prompt;
        // The three answers follow the order of the questions: file dialog, picker, warning.
        prompt->answerFile(Prompt::Kind::OpenFile, {svtest::WidenUtf8(dir.sub("plain.shp"))});
        prompt->answerDialog(0); // the picker is cancelled: the load fails
        prompt->answerMessage(orv::UiPrompt::Ok);
        widget.chooseFile();
        EXPECT_FALSE(widget.extent().isValid());
        const auto requests = prompt->requests();
        // Request 0 is the file dialog, 1 the picker and 2 the warning that follows the cancelled
        // picker.
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[1].className, "orv::CSPickerWidget");
        EXPECT_EQ(requests[2].text, L"Failed to retrieve an extent from the chosen file.");
    });
}

// make prepares the file in the given folder and returns false if that preparation failed, which
// keeps a broken setup apart from the failure under test.
struct FailingFile {
    const char* name;
    std::function<bool(const svtest::TempDir&)> make;
};

// Files that give no box: the warning, and extent and fields stay as they were.
TEST(Extent, FilesThatGiveNoBoxWarnAndChangeNothing) {
    fwtest::RunIsolated([] {
        ExtentSetUp();
        svtest::TempDir dir{"svextent"};
        (void)dir;

        const FailingFile files[] = {
            {"a table without geometries",
             [](const svtest::TempDir& d) {
                 // The only feature has a null geometry, so -nlt POLYGON names the layer type that
                 // no geometry could supply.
                 return MakeShapefile(d, "empty",
                                      "{\"type\":\"Feature\",\"properties\":{\"a\":1},"
                                      "\"geometry\":null}",
                                      {"-nlt", "POLYGON", "-a_srs", "EPSG:32632"});
             }},
            {"a missing file", [](const svtest::TempDir&) { return true; }},
            // The reader breaks off inside the records: the source's error reaches the user as
            // the warning instead of leaving the button's handler.
            {"a cut shapefile",
             [](const svtest::TempDir& d) {
                 std::string features;
                 // The comma goes before every polygon but the first, which keeps the list valid
                 // JSON.
                 for (int i = 0; i < 50; ++i)
                     features += (i ? "," : "") + Polygon(500000 + i, 5000000, 500001 + i, 5000001);
                 if (!MakeShapefile(d, "cut", features, {"-a_srs", "EPSG:32632"}))
                     return false;
                 const std::string shp = d.sub("cut.shp");
                 const std::string bytes = svtest::ReadText(shp);
                 // Half of the bytes keeps the file's header, so it still opens as a shapefile,
                 // and the cut falls among the 50 records.
                 return svtest::WriteText(shp, bytes.substr(0, bytes.size() / 2));
             }},
        };
        // In the same order as files, since both are read with one index.
        const char* paths[] = {"empty.shp", "missing.shp", "cut.shp"};
        for (std::size_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(files[i].make(dir)) << files[i].name;
            CityExtentWidget widget;
            widget.setCoordSys(orv::SRSCoordSys::Create(L"UTM84-32N"));
            // A box set beforehand gives the failed load something it could wrongly overwrite.
            widget.setExtent(Box(1, 2, 3, 4));
            const QStringList before = Texts(widget);
            // Connected after setExtent, so the zero expected below counts only what the load
            // sends.
            QSignalSpy changed(&widget, &CityExtentWidget::extentChanged);
            svtest::ScopedPrompt prompt;
            prompt->answerFile(Prompt::Kind::OpenFile, {svtest::WidenUtf8(dir.sub(paths[i]))});
            prompt->answerMessage(orv::UiPrompt::Ok);
            widget.chooseFile();
            const auto requests = prompt->requests();
            // File dialog and warning only: these files do not lead to the system picker.
            ASSERT_EQ(requests.size(), 2u) << files[i].name;
            EXPECT_EQ(requests[1].title, L"Error Reading File");
            EXPECT_EQ(requests[1].text, L"Failed to retrieve an extent from the chosen file.");
            // Extent, texts and signal count are checked separately, because a load that stopped
            // halfway could have changed one without the others.
            EXPECT_EQ(widget.extent(), Box(1, 2, 3, 4)) << files[i].name;
            EXPECT_EQ(Texts(widget), before);
            EXPECT_EQ(changed.count(), 0);
        }
    });
}

} // namespace city_extent_widget_test
