// The vector pages: the general page's groups per class type, the source page's editors, the
// table page's categories and ordering, and the mapping-script page's buttons, editor and
// completion, through to an import that runs what the page stored.

#include <QApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QtTest/QTest>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DataSources/DsFdoGeneral.h"
#include "DataSources/DsFdoScript.h"
#include "DataSources/DsFdoSource.h"
#include "DataSources/DsFdoTable.h"
#include "DsPagesTown.h"
#include "propertybrowser/QtGroupBoxPropertyBrowser.h"
#include "propertybrowser/QtTreePropertyBrowser.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svdata/CityObject.h"
#include "svdata/Terrain.h"
#include "svframework/Widgets/DataMapping/ExpressionLineEdit.h"
#include "svframework/Widgets/DataMapping/MappingEditorFactory.h"
#include "svframework/Widgets/DataMapping/MappingManager.h"
#include "svscript/Initialize.h"
#include "svscript/ModelScripts.h"
#include "ui_DsFdoGeneral.h"
#include "ui_DsFdoScript.h"
#include "ui_DsFdoSource.h"

namespace ds_fdo_pages_test {

using namespace apptest;
using Fdo = orv::api::FdoDataImportConfig;

// The four pages over one mapping manager and editor factory, as the dialog makes them.
struct Pages {
    // The manager and the factory stand before the pages because members are built in this order
    // and the pages receive their addresses. Destruction runs the other way round, so the pages go
    // while both still exist.
    orv::MappingManager manager;
    orv::MappingEditorFactory factory;
    orv::DsFdoGeneral general{&manager, &factory};
    orv::DsFdoSource source{&manager, &factory};
    orv::DsFdoTable table{&manager, &factory};
    orv::DsFdoScript script{&manager, &factory};

    // As the dialog does: every page gets the list.
    void set(ConfigList& list) {
        // The results are ignored on purpose of the sequence: a page that does not apply to the
        // list returns false, and the pages after it still have to get the list.
        general.setConfigs(list);
        source.setConfigs(list);
        table.setConfigs(list);
        script.setConfigs(list);
    }
};

class DsFdoPagesTest : public DsPagesTown {
public:
    // The program's scripting start-up: the maker of generated scripts and the script import.
    static void SetUpTestSuite() {
        // This function hides the one of the base class, so the base has to be called by name, and
        // first. The static below then runs the script start-up once per process, even if the
        // suite is set up again.
        DsPagesTown::SetUpTestSuite();
        static const bool started = (velm::js::Initialize(), true);
        (void)started;
    }
    // The target class is what the pages choose their attributes by. A failed cast is recorded and
    // null returned, with the guard keeping the assignment from touching it.
    static std::shared_ptr<Fdo> Make(const wchar_t* cls, const char* shp = "roads.shp") {
        auto config = std::dynamic_pointer_cast<Fdo>(vector(shp));
        EXPECT_TRUE(config);
        if (config)
            config->targetClassName = cls;
        return config;
    }
    // Property names of a browser's top level; a group as "title[sub, sub]".
    static QStringList Shown(const QtAbstractPropertyBrowser& browser) {
        // Goes one level down only: a property inside a subgroup would not appear. A property
        // without children gives its bare name, so "Name" and "Size[Size X, Size Y]" can stand in
        // one list.
        QStringList out;
        for (QtProperty* p : browser.properties()) {
            QString text = p->propertyName();
            if (!p->subProperties().isEmpty()) {
                QStringList subs;
                for (QtProperty* s : p->subProperties())
                    subs.append(s->propertyName());
                text += "[" + subs.join(", ") + "]";
            }
            out.append(text);
        }
        return out;
    }
    static void FocusOut(QWidget* widget) {
        // Sent directly to the widget, so its handler has run when this function returns, and the
        // widget needs neither the real focus nor an active window.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(widget, &out);
    }
};

TEST_F(DsFdoPagesTest, BuildingShowsStyleAndItsAttributesAndAStoredScriptDisablesTheMappings) {
    Pages pages;
    EXPECT_EQ(pages.general.title(), "Common");
    EXPECT_EQ(pages.general.order(), 0);
    EXPECT_EQ(pages.source.title(), "Source");
    EXPECT_EQ(pages.source.order(), 5);
    EXPECT_EQ(pages.table.title(), "Table");
    EXPECT_EQ(pages.table.order(), 10);
    EXPECT_EQ(pages.script.title(), "Script");
    EXPECT_EQ(pages.script.order(), 11);
    Ui_DsFdoGeneral* ui = pages.general.form();
    EXPECT_EQ(ui->groupBox->title(), "General");
    EXPECT_EQ(ui->groupBox_2->title(), "Lifespan");
    // These two groups are filled before a configuration is set; the style and specific groups
    // depend on the class and are checked after setConfigs.
    EXPECT_EQ(Shown(*ui->general), (QStringList{"Name", "External ID", "Description"}));
    EXPECT_EQ(Shown(*ui->lifespan), (QStringList{"Creation date", "Termination date"}));

    std::shared_ptr<Fdo> building = Make(orv::Building::ClassName());
    ConfigList list = {building};
    ASSERT_TRUE(pages.general.setConfigs(list));
    EXPECT_EQ(pages.general.shownType(), 208);
    EXPECT_EQ(Shown(*ui->style), (QStringList{"Style[Rule style, Roof material]"}));
    EXPECT_EQ(Shown(*ui->specific),
              (QStringList{"Roof height", "Absolute roof height", "Roof slope"}));
    ASSERT_TRUE(pages.table.setConfigs(list));
    ASSERT_TRUE(pages.script.setConfigs(list));
    // Both pages are enabled before a script is stored, which makes the disabled state further
    // down an effect of the script.
    for (QWidget* page : std::initializer_list<QWidget*>{&pages.general, &pages.table})
        EXPECT_TRUE(page->isEnabled());
    EXPECT_TRUE(pages.general.isComplete());

    // A stored script replaces the mapping table: the mapping pages stay filled, disabled.
    building->propertyMappingJavaScript = L"function Process(src, trg) {}\n";
    pages.set(list);
    EXPECT_TRUE(pages.general.hasStoredScript());
    EXPECT_FALSE(pages.general.isEnabled());
    EXPECT_FALSE(pages.table.isEnabled());
    EXPECT_TRUE(pages.source.isEnabled());
    // Disabling leaves the content alone: the three building attributes are still listed.
    EXPECT_EQ(Shown(*ui->specific).size(), 3);
    EXPECT_FALSE(pages.table.browser()->properties().isEmpty());
}

TEST_F(DsFdoPagesTest, ClassTypesDecideTheSpecificAttributesAndRebuildOnlyOnChange) {
    // A road and a railway together: no common type, which a new page already shows.
    {
        Pages pages;
        ConfigList mixed = {Make(orv::Road::ClassName()), Make(orv::Railway::ClassName())};
        ASSERT_TRUE(pages.general.setConfigs(mixed));
        EXPECT_EQ(pages.general.shownType(), 0);
        // Without a common type even the rule style, which a road alone and a railway alone both
        // show, is left out.
        EXPECT_TRUE(pages.general.form()->style->properties().isEmpty());
        EXPECT_TRUE(pages.general.form()->specific->properties().isEmpty());
    }
    Pages pages;
    Ui_DsFdoGeneral* ui = pages.general.form();
    ConfigList roads = {Make(orv::Road::ClassName())};
    ASSERT_TRUE(pages.general.setConfigs(roads));
    EXPECT_EQ(Shown(*ui->style), (QStringList{"Style[Rule style]"}));
    EXPECT_EQ(Shown(*ui->specific),
              (QStringList{"Lanes forward", "Lanes backward",
                           "Elevation[Elevation offset, Elevation offset at start, Elevation "
                           "offset at end]"}));
    QtBrowserItem* lanes = ui->specific->topLevelItems().front();
    // A QPointer turns null when its widget is deleted, so it tells whether the page rebuilt the
    // group: it must survive the second road and be gone after the other classes below.
    QPointer<QWidget> editor = ui->specific->editor(lanes);
    ASSERT_FALSE(editor.isNull());

    // Another road, the same type: the open editor stays.
    ConfigList twoRoads = {roads[0], Make(orv::Road::ClassName(), "paths.shp")};
    ASSERT_TRUE(pages.general.setConfigs(twoRoads));
    EXPECT_FALSE(editor.isNull());
    EXPECT_EQ(ui->specific->editor(ui->specific->topLevelItems().front()), editor.data());

    struct Case {
        const wchar_t* cls;
        QStringList specific;
    } cases[] = {
        {orv::WaterArea::ClassName(), {"Water level", "Buffer width", "Bank width"}},
        {orv::Coverage::ClassName(), {"Category"}},
        {orv::Railway::ClassName(),
         {"Lanes", "Elevation[Elevation offset, Elevation offset at start, Elevation offset at "
                   "end]"}},
        {orv::Barrier::ClassName(), {"Height"}},
        {orv::Pipeline::ClassName(),
         {"Pipe type",
          "Elevation[Elevation offset, Elevation offset at start, Elevation offset at end]",
          "Size[Size X, Size Y]"}},
        {orv::PipeConnector::ClassName(),
         {"Kind", "Orientation", "Elevation offset", "Size[Size X, Size Y, Height]"}},
        {L"Forests", {}},
    };
    // One page goes through all the classes in turn, so each step also checks that the attributes
    // of the class before it were removed. Forests has no specific attributes and has to leave the
    // group empty.
    for (const Case& c : cases) {
        ConfigList one = {Make(c.cls)};
        ASSERT_TRUE(pages.general.setConfigs(one));
        EXPECT_EQ(Shown(*ui->specific), c.specific) << QString::fromWCharArray(c.cls).toStdString();
        // Roof material, which the building shows next to the rule style, must not turn up for
        // these classes.
        EXPECT_EQ(Shown(*ui->style), (QStringList{"Style[Rule style]"}));
    }
    EXPECT_TRUE(editor.isNull());
}

TEST_F(DsFdoPagesTest, SourcePageDrapingFilterAndMultipleValues) {
    Pages pages;
    Ui_DsFdoSource* ui = pages.source.form();
    EXPECT_EQ(ui->label->text(), "Source Filter");
    EXPECT_EQ(ui->groupBox->title(), "Draping Options");
    EXPECT_EQ(ui->cbLineToPolygon->text(), "Convert closed polylines to polygons");
    QStringList items;
    for (int i = 0; i < ui->cbType->count(); ++i)
        items.append(ui->cbType->itemText(i));
    EXPECT_EQ(items, (QStringList{"Don't drape", "Drape", "Set Elevation"}));
    EXPECT_TRUE(ui->edtFilter->isFilter());
    EXPECT_FALSE(ui->edtZExpr->isFilter());

    std::shared_ptr<Fdo> a = Make(orv::Road::ClassName());
    std::shared_ptr<Fdo> b = Make(orv::Road::ClassName(), "paths.shp");
    // The values are indexes into the draping list: 2 is "Set Elevation" and 0 is "Don't drape",
    // so the two roads disagree while their filters are equal.
    a->zHandling = 2;
    b->zHandling = 0;
    a->sourceFdoFilterExpression = L"NAME = 'A'";
    b->sourceFdoFilterExpression = L"NAME = 'A'";
    ConfigList list = {a, b};
    QSignalSpy modified(&pages.source, &orv::DsCfgWidget::modified);
    ASSERT_TRUE(pages.source.setConfigs(list));
    EXPECT_EQ(ui->cbType->lineEdit()->text(), "");
    EXPECT_EQ(ui->cbType->lineEdit()->placeholderText(), "<Multiple Values>");
    // The elevation expression applies only when the whole selection sets the elevation; one road
    // of the two is not enough.
    EXPECT_FALSE(ui->edtZExpr->isEnabled());
    EXPECT_EQ(ui->edtFilter->currentText(), "NAME = 'A'");

    ui->cbType->setCurrentIndex(2);
    // Emitted by hand because setCurrentIndex does not send activated. The choice is then written
    // to both roads, announced once, and leaves the filter alone.
    emit ui->cbType->activated(2);
    EXPECT_EQ(a->zHandling, 2);
    EXPECT_EQ(b->zHandling, 2);
    EXPECT_TRUE(ui->edtZExpr->isEnabled());
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(a->sourceFdoFilterExpression, L"NAME = 'A'");

    // One source: its attributes are offered by the filter entry.
    ConfigList one = {a};
    ASSERT_TRUE(pages.source.setConfigs(one));
    EXPECT_GE(ui->edtFilter->table().IndexOf(L"NAME"), 0);
    bool listed = false;
    for (int i = 0; i < ui->edtFilter->count(); ++i)
        listed = listed || ui->edtFilter->itemText(i).contains("NAME");
    EXPECT_TRUE(listed);
}

TEST_F(DsFdoPagesTest, TableShowsSharedColumnsByCategoryAndPriority) {
    Pages pages;
    ConfigList list = {Make(orv::Road::ClassName()), Make(orv::Railway::ClassName())};
    // Unlike the general page, which leaves its class groups empty for a road with a railway, the
    // table page lists what the two have in common. "Lanes forward", an attribute of the road, is
    // therefore not in the expected list.
    ASSERT_TRUE(pages.table.setConfigs(list));
    const QStringList expected = {
        "General[Name, Description]",
        "Source[External ID, Last modified]",
        "Lifespan[Creation date, Termination date]",
        "Placement[Elevation offset, Elevation offset at start, Elevation offset at end]",
        "Model[Model visible, Model rotation, Model scale X, Model scale Y, Model scale Z, Model "
        "height offset]",
        "Style[Style, Rule style]",
        "Transport[Width, Lanes]"};
    EXPECT_EQ(Shown(*pages.table.browser()), expected);

    // Equal priorities of one category: the reverse of type-then-name order (doubles, then
    // the 64-bit integer, then strings).
    ConfigList markups = {Make(orv::Markup::ClassName())};
    ASSERT_TRUE(pages.table.setConfigs(markups));
    const QStringList shown = Shown(*pages.table.browser());
    EXPECT_TRUE(shown.contains("Sketch[Stroke, Fill, Asset, Colour, Smoothing, Scale Y, Scale X]"))
        << shown.join(" | ").toStdString();

    // A target class the model does not know empties the page.
    ConfigList unknown = {Make(L"NoSuchClass")};
    // An unknown class still counts as a vector configuration, so the result is true and only the
    // content is empty. The terrain surface below differs: there the page itself refuses the list.
    ASSERT_TRUE(pages.table.setConfigs(unknown));
    EXPECT_TRUE(pages.table.browser()->properties().isEmpty());

    // Contour data: the source page only.
    ConfigList contour = {Make(orv::TerrainSurface::ClassName())};
    EXPECT_FALSE(pages.general.setConfigs(contour));
    EXPECT_TRUE(pages.source.setConfigs(contour));
    EXPECT_FALSE(pages.table.setConfigs(contour));
    EXPECT_FALSE(pages.script.setConfigs(contour));
    // Anything but vector configurations hides them all.
    ConfigList mixed = {Make(orv::Road::ClassName()), raster()};
    // A vector configuration in first place does not help; one raster in the list is enough for
    // the refusal.
    EXPECT_FALSE(pages.source.setConfigs(mixed));
}

TEST_F(DsFdoPagesTest, ScriptPageShowsTheGeneratedScriptAndEditStoresIt) {
    Pages pages;
    Ui_DsFdoScript* ui = pages.script.form();
    EXPECT_EQ(ui->btnEdit->text(), "Edit");
    EXPECT_EQ(ui->btnRevert->text(), "Revert");
    std::shared_ptr<Fdo> road = Make(orv::Road::ClassName());
    // One mapping gives the generator something to write, so that _Name can be looked for in the
    // script.
    road->propertyMappings[orv::DatabaseObject::_Name].setAttribute(L"NAME");
    ConfigList list = {road};
    pages.set(list);
    std::wstring generated;
    // Nothing is stored yet, so getScript builds the text from the mappings. It is the reference
    // for what the editor shows and for what Edit stores.
    ASSERT_TRUE(road->getScript(generated));
    EXPECT_NE(generated.find(L"_Name"), std::wstring::npos);
    EXPECT_TRUE(ui->btnEdit->isEnabled());
    EXPECT_FALSE(ui->btnRevert->isEnabled());
    EXPECT_FALSE(ui->edtScript->isEnabled());
    EXPECT_EQ(ui->edtScript->toPlainText().toStdWString(), generated);

    // Moving the focus off the read-only editor writes nothing.
    FocusOut(ui->edtScript);
    // An empty field means that the mappings are in use. Storing the displayed text here would
    // switch the configuration to a script without the user asking for it.
    EXPECT_TRUE(road->propertyMappingJavaScript.empty());

    QSignalSpy modified(&pages.script, &orv::DsCfgWidget::modified);
    ui->btnEdit->click();
    EXPECT_EQ(road->propertyMappingJavaScript, generated);
    EXPECT_EQ(modified.count(), 1);
    EXPECT_FALSE(ui->btnEdit->isEnabled());
    EXPECT_TRUE(ui->btnRevert->isEnabled());
    EXPECT_TRUE(ui->edtScript->isEnabled());
    EXPECT_EQ(ui->edtScript->toPlainText().toStdWString(), generated);
    // The mapping pages follow at once, although the list was handed only to the script page's
    // button handler and set() was not called again.
    EXPECT_FALSE(pages.general.isEnabled());
    EXPECT_FALSE(pages.table.isEnabled());

    // Focus moving without typing writes nothing, even where the stored text changed since.
    road->propertyMappingJavaScript = L"// changed elsewhere\n";
    FocusOut(ui->edtScript);
    // The editor still holds the generated text, so writing it back on a mere loss of focus would
    // have overwritten the newer value.
    EXPECT_EQ(road->propertyMappingJavaScript, L"// changed elsewhere\n");

    // Typing, then moving the focus: the text goes into the configuration.
    QTextCursor end = ui->edtScript->textCursor();
    // textCursor() returns a copy. Moving it has no effect on the editor until setTextCursor puts
    // it back, and the keys would otherwise land wherever the cursor was.
    end.movePosition(QTextCursor::End);
    ui->edtScript->setTextCursor(end);
    QTest::keyClicks(ui->edtScript, "// x");
    EXPECT_TRUE(pages.script.isEdited());
    FocusOut(ui->edtScript);
    // Once something was typed, the whole text of the editor is stored. It replaces the value set
    // from elsewhere and is not merged with it, hence the generated script plus the four typed
    // characters.
    EXPECT_EQ(road->propertyMappingJavaScript, generated + L"// x");

    // The completer offers source and target identifiers.
    QTest::keyClick(ui->edtScript, Qt::Key_Return);
    QTest::keyClicks(ui->edtScript, "SOURCE.N");
    // Ctrl+Space opens the list for the word before the cursor. The list widget is a child of the
    // editor and is looked up only after that.
    QTest::keyClick(ui->edtScript, Qt::Key_Space, Qt::ControlModifier);
    auto* completer = ui->edtScript->findChild<QListWidget*>();
    ASSERT_NE(completer, nullptr);
    QStringList offered;
    for (int i = 0; i < completer->count(); ++i)
        offered.append(completer->item(i)->text());
    EXPECT_TRUE(offered.contains("SOURCE.NAME")) << offered.join(",").toStdString();
    // Closed before the typing goes on, so that the next Return starts a new line with no list
    // open.
    completer->hide();
    QTest::keyClick(ui->edtScript, Qt::Key_Return);
    QTest::keyClicks(ui->edtScript, "Roads.");
    QTest::keyClick(ui->edtScript, Qt::Key_Space, Qt::ControlModifier);
    // The same list widget is filled anew for the second word, so only the collected names have to
    // be cleared. Target identifiers start with the class name, here Roads.
    offered.clear();
    for (int i = 0; i < completer->count(); ++i)
        offered.append(completer->item(i)->text());
    EXPECT_TRUE(offered.contains("Roads._LanesForward")) << offered.join(",").toStdString();
    completer->hide();

    // Revert drops the stored script: the mapping pages come back.
    ui->btnRevert->click();
    EXPECT_TRUE(road->propertyMappingJavaScript.empty());
    // Edit gave the first signal. The typed text stored on leaving the editor and the Revert
    // together add just one more.
    EXPECT_EQ(modified.count(), 2);
    EXPECT_TRUE(pages.general.isEnabled());
    EXPECT_TRUE(ui->btnEdit->isEnabled());
    EXPECT_FALSE(ui->btnRevert->isEnabled());
    EXPECT_FALSE(ui->edtScript->isEnabled());
}

TEST_F(DsFdoPagesTest, ScriptPageOverSeveralConfigurations) {
    Pages pages;
    Ui_DsFdoScript* ui = pages.script.form();
    std::shared_ptr<Fdo> a = Make(orv::Road::ClassName());
    std::shared_ptr<Fdo> b = Make(orv::Road::ClassName(), "paths.shp");
    std::shared_ptr<Fdo> c = Make(orv::Road::ClassName());
    std::wstring generated;
    b->getScript(generated);
    // Only the first road gets a stored script; the second has none and shows its generated one.
    // Since the texts are equal, the page can show one script for both.
    a->propertyMappingJavaScript = generated;

    // One stored and one generated script, the same text: both buttons, the editor disabled.
    ConfigList two = {a, b};
    ASSERT_TRUE(pages.script.setConfigs(two));
    // Edit is enabled because one configuration has no stored script yet, and Revert because the
    // other has one. With both possible the editor stays disabled, as its text is not a stored
    // script in each of them.
    EXPECT_TRUE(ui->btnEdit->isEnabled());
    EXPECT_TRUE(ui->btnRevert->isEnabled());
    EXPECT_FALSE(ui->edtScript->isEnabled());
    EXPECT_EQ(ui->edtScript->toPlainText().toStdWString(), generated);

    // Different scripts: the marker, also when only the second of three differs.
    a->propertyMappingJavaScript = L"// mine\n";
    ASSERT_TRUE(pages.script.setConfigs(two));
    EXPECT_EQ(ui->edtScript->toPlainText(), "<Multiple Values>");
    EXPECT_FALSE(ui->edtScript->isEnabled());
    a->propertyMappingJavaScript = L"// same\n";
    b->propertyMappingJavaScript = L"// other\n";
    c->propertyMappingJavaScript = L"// same\n";
    ConfigList three = {a, b, c};
    ASSERT_TRUE(pages.script.setConfigs(three));
    EXPECT_EQ(ui->edtScript->toPlainText(), "<Multiple Values>");
    // All three have a stored script now, so Edit has nothing left to store, while Revert still
    // has something to drop.
    EXPECT_FALSE(ui->btnEdit->isEnabled());
    EXPECT_TRUE(ui->btnRevert->isEnabled());

    // Revert clears every stored script.
    ui->btnRevert->click();
    for (const auto& config : {a, b, c})
        EXPECT_TRUE(config->propertyMappingJavaScript.empty());

    // Different target classes: the page is disabled and keeps what it showed.
    ASSERT_TRUE(pages.script.setConfigs(two));
    // After the Revert both roads are back to generated scripts. The text is read here, before the
    // mixed list, to show that the next call leaves it as it is.
    const QString before = ui->edtScript->toPlainText();
    ConfigList classes = {a, Make(orv::Railway::ClassName())};
    // The result is true although the page ends up disabled: it applies to vector configurations
    // of different classes but has no single script to offer for them.
    ASSERT_TRUE(pages.script.setConfigs(classes));
    EXPECT_FALSE(pages.script.isEnabled());
    EXPECT_EQ(ui->edtScript->toPlainText(), before);
}

// The model file, read by sqlite3.
std::string Query(const std::string& sql) {
    const svtest::ProcessResult r =
        svtest::RunProcess({"sqlite3", "-batch", DsPagesTown::path("DsTown.sqlite"), sql});
    std::string out = r.out;
    // sqlite3 ends each row with a line break. Without this the callers could not compare directly
    // with a text such as "from A|3".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Passes only if exactly one object was inserted. The count starts at 0, so an import that never
// sets it fails the check as well. The expectation only records its failure, so the result of the
// import is still returned.
bool Import(const std::shared_ptr<Fdo>& config) {
    std::uint64_t inserted = 0;
    const bool ok = DsPagesTown::import(config, &inserted);
    EXPECT_EQ(inserted, 1u);
    return ok;
}

TEST_F(DsFdoPagesTest, TheScriptTypedOnThePageIsWhatTheImportRuns) {
    using velm::js::ModelScripts;
    App().UserSettings()->setValue(ModelScripts::kSetting, ModelScripts::kAlways);
    Pages pages;
    std::shared_ptr<Fdo> road = Make(orv::Road::ClassName());
    ConfigList list = {road};
    pages.set(list);
    Ui_DsFdoScript* ui = pages.script.form();
    // Edit has to come first: it enables the editor and stores a script, and only then does the
    // typed text belong to the configuration.
    ui->btnEdit->click();
    ui->edtScript->setPlainText("function Process(src, trg) {\n"
                                "    trg[\"_Name\"] = \"typed\";\n"
                                "    trg[\"_RoadClass\"] = \"from \" + src[\"NAME\"];\n"
                                "    trg[\"_LanesForward\"] = 3;\n"
                                "    trg[\"_ExternalID\"] = null;\n");
    QTextCursor end = ui->edtScript->textCursor();
    end.movePosition(QTextCursor::End);
    ui->edtScript->setTextCursor(end);
    // The closing brace is left out above and typed here, because the page stores the text on loss
    // of focus only after real typing. The key makes the script both complete and edited.
    QTest::keyClicks(ui->edtScript, "}");
    FocusOut(ui->edtScript);
    // Checks that the text arrived in the configuration before the import runs, so that a failure
    // there is not mistaken for one of the script.
    ASSERT_NE(road->propertyMappingJavaScript.find(L"from "), std::wstring::npos);
    EXPECT_TRUE(Import(road));
    // The road in the shapefile has the NAME "A", so the script makes "from A" of it and sets 3
    // lanes; sqlite3 joins the two columns with a bar.
    EXPECT_EQ(Query("SELECT _RoadClass, _LanesForward FROM Roads WHERE _Name = 'typed'"),
              "from A|3");
    // The user settings belong to the application and outlive this test, so the value is taken out
    // again for the tests that follow.
    App().UserSettings()->remove(ModelScripts::kSetting);
}

// A value typed into each class attribute's entry on the general page arrives in its column.
TEST_F(DsFdoPagesTest, ValuesMappedOnTheGeneralPageReachTheirColumns) {
    static bool made = false;
    // The shapefiles stay in the directory of the suite, so a repeated run in the same process
    // does not build them again.
    if (!made) {
        made = true;
        const std::string lots = path("lots.csv");
        // The ring ends on its first point, as WKT asks of a polygon. The column with the geometry
        // is named WKT, which is the name handed to ogr2ogr below.
        svtest::WriteText(lots, "WKT,NAME\n\"POLYGON ((500000 5000000,500010 5000000,500010 "
                                "5000010,500000 5000000))\",L\n");
        const std::string valves = path("valves.csv");
        svtest::WriteText(valves, "WKT,NAME\n\"POINT (500005 5000005)\",V\n");
        // The reader is told which column holds the geometry and to keep that column out of the
        // attributes, so NAME is what remains. Each file gets one feature, which is the one object
        // that Import expects.
        for (const auto& [csv, shp] : {std::make_pair(lots, std::string("lots.shp")),
                                       std::make_pair(valves, std::string("valves.shp"))})
            ASSERT_EQ(svtest::RunProcess({"ogr2ogr", "-f", "ESRI Shapefile", "-overwrite", "-a_srs",
                                          "EPSG:32632", path(shp), csv, "-oo",
                                          "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO"},
                                         svtest::ProcessOptions().QuietStderr())
                          .exitCode,
                      0);
    }
    // The expression is typed as it stands, so a string needs its own quotes: 'meadow' with quotes
    // is the expression and meadow the value. The stored text is what sqlite3 prints, and it is
    // compared only for the cases that are imported.
    struct Value {
        const wchar_t* attribute;
        const char* expression;
        const char* stored;
    };
    // An import costs about half a second here: three classes (a line, a pipe, a point) go
    // through one, the others stop at the configuration the import reads.
    struct Case {
        const wchar_t* cls;
        const char* shp;
        bool import;
        std::vector<Value> values;
    } cases[] = {
        {orv::WaterArea::ClassName(),
         "roads.shp",
         true,
         {{orv::WaterArea::_WaterLevel, "1.5", "1.5"},
          {orv::WaterArea::_BufferWidth, "2.5", "2.5"},
          {orv::WaterArea::_BankWidth, "3.5", "3.5"},
          {orv::CityObject::_CreationDate, "TIMESTAMP '2001-02-03 04:05:06'",
           "2001-02-03 04:05:06"},
          {orv::CityObject::_TerminationDate, "TIMESTAMP '2031-12-30 23:59:58'",
           "2031-12-30 23:59:58"}}},
        {orv::Coverage::ClassName(),
         "lots.shp",
         false,
         {{orv::Coverage::_Category, "'meadow'", "meadow"}}},
        {orv::Road::ClassName(),
         "roads.shp",
         false,
         {{orv::Road::_LanesForward, "2", "2"},
          {orv::Road::_LanesBackward, "1", "1"},
          {orv::TransportationBase::_ElevationOffsetFrom, "0.25", "0.25"},
          {orv::TransportationBase::_ElevationOffsetTo, "0.75", "0.75"}}},
        {orv::Railway::ClassName(), "roads.shp", false, {{orv::Railway::_Lanes, "4", "4"}}},
        {orv::Barrier::ClassName(), "roads.shp", false, {{orv::Barrier::_Height, "1.25", "1.25"}}},
        {orv::Building::ClassName(),
         "lots.shp",
         false,
         {{orv::Building::_RoofSlope, "30.0", "30.0"}}},
        {orv::Pipeline::ClassName(),
         "roads.shp",
         true,
         {{orv::Pipeline::_PipeType, "'sewer'", "sewer"},
          {orv::Pipeline::_ElevationOffsetFrom, "-1.5", "-1.5"},
          {orv::Pipeline::_ElevationOffsetTo, "-2.5", "-2.5"},
          {orv::Pipeline::_SizeX, "0.5", "0.5"},
          {orv::Pipeline::_SizeY, "0.75", "0.75"}}},
        {orv::PipeConnector::ClassName(),
         "valves.shp",
         true,
         {{orv::PipeConnector::_Orientation, "90.0", "90.0"},
          {orv::PipeConnector::_SizeX, "1.5", "1.5"},
          {orv::PipeConnector::_SizeY, "1.75", "1.75"},
          {orv::PipeConnector::_Height, "2.25", "2.25"}}},
    };
    for (const Case& c : cases) {
        const std::string cls = QString::fromWCharArray(c.cls).toStdString();
        // New for each case, so the attribute names looked up below belong to the page of this
        // class and not to an earlier one.
        orv::MappingManager manager;
        orv::MappingEditorFactory factory;
        orv::DsFdoGeneral general(&manager, &factory);
        std::shared_ptr<Fdo> config = Make(c.cls, c.shp);
        ConfigList list = {config};
        ASSERT_TRUE(general.setConfigs(list)) << cls;
        Ui_DsFdoGeneral* ui = general.form();
        // The entry of an attribute wherever the page shows it.
        auto entry = [&](const wchar_t* attribute) -> orv::ExpressionLineEdit* {
            for (QtGroupBoxPropertyBrowser* browser :
                 {ui->general, ui->lifespan, ui->specific, ui->style}) {
                const QList<QtBrowserItem*> top = browser->topLevelItems();
                std::vector<QtBrowserItem*> items(top.begin(), top.end());
                // The list grows while it is walked, so the loop uses an index and asks for the
                // size each time; push_back may move the elements and would invalidate an
                // iterator. Children are added at the end, which is how "Size X" inside "Size" is
                // reached.
                for (std::size_t i = 0; i < items.size(); ++i) {
                    for (QtBrowserItem* child : items[i]->children())
                        items.push_back(child);
                    // The name can be null, and a std::wstring must not be built from null, so
                    // that is tested first. The comparison is by content, since two equal names
                    // need not share an address.
                    const wchar_t* name = manager.attributeName(items[i]->property());
                    if (name && std::wstring(name) == attribute)
                        return qobject_cast<orv::ExpressionLineEdit*>(browser->editor(items[i]));
                }
            }
            // Null stands for an attribute that the page does not show. The cast above gives null
            // too if the editor is of another class, so the callers check the result before they
            // type.
            return nullptr;
        };
        orv::ExpressionLineEdit* name = entry(orv::DatabaseObject::_Name);
        ASSERT_NE(name, nullptr);
        // The inner quotes make this a string expression. For a road the name becomes "case
        // Roads", by which the query at the end finds the object of this case.
        name->setEditText("'case " + QString::fromStdString(cls) + "'");
        for (const Value& v : c.values) {
            orv::ExpressionLineEdit* e = entry(v.attribute);
            ASSERT_NE(e, nullptr) << cls << " "
                                  << QString::fromWCharArray(v.attribute).toStdString();
            e->setEditText(v.expression);
        }
        // A second loop after all entries are filled, so it also notices if typing into one entry
        // loses the mapping of another.
        for (const Value& v : c.values) {
            const auto it = config->propertyMappings.find(v.attribute);
            ASSERT_NE(it, config->propertyMappings.end()) << cls;
            EXPECT_EQ(QString::fromStdWString(it->second.expression), v.expression) << cls;
        }
        // The cases that are not imported end here, with their expressions checked in the
        // configuration but not in the table.
        if (!c.import)
            continue;
        ASSERT_TRUE(Import(config)) << cls;
        std::string columns, stored;
        for (const Value& v : c.values) {
            // Both strings are built in one loop, so the columns and the expected values keep the
            // same order. The pipe gives "sewer|-1.5|-2.5|0.5|0.75", which is the form in which
            // sqlite3 prints a row.
            columns +=
                (columns.empty() ? "" : ", ") + QString::fromWCharArray(v.attribute).toStdString();
            stored += (stored.empty() ? "" : "|") + std::string(v.stored);
        }
        EXPECT_EQ(Query("SELECT " + columns + " FROM " + cls + " WHERE _Name = 'case " + cls + "'"),
                  stored)
            << cls << ": " << columns;
    }
}

} // namespace ds_fdo_pages_test
