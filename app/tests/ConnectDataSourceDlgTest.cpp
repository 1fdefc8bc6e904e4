#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "DataSources/ConnectDataSourceDlg.h"
#include "DataSources/GenericConnectionWidget.h"
#include "DataSources/ServerConnectionWidget.h"
#include "DataSources/WSConnectionWidget.h"
#include "svcoreapi/Import/FdoServerDataProvider.h"
#include "svcoreapi/Import/GenericFdoDataProvider.h"
#include "svtest/LogCapture.h"
#include "svtest/ScriptedPrompt.h"

namespace connect_dialog_test {

using apptest::App;
using orv::ConnectionWidget;

class Collect : public ConnectionWidget::ConfigSink {
public:
    bool Enumerate(const std::shared_ptr<orv::api::DataImportConfig>& config) override {
        configs.push_back(config);
        return true;
    }
    std::vector<std::shared_ptr<orv::api::DataImportConfig>> configs;
};

template <class T> T* Child(QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Leaves a recent URL for the web feature service page.
void RememberWfsUrl(const QString& url) {
    class Page : public ConnectionWidget {
    public:
        Page() : ConnectionWidget("WfsConnectionWidget", nullptr, nullptr) {}
        void connectDataSource(ConfigSink&) override {}
        QString getDataSourceName() const override { return QString(); }
    } page;
    page.recentServices().add(url, "wfsuser");
}

// The type chosen last lasts for the process: this case must be the process's first dialog.
// The types that can connect here come first (the program builds providers for PostgreSQL,
// MySQL and web feature services); Oracle and SQL Server have none and are listed switched off
// with the reason.
TEST(ConnectDataSourceDlg, ListsWhatCanConnectFirstThenOpensOnTheTypeChosenLast) {
    App();
    {
        orv::ConnectDataSourceDlg dialog(nullptr, nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Connect to Data Source");
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
        auto* combo = Child<QComboBox>(dialog, "comboConnectionType");
        auto* types = qobject_cast<QStandardItemModel*>(combo->model());
        ASSERT_NE(types, nullptr);
        QStringList texts;
        std::vector<bool> enabled;
        QStringList reasons;
        for (int i = 0; i < combo->count(); ++i) {
            texts << combo->itemText(i);
            EXPECT_FALSE(combo->itemData(i).isValid());
            enabled.push_back(types->item(i)->isEnabled());
            reasons << types->item(i)->toolTip();
        }
        EXPECT_EQ(texts, (QStringList{"PostgreSQL", "MySQL", "WFS", "Generic", "Oracle",
                                      "SQLServerSpatial"}));
        EXPECT_EQ(enabled, std::vector<bool>({true, true, true, true, false, false}));
        EXPECT_EQ(reasons, (QStringList{"", "", "", "",
                                        "This installation has no provider for Oracle databases.",
                                        "This installation has no provider for SQLServerSpatial "
                                        "databases."}));
        EXPECT_EQ(combo->currentIndex(), 0);
        auto* stack = Child<QStackedWidget>(dialog, "swConn");
        EXPECT_EQ(stack->currentWidget()->objectName(), "ServerConnectionWidget");
        EXPECT_EQ(stack->count(), 7);
        EXPECT_FALSE(Child<QPushButton>(dialog, "pbOk")->isEnabled());
        combo->setCurrentIndex(2);
        EXPECT_EQ(stack->currentWidget()->objectName(), "WSConnectionWidget");
        dialog.reject();
    }
    orv::ConnectDataSourceDlg next(nullptr, nullptr);
    EXPECT_EQ(Child<QComboBox>(next, "comboConnectionType")->currentIndex(), 2);
    EXPECT_EQ(Child<QStackedWidget>(next, "swConn")->currentWidget()->objectName(),
              "WSConnectionWidget");
}

TEST(ConnectDataSourceDlg, RecentUrlEnablesOkAndSwitchingToALoggedOutServerKeepsIt) {
    App();
    RememberWfsUrl("http://127.0.0.1:9/wfs");
    orv::ConnectDataSourceDlg dialog(nullptr, nullptr);
    auto* combo = Child<QComboBox>(dialog, "comboConnectionType");
    combo->setCurrentIndex(combo->findText("WFS"));
    dialog.show();
    auto* ok = Child<QPushButton>(dialog, "pbOk");
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(dialog.getDataSourceName(), "http://127.0.0.1:9/wfs");
    auto* wfs = Child<QWidget>(dialog, "WSConnectionWidget");
    EXPECT_EQ(Child<QComboBox>(*wfs, "userNameComboBox")->currentText(), "wfsuser");

    // Clearing the URL announces not ready.
    Child<QComboBox>(*wfs, "serverCombo")->setEditText("");
    EXPECT_FALSE(ok->isEnabled());
    Child<QComboBox>(*wfs, "serverCombo")->setEditText("http://127.0.0.1:9/wfs");
    EXPECT_TRUE(ok->isEnabled());

    // A logged-out server page does not announce itself when shown: OK stays, nothing comes.
    combo->setCurrentIndex(combo->findText("MySQL"));
    EXPECT_TRUE(ok->isEnabled());
    Collect sink;
    dialog.connectDataSource(sink);
    EXPECT_TRUE(sink.configs.empty());
    EXPECT_TRUE(dialog.getDataSourceName().isEmpty());
    dialog.hide();
}

TEST(ConnectDataSourceDlg, CancelConnectsNothingAndTheListsAreStillWritten) {
    App();
    {
        orv::ConnectDataSourceDlg dialog(nullptr, nullptr);
        auto* combo = Child<QComboBox>(dialog, "comboConnectionType");
        combo->setCurrentIndex(combo->findText("WFS"));
        auto* wfs = Child<QWidget>(dialog, "WSConnectionWidget");
        Child<QComboBox>(*wfs, "serverCombo")->setEditText("http://127.0.0.1:9/cancelled");
        Child<QComboBox>(*wfs, "userNameComboBox")->setEditText("carol");
        Child<QLineEdit>(*wfs, "passwordLineEdit")->setText("Kept0ut");
        Child<QCheckBox>(*wfs, "rememberCheckBox")->setChecked(true);
        // Connecting records the URL and user; the checked box remembers the password for
        // the run, in memory.
        Collect sink;
        static_cast<ConnectionWidget*>(wfs)->connectDataSource(sink);
        EXPECT_TRUE(sink.configs.empty());
        Child<QPushButton>(dialog, "pbCancel")->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_EQ(ConnectionWidget::lookupPassword("WfsConnectionWidget",
                                               "http://127.0.0.1:9/cancelled", "carol"),
              "Kept0ut");
    App().UserSettings()->sync();
    QSettings ini(App().UserSettings()->fileName(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("DataImportMru/WfsConnectionWidget/ServiceNames/1/ServiceName").toString(),
              "http://127.0.0.1:9/cancelled");
    QFile file(App().UserSettings()->fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("Kept0ut"));
}

TEST(ServerConnectionWidget, FailedLoginStaysLoggedOutAndKeepsThePasswordOutOfTheLog) {
    App();
    svtest::LogCapture log;
    static QStringList debugLines;
    debugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { debugLines << text; });
    svtest::ScopedPrompt prompt;
    prompt->answerMessage(orv::UiPrompt::Ok);
    static const wchar_t kOracle[] = L"Velmora.Oracle";
    orv::ServerConnectionWidget page("OracleTestPage", nullptr,
                                     std::make_shared<orv::api::FdoServerDataProvider>(kOracle),
                                     nullptr);
    page.show();
    auto* login = Child<QPushButton>(page, "loginButton");
    EXPECT_FALSE(login->isEnabled());
    Child<QComboBox>(page, "serviceCombo")->setEditText("  orahost  ");
    EXPECT_FALSE(login->isEnabled()); // no user yet
    Child<QComboBox>(page, "userNameComboBox")->setEditText(" scott ");
    EXPECT_TRUE(login->isEnabled());
    Child<QLineEdit>(page, "passwordLineEdit")->setText(" T1ger;x ");
    EXPECT_EQ(page.getLoginConnectionString(),
              "Username=scott; Password=\" T1ger;x \"; Service=orahost;");
    login->click();
    const auto requests = prompt->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, L"Login Failed");
    // The reason follows: here the provider library that is not there.
    const std::wstring lead = L"Failed to login into the server.\n\n";
    ASSERT_GT(requests[0].text.size(), lead.size());
    EXPECT_EQ(requests[0].text.substr(0, lead.size()), lead);
    EXPECT_NE(requests[0].text.find(L"Velmora.Oracle"), std::wstring::npos) << requests[0].text;
    EXPECT_EQ(requests[0].text.find(L"T1ger"), std::wstring::npos);
    EXPECT_EQ(requests[0].icon, orv::UiPrompt::Icon::Critical);
    EXPECT_FALSE(page.isLoggedIn());
    EXPECT_FALSE(page.isReadyForConnect());
    EXPECT_TRUE(Child<QLineEdit>(page, "passwordLineEdit")->isEnabled());
    qInstallMessageHandler(previous);
    for (const std::string& line : log.messages(log4cplus::TRACE_LOG_LEVEL))
        EXPECT_EQ(line.find("T1ger"), std::string::npos) << line;
    for (const QString& line : debugLines)
        EXPECT_FALSE(line.contains("T1ger")) << line.toStdString();
    page.hide();
}

TEST(ServerConnectionWidget, ValuesCannotAddKeysAndDoubleQuotesAreRefusedByField) {
    App();
    svtest::LogCapture log;
    static const wchar_t kMySql[] = L"OSGeo.MySQL";
    orv::ServerConnectionWidget page("MySqlTestPage", nullptr,
                                     std::make_shared<orv::api::FdoServerDataProvider>(kMySql),
                                     nullptr);
    Child<QComboBox>(page, "serviceCombo")->setEditText("x; DataStore=other");
    Child<QComboBox>(page, "userNameComboBox")->setEditText("u");
    Child<QLineEdit>(page, "passwordLineEdit")->setText("p");
    EXPECT_EQ(page.getLoginConnectionString(),
              "Username=u; Password=p; Service=\"x; DataStore=other\";");
    Child<QLineEdit>(page, "passwordLineEdit")->setText("se\"cret");
    EXPECT_TRUE(page.getLoginConnectionString().isNull());
    const auto errors = log.messages(log4cplus::ERROR_LOG_LEVEL);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("Password"), std::string::npos) << errors.back();
    EXPECT_EQ(errors.back().find("se\"cret"), std::string::npos) << errors.back();
}

TEST(WSConnectionWidget, BuildsItsStringAndMovesUserInformationOutOfTheUrl) {
    App();
    static const wchar_t kWfs[] = L"OSGeo.WFS";
    auto provider = std::make_shared<orv::api::FdoServerDataProvider>(kWfs);
    orv::WSConnectionWidget page("WfsTestPage", nullptr, provider, nullptr);
    auto* server = Child<QComboBox>(page, "serverCombo");
    auto* user = Child<QComboBox>(page, "userNameComboBox");
    auto* password = Child<QLineEdit>(page, "passwordLineEdit");
    server->setEditText(" http://127.0.0.1:9/wfs ");
    EXPECT_EQ(page.getConnectionString(), "FeatureServer=http://127.0.0.1:9/wfs;");
    password->setText("pw");
    EXPECT_EQ(page.getConnectionString(), "FeatureServer=http://127.0.0.1:9/wfs;"); // no user
    user->setEditText("ann");
    password->setText("pw");
    EXPECT_EQ(page.getConnectionString(),
              "FeatureServer=http://127.0.0.1:9/wfs;Username=ann;Password=pw;");

    user->setEditText("");
    password->setText("");
    server->setEditText("http://bob:hidden@127.0.0.1:9/wfs");
    EXPECT_EQ(page.getDataSourceName(), "http://127.0.0.1:9/wfs");
    Collect sink;
    page.connectDataSource(sink); // nothing listens on port 9: no configuration
    EXPECT_TRUE(sink.configs.empty());
    EXPECT_EQ(user->currentText(), "bob");
    EXPECT_EQ(password->text(), "hidden");
    EXPECT_EQ(server->currentText(), "http://127.0.0.1:9/wfs");
    EXPECT_EQ(page.recentServices().services.front()->serviceName, "http://127.0.0.1:9/wfs");
    EXPECT_EQ(page.recentServices().getUserNames("http://127.0.0.1:9/wfs"),
              (QList<QString>{"bob"}));
}

TEST(GenericConnectionWidget, OffersTheProvidersAndCompletesBarePaths) {
    App();
    auto provider = std::make_shared<orv::api::GenericFdoDataProvider>();
    QStringList names;
    {
        orv::GenericConnectionWidget page(nullptr, provider, nullptr);
        auto* combo = Child<QComboBox>(page, "comboProvider");
        for (int i = 0; i < combo->count(); ++i)
            names << combo->itemData(i).toString();
        EXPECT_FALSE(names.contains("OSGeo.WMS"));
        EXPECT_FALSE(names.contains("OSGeo.ODBC"));
        ASSERT_TRUE(names.contains("OSGeo.SHP")) << names.join(",").toStdString();
        EXPECT_FALSE(page.isReadyForConnect());
        combo->setCurrentIndex(names.indexOf("OSGeo.SHP"));
        auto* text = Child<QLineEdit>(page, "leConnectionString");
        text->setText(" /data/roads.shp ");
        EXPECT_TRUE(page.isReadyForConnect());
        EXPECT_EQ(page.getFullConnectionString(), "DefaultFileLocation=\"/data/roads.shp\";");
        text->setText("FILE=/data/a.sqlite");
        EXPECT_EQ(page.getFullConnectionString(), "FILE=/data/a.sqlite");
        ASSERT_TRUE(names.contains("OSGeo.PostgreSQL"));
        combo->setCurrentIndex(names.indexOf("OSGeo.PostgreSQL"));
        text->setText("Service=h:1;DataStore=d;Username=u;Password=pw");
        EXPECT_EQ(page.getFullConnectionString(), "Service=h:1;DataStore=d;Username=u;Password=pw");
        EXPECT_EQ(page.getDataSourceName(), "Service=h:1;DataStore=d;Username=u;Password=*****");
    }
    // The provider chosen last is preselected in the next page of the run.
    orv::GenericConnectionWidget next(nullptr, provider, nullptr);
    EXPECT_EQ(Child<QComboBox>(next, "comboProvider")->currentData().toString(),
              "OSGeo.PostgreSQL");
}

} // namespace connect_dialog_test
