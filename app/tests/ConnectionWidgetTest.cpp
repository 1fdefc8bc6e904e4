#include <memory>
#include <string>
#include <vector>

#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "DataSources/ConnectionWidget.h"
#include "Fdo/FdoConnectionString.h"

namespace connection_widget_test {

using apptest::App;
using orv::ConnectionWidget;

// The least page there is: the base with its recent list.
class Page : public ConnectionWidget {
public:
    explicit Page(const QString& name) : ConnectionWidget(name, nullptr, nullptr) {}
    void connectDataSource(ConfigSink&) override {}
    QString getDataSourceName() const override { return QString(); }
};

// The page's saved recent services and user names, read back from the INI file as written.
struct Saved {
    QStringList services;
    std::vector<QStringList> users;
};

Saved ReadSaved(const QString& page) {
    App().UserSettings()->sync();
    QSettings ini(App().UserSettings()->fileName(), QSettings::IniFormat);
    Saved saved;
    ini.beginGroup("DataImportMru/" + page);
    const int count = ini.beginReadArray("ServiceNames");
    for (int i = 0; i < count; ++i) {
        ini.setArrayIndex(i);
        saved.services << ini.value("ServiceName").toString();
        QStringList users;
        const int n = ini.beginReadArray("UserNames");
        for (int u = 0; u < n; ++u) {
            ini.setArrayIndex(u);
            users << ini.value("UserName").toString();
        }
        ini.endArray();
        saved.users.push_back(users);
    }
    ini.endArray();
    return saved;
}

TEST(ConnectionWidgetRecent, SavesTheFiveLatestServicesAndReloadsThem) {
    App();
    {
        Page page("MruFivePage");
        for (const char* service : {"s1", "s2", "s3", "s4", "s5", "s6"})
            page.recentServices().add(service, "u");
        // Not cut while the page lives.
        EXPECT_EQ(page.recentServices().services.size(), 6);
    }
    const Saved saved = ReadSaved("MruFivePage");
    EXPECT_EQ(saved.services, (QStringList{"s6", "s5", "s4", "s3", "s2"}));
    Page again("MruFivePage");
    ASSERT_EQ(again.recentServices().services.size(), 5);
    EXPECT_EQ(again.recentServices().services[0]->serviceName, "s6");
    EXPECT_EQ(again.recentServices().getUserNames("s2"), (QList<QString>{"u"}));
}

TEST(ConnectionWidgetRecent, ReuseMovesToTheFrontWithoutDuplicates) {
    App();
    {
        Page page("MruReusePage");
        auto& mru = page.recentServices();
        mru.add("alpha", "ann");
        mru.add("beta", "bob");
        mru.add("alpha", "carl");
        mru.add("alpha", "ann");
        mru.add("Alpha", "ANN"); // letter case makes another entry
        mru.add("gamma", "");    // an empty user records the service only
        EXPECT_EQ(mru.indexOf("alpha"), 2);
        EXPECT_EQ(mru.indexOf("missing"), -1);
        EXPECT_TRUE(mru.getUserNames("missing").isEmpty());
    }
    const Saved saved = ReadSaved("MruReusePage");
    EXPECT_EQ(saved.services, (QStringList{"gamma", "Alpha", "alpha", "beta"}));
    ASSERT_EQ(saved.users.size(), 4u);
    EXPECT_TRUE(saved.users[0].isEmpty());
    EXPECT_EQ(saved.users[1], (QStringList{"ANN"}));
    EXPECT_EQ(saved.users[2], (QStringList{"ann", "carl"}));
    EXPECT_EQ(saved.users[3], (QStringList{"bob"}));
}

TEST(ConnectionWidgetRecent, PagesOfOtherNamesKeepTheirOwnLists) {
    App();
    {
        Page a("MruPageA");
        Page b("MruPageB");
        a.recentServices().add("shared", "x");
        b.recentServices().add("other", "y");
    }
    EXPECT_EQ(ReadSaved("MruPageA").services, (QStringList{"shared"}));
    EXPECT_EQ(ReadSaved("MruPageB").services, (QStringList{"other"}));
}

TEST(ConnectionWidgetPasswords, RememberedPerPageServiceAndUserInMemoryOnly) {
    App();
    const QString secret = "s3cr;et=Pw";
    ConnectionWidget::storePassword("PwPageA", "srv", "admin", secret);
    EXPECT_EQ(ConnectionWidget::lookupPassword("PwPageA", "srv", "admin"), secret);
    // Another page, another letter case, an empty user: nothing.
    EXPECT_TRUE(ConnectionWidget::lookupPassword("PwPageB", "srv", "admin").isNull());
    EXPECT_TRUE(ConnectionWidget::lookupPassword("PwPageA", "srv", "Admin").isNull());
    EXPECT_TRUE(ConnectionWidget::lookupPassword("PwPageA", "srv", "").isNull());

    // Texts that run together the same way are different keys.
    ConnectionWidget::storePassword("PwPageA", "srv1", "xadmin", "first");
    EXPECT_TRUE(ConnectionWidget::lookupPassword("PwPageA", "srv1x", "admin").isNull());
    ConnectionWidget::storePassword("PwPageA", "srv1x", "admin", "second");
    EXPECT_EQ(ConnectionWidget::lookupPassword("PwPageA", "srv1", "xadmin"), "first");

    // An empty password stores nothing and leaves the older one.
    ConnectionWidget::storePassword("PwPageA", "srv", "admin", "");
    EXPECT_EQ(ConnectionWidget::lookupPassword("PwPageA", "srv", "admin"), secret);
    ConnectionWidget::storePassword("PwPageA", "empty", "admin", "");
    EXPECT_TRUE(ConnectionWidget::lookupPassword("PwPageA", "empty", "admin").isNull());

    ConnectionWidget::removePassword("PwPageA", "srv", "admin");
    EXPECT_TRUE(ConnectionWidget::lookupPassword("PwPageA", "srv", "admin").isNull());

    {
        Page page("PwPageA");
        page.recentServices().add("srv", "admin");
    }
    App().UserSettings()->sync();
    QFile ini(App().UserSettings()->fileName());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    for (const char* password : {"s3cr", "first", "second"})
        EXPECT_FALSE(text.contains(password)) << password;
}

// The writer of the connection-string grammar: literal results, and Parse gives the pairs back.
TEST(ConnectionStringWriter, QuotesWhatTheGrammarNeedsAndRefusesDoubleQuotes) {
    struct Case {
        FdoConnectionString::Pairs pairs;
        const wchar_t* separator;
        const wchar_t* expected; // null: refused
        size_t refused;
    };
    const Case cases[] = {
        {{{L"Username", L"u"}, {L"Password", L"p"}}, L"; ", L"Username=u; Password=p", 0},
        {{{L"Password", L"a;b=c,d"}}, L";", L"Password=\"a;b=c,d\"", 0},
        {{{L"Service", L"x; DataStore=other"}}, L"; ", L"Service=\"x; DataStore=other\"", 0},
        {{{L"Password", L" edge "}}, L";", L"Password=\" edge \"", 0},
        {{{L"Password", L""}, {L"Service", L"s"}}, L";", L"Password=;Service=s", 0},
        {{{L"Username", L"u"}, {L"Password", L"a\"b"}}, L";", nullptr, 1},
    };
    for (const Case& c : cases) {
        std::wstring out = L"untouched";
        size_t refused = 99;
        const bool ok = FdoConnectionString::Write(c.pairs, c.separator, out, &refused);
        if (!c.expected) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(out, L"untouched");
            EXPECT_EQ(refused, c.refused);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(out, c.expected);
        const FdoConnectionString::Pairs back = FdoConnectionString::Parse(out.c_str());
        EXPECT_EQ(back, c.pairs);
    }
}

} // namespace connection_widget_test
