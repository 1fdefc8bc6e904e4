#include <functional>
#include <string>
#include <vector>

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "Dialogs/AppPreferencesDialog.h"
#include "svframework/Widgets/IAppPreferencesPageHandler.h"
#include "svtest/LogCapture.h"
#include "svtest/ScriptedPrompt.h"

namespace app_preferences_dialog_test {

using apptest::App;

// A page that is its own handler and writes every call into a shared journal.
class RecordingPage : public QWidget, public orv::IAppPreferencesPageHandler {
public:
    RecordingPage(const QString& title, std::vector<std::string>* journal) : m_journal(journal) {
        setWindowTitle(title);
    }
    bool valid = true;
    QString message;

    bool validate(QString& out) override {
        note("validate");
        // The text is handed out only on failure, and an empty one leaves the caller's string
        // empty, which lets a test provoke the dialog's general message.
        if (!valid)
            out = message;
        return valid;
    }
    bool save() override {
        note("save");
        return true;
    }
    void load() override { note("load"); }
    void reset() override { note("reset"); }

private:
    // The title is read at the time of the call, so entries written after a rename carry the new
    // title.
    void note(const char* what) { m_journal->push_back(windowTitle().toStdString() + " " + what); }
    // Not owned; the journal must outlive the page.
    std::vector<std::string>* m_journal;
};

QListWidget* List(orv::AppPreferencesDialog& dialog) {
    return dialog.findChild<QListWidget*>();
}
QStackedWidget* Stack(orv::AppPreferencesDialog& dialog) {
    return dialog.findChild<QStackedWidget*>();
}
QPushButton* Button(orv::AppPreferencesDialog& dialog, QDialogButtonBox::StandardButton which) {
    return dialog.findChild<QDialogButtonBox*>()->button(which);
}

class AppPreferencesDialogTest : public ::testing::Test {
protected:
    // Widgets need a running application, so it is made before a test body builds its dialog.
    void SetUp() override { App(); }
    // As a fixture member it outlives the dialogs and pages that are local to a test body.
    std::vector<std::string> journal;
    svtest::ScopedPrompt prompt;
};

TEST_F(AppPreferencesDialogTest, FirstPageShowsAtOnceAndStaysSelected) {
    orv::AppPreferencesDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Application Preferences");
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    auto* first = new RecordingPage("First", &journal);
    auto* second = new RecordingPage("Second", &journal);
    // The same object goes in twice, once as the widget to show and once as the handler to call.
    ASSERT_TRUE(dialog.addPage(first, first));
    EXPECT_EQ(List(dialog)->currentRow(), 0);
    EXPECT_EQ(Stack(dialog)->currentWidget(), first);
    ASSERT_TRUE(dialog.addPage(second, second));
    EXPECT_EQ(List(dialog)->currentRow(), 0);
    EXPECT_EQ(Stack(dialog)->currentWidget(), first);
    // Each page is loaded once, when it is added, and not when it is first shown.
    EXPECT_EQ(journal, (std::vector<std::string>{"First load", "Second load"}));
    // The comparison is exact, so an item that could also be dragged, checked or edited would fail
    // it.
    EXPECT_EQ(List(dialog)->item(1)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);

    dialog.setCurrentPage(second);
    EXPECT_EQ(Stack(dialog)->currentWidget(), second);
    EXPECT_EQ(dialog.findPage("Second"), second);
    // Titles are matched with regard to case.
    EXPECT_EQ(dialog.findPage("second"), nullptr);
}

TEST_F(AppPreferencesDialogTest, RefusesNullsAndDuplicateTitles) {
    orv::AppPreferencesDialog dialog;
    auto* first = new RecordingPage("General", &journal);
    ASSERT_TRUE(dialog.addPage(first, first));
    svtest::LogCapture log;
    RecordingPage twin("General", &journal);
    EXPECT_FALSE(dialog.addPage(&twin, &twin));
    EXPECT_FALSE(dialog.addPage(nullptr, first));
    RecordingPage other("Other", &journal);
    EXPECT_FALSE(dialog.addPage(&other, nullptr));
    // Of the three refusals only the duplicate title logs a warning; the null page and the null
    // handler are turned down without one.
    EXPECT_EQ(log.messages(log4cplus::WARN_LOG_LEVEL),
              (std::vector<std::string>{"AppPreferencesDialog : Unable to add preference page "
                                        "with window title of existing page."}));
    EXPECT_EQ(List(dialog)->count(), 1);
    EXPECT_EQ(Stack(dialog)->count(), 1);
    // A refused page is not adopted by the dialog and stays with its caller.
    EXPECT_EQ(twin.parent(), nullptr);
}

TEST_F(AppPreferencesDialogTest, RenamedPageCannotBeSelected) {
    orv::AppPreferencesDialog dialog;
    auto* first = new RecordingPage("A", &journal);
    auto* second = new RecordingPage("B", &journal);
    dialog.addPage(first, first);
    dialog.addPage(second, second);
    // The page was added as "B", so its new title no longer matches what the dialog knows;
    // selecting it warns and leaves row 0 current.
    second->setWindowTitle("C");
    svtest::LogCapture log;
    dialog.setCurrentPage(second);
    EXPECT_EQ(List(dialog)->currentRow(), 0);
    EXPECT_EQ(log.messages(log4cplus::WARN_LOG_LEVEL),
              (std::vector<std::string>{"AppPreferencesDialog : Unknown preference page."}));
}

TEST_F(AppPreferencesDialogTest, RestoreDefaultsResetsEveryPageAndCancelSavesNothing) {
    orv::AppPreferencesDialog dialog;
    auto* first = new RecordingPage("First", &journal);
    auto* second = new RecordingPage("Second", &journal);
    dialog.addPage(first, first);
    dialog.addPage(second, second);
    journal.clear();
    Button(dialog, QDialogButtonBox::RestoreDefaults)->click();
    // Handler-map order is the pages' address order.
    const bool firstLower = std::less<QWidget*>()(first, second);
    const std::vector<std::string> resets =
        firstLower ? std::vector<std::string>{"First reset", "Second reset"}
                   : std::vector<std::string>{"Second reset", "First reset"};
    EXPECT_EQ(journal, resets);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    Button(dialog, QDialogButtonBox::Cancel)->click();
    // An unchanged journal after Cancel shows that no page was validated or saved.
    EXPECT_EQ(journal, resets);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(AppPreferencesDialogTest, OkReportsTheFirstInvalidPageInAddressOrder) {
    struct Case {
        const char* message;
        const wchar_t* shown;
    };
    // An empty message brings up the general sentence, while "Bad value here." is shown as it is.
    for (const Case& c : {Case{"", L"An invalid value has been specified."},
                          Case{"Bad value here.", L"Bad value here."}}) {
        journal.clear();
        orv::AppPreferencesDialog dialog;
        // Without being shown first, the dialog could not be found still visible at the end.
        dialog.show();
        auto* first = new RecordingPage("First", &journal);
        auto* second = new RecordingPage("Second", &journal);
        dialog.addPage(first, first);
        dialog.addPage(second, second);
        first->valid = second->valid = false;
        first->message = second->message = QString::fromLatin1(c.message);
        // Both pages are invalid, so the one at the lower address is asked first and stops the
        // run. If that is the second page, the journal holds just "Second validate".
        RecordingPage* low = std::less<QWidget*>()(first, second) ? first : second;
        journal.clear();
        // The answer has to be queued before the click, because the box is raised while the click
        // is being handled.
        prompt->answerMessage(orv::UiPrompt::Close);
        Button(dialog, QDialogButtonBox::Ok)->click();
        EXPECT_EQ(journal,
                  (std::vector<std::string>{low->windowTitle().toStdString() + " validate"}));
        const auto requests = prompt->requests();
        ASSERT_FALSE(requests.empty());
        // The fixture's prompt serves both rounds of the loop, so the latest request is the one
        // that belongs to this round.
        EXPECT_EQ(requests.back().title, L"Validation Warning");
        EXPECT_EQ(requests.back().text, c.shown);
        EXPECT_EQ(requests.back().icon, orv::UiPrompt::Icon::Information);
        EXPECT_EQ(requests.back().buttons, orv::UiPrompt::Close);
        // The dialog turns to the failing page in both the stack and the list, and stays open for
        // a correction.
        EXPECT_EQ(Stack(dialog)->currentWidget(), low);
        EXPECT_EQ(List(dialog)->currentItem()->text(), low->windowTitle());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
}

TEST_F(AppPreferencesDialogTest, OkSavesEveryValidPageThenAccepts) {
    orv::AppPreferencesDialog dialog;
    dialog.show();
    auto* first = new RecordingPage("First", &journal);
    auto* second = new RecordingPage("Second", &journal);
    dialog.addPage(first, first);
    dialog.addPage(second, second);
    journal.clear();
    Button(dialog, QDialogButtonBox::Ok)->click();
    const bool firstLower = std::less<QWidget*>()(first, second);
    const std::string a = firstLower ? "First" : "Second";
    const std::string b = firstLower ? "Second" : "First";
    // Saving starts only after every page has passed validation, so an invalid page cannot leave
    // others half saved. With the first page lower the order is First validate, Second validate,
    // First save, Second save.
    EXPECT_EQ(journal, (std::vector<std::string>{a + " validate", b + " validate", a + " save",
                                                 b + " save"}));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(AppPreferencesDialogTest, OkWithoutPagesAcceptsAtOnce) {
    orv::AppPreferencesDialog dialog;
    dialog.show();
    Button(dialog, QDialogButtonBox::Ok)->click();
    // A new dialog's result is Rejected, so Accepted can only come from the click, even with
    // nothing to validate or save.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace app_preferences_dialog_test
