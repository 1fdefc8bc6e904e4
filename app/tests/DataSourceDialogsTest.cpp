/*
 * Drives LoginDialog and SelectDataSourceDlg on their own, without the panel that normally opens
 * them. Child widgets are found by object name, operated with QTest events or set directly, and
 * the outcome is read from the dialog's result and getters. The login cases come from a table of
 * typed and expected values, while the selection test follows the OK button as configurations are
 * ticked and unticked. FreshApp comes first in each body, before any widget is made.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "DataSourceTestSupport.h"
#include "DataSources/LoginDialog.h"
#include "DataSources/SelectDataSourceDlg.h"

namespace datasource_dialogs_test {

using orv::LoginDialog;
using orv::SelectDataSourceDlg;

// One row of input and expected output. With preset "alice", typed user "  bob  " and password "
// pass word ", the dialog must return "bob" and " pass word ".
struct LoginCase {
    const char* preset;
    const char* typedUser; // null: leave the preset
    const char* typedPassword;
    const char* user;
    const char* password;
};

// The user name is trimmed; the password is handed on as typed, since a server takes blanks
// at its edges as part of it.
TEST(LoginDialog, PresetsTheUserAndHandsBackTheTypedValues) {
    fwtest::RunIsolated([] {
        dstest::FreshApp();
        const LoginCase cases[] = {
            {"", "", "", "", ""},
            {"alice", nullptr, "secret", "alice", "secret"},
            {"alice", "  bob  ", " pass word ", "bob", " pass word "},
            {"", "\tcarol", "  ", "carol", "  "},
        };
        for (const LoginCase& c : cases) {
            LoginDialog dialog(nullptr, "Roads", c.preset);
            auto* user = dialog.findChild<QLineEdit*>("leUserName");
            auto* password = dialog.findChild<QLineEdit*>("lePassword");
            ASSERT_TRUE(user && password);
            EXPECT_EQ(user->text(), c.preset);
            EXPECT_TRUE(password->text().isEmpty());
            EXPECT_EQ(password->echoMode(), QLineEdit::Password);
            if (c.typedUser) {
                // Typed keys are added to the preset, so without clearing "alice" would stay in
                // front of the new name.
                user->clear();
                QTest::keyClicks(user, c.typedUser);
            }
            QTest::keyClicks(password, c.typedPassword);
            auto* ok = dialog.findChild<QPushButton*>("pbOk");
            // Holds for the first row too, where both fields are empty: the dialog doesn't insist
            // on input.
            ASSERT_TRUE(ok->isEnabled());
            // Shown without exec(), so the test keeps control, clicks the button itself and reads
            // the result afterwards.
            dialog.show();
            QTest::mouseClick(ok, Qt::LeftButton);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.getUserName(), c.user) << c.typedPassword;
            EXPECT_EQ(dialog.getPassword(), c.password) << c.typedPassword;
        }
        LoginDialog dialog(nullptr, "Roads & Rails", "");
        EXPECT_EQ(dialog.windowTitle(), "Enter Credentials");
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
        auto* name = dialog.findChild<QLabel*>("labelDataSource");
        // The ampersand must come through as given, neither doubled nor taken as a shortcut
        // marker.
        EXPECT_EQ(name->text(), "Roads & Rails");
        EXPECT_TRUE(name->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_TRUE(name->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        EXPECT_FALSE(name->textInteractionFlags() & Qt::TextEditable);
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton*>("pbCancel"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    });
}

// Makes a configuration with no model behind it; it isn't saved, since the dialog test needs only
// a name and an identity.
dstest::Config Named(const wchar_t* name) {
    dstest::Config c = orv::api::DataImportConfig::Create(nullptr, L"ORV_FDO_CFG");
    c->name = name;
    return c;
}

// Configurations start ticked, and OK is available only while at least one is. The source rows
// above them are headings that can't be ticked.
TEST(SelectDataSourceDlg, ListsSourcesWithCheckedConfigurationsAndReturnsTheChecked) {
    fwtest::RunIsolated([] {
        dstest::FreshApp();
        const dstest::Config a = Named(L"a"), b = Named(L"b"), c = Named(L"c"), d = Named(L"d");
        SelectDataSourceDlg::Sources sources;
        // Inserted first but expected second in the tree, so the rows follow the file names and
        // not the order of insertion.
        sources["zeta.sqlite"] = {d};
        sources["roads.sqlite"] = {a, b, c};
        SelectDataSourceDlg dialog(sources, nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Choose Data Sources");
        auto* tree = dialog.findChild<QTreeWidget*>("treeDataSources");
        auto* ok = dialog.findChild<QPushButton*>("pbOk");
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        QTreeWidgetItem* roads = tree->topLevelItem(0);
        EXPECT_EQ(roads->text(0), "roads.sqlite");
        EXPECT_TRUE(roads->isExpanded());
        EXPECT_FALSE(roads->flags() & Qt::ItemIsUserCheckable);
        ASSERT_EQ(roads->childCount(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(roads->child(i)->checkState(0), Qt::Checked);
            EXPECT_TRUE(roads->child(i)->flags() & Qt::ItemIsUserCheckable);
        }
        EXPECT_EQ(roads->child(1)->text(0), "b");
        EXPECT_TRUE(ok->isEnabled());

        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton*>("pbExcludeAll"), Qt::LeftButton);
        EXPECT_FALSE(ok->isEnabled());
        roads->child(2)->setCheckState(0, Qt::Checked);
        EXPECT_TRUE(ok->isEnabled());
        // Ticking a child must not give its source row a check state of its own.
        EXPECT_FALSE(roads->data(0, Qt::CheckStateRole).isValid());
        tree->topLevelItem(1)->child(0)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const QList<dstest::Config> chosen = dialog.selectedConfigs();
        ASSERT_EQ(chosen.size(), 2);
        // The chosen ones come in tree order, c from the first source and d from the second, and
        // are the same objects that were passed in.
        EXPECT_EQ(chosen[0], c);
        EXPECT_EQ(chosen[1], d);

        SelectDataSourceDlg cancelled(sources, nullptr);
        cancelled.show();
        QTest::mouseClick(cancelled.findChild<QPushButton*>("pbCancel"), Qt::LeftButton);
        EXPECT_EQ(cancelled.result(), QDialog::Rejected);
        // Its configurations were ticked from the start, yet a cancelled dialog returns none.
        EXPECT_TRUE(cancelled.selectedConfigs().isEmpty());

        SelectDataSourceDlg empty(SelectDataSourceDlg::Sources(), nullptr);
        EXPECT_EQ(empty.findChild<QTreeWidget*>("treeDataSources")->topLevelItemCount(), 0);
        EXPECT_FALSE(empty.findChild<QPushButton*>("pbOk")->isEnabled());
    });
}

} // namespace datasource_dialogs_test
