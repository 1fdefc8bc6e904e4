/*
 * Checks the about dialog's texts, image and HTML page, and its behaviour when that page is
 * absent. The page is a file under the program's folder, so a guard object saves it, lets the test
 * replace or remove it, and restores it on leaving. Both tests create the application first,
 * because the guard's path depends on it, and build the dialog last, once the page is in place.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "Dialogs/AboutDialog.h"
#include "svtest/LogCapture.h"

namespace about_dialog_test {

using apptest::App;

// Puts the test's own about page (or none) beside the program and the build's page back
// afterwards.
class PageBesideProgram {
public:
    PageBesideProgram() {
        const QString folder =
            QStringLiteral("%1/%2/html")
                .arg(QCoreApplication::applicationDirPath(), App().GetLocaleStr());
        QDir().mkpath(folder);
        m_path = folder + "/about.html";
        QFile built(m_path);
        m_had = built.open(QIODevice::ReadOnly);
        if (m_had)
            m_saved = built.readAll();
    }
    ~PageBesideProgram() {
        QFile::remove(m_path);
        // A page that was absent at the start stays absent; an existing one, even if empty, is
        // written anew.
        if (m_had) {
            QFile back(m_path);
            if (back.open(QIODevice::WriteOnly))
                back.write(m_saved);
        }
    }
    void write(const QByteArray& bytes) {
        QFile page(m_path);
        // A failed assertion returns from this function only, so the calling test is marked failed
        // but carries on.
        ASSERT_TRUE(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
        page.write(bytes);
    }
    void remove() { QFile::remove(m_path); }

private:
    QString m_path;
    bool m_had = false;
    QByteArray m_saved;
};

TEST(AboutDialog, TitleVersionLineAndLatin1Page) {
    App();
    PageBesideProgram page;
    // The lone byte E9 is not valid UTF-8 here; read as Latin-1 it is U+00E9, which the check
    // below spells as C3 A9.
    page.write("<html><body><p>Caf\xE9 Stratavo</p></body></html>");
    orv::AboutDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "About Stratavo 2012");
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(dialog.findChild<QLabel*>("lblAppName")->text(),
              "Stratavo 2012 " + App().GetVersion() + " (64-bit)");
    EXPECT_FALSE(App().GetVersion().isEmpty());
    EXPECT_EQ(dialog.findChild<QLabel*>("label")->text(), "Version:");
    auto* text = dialog.findChild<QTextEdit*>("teEula");
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->toPlainText(), QString::fromUtf8("Caf\xC3\xA9 Stratavo"));
    const QPixmap* image = dialog.findChild<QLabel*>("lblImage")->pixmap();
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->isNull());

    dialog.show();
    dialog.findChild<QPushButton*>("pbOk")->click();
    EXPECT_FALSE(dialog.isVisible());
    // Rejected is also a dialog's initial result, so it is the visibility check that shows the
    // click closed it.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(AboutDialog, MissingPageLeavesTheBoxEmptyWithoutALogLine) {
    App();
    PageBesideProgram page;
    page.remove();
    svtest::LogCapture log;
    orv::AboutDialog dialog;
    EXPECT_TRUE(dialog.findChild<QTextEdit*>("teEula")->toPlainText().isEmpty());
    EXPECT_TRUE(log.entries().empty());
}

} // namespace about_dialog_test
