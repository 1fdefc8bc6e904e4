#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QToolButton>

#include "DataSourceTestSupport.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcoreapi/Data/CoreApplication.h"
#include "svcoreapi/Import/DataProviderRegistry.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svtest/ConnectionStringCases.h"
#include "svtest/LogCapture.h"

namespace datasource_explorer_test {

using orv::DataSourceExplorer;
using orv::api::FdoDataImportConfig;

// A vector source stored in the model; complete when it has a target class.
dstest::Config Store(orv::ModelCity& model, const wchar_t* name, const wchar_t* targetClass,
                     const wchar_t* dateOfImport = L"",
                     const wchar_t* connection = L"DefaultFileLocation=\"/data/a.shp\";") {
    auto config = std::dynamic_pointer_cast<FdoDataImportConfig>(
        orv::api::DataImportConfig::Create(&model, L"ORV_FDO_CFG"));
    config->name = name;
    config->connectionString = connection;
    config->targetClassName = targetClass;
    config->srcCSCode = L"LL84";
    config->sourceFdoProviderName = L"OSGeo.SHP";
    config->sourceFdoFeatureClassName = L"a";
    config->dateOfImport = dateOfImport;
    config->save();
    return config;
}

QTreeWidgetItem* TopItem(QTreeWidget* tree, const QString& text) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == text)
            return tree->topLevelItem(i);
    return nullptr;
}

QStringList Children(QTreeWidgetItem* group) {
    QStringList out;
    for (int c = 0; group && c < group->childCount(); ++c)
        out << group->child(c)->text(0);
    return out;
}

bool Enabled(DataSourceExplorer& panel, const char* action) {
    return panel.findChild<QAction*>(action)->isEnabled();
}

TEST(DataSourceExplorer, MasksConnectionStringsWithTheSharedMasker) {
    int count = 0;
    const svtest::ConnectionStringCase* cases = svtest::ConnectionStringCases(count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(
            DataSourceExplorer::maskConnectionPasswords(QString::fromWCharArray(cases[i].text)),
            QString::fromWCharArray(cases[i].masked))
            << QString::fromWCharArray(cases[i].text).toStdString();
}

// Every picture the panel and its selection dialog show is among the application's resources
// (a missing one leaves an icon-only button blank).
TEST(DataSourceExplorer, EveryIconItShowsIsAResource) {
    fwtest::RunIsolated([] {
        fwtest::DocumentApp& app = dstest::FreshApp();
        auto doc = dstest::MakeDocument(app);
        for (const char* path :
             {":/Icons/Common/AddFiles_32.png", ":/Icons/Common/base_layers_config_32.png",
              ":/Icons/Common/collapse_all_32.png", ":/Icons/Common/configureDataSource_32.png",
              ":/Icons/Common/db_connect_32.png", ":/Icons/Common/delete_32.png",
              ":/Icons/Common/delete_features_32.png", ":/Icons/Common/duplicate_32.png",
              ":/Icons/Common/expand_all_32.png", ":/Icons/Common/file_based_fdo_connected.ico",
              ":/Icons/Common/folder.ico", ":/Icons/Common/refresh_32.png",
              ":/Icons/Common/rename_32.png", ":/Icons/Common/select_features_32.png",
              ":/Icons/Common/FeatureClass.png", ":/Icons/Import/ConnectFeatures_32x32.png"})
            EXPECT_FALSE(QPixmap(path).isNull()) << path;
        DataSourceExplorer panel;
        for (QToolButton* button : panel.findChildren<QToolButton*>())
            if (!button->icon().isNull())
                EXPECT_FALSE(button->icon().pixmap(32, 32).isNull())
                    << button->objectName().toStdString();
    });
}

// Grouping, the status filter, a selected group standing for its hidden items, the details
// box and the actions it enables.
TEST(DataSourceExplorer, GroupsFiltersAndSelects) {
    fwtest::RunIsolated([] {
        fwtest::DocumentApp& app = dstest::FreshApp();
        auto doc = dstest::MakeDocument(app);
        orv::ModelCity& model = *doc->model;
        Store(model, L"Trees A", L"Forests", L"2021-01-04T10:00:00");
        Store(model, L"Trees B", L"Forests");
        Store(model, L"Benches", L"CityFurniture");
        dstest::Config loose = Store(model, L"Loose", L"");
        DataSourceExplorer panel;
        QTreeWidget* tree = dstest::TreeOf(panel);
        EXPECT_EQ(tree->headerItem()->text(1), "Source Type");
        struct Grouping {
            const char* group;
            QStringList items;
        };
        const Grouping byFeature[] = {{"Trees", {"Trees A", "Trees B"}},
                                      {"City furniture", {"Benches"}},
                                      {"<No Feature Type>", {"Loose"}}};
        tree->sortByColumn(0, Qt::AscendingOrder);
        EXPECT_EQ(tree->topLevelItemCount(), 3);
        for (const Grouping& g : byFeature) {
            QTreeWidgetItem* group = TopItem(tree, g.group);
            ASSERT_TRUE(group) << g.group;
            EXPECT_EQ(group->type(), 1000);
            EXPECT_TRUE(group->isExpanded());
            EXPECT_EQ(Children(group), g.items) << g.group;
            EXPECT_EQ(group->child(0)->type(), 1001);
            EXPECT_EQ(group->child(0)->text(1), "Vector");
        }
        EXPECT_EQ(TopItem(tree, "Trees")->child(0)->text(2), "Imported");
        EXPECT_EQ(TopItem(tree, "Trees")->child(1)->text(2), "Configured");
        EXPECT_EQ(TopItem(tree, "<No Feature Type>")->child(0)->text(2), "Not Configured");

        // By source type: one group, received from three others and so expanded.
        TopItem(tree, "Trees")->setExpanded(false);
        auto* groupBy = panel.findChild<QComboBox*>("comboGroupBy");
        groupBy->setCurrentIndex(1);
        EXPECT_EQ(tree->headerItem()->text(1), "Feature Type");
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* vector = TopItem(tree, "Vector");
        ASSERT_TRUE(vector);
        EXPECT_TRUE(vector->isExpanded());
        EXPECT_EQ(vector->childCount(), 4);
        groupBy->setCurrentIndex(0);

        struct FilterCase {
            int filter;
            QStringList shownGroups;
            QStringList shownItems;
        };
        const FilterCase filters[] = {
            {1, {"City furniture", "Trees"}, {"Benches", "Trees A", "Trees B"}},
            {2, {"<No Feature Type>"}, {"Loose"}},
            {3, {"Trees"}, {"Trees A"}},
            {4, {"<No Feature Type>", "City furniture", "Trees"}, {"Benches", "Loose", "Trees B"}},
            {0,
             {"<No Feature Type>", "City furniture", "Trees"},
             {"Benches", "Loose", "Trees A", "Trees B"}},
        };
        auto* show = panel.findChild<QComboBox*>("comboShowStatus");
        for (const FilterCase& f : filters) {
            show->setCurrentIndex(f.filter);
            QStringList groups, items;
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                QTreeWidgetItem* top = tree->topLevelItem(i);
                if (!top->isHidden())
                    groups << top->text(0);
                for (int c = 0; c < top->childCount(); ++c)
                    if (!top->child(c)->isHidden())
                        items << top->child(c)->text(0);
            }
            groups.sort();
            items.sort();
            EXPECT_EQ(groups, f.shownGroups) << f.filter;
            EXPECT_EQ(items, f.shownItems) << f.filter;
        }

        // A selected group stands for all its items, hidden ones included.
        show->setCurrentIndex(3);
        TopItem(tree, "Trees")->setSelected(true);
        EXPECT_EQ(panel.selectedConfigItems().size(), 2);
        EXPECT_TRUE(Enabled(panel, "REFRESH"));
        EXPECT_TRUE(Enabled(panel, "REMOVE"));
        EXPECT_FALSE(Enabled(panel, "RENAME"));
        EXPECT_TRUE(panel.findChild<QToolButton*>("btnRefreshDs")->isEnabled());
        auto* name = panel.findChild<QLineEdit*>("editName");
        auto* type = panel.findChild<QLineEdit*>("editSourceType");
        auto* cs = panel.findChild<QLineEdit*>("editConnectionString");
        EXPECT_TRUE(name->text().isEmpty());
        EXPECT_EQ(name->placeholderText(), "<Multiple Values>");
        EXPECT_EQ(type->text(), "Vector");
        EXPECT_EQ(cs->text(), "DefaultFileLocation=\"/data/a.shp\";");
        show->setCurrentIndex(0);

        // An incomplete source keeps refreshing off; one item allows renaming.
        tree->clearSelection();
        TopItem(tree, "<No Feature Type>")->child(0)->setSelected(true);
        EXPECT_FALSE(Enabled(panel, "REFRESH"));
        EXPECT_TRUE(Enabled(panel, "RENAME"));
        EXPECT_TRUE(Enabled(panel, "CONFIGURE"));
        EXPECT_EQ(name->text(), "Loose");
        tree->clearSelection();
        EXPECT_FALSE(Enabled(panel, "REMOVE"));
        EXPECT_TRUE(name->text().isEmpty());

        // A group that lost all its items goes at the next regrouping.
        std::uint64_t removed = 0;
        loose->remove(nullptr, &removed);
        ASSERT_TRUE(dstest::WaitFor([&] { return !TopItem(tree, "<No Feature Type>"); }));
        EXPECT_EQ(dstest::ConfigItems(panel).size(), 3u);
    });
}

// Never imported sorts first; imported ones by date, not by the text shown.
void ExpectDateOrder(const char* locale) {
    fwtest::RunIsolated([locale] {
        fwtest::DocumentApp& app = dstest::FreshApp();
        auto doc = dstest::MakeDocument(app);
        orv::ModelCity& model = *doc->model;
        // Saturday 5 December 2020 is earlier than Monday 4 January 2021 and later than
        // Wednesday 9 September 2020, whatever the day and month names.
        Store(model, L"January", L"Forests", L"2021-01-04T10:00:00");
        Store(model, L"Never", L"Forests");
        Store(model, L"December", L"Forests", L"2020-12-05T23:00:00");
        Store(model, L"September", L"Forests", L"2020-09-09T01:00:00");
        DataSourceExplorer panel;
        QTreeWidget* tree = dstest::TreeOf(panel);
        tree->sortByColumn(3, Qt::AscendingOrder);
        QTreeWidgetItem* trees = TopItem(tree, "Trees");
        ASSERT_TRUE(trees);
        EXPECT_EQ(Children(trees), QStringList({"Never", "September", "December", "January"}))
            << locale;
        EXPECT_TRUE(trees->child(0)->text(3).isEmpty());
        EXPECT_EQ(trees->child(3)->text(3), QDate(2021, 1, 4).toString(Qt::TextDate));
        if (std::string(locale) != "C") // the locale's own names are shown
            EXPECT_NE(trees->child(3)->text(3), "Mon Jan 4 2021");
        tree->sortByColumn(3, Qt::DescendingOrder);
        EXPECT_EQ(Children(trees), QStringList({"January", "December", "September", "Never"}));
    });
}

// The toolkit reads the system locale once per process, so the German case runs in a new run
// of this test with the locale in its environment. That run is a process of its own already: it
// runs the body in place (as an isolated body run anew does) instead of reading the
// coordinate-system list and forking once more. It runs beside the case in the C locale, with
// its own new model (a model that run made would lack the schema template of this process's
// resources).
TEST(DataSourceExplorer, OrdersTheDateColumnByDate) {
    if (const char* locale = std::getenv("DSTEST_DATE_LOCALE")) {
        ExpectDateOrder(locale);
        return;
    }
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    ASSERT_FALSE(error) << error.message();
    svtest::ProgramBeside german(
        {self, "--gtest_filter=DataSourceExplorer.OrdersTheDateColumnByDate"},
        {"DSTEST_DATE_LOCALE=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8",
         "FWTEST_ISOLATED_BODY=0", "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0"});
    ExpectDateOrder("C");
    const svtest::ProcessResult run = german.finish();
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out;
}

// Notifications: renaming, an empty name, different names, an unknown change code, regrouping
// at once for selectDataSources, and one regrouping 500 ms after a burst of saves.
TEST(DataSourceExplorer, FollowsTheModelsNotifications) {
    fwtest::RunIsolated([] {
        fwtest::DocumentApp& app = dstest::FreshApp();
        auto doc = dstest::MakeDocument(app);
        orv::ModelCity& model = *doc->model;
        Store(model, L"Roads", L"Forests", L"",
              L"Service=s;Username=u;Password=topsecret;Datastore=d");
        Store(model, L"Rails", L"Forests", L"",
              L"Service=s;Username=u;Password=topsecret;Datastore=d");
        DataSourceExplorer panel;
        QTreeWidget* tree = dstest::TreeOf(panel);
        std::vector<QTreeWidgetItem*> items = dstest::ConfigItems(panel);
        ASSERT_EQ(items.size(), 2u);

        // Different names, equal other values: the marker only in the name field.
        TopItem(tree, "Trees")->setSelected(true);
        for (const char* field : {"editDescription", "editSourceType", "editConnectionString",
                                  "editCoordSys", "editDateLoaded"})
            EXPECT_NE(panel.findChild<QLineEdit*>(field)->placeholderText(), "<Multiple Values>")
                << field;
        EXPECT_EQ(panel.findChild<QLineEdit*>("editName")->placeholderText(), "<Multiple Values>");
        EXPECT_EQ(panel.findChild<QLineEdit*>("editConnectionString")->text(),
                  "Service=s;Username=u;Password=*****;Datastore=d");
        tree->clearSelection();

        // Renamed to empty: stored so; after the notification the masked connection string.
        QTreeWidgetItem* roads = nullptr;
        for (QTreeWidgetItem* item : items)
            if (item->text(0) == "Roads")
                roads = item;
        ASSERT_TRUE(roads);
        const qint64 roadsId = panel.configOf(roads)->id;
        roads->setText(0, QString());
        EXPECT_TRUE(model.getDataImportConfig(roadsId)->name.empty());
        ASSERT_TRUE(dstest::WaitFor(
            [&] { return roads->text(0) == "Service=s;Username=u;Password=*****;Datastore=d"; }));

        {
            svtest::LogCapture log;
            panel.onDataSourceChanged(roadsId, 3);
            const std::vector<svtest::LogEntry> lines = log.entries();
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].level, 40000);
            EXPECT_EQ(lines[0].message,
                      "DataSourceExplorer::onDataSourceChanged(): Invalid change type.");
        }

        // A burst of saves: one regrouping, 500 ms after the last notification. Each
        // notification restarts the wait.
        QElapsedTimer clock;
        clock.start();
        Store(model, L"One", L"CityFurniture");
        QCoreApplication::processEvents();
        QTest::qWait(200);
        Store(model, L"Two", L"CityFurniture");
        Store(model, L"Three", L"CityFurniture");
        const qint64 lastNotification = clock.elapsed();
        QCoreApplication::processEvents();
        EXPECT_EQ(dstest::ConfigItems(panel).size(), 2u); // the new items wait ungrouped
        ASSERT_TRUE(dstest::WaitFor([&] { return TopItem(tree, "City furniture"); }, 3000));
        EXPECT_GE(clock.elapsed() - lastNotification, 450);
        EXPECT_EQ(TopItem(tree, "City furniture")->childCount(), 3);

        // Selecting while the timer runs regroups at once; unknown ids are ignored.
        dstest::Config fresh = Store(model, L"Fresh", L"CityFurniture");
        QCoreApplication::processEvents();
        ASSERT_EQ(dstest::ConfigItems(panel).size(), 5u); // not grouped yet
        panel.selectDataSources({fresh->id, 987654});
        const QList<QTreeWidgetItem*> selected = panel.selectedConfigItems();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected[0]->text(0), "Fresh");
        EXPECT_EQ(selected[0]->parent(), TopItem(tree, "City furniture"));
    });
}

class FakeProvider : public orv::api::IDataProvider {
public:
    FakeProvider(const wchar_t* name, const wchar_t* extension)
        : m_name(name), m_extension(extension) {}
    int getType() const override { return FileSource; }
    const wchar_t* getName() const override { return m_name.c_str(); }
    const wchar_t* getFriendlyName() const override { return L"Fake"; }
    void getExtensions(orv::IEnumerate<std::wstring>& sink) const override {
        sink.Enumerate(m_extension);
    }

private:
    std::wstring m_name;
    std::wstring m_extension;
};

// One entry per friendly name, the later provider in the registry's order (a set ordered by
// ownership, not by registration), those that cannot be read here disabled; the button's main
// part asks for a file of any readable type until a provider was chosen, then repeats it, also
// after a cancelled file dialog.
TEST(DataSourceExplorer, AddFileMenuHasOneEntryPerNameAndRepeatsTheLastChoice) {
    fwtest::RunIsolated([] {
        fwtest::DocumentApp& app = dstest::FreshApp();
        auto doc = dstest::MakeDocument(app);
        auto& registry = const_cast<orv::api::DataProviderRegistry&>(
            orv::api::CoreApplication::Instance()->getDataProviderRegistry());
        registry.Register(std::shared_ptr<orv::api::IDataProvider>(
            std::make_shared<FakeProvider>(L"Fake.One", L".one")));
        registry.Register(std::shared_ptr<orv::api::IDataProvider>(
            std::make_shared<FakeProvider>(L"Fake.Two", L".two")));
        // The extension of the "Fake" provider the registry gives last.
        std::wstring laterExtension;
        {
            std::vector<std::shared_ptr<orv::api::IDataProvider>> all;
            orv::EnumerateIntoPushBackContainer<std::shared_ptr<orv::api::IDataProvider>,
                                                decltype(all)>
                into(&all);
            registry.Enumerate(orv::api::IDataProvider::FileSource, into);
            for (const auto& provider : all)
                if (provider && std::wstring(provider->getFriendlyName()) == L"Fake")
                    laterExtension =
                        std::wstring(provider->getName()) == L"Fake.One" ? L"one" : L"two";
        }
        ASSERT_FALSE(laterExtension.empty());
        svtest::ScopedPrompt prompt;
        DataSourceExplorer panel;
        panel.show();
        auto* button = panel.findChild<QToolButton*>("btnAddFileDataSource");
        QAction* fake = nullptr;
        int fakes = 0;
        QStringList names;
        for (QAction* action : button->menu()->actions()) {
            names << action->text();
            if (action->text() == "Fake") {
                fake = action;
                ++fakes;
            }
        }
        EXPECT_EQ(fakes, 1);
        QStringList sorted = names;
        sorted.sort();
        EXPECT_EQ(names, sorted);
        ASSERT_TRUE(fake);

        // SDF and DWG files have no reader here: their entries are listed, disabled, with the
        // reason as their tooltip, and choosing one asks nothing.
        EXPECT_TRUE(button->menu()->toolTipsVisible());
        struct Case {
            const char* entry;
            bool enabled;
            const char* toolTip;
        } cases[] = {
            {"SDF", false,
             "SDF files cannot be read here: the provider OSGeo.SDF does not exist on this "
             "system."},
            {"Draftora DWG", false,
             "Draftora DWG files cannot be read here: the provider Velmora.DesignService does "
             "not exist on this system."},
            {"SHP", true, "SHP"},
        };
        for (const Case& c : cases) {
            QAction* action = dstest::ProviderAction(panel, c.entry);
            ASSERT_TRUE(action) << c.entry;
            EXPECT_EQ(action->isEnabled(), c.enabled) << c.entry;
            EXPECT_EQ(action->toolTip(), c.toolTip) << c.entry;
            if (!c.enabled)
                panel.onAddFileAction(action);
        }
        EXPECT_TRUE(prompt->requests().empty());

        // No provider chosen yet: the button's main part asks for a file of any type that
        // can be read here.
        prompt->answerFile(orv::UiPrompt::Kind::OpenFiles, {});
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(prompt->requests().size(), 1u);
        {
            const auto requests = prompt->requests();
            const auto& r = requests[0];
            EXPECT_EQ(r.kind, orv::UiPrompt::Kind::OpenFiles);
            EXPECT_EQ(r.title, L"Select Files");
            const QStringList filters = QString::fromStdWString(r.filter).split(";;");
            ASSERT_GE(filters.size(), 3);
            EXPECT_TRUE(filters.front().startsWith("All Readable Files (")) << r.filter;
            const QStringList all = filters.front().mid(20).chopped(1).split(' ');
            for (const char* readable : {"*.shp", "*.sqlite", "*.tif", "*.fbx", "*.xml"})
                EXPECT_TRUE(all.contains(readable)) << readable << " in " << r.filter;
            EXPECT_TRUE(all.contains(QString::fromStdWString(L"*." + laterExtension)));
            for (const char* unreadable : {"*.sdf", "*.dwg"})
                EXPECT_FALSE(all.contains(unreadable)) << unreadable << " in " << r.filter;
            EXPECT_TRUE(filters.contains(
                QString::fromStdWString(L"Fake Files (*." + laterExtension + L")")))
                << r.filter;
            EXPECT_TRUE(filters.contains("SHP Files (*.shp)")) << r.filter;
            EXPECT_EQ(filters.back(), "All Files (*.*)");
        }

        prompt->answerFile(orv::UiPrompt::Kind::OpenFiles, {});
        panel.onAddFileAction(fake);
        prompt->answerFile(orv::UiPrompt::Kind::OpenFiles, {});
        QTest::mouseClick(button, Qt::LeftButton);
        const auto requests = prompt->requests();
        ASSERT_EQ(requests.size(), 3u);
        for (std::size_t i = 1; i < requests.size(); ++i) {
            const auto& r = requests[i];
            EXPECT_EQ(r.kind, orv::UiPrompt::Kind::OpenFiles);
            EXPECT_EQ(r.title, L"Select Files");
            EXPECT_EQ(r.filter, L"Fake Files (*." + laterExtension + L");;All Files (*.*)");
        }
    });
}

} // namespace datasource_explorer_test
