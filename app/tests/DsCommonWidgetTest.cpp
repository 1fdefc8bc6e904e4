// The page protocol and the common page: what the name, description, source and type fields
// show for one or many configurations, and what an edit writes into them.

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DataSources/DsCommonWidget.h"
#include "DataSources/DsGeoLocWidget.h"
#include "DataSources/DsToolTipWidget.h"
#include "DsPagesTown.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svframework/Widgets/LinkEdit.h"
#include "svframework/Widgets/ToolTipEdit.h"
#include "ui_DsCommonWidget.h"

namespace ds_common_widget_test {

using namespace apptest;

// A page puts this marker into the placeholder of a line edit when the configurations disagree, so
// text() stays empty and what the user types starts from nothing.
const QString kMultiple = "<Multiple Values>";

// The placeholder counts only while the text is empty. A check such as Shown(edit) == "Vector"
// therefore holds whichever of the two carries the value, while the marker comes back for a mixed
// selection.
QString Shown(const QLineEdit* edit) {
    return edit->text().isEmpty() ? edit->placeholderText() : edit->text();
}

// findChildren searches all levels below the widget. A tool button need not have a default action,
// so that pointer is tested before its text; each match adds 1 to the count.
int MissingButtons(const QWidget* widget) {
    int n = 0;
    for (QToolButton* button : widget->findChildren<QToolButton*>())
        n += button->defaultAction() && button->defaultAction()->text() == "Missing Field";
    return n;
}

// The public fields that a page may write, compared bit for bit (NaN equals NaN).
struct Fields {
    // Copies the values out of the configuration, so a snapshot taken before an edit keeps the old
    // state. Two snapshots are comparable because the texts and vectors are always added in the
    // same order.
    explicit Fields(const orv::api::DataImportConfig& c)
        : texts{c.name,      c.description, c.targetClassName, c.srcCSCode,
                c.posCSCode, c.link,        c.toolTip},
          anchor(c.anchorType) {
        const orv::Vec3d* vectors[] = {&c.position, &c.offset, &c.rotation, &c.scaling};
        for (const orv::Vec3d* v : vectors)
            for (int i = 0; i < 3; ++i) {
                double d = (*v)[i];
                unsigned long long bits;
                // Copying the bytes gives the exact bit pattern, so a rounding on the way through
                // a page is caught: 0.1234567891 written back as 0.123457 gives other bits. It
                // also tells 0.0 from -0.0.
                std::memcpy(&bits, &d, sizeof bits);
                numbers.push_back(bits);
            }
    }
    bool operator==(const Fields& o) const {
        return texts == o.texts && anchor == o.anchor && numbers == o.numbers;
    }
    std::vector<std::wstring> texts;
    int anchor;
    std::vector<unsigned long long> numbers;
};

// The enumerator writes into the set through its pointer, so the set has to be declared first. The
// set drops repeated names and keeps them sorted, which std::set_intersection needs from both of
// its inputs.
std::set<std::wstring> Classes(const orv::api::DataImportConfig& config) {
    std::set<std::wstring> out;
    orv::EnumerateIntoStdWStringInsertContainer<std::set<std::wstring>> into(&out);
    config.potentialTargetClasses(into);
    return out;
}

// Keeps the order of the box, so comparing two lists checks the sorting as well as the content.
QStringList Items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

using DsCfgWidgetTest = DsPagesTown;
using DsCommonWidgetTest = DsPagesTown;

TEST_F(DsCfgWidgetTest, AnEmptyListLeavesTheEditorsAndShowingWritesNothing) {
    ConfigList one = {vector()};
    one[0]->name = L"Roads";
    orv::DsCommonWidget common;
    ASSERT_TRUE(common.setConfigs(one));
    EXPECT_EQ(common.form()->nameEdit->text(), "Roads");
    ConfigList none;
    // A false result does not mean that the page was cleared: the name from the previous list is
    // still in the editor afterwards.
    EXPECT_FALSE(common.setConfigs(none));
    EXPECT_EQ(common.form()->nameEdit->text(), "Roads");
    orv::DsGeoLocWidget& geo = geoPage();
    orv::DsToolTipWidget tips;
    EXPECT_FALSE(geo.setConfigs(none));
    EXPECT_FALSE(tips.setConfigs(none));

    // Two configurations that differ in every text and number a page shows.
    ConfigList two = {vector("roads.shp"), vector("paths.shp")};
    two[0]->name = L"Roads";
    two[1]->name = L"Paths";
    two[0]->description = L"main roads";
    two[1]->description = L"";
    two[0]->position = orv::Vec3d(500000.123456789, 5000000.5, 12.25);
    two[1]->offset = orv::Vec3d(1.5, -2.5, 0.125);
    two[0]->scaling = orv::Vec3d(2, 2, 3);
    two[0]->anchorType = orv::Center3D;
    two[0]->link = L"http://x/%Name%";
    two[1]->toolTip = L"<b>%Name%</b>";
    two[1]->posCSCode = L"LL84";
    // Shown rounded to six digits; leaving the fields must not write the rounded numbers.
    two[0]->rotation = two[1]->rotation = orv::Vec3d(0.1234567891, 45.000000001, 0);
    // Taken after the last value is set and before a page sees the list, so a write during
    // setConfigs, show or hide makes the comparison below fail.
    const Fields before0(*two[0]), before1(*two[1]);

    std::vector<orv::DsCfgWidget*> pages = {&common, &geo, &tips};
    for (orv::DsCfgWidget* page : pages) {
        // A new spy for each page, so the count below belongs to that page alone.
        QSignalSpy modified(page, &orv::DsCfgWidget::modified);
        page->setConfigs(two);
        page->show();
        // Emitting the signal runs the same slots as leaving the field, without a need for focus
        // and with no key typed.
        for (QLineEdit* edit : page->findChildren<QLineEdit*>())
            emit edit->editingFinished();
        for (orv::ToolTipEdit* edit : page->findChildren<orv::ToolTipEdit*>()) {
            emit edit->editingStarted();
            emit edit->editingFinished();
        }
        page->hide();
        EXPECT_EQ(modified.count(), 0) << page->metaObject()->className();
    }
    EXPECT_TRUE(Fields(*two[0]) == before0);
    EXPECT_TRUE(Fields(*two[1]) == before1);

    // Typing a name writes it into both; every other field keeps its own value.
    common.setConfigs(two);
    QLineEdit* name = common.form()->nameEdit;
    EXPECT_EQ(name->text(), "");
    EXPECT_EQ(name->placeholderText(), kMultiple);
    QTest::keyClicks(name, "Ways");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(two[0]->name, L"Ways");
    EXPECT_EQ(two[1]->name, L"Ways");
    // The names are put back by hand so that the full comparison with the snapshots can be used:
    // what still differs would be a field the name edit should have left alone.
    two[0]->name = L"Roads";
    two[1]->name = L"Paths";
    EXPECT_TRUE(Fields(*two[0]) == before0);
    EXPECT_TRUE(Fields(*two[1]) == before1);
}

TEST_F(DsCommonWidgetTest, NamesDescriptionsAndTheKindOfSource) {
    orv::DsCommonWidget page;
    EXPECT_EQ(page.title(), QString());
    EXPECT_EQ(page.order(), -1);
    Ui_DsCommonWidget* ui = page.form();
    QSignalSpy modified(&page, &orv::DsCfgWidget::modified);

    ConfigList two = {vector("roads.shp"), vector("paths.shp")};
    two[0]->name = L"Roads";
    two[1]->name = L"Paths";
    // Equal descriptions next to different names, so a single call covers both the common value
    // and the marker.
    two[0]->description = two[1]->description = L"network";
    ASSERT_TRUE(page.setConfigs(two));
    EXPECT_EQ(ui->nameEdit->text(), "");
    EXPECT_EQ(ui->nameEdit->placeholderText(), kMultiple);
    EXPECT_EQ(ui->descriptionEdit->text(), "network");
    EXPECT_EQ(Shown(ui->sourceEdit), "Vector");
    EXPECT_TRUE(ui->sourceEdit->isReadOnly());
    // Leaving without typing writes neither.
    emit ui->nameEdit->editingFinished();
    EXPECT_EQ(two[0]->name, L"Roads");
    EXPECT_EQ(two[1]->name, L"Paths");
    EXPECT_EQ(modified.count(), 0);
    // A finished edit of the description writes both and is announced.
    ui->descriptionEdit->selectAll();
    // The selected "network" is replaced by the first key. Seven keys and Return give one modified
    // signal in all, so the page announces the finished edit and not each key.
    QTest::keyClicks(ui->descriptionEdit, "streets");
    QTest::keyClick(ui->descriptionEdit, Qt::Key_Return);
    EXPECT_EQ(two[0]->description, L"streets");
    EXPECT_EQ(two[1]->description, L"streets");
    EXPECT_EQ(modified.count(), 1);

    // Different kinds: the read-only source field shows the marker.
    ConfigList mixed = {vector(), raster()};
    // Stops the test here if no raster configuration could be made, before the page is given a
    // null entry.
    ASSERT_TRUE(mixed[1]);
    ASSERT_TRUE(page.setConfigs(mixed));
    EXPECT_EQ(ui->sourceEdit->text(), "");
    EXPECT_EQ(ui->sourceEdit->placeholderText(), kMultiple);
    ConfigList rasterOnly = {raster()};
    page.setConfigs(rasterOnly);
    EXPECT_EQ(Shown(ui->sourceEdit), "Raster");
}

TEST_F(DsCommonWidgetTest, TheTypeBoxOffersTheClassesEveryConfigurationAllows) {
    orv::DsCommonWidget page;
    QComboBox* box = page.form()->typeBox;
    const orv::SchemaInfo& info = db()->GetSchemaInfo();

    // The display names of the classes both allow, sorted.
    ConfigList pair = {vector(), landXml()};
    ASSERT_TRUE(pair[1]);
    std::set<std::wstring> common;
    const std::set<std::wstring> a = Classes(*pair[0]), b = Classes(*pair[1]);
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(),
                          std::inserter(common, common.begin()));
    QStringList expected;
    for (const std::wstring& name : common)
        expected << QString::fromStdWString(info.displayName(name));
    // The set is ordered by class name while the box is ordered by display name, so the list has
    // to be sorted again after the translation.
    expected.sort();
    ASSERT_TRUE(page.setConfigs(pair));
    EXPECT_EQ(Items(box), expected);
    // With one shared class or none there is nothing to choose, hence enabled only from two on.
    EXPECT_EQ(box->isEnabled(), expected.size() > 1);

    ConfigList one = {vector()};
    const std::set<std::wstring> own = Classes(*one[0]);
    // With a single class the box would rightly be disabled, and the check for an enabled box
    // below would prove nothing.
    ASSERT_GT(own.size(), 1u);
    page.setConfigs(one);
    EXPECT_EQ(Items(box).size(), static_cast<int>(own.size()));
    EXPECT_TRUE(box->isEnabled());
    const QStringList items = Items(box);
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));

    // An imported configuration offers only its own class: the box is disabled.
    ConfigList withImported = {vector(), vector("paths.shp")};
    withImported[1]->targetClassName = *own.begin();
    withImported[1]->dateOfImport = L"2026-12-01 10:00:00";
    page.setConfigs(withImported);
    // The class of the imported configuration may or may not be offered for the pair, so both zero
    // and one entry pass.
    EXPECT_LE(box->count(), 1);
    EXPECT_FALSE(box->isEnabled());
}

TEST_F(DsCommonWidgetTest, AMissingClassMakesThePageIncompleteUntilOneIsChosen) {
    orv::DsCommonWidget page;
    QComboBox* box = page.form()->typeBox;
    ConfigList two = {vector("roads.shp"), vector("paths.shp")};
    const std::wstring chosen = *Classes(*two[0]).rbegin();
    two[0]->targetClassName = chosen;
    two[1]->targetClassName.clear();
    const std::wstring otherName = two[1]->name;
    ASSERT_TRUE(page.setConfigs(two));
    // One configuration without a class is enough, although the other has one. The box shows a
    // single button for the whole selection, not one for each configuration.
    EXPECT_FALSE(page.isComplete());
    EXPECT_EQ(MissingButtons(box), 1);

    std::vector<std::string> order;
    // Both slots append to one list, which makes the order visible: typeModified has to arrive
    // before modified. Two separate spies would give only the counts.
    QObject::connect(&page, &orv::DsCommonWidget::typeModified, [&] { order.push_back("type"); });
    QObject::connect(&page, &orv::DsCfgWidget::modified, [&] { order.push_back("modified"); });
    const QString shown = QString::fromStdWString(db()->GetSchemaInfo().displayName(chosen));
    // Changing the index is enough here, with no activated signal emitted by hand. If the display
    // name were not in the box, findText would give -1 and no class would be written to the second
    // configuration.
    box->setCurrentIndex(box->findText(shown));
    EXPECT_EQ(two[0]->targetClassName, chosen);
    EXPECT_EQ(two[1]->targetClassName, chosen);
    EXPECT_EQ(two[1]->name, otherName);
    EXPECT_TRUE(page.isComplete());
    EXPECT_EQ(MissingButtons(box), 0);
    EXPECT_EQ(order, (std::vector<std::string>{"type", "modified"}));
}

} // namespace ds_common_widget_test
