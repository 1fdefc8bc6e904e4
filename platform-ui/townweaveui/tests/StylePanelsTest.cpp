// The style palette and style rules panels over a model the test makes: two roads and a
// building selected, a road with a style no catalogue holds, the street catalogue of the scene.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QSignalSpy>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "TownweaveUITestScene.h"
#include "svcore/BBox.h"
#include "svcoreapi/Data/FeatureSet.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svframework/Tools/SelectionSet.h"
#include "svtest/ScriptedPrompt.h"
#include "townweaveui/StyleChooserDialog.h"
#include "townweaveui/StylePaletteWidget.h"
#include "townweaveui/StyleRulesWidget.h"

namespace style_panels_test {

using orv::CityFeature;
using namespace Townweave::APIStyles;

// The scene's catalogues over a model database of the test, whose regenerations are counted.
class ModelOfTheTest : public twuitest::FolderCity {
public:
    ModelOfTheTest(std::wstring folder, std::shared_ptr<orv::Database> db)
        : FolderCity(std::move(folder)), m_db(std::move(db)) {}
    const std::shared_ptr<orv::Database>& Db() const override { return m_db; }
    // Stands in for a real regeneration: it counts the call and copies the regions. A call with
    // null regions is counted too but leaves lastRegions at its earlier value, so read the two
    // together.
    void Generate(const Regions* regions, bool, bool) override {
        ++generations;
        if (regions)
            lastRegions = *regions;
    }

    int generations = 0;
    Regions lastRegions;

private:
    std::shared_ptr<orv::Database> m_db;
};

class SelectingDocument : public twuitest::CityDocument {
public:
    // Null until the test sets it, and handed out as it is.
    std::shared_ptr<orv::SelectionSet> selection;
    std::shared_ptr<orv::SelectionSet> GetSelectionSet() const override { return selection; }
};

// Inserts a square of 5 x 5 whose lower left corner is at (x, 0) and returns its id; x = 10 covers
// 10 to 15. With a null style the style attribute is not set at all, which StyleOf later reports
// as "<null>". Failures are recorded as non-fatal, so the caller goes on.
std::int64_t AddFeature(const std::shared_ptr<orv::Database>& db, const wchar_t* className,
                        double x, const wchar_t* style) {
    CityFeature feature(db, className);
    EXPECT_TRUE(feature.isValid())
        << "no class " << QString::fromWCharArray(className).toStdString();
    feature.clearValues();
    feature.setGeometry(
        orv::FgfWriter::Rectangle(orv::BBox<2, double>(orv::Vec2d(x, 0), orv::Vec2d(x + 5, 5))));
    if (style)
        feature.setValue(CityFeature::_ManualStyle, style);
    std::int64_t id = 0;
    EXPECT_TRUE(feature.insert(&id));
    return id;
}

// Reads the manual style back through a feature object of its own, so a test sees what was written
// to the database and not what a widget holds. "<null>" keeps an unset value apart from an empty
// string.
std::wstring StyleOf(const std::shared_ptr<orv::Database>& db, const wchar_t* className,
                     std::int64_t id) {
    CityFeature feature(db, className);
    EXPECT_TRUE(feature.queryAndRead(id));
    const std::wstring style = feature.isNull(CityFeature::_ManualStyle)
                                   ? L"<null>"
                                   : feature.getStringValue(CityFeature::_ManualStyle);
    feature.endQuery();
    return style;
}

// Adds to the plain scene a database with four features and a document that joins city, selection
// and style model. The document is made the active one here, so a test must create the scene
// before the widgets that are to work on it.
class PanelScene : public twuitest::Scene {
public:
    PanelScene() {
        // The tests write features, so they work on a copy and the common empty model stays
        // unchanged.
        std::filesystem::copy_file(twuitest::EmptyModel(), folder.sub("model.sqlite"));
        db = std::make_shared<orv::Database>();
        if (!db->Open(folder.wsub("model.sqlite"))) {
            // A fatal assertion cannot be used in a constructor, so the failure is recorded and
            // the rest skipped. The class ids then stay at -1, and styles and the selection stay
            // null.
            ADD_FAILURE() << "the model could not be opened";
            return;
        }
        roads = db->GetClassID(L"Roads");
        buildings = db->GetClassID(L"Buildings");
        // The features lie apart along x, at 0 to 5, 10 to 15, 20 to 25 and 30 to 35, so the
        // extent of a region shows which of them went into it. The roads cover three states: no
        // style, a style the catalogues know and a style they do not.
        road1 = AddFeature(db, L"Roads", 0, nullptr);
        road2 = AddFeature(db, L"Roads", 10, L"Trees:Oak");
        road3 = AddFeature(db, L"Roads", 20, L"Nowhere:Gone");
        building = AddFeature(db, L"Buildings", 30, nullptr);
        model_ = std::make_shared<ModelOfTheTest>(folder.wpath(), db);
        panelDocument.city = model_;
        panelDocument.selection = std::make_shared<orv::SelectionSet>(db);
        twuitest::App().active = &panelDocument;
        styles = panelDocument.GetStyleModel();
    }
    // Takes things down in the reverse direction: the document stops being active first, then the
    // style model, the selection and the city let go of what they hold, and the database they were
    // built on is closed last.
    ~PanelScene() {
        twuitest::App().active = nullptr;
        styles.reset();
        panelDocument.ResetStyleModel();
        panelDocument.selection.reset();
        panelDocument.city.reset();
        model_.reset();
        if (db)
            db->Close();
    }

    // Follows the selection pointer unchecked, so it may be used only after the constructor ran to
    // its end.
    orv::api::SelectionSet& selected() { return *panelDocument.selection->GetSelectionSet(); }

    std::shared_ptr<orv::Database> db;
    std::shared_ptr<ModelOfTheTest> model_;
    SelectingDocument panelDocument;
    std::shared_ptr<orv::StyleModel> styles;
    // Stays -1 if the model could not be opened; tests check for that before they use the ids.
    std::int16_t roads = -1;
    std::int16_t buildings = -1;
    std::int64_t road1 = 0, road2 = 0, road3 = 0, building = 0;
};

TEST(StylePanelsTest, PaletteAppliesAStyleToTheSelectedFeaturesItServes) {
    PanelScene scene;
    ASSERT_GE(scene.roads, 0);
    ASSERT_GE(scene.buildings, 0);
    // The selection mixes two classes on purpose: a street style serves the roads but not the
    // building, and road3 is left out to show that unselected features are not touched.
    scene.selected().combineFeature(orv::api::FeatureSet::Add, scene.roads, scene.road1);
    scene.selected().combineFeature(orv::api::FeatureSet::Add, scene.roads, scene.road2);
    scene.selected().combineFeature(orv::api::FeatureSet::Add, scene.buildings, scene.building);

    orv::StylePaletteWidget palette;
    ASSERT_EQ(palette.styleModel(), scene.styles);
    const QModelIndex street0 =
        scene.styles->styleIndex(Catalogue_Street, QStringLiteral("DefaultStreetStyles:Street0"));
    ASSERT_TRUE(street0.isValid());
    // Asking for the decoration must yield a real preview icon.
    EXPECT_FALSE(street0.data(Qt::DecorationRole).value<QIcon>().isNull());
    QSignalSpy changed(&scene.panelDocument, &orv::OrvDocument::FeaturesChanged);
    // Emitting the view's signal takes the same path as a user's double click, so the palette's
    // own connection is tested along with applyStyle.
    emit palette.treeView()->doubleClicked(street0);

    // An unset style and an existing one are both replaced. The unselected road keeps its unknown
    // reference, and the selected building, which the style does not serve, stays without one.
    EXPECT_EQ(StyleOf(scene.db, L"Roads", scene.road1), L"DefaultStreetStyles:Street0");
    EXPECT_EQ(StyleOf(scene.db, L"Roads", scene.road2), L"DefaultStreetStyles:Street0");
    EXPECT_EQ(StyleOf(scene.db, L"Roads", scene.road3), L"Nowhere:Gone");
    EXPECT_EQ(StyleOf(scene.db, L"Buildings", scene.building), L"<null>");
    // Both roads are regenerated in one call, not one call for each.
    EXPECT_EQ(scene.model_->generations, 1);
    ASSERT_EQ(scene.model_->lastRegions.size(), 1u);
    // Regions are keyed by class id. The box joins the two changed roads, 0 to 5 and 10 to 15,
    // into 0 to 15; had road3 been counted, it would reach 25.
    const auto region = scene.model_->lastRegions.find(scene.roads);
    ASSERT_NE(region, scene.model_->lastRegions.end());
    EXPECT_DOUBLE_EQ(region->second.minimum()[0], 0.0);
    EXPECT_DOUBLE_EQ(region->second.maximum()[0], 15.0);
    ASSERT_EQ(changed.count(), 1);
    // The signal's first argument is the class whose features changed.
    EXPECT_EQ(changed.at(0).at(0).toInt(), scene.roads);

    // A catalogue or a kind of style is no style: nothing is written.
    EXPECT_EQ(palette.applyStyle(street0.parent()), 0);
    EXPECT_EQ(scene.model_->generations, 1);
    // A style no selected feature takes: nothing written, nothing regenerated.
    scene.selected().clear(-1);
    scene.selected().combineFeature(orv::api::FeatureSet::Add, scene.buildings, scene.building);
    EXPECT_EQ(palette.applyStyle(street0), 0);
    EXPECT_EQ(scene.model_->generations, 1);
    // With nothing written, no further change is announced either.
    EXPECT_EQ(changed.count(), 1);
}

TEST(StylePanelsTest, RulesListReferencesInUseMarkUnknownOnesAndSelectTheirFeatures) {
    PanelScene scene;
    orv::StyleRulesWidget rules;
    QTreeWidget* tree = rules.treeWidget();
    // Neither the first road nor the building has a style, so Buildings gets no row and Roads
    // lists two references for its three features.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* roadsItem = tree->topLevelItem(0);
    EXPECT_EQ(roadsItem->text(0), "Roads");
    ASSERT_EQ(roadsItem->childCount(), 2);
    QTreeWidgetItem* unknown = roadsItem->child(0);
    QTreeWidgetItem* oak = roadsItem->child(1);
    EXPECT_EQ(unknown->text(0), "Nowhere:Gone");
    // The second column holds the number of features that use the reference.
    EXPECT_EQ(unknown->text(1), "1");
    EXPECT_TRUE(unknown->data(0, orv::StyleRulesWidget::kUnresolvedRole).toBool());
    EXPECT_EQ(oak->text(0), "Trees:Oak");
    EXPECT_FALSE(oak->data(0, orv::StyleRulesWidget::kUnresolvedRole).toBool());

    // The building is selected beforehand to show that the double click replaces the selection
    // instead of adding to it.
    scene.selected().combineFeature(orv::api::FeatureSet::Add, scene.buildings, scene.building);
    emit tree->itemDoubleClicked(unknown, 0);
    EXPECT_EQ(scene.selected().queryCount(scene.roads, -1), 1);
    EXPECT_TRUE(scene.selected().queryContains(scene.roads, scene.road3));
    EXPECT_TRUE(scene.selected().queryIsEmpty(scene.buildings));
    // A class row stands for no single reference, so there is nothing to select.
    EXPECT_FALSE(rules.selectFeatures(roadsItem));

    // A style applied later shows after a refresh; a reference with quotes stays a value.
    {
        CityFeature road(scene.db, L"Roads");
        // The value mixes a single quote, a colon and double quotes, characters that would break a
        // query into which it was pasted as text.
        road.setValue(CityFeature::_ManualStyle, std::wstring(L"It's:\"x\""));
        EXPECT_EQ(road.update(scene.road1), 1);
    }
    rules.refresh();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // Items are fetched from the tree again after the refresh; the pointers taken before it are
    // not used any more. The third row comes from the first road, which had no style until now.
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 3);
    QTreeWidgetItem* quoted = tree->topLevelItem(0)->child(0);
    EXPECT_EQ(quoted->text(0), "It's:\"x\"");
    EXPECT_TRUE(rules.selectFeatures(quoted));
    // The earlier selection of road3 is gone, so this lookup replaced the selection as well.
    EXPECT_EQ(scene.selected().queryCount(scene.roads, -1), 1);
    EXPECT_TRUE(scene.selected().queryContains(scene.roads, scene.road1));
}

TEST(StylePanelsTest, PaletteAddsAndRemovesStylesThroughTheModel) {
    twuitest::Scene scene;
    orv::StylePaletteWidget palette;
    const QString street0 = QStringLiteral("DefaultStreetStyles:Street0");
    const QModelIndex catalogue =
        scene.model->catalogIndex(Catalogue_Street, "DefaultStreetStyles");
    ASSERT_TRUE(catalogue.isValid());
    EXPECT_FALSE(palette.addStyle()); // nothing current
    // A style is made current, not its catalogue, and the new style must still land in the
    // catalogue that holds it.
    palette.treeView()->setCurrentIndex(scene.model->styleIndex(Catalogue_Street, street0));
    palette.addButton()->click();
    // The catalogue started with two styles, so the added one makes three.
    ASSERT_EQ(scene.model->rowCount(catalogue), 3);
    EXPECT_EQ(palette.treeView()->currentIndex().parent(), catalogue);
    QStringList ids;
    scene.model->getStyleIDs(Catalogue_Street, ids);
    EXPECT_EQ(ids.size(), 3);

    // Removal asks first; No keeps the style.
    scene.model->styleIndex(Catalogue_Street, street0).data(Qt::DecorationRole);
    svtest::ScopedPrompt prompt;
    prompt->answerMessage(orv::UiPrompt::No);
    // Set again because adding may have moved the current row to the new style, and the removal
    // acts on the current one.
    palette.treeView()->setCurrentIndex(scene.model->styleIndex(Catalogue_Street, street0));
    palette.removeButton()->click();
    EXPECT_TRUE(scene.model->styleExists(Catalogue_Street, street0));
    prompt->answerMessage(orv::UiPrompt::Yes);
    EXPECT_TRUE(palette.removeCurrent());
    EXPECT_FALSE(scene.model->styleExists(Catalogue_Street, street0));
    // The decoration read before the removal had a preview made. It must go with the style, or the
    // cache would keep a picture for an id that no longer exists.
    EXPECT_FALSE(scene.ui->previews().contains(Catalogue_Street, street0));
    const auto requests = prompt->requests();
    ASSERT_EQ(requests.size(), 2u);
    // The question shows the style's display name, "Street 0", not its id "Street0".
    EXPECT_EQ(requests[0].text, L"Remove the style \"Street 0\" from its catalog?");
    EXPECT_EQ(requests[0].defaultButton, orv::UiPrompt::No);
    // The catalogue file no longer holds it.
    EXPECT_EQ(svtest::ReadText(scene.folder.sub("styles/roads/x.xml")).find("\"Street0\""),
              std::string::npos);
}

TEST(StylePanelsTest, StyleChooserFindsTheClassByItsName) {
    PanelScene scene;
    svtest::ScopedPrompt prompt;
    std::vector<QString> offered;
    // The callback runs while the chooser is being answered and gets it as an untyped pointer, so
    // the cast must match the dialog really asked for. The 1 accepts the dialog, and the reference
    // selected in the callback becomes the result.
    prompt->answerDialog(1, [&offered](void* widget, const std::string&) {
        auto* dialog = static_cast<orv::StyleChooserDialog*>(widget);
        for (const orv::StyleChooserDialog::Entry& e : dialog->entries())
            offered.push_back(e.reference);
        // The reference passed in is already chosen when the dialog opens.
        EXPECT_EQ(dialog->chosenReference(), "Trees:Oak");
        EXPECT_TRUE(dialog->selectReference("DefaultStreetStyles:Street1"));
    });
    EXPECT_EQ(scene.ui->ChooseStyleForClass("Roads", "Trees:Oak"), "DefaultStreetStyles:Street1");
    EXPECT_EQ(offered, (std::vector<QString>{"DefaultStreetStyles:Street0",
                                             "DefaultStreetStyles:Street1", "Trees:Oak"}));
    // The class value of the expression editor may be a class name too.
    offered.clear();
    // Here the 0 cancels the dialog; the entries are collected all the same.
    prompt->answerDialog(0, [&offered](void* widget, const std::string&) {
        for (const auto& e : static_cast<orv::StyleChooserDialog*>(widget)->entries())
            offered.push_back(e.reference);
    });
    EXPECT_EQ(scene.ui->ChooseStyleForClassValue("Buildings", ""), "");
    // Buildings are offered other styles than roads: no street style appears in the list.
    EXPECT_EQ(offered, (std::vector<QString>{"Walls:Plain", "Lib:Brick"}));
    // A class the model does not have asks nothing.
    EXPECT_EQ(scene.ui->ChooseStyleForClass("Nowhere", ""), "");
    // The two dialogs above account for both requests, so the unknown class raised none.
    EXPECT_EQ(prompt->requests().size(), 2u);
}

} // namespace style_panels_test
