/*
 * Checks how DataSourceExplorer works with PostGIS sources whose stored connection string has a
 * placeholder where the password was. The helpers load a small table into the server with ogr2ogr,
 * run SQL through psql and write such source records. The tests then queue scripted answers, call
 * the panel's slots and look at the prompts raised, the rows that reached the model file and the
 * places where a password could have been left. Answers have to be queued before the slot that
 * raises the prompts. The server table is made inside the isolated body and dropped outside it.
 */
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "DataSourceTestSupport.h"
#include "DataSources/LoginDialog.h"
#include "featuredb/DbPool.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svtest/LogCapture.h"
#include "svtest/PostgisServer.h"

namespace datasource_credentials_test {

using orv::DataSourceExplorer;
using orv::UiPrompt;

// Runs the SQL through the psql client, with the password in the environment so that psql doesn't
// stop to ask for it. Several statements in one string go to the server as one request and take
// effect together or not at all. A failure is recorded but doesn't end the caller.
std::string Psql(const svtest::PostgisServer& server, const std::string& sql) {
    const svtest::ProcessResult run =
        svtest::RunProcess({"psql", "-q", "-v", "ON_ERROR_STOP=1", "-h", server.host, "-p",
                            server.port, "-U", server.user, "-d", server.db, "-c", sql},
                           svtest::ProcessOptions().Env({"PGPASSWORD=" + server.password}));
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return run.out;
}

std::wstring W(const std::string& s) {
    return QString::fromStdString(s).toStdWString();
}

// A PostGIS source as an earlier run leaves it: the password replaced by the placeholder.
dstest::Config StoreServerSource(orv::ModelCity& model, const svtest::PostgisServer& server,
                                 const std::wstring& name, const std::string& user,
                                 const std::wstring& featureClass) {
    auto config = std::dynamic_pointer_cast<orv::api::FdoDataImportConfig>(
        orv::api::DataImportConfig::Create(&model, L"ORV_FDO_CFG"));
    config->name = name;
    // Everything but the password is usable as stored: for the user "nobody" the string ends in
    // ";Username=nobody;Password=*****", so the panel can preset the user and has only the
    // password to ask for.
    config->connectionString =
        W("Service=" + server.host + ":" + server.port + ";DataStore=" + server.db +
          ";Username=" + user + ";Password=*****");
    config->sourceFdoProviderName = L"OSGeo.PostgreSQL";
    config->sourceFdoFeatureClassName = featureClass;
    // With a target class and a coordinate system the source is fully configured, so a refresh can
    // import it without opening the configuration dialog. The tests count the rows of this class.
    config->targetClassName = L"CityFurniture";
    config->srcCSCode = L"LL84";
    // The panel lists what the model holds, so the tests store their sources before they construct
    // it.
    config->save();
    return config;
}

// Answers the login dialog with a password, checking what it shows first.
svtest::ScriptedPrompt::FillHook Login(std::wstring source, std::string user,
                                       std::string expectedPassword, std::string password) {
    // Captures by copy, because the hook runs only when the dialog opens, long after the arguments
    // of this call are gone.
    return [=](void* widget, const std::string& className) {
        EXPECT_EQ(className, "orv::LoginDialog");
        // The widget arrives as an untyped pointer. Going back through QWidget first lets the
        // compiler work out the address of the derived dialog.
        auto* dialog = static_cast<orv::LoginDialog*>(static_cast<QWidget*>(widget));
        EXPECT_EQ(dialog->findChild<QLabel*>("labelDataSource")->text().toStdWString(), source);
        EXPECT_EQ(dialog->findChild<QLineEdit*>("leUserName")->text().toStdString(), user);
        auto* edit = dialog->findChild<QLineEdit*>("lePassword");
        // Empty the first time a source is asked about; after a refused login it is the text typed
        // before.
        EXPECT_EQ(edit->text().toStdString(), expectedPassword);
        edit->setText(QString::fromStdString(password));
    };
}

// Reads the file as raw bytes and searches all of it at once, so text inside a binary file such as
// the SQLite model is found as well. Only a plain occurrence matches, not a compressed one.
bool FileHolds(const std::string& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return data.find(text) != std::string::npos;
}

// A table of three points in the server; its feature class name as the provider gives it.
std::wstring MakeServerTable(const svtest::PostgisServer& server, const std::string& table) {
    std::wstring featureClass;
    const std::string json = dstest::Folder() + "/pts.geojson";
    {
        // The block closes the stream, and so flushes the file, before ogr2ogr reads it.
        std::ofstream out(json);
        // Three features, which is why one import of this table adds three rows and the tests
        // expect "3" and then "6".
        out << R"({"type":"FeatureCollection","features":[)"
            << R"({"type":"Feature","properties":{"n":"a"},"geometry":{"type":"Point","coordinates":[1,2]}},)"
            << R"({"type":"Feature","properties":{"n":"b"},"geometry":{"type":"Point","coordinates":[3,4]}},)"
            << R"({"type":"Feature","properties":{"n":"c"},"geometry":{"type":"Point","coordinates":[5,6]}}]})";
    }
    // Overwriting replaces a table of the same name left by an earlier run.
    EXPECT_EQ(svtest::RunProcess({"ogr2ogr", "-q", "-overwrite", "-f", "PostgreSQL",
                                  "PG:" + server.Keywords(), json, "-nln", table, "-lco",
                                  "GEOMETRY_NAME=geom", "-lco", "FID=gid"},
                                 svtest::ProcessOptions().Env({"PGPASSWORD=" + server.password}))
                  .exitCode,
              0);
    {
        // This connection is opened straight from the pool with no login dialog in between, so it
        // needs the real password.
        const std::wstring connection =
            W("Service=" + server.host + ":" + server.port + ";DataStore=" + server.db +
              ";Username=" + server.user + ";Password=" + server.password);
        // The handle lives only in this block: the connection has to be given back before the free
        // ones are closed below.
        fdo::DbHandle db(
            fdo::DbPool::GetConnection(connection.c_str(), L"OSGeo.PostgreSQL", nullptr, true));
        EXPECT_TRUE(!!db);
        // The expectation above doesn't stop the function, so it leaves here with an empty name,
        // which the callers assert against.
        if (!db)
            return featureClass;
        for (int i = 0; i < db->Count(); ++i) {
            fdo::Table* t = (*db)[i];
            // The stored name is schema and table joined by a colon: schema "public" and table
            // "sv_ds_42" give "public:sv_ds_42".
            if (t && t->Def() && t->Def()->Name() == W(table))
                featureClass = std::wstring(t->Def()->SchemaName()) + L":" + t->Def()->Name();
        }
        EXPECT_FALSE(featureClass.empty());
    }
    fdo::DbPool::CloseAllFreeConnections();
    return featureClass;
}

// Missing passwords are asked for with the stored user; a wrong one is refused and asked
// again with what was typed; a right one (also one that begins with a blank) is saved and the
// source imported; Cancel deselects; deleting features and removing ask nothing. The
// passwords end up in no file and no log line.
TEST(DataSourceCredentials, AsksForMissingPasswordsAndKeepsThemOutOfFiles) {
    svtest::PostgisServer server;
    SVTEST_REQUIRE_POSTGIS(server);
    // Built once outside the body, so that the body and the clean-up after it use the same names.
    // The process id keeps runs that share a server apart.
    const std::string table = "sv_ds_" + std::to_string(getpid());
    const std::string role = "sv_blank_" + std::to_string(getpid());
    const std::string blankPassword = " blank pw9";
    fwtest::RunIsolated([&] {
        fwtest::DocumentApp& app = dstest::FreshApp();
        auto doc = dstest::MakeDocument(app);
        const std::wstring featureClass = MakeServerTable(server, table);
        ASSERT_FALSE(featureClass.empty());
        // The table must exist before the grant, so this follows MakeServerTable. The role gets no
        // more than SELECT, which is enough for an import.
        Psql(server, "DROP ROLE IF EXISTS " + role + "; CREATE ROLE " + role + " LOGIN PASSWORD '" +
                         blankPassword + "'; GRANT SELECT ON " + table + " TO " + role + ";");
        fdo::DbPool::CloseAllFreeConnections();
        // Starts after the setup, so it collects what is logged from the first stored source
        // onwards.
        svtest::LogCapture log;
        dstest::RecordingGenerationCity& model = *doc->model;
        StoreServerSource(model, server, L"Admin", server.user, featureClass);
        StoreServerSource(model, server, L"Blank", role, featureClass);
        StoreServerSource(model, server, L"Nobody", "nobody", featureClass);
        svtest::ScopedPrompt prompt;
        DataSourceExplorer panel;
        QTreeWidget* tree = dstest::TreeOf(panel);
        // The panel's slots work on the selected items, so each step selects its source by name
        // first.
        auto select = [&](const QString& name) {
            tree->clearSelection();
            for (QTreeWidgetItem* item : dstest::ConfigItems(panel))
                item->setSelected(item->text(0) == name);
        };
        // Counts in a separate sqlite3 process, which sees only rows that have been committed to
        // the model file. The output keeps its line end, hence "3\n".
        auto furniture = [&] {
            return dstest::Peer(
                {"sqlite3", dstest::ModelPath(), "SELECT count(*) FROM CityFurniture"});
        };

        select("Admin");
        // The first number is the dialog's result: 1 accepts and 0 rejects. The three answers
        // match one refused login: the dialog, the error message, and the dialog again with
        // "wrong" still in it.
        prompt->answerDialog(1, Login(L"Admin", server.user, "", "wrong"));
        prompt->answerMessage(UiPrompt::Ok);
        prompt->answerDialog(1, Login(L"Admin", server.user, "wrong", server.password));
        panel.onRefreshDataSourcesAction();
        auto requests = prompt->requests();
        ASSERT_EQ(requests.size(), 3u);
        // Requests 0 and 2 are the login dialogs; the message comes between them.
        EXPECT_EQ(requests[1].icon, UiPrompt::Icon::Critical);
        EXPECT_EQ(requests[1].title, L"Connection Failed");
        EXPECT_EQ(requests[1].text, L"Could not connect to Admin with given credentials.");
        EXPECT_EQ(furniture(), "3\n");

        select("Blank");
        prompt->answerDialog(1, Login(L"Blank", role, "", blankPassword));
        panel.onRefreshDataSourcesAction();
        EXPECT_EQ(prompt->requests().size(), 4u);
        // Three rows from Admin and three from Blank: the second import adds to the first and
        // doesn't replace it.
        EXPECT_EQ(furniture(), "6\n");
        EXPECT_EQ(model.generated().size(), 2u);

        // Cancelled: deselected, and with nothing left nothing runs.
        select("Nobody");
        prompt->answerDialog(0, Login(L"Nobody", "nobody", "", ""));
        panel.onRefreshDataSourcesAction();
        EXPECT_TRUE(panel.selectedConfigItems().isEmpty());
        // Still the two from Admin and Blank, so the cancelled refresh generated nothing.
        EXPECT_EQ(model.generated().size(), 2u);

        // No credentials for deleting features and removing.
        select("Nobody");
        // Five requests have been made so far, numbers 0 to 4. The two confirmations become 5 and
        // 6, and a login dialog in between would push the total past seven.
        prompt->answerMessage(UiPrompt::Yes);
        panel.onDeleteFeaturesAction();
        prompt->answerMessage(UiPrompt::Yes);
        panel.onRemoveDataSourcesAction();
        requests = prompt->requests();
        ASSERT_EQ(requests.size(), 7u);
        EXPECT_EQ(requests[5].title, L"Delete Features");
        EXPECT_EQ(requests[6].title, L"Remove Data Source");
        // Each queued answer was used, so no expected prompt failed to appear.
        EXPECT_EQ(prompt->pending(), 0u);
        fdo::DbPool::CloseAllFreeConnections();

        // Nowhere on disk below the test folder (settings, the model and its side files, its
        // repository) and in no log line.
        std::vector<std::string> repositories;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dstest::Folder())) {
            // Git stores its objects compressed, so the byte search below can't see into them. The
            // repositories are collected here and searched through their history afterwards.
            if (entry.is_directory() && entry.path().filename() == ".git")
                repositories.push_back(entry.path().parent_path().string());
            if (!entry.is_regular_file())
                continue;
            for (const std::string& secret : {server.password, blankPassword})
                EXPECT_FALSE(FileHolds(entry.path().string(), secret)) << entry.path();
        }
        for (const std::string& repository : repositories) {
            // Prints the changes of the commits on all refs as text, so a password that was
            // committed and later removed would still show up.
            const std::string history =
                dstest::Peer({"git", "-C", repository, "log", "-p", "--all"});
            EXPECT_EQ(history.find(server.password), std::string::npos) << repository;
            EXPECT_EQ(history.find(blankPassword), std::string::npos) << repository;
        }
        for (const svtest::LogEntry& line : log.entries()) {
            EXPECT_EQ(line.message.find(server.password), std::string::npos) << line.message;
            EXPECT_EQ(line.message.find(blankPassword), std::string::npos) << line.message;
        }
    });
    // A failed ASSERT leaves only the body, so the clean-up still runs. The table goes first,
    // because a role can't be dropped while it holds a privilege on it.
    Psql(server, "DROP TABLE IF EXISTS " + table + "; DROP ROLE IF EXISTS " + role + ";");
}

// Configuring asks for missing passwords first: a source whose login is cancelled is left out
// of the configuration dialog, which opens over the rest, or not at all when none is left;
// "Close && Refresh" then imports without asking again.
TEST(DataSourceCredentials, ConfiguringAsksFirstAndLeavesOutWhoCancels) {
    svtest::PostgisServer server;
    SVTEST_REQUIRE_POSTGIS(server);
    const std::string table = "sv_cfg_" + std::to_string(getpid());
    fwtest::RunIsolated([&] {
        fwtest::DocumentApp& app = dstest::FreshApp();
        auto doc = dstest::MakeDocument(app);
        const std::wstring featureClass = MakeServerTable(server, table);
        ASSERT_FALSE(featureClass.empty());
        StoreServerSource(*doc->model, server, L"Admin", server.user, featureClass);
        StoreServerSource(*doc->model, server, L"Nobody", "nobody", featureClass);
        svtest::ScopedPrompt prompt;
        DataSourceExplorer panel;
        // Sorting by name puts Admin before Nobody, in the order in which the login answers are
        // queued.
        dstest::TreeOf(panel)->sortByColumn(0, Qt::AscendingOrder);
        dstest::TreeOf(panel)->selectAll();
        // Selecting everything also selects the group row, yet each source counts once.
        ASSERT_EQ(panel.selectedConfigItems().size(), 2);

        QStringList configured;
        prompt->answerDialog(1, Login(L"Admin", server.user, "", server.password));
        prompt->answerDialog(0, Login(L"Nobody", "nobody", "", ""));
        prompt->answerDialog(2, [&](void*, const std::string& className) {
            EXPECT_EQ(className, "orv::DataSourceConfigurationDlg");
            // Runs while the configuration dialog is open, so it records the sources that were
            // left selected for it.
            for (QTreeWidgetItem* item : panel.selectedConfigItems())
                configured << item->text(0);
        });
        panel.onConfigureDataSourcesAction();
        EXPECT_EQ(configured, QStringList({"Admin"}));
        // Two logins and the configuration dialog; a fourth request would be a login raised by the
        // refresh.
        EXPECT_EQ(prompt->requests().size(), 3u) << "the refresh asked again";
        EXPECT_EQ(
            dstest::Peer({"sqlite3", dstest::ModelPath(), "SELECT count(*) FROM CityFurniture"}),
            "3\n");

        // The only source cancelled: no dialog.
        dstest::TreeOf(panel)->clearSelection();
        for (QTreeWidgetItem* item : dstest::ConfigItems(panel))
            item->setSelected(item->text(0) == "Nobody");
        prompt->answerDialog(0, Login(L"Nobody", "nobody", "", ""));
        panel.onConfigureDataSourcesAction();
        EXPECT_TRUE(panel.selectedConfigItems().isEmpty());
        // One login more than before and no configuration dialog after it.
        EXPECT_EQ(prompt->requests().size(), 4u);
        EXPECT_EQ(prompt->pending(), 0u);
        fdo::DbPool::CloseAllFreeConnections();
    });
    Psql(server, "DROP TABLE IF EXISTS " + table + ";");
}

// A server source added through "Connect Database" (the generic page over PostGIS): its
// record holds the placeholder in place of the password, and configured for a class it
// imports without asking for the password, which the run still knows.
TEST(DataSourceCredentials, AServerSourceAddedThroughConnectDatabaseImportsWithoutItsPassword) {
    svtest::PostgisServer server;
    SVTEST_REQUIRE_POSTGIS(server);
    const std::string table = "sv_db_" + std::to_string(getpid());
    fwtest::RunIsolated([&] {
        fwtest::DocumentApp& app = dstest::FreshApp();
        auto doc = dstest::MakeDocument(app);
        ASSERT_FALSE(MakeServerTable(server, table).empty());
        svtest::ScopedPrompt prompt;
        DataSourceExplorer panel;
        const std::string connection = "Service=" + server.host + ":" + server.port +
                                       ";DataStore=" + server.db + ";Username=" + server.user +
                                       ";Password=" + server.password;
        prompt->answerDialog(1, dstest::ConnectGeneric("OSGeo.PostgreSQL", connection));
        int offered = 0;
        prompt->answerDialog(1, [&](void* widget, const std::string& className) {
            EXPECT_EQ(className, "orv::SelectDataSourceDlg");
            auto* dialog = static_cast<QDialog*>(static_cast<QWidget*>(widget));
            auto* tree = dialog->findChild<QTreeWidget*>("treeDataSources");
            // Other tests' tables may share the server: only ours is taken.
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                for (int c = 0; c < tree->topLevelItem(i)->childCount(); ++c) {
                    QTreeWidgetItem* item = tree->topLevelItem(i)->child(c);
                    const bool ours = item->text(0).contains(QString::fromStdString(table));
                    // Adds 1 for a match and 0 otherwise, so the count shows that the table was
                    // offered exactly once.
                    offered += ours;
                    item->setCheckState(0, ours ? Qt::Checked : Qt::Unchecked);
                }
            dialog->accept();
        });
        panel.onAddDbDataSourceClicked();
        EXPECT_EQ(offered, 1);
        // Read from the model file itself, not through the panel, which masks passwords when it
        // shows them.
        const std::string stored = dstest::Peer(
            {"sqlite3", dstest::ModelPath(), "SELECT _ConnectionString FROM DataSources"});
        EXPECT_NE(stored.find("Password=*****"), std::string::npos) << stored;
        EXPECT_EQ(stored.find(server.password), std::string::npos);

        // A new source is grouped a little after it is stored, so the tree is polled until the
        // item appears.
        ASSERT_TRUE(dstest::WaitFor([&] { return dstest::ConfigItems(panel).size() == 1; }));
        dstest::ConfigItems(panel).front()->setSelected(true);
        const dstest::Config config = panel.configOf(dstest::ConfigItems(panel).front());
        prompt->answerDialog(2, [&](void*, const std::string& className) {
            EXPECT_EQ(className, "orv::DataSourceConfigurationDlg");
            // Fills in the object the panel itself holds, in place of a user choosing the values
            // in the dialog. Result 2 then starts the refresh.
            config->targetClassName = L"CityFurniture";
            config->srcCSCode = L"LL84";
        });
        panel.onConfigureDataSourcesAction();
        // The connect dialog, the selection of tables and the configuration; a login would make
        // four.
        EXPECT_EQ(prompt->requests().size(), 3u) << "a password was asked for";
        EXPECT_EQ(
            dstest::Peer({"sqlite3", dstest::ModelPath(), "SELECT count(*) FROM CityFurniture"}),
            "3\n");
        // Looked up again after configuring and importing, to show that neither put the password
        // into the record.
        EXPECT_EQ(dstest::Peer({"sqlite3", dstest::ModelPath(),
                                "SELECT count(*) FROM DataSources WHERE _ConnectionString LIKE "
                                "'%Password=*****%'"}),
                  "1\n");
        EXPECT_EQ(prompt->pending(), 0u);
        fdo::DbPool::CloseAllFreeConnections();
    });
    Psql(server, "DROP TABLE IF EXISTS " + table + ";");
}

} // namespace datasource_credentials_test
