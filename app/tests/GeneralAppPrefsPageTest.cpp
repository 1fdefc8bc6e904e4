/*
 * Checks that the general preferences page shows what the settings store and the application hold,
 * and that OK carries its choices back. A test first puts values into the store or the
 * application, then calls open() to build a dialog that shows them, and then presses its buttons.
 * OK writes the settings and passes the level of detail to CityGenerator and the unit to the
 * application; Cancel leaves the stored values and the unit alone. Because the store is the
 * application's own, the fixture removes its keys before and after each test.
 */
#include <memory>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "Dialogs/AppPreferencesDialog.h"
#include "Dialogs/GeneralAppPrefsPage.h"
#include "svframework/Widgets/LengthUnitComboBox.h"
#include "svgenerator/CityGenerator.h"
#include "svgenerator/TileCacheUpdater.h"
#include "svtest/ScriptedPrompt.h"

namespace general_app_prefs_page_test {

using apptest::App;

// The page inside the dialog, over a clean settings store and an updater of the test's own
// whose thread never runs.
class GeneralPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = App().UserSettings();
        ASSERT_NE(settings, nullptr);
        for (const char* key : {"View/LOD", "LOD Quality", "DefaultLengthUnit"})
            settings->remove(QString::fromLatin1(key));
        orv::TileCacheUpdater::Settings s;
        s.startThread = false;
        s.workers = 1;
        updater = std::make_unique<orv::TileCacheUpdater>(s);
        orv::CityGenerator::SetUpdater(updater.get());
    }
    void TearDown() override {
        // CityGenerator was given a raw pointer, so it is cleared here, before the fixture's
        // destruction frees the updater.
        orv::CityGenerator::SetUpdater(nullptr);
        for (const char* key : {"View/LOD", "LOD Quality", "DefaultLengthUnit"})
            settings->remove(QString::fromLatin1(key));
    }

    // A dialog holding a new general page.
    void open() {
        // A later open() in the same test replaces the dialog and sets the pointers below afresh,
        // so widget pointers copied before it must not be used after it.
        dialog = std::make_unique<orv::AppPreferencesDialog>();
        page = new GeneralAppPrefsPage;
        ASSERT_TRUE(dialog->addPage(page, page));
        lod = page->findChild<QComboBox*>("comboBoxLOD");
        units = page->findChild<orv::LengthUnitComboBox*>("comboBoxUnits");
        slider = page->findChild<QSlider*>("lodSlider");
        ASSERT_TRUE(lod && units && slider);
    }
    void press(QDialogButtonBox::StandardButton which) {
        dialog->findChild<QDialogButtonBox*>()->button(which)->click();
    }

    QSettings* settings = nullptr;
    // Declared before the dialog, so it is destroyed after it.
    std::unique_ptr<orv::TileCacheUpdater> updater;
    std::unique_ptr<orv::AppPreferencesDialog> dialog;
    GeneralAppPrefsPage* page = nullptr;
    QComboBox* lod = nullptr;
    orv::LengthUnitComboBox* units = nullptr;
    QSlider* slider = nullptr;
    svtest::ScopedPrompt prompt;
};

TEST_F(GeneralPageTest, FormAndDefaultsWithoutSettings) {
    // No unit is stored, so the box must take the application's; feet cannot be mistaken for the
    // default, meters.
    App().SetLengthUnit(orv::Unit(5)); // feet
    open();
    EXPECT_EQ(page->windowTitle(), "General");
    EXPECT_EQ(dialog->findPage("General"), page);
    ASSERT_EQ(lod->count(), 3);
    EXPECT_EQ(lod->itemText(0), "Low");
    EXPECT_EQ(lod->itemText(2), "High");
    EXPECT_EQ(lod->currentText(), "Medium");
    EXPECT_EQ(units->currentLengthUnit(), orv::Unit(5));
    // Position p stands for quality 2 to the power p, so 0 means 1 and the range runs from 1/128
    // to 128.
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(slider->minimum(), -7);
    EXPECT_EQ(slider->maximum(), 7);
}

TEST_F(GeneralPageTest, StoredQualityShowsNearestPowerOfTwoAndSavesIt) {
    struct Case {
        QVariant stored;
        int position;
        double saved;
    };
    // The expected positions match the rounded base-2 logarithm: 3.0 gives about 1.58, so 2, saved
    // as 4.0; 0.75 gives about -0.42, so 0, saved as 1.0. 1000 lies beyond 128 and falls back to
    // 0, not to the end at 7; so do 0 and -2, which have no real logarithm.
    for (const Case& c : {Case{3.0, 2, 4.0}, Case{0.75, 0, 1.0}, Case{1000.0, 0, 1.0},
                          Case{128.0, 7, 128.0}, Case{0.0078125, -7, 0.0078125}, Case{-2.0, 0, 1.0},
                          Case{0.0, 0, 1.0}, Case{1.5, 1, 2.0}}) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        settings->setValue("LOD Quality", c.stored);
        open();
        EXPECT_EQ(slider->value(), c.position);
        press(QDialogButtonBox::Ok);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_DOUBLE_EQ(settings->value("LOD Quality").toDouble(), c.saved);
    }
}

// A stored index outside 0 to 2 shows Low, whereas a missing key shows Medium.
TEST_F(GeneralPageTest, LevelOfDetailOutOfRangeShowsLowAndOkStoresIt) {
    settings->setValue("View/LOD", 5);
    open();
    EXPECT_EQ(lod->currentText(), "Low");
    press(QDialogButtonBox::Ok);
    EXPECT_EQ(settings->value("View/LOD").toInt(), 0);
    EXPECT_EQ(orv::CityGenerator::GetGeneratorLOD(), orv::TileSetInfo::LOD_Low);

    settings->setValue("View/LOD", 2);
    open();
    EXPECT_EQ(lod->currentText(), "High");
    press(QDialogButtonBox::Ok);
    EXPECT_EQ(settings->value("View/LOD").toInt(), 2);
    EXPECT_EQ(orv::CityGenerator::GetGeneratorLOD(), orv::TileSetInfo::LOD_High);
}

TEST_F(GeneralPageTest, RestoreDefaultsThenOkStoresDefaultsAndCancelStoresNothing) {
    settings->setValue("View/LOD", 2);
    settings->setValue("LOD Quality", 16.0);
    App().SetLengthUnit(orv::Unit(7)); // miles
    open();
    // Restore Defaults changes the widgets alone, as the values after Cancel show.
    press(QDialogButtonBox::RestoreDefaults);
    EXPECT_EQ(lod->currentText(), "Medium");
    EXPECT_EQ(units->currentLengthUnit(), orv::Meters);
    EXPECT_EQ(slider->value(), 0);
    press(QDialogButtonBox::Cancel);
    EXPECT_EQ(settings->value("View/LOD").toInt(), 2);
    EXPECT_DOUBLE_EQ(settings->value("LOD Quality").toDouble(), 16.0);
    EXPECT_EQ(App().GetLengthUnit(), orv::Unit(7));

    open();
    press(QDialogButtonBox::RestoreDefaults);
    press(QDialogButtonBox::Ok);
    EXPECT_EQ(settings->value("View/LOD").toInt(), 1);
    EXPECT_EQ(orv::CityGenerator::GetGeneratorLOD(), orv::TileSetInfo::LOD_Medium);
    EXPECT_DOUBLE_EQ(settings->value("LOD Quality").toDouble(), 1.0);
    EXPECT_EQ(App().GetLengthUnit(), orv::Meters);
    EXPECT_EQ(settings->value("DefaultLengthUnit").toInt(), 2);
}

TEST_F(GeneralPageTest, UnitChangeIsAnnouncedOnlyWhenItDiffers) {
    App().SetLengthUnit(orv::Meters);
    // Made after the unit is set to meters, so that call is not counted.
    QSignalSpy changed(&App(), &orv::OrvApplication::LengthUnitChanged);
    open();
    units->setCurrentLengthUnit(orv::Unit(3)); // kilometres
    press(QDialogButtonBox::Ok);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(App().GetLengthUnit(), orv::Unit(3));
    open();
    EXPECT_EQ(units->currentLengthUnit(), orv::Unit(3));
    press(QDialogButtonBox::Ok);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(GeneralPageTest, PageWithoutChoicesIsInvalid) {
    open();
    units->setCurrentIndex(-1);
    QString message;
    EXPECT_FALSE(page->validate(message));
    EXPECT_EQ(message, "A valid default unit of measure must be selected.");
    // With both boxes empty the level of detail is named first, and the unit message gives way to
    // it.
    lod->setCurrentIndex(-1);
    EXPECT_FALSE(page->validate(message));
    EXPECT_EQ(message, "A Level-of-Detail must be selected.");
    // Queued before OK is pressed, because the page's message is asked for during the click.
    prompt->answerMessage(orv::UiPrompt::Close);
    press(QDialogButtonBox::Ok);
    ASSERT_EQ(prompt->requests().size(), 1u);
    EXPECT_EQ(prompt->requests()[0].text, L"A Level-of-Detail must be selected.");
    // An invalid QVariant means the key is absent, so the refused OK saved no level of detail.
    EXPECT_EQ(settings->value("View/LOD"), QVariant());
}

} // namespace general_app_prefs_page_test
