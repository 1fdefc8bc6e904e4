#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svframework/Utils/QtUiPrompt.h"
#include "svtest/ScriptedPrompt.h"

namespace qt_ui_prompt_test {

namespace {

using orv::UiPrompt;

// Runs `act` on the modal widget as soon as one is shown, from the event loop the modal
// widget runs; polls without a deadline, so a slow machine only waits longer.
void OnModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

TEST(QtUiPrompt, ApplicationInstallsItUnlessOneIsThere) {
    fwtest::RunIsolated([] {
        fwtest::App();
        EXPECT_NE(std::dynamic_pointer_cast<orv::QtUiPrompt>(UiPrompt::Current()), nullptr);
        svtest::DestroyWidgetApp();
        EXPECT_EQ(std::dynamic_pointer_cast<orv::QtUiPrompt>(UiPrompt::Current()), nullptr);
    });
    fwtest::RunIsolated([] {
        svtest::ScopedPrompt scripted;
        fwtest::App();
        EXPECT_EQ(UiPrompt::Current().get(), &*scripted);
    });
}

// A real message box shows offscreen with the request's texts, icon and buttons; a timer
// presses one of them and that button is the answer.
TEST(QtUiPrompt, ShowsARealMessageBoxThatATimerCloses) {
    fwtest::RunIsolated([] {
        fwtest::App();
        orv::QtUiPrompt prompt;
        QString seenTitle, seenText;
        int seenButtons = 0;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        OnModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            seenTitle = box->windowTitle();
            seenText = box->text();
            seenIcon = box->icon();
            seenButtons = static_cast<int>(box->standardButtons());
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()),
                      box->button(QMessageBox::No));
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        UiPrompt::Message request;
        request.icon = UiPrompt::Icon::Question;
        request.title = L"Delete Layer";
        request.text = L"Delete \u201CRoads\u201D?";
        request.buttons = UiPrompt::Yes | UiPrompt::No;
        request.defaultButton = UiPrompt::No;
        EXPECT_EQ(prompt.message(request), static_cast<std::uint32_t>(UiPrompt::Yes));
        EXPECT_EQ(seenTitle, "Delete Layer");
        EXPECT_EQ(seenText, QString::fromWCharArray(L"Delete \u201CRoads\u201D?"));
        EXPECT_EQ(seenIcon, QMessageBox::Question);
        EXPECT_EQ(seenButtons, static_cast<int>(QMessageBox::Yes | QMessageBox::No));
    });
}

// An own dialog runs modally and its result is the answer.
TEST(QtUiPrompt, OwnDialogRunsAndAnswersItsResult) {
    fwtest::RunIsolated([] {
        fwtest::App();
        orv::QtUiPrompt prompt;
        QDialog dialog;
        dialog.setObjectName("ownDialog");
        OnModal([](QWidget* modal) {
            EXPECT_EQ(modal->objectName(), "ownDialog");
            static_cast<QDialog*>(modal)->done(5);
        });
        EXPECT_EQ(prompt.dialog({&dialog, "QDialog", 0, 0}), 5);
    });
}

// The text input dialog hands back what was typed.
TEST(QtUiPrompt, TextInputAnswersTheTypedText) {
    fwtest::RunIsolated([] {
        fwtest::App();
        orv::QtUiPrompt prompt;
        OnModal([](QWidget* modal) {
            auto* dialog = qobject_cast<QDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            auto* edit = dialog->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            QTest::keyClicks(edit, "Bridges");
            dialog->accept();
        });
        UiPrompt::Input request;
        request.title = L"Rename";
        request.label = L"Name:";
        const UiPrompt::InputAnswer answer = prompt.input(request);
        EXPECT_TRUE(answer.accepted);
        EXPECT_EQ(answer.text, L"Bridges");
    });
}

} // namespace

} // namespace qt_ui_prompt_test
