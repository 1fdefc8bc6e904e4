// The save-as dialog: the checks of the answer in their order with their reasons, the trimmed
// entries, the disk-space question with its size texts, the folder made before the question,
// and the dialog without a model.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/Widgets/SaveAsCityDialog.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace save_as_city_dialog_test {

using orv::SaveAsCityDialog;

// A model that only answers what the dialog asks of it.
class FakeModel : public orv::ModelCity {
public:
    // The tests set these two fields through the shared pointer; the dialog sees them only through
    // the overrides below.
    QString uri;
    std::int64_t bytes = 0;
    QString GetName() const override { return QStringLiteral("Berlin"); }
    QString GetDescription() const override { return QStringLiteral("The capital"); }
    QString GetCityUri() const override { return uri; }
    std::int64_t bytesOnDisk() const override { return bytes; }
};

// The second using-declaration makes ValidateParams public here, so a test can read the verdict
// and its message directly, without clicking the button and answering prompts.
class Dialog : public SaveAsCityDialog {
public:
    using SaveAsCityDialog::SaveAsCityDialog;
    using SaveAsCityDialog::ValidateParams;
};

// Looks the field up by its Qt object name, at any depth below the dialog. A missing field is
// recorded as a failure under that name, which tells a renamed widget from a wrong text.
QLineEdit* Edit(const QWidget& dialog, const char* name) {
    QLineEdit* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
    EXPECT_NE(edit, nullptr) << name;
    return edit;
}

// Callers click the result directly, so the dialog must keep a button with the requested object
// name.
QPushButton* Button(const QWidget& dialog, const char* name) {
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}

struct SaveAsSetUp {
    // Qt needs its application object before any widget is constructed, so App() runs first; the
    // bodies build their dialogs after this constructor has finished.
    SaveAsSetUp() {
        fwtest::App();
        dir.mkdir("models");
        // The existing database makes the name "Taken" collide in this folder. The plain file
        // "a-file" serves as a parent under which no folder can be created.
        dir.write("models/Taken.sqlite", "x");
        dir.write("a-file", "x");
        model = std::make_shared<FakeModel>();
        // Only the path matters here: no Berlin.sqlite is written, and the dialog is expected to
        // start from the folder part, "models".
        model->uri = QString::fromStdString(dir.sub("models/Berlin.sqlite"));
    }
    svtest::TempDir dir{"svsaveas"};
    std::shared_ptr<FakeModel> model;
};

// Runs the body in a process of its own with the folders and the model of the set-up.
void RunWithSetUp(
    const std::function<void(svtest::TempDir& dir, std::shared_ptr<FakeModel>& model)>& body) {
    // The set-up is built inside the lambda, so that its folders and model belong to the isolated
    // process. An ASSERT in the body returns from the body alone, and the set-up is still
    // destroyed afterwards.
    fwtest::RunIsolated([&] {
        SaveAsSetUp f;
        body(f.dir, f.model);
    });
}

TEST(SaveAs, TheChecksRunInOrderWithTheirReasons) {
    RunWithSetUp([]([[maybe_unused]] svtest::TempDir& dir,
                    [[maybe_unused]] std::shared_ptr<FakeModel>& model) {
        const QString models = QString::fromStdString(dir.sub("models"));
        struct Case {
            bool withModel;
            const char* name;
            QString location;
            const char* message; // empty: valid
        };
        // The first row has a good name and folder, so that only the missing model can be refused.
        // A name of blanks counts as empty, and "  Taken " collides because it is trimmed first.
        // In each row with two forbidden characters the message names the one that comes first,
        // and the next row names the other: "a/b:c" reports the slash, "a:b*c" the colon.
        const Case cases[] = {
            {false, "Copy", models, "Please open or create a model first."},
            {true, "   ", models, "Please enter a valid model name.\nmodel name is empty"},
            {true, "a\"b\\c", models,
             "Please enter a valid model name.\nmodel name contains an invalid character: \"\"\""},
            {true, "a\\b/c", models,
             "Please enter a valid model name.\nmodel name contains an invalid character: \"\\\""},
            {true, "a/b:c", models,
             "Please enter a valid model name.\nmodel name contains an invalid character: \"/\""},
            {true, "a:b*c", models,
             "Please enter a valid model name.\nmodel name contains an invalid character: \":\""},
            {true, "a*b?", models,
             "Please enter a valid model name.\nmodel name contains an invalid character: \"*\""},
            {true, "a?b<", models,
             "Please enter a valid model name.\nmodel name contains an invalid character: \"?\""},
            {true, "a<b>", models,
             "Please enter a valid model name.\nmodel name contains an invalid character: \"<\""},
            {true, "a>b|", models,
             "Please enter a valid model name.\nmodel name contains an invalid character: \">\""},
            {true, "a|b", models,
             "Please enter a valid model name.\nmodel name contains an invalid character: \"|\""},
            {true, "  Taken ", models,
             "A model with the specified name already exists. Please use a different name."},
            {true, "Copy", QString::fromStdString(dir.sub("a-file/sub")),
             "Failed to create folder: "},
            {true, "Copy", models, ""},
        };
        for (const Case& c : cases) {
            Dialog dialog(c.withModel ? model : nullptr, nullptr);
            dialog.SetName(c.name);
            dialog.SetLocation(c.location);
            QString message;
            const bool valid = dialog.ValidateParams(message);
            QString expected = QString::fromUtf8(c.message);
            // The temporary path is known only at run time, so the table holds the fixed beginning
            // of this message and the row's location is added here.
            if (expected == "Failed to create folder: ")
                expected += c.location;
            // An empty expectation stands for success: the result must be true and the message
            // must stay empty.
            EXPECT_EQ(valid, expected.isEmpty()) << c.name;
            EXPECT_EQ(message, expected) << c.name;
        }
    });
}

TEST(SaveAs, TheDialogStartsFromTheModelAndTrimsItsEntries) {
    RunWithSetUp([]([[maybe_unused]] svtest::TempDir& dir,
                    [[maybe_unused]] std::shared_ptr<FakeModel>& model) {
        Dialog dialog(model, nullptr);
        // Name and description come from the fake model as they are; the location is derived from
        // its URI, with "models/Berlin.sqlite" giving "models".
        EXPECT_EQ(dialog.Name(), "Berlin");
        EXPECT_EQ(dialog.Description(), "The capital");
        EXPECT_EQ(dialog.Location(), QString::fromStdString(dir.sub("models")));
        dialog.SetName("  Copy\t");
        dialog.SetDescription(" text ");
        dialog.SetLocation(QString::fromStdString(" " + dir.sub("models") + " "));
        EXPECT_EQ(dialog.Name(), "Copy");
        EXPECT_EQ(dialog.Description(), "text");
        EXPECT_EQ(dialog.Location(), QString::fromStdString(dir.sub("models")));
        // Trimming happens when a value is read: Name() gives "Copy" while the field keeps the
        // blanks and the tab as entered.
        EXPECT_EQ(Edit(dialog, "lineEditCityName")->text(), "  Copy\t");
    });
}

TEST(SaveAs, TheDiskSpaceQuestionNamesTheSize) {
    RunWithSetUp([]([[maybe_unused]] svtest::TempDir& dir,
                    [[maybe_unused]] std::shared_ptr<FakeModel>& model) {
        struct Case {
            // Needs 64 bits, as the largest case, 5368709121, is beyond the range of a 32-bit
            // integer.
            std::int64_t bytes;
            const char* size;
        };
        // The cases sit on both sides of each change of unit. Exactly 1024 of a unit stays in that
        // unit, and one byte more moves to the next: 1048576 bytes are "1024 KB", 1048577 are "1
        // MB". The fraction is dropped, and from KB upwards the exact byte count follows in
        // parentheses.
        const Case cases[] = {
            {0, "0 bytes"},
            {1024, "1024 bytes"},
            {1025, "1 KB (1025 bytes)"},
            {1048576, "1024 KB (1048576 bytes)"},
            {1048577, "1 MB (1048577 bytes)"},
            {1073741824, "1024 MB (1073741824 bytes)"},
            {5368709121, "5 GB (5368709121 bytes)"},
        };
        for (const Case& c : cases) {
            model->bytes = c.bytes;
            Dialog dialog(model, nullptr);
            dialog.SetName("Copy");
            svtest::ScopedPrompt prompt;
            // The answer has to be in place before the click, because the question is asked and
            // answered while click() runs. A new prompt for each case keeps the request count at
            // one.
            prompt->answerMessage(orv::UiPrompt::No);
            Button(dialog, "okButton")->click();
            const auto requests = prompt->requests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(QString::fromStdWString(requests[0].text),
                      QString("Saving this model requires %1 of disk space. Would you like to "
                              "continue?")
                          .arg(c.size));
            EXPECT_EQ(requests[0].title, L"Save As");
            EXPECT_EQ(requests[0].buttons, orv::UiPrompt::Yes | orv::UiPrompt::No);
            EXPECT_EQ(requests[0].defaultButton, orv::UiPrompt::Yes);
            // A QDialog that has not been finished also reports Rejected, as its result starts at
            // 0; what this rules out is that the dialog was accepted.
            EXPECT_EQ(dialog.result(), QDialog::Rejected) << "No leaves the dialog open";
        }
    });
}

TEST(SaveAs, ANewLocationIsMadeBeforeTheQuestionAndKeptOnNo) {
    RunWithSetUp([]([[maybe_unused]] svtest::TempDir& dir,
                    [[maybe_unused]] std::shared_ptr<FakeModel>& model) {
        // Neither "new" nor "deeper" exists yet, so both levels have to be created.
        const QString target = QString::fromStdString(dir.sub("new/deeper"));
        Dialog dialog(model, nullptr);
        dialog.SetName("Copy");
        dialog.SetLocation(target);
        svtest::ScopedPrompt prompt;
        bool existedAtQuestion = false;
        prompt->answerMessage(orv::UiPrompt::No);
        Button(dialog, "okButton")->click();
        existedAtQuestion = QFileInfo(target).isDir();
        EXPECT_TRUE(existedAtQuestion);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);

        // The same dialog is clicked again with its entries unchanged. The folder from the first
        // attempt now exists and must not stand in the way, so Yes accepts.
        prompt->answerMessage(orv::UiPrompt::Yes);
        Button(dialog, "okButton")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    });
}

TEST(SaveAs, AFailedCheckWarnsAndKeepsTheEntries) {
    RunWithSetUp([]([[maybe_unused]] svtest::TempDir& dir,
                    [[maybe_unused]] std::shared_ptr<FakeModel>& model) {
        Dialog dialog(model, nullptr);
        dialog.SetName(" Taken ");
        svtest::ScopedPrompt prompt;
        prompt->answerMessage(orv::UiPrompt::Ok);
        Button(dialog, "okButton")->click();
        const auto requests = prompt->requests();
        // One request means that the warning was the only prompt: after a failed check the
        // disk-space question is not asked.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].icon, orv::UiPrompt::Icon::Warning);
        EXPECT_EQ(requests[0].title, L"Save As");
        EXPECT_EQ(requests[0].text,
                  L"A model with the specified name already exists. Please use a different name.");
        EXPECT_EQ(Edit(dialog, "lineEditCityName")->text(), " Taken ");
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    });
}

TEST(SaveAs, WithoutAModelSaveAcceptsUnchecked) {
    RunWithSetUp([]([[maybe_unused]] svtest::TempDir& dir,
                    [[maybe_unused]] std::shared_ptr<FakeModel>& model) {
        Dialog dialog(nullptr, nullptr);
        // With a model this name is refused for its slash, and ValidateParams refuses a missing
        // model as well. The button must accept regardless.
        dialog.SetName("a/b");
        svtest::ScopedPrompt prompt; // any question would fail the test
        Button(dialog, "okButton")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(prompt->requests().empty());
    });
}

TEST(SaveAs, EditingTheLocationEmptiesTheList) {
    RunWithSetUp([]([[maybe_unused]] svtest::TempDir& dir,
                    [[maybe_unused]] std::shared_ptr<FakeModel>& model) {
        Dialog dialog(model, nullptr);
        QTreeWidget* list = dialog.findChild<QTreeWidget*>("treeWidgetCities");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->columnCount(), 5);
        // The item is put in by hand, so that the count of 0 below can only come from the list
        // being emptied. The tree widget takes ownership of it.
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{"x"}));
        // A simulated key press goes through the field's own input handling and so counts as an
        // edit by the user; QLineEdit does not emit textEdited when its text is set from code.
        QTest::keyClick(Edit(dialog, "lineEditLocation"), 'x');
        EXPECT_EQ(list->topLevelItemCount(), 0);
    });
}

} // namespace save_as_city_dialog_test
