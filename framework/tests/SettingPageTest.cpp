// The preferences page of a settings group: the generator's thread limit with its range, unit
// suffixes in the editors, saving every setting into the user settings, and Reset, which
// shows the defaults without touching the settings until the page is saved.

#include <memory>

#include <unistd.h>

#include <QCoreApplication>
#include <QSettings>
#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "propertybrowser/QtIntPropertyManager.h"
#include "propertybrowser/QtProperty.h"
#include "propertybrowser/QtTreePropertyBrowser.h"
#include "svframework/NumericSetting.h"
#include "svframework/Setting.h"
#include "svframework/Utils/SettingUtil.h"
#include "svframework/Widgets/SettingPage.h"

namespace setting_page_test {

namespace {

// Tears down an existing widget application before making the new one, so a test does not start
// with settings an earlier one loaded. The identity file must be written before LoadSettings. The
// load is checked with EXPECT, since an ASSERT returns without a value and cannot stand in a
// function that returns a reference.
fwtest::TestApp& FreshApp() {
    svtest::DestroyWidgetApp();
    fwtest::TestApp& app = svtest::WidgetApp<fwtest::TestApp>();
    svtest::WidgetEnvironment::Get().writeIdentity(fwtest::kIdentity);
    EXPECT_TRUE(app.LoadSettings());
    return app;
}

// Compares the names one by one and returns the first match, or null when no property bears the
// name. Tests that go on to use the property itself should assert on the result first.
QtProperty* Property(const orv::SettingPage& page, const QString& name) {
    for (QtProperty* property : page.propertyManager()->properties())
        if (property->propertyName() == name)
            return property;
    return nullptr;
}

// Opens the property's editor in the page's browser, as a click on its value does.
QSpinBox* Editor(orv::SettingPage& page, const QString& name) {
    for (QtBrowserItem* item : page.browser()->topLevelItems()) {
        if (item->property()->propertyName() != name)
            continue;
        page.browser()->editItem(item);
        // The editor of the row edited before goes later; it must not be found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The pending deletions must have run by now, because the search covers the whole tree
        // widget. Exactly one spin box identifies the editor just opened; with none or several the
        // result is null, and the caller's assertion fails instead of checking the wrong row.
        const QList<QSpinBox*> open = page.browser()->treeWidget()->findChildren<QSpinBox*>();
        return open.size() == 1 ? open.front() : nullptr;
    }
    return nullptr;
}

// A group of two numeric settings with different units and one text setting. The test keeps its
// own shared pointers, so after a save it can read the same setting objects that it handed to the
// page through map().
struct CacheGroup {
    std::shared_ptr<orv::NumericSetting> memory = std::make_shared<orv::NumericSetting>(
        "Cache", "Memory", "", 512, 1, 4096, orv::NumericSetting::MB);
    std::shared_ptr<orv::NumericSetting> items = std::make_shared<orv::NumericSetting>(
        "Cache", "Items", "", 5, 0, 100, orv::NumericSetting::K);
    std::shared_ptr<orv::Setting> label =
        std::make_shared<orv::Setting>("Cache", "Label", "", QVariant(QString("x")));
    orv::SettingPage::Settings map() const {
        orv::SettingPage::Settings settings;
        settings.insert("Memory", memory);
        settings.insert("Items", items);
        settings.insert("Label", label);
        return settings;
    }
};

} // namespace

TEST(SettingPageTest, TheGeneratorPageShowsTheHardwareThreads) {
    fwtest::RunIsolated([] {
        FreshApp();
        // The expected numbers come from the processors online on the machine that runs the test.
        // With 8 of them the page must show 8, and the editor must accept 1 to 16.
        const int threads = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
        const orv::SettingUtil::SettingsTable table = orv::SettingUtil::GetSettings();
        ASSERT_TRUE(table.contains("Generator"));
        orv::SettingPage page(table["Generator"], "Generator");
        page.show();
        EXPECT_EQ(page.windowTitle(), "Generator");
        page.load();
        QtProperty* property = Property(page, "Max generator threads");
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(page.propertyManager()->value(property), threads);
        QSpinBox* editor = Editor(page, "Max generator threads");
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->minimum(), 1);
        EXPECT_EQ(editor->maximum(), 2 * threads);
        EXPECT_EQ(editor->suffix(), "");
        EXPECT_TRUE(editor->keyboardTracking());
        // The text is a marker: a validate() that succeeds but writes to its argument would be
        // noticed.
        QString message = "untouched";
        EXPECT_TRUE(page.validate(message));
        EXPECT_EQ(message, "untouched");
    });
}

TEST(SettingPageTest, SavingWritesEverySettingAndEditorsShowUnits) {
    fwtest::RunIsolated([] {
        fwtest::TestApp& app = FreshApp();
        CacheGroup group;
        orv::SettingPage page(group.map(), "Cache");
        page.show();
        page.load();
        ASSERT_EQ(page.propertyManager()->properties().size(), 3);
        // A text setting shows as the number it converts to: none, so 0.
        EXPECT_EQ(page.propertyManager()->value(Property(page, "Label")), 0);

        const struct {
            const char* name;
            const char* suffix;
            int minimum, maximum;
        } editors[] = {{"Memory", "MB", 1, 4096}, {"Items", "K", 0, 100}};
        for (const auto& c : editors) {
            QSpinBox* editor = Editor(page, c.name);
            ASSERT_NE(editor, nullptr) << c.name;
            EXPECT_EQ(editor->suffix(), c.suffix);
            EXPECT_EQ(editor->minimum(), c.minimum);
            EXPECT_EQ(editor->maximum(), c.maximum);
        }

        // The new value goes in through the property manager, without an editor. Until save() runs
        // it belongs to the page alone.
        page.propertyManager()->setValue(Property(page, "Memory"), 1024);
        EXPECT_TRUE(page.save());
        EXPECT_EQ(group.memory->value().toInt(), 1024);
        // value() stays in the setting's own unit, while normedValue() is in bytes: 1024 x 1024 x
        // 1024 = 1073741824.
        EXPECT_EQ(group.memory->normedValue(), 1073741824LL);
        QSettings* store = app.UserSettings();
        ASSERT_NE(store, nullptr);
        store->sync();
        EXPECT_EQ(store->value("Cache/Memory").toInt(), 1024);
        // Unchanged settings are written too.
        EXPECT_EQ(store->value("Cache/Items").toInt(), 5);
        EXPECT_EQ(store->value("Cache/Label").toInt(), 0);
    });
}

TEST(SettingPageTest, ResetShowsDefaultsAndCancelKeepsTheSettings) {
    fwtest::RunIsolated([] {
        fwtest::TestApp& app = FreshApp();
        CacheGroup group;
        // Both values must differ from the defaults 512 and 5, otherwise a reset could not be told
        // from a page that merely shows the current values.
        group.memory->setValue(2048);
        group.items->setValue(7);
        // Stored by hand so that the later check has something to compare: were reset() to write
        // the default, 512 would stand here instead of 2048.
        app.UserSettings()->setValue("Cache/Memory", 2048);
        orv::SettingPage page(group.map(), "Cache");
        page.load();
        EXPECT_EQ(page.propertyManager()->value(Property(page, "Memory")), 2048);

        // Reset, then the dialog is cancelled (which calls nothing of the page).
        page.reset();
        EXPECT_EQ(page.propertyManager()->value(Property(page, "Memory")), 512);
        EXPECT_EQ(page.propertyManager()->value(Property(page, "Items")), 5);
        EXPECT_EQ(group.memory->value().toInt(), 2048);
        EXPECT_EQ(group.items->value().toInt(), 7);
        EXPECT_EQ(app.UserSettings()->value("Cache/Memory").toInt(), 2048);

        // Reset, then OK: the defaults are saved.
        page.reset();
        // Saving is the step that carries the defaults shown by the page into the setting objects
        // and the user store.
        page.save();
        EXPECT_EQ(group.memory->value().toInt(), 512);
        EXPECT_EQ(group.items->value().toInt(), 5);
        EXPECT_EQ(app.UserSettings()->value("Cache/Memory").toInt(), 512);
    });
}

} // namespace setting_page_test
