/*
 * Drives the data source panel through adding, refreshing, emptying and removing sources, and
 * checks what reaches the model database. Each test starts a fresh application and document,
 * queues answers in a scripted prompt, triggers a panel action and then reads the result back with
 * the sqlite3 tool. The answers have to be queued before the action, because the dialogs open
 * while the action is still running. Two provider classes stand in for real readers: one counts
 * its calls, the other holds a task open until it is released. The tests with several steps build
 * on the records left by the steps before, so the expected row counts depend on their order.
 */
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "DataSourceTestSupport.h"
#include "DataSources/SelectDataSourceDlg.h"
#include "svcore/runtime/Progress.h"
#include "svcoreapi/Data/CoreApplication.h"
#include "svcoreapi/Import/DataProviderRegistry.h"
#include "svcoreapi/Import/RasterDataProvider.h"
#include "svdata/Database.h"
#include "svtest/RasterFiles.h"

namespace datasource_operations_test {

using dstest::ProviderAction;
using orv::DataSourceExplorer;
using orv::UiPrompt;

// Runs the query in a separate sqlite3 process on the model's file, so it sees what was written to
// the database and not what the panel holds in memory. Each row ends with a newline, which is why
// a count of four is compared with "4\n".
std::string Sql(const std::string& query) {
    return dstest::Peer({"sqlite3", dstest::ModelPath(), query});
}

// The feature count of each layer of the folder's shapefiles, by layer name.
std::map<std::string, int> FeatureCounts(const std::string& folder) {
    // The summary option leaves out the single features but still prints a name and a count for
    // each layer.
    const std::string out = dstest::Peer({"ogrinfo", "-so", "-al", folder});
    std::map<std::string, int> counts;
    // [\s\S] also matches line breaks, which a dot would not. The lazy *? stops at the first count
    // after a name, so a layer is never paired with the count of a later one.
    const std::regex layer("Layer name: (\\S+)[\\s\\S]*?Feature Count: ([0-9]+)");
    // The iterator keeps references to the text and the regex, so both must be named locals that
    // outlive the loop.
    for (auto it = std::sregex_iterator(out.begin(), out.end(), layer);
         it != std::sregex_iterator(); ++it)
        counts[(*it)[1]] = std::stoi((*it)[2]);
    return counts;
}

// Reads the string as UTF-8, giving the wide form that the prompt's file answers take.
std::wstring W(const std::string& s) {
    return QString::fromStdString(s).toStdWString();
}

// The raster provider, counting its calls.
class CountingRasterProvider : public orv::api::RasterDataProvider {
public:
    // Mutable because filesConnect is const, and atomic so that the counts stay valid if the
    // connecting runs on another thread than the checks.
    mutable std::atomic<int> calls{0};
    mutable std::atomic<int> files{0};
    // A name of its own: the providers found beside the program may bring another "Raster".
    const wchar_t* getName() const override { return L"Counted Raster"; }
    void filesConnect(orv::api::CoreCityModel* model, ConfigSink& sink,
                      const orv::IDataArray<const std::wstring>& paths) const override {
        // Counts calls and paths separately: one call with two files gives 1 and 2, while one call
        // for each file would give 2 and 2. The base class then does the real reading.
        ++calls;
        files += int(paths.size());
        RasterDataProvider::filesConnect(model, sink, paths);
    }
};

// The button's main part, before a type was chosen: one file dialog for every readable type,
// and each chosen file goes to the reader of its extension (in any case); a file of no such
// type is left out.
TEST(DataSourceOperations, AddsFilesOfAnyTypeEachThroughItsReader) {
    fwtest::RunIsolated([] {
        fwtest::DocumentApp& app = dstest::FreshApp();
        auto doc = dstest::MakeDocument(app);
        const std::string dir = dstest::Folder() + "/any";
        std::filesystem::create_directories(dir);
        // The base file lies outside the chosen folder and serves only as the source for the copy
        // and the conversion.
        const std::string base = dstest::MakeShapefile(dstest::Folder() + "/base.shp", 2);
        dstest::CopyShapefile(base, dir + "/a.shp");
        // The table is called parcels while the file is called b, so the record's name shows that
        // the table was read. The upper-case extension checks that the match ignores case.
        dstest::Peer({"ogr2ogr", "-f", "SQLite", dir + "/b.SQLITE", base, "-nln", "parcels"});
        {
            // The file really exists, so it can only be left out because of its type and not
            // because it is missing.
            FILE* f = std::fopen((dir + "/c.xyz").c_str(), "w");
            std::fputs("no known type", f);
            std::fclose(f);
        }
        svtest::ScopedPrompt prompt;
        DataSourceExplorer panel;
        prompt->answerFile(UiPrompt::Kind::OpenFiles,
                           {W(dir + "/c.xyz"), W(dir + "/b.SQLITE"), W(dir + "/a.shp")});
        QTest::mouseClick(panel.findChild<QToolButton*>("btnAddFileDataSource"), Qt::LeftButton);
        // One request means the file dialog alone: neither a selection dialog nor a message about
        // the skipped file came up.
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(Sql("SELECT _Name FROM DataSources ORDER BY _Name"), "a\nparcels\n");
        EXPECT_NE(Sql("SELECT _ConnectionString FROM DataSources WHERE _Name = 'parcels'")
                      .find("/any/b.SQLITE"),
                  std::string::npos);
    });
}

// Three one-class shapefiles: no selection dialog, three records in file-name order; the next
// file dialog starts in their folder; a two-table file offers its tables under its own name;
// of two files with one name only the later counts; nothing readable says so.
TEST(DataSourceOperations, AddsFileSources) {
    fwtest::RunIsolated([] {
        fwtest::DocumentApp& app = dstest::FreshApp();
        auto doc = dstest::MakeDocument(app);
        const std::string dir = dstest::Folder() + "/shp";
        std::filesystem::create_directories(dir + "/d1");
        std::filesystem::create_directories(dir + "/d2");
        const std::string base = dstest::MakeShapefile(dstest::Folder() + "/base.shp", 2);
        // The two x.shp files share a name but not a folder, which the duplicate step below needs.
        for (const char* name : {"/c.shp", "/a.shp", "/b.shp", "/d1/x.shp", "/d2/x.shp"})
            dstest::CopyShapefile(base, dir + name);
        svtest::ScopedPrompt prompt;
        DataSourceExplorer panel;
        QAction* shp = ProviderAction(panel, "SHP");
        ASSERT_TRUE(shp);

        // The files are chosen as c, a, b, so the stored order a, b, c can only come from sorting.
        prompt->answerFile(UiPrompt::Kind::OpenFiles,
                           {W(dir + "/c.shp"), W(dir + "/a.shp"), W(dir + "/b.shp")});
        panel.onAddFileAction(shp);
        EXPECT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].filter, L"SHP Files (*.shp);;All Files (*.*)");
        // In a table that has only been added to, rowid follows the order of insertion, so this
        // checks the order of the records and not just their names.
        EXPECT_EQ(Sql("SELECT _Name FROM DataSources ORDER BY rowid"), "a\nb\nc\n");
        // The records are already in the database here, but the tree may follow later, so its rows
        // are waited for.
        ASSERT_TRUE(dstest::WaitFor([&] { return dstest::ConfigItems(panel).size() == 3; }));

        // Same name in two folders: the later file only.
        prompt->answerFile(UiPrompt::Kind::OpenFiles, {W(dir + "/d1/x.shp"), W(dir + "/d2/x.shp")});
        panel.onAddFileAction(shp);
        EXPECT_EQ(prompt->requests().back().text, W(dir)); // the folder of the last choice
        // The query returns a line for each record named x, so a second record from d1 would show
        // up in this text as well.
        const std::string xs = Sql("SELECT _ConnectionString FROM DataSources WHERE _Name = 'x'");
        EXPECT_NE(xs.find("/d2/x.shp"), std::string::npos) << xs;
        EXPECT_EQ(xs.find("/d1/"), std::string::npos) << xs;

        // Nothing readable.
        {
            FILE* f = std::fopen((dir + "/junk.shp").c_str(), "w");
            std::fputs("not a shapefile", f);
            std::fclose(f);
        }
        // Answers are used in the order they are queued: first the file dialog, then the message
        // that nothing was found.
        prompt->answerFile(UiPrompt::Kind::OpenFiles, {W(dir + "/junk.shp")});
        prompt->answerMessage(UiPrompt::Ok);
        panel.onAddFileAction(shp);
        const auto last = prompt->requests().back();
        EXPECT_EQ(last.kind, UiPrompt::Kind::Message);
        EXPECT_EQ(last.icon, UiPrompt::Icon::Information);
        EXPECT_EQ(last.title, L"No Data Sources");
        EXPECT_EQ(last.text, L"No data sources found for import.");
        // a, b, c and one x make four; the unreadable file added no record.
        EXPECT_EQ(Sql("SELECT count(*) FROM DataSources"), "4\n");

        // Two tables in one file: the selection dialog over one entry named after the file.
        // Both tables in one run of ogr2ogr (a run costs a third of a second): the points
        // under two names.
        const std::string two = dstest::Folder() + "/two.sqlite";
        const std::string layers = dstest::Folder() + "/two.vrt";
        {
            std::ofstream out(layers);
            // A virtual dataset whose two layers both read the layer base of the same shapefile,
            // so a single conversion writes two tables with equal content.
            out << "<OGRVRTDataSource>";
            for (const char* table : {"roads", "rails"})
                out << "<OGRVRTLayer name=\"" << table << "\"><SrcDataSource>" << base
                    << "</SrcDataSource><SrcLayer>base</SrcLayer></OGRVRTLayer>";
            out << "</OGRVRTDataSource>";
        }
        dstest::Peer({"ogr2ogr", "-f", "SQLite", two, layers});
        QStringList entries, children;
        prompt->answerFile(UiPrompt::Kind::OpenFiles, {W(two)});
        // The values 1 and 0 used for dialog answers match QDialog::Accepted and
        // QDialog::Rejected. The callback only collects the texts, which are compared after the
        // action has returned.
        prompt->answerDialog(1, [&](void* widget, const std::string& className) {
            EXPECT_EQ(className, "orv::SelectDataSourceDlg");
            // The cast goes through QWidget first, because a void pointer must be turned back into
            // the type it came from before moving on to a derived class.
            auto* dialog = static_cast<orv::SelectDataSourceDlg*>(static_cast<QWidget*>(widget));
            auto* tree = dialog->findChild<QTreeWidget*>("treeDataSources");
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                entries << tree->topLevelItem(i)->text(0);
                for (int c = 0; c < tree->topLevelItem(i)->childCount(); ++c)
                    children << tree->topLevelItem(i)->child(c)->text(0);
            }
            // Unchecking one of the two tables shows that only checked ones are imported. The
            // guard keeps a tree of another shape from leading to a null item; the comparisons
            // after the action then report the difference.
            if (tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->childCount() == 2)
                tree->topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked);
            dialog->accept();
        });
        panel.onAddFileAction(ProviderAction(panel, "SQLite"));
        EXPECT_EQ(entries, QStringList({"two.sqlite"}));
        // The order of the tables in the dialog is not part of the check, so the names are sorted
        // first.
        children.sort();
        EXPECT_EQ(children, QStringList({"rails", "roads"}));
        // Four records from before plus the one table left checked make five.
        EXPECT_EQ(Sql("SELECT count(*) FROM DataSources"), "5\n");

        // Several rasters: one call for all of them; the configurations under their own names.
        auto rasters = std::make_shared<CountingRasterProvider>();
        // The application hands out its registry as const, so the cast is needed to register. The
        // test keeps its own shared pointer in order to read the counters afterwards.
        const_cast<orv::api::DataProviderRegistry&>(
            orv::api::CoreApplication::Instance()->getDataProviderRegistry())
            .Register(std::shared_ptr<orv::api::IDataProvider>(rasters));
        DataSourceExplorer later; // its menu lists the counting provider
        const std::string tifs = dstest::Folder() + "/tifs";
        std::filesystem::create_directories(tifs);
        svtest::RasterSpec gray;
        gray.width = gray.height = 4;
        gray.type = "Byte";
        gray.srs = "EPSG:4326";
        // Copied from gray, so the two rasters differ only in the band count and the left edge.
        svtest::RasterSpec colour = gray;
        colour.bands = 3;
        colour.ulx = 10;
        ASSERT_TRUE(svtest::MakeGeoTiff(tifs + "/gray.tif", gray));
        ASSERT_TRUE(svtest::MakeGeoTiff(tifs + "/colour.tif", colour));
        QStringList rasterEntries;
        prompt->answerFile(UiPrompt::Kind::OpenFiles,
                           {W(tifs + "/gray.tif"), W(tifs + "/colour.tif")});
        prompt->answerDialog(0, [&](void* widget, const std::string&) {
            auto* tree = static_cast<QWidget*>(widget)->findChild<QTreeWidget*>("treeDataSources");
            // Joins each entry with its first child as "entry/child", so that both names can be
            // compared once the dialog is gone.
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                rasterEntries << tree->topLevelItem(i)->text(0) + "/" +
                                     tree->topLevelItem(i)->child(0)->text(0);
        });
        prompt->answerMessage(UiPrompt::Ok); // the dialog was cancelled: nothing to add
        later.onAddFileAction(ProviderAction(later, "Counted Raster"));
        EXPECT_EQ(rasters->calls, 1);
        EXPECT_EQ(rasters->files, 2);
        ASSERT_EQ(rasterEntries.size(), 2);
        // An entry must carry the name of its configuration: "gray/gray" passes, while
        // "gray.tif/gray" would fail.
        for (const QString& entry : rasterEntries)
            EXPECT_EQ(entry.section('/', 0, 0), entry.section('/', 1)) << entry.toStdString();
        // The cancelled dialog leaves the five earlier records as they were.
        EXPECT_EQ(Sql("SELECT count(*) FROM DataSources"), "5\n");
        // An answer still queued here would mean that an expected dialog never opened.
        EXPECT_EQ(prompt->pending(), 0u);
    });
}

// Lists the targets of the process's open descriptors through Linux's /proc. Sockets and pipes are
// listed too, under names that are not file paths.
std::vector<std::string> OpenFiles() {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // A descriptor can be closed between the listing and this read. The error code makes such
        // an entry drop out, where the other overload would throw.
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error)
            out.push_back(target.string());
    }
    return out;
}

// Searching backwards from position 0 can only match at the very start, so this is a prefix test:
// with the folder "/t/shp", the open file "/t/shp/a.shp" counts.
bool AnyOpenBelow(const std::string& folder) {
    for (const std::string& file : OpenFiles())
        if (file.rfind(folder, 0) == 0)
            return true;
    return false;
}

// Interrupts the panel's operation as soon as its first source reported changes.
struct InterruptAfterFirst {
    // The direct connection runs the handler inside the signal's emission, so the interrupt is set
    // before the operation goes on to its next source. A queued call could arrive after the second
    // source was already done.
    explicit InterruptAfterFirst(DataSourceExplorer& panel) {
        connection = QObject::connect(
            &panel, &DataSourceExplorer::featureClassesChanged, &panel,
            [](int) {
                // The list of running tasks is shared, so it stays locked during the walk. The
                // task is found by its exact description; if that text changes, nothing is
                // interrupted.
                orv::Progress::LockProgressInfo();
                for (orv::Progress* node : orv::Progress::GetRootElements())
                    if (node->description() == L"Processing Data Sources")
                        node->interrupt();
                orv::Progress::UnlockProgressInfo();
            },
            Qt::DirectConnection);
    }
    // Ends the hook with its scope, so that later operations on the same panel run to their end.
    ~InterruptAfterFirst() { QObject::disconnect(connection); }
    QMetaObject::Connection connection;
};

// Refreshing three sources, one of them gone: two imported, one failure line, one generation
// with the union of the extents of the class; deleting features interrupted after the first
// source; removing asks only its question.
TEST(DataSourceOperations, RefreshesDeletesFeaturesAndRemoves) {
    fwtest::RunIsolated([] {
        fwtest::DocumentApp& app = dstest::FreshApp();
        auto doc = dstest::MakeDocument(app);
        const std::string dir = dstest::Folder() + "/shp";
        std::filesystem::create_directories(dir);
        dstest::MakeShapefile(dir + "/a.shp", 2, 10);
        dstest::MakeShapefile(dir + "/b.shp", 3, 20);
        dstest::CopyShapefile(dir + "/b.shp", dir + "/c.shp");
        // The real counts are read from the files, so the totals expected below do not depend on
        // how the shapefiles are made.
        const std::map<std::string, int> counts = FeatureCounts(dir);
        ASSERT_EQ(counts.size(), 3u);
        const int countA = counts.at("a");
        const int countB = counts.at("b");
        // With equal counts, the total left after the interrupted deletion could not tell which
        // source had been emptied.
        ASSERT_NE(countA, countB);
        svtest::ScopedPrompt prompt;
        DataSourceExplorer panel;
        panel.show();
        prompt->answerFile(UiPrompt::Kind::OpenFiles,
                           {W(dir + "/a.shp"), W(dir + "/b.shp"), W(dir + "/c.shp")});
        panel.onAddFileAction(ProviderAction(panel, "SHP"));
        // All three sources write to one class, so a single table and a single class ID cover
        // every check below.
        for (const dstest::Config& config : dstest::ModelConfigs(*doc->model)) {
            config->targetClassName = L"CityFurniture";
            config->save();
        }
        // The files of c go only after it was added: its record stays in the model while its data
        // is gone, which makes the refresh fail for just this source.
        for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
            std::filesystem::remove(dir + "/c" + ext);
        QTreeWidget* tree = dstest::TreeOf(panel);
        // Fixes the order of the rows by name. The interrupted deletion below expects a to be
        // handled before b.
        tree->sortByColumn(0, Qt::AscendingOrder);
        ASSERT_TRUE(dstest::WaitFor([&] {
            // The comma selects all rows again at each try and then tests the action, so a
            // selection lost while the tree was still filling does no harm. It is reached only
            // once three rows and the action exist.
            return dstest::ConfigItems(panel).size() == 3 && panel.findChild<QAction*>("REFRESH") &&
                   (tree->selectAll(), panel.findChild<QAction*>("REFRESH")->isEnabled());
        }));
        const short furniture = doc->model->Db()->GetClassID(L"CityFurniture");

        QString title, text, details;
        // The failure report arrives as a real QMessageBox and not as a prompt message, so its
        // texts are copied out while it is still open.
        prompt->answerDialog(QMessageBox::Ok, [&](void* widget, const std::string& className) {
            EXPECT_EQ(className, "QMessageBox");
            auto* box = static_cast<QMessageBox*>(static_cast<QWidget*>(widget));
            title = box->windowTitle();
            text = box->text();
            details = box->detailedText();
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
        });
        panel.onRefreshDataSourcesAction();
        EXPECT_EQ(title, "Data Source Failure");
        EXPECT_EQ(text, "Some of the data source operations failed. Please see details and log "
                        "window for more information.");
        EXPECT_EQ(details, "Refresh failed for: c\n");
        // Only a and b contribute features; the failed c adds none and does not stop the others.
        EXPECT_EQ(Sql("SELECT count(*) FROM CityFurniture"),
                  std::to_string(countA + countB) + "\n");
        // Each element stands for one generation and maps class IDs to extents. One element with
        // one key means that both imported sources were combined into a single run for the class.
        const auto generated = doc->model->generated();
        ASSERT_EQ(generated.size(), 1u);
        ASSERT_EQ(generated[0].size(), 1u);
        EXPECT_EQ(generated[0].begin()->first, furniture);
        EXPECT_TRUE(generated[0].begin()->second.isValid());
        // One notice for each imported source and none for c, hence the same class ID twice.
        ASSERT_TRUE(dstest::WaitFor([&] { return doc->featuresChanged.size() == 2; }));
        EXPECT_EQ(doc->featuresChanged, std::vector<int>({furniture, furniture}));

        // Hiding the panel lets go of the sources.
        panel.hide();
        EXPECT_FALSE(AnyOpenBelow(dir));
        panel.show();

        // Deleting features, interrupted after the first source: the second keeps its
        // features and the model still generates.
        tree->clearSelection();
        // Selects a and b and leaves c out, so c is the one record that remains at the end.
        for (QTreeWidgetItem* item : dstest::ConfigItems(panel))
            item->setSelected(item->text(0) != "c");
        prompt->answerMessage(UiPrompt::Yes);
        {
            // The extra scope limits the interruption to this one deletion; the removal below must
            // not be cut short.
            InterruptAfterFirst interrupt(panel);
            panel.onDeleteFeaturesAction();
        }
        EXPECT_EQ(prompt->requests().back().title, L"Delete Features");
        EXPECT_EQ(prompt->requests().back().text,
                  L"Are you sure you want to delete all features for the selected data "
                  L"source(s)?");
        // The features of a are gone and those of b remain, so the total equals the count of b
        // alone.
        EXPECT_EQ(Sql("SELECT count(*) FROM CityFurniture"), std::to_string(countB) + "\n");
        // The refresh made the first generation, the interrupted deletion the second.
        EXPECT_EQ(doc->model->generated().size(), 2u);

        // No keeps everything; Yes removes the sources with their features.
        prompt->answerMessage(UiPrompt::No);
        panel.onRemoveDataSourcesAction();
        EXPECT_EQ(Sql("SELECT count(*) FROM DataSources"), "3\n");
        prompt->answerMessage(UiPrompt::Yes);
        panel.onRemoveDataSourcesAction();
        EXPECT_EQ(prompt->requests().back().title, L"Remove Data Source");
        // a and b are removed and c stays, because it was not selected. The features of b, which
        // the interrupted deletion had kept, go with their source.
        EXPECT_EQ(Sql("SELECT count(*) FROM DataSources"), "1\n");
        EXPECT_EQ(Sql("SELECT count(*) FROM CityFurniture"), "0\n");
        ASSERT_TRUE(dstest::WaitFor([&] { return dstest::ConfigItems(panel).size() == 1; }));
        EXPECT_EQ(prompt->pending(), 0u);
    });
}

// A provider whose connecting waits until the test lets it go.
class SlowProvider : public orv::api::IDataProvider {
public:
    // Set by the test's timer callback while fileConnect polls it, so it must be atomic.
    std::atomic<bool> release{false};
    int getType() const override { return FileSource; }
    const wchar_t* getName() const override { return L"Slow"; }
    void getExtensions(orv::IEnumerate<std::wstring>& sink) const override {
        sink.Enumerate(L".slow");
    }
    void fileConnect(orv::api::CoreCityModel*, ConfigSink&, const std::wstring&) const override {
        // The loop handles no events, so it has to run off the GUI thread; otherwise the timer
        // that releases it could never fire. Nothing is passed to the sink, so the import ends
        // with no source found.
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

// While a task runs the GUI takes input, but the panel starts no second operation.
TEST(DataSourceOperations, StartsNothingWhileATaskRuns) {
    fwtest::RunIsolated([] {
        fwtest::DocumentApp& app = dstest::FreshApp();
        auto doc = dstest::MakeDocument(app);
        auto slow = std::make_shared<SlowProvider>();
        const_cast<orv::api::DataProviderRegistry&>(
            orv::api::CoreApplication::Instance()->getDataProviderRegistry())
            .Register(std::shared_ptr<orv::api::IDataProvider>(slow));
        auto config = orv::api::DataImportConfig::Create(doc->model.get(), L"ORV_FDO_CFG");
        // A saved record gives the Remove action something to work on, and its survival is checked
        // at the end.
        config->name = L"Kept";
        config->save();
        svtest::ScopedPrompt prompt;
        DataSourceExplorer panel;
        panel.show();
        panel.selectDataSources({config->id});
        ASSERT_TRUE(panel.findChild<QAction*>("REMOVE")->isEnabled());
        bool ran = false;
        // Queued before the blocking call below and run once the event loop turns inside it, so
        // the checks happen in the middle of the task.
        QTimer::singleShot(0, &panel, [&] {
            ran = true;
            EXPECT_TRUE(panel.isBusy());
            EXPECT_FALSE(panel.findChild<QAction*>("REMOVE")->isEnabled());
            EXPECT_FALSE(panel.findChild<QToolButton*>("btnAddFileDataSource")->isEnabled());
            panel.onRemoveDataSourcesAction(); // would ask; the script expects nothing yet
            // The Delete key is a second way to ask for removal and must be ignored just like the
            // direct call.
            QTest::keyClick(dstest::TreeOf(panel), Qt::Key_Delete);
            // Released last, so that every check above runs while the provider is still waiting.
            // Without this line the task would never end.
            slow->release = true;
        });
        // The file need not exist: only its extension matters for choosing the provider, which
        // never opens it.
        prompt->answerFile(UiPrompt::Kind::OpenFiles, {L"/nowhere/a.slow"});
        prompt->answerMessage(UiPrompt::Ok); // nothing found
        panel.onAddFileAction(ProviderAction(panel, "Slow"));
        // Without this check the test could pass even though the callback and its expectations had
        // never run.
        EXPECT_TRUE(ran);
        EXPECT_FALSE(panel.isBusy());
        EXPECT_TRUE(panel.findChild<QAction*>("REMOVE")->isEnabled());
        // The file dialog and the final message are the only requests; a removal question during
        // the task would have made a third.
        ASSERT_EQ(prompt->requests().size(), 2u);
        EXPECT_EQ(prompt->requests()[1].text, L"No data sources found for import.");
        EXPECT_EQ(Sql("SELECT count(*) FROM DataSources"), "1\n");
    });
}

} // namespace datasource_operations_test
