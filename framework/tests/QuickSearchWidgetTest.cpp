// The quick search field: its search types found ignoring case, the completions held per type
// and shown for the active one, the search signal from Return and from the button, choosing a
// type from the button's menu, and the hint shown through its own posted event.

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svframework/Widgets/FdoPropCompleter.h"
#include "svframework/Widgets/QuickSearchWidget.h"
#include "svtest/Threads.h"

namespace quick_search_widget_test {

using orv::QuickSearchWidget;

// The completer's offers at the top level (the class part of "Class.Property" names).
QStringList Offered(const QuickSearchWidget& field) {
    QStringList out;
    const QAbstractItemModel* model = field.completer()->model();
    for (int row = 0; model && row < model->rowCount(); ++row)
        out << model->index(row, 0).data().toString();
    out.sort();
    return out;
}

TEST(QuickSearchWidget, TypesAreFoundIgnoringCaseAndUnknownOnesAreRefused) {
    fwtest::RunIsolated([] {
        fwtest::App();
        QuickSearchWidget field;
        EXPECT_EQ(field.minimumWidth(), 150);
        EXPECT_EQ(field.focusPolicy(), Qt::StrongFocus);
        EXPECT_FALSE(field.buttonIcon().isNull());
        EXPECT_NE(qobject_cast<orv::FdoPropCompleter*>(field.completer()), nullptr);
        EXPECT_EQ(field.button()->toolTip(), "Search");
        EXPECT_TRUE(field.activeSearchType().isEmpty());

        EXPECT_TRUE(field.addSearchType(QStringLiteral("Feature")));
        EXPECT_FALSE(field.addSearchType(QStringLiteral("feature")));
        EXPECT_TRUE(field.hasSearchType(QStringLiteral("FEATURE")));
        EXPECT_TRUE(
            field.addSearchType(QStringLiteral("Address"), QIcon(":/Icons/Common/house.png")));
        EXPECT_FALSE(field.addSearchType(QStringLiteral("ADDRESS"), QIcon()));
        EXPECT_EQ(field.searchTypes(), QStringList({"Feature", "Address"}));
        // A new type is listed in the button's menu and not made active.
        EXPECT_EQ(field.button()->actions().size(), 2);
        EXPECT_TRUE(field.activeSearchType().isEmpty());

        QSignalSpy changed(&field, &QuickSearchWidget::searchTypeChanged);
        EXPECT_FALSE(field.setActiveSearchType(QStringLiteral("Parcel")));
        EXPECT_EQ(changed.count(), 0);
        EXPECT_TRUE(field.setActiveSearchType(QStringLiteral("feature")));
        EXPECT_EQ(field.activeSearchType(), "Feature");
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toString(), "feature");
        EXPECT_EQ(field.button()->toolTip(), "Search Feature");

        // An empty name keeps the checked type but empties the completer.
        field.addCompletions(QStringLiteral("Feature"), {"Roads.Name"});
        EXPECT_EQ(Offered(field), QStringList({"Roads"}));
        EXPECT_TRUE(field.setActiveSearchType(QString()));
        EXPECT_EQ(field.activeSearchType(), "Feature");
        EXPECT_TRUE(Offered(field).isEmpty());
        EXPECT_EQ(changed.count(), 2);
        EXPECT_EQ(changed.at(1).at(0).toString(), "");

        // Removed types leave the menu; their completions stay stored.
        field.removeSearchType(QStringLiteral("FEATURE"));
        EXPECT_FALSE(field.hasSearchType(QStringLiteral("Feature")));
        EXPECT_EQ(field.button()->actions().size(), 1);
        EXPECT_TRUE(field.addSearchType(QStringLiteral("Feature")));
        EXPECT_TRUE(field.setActiveSearchType(QStringLiteral("Feature")));
        EXPECT_EQ(Offered(field), QStringList({"Roads"}));
    });
}

TEST(QuickSearchWidget, CompletionsReachTheCompleterOnlyForTheActiveType) {
    fwtest::RunIsolated([] {
        fwtest::App();
        QuickSearchWidget field;
        field.addSearchType(QStringLiteral("Feature"));
        field.addSearchType(QStringLiteral("Address"));
        field.setActiveSearchType(QStringLiteral("Feature"));

        field.addCompletions(QStringLiteral("Feature"), {"Roads.Name", "Roads.Type"});
        field.addCompletions(QStringLiteral("Feature"), {"Buildings.Height"});
        field.addCompletions(QStringLiteral("Address"), {"Main Street", "Market Square"});
        field.addCompletions(QStringLiteral("Parcel"), {"Lot 7"}); // no such type: dropped
        // Stored under the exact text: not the active type's list.
        field.addCompletions(QStringLiteral("feature"), {"Trees.Kind"});
        EXPECT_EQ(Offered(field), QStringList({"Buildings", "Roads"}));

        EXPECT_TRUE(field.setActiveSearchType(QStringLiteral("Address")));
        EXPECT_EQ(Offered(field), QStringList({"Main Street", "Market Square"}));

        field.addSearchType(QStringLiteral("Parcel"));
        EXPECT_TRUE(field.setActiveSearchType(QStringLiteral("Parcel")));
        EXPECT_TRUE(Offered(field).isEmpty());

        // Clearing waits for the next refresh, which adding brings.
        field.setActiveSearchType(QStringLiteral("Feature"));
        field.clearCompletions(QStringLiteral("Feature"));
        EXPECT_EQ(Offered(field), QStringList({"Buildings", "Roads"}));
        field.addCompletions(QStringLiteral("Feature"), {"Water.Depth"});
        EXPECT_EQ(Offered(field), QStringList({"Water"}));
    });
}

TEST(QuickSearchWidget, ReturnAndTheButtonEmitTheSearchAlsoForAnEmptyText) {
    fwtest::RunIsolated([] {
        fwtest::App();
        QuickSearchWidget field;
        field.addSearchType(QStringLiteral("Feature"));
        field.setActiveSearchType(QStringLiteral("Feature"));
        field.show();
        QApplication::setActiveWindow(&field);
        field.setFocus();
        ASSERT_TRUE(field.hasFocus());

        QSignalSpy searched(&field,
                            qOverload<const QString&, const QString&>(&QuickSearchWidget::search));
        QTest::keyClick(&field, Qt::Key_Return);
        ASSERT_EQ(searched.count(), 1);
        EXPECT_EQ(searched.at(0).at(0).toString(), "");
        EXPECT_EQ(searched.at(0).at(1).toString(), "Feature");
        EXPECT_TRUE(field.hasFocus());

        // Without an active document view the focus stays where it is.
        QTest::keyClicks(&field, QStringLiteral("Roads.Name = 'Elm'"));
        field.button()->click();
        ASSERT_EQ(searched.count(), 2);
        EXPECT_EQ(searched.at(1).at(0).toString(), "Roads.Name = 'Elm'");
        EXPECT_EQ(searched.at(1).at(1).toString(), "Feature");
        EXPECT_TRUE(field.hasFocus());
    });
}

TEST(QuickSearchWidget, ChoosingATypeFromTheMenuSwitchesCompletionsTooltipAndSignal) {
    fwtest::RunIsolated([] {
        fwtest::App();
        QuickSearchWidget field;
        field.addSearchType(QStringLiteral("Feature"));
        field.addSearchType(QStringLiteral("Address"));
        field.setActiveSearchType(QStringLiteral("Feature"));
        field.addCompletions(QStringLiteral("Feature"), {"Roads.Name"});
        field.addCompletions(QStringLiteral("Address"), {"Main Street"});
        QSignalSpy changed(&field, &QuickSearchWidget::searchTypeChanged);

        QAction* address = nullptr;
        for (QAction* action : field.button()->actions())
            if (action->text() == "Address")
                address = action;
        ASSERT_NE(address, nullptr);
        address->trigger();
        EXPECT_EQ(field.activeSearchType(), "Address");
        EXPECT_TRUE(address->isChecked());
        EXPECT_EQ(Offered(field), QStringList({"Main Street"}));
        EXPECT_EQ(field.button()->toolTip(), "Search Address");
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toString(), "Address");
        // Exclusive: the other type is no longer checked.
        EXPECT_EQ(field.searchTypes().size(), 2);
        for (QAction* action : field.button()->actions())
            EXPECT_EQ(action->isChecked(), action == address);
    });
}

TEST(QuickSearchWidget, TheHintArrivesThroughItsOwnRegisteredEvent) {
    fwtest::RunIsolated([] {
        fwtest::App();
        const QEvent::Type type = orv::BalloonTextEvent::eventType();
        EXPECT_GE(type, QEvent::User);
        EXPECT_LE(type, QEvent::MaxUser);
        // Taken: asking for the same number again gets another one.
        EXPECT_NE(QEvent::registerEventType(type), type);

        QuickSearchWidget field;
        field.show();
        QApplication::setActiveWindow(&field);
        field.showBalloonTip(QStringLiteral("Nothing matches \"Elm\""));
        EXPECT_FALSE(QToolTip::isVisible()); // posted, not sent
        QCoreApplication::sendPostedEvents(&field, type);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), "Nothing matches \"Elm\"");
        // The focus comes once control is back in the event loop.
        EXPECT_TRUE(svtest::Eventually([&] {
            QCoreApplication::processEvents();
            return field.hasFocus();
        }));
        QToolTip::hideText();
    });
}

} // namespace quick_search_widget_test
