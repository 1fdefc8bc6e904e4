#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "DataSources/WSConnectionWidget.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svcoreapi/Import/FdoServerDataProvider.h"
#include "svtest/TempDir.h"

namespace wfs_connect_test {

using apptest::App;

class Collect : public orv::ConnectionWidget::ConfigSink {
public:
    bool Enumerate(const std::shared_ptr<orv::api::DataImportConfig>& config) override {
        configs.push_back(config);
        return true;
    }
    std::vector<std::shared_ptr<orv::api::DataImportConfig>> configs;
};

// The canned service of app/tests/data, on a free loopback port, for one test.
class CannedWfs {
public:
    CannedWfs(const QString& user, const QString& password, const QString& log) {
        m_process.start("python3",
                        {QStringLiteral(SV_TEST_DATA_DIR "/wfs_server.py"), user, password, log});
        if (m_process.waitForStarted(5000) && m_process.waitForReadyRead(5000))
            port = m_process.readLine().trimmed().toInt();
    }
    ~CannedWfs() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port = 0;

private:
    QProcess m_process;
};

TEST(WfsConnect, BasicAuthenticationGivesBothTypesAndNoCredentialsInUrlsOrSettings) {
    App();
    svtest::TempDir dir;
    const QString log = QString::fromStdString(dir.path() + "/requests.jsonl");
    CannedWfs wfs("wfsuser", "Wfs;Pw=1", log);
    ASSERT_GT(wfs.port, 0);
    const QString url = QString("http://127.0.0.1:%1/wfs").arg(wfs.port);

    static const wchar_t kWfs[] = L"OSGeo.WFS";
    auto provider = std::make_shared<orv::api::FdoServerDataProvider>(kWfs);
    Collect sink;
    {
        orv::WSConnectionWidget page("WfsAuthTestPage", nullptr, provider, nullptr);
        // The credentials typed into the URL move into the fields.
        page.findChild<QComboBox*>("serverCombo")
            ->setEditText(QString("http://wfsuser:Wfs;Pw=1@127.0.0.1:%1/wfs").arg(wfs.port));
        page.connectDataSource(sink);
        EXPECT_EQ(page.getDataSourceName(), url);
        EXPECT_EQ(page.findChild<QComboBox*>("userNameComboBox")->currentText(), "wfsuser");
    }
    std::vector<std::wstring> classes;
    for (const auto& config : sink.configs) {
        auto fdoConfig = std::dynamic_pointer_cast<orv::api::FdoDataImportConfig>(config);
        ASSERT_TRUE(fdoConfig);
        classes.push_back(fdoConfig->sourceFdoFeatureClassName);
    }
    ASSERT_EQ(classes.size(), 2u); // the empty type is kept for a web feature service
    EXPECT_NE(classes[0].find(L"roads"), std::wstring::npos);
    EXPECT_NE(classes[1].find(L"empty"), std::wstring::npos);

    QFile requests(log);
    ASSERT_TRUE(requests.open(QIODevice::ReadOnly));
    int authorised = 0;
    while (!requests.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(requests.readLine()).object();
        const QString path = line["path"].toString();
        EXPECT_FALSE(path.contains("Wfs") || path.contains("wfsuser")) << path.toStdString();
        const QString auth = line["headers"].toObject()["Authorization"].toString();
        if (auth == "Basic " + QByteArray("wfsuser:Wfs;Pw=1").toBase64())
            ++authorised;
    }
    EXPECT_GT(authorised, 0);

    App().UserSettings()->sync();
    QSettings ini(App().UserSettings()->fileName(), QSettings::IniFormat);
    ini.beginGroup("DataImportMru/WfsAuthTestPage");
    EXPECT_EQ(ini.value("ServiceNames/1/ServiceName").toString(), url);
    EXPECT_EQ(ini.value("ServiceNames/1/UserNames/1/UserName").toString(), "wfsuser");
    QFile file(App().UserSettings()->fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("Wfs;Pw=1"));
}

} // namespace wfs_connect_test
