// The geo-location page: which fields each kind of source enables, the markers of missing
// mandatory values, completeness, the placing button and what the fields show.

#include <QAction>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DataSources/DsGeoLocWidget.h"
#include "DsPagesTown.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svdata/Terrain.h"
#include "ui_DsGeoLocWidget.h"

namespace ds_geo_loc_widget_test {

using namespace apptest;

// Exercises one geo-location page, shared by the tests, against import configurations made from
// small generated files. A test builds configurations, adjusts their coordinate systems, positions
// or target class, and only then hands them to setConfigs, since the checks read what the page
// shows from that call on. Edits then go the other way, from the page's fields into the loaded
// configurations, with the modified signal counted. NaN in a coordinate stands for a value not
// entered.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The search is recursive, so buttons nested inside the field count too. A button without a
// default action adds 0, because the && stops before its text is read.
int MissingButtons(const QWidget* widget) {
    int n = 0;
    for (QToolButton* button : widget->findChildren<QToolButton*>())
        n += button->defaultAction() && button->defaultAction()->text() == "Missing Field";
    return n;
}

// The twelve number fields as "XYZ XYZ XYZ XYZ" of position, offset, scale and rotation,
// 1 for an enabled field.
std::string Enabled(Ui_DsGeoLocWidget* ui) {
    const QLineEdit* fields[] = {ui->posX, ui->posY, ui->posZ, ui->offX, ui->offY, ui->offZ,
                                 ui->sclX, ui->sclY, ui->sclZ, ui->rotX, ui->rotY, ui->rotZ};
    std::string out;
    for (int i = 0; i < 12; ++i) {
        // A space goes before indices 3, 6 and 9, so an earth-bound vector source, with the three
        // offsets and the Z scale enabled, reads "000 111 001 000".
        if (i && i % 3 == 0)
            out += ' ';
        out += fields[i]->isEnabled() ? '1' : '0';
    }
    return out;
}

// The null check comes first: if the edit had no icon and the resource failed to load, two null
// images would compare equal. Pixels are compared because separately built icons have different
// cache keys.
bool ShowsGlobe(orv::CSLineEdit* edit) {
    return edit->buttonIcon().cacheKey() != 0 &&
           edit->buttonIcon().pixmap(16).toImage() ==
               QIcon(":/Icons/Common/Globe24x24.png").pixmap(16).toImage();
}

using DsGeoLocWidgetTest = DsPagesTown;

TEST_F(DsGeoLocWidgetTest, EachKindEnablesWhatItsCapabilitiesAllow) {
    struct Case {
        const char* what;
        std::function<ConfigPtr()> make;
        int capabilities;
        const wchar_t* source; // null: as the provider set it
        std::string enabled;
        bool complete;
    };
    // The height stays NaN on purpose: the arbitrary LandXML case is expected complete with only X
    // and Y given, while the arbitrary vector case, which gets no position, is not.
    const auto positioned = [](ConfigPtr c) {
        c->posCSCode = L"UTM84-32N";
        c->position = orv::Vec3d(500010, 5000010, kNaN);
        return c;
    };
    const std::vector<Case> cases = {
        {"vector, earth-bound", [] { return vector(); }, 383, nullptr, "000 111 001 000", true},
        {"vector, arbitrary", [] { return vector(); }, 383, L"XY-M", "111 111 111 001", false},
        {"LandXML, earth-bound", [] { return landXml(); }, 383, L"UTM84-32N", "000 111 001 000",
         true},
        {"LandXML, arbitrary", [=] { return positioned(landXml()); }, 383, L"XY-M",
         "111 111 111 001", true},
        {"3D model", [=] { return positioned(model3d()); }, 510, nullptr, "111 111 111 111", true},
        {"model package",
         [] {
             ConfigPtr c = orv::api::DataImportConfig::Create(city(), L"ORV_ORVIC_CFG");
             c->srcCSCode = L"UTM84-32N";
             return c;
         },
         81, nullptr, "000 001 001 000", true},
        {"terrain surface",
         [] {
             ConfigPtr c = raster();
             // The target class decides the capabilities of a raster: as a terrain surface it gets
             // 89 and the Z offset and Z scale, as a texture 9 and only the X and Y offsets.
             c->targetClassName = orv::TerrainSurface::ClassName();
             return c;
         },
         89, nullptr, "000 111 001 000", true},
        {"other raster",
         [] {
             ConfigPtr c = raster();
             c->targetClassName = orv::TerrainTexture::ClassName();
             return c;
         },
         9, nullptr, "000 110 000 000", true},
    };
    orv::DsGeoLocWidget& page = geoPage();
    EXPECT_EQ(page.title(), "Geo Location");
    EXPECT_EQ(page.order(), 5);
    // The page is not reset between cases, so each result also shows that nothing lingers from the
    // case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigList list = {c.make()};
        ASSERT_TRUE(list[0]);
        // The override must precede both checks below: it is what turns the same vector file from
        // earth-bound to arbitrary.
        if (c.source)
            list[0]->srcCSCode = c.source;
        EXPECT_EQ(list[0]->getGeoLocationCapabilities(), c.capabilities);
        EXPECT_TRUE(page.setConfigs(list));
        EXPECT_EQ(Enabled(page.form()), c.enabled);
        EXPECT_EQ(page.isComplete(), c.complete);
        EXPECT_FALSE(page.form()->btnPlacing->isEnabled()); // the model has no extent
    }
}

TEST_F(DsGeoLocWidgetTest, MissingValuesAreMarkedAndEnteringThemCompletesThePage) {
    orv::DsGeoLocWidget& page = geoPage();
    Ui_DsGeoLocWidget* ui = page.form();
    // Listening starts before the first setConfigs, so the count checked below would also catch a
    // signal sent by merely loading configurations.
    QSignalSpy modified(&page, &orv::DsCfgWidget::modified);
    ConfigList two = {vector("roads.shp"), vector("paths.shp")};
    for (const ConfigPtr& c : two) {
        c->srcCSCode = L"XY-M";
        c->posCSCode.clear();
    }
    ASSERT_TRUE(page.setConfigs(two));
    EXPECT_FALSE(page.isComplete());
    EXPECT_EQ(MissingButtons(ui->posX), 1);
    EXPECT_EQ(MissingButtons(ui->posY), 1);
    EXPECT_EQ(MissingButtons(ui->posZ), 0);
    EXPECT_FALSE(ShowsGlobe(ui->edtPosCS));
    EXPECT_TRUE(ShowsGlobe(ui->edtSrcCS));
    // Both configurations lack the value, which counts as a common empty value and not as
    // differing ones.
    EXPECT_EQ(ui->posX->text(), "");
    EXPECT_EQ(ui->posX->placeholderText(), "<Empty>");

    // An earth-bound position system, written as WKT into both.
    ui->edtPosCS->setCoordSysWkt("UTM84-32N");
    // Emitted by hand, in place of a user's choice, to make the page write the system into the
    // configurations.
    emit ui->edtPosCS->coordSysChanged();
    for (const ConfigPtr& c : two) {
        // Searching backwards from position 0 can only match there, so this tests for a prefix.
        EXPECT_EQ(c->posCSCode.rfind(L"PROJCS[", 0), 0u);
        ASSERT_TRUE(c->posCS());
        EXPECT_FALSE(c->posCS()->IsArbitrary());
    }
    EXPECT_TRUE(ShowsGlobe(ui->edtPosCS));
    // The system alone is not enough; X and Y are still NaN.
    EXPECT_FALSE(page.isComplete());
    for (QLineEdit* field : {ui->posX, ui->posY}) {
        field->setFocus();
        QTest::keyClicks(field, field == ui->posX ? "500010.25" : "5000020");
        // Return commits the typed text.
        QTest::keyClick(field, Qt::Key_Return);
    }
    // The stored value keeps the .25 that the field's text drops. Checking X in one configuration
    // and Y in the other shows that edits reach both.
    EXPECT_EQ(two[0]->position[0], 500010.25);
    EXPECT_EQ(two[1]->position[1], 5000020.0);
    EXPECT_TRUE(std::isnan(two[1]->position[2]));
    EXPECT_TRUE(page.isComplete());
    EXPECT_EQ(MissingButtons(ui->posX), 0);
    EXPECT_EQ(MissingButtons(ui->posY), 0);
    // One for the system and one for each of the two fields: a change is signalled once, not once
    // per configuration.
    EXPECT_EQ(modified.count(), 3);
    // Six significant digits.
    EXPECT_EQ(ui->posX->text(), "500010");

    // No source system: the missing icon on the source picker.
    ConfigList none = {vector()};
    none[0]->srcCSCode.clear();
    page.setConfigs(none);
    EXPECT_FALSE(ShowsGlobe(ui->edtSrcCS));
    EXPECT_FALSE(page.isComplete());
}

TEST_F(DsGeoLocWidgetTest, MixedSelectionsAndValuesShown) {
    orv::DsGeoLocWidget& page = geoPage();
    Ui_DsGeoLocWidget* ui = page.form();
    ConfigPtr placed = model3d();
    placed->posCSCode = L"UTM84-32N";
    placed->position = orv::Vec3d(500010, 5000010, 3);
    // X offsets agree in both configurations and are shown rounded, 1234.56789 as 1234.57; Y
    // offsets differ, 0.5 against -2, so the field stays empty with a placeholder.
    placed->offset = orv::Vec3d(1234.56789, 0.5, 0);
    ConfigPtr earthBound = vector();
    earthBound->offset = orv::Vec3d(1234.56789, -2, 0);
    // The arbitrary configuration needs a position, the earth-bound one none; in either
    // order.
    for (ConfigList list : {ConfigList{placed, earthBound}, ConfigList{earthBound, placed}}) {
        ASSERT_TRUE(page.setConfigs(list));
        EXPECT_TRUE(page.isComplete());
        EXPECT_EQ(Enabled(ui), "111 111 111 001"); // 510 & 383
        EXPECT_EQ(ui->offX->text(), "1234.57");
        EXPECT_EQ(ui->offY->text(), "");
        EXPECT_EQ(ui->offY->placeholderText(), "<Multiple Values>");
        EXPECT_EQ(ui->boxAnchorType->currentText(), "Local Origin");
    }
    // One configuration lacking a mandatory X is enough to make the whole selection incomplete.
    placed->position = orv::Vec3d(kNaN, 5000010, 3);
    ConfigList list = {earthBound, placed};
    page.setConfigs(list);
    EXPECT_FALSE(page.isComplete());
    EXPECT_EQ(MissingButtons(ui->posX), 1);

    // Choosing an anchor writes it into both.
    QSignalSpy modified(&page, &orv::DsCfgWidget::modified);
    // Emitting activated stands in for a user's pick; Qt does not send it when the index is set
    // from code.
    emit ui->boxAnchorType->activated(3);
    EXPECT_EQ(earthBound->anchorType, orv::LowerLeftFront);
    EXPECT_EQ(placed->anchorType, orv::LowerLeftFront);
    EXPECT_EQ(modified.count(), 1);
}

TEST_F(DsGeoLocWidgetTest, InteractivePlacingNeedsAModelExtent) {
    orv::DsGeoLocWidget& page = geoPage();
    QPushButton* placing = page.form()->btnPlacing;
    QSignalSpy asked(&page, &orv::DsGeoLocWidget::interactivePlacing);
    ConfigPtr c = model3d();
    c->posCSCode = L"UTM84-32N";
    c->position = orv::Vec3d(500010, 5000010, 0);
    ConfigList list = {c};
    // Holds whatever ran before, because the fixture clears the extent after each test.
    ASSERT_FALSE(city()->getExtent(true).isValid());
    page.setConfigs(list);
    EXPECT_FALSE(placing->isEnabled());
    city()->setExtent(orv::BBox2d(orv::Vec2d(500000, 5000000), orv::Vec2d(501000, 5001000)));
    // The same configurations stay loaded; the button must follow the new extent without another
    // setConfigs.
    page.update();
    EXPECT_TRUE(placing->isEnabled());
    page.show();
    QTest::mouseClick(placing, Qt::LeftButton);
    EXPECT_EQ(asked.count(), 1);
    page.hide();
    // An earth-bound source is not placed by hand.
    ConfigList earthBound = {vector()};
    // The extent is still valid here, so only the kind of source can disable the button.
    page.setConfigs(earthBound);
    EXPECT_FALSE(placing->isEnabled());
    city()->setExtent(orv::BBox2d());
}

} // namespace ds_geo_loc_widget_test
