// The properties panel on models the tests fill: the caption, agreed values and the
// various-values marker, classes in common, markups left out, edits written with and without
// Auto Update and the change signals they raise, the context menu, "Select equal" and the
// map link.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "FeatureDocument.h"
#include "UrlRecorder.h"
#include "propertybrowser/QtProperty.h"
#include "propertybrowser/QtTreePropertyBrowser.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/SchemaInfo.h"
#include "svframework/Widgets/CityObjectPropertyWidget.h"
#include "svframework/Widgets/FdoEditorFactory.h"
#include "svframework/Widgets/FdoPropertyManager.h"
#include "svframework/Widgets/LengthUnitComboBox.h"
#include "svtest/Cs2cs.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/Threads.h"

namespace city_object_property_widget_test {

namespace {

using fwtest::DocumentApp;
using fwtest::FeatureDocument;

// The previous application is destroyed before the next is made, because Qt allows one application
// object at a time. Every test here begins with this call, so no test works on the application of
// an earlier one.
DocumentApp& FreshApp() {
    svtest::DestroyWidgetApp();
    return svtest::WidgetApp<DocumentApp>();
}

// The label is found by its object name, so renaming it in the panel would make findChild() return
// null and this dereference fail.
QString Caption(const orv::CityObjectPropertyWidget& panel) {
    return panel.findChild<QLabel*>("nameLabel")->text();
}

// The panel's property with the display name; null when not shown.
QtProperty* Shown(const orv::CityObjectPropertyWidget& panel, const QString& name) {
    // The top level of the tree holds the groups and the level below holds the columns. Deeper
    // levels are not searched, and the first match wins if two groups show the same name. The
    // tests look properties up again after setContent() instead of keeping the pointers.
    for (QtProperty* group : panel.tree()->properties())
        for (QtProperty* property : group->subProperties())
            if (property->propertyName() == name)
                return property;
    return nullptr;
}

void MakeCurrent(orv::CityObjectPropertyWidget& panel, QtProperty* property) {
    // A fatal assertion in a helper leaves the helper but not the test that called it. After a
    // failure here the test goes on with whatever item was current before.
    ASSERT_NE(property, nullptr);
    const QList<QtBrowserItem*> items = panel.tree()->items(property);
    ASSERT_FALSE(items.isEmpty());
    panel.tree()->setCurrentItem(items.front());
}

// Opens the editor the panel itself would use, without a click in the tree. The cast to the base
// reaches the two-argument createEditor(), which a concrete factory's own overload can hide.
// Callers check the result with qobject_cast, so a column that gets an unexpected kind of editor
// fails there.
QWidget* Edit(orv::CityObjectPropertyWidget& panel, QtProperty* property, QWidget* parent) {
    return static_cast<QtAbstractEditorFactoryBase*>(panel.editorFactory())
        ->createEditor(property, parent);
}

// Sends key events instead of calling setText(), because QLineEdit emits textEdited for typing but
// not for setText(). With an empty text the Backspace alone does the work and the field ends up
// empty.
void Retype(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Returns the ids in the order the feature set delivers them. A class that has no set in the
// selection gives an empty vector.
std::vector<std::int64_t> Selected(const FeatureDocument& doc, const wchar_t* className) {
    std::vector<std::int64_t> ids;
    const auto set = doc.selection->getFeatureSet(doc.classId(className));
    if (set) {
        orv::EnumerateIntoPushBackContainer<std::int64_t, std::vector<std::int64_t>> sink(&ids);
        set->queryFeatureIDs(sink, -1);
    }
    return ids;
}

// Reads the stored value from the database and not from the panel, so it tells whether an edit was
// really written. A failed read is reported without ending the test.
double HeightOf(const FeatureDocument& doc, std::int64_t id) {
    orv::CityObject row(doc.db(), L"Buildings");
    EXPECT_TRUE(row.queryAndRead(id));
    return row.getDoubleValue(L"_Height");
}

void SetHeight(const FeatureDocument& doc, std::int64_t id, double height) {
    orv::CityObject row(doc.db(), L"Buildings");
    // Clearing first leaves _Height as the one value set on the row when update() runs. The update
    // is then expected to touch exactly one row.
    row.clearValues();
    row.setValue(L"_Height", height);
    EXPECT_EQ(row.update(id), 1);
}

} // namespace

TEST(CityObjectPropertyWidgetTest, ShowsWhatTheSelectedFeaturesShare) {
    fwtest::RunIsolated([] {
        DocumentApp& app = FreshApp();
        svtest::ScopedPrompt prompt;
        auto doc = fwtest::MakeFeatureDocument(app);
        const std::int64_t b1 = doc->add(L"Buildings", L"Same", 0, 0);
        const std::int64_t b2 = doc->add(L"Buildings", L"Same", 5, 0);
        // Different heights under the same name give one column that disagrees and one that agrees
        // within the same selection.
        SetHeight(*doc, b1, 10);
        SetHeight(*doc, b2, 20);
        const std::int64_t road = doc->add(L"Roads", L"Same", 10, 0);
        const std::int64_t sketch = doc->add(L"Markups", L"Other", 20, 0);

        orv::CityObjectPropertyWidget panel;
        EXPECT_EQ(Caption(panel), "No Selection");
        // isHidden() is asked because the panel itself is never shown: isVisible() would be false
        // for every child, whether or not the button had been hidden.
        EXPECT_TRUE(panel.findChild<QPushButton*>("showInGoogleMaps")->isHidden());
        EXPECT_FALSE(panel.findChild<QCheckBox*>("autoUpdate")->isChecked());

        // A selection change rebuilds once the burst is over.
        doc->select(L"Buildings", {b1, b2});
        // The rebuild waits for the event loop, so events must be processed while polling. The
        // later steps call setContent() instead, which rebuilds at once and needs no waiting.
        EXPECT_TRUE(svtest::Eventually([&] {
            QCoreApplication::processEvents();
            return Caption(panel) == "Buildings (2)";
        }));
        QtProperty* name = Shown(panel, "Name");
        QtProperty* height = Shown(panel, "Height");
        ASSERT_NE(name, nullptr);
        ASSERT_NE(height, nullptr);
        EXPECT_EQ(name->valueText(), "Same");
        EXPECT_TRUE(height->hasVariousValues());
        EXPECT_EQ(height->valueText(), "<various values>");
        // Wrapping the literal in a std::wstring compares the characters. Two plain wide pointers
        // would be compared by address.
        EXPECT_EQ(panel.propertyManager()->className(), std::wstring(L"Buildings"));
        // Groups in the order of their first property: the identity's (no category,
        // priority 0), then "General" (Name, priority 10).
        ASSERT_GE(panel.tree()->properties().size(), 2);
        EXPECT_EQ(panel.tree()->properties()[1]->propertyName(), "General");

        // Two classes and a markup: the columns in common, the markup neither adds nor counts.
        doc->select(L"Roads", {road});
        // select() adds to the selection, so the two buildings are still in it: 2 buildings + 1
        // road make the 3 in the caption.
        doc->select(L"Markups", {sketch});
        panel.setContent();
        EXPECT_EQ(Caption(panel), "Multiple Classes (3)");
        // With more than one class shown there is no single class name to report, and callers of
        // className() must expect null.
        EXPECT_EQ(panel.propertyManager()->className(), nullptr);
        ASSERT_NE(Shown(panel, "Name"), nullptr);
        // The road has the same name as the buildings, so the value still agrees. The sketch is
        // named "Other" and would turn this into the various-values marker if it took part.
        EXPECT_EQ(Shown(panel, "Name")->valueText(), "Same");
        EXPECT_EQ(Shown(panel, "Height"), nullptr); // buildings only
        EXPECT_EQ(Shown(panel, "Width"), nullptr);  // roads only
        EXPECT_EQ(Shown(panel, "Asset"), nullptr);  // markups only
        EXPECT_NE(Shown(panel, "Style"), nullptr);

        // Markups alone show nothing.
        doc->selection->clear(-1);
        doc->select(L"Markups", {sketch});
        panel.setContent();
        EXPECT_EQ(Caption(panel), "No Selection");
        EXPECT_TRUE(panel.tree()->properties().isEmpty());

        // The application outlives this lambda and the document does not, so the active document
        // is reset while doc still exists. The other tests end the same way.
        app.active = nullptr;
    });
}

// The group (category) a shown property sits in; empty when it is not shown.
QString GroupOf(const orv::CityObjectPropertyWidget& panel, const QString& name) {
    // Walks the tree as Shown() does and takes the first match. The empty result for a missing
    // property makes a comparison with a group name fail instead of crashing.
    for (QtProperty* group : panel.tree()->properties())
        for (QtProperty* property : group->subProperties())
            if (property->propertyName() == name)
                return group->propertyName();
    return QString();
}

// Buildings, furniture and barriers all have a _Height column; the default template files a
// building's under "Building" and the others' under "Streets", the furniture's listed first.
TEST(CityObjectPropertyWidgetTest, ColumnsAreGroupedAsTheirOwnClassListsThem) {
    fwtest::RunIsolated([] {
        DocumentApp& app = FreshApp();
        svtest::ScopedPrompt prompt;
        auto doc = fwtest::MakeFeatureDocument(app);
        const std::int64_t building = doc->add(L"Buildings", L"B", 0, 0);
        const std::int64_t barrier = doc->add(L"Barriers", L"W", 5, 0);
        orv::CityObjectPropertyWidget panel;

        doc->select(L"Buildings", {building});
        panel.setContent();
        EXPECT_EQ(Caption(panel), "Buildings (1)");
        EXPECT_EQ(GroupOf(panel, "Height"), "Building");
        EXPECT_EQ(GroupOf(panel, "Roof height"), "Building");

        // Without this the building would stay selected beside the barrier, and the panel would
        // show the columns common to two classes instead of those of Barriers.
        doc->selection->clear(-1);
        doc->select(L"Barriers", {barrier});
        panel.setContent();
        EXPECT_EQ(Caption(panel), "Barriers (1)");
        // The same display name now has to land in another group, so the category must come from
        // the listing of the selected class and not from the first _Height found.
        EXPECT_EQ(GroupOf(panel, "Height"), "Streets");
        app.active = nullptr;
    });
}

TEST(CityObjectPropertyWidgetTest, EqualPrioritiesComeInReverseColumnOrder) {
    fwtest::RunIsolated([] {
        DocumentApp& app = FreshApp();
        svtest::ScopedPrompt prompt;
        // The default template with the description given the name's priority (10): in
        // (type, name) order "_Description" comes before "_Name", so the panel lists Name
        // first.
        std::string schema = orv::SchemaInfo::DefaultTemplateText();
        const std::string from = "display=Description\tcategory=General\tpriority=20";
        // The searched text has to match the template exactly, tabs included. If the template's
        // wording changes, the assertion below stops the test before replace() is called with
        // npos, which would throw.
        const std::size_t at = schema.find(from);
        ASSERT_NE(at, std::string::npos);
        schema.replace(at, from.size(), "display=Description\tcategory=General\tpriority=10");
        // The schema has to be on disk before the document is made, since the document is given
        // its path.
        fwtest::Env().dir().write("equal.svschema", schema);
        auto doc = fwtest::MakeFeatureDocument(
            app, L"", svtest::WidenUtf8(fwtest::Env().dir().sub("equal.svschema")));
        const std::int64_t b = doc->add(L"Buildings", L"B");
        doc->select(L"Buildings", {b});
        orv::CityObjectPropertyWidget panel;
        panel.setContent();
        ASSERT_FALSE(panel.tree()->properties().isEmpty());
        ASSERT_GE(panel.tree()->properties().size(), 2);
        QtProperty* general = panel.tree()->properties()[1];
        EXPECT_EQ(general->propertyName(), "General");
        QStringList names;
        for (QtProperty* p : general->subProperties())
            names << p->propertyName();
        ASSERT_GE(names.size(), 2);
        // The first two names are compared and whatever else the group holds is left open, so
        // further columns in "General" do not break the test.
        EXPECT_EQ(names.mid(0, 2), QStringList({"Name", "Description"}));
        app.active = nullptr;
    });
}

TEST(CityObjectPropertyWidgetTest, EditsAreWrittenByUpdateOrAtOnce) {
    fwtest::RunIsolated([] {
        DocumentApp& app = FreshApp();
        svtest::ScopedPrompt prompt;
        auto doc = fwtest::MakeFeatureDocument(app);
        std::vector<std::int64_t> ids;
        // The number matters for the signals: this edit of 25 features is expected to raise one
        // FeaturesChanged for the class, the later edit of three one FeatureChanged per feature.
        for (int i = 0; i < 25; ++i)
            ids.push_back(doc->add(L"Buildings", L"B", i * 2.0, 0));
        for (std::int64_t id : ids)
            SetHeight(*doc, id, 10);
        const short buildings = doc->classId(L"Buildings");

        orv::CityObjectPropertyWidget panel;
        // The spies are attached after the features and their heights are in place, so signals
        // from the preparation are not counted.
        QSignalSpy many(doc.get(), &orv::OrvDocument::FeaturesChanged);
        QSignalSpy one(doc.get(), &orv::OrvDocument::FeatureChanged);

        // Feet shown; 10 typed stores 3.048 m, written only by Update.
        doc->select(L"Buildings", ids);
        panel.setContent();
        panel.findChild<orv::LengthUnitComboBox*>("lengthUnit")->setCurrentLengthUnit(orv::Feet);
        QtProperty* height = Shown(panel, "Height");
        ASSERT_NE(height, nullptr);
        // The stored 10 m shown in feet: 10 / 0.3048 = 32.8083989501312, to 15 significant digits.
        EXPECT_EQ(height->valueText(), "32.8083989501312");
        QWidget parent;
        auto* field = qobject_cast<QLineEdit*>(Edit(panel, height, &parent));
        ASSERT_NE(field, nullptr);
        Retype(field, "10");
        delete field; // the editor closes: with Auto Update off nothing is written
        EXPECT_DOUBLE_EQ(HeightOf(*doc, ids[0]), 10.0);
        panel.findChild<QPushButton*>("update")->click();
        // The typed 10 is read in the unit shown: 10 x 0.3048 = 3.048 m. Each of the 25 rows must
        // have it, not just the first.
        for (std::int64_t id : ids)
            EXPECT_NEAR(HeightOf(*doc, id), 3.048, 1e-12);
        ASSERT_EQ(many.count(), 1);
        EXPECT_EQ(many.front().front().toInt(), buildings);
        EXPECT_EQ(one.count(), 0);
        // The sum accepts either way of bringing the model up to date, but it must happen once for
        // the whole edit and not once per feature.
        EXPECT_EQ(doc->model->generated + doc->model->refreshed, 1);
        EXPECT_FALSE(panel.propertyManager()->isModified(height));

        // Auto Update: toggling a boolean writes at once; three features raise three signals.
        many.clear();
        doc->selection->clear(-1);
        doc->select(L"Buildings", {ids[3], ids[4], ids[5]});
        panel.setContent();
        QCheckBox* autoUpdate = panel.findChild<QCheckBox*>("autoUpdate");
        autoUpdate->setChecked(true);
        EXPECT_FALSE(panel.findChild<QPushButton*>("update")->isEnabled());
        QtProperty* visible = Shown(panel, "Model visible");
        ASSERT_NE(visible, nullptr);
        auto* box = qobject_cast<QCheckBox*>(Edit(panel, visible, &parent));
        ASSERT_NE(box, nullptr);
        // The column is null beforehand, and one click is expected to store true.
        box->click();
        delete box;
        EXPECT_EQ(many.count(), 0);
        ASSERT_EQ(one.count(), 3);
        std::vector<qint64> changed;
        for (const QList<QVariant>& signal : one) {
            EXPECT_EQ(signal[0].toInt(), buildings);
            changed.push_back(signal[1].toLongLong());
        }
        // The order counts too: the signals have to arrive in the order in which the ids were
        // selected.
        EXPECT_EQ(changed, std::vector<qint64>({ids[3], ids[4], ids[5]}));
        {
            orv::CityObject row(doc->db(), L"Buildings");
            ASSERT_TRUE(row.queryAndRead(ids[4]));
            EXPECT_TRUE(row.getBoolValue(L"_ModelVisible"));
            // This building was part of the first edit but is not selected now. Its value must
            // still be null, which shows that the write kept to the current selection.
            ASSERT_TRUE(row.queryAndRead(ids[6]));
            EXPECT_TRUE(row.isNull(L"_ModelVisible"));
        }
        app.active = nullptr;
    });
}

TEST(CityObjectPropertyWidgetTest, ClearedValuesMarkersWideIntegersAndTimesOfDay) {
    fwtest::RunIsolated([] {
        DocumentApp& app = FreshApp();
        svtest::ScopedPrompt prompt;
        auto doc = fwtest::MakeFeatureDocument(app);
        const std::int64_t b1 = doc->add(L"Buildings", L"North");
        const std::int64_t b2 = doc->add(L"Buildings", L"South", 5, 0);
        SetHeight(*doc, b1, 10);
        SetHeight(*doc, b2, 10);
        orv::CityObjectPropertyWidget panel;
        QWidget parent;

        // '<various values>' typed back into the disagreeing name writes nothing for it; the
        // emptied height is written as null.
        doc->select(L"Buildings", {b1, b2});
        panel.setContent();
        auto* name = qobject_cast<QLineEdit*>(Edit(panel, Shown(panel, "Name"), &parent));
        ASSERT_NE(name, nullptr);
        // A real edit comes first, so that typing the marker has a pending value to take back. Had
        // the edit survived, both buildings would now be called "Both".
        Retype(name, "Both");
        Retype(name, "<various values>");
        auto* height = qobject_cast<QLineEdit*>(Edit(panel, Shown(panel, "Height"), &parent));
        ASSERT_NE(height, nullptr);
        Retype(height, QString());
        // Both editors are still open here, so this call has to pick up what was typed without an
        // editor closing first. They belong to parent, which deletes them at the end.
        panel.executeCommitAndUpdate();
        {
            orv::CityObject row(doc->db(), L"Buildings");
            ASSERT_TRUE(row.queryAndRead(b1));
            EXPECT_EQ(row.getStringValue(L"_Name"), L"North");
            EXPECT_TRUE(row.isNull(L"_Height"));
            ASSERT_TRUE(row.queryAndRead(b2));
            EXPECT_EQ(row.getStringValue(L"_Name"), L"South");
            EXPECT_TRUE(row.isNull(L"_Height"));
        }

        // Clear on an already cleared value is disabled; read-only columns open no menu.
        MakeCurrent(panel, Shown(panel, "Height"));
        // Calling the slot directly brings the actions' enabled state up to date for the current
        // item without opening the menu.
        panel.onAboutToShowContextMenu();
        EXPECT_FALSE(panel.clearAction()->isEnabled());
        EXPECT_FALSE(panel.resetAction()->isEnabled());
        for (const char* readOnly : {"External ID", "Data source", "Model"}) {
            MakeCurrent(panel, Shown(panel, readOnly));
            panel.onContextMenuRequested(QPoint(1, 1));
        }
        // An opened menu would be recorded as a request, as the next step shows, so an empty list
        // proves that none of the three columns opened one.
        EXPECT_TRUE(prompt->requests().empty());
        // A disagreeing value cannot be selected by.
        MakeCurrent(panel, Shown(panel, "Name"));
        // The answer is queued beforehand because the menu asks for it inside
        // onContextMenuRequested(), before that call returns.
        prompt->answerDialog(0);
        panel.onContextMenuRequested(QPoint(1, 1));
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].widget, static_cast<void*>(panel.contextMenu()));
        EXPECT_FALSE(panel.selectEqualAction()->isEnabled());

        // 2^40 in an Int64 column and a date-time's time of day survive edit and commit.
        const std::int64_t pipe = doc->add(L"Pipelines", L"P");
        doc->selection->clear(-1);
        doc->select(L"Pipelines", {pipe});
        panel.setContent();
        auto* wide =
            qobject_cast<QLineEdit*>(Edit(panel, Shown(panel, "Start connector"), &parent));
        ASSERT_NE(wide, nullptr);
        // This is beyond the 32-bit range, and its low 32 bits are all zero, so a detour through a
        // 32-bit integer would store 0.
        Retype(wide, "1099511627776");
        auto* when =
            qobject_cast<QDateTimeEdit*>(Edit(panel, Shown(panel, "Last modified"), &parent));
        ASSERT_NE(when, nullptr);
        when->setDateTime(QDateTime(QDate(2024, 5, 6), QTime(13, 45, 30)));
        panel.executeCommitAndUpdate();
        {
            orv::CityObject row(doc->db(), L"Pipelines");
            ASSERT_TRUE(row.queryAndRead(pipe));
            EXPECT_EQ(row.getInt64Value(L"_StartConnectorID"), 1099511627776LL);
            // A value reduced to its date would still pass the first three checks and fail on the
            // hour and minute.
            const FdoDateTime stamp = row.getDateTimeValue(L"_ModifiedDateTime");
            EXPECT_EQ(stamp.year, 2024);
            EXPECT_EQ(stamp.month, 5);
            EXPECT_EQ(stamp.day, 6);
            EXPECT_EQ(stamp.hour, 13);
            EXPECT_EQ(stamp.minute, 45);
        }
        // Rebuilding makes the panel show the stored value, so this covers the way back from
        // database to text as well.
        panel.setContent();
        EXPECT_EQ(Shown(panel, "Start connector")->valueText(), "1099511627776");
        app.active = nullptr;
    });
}

TEST(CityObjectPropertyWidgetTest, SelectEqualOnANullValue) {
    fwtest::RunIsolated([] {
        DocumentApp& app = FreshApp();
        svtest::ScopedPrompt prompt;
        auto doc = fwtest::MakeFeatureDocument(app);
        const std::int64_t unnamed1 = doc->add(L"Buildings", L"");
        // The named building lies between the two unnamed ones and must stay out of the result.
        doc->add(L"Buildings", L"Named", 3, 0);
        const std::int64_t unnamed2 = doc->add(L"Buildings", L"", 6, 0);
        orv::CityObjectPropertyWidget panel;
        doc->select(L"Buildings", {unnamed1});
        panel.setContent();
        MakeCurrent(panel, Shown(panel, "Name"));
        // The callback runs during onContextMenuRequested(), when the menu asks for its answer.
        // The action's state is therefore checked, and the action triggered, at the moment a user
        // could choose it.
        prompt->answerDialog(0, [&](void*, const std::string&) {
            EXPECT_TRUE(panel.selectEqualAction()->isEnabled());
            panel.selectEqualAction()->trigger();
        });
        panel.onContextMenuRequested(QPoint(2, 2));
        // An SQL comparison with null matches no row, so finding the second unnamed building takes
        // an explicit null test and not an equality filter.
        EXPECT_EQ(Selected(*doc, L"Buildings"), std::vector<std::int64_t>({unnamed1, unnamed2}));
        app.active = nullptr;
    });
}

TEST(CityObjectPropertyWidgetTest, MapAddressMatchesCs2cs) {
    fwtest::RunIsolated([] {
        DocumentApp& app = FreshApp();
        svtest::ScopedPrompt prompt;
        auto doc = fwtest::MakeFeatureDocument(app, L"EPSG:32632");
        // A feature of 2 cm around (500123.45, 5300456.78).
        const std::int64_t b = doc->add(L"Buildings", L"B", 500123.44, 5300456.77, 0.02);
        orv::CityObjectPropertyWidget panel;

        url_recorder::UrlRecorder recorder;
        panel.showInGoogleMaps(); // nothing selected: nothing opens
        EXPECT_TRUE(recorder.opened.empty());

        doc->select(L"Buildings", {b});
        panel.showInGoogleMaps();
        ASSERT_EQ(recorder.opened.size(), 1u);
        // An independent program transforms the same centre, so the expected position does not
        // rest on the projection code under test.
        const std::vector<svtest::XY> peer =
            svtest::RunCs2cs("EPSG:32632", "EPSG:4326", {{500123.45, 5300456.78}}, false, true);
        ASSERT_EQ(peer.size(), 1u);
        char expected[160];
        // Latitude comes before longitude in the query, hence y before x. %.6g keeps six
        // significant digits, which is four decimals for a two-digit latitude, and the panel must
        // round in the same way.
        std::snprintf(expected, sizeof expected, "http://127.0.0.1/maps?geocode=&q=%.6g+%.6g&t=h",
                      peer[0].y, peer[0].x);
        EXPECT_EQ(recorder.opened[0].toString().toStdString(), expected);

        // The base address is a user setting.
        app.UserSettings()->setValue(orv::CityObjectPropertyWidget::kMapServiceAddressKey,
                                     "http://127.0.0.1:8089/base/");
        // The panel is the same and was not rebuilt, so the setting has to be read when the link
        // is opened and not once at construction.
        panel.showInGoogleMaps();
        ASSERT_EQ(recorder.opened.size(), 2u);
        EXPECT_TRUE(recorder.opened[1].toString().startsWith("http://127.0.0.1:8089/base/maps?"));
        EXPECT_TRUE(prompt->requests().empty());
        app.active = nullptr;
    });
}

} // namespace city_object_property_widget_test
