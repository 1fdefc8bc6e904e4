// The server page of the connect dialog ("MySQL") and the panel's "Connect Database" against a
// throw-away MariaDB server (scripts/with-mariadb.sh), with the server's own client and GDAL's
// tools as the peers.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "DataSourceTestSupport.h"
#include "DataSources/ConnectDataSourceDlg.h"
#include "DataSources/ServerConnectionWidget.h"
#include "featuredb/DbPool.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svtest/LogCapture.h"
#include "svtest/MariadbServer.h"

namespace mariadb_connect_test {

using orv::DataSourceExplorer;
using orv::UiPrompt;

// Runs SQL through the server's client; its output, one row a line. The password travels in
// the environment, never on a command line.
std::string Client(const svtest::MariadbServer& s, const std::string& sql,
                   const std::string& user = std::string(),
                   const std::string& password = std::string()) {
    const svtest::ProcessResult r =
        svtest::RunProcess({"mariadb", "--no-defaults", "-N", "-B", "-h", s.host, "-P", s.port,
                            "-u", user.empty() ? s.user : user},
                           svtest::ProcessOptions().Input(sql).Env(
                               {"MYSQL_PWD=" + (user.empty() ? s.password : password)}));
    EXPECT_EQ(r.exitCode, 0) << sql << ": " << r.out;
    return r.out;
}

QStringList Lines(const std::string& text) {
    QStringList lines = QString::fromStdString(text).split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// A database and a user of this process's own, whose password holds the connection string's
// separators and GDAL's list separator.
struct OwnDatabase {
    const svtest::MariadbServer& server;
    std::string db = "sv_app_" + std::to_string(getpid());
    std::string user = "sv_app_" + std::to_string(getpid());
    std::string password = "P;a=s,s w0rd";

    explicit OwnDatabase(const svtest::MariadbServer& s) : server(s) {
        Drop();
        Client(server, "CREATE DATABASE " + db + "; CREATE USER '" + user +
                           "'@'127.0.0.1' IDENTIFIED BY '" + password + "'; GRANT ALL ON " + db +
                           ".* TO '" + user + "'@'127.0.0.1';");
    }
    ~OwnDatabase() { Drop(); }
    void Drop() {
        Client(server, "DROP DATABASE IF EXISTS " + db + "; DROP USER IF EXISTS '" + user +
                           "'@'127.0.0.1';");
    }
    // GDAL's options naming this database as the server's administrator.
    std::vector<std::string> GdalOptions(const char* flag) const {
        std::vector<std::string> o;
        for (const std::string& kv : {"HOST=" + server.host, "PORT=" + server.port,
                                      "USER=" + server.user, "PASSWORD=" + server.password}) {
            o.push_back(flag);
            o.push_back(kv);
        }
        return o;
    }
};

template <class T> T* Child(QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// The dialog's page of a type ("MySQL").
orv::ServerConnectionWidget* ServerPage(QWidget& dialog, const QString& type) {
    auto* combo = Child<QComboBox>(dialog, "comboConnectionType");
    combo->setCurrentIndex(combo->findText(type));
    return qobject_cast<orv::ServerConnectionWidget*>(
        Child<QStackedWidget>(dialog, "swConn")->currentWidget());
}

void Fill(orv::ServerConnectionWidget& page, const std::string& service, const std::string& user,
          const std::string& password, bool remember) {
    Child<QComboBox>(page, "serviceCombo")->setEditText(QString::fromStdString(service));
    Child<QComboBox>(page, "userNameComboBox")->setEditText(QString::fromStdString(user));
    Child<QLineEdit>(page, "passwordLineEdit")->setText(QString::fromStdString(password));
    Child<QCheckBox>(page, "rememberCheckBox")->setChecked(remember);
}

QStringList DataStores(orv::ServerConnectionWidget& page) {
    auto* combo = Child<QComboBox>(page, "dataStoreCombo");
    QStringList names;
    for (int i = 0; i < combo->count(); ++i)
        names << combo->itemText(i);
    return names;
}

bool FileHolds(const std::string& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return data.find(text) != std::string::npos;
}

// Login lists what the server's client lists for the same user, item 0 selected, OK enabled;
// a wrong password fails and leaves the page logged out; hiding the page logs it out; a
// remembered password comes back with its service and user.
TEST(MariadbServerPage, LoginListsTheServersDatabasesRemembersAndLogsOut) {
    svtest::MariadbServer server;
    SVTEST_REQUIRE_MARIADB(server);
    OwnDatabase own(server);
    fwtest::RunIsolated([&] {
        dstest::FreshApp();
        svtest::ScopedPrompt prompt;
        orv::ConnectDataSourceDlg dialog(nullptr, nullptr);
        dialog.show();
        orv::ServerConnectionWidget* page = ServerPage(dialog, "MySQL");
        ASSERT_NE(page, nullptr);
        auto* ok = Child<QPushButton>(dialog, "pbOk");
        auto* login = Child<QPushButton>(*page, "loginButton");

        // A wrong password.
        prompt->answerMessage(UiPrompt::Ok);
        Fill(*page, server.Service(), own.user, "wrong", false);
        login->click();
        auto requests = prompt->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title, L"Login Failed");
        // Then what the server said: MariaDB's refusal names the user.
        EXPECT_EQ(requests[0].text.rfind(L"Failed to login into the server.\n\n", 0), 0u);
        EXPECT_NE(requests[0].text.find(L"Access denied"), std::wstring::npos);
        EXPECT_EQ(requests[0].text.find(L"wrong"), std::wstring::npos);
        EXPECT_FALSE(page->isReadyForConnect());
        EXPECT_TRUE(login->isVisible());
        EXPECT_TRUE(DataStores(*page).isEmpty());

        // The right one, remembered.
        Fill(*page, server.Service(), own.user, own.password, true);
        login->click();
        EXPECT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(DataStores(*page),
                  Lines(Client(server, "SHOW DATABASES", own.user, own.password)));
        EXPECT_TRUE(DataStores(*page).contains(QString::fromStdString(own.db)));
        EXPECT_EQ(Child<QComboBox>(*page, "dataStoreCombo")->currentIndex(), 0);
        EXPECT_TRUE(page->isReadyForConnect());
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_TRUE(Child<QPushButton>(*page, "logoutButton")->isVisible());

        // Hiding (another type chosen) logs out.
        ServerPage(dialog, "Generic");
        EXPECT_FALSE(page->isReadyForConnect());
        EXPECT_TRUE(DataStores(*page).isEmpty());
        ASSERT_EQ(ServerPage(dialog, "MySQL"), page);
        EXPECT_TRUE(login->isVisible());

        // Shown again, the page offers the service, its user and the remembered password.
        EXPECT_EQ(Child<QComboBox>(*page, "serviceCombo")->currentText().toStdString(),
                  server.Service());
        EXPECT_EQ(Child<QComboBox>(*page, "userNameComboBox")->currentText().toStdString(),
                  own.user);
        EXPECT_EQ(page->getPassword().toStdString(), own.password);
        EXPECT_TRUE(Child<QCheckBox>(*page, "rememberCheckBox")->isChecked());

        // The administrator's login lists what the client lists for the administrator.
        Fill(*page, server.Service(), server.user, server.password, false);
        login->click();
        EXPECT_EQ(DataStores(*page), Lines(Client(server, "SHOW DATABASES")));
        dialog.hide();
        EXPECT_EQ(prompt->pending(), 0u);
        fdo::DbPool::CloseAllFreeConnections();
    });
}

// "Connect Database" over the MySQL page: a table with rows, an empty one (both made by one
// run of ogr2ogr) and one without geometry give one configuration, added with the password
// placeholder only; configured, it imports as many features as the server's client counts.
// The password holds ';', '=' and ','; it is in no file, no record and no log line.
TEST(MariadbServerPage, ConnectDatabaseAddsConfiguresAndImportsATable) {
    svtest::MariadbServer server;
    SVTEST_REQUIRE_MARIADB(server);
    OwnDatabase own(server);
    const std::string json = dstest::Folder() + "/my_pts.geojson";
    {
        std::ofstream out(json);
        out << R"({"type":"FeatureCollection","features":[)"
            << R"({"type":"Feature","properties":{"n":"a"},"geometry":{"type":"Point","coordinates":[1,2]}},)"
            << R"({"type":"Feature","properties":{"n":"b"},"geometry":{"type":"Point","coordinates":[3,4]}},)"
            << R"({"type":"Feature","properties":{"n":"c"},"geometry":{"type":"Point","coordinates":[5,6]}}]})";
    }
    // Both tables in one run of ogr2ogr: a layer of all the points and one of none.
    const std::string layers = dstest::Folder() + "/my_layers.vrt";
    {
        std::ofstream out(layers);
        out << "<OGRVRTDataSource>"
            << "<OGRVRTLayer name=\"pts\"><SrcDataSource>" << json
            << "</SrcDataSource><SrcLayer>my_pts</SrcLayer></OGRVRTLayer>"
            << "<OGRVRTLayer name=\"nopts\"><SrcDataSource>" << json
            << "</SrcDataSource><SrcSQL>SELECT * FROM my_pts WHERE 1=0</SrcSQL>"
            << "</OGRVRTLayer></OGRVRTDataSource>";
    }
    std::vector<std::string> args{"ogr2ogr", "-update", "-f", "MySQL", "MYSQL:" + own.db};
    for (const std::string& o : own.GdalOptions("-doo"))
        args.push_back(o);
    // The query's layer would name its geometry column after OGR's own field.
    for (const std::string& a : {layers, std::string("-a_srs"), std::string("EPSG:4326"),
                                 std::string("-lco"), std::string("GEOMETRY_NAME=SHAPE")})
        args.push_back(a);
    ASSERT_EQ(svtest::RunProcess(args).exitCode, 0);
    Client(server, "CREATE TABLE " + own.db + ".plain (id INT PRIMARY KEY, v INT); INSERT INTO " +
                       own.db + ".plain VALUES (1, 7);");
    // What the server holds, through its own client: three points and none.
    ASSERT_EQ(Client(server, "SELECT (SELECT count(*) FROM " + own.db +
                                 ".pts), (SELECT count(*) FROM " + own.db + ".nopts)"),
              "3\t0\n");

    fwtest::RunIsolated([&] {
        fwtest::DocumentApp& app = dstest::FreshApp();
        auto doc = dstest::MakeDocument(app);
        svtest::LogCapture log;
        svtest::ScopedPrompt prompt;
        DataSourceExplorer panel;
        prompt->answerDialog(1, [&](void* widget, const std::string& className) {
            EXPECT_EQ(className, "orv::ConnectDataSourceDlg");
            auto* dialog = static_cast<QWidget*>(widget);
            orv::ServerConnectionWidget* page = ServerPage(*dialog, "MySQL");
            ASSERT_NE(page, nullptr);
            Fill(*page, server.Service(), own.user, own.password, false);
            Child<QPushButton>(*page, "loginButton")->click();
            auto* stores = Child<QComboBox>(*page, "dataStoreCombo");
            stores->setCurrentIndex(stores->findText(QString::fromStdString(own.db)));
            EXPECT_TRUE(page->isReadyForConnect());
        });
        QStringList offered;
        prompt->answerDialog(1, [&](void* widget, const std::string& className) {
            EXPECT_EQ(className, "orv::SelectDataSourceDlg");
            auto* dialog = static_cast<QDialog*>(static_cast<QWidget*>(widget));
            auto* tree = dialog->findChild<QTreeWidget*>("treeDataSources");
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                for (int c = 0; c < tree->topLevelItem(i)->childCount(); ++c)
                    offered << tree->topLevelItem(i)->child(c)->text(0);
            dialog->accept();
        });
        panel.onAddDbDataSourceClicked();
        ASSERT_EQ(offered.size(), 1) << offered.join(", ").toStdString();
        EXPECT_TRUE(offered[0].contains("pts")) << offered[0].toStdString();
        EXPECT_FALSE(offered[0].contains("nopts")) << offered[0].toStdString();
        const std::string stored = dstest::Peer(
            {"sqlite3", dstest::ModelPath(), "SELECT _ConnectionString FROM DataSources"});
        EXPECT_NE(stored.find("Password=*****"), std::string::npos) << stored;
        EXPECT_EQ(stored.find(own.password), std::string::npos);

        ASSERT_TRUE(dstest::WaitFor([&] { return dstest::ConfigItems(panel).size() == 1; }));
        dstest::ConfigItems(panel).front()->setSelected(true);
        const dstest::Config config = panel.configOf(dstest::ConfigItems(panel).front());
        prompt->answerDialog(2, [&](void*, const std::string& className) {
            EXPECT_EQ(className, "orv::DataSourceConfigurationDlg");
            config->targetClassName = L"CityFurniture";
            config->srcCSCode = L"LL84";
        });
        panel.onConfigureDataSourcesAction();
        EXPECT_EQ(prompt->requests().size(), 3u) << "a password was asked for";
        EXPECT_EQ(
            dstest::Peer({"sqlite3", dstest::ModelPath(), "SELECT count(*) FROM CityFurniture"}),
            "3\n");
        EXPECT_EQ(dstest::Peer({"sqlite3", dstest::ModelPath(),
                                "SELECT count(*) FROM DataSources WHERE _ConnectionString LIKE "
                                "'%Password=*****%'"}),
                  "1\n");
        EXPECT_EQ(prompt->pending(), 0u);
        fdo::DbPool::CloseAllFreeConnections();

        // Nowhere on disk below the test folder (settings, the model, its repository) and in
        // no log line.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dstest::Folder())) {
            if (entry.is_regular_file())
                EXPECT_FALSE(FileHolds(entry.path().string(), own.password)) << entry.path();
            if (entry.is_directory() && entry.path().filename() == ".git") {
                const std::string history = dstest::Peer(
                    {"git", "-C", entry.path().parent_path().string(), "log", "-p", "--all"});
                EXPECT_EQ(history.find(own.password), std::string::npos) << entry.path();
            }
        }
        for (const svtest::LogEntry& line : log.entries())
            EXPECT_EQ(line.message.find(own.password), std::string::npos) << line.message;
    });
}

} // namespace mariadb_connect_test
