/*
 * Checks the tooltip balloons from template text to screen: how placeholders are filled, how the
 * wrapper element sets the look, where a balloon is placed, and which template a feature of a city
 * model gets. A recording subclass of the balloon is made through the application's factory, so
 * what the static Show opens can be inspected in the application's list. The widget tests first
 * replace the running application with their own. The feature tests also create a model file,
 * write rows to it over their own SQLite connection and make a document with the opened model the
 * active one.
 */
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <xercesc/dom/DOMElement.hpp>

#include "DocumentApp.h"
#include "FrameworkTestApp.h"
#include "Widgets/ToolTipTemplate.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcoreapi/Data/NewCityModelConfig.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/ToolTip.h"
#include "svtest/LogCapture.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"
#include "svxml/XMLElements.h"
#include "svxml/XMLText.h"

namespace tool_tip_test {

using Key = orv::ToolTip::FeatureKey;

// The program's tooltip stands in as a subclass that records what the wrapper carried, as the
// program's own reads its scripts.
class Tip : public orv::ToolTip {
public:
    using ToolTip::ToolTip;
    // Taken from the wrapper's title attribute after XML parsing, so entities are already decoded
    // here. The tests compare it with the raw value to show that escaping and parsing cancel out.
    std::wstring title;
    // Grows with each wrapper read and is not cleared in between: a balloon whose text is set
    // twice holds the scripts of both wrappers.
    std::vector<std::wstring> scripts;

    // Looks the button up by its Qt object name and gives null when the balloon has no such child.
    QToolButton* button(const char* name) const { return findChild<QToolButton*>(name); }
    // Shown once its control bar is (a hover balloon has none).
    bool shows(const char* name) const {
        // isHidden is used because isVisible is false for a child whose window is not on screen. A
        // button that was not hidden itself therefore counts as shown even in a balloon that was
        // never opened, as the pinned balloon test needs.
        const QToolButton* b = button(name);
        return b && !b->isHidden();
    }
    QString labelText() const { return findChild<QLabel*>("lblInfo")->text(); }
    using ToolTip::setText;

protected:
    // Runs the base first, so the look is applied as in the program, then records the title and
    // scripts from the same element. Declaring this overload would hide the base's overload for
    // text, which the using declaration above brings back and makes public.
    void setText(const xercesc::DOMElement* element) override {
        ToolTip::setText(element);
        orv::XML::GetXMLAttributeValue(element, L"title", title);
        // The script's text content is kept exactly as it stands in the wrapper, placeholders
        // included, one entry for each direct script child.
        for (const xercesc::DOMElement* script : orv::XML::FindChildElements(element, L"script"))
            scripts.push_back(orv::XML::ToString(script->getTextContent()));
    }
};

// An application whose tooltip factory makes recording balloons. The static Show has no parameter
// for the balloon's class, so this override is how the tests get hold of the balloons it opens.
class TipApp : public fwtest::DocumentApp {
public:
    using DocumentApp::DocumentApp;
    // One entry for each balloon the factory made, in order of creation. Entries stay after their
    // balloon is gone and then read as null, so the size tells whether a call to Show made a
    // balloon, while a used entry needs a null check.
    std::vector<QPointer<Tip>> made;
    // The list holds guarded pointers and does not own the balloon. It lives until its parent
    // deletes it or, with the delete-on-close attribute, until it is closed.
    QWidget* ToolTipFactory(const QString& text, int kind, QWidget* parent) override {
        auto* tip = new Tip(text, static_cast<orv::BalloonInfo::ControlBar>(kind), parent);
        made.emplace_back(tip);
        return tip;
    }
    // Balloons still alive and shown, once the closed ones have gone.
    int open() {
        // Closing a widget with the delete-on-close attribute only schedules its deletion.
        // Delivering those events here makes closed balloons really disappear, so a guarded
        // pointer checked after open() reads null for them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int n = 0;
        for (const QPointer<Tip>& tip : made)
            n += tip && tip->isVisible() ? 1 : 0;
        return n;
    }
    // Gives null before the first balloon and also once the latest balloon has been destroyed. A
    // balloon just closed is still reachable until its deferred deletion is delivered.
    Tip* last() const { return made.empty() ? nullptr : made.back().data(); }
};

// What a reader sees of a rich text.
QString Shown(const QString& html) {
    // Lets Qt's rich text engine do the reading: tags vanish, entities become their characters and
    // line breaks become newlines. A value that was escaped properly therefore comes back as the
    // original text.
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

TEST(ToolTipTest, TemplatesFillPlaceholdersAndEscapeValuesForWhereTheyLand) {
    // The values cover the different needs: a plain one, one with every character that XML or HTML
    // escapes including both kinds of quote, one outside ASCII, and a number for an attribute.
    const std::map<QString, QString> row = {
        {"a", "x"}, {"tag", "<b>x</b> & \"q\" 'z'"}, {"Name", "Zürich – 東京"}, {"id", "7"}};
    // Returning false means the name is unknown and leaves the output value untouched. The
    // expansion then puts nothing in the placeholder's place.
    auto lookup = [&row](const QString& name, QString& value) {
        const auto found = row.find(name);
        if (found == row.end())
            return false;
        value = found->second;
        return true;
    };
    // In the first case the first two percent signs enclose a and give x. The second sign is used
    // up by that, so b with the last sign is no placeholder and stays. The second case separates
    // an unknown name, which becomes empty, from things that are not names at all: Name2 with its
    // digit, lone or doubled signs, and a name with spaces around it.
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"<p>%a%b%</p>", "<p>xb%</p>"},
        {"<p>%Missing%|%Name2%|100%|%|%%|% a %</p>", "<p>|%Name2%|100%|%|%%|% a %</p>"},
        {"<p>%Name%</p>", "<p>Zürich – 東京</p>"},
        // Values in an HTML body show as the text they are.
        {"<i>%tag%</i>", "<i>&lt;b&gt;x&lt;/b&gt; &amp; &quot;q&quot; 'z'</i>"},
        // In the wrapper they stay inside their attribute; scripts are left as written.
        {"<tooltip title=\"%tag%\" radius=\"%id%\"/><p>%a%</p>",
         "<tooltip title=\"&lt;b&gt;x&lt;/b&gt; &amp; &quot;q&quot; &apos;z&apos;\" "
         "radius=\"7\"/><p>x</p>"},
        {"<tooltip style=\"%a%\"><script id=\"s\">f('%a%')</script><script id=\"%a%\"/>"
         "</tooltip><p>%a%</p>",
         "<tooltip style=\"x\"><script id=\"s\">f('%a%')</script><script id=\"%a%\"/>"
         "</tooltip><p>x</p>"},
        // An address takes its values as they are.
        {"http://127.0.0.1:9/info?id=%id%&a=%a%", "http://127.0.0.1:9/info?id=7&a=x"},
        // A plain text without values stays as it is.
        {"Just text %Missing% 100%", "Just text  100%"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orv::ExpandToolTipTemplate(QString::fromUtf8(c.text), lookup),
                  QString::fromUtf8(c.expanded))
            << c.text;

    // A plain text with values shows exactly its text, values that look like markup included.
    fwtest::App();
    // Filling in a value turns a plain text into markup, unlike the earlier case where the only
    // placeholder was unknown. Shown then has to give back the value's tags as characters and the
    // newline between the two lines.
    const QString plain = orv::ExpandToolTipTemplate("Name: %tag%\nId: %id%", lookup);
    EXPECT_TRUE(Qt::mightBeRichText(plain));
    EXPECT_EQ(Shown(plain), QString::fromUtf8("Name: <b>x</b> & \"q\" 'z'\nId: 7"));
    // Wrapper and body are treated by different rules in one call: the attribute gets the number
    // 7, while the rest counts as plain text whose bare ampersand must still show. The span is
    // checked first because it decides where the body begins.
    const QString wrapped = orv::ExpandToolTipTemplate("<tooltip radius=\"%id%\"/>A & %a%", lookup);
    const orv::ToolTipWrapperSpan span = orv::FindToolTipWrapper(wrapped);
    ASSERT_EQ(span.start, 0);
    EXPECT_EQ(wrapped.left(span.length), "<tooltip radius=\"7\"/>");
    EXPECT_EQ(Shown(wrapped.mid(span.length)), "A & x");
}

// The span is found in the raw text, before any XML parsing. It has to be greedy towards the last
// closing tag, yet stop there and leave a later self-closing element in the body.
TEST(ToolTipTest, TheWrapperRunsToTheLastClosingTag) {
    // One character stands before the wrapper, so it starts at index 1. The first closing tag does
    // not end it because another follows after b. The c and the self-closing element lie behind
    // the span.
    const QString text = "a<tooltip radius=\"2\">in</tooltip>b</tooltip>c<tooltip/>";
    const orv::ToolTipWrapperSpan span = orv::FindToolTipWrapper(text);
    EXPECT_EQ(span.start, 1);
    EXPECT_EQ(text.mid(span.start, span.length), "<tooltip radius=\"2\">in</tooltip>b</tooltip>");
    EXPECT_EQ(orv::FindToolTipWrapper("x <tooltip radius=\"8\"/>y").start, 2);
    // Neither candidate counts: the first has a capital letter and names are case-sensitive, the
    // second is never completed. A start of -1 means that the text has no wrapper.
    EXPECT_EQ(orv::FindToolTipWrapper("<Tooltip/> <tooltip").start, -1);
}

TEST(ToolTipTest, TheWrapperSetsTheBalloonsLook) {
    fwtest::RunIsolated([] {
        // Qt allows one application object at a time, so the existing one has to go before TipApp
        // is made. From then on balloons come from the factory above.
        svtest::DestroyWidgetApp();
        TipApp& app = svtest::WidgetApp<TipApp>();
        svtest::ScopedPrompt prompt;

        // With no parent and a plain text this is the simplest route through Show. The wrapper
        // must be cut off before the text is stored, so both getText and the label show only the
        // body.
        orv::ToolTip* shown =
            orv::ToolTip::Show("<tooltip radius=\"8\"/>Hello", nullptr, orv::ToolTip::Hover);
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown, app.last());
        EXPECT_EQ(shown->getText(), "Hello");
        EXPECT_EQ(app.last()->labelText(), "Hello");
        EXPECT_DOUBLE_EQ(shown->getCornerRadius(), 8);
        // The wrapper names a radius and nothing else, so the opacity here is the default.
        EXPECT_DOUBLE_EQ(shown->getOpacity(), 1);
        EXPECT_TRUE(shown->closeOnMouseMoveEnabled());
        EXPECT_EQ(shown->getFadeOutDuration(), 1000);
        EXPECT_TRUE(shown->testAttribute(Qt::WA_DeleteOnClose));
        EXPECT_FALSE(shown->mask().isEmpty()); // the rounded corners
        // Shown for a text, the balloon has no feature to select or refresh.
        EXPECT_FALSE(app.last()->shows("btnSelect"));
        EXPECT_FALSE(app.last()->shows("btnRefresh"));
        shown->close();

        // The first slot holds the rules for the balloon's own frame, the second those for the
        // frame around its content. Comparing whole style sheets also catches a declaration that
        // lands in both or in neither.
        const char* const frame = "QFrame#BalloonInfo{%1} QFrame#InfoFrame{%2} "
                                  "QToolButton{background-color: transparent;}";
        // Size declarations move to the content frame and the rest stays with the balloon. In the
        // first case the border stays, width and height move, and a radius of 0 is added because
        // the style names none. The third style has its own radius, so none is added. Its literal
        // %1 also has to survive, which works here because arg with several arguments replaces all
        // slots in one pass.
        const struct {
            const char* style;
            const char* balloon;
            const char* content;
        } styles[] = {
            {"border: 1px solid red; width: 300px; height: 200px",
             "border: 1px solid red;border-radius: 0", " width: 300px; height: 200px;"},
            {"border-width: 2px; min-width: 100px", "border-width: 2px;border-radius: 0",
             " min-width: 100px;"},
            {"border-radius: 3px;color: %1", "border-radius: 3px;color: %1;", ""},
        };
        for (const auto& s : styles) {
            // Made directly and not through the factory, so it does not appear in the
            // application's list. A fresh balloon for each style keeps one case from colouring the
            // next.
            Tip tip(QString(), orv::BalloonInfo::RightBar);
            tip.setText(QString("<tooltip style=\"%1\"/>x").arg(s.style));
            EXPECT_EQ(tip.styleSheet(), QString(frame).arg(s.balloon, s.content)) << s.style;
            EXPECT_EQ(tip.getText(), "x");
        }

        Tip tip(QString(), orv::BalloonInfo::RightBar);
        // An opacity of 0.05 lies under the lower limit and is raised to 0.1. The radius attribute
        // 2.5 ends up in the style sheet too, as the declaration added to a style that names no
        // radius.
        tip.setText("<tooltip forcewebview=\"true\" opacity=\"0.05\" radius=\"2.5\" "
                    "style=\"color: red\"/><b>page</b>");
        EXPECT_TRUE(tip.forceWebView());
        EXPECT_DOUBLE_EQ(tip.getOpacity(), 0.1);
        EXPECT_DOUBLE_EQ(tip.getCornerRadius(), 2.5);
        EXPECT_EQ(tip.styleSheet(), QString(frame).arg("color: red;border-radius: 2.5", ""));
        // A wrapper without settings takes the defaults again.
        tip.setText("<tooltip/>plain");
        EXPECT_FALSE(tip.forceWebView());
        EXPECT_DOUBLE_EQ(tip.getOpacity(), 1);
        EXPECT_DOUBLE_EQ(tip.getCornerRadius(), 0);
        EXPECT_EQ(tip.getText(), "plain");

        // A malformed wrapper is reported; the body still shows and the settings stay.
        tip.setText("<tooltip radius=\"4\"/>");
        // The answer is queued before the call because setText opens the message while it runs and
        // waits for a reply.
        prompt->answerMessage(orv::UiPrompt::Ok);
        // An attribute given twice makes the XML malformed, so nothing of this wrapper is applied.
        // The radius was set to 4 just before so that a kept setting can be told from the new 9
        // and from the default 0.
        tip.setText("<tooltip radius=\"9\" radius=\"9\"/>still shown");
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].title, L"Tooltip definition wrong");
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(prompt->requests()[0].text.rfind(L"The tooltip definition is malformed and "
                                                   L"contains the following errors:\n",
                                                   0),
                  0u);
        // The fixed introduction including its newline has 71 characters.
        EXPECT_GT(prompt->requests()[0].text.size(), 75u); // the parser's own text follows
        EXPECT_DOUBLE_EQ(tip.getCornerRadius(), 4);
        EXPECT_EQ(tip.getText(), "still shown");
    });
}

// The depth is refused before the parser works through the document. The failure then takes the
// same path as any malformed wrapper: one message, settings kept, body shown.
TEST(ToolTipTest, AWrapperNestedTooDeepIsRefusedQuicklyAndTheBodyStillShows) {
    fwtest::RunIsolated([] {
        svtest::DestroyWidgetApp();
        svtest::WidgetApp<TipApp>();
        svtest::ScopedPrompt prompt;
        Tip tip(QString(), orv::BalloonInfo::RightBar);
        tip.setText("<tooltip radius=\"4\"/>");
        // Xerces-C took seconds over a wrapper nested 50,000 deep.
        QString text = "<tooltip radius=\"9\">";
        // With the tooltip element around them this makes 50,001 levels, far over the limit of
        // 256. The closing tags balance the opening ones, so depth is the only thing wrong.
        for (int i = 0; i < 50000; ++i)
            text += "<e>";
        for (int i = 0; i < 50000; ++i)
            text += "</e>";
        text += "</tooltip>still shown";
        prompt->answerMessage(orv::UiPrompt::Ok);
        // Started after the harmless first text, so what it collects belongs to the refusal alone.
        svtest::LogCapture log;
        // The steady clock does not jump when the system time is adjusted, which matters for a
        // time limit of one second.
        const auto start = std::chrono::steady_clock::now();
        tip.setText(text);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  1.0);
        const std::string refusal = "The XML document \"(in memory)\" is not read: its elements "
                                    "nest more than 256 levels deep.";
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].text,
                  L"The tooltip definition is malformed and contains the following errors:\n" +
                      svtest::WidenUtf8(refusal));
        const std::vector<std::string> errors = log.errors();
        ASSERT_EQ(errors.size(), 1u);
        // The log line carries the same reason as the message, under its own prefix. Someone
        // changing the reason's wording has to keep both in step.
        EXPECT_EQ(errors[0], "Tooltip definition wrong: " + refusal);
        EXPECT_DOUBLE_EQ(tip.getCornerRadius(), 4);
        EXPECT_EQ(tip.getText(), "still shown");
    });
}

TEST(ToolTipTest, TheWrapperIsReadAsUnicodeAndItsScriptsAsWritten) {
    fwtest::RunIsolated([] {
        svtest::DestroyWidgetApp();
        svtest::WidgetApp<TipApp>();
        svtest::ScopedPrompt prompt; // fails on any message
        Tip tip(QString(), orv::BalloonInfo::RightBar);
        // The entities in the title are decoded by XML parsing, so the comparison expects a bare
        // ampersand and quotes. The script keeps its placeholder, because setting a text does not
        // expand templates.
        tip.setText(QString::fromUtf8("<tooltip title=\"Zürich – 東京 &amp; &quot;x&quot;\">"
                                      "<script id=\"s\">say('Zürich – 東京 %Name%')</script>"
                                      "</tooltip>Hi"));
        EXPECT_EQ(tip.title, L"Zürich – 東京 & \"x\"");
        ASSERT_EQ(tip.scripts.size(), 1u);
        EXPECT_EQ(tip.scripts[0], L"say('Zürich – 東京 %Name%')");
        EXPECT_EQ(tip.getText(), "Hi");
        EXPECT_TRUE(prompt->requests().empty());
    });
}

TEST(ToolTipTest, BalloonsStayInsideTheirParentNearItsEdges) {
    fwtest::RunIsolated([] {
        svtest::DestroyWidgetApp();
        TipApp& app = svtest::WidgetApp<TipApp>();
        QWidget parent;
        // At 400 by 300 the parent has room for a balloon on one side of each cursor position
        // tested below, though not on both.
        parent.setGeometry(100, 100, 400, 300);
        parent.show();
        // The minimum size makes the balloon large enough that it cannot fit between a cursor near
        // an edge and that edge.
        const QString text = "<tooltip style=\"min-width: 150px; min-height: 100px\"/>Edge";

        // Some platforms ignore requests to move the cursor. Reading the position back finds that
        // out, and the test is skipped since all its expectations depend on the cursor.
        QCursor::setPos(250, 260);
        if (QCursor::pos() != QPoint(250, 260))
            GTEST_SKIP() << "this platform does not move the cursor";
        // Without a parent: exactly at the cursor.
        orv::ToolTip* free = orv::ToolTip::Show(text, nullptr, orv::ToolTip::Hover);
        ASSERT_NE(free, nullptr);
        EXPECT_EQ(free->pos(), QPoint(250, 260));
        // The real size depends on fonts and style, so it is measured once here and the expected
        // positions below are computed from it.
        const QSize size = free->size();
        ASSERT_GE(size.width(), 150);
        ASSERT_GE(size.height(), 100);
        free->close();

        // With room the balloon sits 15 pixels right of and below the cursor: (10, 20) gives (25,
        // 35). At x = 390 that would need at least 390 + 15 + 150 = 555 of 400 pixels, so the
        // balloon flips and ends at the cursor. The vertical axis follows the same rule by itself,
        // as the mixed cases show.
        const struct {
            QPoint cursor; // in the parent
            QPoint expected;
        } cases[] = {
            {{10, 20}, {25, 35}}, // room below and right: 15 pixels off the cursor
            {{390, 20}, {390 - size.width(), 35}},
            {{10, 290}, {25, 290 - size.height()}},
            {{390, 290}, {390 - size.width(), 290 - size.height()}},

        };
        for (const auto& c : cases) {
            QCursor::setPos(parent.mapToGlobal(c.cursor));
            orv::ToolTip* tip = orv::ToolTip::Show(text, &parent, orv::ToolTip::Hover);
            ASSERT_NE(tip, nullptr);
            EXPECT_EQ(tip->size(), size);
            EXPECT_EQ(parent.mapFromGlobal(tip->pos()), c.expected)
                << c.cursor.x() << "," << c.cursor.y();
            tip->close();
        }
        // Narrower than the balloon: never to negative parent coordinates.
        parent.resize(size.width() / 2, size.height() / 2);
        // The cursor is 5 pixels inside the lower right corner. For a width of 150 the parent is
        // 75 wide and the cursor at 70, so flipping would give 70 - 150 = -80, which is raised to
        // 0.
        QCursor::setPos(parent.mapToGlobal(QPoint(size.width() / 2 - 5, size.height() / 2 - 5)));
        orv::ToolTip* tip = orv::ToolTip::Show(text, &parent, orv::ToolTip::Modal);
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(parent.mapFromGlobal(tip->pos()), QPoint(0, 0));
        EXPECT_EQ(tip->windowModality(), Qt::WindowModal);
        tip->close();
        EXPECT_EQ(app.open(), 0);
    });
}

// A failed statement is reported with its SQL and SQLite's message, and the test goes on. The
// message is allocated by SQLite and has to be released with sqlite3_free, which accepts null when
// there was no error.
void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
    sqlite3_free(error);
}

// Opens a model file by path without going through the application, so a test can finish preparing
// the file first.
class TestCity : public orv::ModelCity {
public:
    bool OpenAt(const std::wstring& path) { return open(path.c_str(), nullptr); }
};

class SelectingDocument : public fwtest::CityDocument {
public:
    // Null until a test assigns a set, which is enough for tests that do not select anything.
    std::shared_ptr<orv::SelectionSet> selection;
    std::shared_ptr<orv::SelectionSet> GetSelectionSet() const override { return selection; }
};

// Collects the selected keys through a sink that appends to a vector, then copies them to a set.
// Comparisons therefore do not depend on the order in which the query reports them.
std::set<Key> Selected(const orv::SelectionSet& selection) {
    std::vector<Key> keys;
    orv::EnumerateIntoPushBackContainer<Key, std::vector<Key>> sink(&keys);
    selection.queryClassFeatureIDs(sink, -1, -1);
    return std::set<Key>(keys.begin(), keys.end());
}

TEST(ToolTipTest, FeatureTooltipsComeFromTheRowItsSourceAndItsValues) {
    fwtest::RunIsolated([] {
        svtest::DestroyWidgetApp();
        TipApp& app = svtest::WidgetApp<TipApp>();
        svtest::ScopedPrompt prompt;
        fwtest::Env().writeIdentity(fwtest::kIdentity);
        ASSERT_TRUE(app.LoadSettings());
        fwtest::Env().dir().mkdir("resources/assets");
        fwtest::Env().dir().mkdir("resources/styles");
        app.SetResourceDataPath(QString::fromStdString(fwtest::Env().dir().sub("resources")));
        orv::api::NewCityModelConfig config;
        config.name = L"Town";
        const std::string path = fwtest::Env().dir().sub("Town.sqlite");
        // Creates the file with its full table layout. The writer below needs those tables to be
        // there before it can add columns and rows.
        ASSERT_TRUE(app.NewCityModel(config, QString::fromStdString(path)));

        sqlite3* writer = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
        // The extra columns are added before the model is opened, so that it meets them as part of
        // the table when it reads the file.
        for (const char* column : {"\"a\" TEXT", "\"B\" TEXT", "\"Pic\" BLOB"})
            Exec(writer, std::string("ALTER TABLE \"Buildings\" ADD COLUMN ") + column);
        Exec(writer, "INSERT INTO \"DataSources\" (\"_GUID\", \"_ToolTip\") VALUES "
                     "('{guid-1}', '<p>from the source: %_ID%</p>'), ('{guid-2}', NULL)");
        // Each row stands for one situation: a height with a unit, a height of zero, a template
        // from the source, unknown and NULL values, a value with markup used in body and
        // attribute, a source without a template, and a plain text.
        Exec(writer,
             "INSERT INTO \"Buildings\" (\"_ID\", \"_ToolTip\", \"_DataSourceID\", \"_Height\", "
             "\"a\", \"B\") VALUES "
             "(1, '<p>H: %_Height% m</p>', NULL, 12.5, NULL, NULL),"
             "(2, '<p>H: %_Height% m</p>', NULL, 0, NULL, NULL),"
             "(3, NULL, '{guid-1}', NULL, NULL, NULL),"
             "(4, '<p>%a%b%|%Name2%|%Nope%|100%|%Pic%</p>', NULL, NULL, 'x', NULL),"
             "(5, '<p>%B%</p><tooltip title=\"%B%\"/>', NULL, NULL, NULL, "
             "'<b>bold</b> & \"q\"'),"
             "(6, NULL, '{guid-2}', NULL, NULL, NULL),"
             "(7, 'Plain %B%', NULL, NULL, NULL, '<i>x</i>')");
        sqlite3_close(writer);

        auto city = std::make_shared<TestCity>();
        ASSERT_TRUE(city->OpenAt(svtest::WidenUtf8(path)));
        SelectingDocument document;
        document.city = city;
        app.active = &document;
        const short buildings = city->Db()->GetClassID(L"Buildings");
        ASSERT_GE(buildings, 0);

        // Returns the text of the balloon that Show opened for a feature. Comparing the list's
        // size before and after is needed because last() would otherwise give the balloon of an
        // earlier call when none was made.
        auto shown = [&](std::int64_t id) -> QString {
            const std::size_t before = app.made.size();
            orv::ToolTip::Show({buildings, id}, orv::ToolTip::Hover);
            if (app.made.size() == before)
                return "(nothing)";
            Tip* tip = app.last();
            const QString text = tip->getText();
            EXPECT_EQ(tip->getFeatureId(), Key(buildings, id));
            EXPECT_TRUE(tip->shows("btnSelect") && tip->shows("btnRefresh")) << id;
            tip->close();
            return text;
        };
        EXPECT_EQ(shown(1), "<p>H: 12.5 m</p>");
        EXPECT_EQ(shown(3), "<p>from the source: 3</p>");
        // The a gives x and leaves b with its lone sign. Name2 is not a valid name and stays,
        // while Nope is unknown and Pic is NULL, so both become empty.
        EXPECT_EQ(shown(4), "<p>xb%|%Name2%||100%|</p>");
        EXPECT_EQ(shown(5), "<p>&lt;b&gt;bold&lt;/b&gt; &amp; &quot;q&quot;</p>");
        // The balloon has been closed by now but not yet destroyed, as no event loop has run
        // since, so its title can still be read.
        EXPECT_EQ(app.last()->title, L"<b>bold</b> & \"q\"");
        EXPECT_EQ(Shown(shown(7)), "Plain <i>x</i>");
        // Feature 6 has a source, but neither of them has a template. There is no row 99 at all.
        for (std::int64_t nothing : {6, 99})
            EXPECT_EQ(shown(nothing), "(nothing)") << nothing;

        // Lengths are converted when the template is filled: 12.5 / 0.3048 = 41.010498687664. The
        // letter m belongs to the template's own text and therefore stays.
        app.SetLengthUnit(orv::Feet);
        EXPECT_EQ(shown(1), "<p>H: 41.010498687664 m</p>");
        EXPECT_EQ(shown(2), "<p>H: 0 m</p>");
        app.SetLengthUnit(orv::Meters);

        // Keys outside the model, and no open model, show nothing.
        const std::size_t made = app.made.size();
        // An unknown class, a negative class and a negative feature number each have to stop
        // before a balloon is made.
        for (const Key& key : {Key(9999, 1), Key(-1, 1), Key(buildings, -1)})
            orv::ToolTip::Show(key, orv::ToolTip::Pinned);
        app.active = nullptr;
        orv::ToolTip::Show({buildings, 1}, orv::ToolTip::Hover);
        app.active = &document;
        EXPECT_EQ(app.made.size(), made);
        EXPECT_TRUE(prompt->requests().empty());
    });
}

// A document whose model explorer is the test's.
class ExplorerDocument : public SelectingDocument {
public:
    // May stay null, which stands for a document without a model explorer.
    std::shared_ptr<orv::ModelExplorerModel> explorer;
    std::shared_ptr<orv::ModelExplorerModel> GetModelExplorerModel() const override {
        return explorer;
    }
};

// Without a template of its own or of its data source, a feature takes its class's default
// template from the active document's model explorer, expanded as any other.
TEST(ToolTipTest, TheClassDefaultOfTheModelExplorerComesThird) {
    fwtest::RunIsolated([] {
        svtest::DestroyWidgetApp();
        TipApp& app = svtest::WidgetApp<TipApp>();
        svtest::ScopedPrompt prompt;
        fwtest::Env().writeIdentity(fwtest::kIdentity);
        ASSERT_TRUE(app.LoadSettings());
        fwtest::Env().dir().mkdir("resources/assets");
        fwtest::Env().dir().mkdir("resources/styles");
        app.SetResourceDataPath(QString::fromStdString(fwtest::Env().dir().sub("resources")));
        orv::api::NewCityModelConfig config;
        config.name = L"Town";
        const std::string path = fwtest::Env().dir().sub("Town.sqlite");
        ASSERT_TRUE(app.NewCityModel(config, QString::fromStdString(path)));
        sqlite3* writer = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
        Exec(writer, "INSERT INTO \"DataSources\" (\"_GUID\", \"_ToolTip\") VALUES "
                     "('{guid-1}', '<p>source %_ID%</p>'), ('{guid-2}', NULL)");
        // The rows walk through the order of precedence: own and source template, source only,
        // neither, a source whose template is NULL, and an own template that is an empty string.
        Exec(writer, "INSERT INTO \"Buildings\" (\"_ID\", \"_ToolTip\", \"_DataSourceID\") "
                     "VALUES (1, '<p>own %_ID%</p>', '{guid-1}'), (2, NULL, '{guid-1}'), "
                     "(3, NULL, NULL), (4, NULL, '{guid-2}'), (5, '', NULL)");
        Exec(writer, "INSERT INTO \"Roads\" (\"_ID\") VALUES (1)");
        sqlite3_close(writer);

        auto city = std::make_shared<TestCity>();
        ASSERT_TRUE(city->OpenAt(svtest::WidenUtf8(path)));
        ExplorerDocument document;
        document.city = city;
        app.active = &document;
        const short buildings = city->Db()->GetClassID(L"Buildings");
        const short roads = city->Db()->GetClassID(L"Roads");
        ASSERT_GE(buildings, 0);
        ASSERT_GE(roads, 0);
        auto shown = [&](short cls, std::int64_t id) -> QString {
            const std::size_t before = app.made.size();
            orv::ToolTip::Show({cls, id}, orv::ToolTip::Hover);
            if (app.made.size() == before)
                return "(nothing)";
            const QString text = app.last()->getText();
            app.last()->close();
            return text;
        };

        // No explorer: the third step has nothing to give.
        EXPECT_EQ(shown(buildings, 3), "(nothing)");

        document.explorer = std::make_shared<orv::ModelExplorerModel>(city);
        const QModelIndex item = document.explorer->getModelExplorerItemIndex("Buildings");
        ASSERT_TRUE(item.isValid());
        // The template belongs to the class, yet its placeholder is filled from the feature, so
        // every building without a nearer template gets its own number.
        document.explorer->setToolTip({item}, "<p>class %_ID%</p>");
        // Building 1 has both templates and its own one wins; building 2 falls back to its source.
        // Buildings 3 to 5 reach the class, where an empty string counts as no template just as
        // NULL does.
        EXPECT_EQ(shown(buildings, 1), "<p>own 1</p>");
        EXPECT_EQ(shown(buildings, 2), "<p>source 2</p>");
        EXPECT_EQ(shown(buildings, 3), "<p>class 3</p>");
        EXPECT_EQ(shown(buildings, 4), "<p>class 4</p>");
        EXPECT_EQ(shown(buildings, 5), "<p>class 5</p>");
        // A class whose explorer row has no template shows nothing.
        const QModelIndex roadsItem = document.explorer->getModelExplorerItemIndex("Roads");
        ASSERT_TRUE(roadsItem.isValid());
        // Sets the empty template explicitly, so the result does not depend on what the row held
        // before.
        document.explorer->setToolTip({roadsItem}, QString());
        EXPECT_EQ(shown(roads, 1), "(nothing)");
        EXPECT_TRUE(prompt->requests().empty());
        // The application holds a plain pointer to the document, which is about to go out of
        // scope.
        app.active = nullptr;
    });
}

TEST(ToolTipTest, OnePinnedBalloonPerFeatureThatSelectsAndRefreshes) {
    fwtest::RunIsolated([] {
        svtest::DestroyWidgetApp();
        TipApp& app = svtest::WidgetApp<TipApp>();
        svtest::ScopedPrompt prompt;
        fwtest::Env().writeIdentity(fwtest::kIdentity);
        ASSERT_TRUE(app.LoadSettings());
        fwtest::Env().dir().mkdir("resources/assets");
        fwtest::Env().dir().mkdir("resources/styles");
        app.SetResourceDataPath(QString::fromStdString(fwtest::Env().dir().sub("resources")));
        orv::api::NewCityModelConfig config;
        config.name = L"Town";
        const std::string path = fwtest::Env().dir().sub("Town.sqlite");
        ASSERT_TRUE(app.NewCityModel(config, QString::fromStdString(path)));
        sqlite3* writer = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
        // This connection stays open until near the end, because the test changes templates while
        // the model is in use.
        Exec(writer, "INSERT INTO \"Buildings\" (\"_ID\", \"_ToolTip\") VALUES "
                     "(1, '<p>one</p>'), (2, '<p>two</p>'), (3, '<p>three</p>')");

        auto city = std::make_shared<TestCity>();
        ASSERT_TRUE(city->OpenAt(svtest::WidenUtf8(path)));
        SelectingDocument document;
        document.city = city;
        document.selection = std::make_shared<orv::SelectionSet>(city->Db());
        app.active = &document;
        const short buildings = city->Db()->GetClassID(L"Buildings");
        const short layers = city->Db()->GetClassID(L"Layers");
        ASSERT_GE(buildings, 0);
        ASSERT_GE(layers, 0);
        // Confirms that the class used further down really is one whose features cannot be
        // selected.
        ASSERT_FALSE(document.selection->isSelectableClassID(layers));

        orv::ToolTip::Show({buildings, 1}, orv::ToolTip::Pinned);
        QPointer<Tip> first = app.last();
        orv::ToolTip::Show({buildings, 1}, orv::ToolTip::Pinned);
        QPointer<Tip> second = app.last();
        // The call to open() has to come first: it delivers the deferred deletion that the null
        // check on the first balloon waits for.
        EXPECT_EQ(app.open(), 1);
        EXPECT_TRUE(first.isNull()); // closed and gone
        ASSERT_FALSE(second.isNull());
        orv::ToolTip::Show({buildings, 2}, orv::ToolTip::Pinned);
        EXPECT_EQ(app.open(), 2);
        // A hover balloon of the same feature is another matter.
        orv::ToolTip::Show({buildings, 2}, orv::ToolTip::Hover);
        EXPECT_EQ(app.open(), 3);
        app.last()->close();

        // Select makes the selection exactly this feature.
        document.selection->combineFeature(orv::api::FeatureSet::Add, buildings, 3);
        // Building 3 was added beforehand, so a button that merely added its feature would leave
        // two keys and fail here.
        second->button("btnSelect")->click();
        EXPECT_EQ(Selected(*document.selection), (std::set<Key>{{buildings, 1}}));
        Tip other(QString(), orv::BalloonInfo::RightBar);
        other.setFeatureId({layers, 1});
        // Selecting a feature of an unselectable class still clears the set. Building 1 from the
        // step before must be gone.
        other.selectFeature();
        EXPECT_TRUE(Selected(*document.selection).empty());
        // Keys with -1 hide the buttons.
        for (const Key& key : {Key(-1, 1), Key(layers, -1)}) {
            other.setFeatureId(key);
            EXPECT_FALSE(other.shows("btnSelect") || other.shows("btnRefresh"));
        }
        other.setFeatureId({layers, 1});
        EXPECT_TRUE(other.shows("btnSelect") && other.shows("btnRefresh"));

        // Refresh reads the feature again; the balloon keeps its place.
        Exec(writer, "UPDATE \"Buildings\" SET \"_ToolTip\" = '<p>one, again</p>' WHERE _ID = 1");
        // Taken after the database change and before the click, so any move in between is due to
        // the refresh.
        const QPoint place = second->pos();
        second->button("btnRefresh")->click();
        EXPECT_EQ(second->getText(), "<p>one, again</p>");
        EXPECT_EQ(second->pos(), place);

        // A feature whose template became empty closes its pinned balloon and opens none.
        Exec(writer, "UPDATE \"Buildings\" SET \"_ToolTip\" = NULL WHERE _ID = 1");
        const std::size_t made = app.made.size();
        orv::ToolTip::Show({buildings, 1}, orv::ToolTip::Pinned);
        EXPECT_EQ(app.made.size(), made);
        // Either state is accepted, since the closed balloon may still be waiting for its
        // deletion.
        EXPECT_TRUE(second.isNull() || !second->isVisible());
        // The balloon left is the pinned one of feature 2.
        EXPECT_EQ(app.open(), 1);
        // ...and a new one of that feature is pinned as usual once it has a template again.
        Exec(writer, "UPDATE \"Buildings\" SET \"_ToolTip\" = '<p>back</p>' WHERE _ID = 1");
        orv::ToolTip::Show({buildings, 1}, orv::ToolTip::Pinned);
        // Showing it twice proves that the replaced balloon is tracked again. Two are open: this
        // one and that of feature 2.
        orv::ToolTip::Show({buildings, 1}, orv::ToolTip::Pinned);
        EXPECT_EQ(app.open(), 2);
        sqlite3_close(writer);
        for (const QPointer<Tip>& tip : app.made)
            if (tip)
                tip->close();
        EXPECT_EQ(app.open(), 0);
        app.active = nullptr;
    });
}

} // namespace tool_tip_test
