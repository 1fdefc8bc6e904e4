/*
 * Drives a ChartsWidget whose page talks to a network manager that notes each address and refuses
 * it, so the tests read the chart address from the request itself. The Charts fixture stores the
 * identity and service address first, then builds the widget and puts the manager into its page.
 * Its refreshed() empties the record, triggers a load and runs the event loop until a request
 * turns up. One test changes the form and compares the query; the other hands links to the click
 * handler and looks for a message, no reaction or a load.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svframework/Widgets/ChartsWidget.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/Threads.h"

namespace charts_widget_test {

// Records what the page asks for and answers every request with an error, so that nothing
// leaves the process.
class RecordingNetwork : public QNetworkAccessManager {
public:
    // In the order of the requests; front() is the first one since the last clear.
    std::vector<QUrl> requested;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* data) override {
        // The real address is noted before it is swapped. The caller needs a reply object, and the
        // base class makes a failing one for a scheme it does not know.
        requested.push_back(request.url());
        return QNetworkAccessManager::createRequest(op, QNetworkRequest(QUrl("x-refused:")), data);
    }
};

// The service's port is one the web view does not refuse (it blocks the well-known ones).
struct Charts {
    Charts() {
        fwtest::Env().writeIdentity(fwtest::kIdentity);
        // The user settings are written to only after loading, and the address is in place before
        // the widget is made.
        EXPECT_TRUE(fwtest::App().LoadSettings());
        fwtest::App().UserSettings()->setValue(orv::ChartsWidget::kServiceAddressKey,
                                               "http://127.0.0.1:8087");
        widget = std::make_unique<orv::ChartsWidget>();
        view = widget->findChild<QWebView*>(QStringLiteral("ChartsWebView"));
        EXPECT_NE(view, nullptr);
        // EXPECT does not leave the constructor, so a missing view is guarded here and each test
        // asserts on it.
        if (view)
            view->page()->setNetworkAccessManager(&network);
    }
    ~Charts() {
        // The widget goes while the manager its page uses still exists, and the events left in the
        // queue are delivered before the manager is destroyed with the other members.
        widget.reset();
        QCoreApplication::processEvents();
    }

    // The address the next refresh loads.
    QUrl refreshed() {
        // Without this, front() would return the address of an earlier load.
        network.requested.clear();
        widget->refresh();
        EXPECT_TRUE(svtest::Eventually([this] {
            QCoreApplication::processEvents();
            return !network.requested.empty();
        }));
        // If no request came in time, an empty address makes the comparison fail instead of
        // reading from an empty vector.
        return network.requested.empty() ? QUrl() : network.requested.front();
    }

    RecordingNetwork network;
    std::unique_ptr<orv::ChartsWidget> widget;
    QWebView* view = nullptr;
};

TEST(ChartsWidgetTest, DefaultsAndFormMakeTheAddress) {
    fwtest::RunIsolated([] {
        Charts charts;
        ASSERT_TRUE(charts.view);
        orv::ChartsWidget& w = *charts.widget;
        EXPECT_EQ(w.windowTitle(), "Charts");
        EXPECT_EQ(w.size(), QSize(520, 437));
        EXPECT_FALSE(charts.view->acceptDrops());
        EXPECT_FALSE(
            charts.view->settings()->testAttribute(QWebSettings::AcceleratedCompositingEnabled));
        // Clicks on external links are handed to the program instead of being loaded by the page.
        EXPECT_EQ(charts.view->page()->linkDelegationPolicy(), QWebPage::DelegateExternalLinks);
        // What the service answers is shown, never run, and reaches no file.
        for (auto attribute : {QWebSettings::JavascriptEnabled, QWebSettings::PluginsEnabled,
                               QWebSettings::LocalContentCanAccessFileUrls,
                               QWebSettings::LocalContentCanAccessRemoteUrls})
            EXPECT_FALSE(charts.view->settings()->testAttribute(attribute)) << attribute;
        EXPECT_EQ(w.chartType(), "t");
        EXPECT_EQ(w.chartWidth(), 1000);
        EXPECT_EQ(w.chartHeight(), 1000);

        // The defaults: a map chart, capped at 440 x 220, on the service of the user setting.
        EXPECT_EQ(charts.refreshed().toString(QUrl::FullyDecoded),
                  "http://127.0.0.1:8087/chart?cht=t&chd=t:0,100,50,32,60,40,43,12,14,54,98,17,70,"
                  "76,18,29&chs=440x220&chtm=africa&chld=DZEGMGAOBWNGCFKECGCVSNDJTZGHMZZM&"
                  "chco=FFFFFF,FF0000,FFFF00,00FF00&chf=bg,s,EAF7FE");

        // With a type other than the map, the 440 x 220 cap no longer applies.
        w.setChartType("p3");
        w.setChartData("t:1,2");
        w.setChartExtra("");
        w.setChartWidth(0);
        w.setChartHeight(-5); // written as 0
        EXPECT_EQ(w.chartHeight(), 0);
        charts.view->resize(700, 500);
        QUrl url = charts.refreshed();
        // Width and height are both 0, and each 0 is replaced by the view's own measure.
        EXPECT_EQ(QUrlQuery(url).queryItemValue("chs"), "700x500");
        // No extra parameters: nothing after the size, no trailing "&".
        EXPECT_TRUE(url.toString().endsWith("&chs=700x500")) << url.toString().toStdString();

        w.setChartWidth(5000);
        // 5000 is capped at 1000 for this type; the height is still 0, so the view's 500 is used.
        EXPECT_EQ(QUrlQuery(charts.refreshed()).queryItemValue("chs"), "1000x500");
        // A capital T counts as the map type too, so 5000 x 5000 comes out as 440 x 220.
        w.setChartType("T");
        w.setChartHeight(5000);
        EXPECT_EQ(QUrlQuery(charts.refreshed()).queryItemValue("chs"), "440x220");
        w.setChartHeight(100);
        // The cap works on each side separately: the width is cut to 440, while 100 is below 220
        // and stays.
        EXPECT_EQ(QUrlQuery(charts.refreshed()).queryItemValue("chs"), "440x100");

        w.setChartExtra("  a=1\nb=2  \n");
        // Blanks and line breaks at the ends are trimmed, and the inner line break becomes "&".
        EXPECT_EQ(w.chartExtra(), "a=1&b=2");
        url = charts.refreshed();
        EXPECT_TRUE(url.toString().endsWith("&chs=440x100&a=1&b=2"))
            << url.toString().toStdString();

        // A field that holds no number reads as 0, so the view's size is taken.
        w.setChartType("p3");
        w.setChartHeight(1);
        // Written straight into the field, because setChartWidth takes only numbers.
        w.findChild<QLineEdit*>("lineEditChartWidth")->setText("wide");
        EXPECT_EQ(w.chartWidth(), 0);
        EXPECT_EQ(QUrlQuery(charts.refreshed()).queryItemValue("chs"), "700x1");
    });
}

TEST(ChartsWidgetTest, ClickedLinksLoadOrAskAsTheirSchemeSays) {
    fwtest::RunIsolated([] {
        Charts charts;
        ASSERT_TRUE(charts.view);
        charts.refreshed();
        svtest::ScopedPrompt prompt;
        // Queued before the click, since the message is asked for while the handler runs.
        prompt->answerMessage(orv::UiPrompt::Close);
        charts.network.requested.clear();
        // QUrl turns schemes into lower case, so the handler is given "orv-xyz".
        charts.widget->linkClickedCharts(QUrl("orv-XYZ:show"));
        ASSERT_EQ(prompt->requests().size(), 1u);
        const auto request = prompt->requests()[0];
        EXPECT_EQ(request.title, L"Charts");
        EXPECT_EQ(request.text, L"Testing linked clicked in charts");
        EXPECT_EQ(request.buttons, static_cast<std::uint32_t>(orv::UiPrompt::Close));
        EXPECT_EQ(request.icon, orv::UiPrompt::Icon::Information);
        // Another program scheme does nothing at all.
        charts.widget->linkClickedCharts(QUrl("orv-other:x"));
        EXPECT_EQ(prompt->requests().size(), 1u);

        // Any other address replaces the chart.
        charts.widget->linkClickedCharts(QUrl("http://127.0.0.1:8087/other"));
        // A reference, so the count below sees requests that arrive while the events are
        // processed.
        const auto& requested = charts.network.requested;
        EXPECT_TRUE(svtest::Eventually([&] {
            QCoreApplication::processEvents();
            return std::count(requested.begin(), requested.end(),
                              QUrl("http://127.0.0.1:8087/other")) == 1;
        }));
        // Neither program link was passed on to the network.
        for (const QUrl& url : requested)
            EXPECT_FALSE(url.scheme().startsWith("orv")) << url.toString().toStdString();
    });
}

} // namespace charts_widget_test
