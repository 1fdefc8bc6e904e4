/*
 * Tests how a balloon chooses between a plain label and a web page, what such a page may do, and
 * how the balloon fades, handles certificate errors and treats script links. Test subclasses open
 * up protected members, so handlers can be called directly with made-up requests and replies.
 * Tests that load model files first put a document with a temporary data folder into the
 * application, because file addresses are looked up there. Loads and fades advance only through
 * the event loop, so their results are awaited with settle, while immediate effects are checked
 * straight after the call.
 */
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QSslError>
#include <QToolButton>
#include <QWebFrame>
#include <QWebSettings>
#include <QWebView>

#include <gtest/gtest.h>

#include "DocumentApp.h"
#include "FrameworkTestApp.h"
#include "UrlRecorder.h"
#include "Widgets/WebPage.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/Widgets/BalloonInfo.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"
#include "svtest/Threads.h"

namespace balloon_info_test {

using fwtest::CityDocument;
using fwtest::DocumentApp;

// Makes protected members callable and finds the inner widgets by object name, so renaming one of
// them in the balloon makes its lookup return null here.
class Balloon : public orv::BalloonInfo {
public:
    using BalloonInfo::animatedClose;
    using BalloonInfo::BalloonInfo;
    using BalloonInfo::handleSslErrors;

    QWebView* web() const { return findChild<QWebView*>("wvInfo"); }
    QLabel* label() const { return findChild<QLabel*>("lblInfo"); }
    QLabel* progress() const { return findChild<QLabel*>("progress"); }
    // isVisibleTo asks whether the widget would be visible if the balloon were, so the tests can
    // check a balloon that was never shown. A widget that was not found counts as not shown.
    bool shows(const QWidget* w) const { return w && w->isVisibleTo(this); }
};

// Exposes the page's navigation decisions.
class Page : public orv::WebPage {
public:
    using WebPage::acceptNavigationRequest;
    using WebPage::createWindow;
};

// A reply that records what is done to it.
class Reply : public QNetworkReply {
public:
    // The address is set here because setUrl is protected in QNetworkReply. No request is sent:
    // the object only has to look like an open reply to the handler.
    Reply() {
        setUrl(QUrl("https://127.0.0.1:9/page"));
        open(QIODevice::ReadOnly);
    }
    bool aborted = false;
    bool ignored = false;
    void abort() override { aborted = true; }
    void ignoreSslErrors() override { ignored = true; }

protected:
    // There is never a body to read; -1 tells QIODevice so.
    qint64 readData(char*, qint64) override { return -1; }
};

// Lets a test choose the data folder in which the balloon looks up file addresses.
class FolderCity : public orv::ModelCity {
public:
    QString folder;
    QString GetCityDataFolder() const override { return folder; }
};

// Processes pending events before each check of the condition. Without that, a wait on the GUI
// thread would hold back the very load or fade it is waiting for.
bool settle(const std::function<bool()>& done) {
    return svtest::Eventually([&] {
        QCoreApplication::processEvents();
        return done();
    });
}

TEST(BalloonInfoTest, AddressesLoadAsPagesAndOtherTextShowsAsLabel) {
    fwtest::RunIsolated([] {
        // A process can hold only one QApplication, so an existing one has to go before the
        // DocumentApp, which supplies the active document, can be made.
        svtest::DestroyWidgetApp();
        DocumentApp& app = svtest::WidgetApp<DocumentApp>();
        svtest::TempDir dir("balloon");
        dir.write("model/docs/plan.html", "<p>plan</p>");
        // Lies beside model/, so "../outside.html" names a file that exists: the label expected
        // for it below shows a refused lookup, not a missing file.
        dir.write("outside.html", "<p>outside</p>");
        CityDocument document;
        auto city = std::make_shared<FolderCity>();
        city->folder = QString::fromStdString(dir.sub("model/"));
        document.city = city;
        app.active = &document;

        // The prefix must match exactly: a leading space or an upper-case scheme makes the text a
        // label. A file address counts as a page only if the file is found in the data folder;
        // otherwise the address itself is shown as text.
        const struct {
            const char* text;
            bool page;
        } cases[] = {
            {"http://127.0.0.1:9/info", true},
            {"https://127.0.0.1:9/info", true},
            {" http://127.0.0.1:9/info", false},
            {"HTTP://127.0.0.1:9/info", false},
            {"file:///docs/plan.html", true},
            {"file:///docs/missing.html", false},
            {"file:///../outside.html", false}, // the lookup does not leave the data folder
            {"plain words", false},
        };
        for (const auto& c : cases) {
            Balloon balloon(QString(), orv::BalloonInfo::NoBar);
            balloon.setText(QString::fromUtf8(c.text));
            EXPECT_EQ(balloon.getText(), QString::fromUtf8(c.text));
            EXPECT_EQ(balloon.shows(balloon.label()), !c.page) << c.text;
            // No event has been processed since setText, so a page is still loading and the
            // progress label stands in for the web view.
            EXPECT_EQ(balloon.shows(balloon.progress()), c.page) << c.text;
            if (!c.page) {
                EXPECT_EQ(balloon.label()->text(), QString::fromUtf8(c.text));
            }
        }

        // The file under the data folder is what the page loads.
        Balloon balloon(QString(), orv::BalloonInfo::TopBar);
        balloon.setText("file:///docs/plan.html");
        EXPECT_TRUE(settle([&] { return balloon.shows(balloon.web()); }));
        EXPECT_EQ(balloon.web()->url(),
                  QUrl::fromLocalFile(QString::fromStdString(dir.sub("model/docs/plan.html"))));
        EXPECT_FALSE(balloon.shows(balloon.progress()));
        EXPECT_TRUE(balloon.shows(balloon.findChild<QToolButton*>("btnOpenUrlTop")));
        // The document is local to this body and the application outlives it, so the pointer is
        // cleared before it can dangle.
        app.active = nullptr;
    });
}

TEST(BalloonInfoTest, PagesOfAModelReadNothingOutsideItAndRunScriptsOnlyAsDecided) {
    fwtest::RunIsolated([] {
        svtest::DestroyWidgetApp();
        DocumentApp& app = svtest::WidgetApp<DocumentApp>();
        svtest::TempDir dir("balloon-page");
        dir.write("secret.txt", "SECRET-TEXT");
        // Once its script runs, the page says so in its title, then tries to read the file
        // outside the model (by its full path and relative to the page) into it.
        const std::string page =
            "<html><head><title>unchanged</title></head><body><p>page</p><script>\n"
            "document.title = 'script ran';\n"
            "['file://" +
            dir.sub("secret.txt") +
            "', '../secret.txt', '../../secret.txt'].forEach(function(address) {\n"
            "  try {\n"
            "    var request = new XMLHttpRequest();\n"
            "    request.open('GET', address, false);\n"
            "    request.send(null);\n"
            "    if (request.responseText) document.title = 'read ' + request.responseText;\n"
            "  } catch (e) {}\n"
            "});\n"
            "</script></body></html>";
        // From model/docs/, "../../secret.txt" leads to the secret beside model/; "../secret.txt"
        // would do so from model/ itself. The same markup is also set directly as text below,
        // without this file.
        dir.write("model/docs/page.html", page);
        CityDocument document;
        auto city = std::make_shared<FolderCity>();
        city->folder = QString::fromStdString(dir.sub("model/"));
        document.city = city;
        app.active = &document;

        for (bool allowed : {false, true}) {
            // The decision is static and shared by all balloons, so it is set before the balloons
            // of this round are built.
            orv::BalloonInfo::SetPageScriptDecision([allowed] { return allowed; });
            for (bool forced : {false, true}) {
                SCOPED_TRACE(std::string(forced ? "HTML text" : "page address") +
                             (allowed ? ", scripts allowed" : ", scripts not allowed"));
                Balloon balloon(QString(), orv::BalloonInfo::NoBar);
                // Created before setText so that it cannot miss the signal of a fast load.
                QSignalSpy loaded(balloon.web(), &QWebView::loadFinished);
                balloon.setForceWebView(forced);
                balloon.setText(forced ? QString::fromStdString(page)
                                       : QStringLiteral("file:///docs/page.html"));
                ASSERT_TRUE(settle([&] { return loaded.size() > 0; }));
                QWebFrame* frame = balloon.web()->page()->mainFrame();
                // Shows that the body was really loaded; otherwise an unchanged title could just
                // mean that nothing arrived.
                EXPECT_EQ(frame->toPlainText(), "page");
                // The title reports how far the script got: "unchanged" means it never ran,
                // "script ran" that it ran but read nothing, and "read ..." would mean the secret
                // was reached.
                EXPECT_EQ(frame->title(), allowed ? "script ran" : "unchanged");
                const QWebSettings* settings = balloon.web()->settings();
                // These three stay off under either decision: allowing scripts does not widen what
                // a page can reach.
                EXPECT_FALSE(settings->testAttribute(QWebSettings::PluginsEnabled));
                EXPECT_FALSE(settings->testAttribute(QWebSettings::LocalContentCanAccessFileUrls));
                EXPECT_FALSE(
                    settings->testAttribute(QWebSettings::LocalContentCanAccessRemoteUrls));
            }
        }
        // Removes the shared decision again; with none set, scripts are not allowed.
        orv::BalloonInfo::SetPageScriptDecision(nullptr);
        EXPECT_FALSE(orv::BalloonInfo::PageScriptsAllowed());
        app.active = nullptr;
    });
}

TEST(BalloonInfoTest, ForcedHtmlRendersWithoutNavigation) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Balloon balloon(QString(), orv::BalloonInfo::TopBar);
        balloon.setForceWebView(true);
        balloon.setText("<b>x</b>");
        // Forced text goes straight to the web view, with no progress label in between. There is
        // no address to go back to or open, so those buttons stay hidden even with a top bar.
        EXPECT_TRUE(balloon.shows(balloon.web()));
        EXPECT_FALSE(balloon.shows(balloon.label()));
        for (const char* name : {"btnBack", "btnForward", "btnOpenUrlTop", "btnOpenUrlRight"})
            EXPECT_FALSE(balloon.shows(balloon.findChild<QToolButton*>(name))) << name;
        QWebFrame* frame = balloon.web()->page()->mainFrame();
        EXPECT_TRUE(settle([&] { return frame->toPlainText() == "x"; }));
        // The plain text above lacks the tags and the HTML still has them, so the text was parsed
        // as markup and not shown literally.
        EXPECT_NE(frame->toHtml().indexOf("<b>x</b>"), -1);
    });
}

TEST(BalloonInfoTest, OpacityRadiusAndHoverFade) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Balloon balloon("Hello", orv::BalloonInfo::NoBar);
        // Values below the minimum are raised to it: 0.05 becomes 0.1, so a balloon cannot be made
        // invisible this way.
        balloon.setOpacity(0.05);
        EXPECT_DOUBLE_EQ(balloon.getOpacity(), 0.1);
        balloon.setOpacity(0.8);
        balloon.setFadeInDuration(0);
        balloon.setCornerRadius(8); // while hidden: taken at the next show
        EXPECT_TRUE(balloon.mask().isEmpty());
        balloon.show();
        EXPECT_FALSE(balloon.mask().isEmpty());
        EXPECT_FALSE(balloon.mask().contains(QPoint(0, 0))); // a rounded corner
        balloon.setCornerRadius(0);
        EXPECT_TRUE(balloon.mask().isEmpty());
        EXPECT_TRUE(settle([&] { return balloon.windowOpacity() > 0.79; }));

        // A hover balloon: leaving starts the fade-out, coming back without a button cancels it.
        balloon.setFadeOutDuration(600000);
        // The very long fade-out set above keeps the opacity practically still, so the values
        // checked next come from the events sent and not from elapsed time.
        balloon.setCloseOnMouseMoveEnabled(true);
        const QPoint inside = balloon.frameGeometry().center();
        const QPoint outside = balloon.frameGeometry().bottomRight() + QPoint(50, 50);
        // The local position is the same in every event; only the global one differs, and that is
        // what tells inside from outside. sendEvent delivers at once, so the effect can be checked
        // on the next line.
        auto moveTo = [&](const QPoint& global, Qt::MouseButtons buttons, QEvent::Type type) {
            QMouseEvent event(type, QPointF(1, 1), QPointF(global), QPointF(global), Qt::NoButton,
                              buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(&balloon, &event);
        };
        moveTo(outside, Qt::NoButton, QEvent::MouseMove);
        balloon.setWindowOpacity(0.3); // part-way through the fade
        moveTo(inside, Qt::LeftButton, QEvent::MouseButtonPress);
        // The margin allows for rounding of the window opacity: in steps of 1/255, for example,
        // 0.3 becomes 76/255, about 0.298.
        EXPECT_NEAR(balloon.windowOpacity(), 0.3, 0.01) << "a press inside does not cancel";
        moveTo(inside, Qt::NoButton, QEvent::MouseMove);
        // Cancelling the fade returns to the opacity that was set, 0.8, and not to full opacity.
        EXPECT_NEAR(balloon.windowOpacity(), 0.8, 0.01);
        EXPECT_TRUE(balloon.isVisible());

        // With a short fade the balloon closes itself.
        balloon.setFadeOutDuration(1);
        moveTo(outside, Qt::NoButton, QEvent::MouseMove);
        EXPECT_TRUE(settle([&] { return !balloon.isVisible(); }));
        balloon.setCloseOnMouseMoveEnabled(false);
    });
}

TEST(BalloonInfoTest, CertificateErrorsAreLoggedAndFailTheLoad) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Balloon balloon("x", orv::BalloonInfo::NoBar);
        svtest::LogCapture log(log4cplus::WARN_LOG_LEVEL);
        Reply reply;
        // Calling the handler directly needs no server with a bad certificate. The log capture
        // must already exist, since the warning is written during this call.
        balloon.handleSslErrors(&reply, {QSslError(QSslError::SelfSignedCertificate)});
        EXPECT_TRUE(reply.aborted);
        EXPECT_FALSE(reply.ignored);
        const auto warnings = log.messages(log4cplus::WARN_LOG_LEVEL);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("self-signed"), std::string::npos) << warnings[0];
    });
}

TEST(BalloonInfoTest, ScriptLinksRunOnlyWhenTheUserClicksThem) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Page page;
        QSignalSpy scripts(&page, &orv::WebPage::scriptActivated);
        const QNetworkRequest script(QUrl("script:///run"));
        // The navigation is refused whatever its type; only the signal depends on the click. That
        // is why the count must still be 1 after the loop below.
        EXPECT_FALSE(page.acceptNavigationRequest(page.mainFrame(), script,
                                                  QWebPage::NavigationTypeLinkClicked));
        ASSERT_EQ(scripts.size(), 1);
        EXPECT_EQ(scripts[0][0].toString(), "script:///run");
        for (auto type : {QWebPage::NavigationTypeOther, QWebPage::NavigationTypeFormSubmitted,
                          QWebPage::NavigationTypeReload}) {
            EXPECT_FALSE(page.acceptNavigationRequest(page.mainFrame(), script, type));
        }
        EXPECT_EQ(scripts.size(), 1);

        // A page that sends itself there runs nothing.
        Balloon balloon(QString(), orv::BalloonInfo::NoBar);
        QSignalSpy fromBalloon(&balloon, &orv::BalloonInfo::scriptActivated);
        QSignalSpy loaded(balloon.web(), &QWebView::loadFinished);
        balloon.setForceWebView(true);
        balloon.setText("<script>window.location.href = 'script:///auto';</script><p>done</p>");
        // That no signal came can only be judged once the page has finished loading.
        EXPECT_TRUE(settle([&] { return loaded.size() > 0; }));
        EXPECT_EQ(fromBalloon.size(), 0);

        // A new window opens the last address in the browser.
        url_recorder::UrlRecorder recorder;
        // A null frame is how QtWebKit asks for a new window. This call also stores the address
        // that createWindow opens, so it must come directly before it; the script address from
        // above would be used otherwise.
        EXPECT_TRUE(page.acceptNavigationRequest(nullptr,
                                                 QNetworkRequest(QUrl("http://127.0.0.1:9/n")),
                                                 QWebPage::NavigationTypeLinkClicked));
        // Returning null makes no page for the new window; the address goes to the desktop
        // instead, where the recorder collects it.
        EXPECT_EQ(page.createWindow(QWebPage::WebBrowserWindow), nullptr);
        ASSERT_EQ(recorder.opened.size(), 1u);
        EXPECT_EQ(recorder.opened[0], QUrl("http://127.0.0.1:9/n"));
    });
}

} // namespace balloon_info_test
