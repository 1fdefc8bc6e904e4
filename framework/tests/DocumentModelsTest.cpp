// The item models a document keeps for its panels: the themes, bound to the active view's theme
// list when a view is added and saved when a view leaves; the base layers, bound to the model
// when it is opened or created; and the main window's data table, emptied when the document
// closes.

#include <cstdint>
#include <memory>
#include <string>

#include <QFileInfo>

#include <gtest/gtest.h>

#include "ThemingTestSupport.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svframework/Model/FdoTableModel.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/Widgets/Theming/ThemingModel.h"
#include "svframework/Widgets/Visibility/BLVModel.h"
#include "svtest/LogCapture.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace document_models_test {

namespace {

using fwtest::Env;
using fwtest::RunIsolated;
using theming_test_support::ThemeView;

// A stored model "<name>" in folder "m" of the test's folder, with settings and resources.
QString NewModel(fwtest::TestApp& app, const wchar_t* name) {
    Env().writeIdentity(fwtest::kIdentity);
    EXPECT_TRUE(app.LoadSettings());
    Env().dir().mkdir("resources/assets");
    Env().dir().mkdir("resources/styles");
    Env().dir().mkdir("m");
    app.SetResourceDataPath(QString::fromStdString(Env().dir().sub("resources")));
    orv::api::NewCityModelConfig config;
    config.name = name;
    const QString path = QString::fromStdString(
        Env().dir().sub("m/" + QString::fromWCharArray(name).toStdString() + ".sqlite"));
    EXPECT_TRUE(app.NewCityModel(config, path));
    return path;
}

// A document view with a theme list of its own, its window made.
void Prepare(ThemeView& view, theming_test_support::RecordingContext& context,
             const std::shared_ptr<orv::Database>& db) {
    view.themings = std::make_shared<orv::Themings>();
    view.manager = std::make_shared<orv::api::HighlightingManager>(
        &context, db, nullptr, orv::Color4B(255, 0, 0, 127), view.themings);
    view.winId();
}

std::int64_t AddBuilding(const std::shared_ptr<orv::Database>& db, double height) {
    orv::CityObject row(db, L"Buildings");
    row.clearValues();
    row.setValue(L"_Height", height);
    std::int64_t id = 0;
    EXPECT_TRUE(row.insert(&id));
    return id;
}

std::string ReadFile(const std::string& path) {
    return svtest::ReadText(path);
}

// A main window whose data table is shown or not, counting its title updates.
class TableWindow : public orv::OrvMainWindow {
public:
    bool shown = false;
    int titles = 0;
    bool IsDataTableVisible() const override { return shown; }
    void UpdateDataTableTitle() override { ++titles; }
};

} // namespace

TEST(DocumentModelsTest, ThemesComeIntoTheActiveViewAreSavedWhenItLeavesAndHearOfChanges) {
    RunIsolated([] {
        theming_test_support::ThemeApp& app = theming_test_support::FreshApp();
        svtest::ScopedPrompt prompt;
        const QString path = NewModel(app, L"Berlin");
        const std::string saved = Env().dir().sub("m/Berlin.files/Thematics.xml");
        svtest::LogCapture log;

        orv::OrvDocument document;
        document.setDeleteOnClose(false);
        const std::shared_ptr<orv::ThemingModel> themes = document.GetThemingModel();
        ASSERT_TRUE(themes);
        EXPECT_FALSE(themes->hasThemeList());
        ASSERT_TRUE(document.Open(path, QString()));
        EXPECT_FALSE(themes->hasThemeList()) << "opening binds nothing";
        const std::shared_ptr<orv::Database> db = document.City()->Db();

        // The active view's list is bound, and the model's saved themes (none yet) read into it.
        theming_test_support::RecordingContext context;
        ThemeView first;
        Prepare(first, context, db);
        app.view = &first;
        ASSERT_TRUE(document.AddView(&first));
        EXPECT_TRUE(themes->hasThemeList());
        EXPECT_EQ(themes->rowCount(), 0);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(saved)));
        theming_test_support::ThemeRecipe recipe;
        recipe.name = L"Heights";
        themes->addTheme(theming_test_support::MakeTheme(db, recipe));
        ASSERT_EQ(themes->rowCount(), 1);

        // A second view binds its own list: the first list's themes are saved before they are
        // read into it, so none of them is lost.
        ThemeView second;
        Prepare(second, context, db);
        app.view = &second;
        ASSERT_TRUE(document.AddView(&second));
        ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(saved)));
        EXPECT_NE(ReadFile(saved).find("Heights"), std::string::npos) << ReadFile(saved);
        ASSERT_EQ(themes->rowCount(), 1);
        EXPECT_EQ(themes->item(0)->text(), "Heights");
        ASSERT_TRUE(second.themings->getThemeByName(L"Heights"));

        // A view that leaves commits the bound list.
        recipe.name = L"Roofs";
        themes->addTheme(theming_test_support::MakeTheme(db, recipe));
        document.RemoveView(&first);
        EXPECT_NE(ReadFile(saved).find("Roofs"), std::string::npos) << ReadFile(saved);

        // Changed features reach the themes' cached values: the class reloads, then a single
        // new feature is read.
        const std::int16_t cls = db->GetClassID(L"Buildings");
        const int column = db->Schema()[cls].IndexOf(L"_Height");
        ASSERT_GE(column, 0);
        AddBuilding(db, 10);
        AddBuilding(db, 11);
        const std::shared_ptr<orv::ThemingCache> cache = orv::ThemingFactory::Instance().GetCache();
        cache->load(db, cls, {column}, nullptr, false);
        ASSERT_EQ(cache->cachedValueCount(cls, column), 2u);
        AddBuilding(db, 12);
        EXPECT_EQ(cache->cachedValueCount(cls, column), 2u);
        emit document.FeaturesChanged(cls);
        EXPECT_EQ(cache->cachedValueCount(cls, column), 3u);
        const std::int64_t fourth = AddBuilding(db, 13);
        AddBuilding(db, 14);
        emit document.FeatureChanged(cls, fourth);
        EXPECT_EQ(cache->cachedValueCount(cls, column), 4u) << "only the feature named";
        EXPECT_TRUE(log.errors().empty());

        // A bound list that has gone cannot be saved: that is reported and the file stays.
        const std::string before = ReadFile(saved);
        second.themings.reset();
        second.manager.reset();
        document.RemoveView(&second);
        app.view = nullptr;
        EXPECT_EQ(log.errors(), std::vector<std::string>{"Saving themes failed."});
        EXPECT_EQ(ReadFile(saved), before);

        // A view added while none is active binds no list (the gone one, which the binding tried
        // to save first, is reported once more): nothing was loaded, so its leaving writes
        // nothing and reports nothing.
        ASSERT_TRUE(QFile::remove(QString::fromStdString(saved)));
        ThemeView third;
        Prepare(third, context, db);
        ASSERT_TRUE(document.AddView(&third));
        EXPECT_FALSE(themes->hasThemeList());
        EXPECT_EQ(themes->rowCount(), 0);
        EXPECT_EQ(log.errors().size(), 2u);
        document.RemoveView(&third);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(saved)));
        EXPECT_EQ(log.errors().size(), 2u);

        // Nor does a document without a model, whatever view is active.
        {
            orv::OrvDocument empty;
            empty.setDeleteOnClose(false);
            ThemeView fourthView;
            Prepare(fourthView, context, db);
            app.view = &fourthView;
            ASSERT_TRUE(empty.AddView(&fourthView));
            empty.RemoveView(&fourthView);
            app.view = nullptr;
        }
        EXPECT_EQ(log.errors().size(), 2u);

        // Closing lets the themes model go; feature changes then reach the views only.
        document.CloseDocument();
        EXPECT_FALSE(document.GetThemingModel());
        emit document.FeaturesChanged(cls);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(saved)));
    });
}

// A themes file that cannot be read holds themes the model does not show: the next commit
// copies its bytes aside, under a name no earlier copy has, before it writes the bound list.
TEST(DocumentModelsTest, AThemesFileThatCannotBeReadIsCopiedAsideBeforeItIsSaved) {
    RunIsolated([] {
        theming_test_support::ThemeApp& app = theming_test_support::FreshApp();
        svtest::ScopedPrompt prompt;
        const QString path = NewModel(app, L"Berlin");
        const std::string saved = Env().dir().sub("m/Berlin.files/Thematics.xml");
        svtest::LogCapture log;
        const std::string theme = "<Theme name=\"Heights\" active=\"true\" paletteType=\"0\" "
                                  "priority=\"1\"><ClassName>Buildings</ClassName><PropertyName>"
                                  "_Height</PropertyName><Type>2</Type><NumberOfRules>2"
                                  "</NumberOfRules><Transparency>0</Transparency><StartColor>1"
                                  "</StartColor><EndColor>2</EndColor></Theme>";
        std::string unknownType = theme;
        unknownType.replace(unknownType.find("<Type>2"), 7, "<Type>7");
        struct Case {
            const char* what;
            std::string bytes;
            const char* copy;
        };
        const Case cases[] = {
            {"cut off", "<?xml version=\"1.0\"?>\n<Thematics version=\"1.0\">" + theme + "<The",
             "m/Berlin.files/Thematics.xml.bak"},
            {"newer version", "<Thematics version=\"1.1\">" + theme + "</Thematics>",
             "m/Berlin.files/Thematics.xml.bak2"},
            {"a theme of an unknown kind",
             "<Thematics version=\"1.0\">" + theme + unknownType + "</Thematics>",
             "m/Berlin.files/Thematics.xml.bak3"},
        };
        theming_test_support::RecordingContext context;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(svtest::WriteText(saved, c.bytes));
            orv::OrvDocument document;
            document.setDeleteOnClose(false);
            ASSERT_TRUE(document.Open(path, QString()));
            const std::shared_ptr<orv::ThemingModel> themes = document.GetThemingModel();
            ThemeView view;
            Prepare(view, context, document.City()->Db());
            app.view = &view;
            ASSERT_TRUE(document.AddView(&view));
            EXPECT_EQ(themes->rowCount(), 0);
            EXPECT_EQ(ReadFile(saved), c.bytes) << "reading changes nothing";

            document.Commit(&view);
            EXPECT_EQ(ReadFile(Env().dir().sub(c.copy)), c.bytes);
            EXPECT_NE(ReadFile(saved).find("<Thematics version=\"1.0\""), std::string::npos)
                << ReadFile(saved);
            EXPECT_EQ(log.warnings().back(), "The themes file could not be read; it is kept as '" +
                                                 Env().dir().sub(c.copy) + "'");

            // The copy is made once: later saves write the list alone.
            theming_test_support::ThemeRecipe recipe;
            recipe.name = L"Roofs";
            themes->addTheme(theming_test_support::MakeTheme(document.City()->Db(), recipe));
            document.RemoveView(&view);
            app.view = nullptr;
            EXPECT_NE(ReadFile(saved).find("Roofs"), std::string::npos);
            document.CloseDocument();
        }
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(saved + ".bak4")));

        // A file that reads is saved over without a copy.
        orv::OrvDocument document;
        document.setDeleteOnClose(false);
        ASSERT_TRUE(document.Open(path, QString()));
        ThemeView view;
        Prepare(view, context, document.City()->Db());
        app.view = &view;
        ASSERT_TRUE(document.AddView(&view));
        EXPECT_EQ(document.GetThemingModel()->rowCount(), 1);
        document.RemoveView(&view);
        app.view = nullptr;
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(saved + ".bak4")));
        EXPECT_NE(ReadFile(saved).find("Roofs"), std::string::npos);
        document.CloseDocument();
    });
}

TEST(DocumentModelsTest, BaseLayersFollowTheModelAndClosingEmptiesAShownDataTable) {
    RunIsolated([] {
        fwtest::TestApp& app = fwtest::App();
        svtest::ScopedPrompt prompt;
        const QString path = NewModel(app, L"Berlin");

        // Made empty with the document, bound by opening and by creating.
        orv::OrvDocument opened;
        opened.setDeleteOnClose(false);
        const std::shared_ptr<orv::BLVModel> layers = opened.GetBLVModel();
        ASSERT_TRUE(layers);
        EXPECT_FALSE(layers->city());
        EXPECT_EQ(layers->rowCount(), 0);
        ASSERT_TRUE(opened.Open(path, QString()));
        EXPECT_EQ(layers->city(), opened.City());
        orv::OrvDocument created;
        created.setDeleteOnClose(false);
        orv::api::NewCityModelConfig config;
        config.name = L"Paris";
        ASSERT_TRUE(created.New(config, QString::fromStdString(Env().dir().sub("m")), QString()));
        ASSERT_TRUE(created.City());
        EXPECT_EQ(created.GetBLVModel()->city(), created.City());

        // A data table showing the buildings of the opened model.
        const std::shared_ptr<orv::Database> db = opened.City()->Db();
        AddBuilding(db, 10);
        AddBuilding(db, 11);
        auto* window = new TableWindow;
        app.window = window;
        auto table = std::make_shared<orv::FdoTableModel>();
        ASSERT_TRUE(table->initialize(db->GetPooledConnection(), "Buildings", QString()));
        ASSERT_EQ(table->rowCount(), 2);
        window->SetDataTableModel(table);
        EXPECT_EQ(window->GetDataTableModel(), table);

        // Hidden, the table is left to the window; shown, closing empties it and its title.
        created.CloseDocument();
        EXPECT_EQ(table->rowCount(), 2);
        EXPECT_EQ(window->titles, 0);
        window->shown = true;
        opened.CloseDocument();
        EXPECT_EQ(table->rowCount(), 0);
        EXPECT_EQ(window->titles, 1);
        EXPECT_FALSE(opened.GetBLVModel());
        EXPECT_FALSE(opened.GetThemingModel());
        EXPECT_FALSE(opened.GetModelExplorerModel());

        // The window empties its table when a document goes, shown or not.
        ASSERT_TRUE(table->initialize(db->GetPooledConnection(), "Buildings", QString()));
        ASSERT_EQ(table->rowCount(), 2);
        window->shown = false;
        window->DocumentWillBeRemoved(&opened);
        EXPECT_EQ(table->rowCount(), 0);
        EXPECT_EQ(window->titles, 2);

        app.window = nullptr;
        window->SetDataTableModel(nullptr);
        table.reset();
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        delete window;
    });
}

} // namespace document_models_test
