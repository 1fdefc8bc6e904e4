/*
 * Checks the prompt that answers the program's questions from a JSON file instead of from a user.
 * The file maps a title, or a dialog's class name, to a list of answers, and each question takes
 * the next one from its list. When a list runs out or has no entry for the question, the answer is
 * a cancel. The tests go through each kind of question, the filling of dialog fields, the
 * selection in lists and a file that cannot be parsed.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QSpinBox>
#include <QStringListModel>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "Headless/HeadlessPrompt.h"
#include "svtest/LogCapture.h"
#include "svtest/TempDir.h"

namespace headless_prompt_test {

// Answers by title and in order, then cancels; own dialogs by class name, their fields filled
// by object name; every question logged.
TEST(HeadlessPrompt, AnswersFromTheFileInOrderThenCancels) {
    apptest::App();
    svtest::TempDir dir("headless-prompt");
    // The outer list is the queue of answers. "Pick" therefore holds a single answer made of two
    // paths, and "ThemeDialog" a single answer whose keys are the object names of the fields.
    dir.write("answers.json", R"({
        "Save Modified": ["Save", "Cancel"],
        "Name": ["Oak Street"],
        "Pick": [["/a.shp", "/b.shp"]],
        "Colour": ["#ff8000"],
        "Menu": [7],
        "ThemeDialog": [{"name": "Heights", "enabled": true, "count": 12, "kind": "Ramp"}]
    })");
    HeadlessPrompt prompt(QString::fromStdString(dir.sub("answers.json")));
    svtest::LogCapture log;

    orv::UiPrompt::Message box;
    box.title = L"Save Modified";
    box.text = L"Save document 'x'?";
    EXPECT_EQ(prompt.message(box), orv::UiPrompt::Save);
    EXPECT_EQ(prompt.message(box), orv::UiPrompt::Cancel);
    // The box offers only Yes and No, yet an exhausted queue still gives Cancel.
    box.buttons = orv::UiPrompt::Yes | orv::UiPrompt::No;
    EXPECT_EQ(prompt.message(box), orv::UiPrompt::Cancel); // none left
    box.title = L"Unknown";
    EXPECT_EQ(prompt.message(box), orv::UiPrompt::Cancel);

    orv::UiPrompt::Input input;
    input.title = L"Name";
    const orv::UiPrompt::InputAnswer text = prompt.input(input);
    EXPECT_TRUE(text.accepted);
    EXPECT_EQ(text.text, L"Oak Street");
    EXPECT_FALSE(prompt.input(input).accepted);

    orv::UiPrompt::File files;
    files.kind = orv::UiPrompt::Kind::OpenFiles;
    files.title = L"Pick";
    EXPECT_EQ(prompt.file(files), (std::vector<std::wstring>{L"/a.shp", L"/b.shp"}));

    orv::UiPrompt::Color colour;
    colour.title = L"Colour";
    const orv::UiPrompt::ColorAnswer chosen = prompt.color(colour);
    EXPECT_TRUE(chosen.accepted);
    // A colour written without alpha comes back opaque: FF for alpha, then FF, 80 and 00 for red,
    // green and blue.
    EXPECT_EQ(chosen.argb, 0xFFFF8000u);

    // The request carries no title; its answers are listed under "Menu". The second call finds
    // none left and gives 0, which stands for no choice.
    EXPECT_EQ(prompt.menu(orv::UiPrompt::Menu()), 7);
    EXPECT_EQ(prompt.menu(orv::UiPrompt::Menu()), 0);

    QDialog dialog;
    auto* name = new QLineEdit(&dialog);
    name->setObjectName("name");
    auto* enabled = new QCheckBox(&dialog);
    enabled->setObjectName("enabled");
    auto* count = new QSpinBox(&dialog);
    count->setObjectName("count");
    auto* kind = new QComboBox(&dialog);
    kind->setObjectName("kind");
    // The combo box starts on "Unique", so finding "Ramp" afterwards shows that the answer was
    // applied by its text.
    kind->addItems({"Unique", "Ramp"});
    orv::UiPrompt::Dialog request;
    request.widget = &dialog;
    request.className = "ThemeDialog";
    // The results are those of QDialog: 1 is accepted, 0 rejected.
    EXPECT_EQ(prompt.dialog(request), 1);
    EXPECT_EQ(name->text(), "Heights");
    EXPECT_TRUE(enabled->isChecked());
    EXPECT_EQ(count->value(), 12);
    EXPECT_EQ(kind->currentText(), "Ramp");
    EXPECT_EQ(prompt.dialog(request), 0);

    const auto lines = log.messages(log4cplus::INFO_LOG_LEVEL);
    // One line for each question, cancelled ones included: four messages, two inputs, one file,
    // one colour, two menus and two dialogs make twelve.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("PROMPT: ", 0) == 0; }),
              12);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "PROMPT: message \"Save Modified\": Save document 'x'? -> Save"),
              lines.end());
}

// A list (the merge dialog's list of proposals) is answered by the entry to pick: by its text,
// else by its row; an entry that is not there picks nothing and is logged.
TEST(HeadlessPrompt, ListsPickTheNamedEntry) {
    apptest::App();
    svtest::TempDir dir("headless-prompt-list");
    // Four answers for four calls. "P1" matches by text and 2 is the row of "P2"; "p1" differs in
    // case and 7 lies past the three rows, so neither picks anything.
    dir.write("answers.json", R"({"MergeDialog": [{"list": "P1"}, {"list": 2},
                                                  {"list": "p1"}, {"list": 7}]})");
    HeadlessPrompt prompt(QString::fromStdString(dir.sub("answers.json")));
    QDialog dialog;
    auto* list = new QListView(&dialog);
    list->setObjectName("list");
    list->setModel(new QStringListModel({"master", "P1", "P2"}, list));
    orv::UiPrompt::Dialog request;
    request.widget = &dialog;
    request.className = "MergeDialog";
    const auto current = [list] { return list->currentIndex().data().toString(); };
    EXPECT_EQ(prompt.dialog(request), 1);
    EXPECT_EQ(current(), "P1");
    EXPECT_EQ(prompt.dialog(request), 1);
    EXPECT_EQ(current(), "P2");
    for (int i = 0; i < 2; ++i) {
        // "P2" is still current from the call before. Clearing it first means that an empty text
        // afterwards proves nothing was picked.
        list->setCurrentIndex(QModelIndex());
        svtest::LogCapture log;
        // A field that cannot be filled does not cancel the dialog; it is still accepted and only
        // a warning is logged.
        EXPECT_EQ(prompt.dialog(request), 1);
        EXPECT_EQ(current(), "");
        const auto warnings = log.messages(log4cplus::WARN_LOG_LEVEL);
        EXPECT_EQ(warnings, std::vector<std::string>{
                                "PROMPT: dialog \"MergeDialog\" has no field 'list' to fill"});
    }
}

// The broken file is reported once, while the prompt is constructed, so capturing has to start
// before that.
TEST(HeadlessPrompt, UnreadableAnswersCancelEverything) {
    apptest::App();
    svtest::TempDir dir("headless-prompt-bad");
    dir.write("answers.json", "{not json");
    svtest::LogCapture log;
    HeadlessPrompt prompt(QString::fromStdString(dir.sub("answers.json")));
    EXPECT_EQ(log.errors().size(), 1u);
    orv::UiPrompt::Message box;
    box.title = L"not";
    EXPECT_EQ(prompt.message(box), orv::UiPrompt::Cancel);
}

} // namespace headless_prompt_test
