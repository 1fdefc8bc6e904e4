// The panel's dialogs, answered by the prompt responder: database sources through the
// connection and selection dialogs, the configuration dialog's four results, and the
// reconnection of moved files, up to the import that follows.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTreeView>

#include "DataSourceTestSupport.h"
#include "DataSources/ConnectDataSourceDlg.h"
#include "DataSources/DataSourceReconnectDlg.h"
#include "DataSources/SelectDataSourceDlg.h"
#include "svcore/text/Utf8.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svdata/Database.h"
#include "svgenerator/CityGenerator.h"
#include "svgenerator/GenerationContext.h"
#include "svgenerator/TileCacheUpdater.h"

namespace datasource_configure_test {

using orv::DataSourceExplorer;
using orv::UiPrompt;

std::wstring W(const std::string& s) {
    return QString::fromStdString(s).toStdWString();
}

std::string Sql(const std::string& query) {
    return dstest::Peer({"sqlite3", dstest::ModelPath(), query});
}

// The sample city's open band between its southern blocks and the river (UTM zone 32N): the
// footprints lie in one tile of each level of its tiling.
const double kHousesX = 500250, kHousesY = 5401775;

// Square footprints 6 m wide, 10 m apart eastwards from (kHousesX, kHousesY), with a NAME
// each, made by ogr2ogr in UTM zone 32N.
std::string MakeFootprints(const std::string& path, int count,
                           const std::string& prefix = "house ") {
    std::string json = "{\"type\":\"FeatureCollection\",\"features\":[";
    const std::string y0 = std::to_string(kHousesY), y1 = std::to_string(kHousesY + 6);
    for (int i = 0; i < count; ++i) {
        const std::string x0 = std::to_string(kHousesX + 10 * i),
                          x1 = std::to_string(kHousesX + 10 * i + 6);
        json += std::string(i ? "," : "") + "{\"type\":\"Feature\",\"properties\":{\"NAME\":\"" +
                prefix + std::to_string(i) +
                "\"},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[" + x0 + "," + y0 +
                "],[" + x1 + "," + y0 + "],[" + x1 + "," + y1 + "],[" + x0 + "," + y1 + "],[" + x0 +
                "," + y0 + "]]]}}";
    }
    json += "]}";
    const std::string source = path + ".geojson";
    std::ofstream(source) << json;
    dstest::Peer({"ogr2ogr", "-f", "ESRI Shapefile", "-a_srs", "EPSG:32632", path, source});
    std::filesystem::remove(source);
    return path;
}

// The footprints' names changed in place from one prefix to another of the same length: the
// attribute table keeps its layout, so the shapefile stays what ogr2ogr wrote but for them.
void RenameFootprints(const std::string& path, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    const std::string dbf = path.substr(0, path.size() - 4) + ".dbf";
    std::string table;
    {
        std::ifstream in(dbf, std::ios::binary);
        table.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int renamed = 0;
    for (std::size_t at = table.find(from); at != std::string::npos; at = table.find(from, at)) {
        table.replace(at, to.size(), to);
        ++renamed;
    }
    EXPECT_GT(renamed, 0) << dbf;
    std::ofstream(dbf, std::ios::binary | std::ios::trunc) << table;
}

void MoveShapefile(const std::string& from, const std::string& to) {
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    const std::string a = from.substr(0, from.size() - 4), b = to.substr(0, to.size() - 4);
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
        std::filesystem::rename(a + ext, b + ext);
}

// The items of the panel, once the regrouping after the model's notifications has run.
std::vector<QTreeWidgetItem*> Items(DataSourceExplorer& panel, std::size_t count) {
    EXPECT_TRUE(dstest::WaitFor([&] { return dstest::ConfigItems(panel).size() == count; }));
    return dstest::ConfigItems(panel);
}

void SelectAll(DataSourceExplorer& panel) {
    dstest::TreeOf(panel)->selectAll();
}

// A responder's step for the configuration dialog: checks the class name, then edits the
// configurations as the dialog's pages would.
svtest::ScriptedPrompt::FillHook Configure(std::function<void()> edit) {
    return [edit](void*, const std::string& className) {
        EXPECT_EQ(className, "orv::DataSourceConfigurationDlg");
        edit();
    };
}

// A database connection through the connection dialog's generic page: the selection dialog
// opens also for the one configuration it gives; cancelling it adds nothing; a connection
// that gives nothing says so.
TEST(DataSourceConfigure, DatabaseSourcesAreChosenAlsoWhenThereIsOne) {
    fwtest::RunIsolated([] {
        fwtest::DocumentApp& app = dstest::FreshApp();
        auto doc = dstest::MakeDocument(app);
        const std::string shp = dstest::MakeShapefile(dstest::Folder() + "/roads.shp", 3);
        svtest::ScopedPrompt prompt;
        DataSourceExplorer panel;
        QStringList sources, tables;
        const auto choose = [&](bool accept) {
            return [&sources, &tables, accept](void* widget, const std::string& className) {
                EXPECT_EQ(className, "orv::SelectDataSourceDlg");
                auto* dialog =
                    static_cast<orv::SelectDataSourceDlg*>(static_cast<QWidget*>(widget));
                auto* tree = dialog->findChild<QTreeWidget*>("treeDataSources");
                for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                    sources << tree->topLevelItem(i)->text(0);
                    for (int c = 0; c < tree->topLevelItem(i)->childCount(); ++c)
                        tables << tree->topLevelItem(i)->child(c)->text(0);
                }
                if (accept)
                    dialog->accept();
                else
                    dialog->reject();
            };
        };

        // Cancelled in the selection dialog: nothing added.
        prompt->answerDialog(1, dstest::ConnectGeneric("OSGeo.SHP", shp));
        prompt->answerDialog(0, choose(false));
        panel.onAddDbDataSourceClicked();
        EXPECT_EQ(tables, QStringList({"roads"}));
        ASSERT_EQ(sources.size(), 1);
        EXPECT_EQ(Sql("SELECT count(*) FROM DataSources"), "0\n");

        // Chosen: added, under the connection's name.
        sources.clear();
        tables.clear();
        prompt->answerDialog(1, dstest::ConnectGeneric("OSGeo.SHP", shp));
        prompt->answerDialog(1, choose(true));
        panel.onAddDbDataSourceClicked();
        EXPECT_EQ(tables, QStringList({"roads"}));
        EXPECT_EQ(Sql("SELECT count(*) FROM DataSources"), "1\n");
        EXPECT_EQ(Items(panel, 1).front()->text(0), "roads");

        // The connection dialog cancelled: nothing more is asked.
        prompt->answerDialog(0);
        panel.onAddDbDataSourceClicked();

        // A source that gives no configuration.
        prompt->answerDialog(
            1, dstest::ConnectGeneric("OSGeo.SHP", dstest::Folder() + "/nothing-here.shp"));
        prompt->answerMessage(UiPrompt::Ok);
        panel.onAddDbDataSourceClicked();
        const auto last = prompt->requests().back();
        EXPECT_EQ(last.kind, UiPrompt::Kind::Message);
        EXPECT_EQ(last.icon, UiPrompt::Icon::Information);
        EXPECT_EQ(last.title, L"No Data Sources");
        EXPECT_EQ(last.text, L"No data sources found for import.");
        EXPECT_EQ(Sql("SELECT count(*) FROM DataSources"), "1\n");
        EXPECT_EQ(prompt->pending(), 0u);
    });
}

// Cancel re-reads every configuration, so objects and records are as before; OK saves what
// the dialog changed.
TEST(DataSourceConfigure, CancelDropsTheEditsAndOkSavesThem) {
    fwtest::RunIsolated([] {
        fwtest::DocumentApp& app = dstest::FreshApp();
        auto doc = dstest::MakeDocument(app);
        const std::string dir = dstest::Folder() + "/shp";
        std::filesystem::create_directories(dir);
        dstest::MakeShapefile(dir + "/a.shp", 2);
        dstest::CopyShapefile(dir + "/a.shp", dir + "/b.shp");
        svtest::ScopedPrompt prompt;
        DataSourceExplorer panel;
        prompt->answerFile(UiPrompt::Kind::OpenFiles, {W(dir + "/a.shp"), W(dir + "/b.shp")});
        panel.onAddFileAction(dstest::ProviderAction(panel, "SHP"));
        const auto items = Items(panel, 2);
        SelectAll(panel);
        const std::string before = Sql("SELECT * FROM DataSources ORDER BY rowid");
        std::vector<dstest::Config> configs;
        for (QTreeWidgetItem* item : items)
            configs.push_back(panel.configOf(item));

        prompt->answerDialog(0, Configure([&] {
                                 for (const dstest::Config& config : configs) {
                                     config->name = L"renamed";
                                     config->description = L"described";
                                     config->targetClassName = L"CityFurniture";
                                 }
                             }));
        panel.onConfigureDataSourcesAction();
        EXPECT_EQ(Sql("SELECT * FROM DataSources ORDER BY rowid"), before);
        for (const dstest::Config& config : configs) {
            EXPECT_NE(config->name, L"renamed");
            EXPECT_TRUE(config->description.empty());
            EXPECT_NE(config->targetClassName, L"CityFurniture");
        }

        prompt->answerDialog(1, Configure([&] { configs[1]->description = L"described"; }));
        panel.onConfigureDataSourcesAction();
        const std::string after = Sql("SELECT * FROM DataSources ORDER BY rowid");
        EXPECT_NE(after, before);
        EXPECT_EQ(Sql("SELECT count(*) FROM DataSources WHERE _Description = 'described'"), "1\n");
        const dstest::Config stored = doc->model->getDataImportConfig(configs[1]->id);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->description, L"described");
        EXPECT_EQ(prompt->pending(), 0u);
    });
}

// The panel's item of the source "houses".
QTreeWidgetItem* Houses(DataSourceExplorer& panel) {
    for (QTreeWidgetItem* item : dstest::ConfigItems(panel))
        if (item->text(0) == "houses")
            return item;
    return nullptr;
}

// The tile files (".sff") of a tile cache, by path below it, with their modification times.
std::map<std::string, std::filesystem::file_time_type> TileTimes(const std::string& cache) {
    std::map<std::string, std::filesystem::file_time_type> times;
    for (const auto& e : std::filesystem::recursive_directory_iterator(cache))
        if (e.is_regular_file() && e.path().extension() == ".sff")
            times[std::filesystem::relative(e.path(), cache).string()] = e.last_write_time();
    return times;
}

// The buildings' tile files that hold the footprints of MakeFootprints, one per level of the
// cache ("<level>/<row>/_Buildings_<level>_<row>_<column>.sff"), from the layer's tiling as
// sqlite3 reads it: each level halves the root tile, counted from the layer's origin.
std::set<std::string>
FootprintTiles(const std::map<std::string, std::filesystem::file_time_type>& cache) {
    std::istringstream tiling(
        Sql("SELECT _Tile0Size, _OriginX, _OriginY FROM Layers WHERE _NamePrefix = "
            "'_Buildings';"));
    std::string size, x, y;
    std::getline(tiling, size, '|');
    std::getline(tiling, x, '|');
    std::getline(tiling, y);
    std::set<std::string> tiles;
    for (int level = 0;; ++level) {
        const std::string prefix = std::to_string(level) + "/";
        const bool present = std::any_of(cache.begin(), cache.end(), [&](const auto& tile) {
            return tile.first.rfind(prefix, 0) == 0 &&
                   tile.first.find("/_Buildings_") != std::string::npos;
        });
        if (!present)
            return tiles;
        const double tile = std::stod(size) / (1 << level);
        const int column = static_cast<int>(std::floor((kHousesX - std::stod(x)) / tile));
        const int row = static_cast<int>(std::floor((kHousesY - std::stod(y)) / tile));
        // The footprints' far corner lies in the same tile.
        EXPECT_EQ(static_cast<int>(std::floor((kHousesX + 36 - std::stod(x)) / tile)), column);
        EXPECT_EQ(static_cast<int>(std::floor((kHousesY + 6 - std::stod(y)) / tile)), row);
        const std::string l = std::to_string(level), r = std::to_string(row);
        tiles.insert(l + "/" + r + "/_Buildings_" + l + "_" + r + "_" + std::to_string(column) +
                     ".sff");
    }
}

// The generation of the sample city's tiles on an updater of this test, for as long as it
// lives.
struct SampleTiles {
    explicit SampleTiles(orv::ModelCity& city) {
        orv::CityGenerator::SetUpdater(&updater);
        registered = orv::CityGenerator::RegisterTileCache(std::make_shared<orv::GenerationContext>(
            city.Db(), city.GetResourceDataFolder().toStdWString(), nullptr));
    }
    ~SampleTiles() {
        orv::CityGenerator::UnregisterTileCache(nullptr, L"");
        orv::CityGenerator::SetUpdater(nullptr);
    }
    static orv::TileCacheUpdater::Settings Workers() {
        orv::TileCacheUpdater::Settings settings;
        settings.workers = 2;
        return settings;
    }
    orv::TileCacheUpdater updater{Workers()};
    bool registered = false;
};

// The road of a shapefile of the sample city's area from Add File to the model, and back after
// it was moved: configured for the buildings with their names mapped, "Close && Refresh" saves
// and imports, and the tiles of the imported region, and only those, are generated again;
// moved, the reconnect dialog shows it missing, a replacement turns its icons to the check, OK
// writes the new path and the next refresh imports from there.
TEST(DataSourceConfigure, AShapefileIsImportedAndReconnectedAfterItMoved) {
    fwtest::RunIsolated([] {
        fwtest::DocumentApp& app = dstest::FreshApp();
        auto doc = dstest::OpenSampleDocument(app);
        doc->model->regenerate = true;
        SampleTiles tiles(*doc->model);
        ASSERT_TRUE(tiles.registered);
        const std::string cache = orv::W2A_SLOW(doc->model->Db()->FilesPath()) + "TileCache";
        // The tiles the copy lacks are made now; then every tile is dated an hour back, so
        // that a tile written again is newer whatever the clock's resolution.
        tiles.updater.forceUpdate();
        const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& tile : TileTimes(cache))
            std::filesystem::last_write_time(cache + "/" + tile.first, hourAgo);
        const auto before = TileTimes(cache);
        const std::set<std::string> region = FootprintTiles(before);
        ASSERT_EQ(region.size(), 4u); // the sample's buildings have four levels of tiles
        const int buildingsBefore = std::stoi(Sql("SELECT count(*) FROM Buildings"));

        const std::string old = dstest::Folder() + "/old/houses.shp";
        std::filesystem::create_directories(dstest::Folder() + "/old");
        const int count = 4;
        MakeFootprints(old, count);
        svtest::ScopedPrompt prompt;
        DataSourceExplorer panel;
        panel.show();
        prompt->answerFile(UiPrompt::Kind::OpenFiles, {W(old)});
        panel.onAddFileAction(dstest::ProviderAction(panel, "SHP"));
        ASSERT_TRUE(dstest::WaitFor([&] { return Houses(panel) != nullptr; }));
        QTreeWidgetItem* item = Houses(panel);
        item->setSelected(true);
        const dstest::Config config = panel.configOf(item);

        prompt->answerDialog(2, Configure([&] {
                                 config->targetClassName = L"Buildings";
                                 auto* fdo =
                                     dynamic_cast<orv::api::FdoDataImportConfig*>(config.get());
                                 ASSERT_NE(fdo, nullptr);
                                 fdo->propertyMappings[L"_Name"].setAttribute(L"NAME");
                             }));
        panel.onConfigureDataSourcesAction();
        EXPECT_EQ(Sql("SELECT _Name FROM Buildings WHERE _Name LIKE 'house %' ORDER BY _Name"),
                  "house 0\nhouse 1\nhouse 2\nhouse 3\n");
        EXPECT_EQ(Sql("SELECT count(*) FROM Buildings"),
                  std::to_string(buildingsBefore + count) + "\n");
        const std::string files = orv::W2A_SLOW(doc->model->Db()->FilesPath());
        EXPECT_EQ(dstest::Peer({"git", "-C", files, "log", "-1", "--format=%s"}),
                  "Commit imported data.\n");
        const auto generated = doc->model->generated();
        ASSERT_EQ(generated.size(), 1u);
        ASSERT_EQ(generated[0].size(), 1u);
        EXPECT_EQ(generated[0].begin()->first, doc->model->Db()->GetClassID(L"Buildings"));
        // The generation the refresh started, brought to its end: the buildings' tiles over
        // the footprints are written again, every other tile is left as it was.
        tiles.updater.forceUpdate();
        const auto after = TileTimes(cache);
        for (const auto& tile : before) {
            SCOPED_TRACE(tile.first);
            ASSERT_TRUE(after.count(tile.first));
            if (region.count(tile.first))
                EXPECT_GT(after.at(tile.first), tile.second);
            else
                EXPECT_EQ(after.at(tile.first), tile.second);
        }
        // The later refresh of this case is about the moved file, not the tiles.
        doc->model->regenerate = false;
        ASSERT_TRUE(dstest::WaitFor([&] {
            QTreeWidgetItem* shown = Houses(panel);
            return shown && shown->text(2) == "Imported" &&
                   shown->text(3) == QDate::currentDate().toString(Qt::TextDate);
        }));

        // Moved: the dialog shows the file missing; the replacement turns both icons to the
        // check; OK writes the path into the record.
        const std::string moved = dstest::Folder() + "/new/houses.shp";
        MoveShapefile(old, moved);
        Houses(panel)->setSelected(true);
        std::string iconBefore, iconsAfter;
        prompt->answerDialog(1, [&](void* widget, const std::string& className) {
            EXPECT_EQ(className, "orv::DataSourceReconnectDlg");
            auto* dialog = static_cast<orv::DataSourceReconnectDlg*>(static_cast<QWidget*>(widget));
            QAbstractItemModel* model = dialog->findChild<QTreeView*>("fileTree")->model();
            ASSERT_EQ(model->rowCount(), 1);
            EXPECT_EQ(model->index(0, 0).data().toString().toStdString(), old);
            const auto icon = [&](int column) {
                const QImage shown =
                    qvariant_cast<QIcon>(model->index(0, column).data(Qt::DecorationRole))
                        .pixmap(16, 16)
                        .toImage();
                return QIcon(":/Icons/Import/check.png").pixmap(16, 16).toImage() == shown
                           ? std::string("check")
                           : std::string("other");
            };
            iconBefore = icon(0);
            model->setData(model->index(0, 1), QString::fromStdString(moved), Qt::EditRole);
            iconsAfter = icon(0) + "/" + icon(1);
            dialog->accept();
        });
        panel.onReconnectAction();
        EXPECT_EQ(iconBefore, "other");
        // Column 0 names the recorded file, which is gone; column 1 the replacement.
        EXPECT_EQ(iconsAfter, "other/check");
        const std::string stored =
            Sql("SELECT _ConnectionString FROM DataSources WHERE _Name = 'houses'");
        EXPECT_NE(stored.find("/new/houses.shp"), std::string::npos) << stored;
        EXPECT_EQ(stored.find("/old/"), std::string::npos) << stored;

        // The next refresh reads the moved file: the features stay, updated in place.
        RenameFootprints(moved, "house ", "moved ");
        ASSERT_TRUE(dstest::WaitFor([&] {
            Houses(panel)->setSelected(true);
            return panel.findChild<QAction*>("REFRESH")->isEnabled();
        }));
        panel.onRefreshDataSourcesAction();
        EXPECT_EQ(Sql("SELECT _Name FROM Buildings WHERE _Name LIKE 'moved %' OR _Name LIKE "
                      "'house %' ORDER BY _Name"),
                  "moved 0\nmoved 1\nmoved 2\nmoved 3\n");
        EXPECT_EQ(prompt->pending(), 0u);
    });
}

} // namespace datasource_configure_test
