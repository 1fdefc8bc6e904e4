// The configuration dialog: which tabs a selection gets and in what order, tabs coming and
// going with the target class, the missing marker and the refresh button, and the results.

#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTabWidget>
#include <QtTest/QTest>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "DataSources/DataSourceConfigurationDlg.h"
#include "DataSources/DsCommonWidget.h"
#include "DataSources/DsGeoLocWidget.h"
#include "DsPagesTown.h"
#include "svdata/ClassType.h"
#include "svdata/Terrain.h"
#include "ui_DataSourceConfigurationDlg.h"
#include "ui_DsCommonWidget.h"
#include "ui_DsGeoLocWidget.h"

namespace data_source_configuration_dlg_test {

using namespace apptest;

// A page of a given key that applies while told so.
class StubPage : public orv::DsCfgWidget {
public:
    // The title and order key stay fixed for the page's life; a test varies only `applies`.
    StubPage(QString title, int order, QWidget* parent)
        : orv::DsCfgWidget(parent), m_title(std::move(title)), m_order(order) {}
    QString title() const override { return m_title; }
    int order() const override { return m_order; }
    // The answer decides whether the page gets a tab. A test flips `applies` and then calls the
    // dialog's onTypeModified(), which asks the pages again.
    bool update() override { return applies; }
    bool applies = true;

private:
    QString m_title;
    int m_order;
};

// One dialog for the suite: its geo-location page loads the system dictionary.
class DataSourceConfigurationDlgTest : public DsPagesTown {
public:
    static orv::DataSourceConfigurationDlg& Dialog() {
        // Built by the first test that needs it and then shared, so tabs, results and
        // configurations of one test are still there in the next. Tests that depend on the tabs
        // therefore begin with their own setConfigs().
        if (!dialog)
            dialog = new orv::DataSourceConfigurationDlg;
        return *dialog;
    }
    static void TearDownTestSuite() {
        delete dialog;
        // Resetting the pointer lets a repeated run of the suite build a new dialog instead of
        // using the deleted one.
        dialog = nullptr;
    }
    static QTabWidget* Tabs() { return Dialog().form()->dsConfigureTabs; }
    static QStringList Row() {
        QStringList titles;
        // Titles are read from left to right, so comparing the list checks both which tabs exist
        // and their order.
        for (int i = 0; i < Tabs()->count(); ++i)
            titles.append(Tabs()->tabText(i));
        return titles;
    }
    // A class of the model of that class type.
    static std::wstring ClassOfType(int type) {
        const fdo::DatabaseDef& schema = db()->Schema();
        // The first class of the wanted type in schema order wins.
        for (int i = 0; i < schema.Count(); ++i)
            if (db()->GetClassType(schema[i].Name()) == type)
                return schema[i].Name();
        // ASSERT macros cannot be used in a function that returns a value, so this records a
        // failure and the caller goes on with an empty name.
        ADD_FAILURE() << "no class of type " << type;
        return std::wstring();
    }
    static bool Missing(int tab) {
        const QIcon icon = Tabs()->tabIcon(tab);
        // A tab without an icon is a complete one. Otherwise the icons are compared as rendered
        // pixels, because QIcon has no equality operator.
        if (icon.isNull())
            return false;
        const QImage shown = icon.pixmap(16, 16).toImage();
        const QImage missing = QIcon(":/Icons/Import/missing.png").pixmap(16, 16).toImage();
        // Two null images compare equal, so without the first check an icon resource that failed
        // to load could pass for a shown marker.
        return !missing.isNull() && shown == missing;
    }

    static orv::DataSourceConfigurationDlg* dialog;
};

orv::DataSourceConfigurationDlg* DataSourceConfigurationDlgTest::dialog = nullptr;

TEST_F(DataSourceConfigurationDlgTest, FormAndPagesInCreationOrder) {
    orv::DataSourceConfigurationDlg& dlg = Dialog();
    EXPECT_EQ(dlg.objectName(), "DataSourceConfigurationDlg");
    EXPECT_EQ(dlg.windowTitle(), "Data Source Configuration");
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowContextHelpButtonHint);
    // A doubled ampersand is Qt's escape for a literal one; a single one would mark a shortcut
    // key.
    EXPECT_EQ(dlg.form()->btnOkRefresh->text(), "Close && Refresh");
    EXPECT_TRUE(dlg.form()->okButton->isDefault());
    QStringList keys;
    for (const orv::DsCfgWidget* page : dlg.pages())
        keys.append(page->title() + ":" + QString::number(page->order()));
    // The first entry, with an empty title and key -1, is the form's commonWidget; the tab called
    // "Common" is a different page with key 0. Other tests take the geo-location page as
    // pages()[1], so a change in creation order breaks them too.
    const QStringList expected = {":-1",         "Geo Location:5", "Common:0",
                                  "Source:5",    "Table:10",       "Script:11",
                                  "3D Model:10", "Raster:10",      "Tooltip:6"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(dlg.pages().front(), dlg.form()->commonWidget);
}

TEST_F(DataSourceConfigurationDlgTest, TabRowsOfEachSelection) {
    const std::wstring rich = ClassOfType(orv::ClassType_Transportation);
    const std::wstring furniture = ClassOfType(orv::ClassType_CityFurniture);
    // Sets the class on the configuration it is given and hands back the same pointer, so a case
    // can be written in one expression.
    auto into = [](ConfigPtr c, const std::wstring& cls) {
        c->targetClassName = cls;
        return c;
    };
    // Rows are sorted by order key, equal keys in creation order. The first case gives Common 0,
    // Geo Location 5, Source 5, Tooltip 6, Table 10, Script 11; Geo Location precedes Source
    // because it was created earlier.
    struct Case {
        const char* what;
        ConfigList configs;
        QStringList row;
    } cases[] = {
        {"vector, class above 200",
         {into(vector(), rich)},
         {"Common", "Geo Location", "Source", "Tooltip", "Table", "Script"}},
        {"vector into the terrain surface",
         {into(vector(), orv::TerrainSurface::ClassName())},
         {"Geo Location", "Source"}},
        {"OBJ", {into(model3d(), furniture)}, {"Geo Location", "Tooltip", "3D Model"}},
        {"OBJ without a class", {into(model3d(), L"")}, {"Geo Location", "3D Model"}},
        {"GeoTIFF", {raster()}, {"Geo Location", "Raster"}},
        {"LandXML", {landXml()}, {"Geo Location"}},
        {"vector with a raster", {into(vector(), rich), raster()}, {"Geo Location"}},
        {"two vectors, classes above 200",
         {into(vector("roads.shp"), rich), into(vector("paths.shp"), rich)},
         {"Common", "Geo Location", "Source", "Tooltip", "Table", "Script"}},
    };
    // All cases run on the same dialog, so each one also checks that tabs of the previous
    // selection are gone, such as "Raster" when the LandXML case follows the GeoTIFF one.
    for (Case& c : cases) {
        Dialog().setConfigs(c.configs);
        EXPECT_EQ(Row(), c.row) << c.what;
        EXPECT_EQ(Tabs()->currentIndex(), 0) << c.what;
        EXPECT_TRUE(Dialog().isEnabled()) << c.what;
        // Pages that are not tabs are hidden.
        for (orv::DsCfgWidget* page : Dialog().pages())
            if (page != Dialog().form()->commonWidget && Tabs()->indexOf(page) < 0)
                EXPECT_TRUE(page->isHidden()) << c.what << " " << page->title().toStdString();
    }
    Dialog().setConfigs(cases[0].configs);
    EXPECT_EQ(Tabs()->tabText(Tabs()->currentIndex()), "Common");
}

TEST_F(DataSourceConfigurationDlgTest, ChangingTheClassRemovesAndReinsertsPagesInPlace) {
    const std::wstring rich = ClassOfType(orv::ClassType_Transportation);
    // The list holds pointers, so the test and the dialog work on the same configuration: a choice
    // made in the dialog can be read back through list[0], and a class set there is seen by the
    // dialog.
    ConfigList list = {vector()};
    list[0]->targetClassName = rich;
    Dialog().setConfigs(list);
    const QStringList full =
        QStringList({"Common", "Geo Location", "Source", "Tooltip", "Table", "Script"});
    ASSERT_EQ(Row(), full);
    Ui_DsCommonWidget* common = Dialog().form()->commonWidget->form();
    QSignalSpy typeModified(Dialog().form()->commonWidget, &orv::DsCommonWidget::typeModified);

    // Choosing the class in the common page's box, as the user does.
    auto choose = [&](const std::wstring& cls) {
        // The box lists display names, not class names, so the class is translated before the
        // search.
        const QString display = QString::fromStdWString(db()->GetSchemaInfo().displayName(cls));
        const int index = common->typeBox->findText(display);
        // A fatal assertion inside a lambda leaves only the lambda; the test itself would go on to
        // the checks after the call.
        ASSERT_GE(index, 0) << display.toStdString();
        common->typeBox->setCurrentIndex(index);
        // Qt emits activated() only for a choice by the user, not for setCurrentIndex(), so it has
        // to be emitted by hand.
        emit common->typeBox->activated(index);
    };
    choose(orv::TerrainSurface::ClassName());
    EXPECT_EQ(list[0]->targetClassName, orv::TerrainSurface::ClassName());
    // One choice must give exactly one signal, although the index change and the activation are
    // two separate steps here.
    EXPECT_EQ(typeModified.count(), 1);
    EXPECT_EQ(Row(), QStringList({"Geo Location", "Source"}));
    choose(rich);
    // "Common" has to return in front of the two tabs that stayed, and the other three behind
    // them.
    EXPECT_EQ(Row(), full);

    // Set apart from the editors: a class of type 200 or below drops "Tooltip" alone.
    list[0]->targetClassName = orv::TerrainSurface::ClassName();
    // Assigning the field emits no signal, so the slot is called directly.
    Dialog().onTypeModified();
    list[0]->targetClassName = rich;
    Dialog().onTypeModified();
    EXPECT_EQ(Row(), full);
}

TEST_F(DataSourceConfigurationDlgTest, IncompletePagesMarkTheirTabAndBlockRefreshOnly) {
    orv::DataSourceConfigurationDlg& dlg = Dialog();
    ConfigList list = {raster()};
    dlg.setConfigs(list);
    ASSERT_EQ(Row(), QStringList({"Geo Location", "Raster"}));
    EXPECT_FALSE(Missing(0));
    EXPECT_FALSE(Missing(1));
    EXPECT_TRUE(dlg.form()->btnOkRefresh->isEnabled());

    // The geo-location page loses its source system.
    list[0]->srcCSCode.clear();
    orv::DsCfgWidget* geo = dlg.pages()[1];
    // Clearing the field notifies nobody. The page first evaluates itself again, then its signal
    // makes the dialog renew the marker and the button.
    geo->update();
    emit geo->modified();
    EXPECT_TRUE(Missing(0));
    EXPECT_FALSE(Missing(1));
    EXPECT_FALSE(dlg.form()->btnOkRefresh->isEnabled());
    EXPECT_TRUE(dlg.form()->okButton->isEnabled());
    EXPECT_TRUE(dlg.form()->cancelButton->isEnabled());
    // show() does not block as exec() would, so the test can click a button and read the result
    // afterwards.
    dlg.show();
    QTest::mouseClick(dlg.form()->okButton, Qt::LeftButton);
    // 1 is QDialog::Accepted: OK stays available with an incomplete page, only the refresh is held
    // back.
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_TRUE(dlg.isHidden());

    // The common page without a class counts though it is not a tab, and marks no tab.
    ConfigList noClass = {raster()};
    noClass[0]->targetClassName.clear();
    dlg.setConfigs(noClass);
    EXPECT_FALSE(dlg.form()->btnOkRefresh->isEnabled());
    for (int i = 0; i < Tabs()->count(); ++i)
        EXPECT_FALSE(Missing(i)) << i;

    // Complete again: the refresh button ends the dialog with 2.
    ConfigList good = {raster()};
    dlg.setConfigs(good);
    // Fatal, because a click on a disabled button does nothing and the checks below would then
    // only report a leftover result.
    ASSERT_TRUE(dlg.form()->btnOkRefresh->isEnabled());
    dlg.show();
    QTest::mouseClick(dlg.form()->btnOkRefresh, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), 2);
    EXPECT_TRUE(dlg.isHidden());
}

TEST_F(DataSourceConfigurationDlgTest, PlacingCancelAndEmptySelection) {
    orv::DataSourceConfigurationDlg& dlg = Dialog();
    // A model placed by hand, with no class yet: incomplete, but placing still ends it with 4.
    ConfigPtr model = model3d();
    model->posCSCode = L"UTM84-32N";
    // The point lies 10 units inside the lower left corner of the city extent set below, which
    // runs from (500000, 5000000) to (501000, 5001000).
    model->position = orv::Vec3d(500010, 5000010, 0);
    model->targetClassName.clear();
    ConfigList list = {model};
    city()->setExtent(orv::BBox2d(orv::Vec2d(500000, 5000000), orv::Vec2d(501000, 5001000)));
    dlg.setConfigs(list);
    EXPECT_FALSE(dlg.form()->btnOkRefresh->isEnabled());
    // The cast is unchecked and relies on the geo-location page being the second one created.
    auto* geo = static_cast<orv::DsGeoLocWidget*>(dlg.pages()[1]);
    ASSERT_TRUE(geo->form()->btnPlacing->isEnabled());
    dlg.show();
    QTest::mouseClick(geo->form()->btnPlacing, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), 4);
    EXPECT_TRUE(dlg.isHidden());
    // Back to a default box, so that the following steps do not run with this extent.
    city()->setExtent(orv::BBox2d());

    // Cancel after an edit: 0, the edit stays in the configuration.
    ConfigList named = {raster()};
    dlg.setConfigs(named);
    Ui_DsCommonWidget* common = dlg.form()->commonWidget->form();
    dlg.show();
    common->nameEdit->setFocus();
    // With the old name selected, typing replaces it; otherwise the new text would be added to it.
    common->nameEdit->selectAll();
    QTest::keyClicks(common->nameEdit, "Ground texture");
    QTest::keyClick(common->nameEdit, Qt::Key_Return);
    EXPECT_EQ(named[0]->name, L"Ground texture");
    QTest::mouseClick(dlg.form()->cancelButton, Qt::LeftButton);
    // 0 is QDialog::Rejected. The dialog does not undo the edit, so restoring the configuration is
    // left to whoever opened it.
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(named[0]->name, L"Ground texture");

    // Nothing selected: disabled, no tab, every page hidden.
    ConfigList none;
    dlg.setConfigs(none);
    EXPECT_FALSE(dlg.isEnabled());
    EXPECT_EQ(Tabs()->count(), 0);
    // -1 is what QTabWidget reports when it has no tabs.
    EXPECT_EQ(Tabs()->currentIndex(), -1);
    // Here the common page must be hidden too, whereas the check after an ordinary selection
    // leaves it out.
    for (orv::DsCfgWidget* page : dlg.pages())
        EXPECT_TRUE(page->isHidden()) << page->title().toStdString();
    EXPECT_FALSE(dlg.form()->btnOkRefresh->isEnabled());
    // A selection again brings the common page back.
    ConfigList again = {raster()};
    dlg.setConfigs(again);
    EXPECT_TRUE(dlg.isEnabled());
    // isHidden() tells whether the widget itself was hidden, so the check holds although the
    // dialog is not on screen; isVisible() would be false here.
    EXPECT_FALSE(dlg.form()->commonWidget->isHidden());
}

TEST_F(DataSourceConfigurationDlgTest, ReinsertedPagesTakeTheirSortedPlace) {
    // A dialog of its own, because the added pages would otherwise stay in the shared one. The
    // stubs are its children and are destroyed with it.
    orv::DataSourceConfigurationDlg dlg;
    QTabWidget* tabs = dlg.form()->dsConfigureTabs;
    auto* early = new StubPage("Early", 5, &dlg);
    auto* middle = new StubPage("Middle", 7, &dlg);
    auto* late = new StubPage("Late", 10, &dlg);
    auto* last = new StubPage("Last", 20, &dlg);
    // Added in descending key order, so the sorted row expected below cannot come from the order
    // of adding.
    for (StubPage* page : {last, late, middle, early})
        dlg.addPage(page);
    // Row() reads the shared dialog, so this one needs its own reader.
    auto row = [&] {
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles.append(tabs->tabText(i));
        return titles;
    };
    ConfigList list = {raster()};
    dlg.setConfigs(list);
    // Equal keys in the order the pages were added: "Geo Location" (5) before "Early" (5),
    // "Raster" (10) before "Late" (10).
    ASSERT_EQ(row(), QStringList({"Geo Location", "Early", "Middle", "Raster", "Late", "Last"}));
    for (StubPage* page : {early, middle, late, last})
        page->applies = false;
    dlg.onTypeModified();
    EXPECT_EQ(row(), QStringList({"Geo Location", "Raster"}));
    // Taking a page out of a QTabWidget does not delete it, so the pointer stays valid and the
    // page can return later.
    EXPECT_TRUE(middle->isHidden());
    middle->applies = last->applies = true;
    dlg.onTypeModified();
    // Middle (7) goes between Geo Location (5) and Raster (10), and Last (20) goes to the end.
    EXPECT_EQ(row(), QStringList({"Geo Location", "Middle", "Raster", "Last"}));
    // A page of a key equal to a tab's goes after it; pages already shown stay where they are.
    early->applies = late->applies = true;
    dlg.onTypeModified();
    // Early (5) lands between Geo Location (5) and Middle (7), Late (10) between Raster (10) and
    // Last (20), which restores the first row.
    EXPECT_EQ(row(), QStringList({"Geo Location", "Early", "Middle", "Raster", "Late", "Last"}));
}

} // namespace data_source_configuration_dlg_test
