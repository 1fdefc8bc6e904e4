/*
 * Drives the connect dialog against a live PostGIS server, once through its generic page and once
 * through its PostgreSQL page. Each test runs its body in an isolated child, fills in the widgets
 * by object name as a user would, and then reads back what came out. The generic test builds its
 * own tables with psql, hands a collecting sink to the dialog and looks for its table among the
 * configurations. The login test queues an answer for the message box before it clicks, then
 * repeats the login on the same page with the right password.
 */
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "DataSources/ConnectDataSourceDlg.h"
#include "DataSources/ServerConnectionWidget.h"
#include "FrameworkTestApp.h"
#include "svcore/text/Utf8.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svtest/LogCapture.h"
#include "svtest/PostgisServer.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"

namespace generic_postgis_test {

using apptest::App;

// Keeps each configuration the dialog hands over; the shared pointers keep them alive for checks
// made after connectDataSource has returned.
class Collect : public orv::ConnectionWidget::ConfigSink {
public:
    bool Enumerate(const std::shared_ptr<orv::api::DataImportConfig>& config) override {
        configs.push_back(config);
        return true;
    }
    std::vector<std::shared_ptr<orv::api::DataImportConfig>> configs;
};

// Runs one SQL string through the psql client, so the tables are made and counted without the code
// under test. The flags -qAt leave bare values, which is why a count of two comes back as "2" and
// a newline. The password travels in PGPASSWORD, so psql has nothing to ask for. A non-zero exit
// marks the test failed with psql's output but still returns it.
std::string Psql(const svtest::PostgisServer& s, const std::string& sql) {
    const svtest::ProcessResult r =
        svtest::RunProcess({"psql", "-qAt", "-v", "ON_ERROR_STOP=1", "-h", s.host, "-p", s.port,
                            "-U", s.user, "-d", s.db, "-c", sql},
                           svtest::ProcessOptions().Env({"PGPASSWORD=" + s.password}));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return r.out;
}

// Through the dialog's generic page: one configuration per table with geometry and rows; the
// name shown for the source hides the password, and so does everything logged.
TEST(GenericConnectPostgis, YieldsOneConfigurationPerTableWithRows) {
    svtest::PostgisServer server;
    SVTEST_REQUIRE_POSTGIS(server);
    // In a child: the parent of the isolated bodies that follow must not hold the providers'
    // and coordinate-system library's state this run leaves behind (a forked body inherits it).
    fwtest::RunIsolated([&] {
        App();
        // cdg_empty has a geometry column but no rows, and cdg_plain has a row but no geometry, so
        // each lacks just one of the two conditions. Dropping first clears what a run that ended
        // early left behind.
        Psql(server, "DROP TABLE IF EXISTS cdg_rows, cdg_empty, cdg_plain;"
                     "CREATE TABLE cdg_rows (id serial PRIMARY KEY, geom geometry(Point, 4326));"
                     "INSERT INTO cdg_rows (geom) VALUES ('SRID=4326;POINT(1 2)'), "
                     "('SRID=4326;POINT(3 4)');"
                     "CREATE TABLE cdg_empty (id serial PRIMARY KEY, geom geometry(Point, 4326));"
                     "CREATE TABLE cdg_plain (id serial PRIMARY KEY, v integer);"
                     "INSERT INTO cdg_plain (v) VALUES (1);");
        // What the server itself counts as tables with geometry and rows among ours.
        EXPECT_EQ(Psql(server, "SELECT count(*) FROM cdg_rows"), "2\n");

        const std::string connection = "Service=" + server.host + ":" + server.port +
                                       ";DataStore=" + server.db + ";Username=" + server.user +
                                       ";Password=" + server.password;
        // Capturing starts before the dialog exists, so the log lines of its construction are
        // checked for the password too.
        svtest::LogCapture log;
        orv::ConnectDataSourceDlg dialog(nullptr, nullptr);
        auto* types = dialog.findChild<QComboBox*>("comboConnectionType");
        types->setCurrentIndex(types->findText("Generic"));
        auto* providers = dialog.findChild<QComboBox*>("comboProvider");
        ASSERT_NE(providers, nullptr);
        // The provider is found by its item data, not by the label shown; findData gives -1 when
        // there is no such entry.
        const int pg = providers->findData(QStringLiteral("OSGeo.PostgreSQL"));
        ASSERT_GE(pg, 0);
        providers->setCurrentIndex(pg);
        dialog.findChild<QLineEdit*>("leConnectionString")
            ->setText(QString::fromStdString(connection));
        Collect sink;
        dialog.connectDataSource(sink);
        std::vector<std::wstring> ours;
        for (const auto& config : sink.configs) {
            auto fdoConfig = std::dynamic_pointer_cast<orv::api::FdoDataImportConfig>(config);
            ASSERT_TRUE(fdoConfig);
            // The database may hold tables of its own, so only class names containing the test's
            // prefix are counted.
            if (fdoConfig->sourceFdoFeatureClassName.find(L"cdg_") != std::wstring::npos)
                ours.push_back(fdoConfig->sourceFdoFeatureClassName);
        }
        // A failed ASSERT leaves the lambda at once and skips the DROP at its end; the DROP IF
        // EXISTS at the start makes up for that on the next run.
        ASSERT_EQ(ours.size(), 1u);
        EXPECT_NE(ours[0].find(L"cdg_rows"), std::wstring::npos);
        const std::string name = dialog.getDataSourceName().toStdString();
        EXPECT_EQ(name.find(server.password), std::string::npos) << name;
        // The masked field must be present as well, since an empty name would also pass the check
        // above.
        EXPECT_NE(name.find("Password=*****"), std::string::npos) << name;
        for (const std::string& line : log.messages(log4cplus::TRACE_LOG_LEVEL))
            EXPECT_EQ(line.find(server.password), std::string::npos) << line;
        Psql(server, "DROP TABLE cdg_rows, cdg_empty, cdg_plain;");
    });
}

// The dialog's PostgreSQL page: a wrong password is refused with the server's own words, and
// the right one lists the server's databases.
TEST(PostgreSqlServerPage, AFailedLoginSaysWhatTheServerSaidAndTheRightOneLogsIn) {
    svtest::PostgisServer server;
    SVTEST_REQUIRE_POSTGIS(server);
    fwtest::RunIsolated([&] {
        App();
        svtest::ScopedPrompt prompt;
        orv::ConnectDataSourceDlg dialog(nullptr, nullptr);
        dialog.show();
        auto* types = dialog.findChild<QComboBox*>("comboConnectionType");
        types->setCurrentIndex(types->findText("PostgreSQL"));
        // The stacked widget shows the page of the type just chosen; the cast gives null if that
        // is not a server page.
        auto* page = qobject_cast<orv::ServerConnectionWidget*>(
            dialog.findChild<QStackedWidget*>("swConn")->currentWidget());
        ASSERT_NE(page, nullptr);
        page->findChild<QComboBox*>("serviceCombo")
            ->setEditText(QString::fromStdString(server.host + ":" + server.port));
        page->findChild<QComboBox*>("userNameComboBox")
            ->setEditText(QString::fromStdString(server.user));
        page->findChild<QLineEdit*>("passwordLineEdit")->setText("Wr0ngPassword");
        // Queued before the click, because click() returns only after the login has run, message
        // box included.
        prompt->answerMessage(orv::UiPrompt::Ok);
        page->findChild<QPushButton*>("loginButton")->click();
        auto requests = prompt->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title, L"Login Failed");
        // rfind with position 0 matches only at the very start, so a result of 0 means the text
        // begins with this sentence.
        EXPECT_EQ(requests[0].text.rfind(L"Failed to login into the server.\n\n", 0), 0u)
            << orv::W2A_SLOW(requests[0].text);
        // PostgreSQL's own message for a password it refuses.
        EXPECT_NE(requests[0].text.find(L"password authentication failed"), std::wstring::npos)
            << orv::W2A_SLOW(requests[0].text);
        // The message must not repeat the password that was typed.
        EXPECT_EQ(requests[0].text.find(L"Wr0ngPassword"), std::wstring::npos);
        EXPECT_FALSE(page->isLoggedIn());

        page->findChild<QLineEdit*>("passwordLineEdit")
            ->setText(QString::fromStdString(server.password));
        page->findChild<QPushButton*>("loginButton")->click();
        EXPECT_TRUE(page->isLoggedIn());
        // The list of databases is read only after the login has succeeded; the server's own
        // database must be among its entries.
        QStringList stores;
        auto* combo = page->findChild<QComboBox*>("dataStoreCombo");
        for (int i = 0; i < combo->count(); ++i)
            stores << combo->itemText(i);
        EXPECT_TRUE(stores.contains(QString::fromStdString(server.db)))
            << stores.join(",").toStdString();
        // Still the one request of the failed attempt: the successful login asked nothing.
        EXPECT_EQ(prompt->requests().size(), 1u);
        dialog.hide();
    });
}

} // namespace generic_postgis_test
