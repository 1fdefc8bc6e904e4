// The model-time box: its two states, the value it emits on every switch, the blank editor of a
// switched-off time, and a tick by hand that always brings the current moment.

#include <QCheckBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "DialogTestApp.h"
#include "Dialogs/GenerationTimeWidget.h"

namespace generation_time_widget_test {

using dialogtest::Child;
using orv::GenerationTimeWidget;

QLineEdit* InnerEdit(const GenerationTimeWidget& widget) {
    return Child<QDateTimeEdit>(widget, "m_dteTime")
        ->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
}

// Within a minute of now: the moment the widget took lies between the two readings around it.
bool IsNow(const QDateTime& value, const QDateTime& before) {
    const QDateTime after = QDateTime::currentDateTime();
    return value.isValid() && value.secsTo(before) <= 1 && after.secsTo(value) <= 1;
}

TEST(GenerationTimeWidget, SwitchingOnAndOffEmitsTheValueShown) {
    fwtest::RunIsolated([] {
        dialogtest::App();
        GenerationTimeWidget widget;
        EXPECT_EQ(widget.title(), "Set Model Time");
        EXPECT_EQ(widget.objectName(), "GenerationTimeWidget");
        EXPECT_EQ(widget.size(), QSize(251, 76));
        auto* box = Child<QCheckBox>(widget, "m_cbUseTime");
        auto* editor = Child<QDateTimeEdit>(widget, "m_dteTime");
        EXPECT_EQ(box->text(), "Use Model Time");
        EXPECT_FALSE(box->isChecked());
        EXPECT_TRUE(editor->isEnabled());
        EXPECT_TRUE(editor->calendarPopup());
        QSignalSpy spy(&widget, &GenerationTimeWidget::dateTimeChanged);

        // A null moment brings the current one.
        const QDateTime before = QDateTime::currentDateTime();
        widget.setState(true, QDateTime());
        ASSERT_EQ(spy.count(), 1);
        const QDateTime emitted = spy.at(0).at(0).toDateTime();
        EXPECT_TRUE(IsNow(emitted, before)) << emitted.toString().toStdString();
        EXPECT_EQ(widget.dateTime(), emitted);
        EXPECT_TRUE(widget.isTimeUsed());
        EXPECT_TRUE(editor->isEnabled());

        // A given moment is shown and emitted, even when it is already shown.
        const QDateTime fixed(QDate(2011, 6, 30), QTime(14, 25, 0));
        widget.setState(true, fixed);
        widget.setState(true, fixed);
        ASSERT_EQ(spy.count(), 3);
        EXPECT_EQ(spy.at(1).at(0).toDateTime(), fixed);
        EXPECT_EQ(spy.at(2).at(0).toDateTime(), fixed);
        EXPECT_EQ(widget.dateTime(), fixed);

        // Off: null whatever moment is given, the editor keeps its moment but shows nothing.
        widget.setState(false, QDateTime(QDate(1999, 1, 1), QTime(0, 0)));
        ASSERT_EQ(spy.count(), 4);
        EXPECT_TRUE(spy.at(3).at(0).toDateTime().isNull());
        EXPECT_TRUE(widget.dateTime().isNull());
        EXPECT_FALSE(widget.isTimeUsed());
        EXPECT_FALSE(editor->isEnabled());
        EXPECT_EQ(editor->dateTime(), fixed);
        EXPECT_EQ(InnerEdit(widget)->text(), "");

        // A moment the user picks reaches the widget's signal.
        widget.setState(true, fixed);
        spy.clear();
        editor->setDateTime(fixed.addDays(1));
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toDateTime(), fixed.addDays(1));
    });
}

TEST(GenerationTimeWidget, SwitchedOffStaysBlankAndATickByHandBringsNow) {
    fwtest::RunIsolated([] {
        dialogtest::App();
        GenerationTimeWidget widget;
        // Shown before any state was set: blank.
        widget.show();
        EXPECT_EQ(InnerEdit(widget)->text(), "");
        widget.setState(false, QDateTime());
        widget.hide();
        widget.show();
        EXPECT_EQ(InnerEdit(widget)->text(), "");

        // A moment entered earlier is replaced by the current one when the box is ticked by
        // hand after being cleared.
        widget.setState(true, QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
        auto* box = Child<QCheckBox>(widget, "m_cbUseTime");
        QSignalSpy spy(&widget, &GenerationTimeWidget::dateTimeChanged);
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_FALSE(widget.isTimeUsed());
        EXPECT_EQ(InnerEdit(widget)->text(), "");
        const QDateTime before = QDateTime::currentDateTime();
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_TRUE(widget.isTimeUsed());
        EXPECT_TRUE(IsNow(widget.dateTime(), before)) << widget.dateTime().toString().toStdString();
        EXPECT_NE(InnerEdit(widget)->text(), "");
        ASSERT_EQ(spy.count(), 2);
        EXPECT_TRUE(spy.at(0).at(0).toDateTime().isNull());
        EXPECT_EQ(spy.at(1).at(0).toDateTime(), widget.dateTime());
    });
}

} // namespace generation_time_widget_test
