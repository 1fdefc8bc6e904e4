// The attribute-mapping manager and its editor factory over two vector sources (shapefiles
// made by ogr2ogr) importing into a model of the default schema.

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FeatureDocument.h"
#include "featuredb/DbPool.h"
#include "propertybrowser/QtProperty.h"
#include "propertybrowser/QtTreePropertyBrowser.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svframework/Widgets/DataMapping/ExpressionLineEdit.h"
#include "svframework/Widgets/DataMapping/MappingEditorFactory.h"
#include "svframework/Widgets/DataMapping/MappingManager.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace mapping_manager_test {

using Config = orv::api::FdoDataImportConfig;
using orv::ExpressionLineEdit;
using orv::MappingEditorFactory;
using orv::MappingManager;

fwtest::DocumentApp& FreshApp() {
    svtest::DestroyWidgetApp();
    return svtest::WidgetApp<fwtest::DocumentApp>();
}

// Every mapping of a configuration in its stored text form.
std::map<std::wstring, std::wstring> Dump(const Config& config) {
    std::map<std::wstring, std::wstring> out;
    for (const auto& entry : config.propertyMappings)
        out[entry.first] = entry.second.encode();
    return out;
}

Config::SrcExpr Expr(const wchar_t* expression, orv::Unit unit) {
    Config::SrcExpr expr;
    expr.expression = expression;
    expr.unit = unit;
    return expr;
}

// A model of the default schema and two shapefiles: "a" with WIDTH and "my col", "b" with
// WIDTH and OTHER.
struct Sources {
    fwtest::DocumentApp& app = FreshApp();
    svtest::ScopedPrompt prompt;
    svtest::TempDir dir{"mapping"};
    std::unique_ptr<fwtest::FeatureDocument> doc = fwtest::MakeFeatureDocument(app);

    Sources() {
        // Both shapefiles from one run of ogr2ogr over a virtual source of two layers.
        Json("a", "{\"WIDTH\":5,\"my col\":\"x\"}");
        Json("b", "{\"WIDTH\":7,\"OTHER\":1}");
        const std::string vrt = dir.sub("sources.vrt");
        std::string layers;
        for (const char* name : {"a", "b"})
            layers += std::string("<OGRVRTLayer name=\"") + name + "\"><SrcDataSource>" +
                      dir.sub(std::string(name) + ".geojson") + "</SrcDataSource></OGRVRTLayer>";
        EXPECT_TRUE(svtest::WriteText(vrt, "<OGRVRTDataSource>" + layers + "</OGRVRTDataSource>"));
        EXPECT_EQ(svtest::RunProcess({"ogr2ogr", "-q", "-f", "ESRI Shapefile", dir.sub("shp"), vrt})
                      .exitCode,
                  0);
    }

    void Json(const std::string& name, const std::string& properties) {
        EXPECT_TRUE(svtest::WriteText(
            dir.sub(name + ".geojson"),
            "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
            "\"properties\":" +
                properties +
                ",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[1,0],[1,1],"
                "[0,0]]]}}]}"));
    }

    std::shared_ptr<Config> config(const std::string& source, const wchar_t* target) {
        auto config = std::make_shared<Config>(doc->model.get());
        config->sourceFdoProviderName = L"OSGeo.SHP";
        config->connectionString = L"DefaultFileLocation=\"" +
                                   svtest::WidenUtf8(dir.sub("shp/" + source + ".shp")) + L"\";";
        config->sourceFdoFeatureClassName = svtest::WidenUtf8(source);
        config->targetClassName = target;
        return config;
    }
};

bool HasColumn(const fdo::TableDef& table, const wchar_t* name) {
    return table.IndexOf(name) >= 0;
}

void CommonValuesSourcesAndTargetTypes(Sources& s) {
    {
        // New length properties take the user's display unit.
        s.app.UserSettings()->setValue("DefaultLengthUnit", 5);
        ASSERT_EQ(s.app.GetLengthUnit(), orv::Feet);
        auto a = s.config("a", L"Buildings");
        auto b = s.config("b", L"Buildings");
        ASSERT_GT(a->srcTable()->ColumnCount(), 0);

        MappingManager manager;
        QSignalSpy configsChanged(&manager, &MappingManager::configsChanged);
        manager.set({a, b});
        EXPECT_EQ(configsChanged.count(), 1);
        EXPECT_EQ(manager.targetType(), 208);
        EXPECT_EQ(std::wstring(manager.table().Name()), L"CommonProperties");
        EXPECT_TRUE(HasColumn(manager.table(), L"WIDTH"));
        EXPECT_FALSE(HasColumn(manager.table(), L"my col"));
        EXPECT_FALSE(HasColumn(manager.table(), L"OTHER"));
        EXPECT_FALSE(manager.table().HasID());
        EXPECT_FALSE(manager.table().HasGeom());
        EXPECT_EQ(manager.srcDb(), nullptr);

        // One property per exact name, named for display.
        QtProperty* name = manager.getProperty(orv::DatabaseObject::_Name);
        EXPECT_EQ(manager.getProperty(orv::DatabaseObject::_Name), name);
        EXPECT_NE(manager.getProperty(L"_name"), name);
        EXPECT_EQ(name->propertyName(), "Name");
        EXPECT_EQ(manager.attributeName(name), orv::DatabaseObject::_Name);
        EXPECT_EQ(manager.attributeUnit(name), orv::Undefined);
        QtProperty* roof = manager.getProperty(orv::Building::_RoofHeight);
        EXPECT_EQ(manager.attributeUnit(roof), orv::Feet);
        QtProperty* storeys = manager.getProperty(orv::Building::_Storeys);
        QtProperty* height = manager.getProperty(orv::Building::_Height);

        // Mapped in one only; in neither.
        a->propertyMappings[L"_Name"] = Expr(L"\"my col\"", orv::Undefined);
        EXPECT_EQ(name->valueText(), "<Multiple Values>");
        EXPECT_TRUE(name->hasVariousValues());
        EXPECT_EQ(storeys->valueText(), "");
        EXPECT_FALSE(storeys->hasVariousValues());

        // Same expression, other units; then the same unit shows with its abbreviation.
        a->propertyMappings[L"_RoofHeight"] = Expr(L"WIDTH", orv::Meters);
        b->propertyMappings[L"_RoofHeight"] = Expr(L"WIDTH", orv::Feet);
        EXPECT_EQ(roof->valueText(), "<Multiple Values>");
        EXPECT_TRUE(roof->hasVariousValues());
        b->propertyMappings[L"_RoofHeight"].unit = orv::Meters;
        EXPECT_EQ(roof->valueText(), "WIDTH (m)");
        EXPECT_FALSE(roof->hasVariousValues());
        b->propertyMappings[L"_Name"] = Expr(L"\"my col\"", orv::Undefined);
        EXPECT_EQ(name->valueText(), "\"my col\"");

        // An edit creates the mapping in both; a length gets the default unit, others none.
        QSignalSpy redraw(&manager, &MappingManager::propertyChanged);
        QSignalSpy changed(&manager, &MappingManager::valueChanged);
        manager.setValue(height, "WIDTH * 2");
        manager.setValue(storeys, "3");
        for (const auto& config : {a, b}) {
            EXPECT_EQ(config->propertyMappings.at(L"_Height").encode(), L"WIDTH * 2;5");
            EXPECT_EQ(config->propertyMappings.at(L"_Storeys").encode(), L"3;12");
        }
        EXPECT_EQ(redraw.count(), 2);
        ASSERT_EQ(changed.count(), 2);
        EXPECT_EQ(changed[0][0].value<QtProperty*>(), height);
        // A unit of its own is kept by the next edit.
        manager.setUnit(height, orv::Yards);
        manager.setValue(height, "WIDTH");
        EXPECT_EQ(b->propertyMappings.at(L"_Height").encode(), L"WIDTH;6");
        EXPECT_EQ(height->valueText(), "WIDTH (yd)");
        // A unit alone makes an entry with an empty expression.
        QtProperty* roofType = manager.getProperty(orv::Building::_RoofType);
        manager.setUnit(roofType, orv::Meters);
        EXPECT_EQ(a->propertyMappings.at(L"_RoofType").encode(), L";2");

        // One configuration: its own table and a connection of its own.
        manager.set({a});
        EXPECT_TRUE(HasColumn(manager.table(), L"my col"));
        {
            fdo::DbHandle connection(manager.srcDb());
            EXPECT_TRUE(!!connection);
        }
        EXPECT_EQ(roof->valueText(), "WIDTH (m)");

        // 208, 208 and 205; a class the model does not know; none at all.
        manager.set({a, b, s.config("b", L"Roads")});
        EXPECT_EQ(manager.targetType(), 0);
        manager.set({s.config("a", L"Nowhere")});
        EXPECT_EQ(manager.targetType(), 0);
        manager.set({s.config("a", L"Roads"), s.config("b", L"Roads")});
        EXPECT_EQ(manager.targetType(), 205);
        manager.set({});
        EXPECT_EQ(manager.targetType(), 0);
        EXPECT_EQ(manager.table().ColumnCount(), 0);
        EXPECT_EQ(std::wstring(manager.table().Name()), L"CommonProperties");
        EXPECT_EQ(manager.srcDb(), nullptr);
        EXPECT_EQ(roof->valueText(), "");
        EXPECT_FALSE(roof->hasVariousValues());
        EXPECT_EQ(configsChanged.count(), 6);

        QSignalSpy script(&manager, &MappingManager::scriptChanged);
        manager.signalScriptChanged();
        EXPECT_EQ(script.count(), 1);
    }
}

// The editor a tree browser opens for the property.
QWidget* Open(QtTreePropertyBrowser& browser, QtProperty* property) {
    QtBrowserItem* item = browser.topLevelItem(property);
    if (!item)
        item = browser.addProperty(property);
    browser.editItem(item);
    QCoreApplication::processEvents();
    return browser.treeWidget()->itemWidget(browser.treeItem(item), 1);
}

void EditorsShowWithoutWritingAndWriteIntoEveryConfiguration(Sources& s) {
    {
        auto a = s.config("a", L"Buildings");
        auto b = s.config("b", L"Buildings");
        a->propertyMappings[L"_RoofHeightAbsolute"] = Expr(L"TRUE", orv::Undefined);
        b->propertyMappings[L"_RoofHeightAbsolute"] = Expr(L"FALSE", orv::Undefined);
        a->propertyMappings[L"_RoofHeight"] = Expr(L"WIDTH", orv::Feet);
        b->propertyMappings[L"_RoofHeight"] = Expr(L"WIDTH", orv::Feet);
        a->propertyMappings[L"_Name"] = Expr(L"\"my col\"", orv::Undefined);
        const auto beforeA = Dump(*a);
        const auto beforeB = Dump(*b);

        MappingManager manager;
        MappingEditorFactory factory;
        manager.set({a, b});
        QtTreePropertyBrowser first;
        QtTreePropertyBrowser second;
        first.setFactoryForManager(&manager, &factory);
        second.setFactoryForManager(&manager, &factory);
        QtProperty* absolute = manager.getProperty(orv::Building::_RoofHeightAbsolute);
        QtProperty* roof = manager.getProperty(orv::Building::_RoofHeight);
        QtProperty* name = manager.getProperty(orv::DatabaseObject::_Name);
        QtProperty* storeys = manager.getProperty(orv::Building::_Storeys);

        // Opening editors and showing values writes nothing.
        auto* box = qobject_cast<QCheckBox*>(Open(first, absolute));
        auto* entry = qobject_cast<ExpressionLineEdit*>(Open(first, roof));
        auto* twin = qobject_cast<ExpressionLineEdit*>(Open(second, roof));
        auto* names = qobject_cast<ExpressionLineEdit*>(Open(second, name));
        auto* count = qobject_cast<ExpressionLineEdit*>(Open(second, storeys));
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(twin, nullptr);
        ASSERT_NE(names, nullptr);
        ASSERT_NE(count, nullptr);
        manager.set({a, b});
        EXPECT_EQ(Dump(*a), beforeA);
        EXPECT_EQ(Dump(*b), beforeB);

        // Expression entries: the common value without its unit, the unit on its button for
        // lengths only, the common columns and no connection for two configurations.
        EXPECT_EQ(entry->currentText(), "WIDTH");
        EXPECT_EQ(entry->getUnit(), orv::Feet);
        EXPECT_EQ(entry->unitType(), orv::Length);
        EXPECT_EQ(entry->minimumWidth(), 120);
        EXPECT_EQ(entry->classType(), 208);
        EXPECT_EQ(entry->connection(), nullptr);
        EXPECT_TRUE(HasColumn(entry->table(), L"WIDTH"));
        EXPECT_FALSE(HasColumn(entry->table(), L"my col"));
        EXPECT_EQ(count->unitType(), 0);
        EXPECT_EQ(count->currentText(), "");
        EXPECT_EQ(count->lineEdit()->placeholderText(), "<Empty>");
        EXPECT_EQ(names->currentText(), "");
        EXPECT_EQ(names->lineEdit()->placeholderText(), "<Multiple Values>");

        // Typing in one browser's entry writes both configurations and shows in the other.
        entry->lineEdit()->setFocus();
        entry->lineEdit()->end(false);
        QTest::keyClicks(entry->lineEdit(), "+1");
        EXPECT_EQ(a->propertyMappings.at(L"_RoofHeight").encode(), L"WIDTH+1;5");
        EXPECT_EQ(b->propertyMappings.at(L"_RoofHeight").encode(), L"WIDTH+1;5");
        EXPECT_EQ(twin->currentText(), "WIDTH+1");
        EXPECT_EQ(roof->valueText(), "WIDTH+1 (ft)");
        // A unit from the menu goes the same way.
        entry->unitAction()->menu()->actions()[orv::Meters]->trigger();
        EXPECT_EQ(b->propertyMappings.at(L"_RoofHeight").encode(), L"WIDTH+1;2");
        EXPECT_EQ(twin->getUnit(), orv::Meters);
        // Typing into the multiple-values entry gives both the new text.
        QTest::keyClicks(names->lineEdit(), "N");
        EXPECT_EQ(b->propertyMappings.at(L"_Name").encode(), L"N;12");
        EXPECT_FALSE(name->hasVariousValues());

        // The absolute-roof-height flag: a check box, partially checked while they differ.
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
        box->click();
        EXPECT_EQ(box->checkState(), Qt::Checked);
        EXPECT_EQ(a->propertyMappings.at(L"_RoofHeightAbsolute").expression, L"TRUE");
        EXPECT_EQ(b->propertyMappings.at(L"_RoofHeightAbsolute").expression, L"TRUE");
        box->click();
        EXPECT_EQ(box->checkState(), Qt::Unchecked);
        EXPECT_EQ(b->propertyMappings.at(L"_RoofHeightAbsolute").expression, L"FALSE");
        a->propertyMappings[L"_RoofHeightAbsolute"].expression = L"true";
        b->propertyMappings[L"_RoofHeightAbsolute"].expression = L"true";

        // New configurations re-target the open entries and show their values.
        const auto beforeSingle = Dump(*a);
        manager.set({a});
        EXPECT_EQ(box->checkState(), Qt::Checked);
        EXPECT_TRUE(HasColumn(entry->table(), L"my col"));
        EXPECT_NE(entry->connection(), nullptr);
        EXPECT_EQ(names->currentText(), "N");
        EXPECT_EQ(Dump(*a), beforeSingle);
    }
}

// One model and one pair of sources serve both parts: making the model is what costs.
TEST(MappingManager, ManagerAndEditorFactoryOverTwoVectorSources) {
    fwtest::RunIsolated([] {
        Sources s;
        {
            SCOPED_TRACE("manager");
            CommonValuesSourcesAndTargetTypes(s);
        }
        s.app.UserSettings()->remove("DefaultLengthUnit");
        {
            SCOPED_TRACE("editor factory");
            EditorsShowWithoutWritingAndWriteIntoEveryConfiguration(s);
        }
    });
}

} // namespace mapping_manager_test
