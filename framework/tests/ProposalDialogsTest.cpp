// The new-proposal and merge dialogs, driven offscreen through key events; the name rule is
// checked against git's own reference-name check, the merge list against git's branches of a
// copy of the sample city.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "featuredb/Utf8.h"
#include "svdata/Database.h"
#include "svframework/Widgets/MergeProposalsDialog.h"
#include "svframework/Widgets/NewProposalDialog.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"
#include "svversions/DbVersions.h"

namespace proposal_dialogs_test {

// The dialog must hold a button box named "buttonBox" with a standard Ok button, as the lookup
// goes by object name. The dialog keeps ownership of the button returned.
QPushButton* Ok(QDialog& dialog) {
    return dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
        ->button(QDialogButtonBox::Ok);
}

// Gives null when no line edit has this object name, so renaming the widget shows up as a null
// field.
QLineEdit* NameField(QDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("nameLineEdit"));
}

TEST(NewProposalDialog, OkFollowsTheTypedNameAndRefusedCharactersStayOut) {
    fwtest::RunIsolated([] {
        // Qt widgets need an application object first, so this call stays ahead of the dialog.
        fwtest::App();
        orv::NewProposalDialog dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add New Proposal"));
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
        QLineEdit* field = NameField(dialog);
        ASSERT_NE(field, nullptr);
        EXPECT_FALSE(Ok(dialog)->isEnabled());

        // Key events go through the field's input handling as real typing does, which setText
        // would bypass.
        QTest::keyClicks(field, QStringLiteral("P"));
        EXPECT_TRUE(Ok(dialog)->isEnabled());
        QTest::keyClick(field, Qt::Key_Backspace);
        EXPECT_EQ(field->text(), QString());
        EXPECT_FALSE(Ok(dialog)->isEnabled());

        // A space, "-" and "." are not taken; a second "/" after one neither.
        QTest::keyClicks(field, QStringLiteral("a b-c.d//e"));
        // From "a b-c.d//e" the space, "-" and "." drop out, leaving "abcd//e", then the second
        // "/" goes too. A refused key does not stop the keys after it.
        EXPECT_EQ(field->text(), QStringLiteral("abcd/e"));
        EXPECT_TRUE(Ok(dialog)->isEnabled());
        EXPECT_EQ(dialog.name(), QStringLiteral("abcd/e"));

        // Text set by code leaves the button as it was.
        field->setText(QString());
        // The field is now empty, yet Ok keeps the state it got from "abcd/e": the button follows
        // edits by the user, not each change of the text.
        EXPECT_TRUE(Ok(dialog)->isEnabled());

        dialog.findChild<QTextEdit*>(QStringLiteral("descTextEdit"))
            ->setPlainText(QStringLiteral("Two towers\non the river"));
        EXPECT_EQ(dialog.description(), QStringLiteral("Two towers\non the river"));
    });
}

TEST(NewProposalDialog, TheNameRuleAgreesWithGitsReferenceNameCheck) {
    fwtest::RunIsolated([] {
        fwtest::App();
        const char* const typed[] = {"P1",        "a/b", "/lead", "tail/", "x{y}z", "#1",
                                     "a_b/c_d/e", "{",   "HEAD",  "9",     "a/b/"};
        for (const char* name : typed) {
            SCOPED_TRACE(name);
            // A fresh dialog for each name starts with Ok disabled, so no state carries over from
            // the name before.
            orv::NewProposalDialog dialog;
            QTest::keyClicks(NameField(dialog), QString::fromLatin1(name));
            // Every character must have been taken, or the dialog and git would be judging
            // different names.
            ASSERT_EQ(dialog.name(), QString::fromLatin1(name));
            // git accepts a name by exiting with 0. The "refs/heads/" prefix is needed because git
            // refuses a name without a slash, such as "P1" alone. It also turns "/lead" into
            // "refs/heads//lead", which fails for its double slash.
            const bool git =
                svtest::RunProcess({"git", "check-ref-format", std::string("refs/heads/") + name},
                                   svtest::ProcessOptions().QuietStderr())
                    .exitCode == 0;
            EXPECT_EQ(Ok(dialog)->isEnabled(), git);
        }
    });
}

// A copy of the sample city committed on "master", with proposals "P1" and "P2".
void WithVersions(const std::function<void(orv::DbVersions&)>& body, bool proposals) {
    // Declared first, so it is destroyed after the model and versions, even when an ASSERT returns
    // early. Such a return leaves only this helper: the body is then not run, and the failure is
    // still recorded.
    svtest::TempDir dir("merge-dialog");
    const std::string file = dir.sub("town.sqlite");
    std::filesystem::copy_file(SV_SAMPLE_CITY, file);
    std::filesystem::create_directories(dir.sub("town.files"));
    orv::RegisterDatabaseVersions();
    auto model = std::make_shared<orv::Database>();
    ASSERT_TRUE(model->Open(fdo::FromUtf8(file.c_str())));
    std::shared_ptr<orv::DbVersions> versions = model->Versions();
    ASSERT_TRUE(versions);
    // git has no branch to list until a first commit exists, so this precedes the proposals.
    ASSERT_TRUE(versions->CommitChanges(false, L"Initial commit."));
    if (proposals) {
        ASSERT_TRUE(versions->CreateVersion(L"P1"));
        ASSERT_TRUE(versions->CreateVersion(L"P2"));
        // Makes "P1" the current version, which decides what the merge dialog leaves out.
        ASSERT_TRUE(versions->SwitchVersion(L"P1", nullptr));
        // What git lists, apart from the current version.
        EXPECT_EQ(svtest::RunProcess(
                      {"git", "-C", dir.sub("town.files"), "branch", "--format=%(refname:short)"})
                      .out,
                  "P1\nP2\nmaster\n");
    }
    // The reference is valid only during this call, so the body must not keep it.
    body(*versions);
    // Releases this function's share of the versions before the model closes.
    versions.reset();
    model->Close();
}

TEST(MergeProposalsDialog, ListsTheOtherVersionsAndOkWaitsForAPick) {
    fwtest::RunIsolated([] {
        fwtest::App();
        WithVersions(
            [](orv::DbVersions& versions) {
                orv::MergeProposalsDialog dialog(&versions);
                EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Merge Proposals"));
                EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
                QListView* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
                ASSERT_NE(list, nullptr);
                QStringList shown;
                for (int r = 0; r < list->model()->rowCount(); ++r)
                    shown << list->model()->index(r, 0).data().toString();
                // Of git's "P1", "P2" and "master", the current "P1" is missing and the order is
                // kept. Capitals sort before small letters, so "master" comes last.
                EXPECT_EQ(shown, QStringList({"P2", "master"}));
                EXPECT_EQ(dialog.name(), QString());
                EXPECT_FALSE(Ok(dialog)->isEnabled());

                // Rows count from 0, so row 1 is "master". Unlike the name field, a pick made by
                // code does enable Ok.
                list->setCurrentIndex(list->model()->index(1, 0));
                EXPECT_EQ(dialog.name(), QStringLiteral("master"));
                EXPECT_TRUE(Ok(dialog)->isEnabled());
                // A disabled button ignores clicks, so the Accepted result shows both that Ok was
                // enabled and that it closes the dialog with acceptance.
                QTest::mouseClick(Ok(dialog), Qt::LeftButton);
                EXPECT_EQ(dialog.result(), QDialog::Accepted);
            },
            true);
    });
}

TEST(MergeProposalsDialog, OnlyMasterLeavesTheListEmpty) {
    fwtest::RunIsolated([] {
        fwtest::App();
        WithVersions(
            [](orv::DbVersions& versions) {
                orv::MergeProposalsDialog dialog(&versions);
                EXPECT_EQ(
                    dialog.findChild<QListView*>(QStringLiteral("listView"))->model()->rowCount(),
                    0);
                // "master" is the current version and the only one, so no row exists to pick and
                // Ok stays disabled.
                EXPECT_FALSE(Ok(dialog)->isEnabled());
                EXPECT_EQ(dialog.name(), QString());
            },
            false);
    });
}

} // namespace proposal_dialogs_test
