// The small entry widgets: the line edit with its embedded button (placement, margins, style
// sheet, actions), the length-unit box, the class.property completer typed into, the drop-down
// tool button following the chosen action, and the drop-down hint drawn by the item delegate.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QMargins>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <QTranslator>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svframework/Widgets/DropDownHintDelegate.h"
#include "svframework/Widgets/DropDownToolButton.h"
#include "svframework/Widgets/FdoPropCompleter.h"
#include "svframework/Widgets/LengthUnitComboBox.h"
#include "svframework/Widgets/LineEditButton.h"

namespace entry_widgets_test {

using orv::LineEditButton;

// ---- the line edit button ----

// A line edit 200 x 24 whose button is wider than high (its icon is 40 pixels), so that the
// button's side is the edit's height: 24, or 32 with the drop-down arrow.
struct SizedEdit {
    // The icon size is set before the resize, so the placement that follows the resize already
    // sees a button wider than 24 pixels and settles on the edit's height. With a small icon the
    // numbers in the tests would depend on the style's own button width.
    SizedEdit() {
        edit.button()->setIconSize(QSize(40, 40));
        edit.resize(200, 24);
        // The baseline is read from the button at the default position RightInside. The placement
        // test expects the edit's own margins to equal it plus the extra of each case.
        margins = edit.button()->contentsMargins();
    }
    LineEditButton edit;
    QMargins margins;
};

// One row of the placement table: the position to set, then what the edit and its button must show
// afterwards.
struct PlacementCase {
    LineEditButton::ButtonPosition position;
    QMargins extra; // added to the remembered margins
    // The whole style sheet is compared as text, so the leading blank and the order of the rules
    // count.
    const char* sheet;
    QRect geometry; // null: hidden
};

// The numbers follow from an edit 200 wide and a button 24 wide. RightInside: 200 - 24 - 2 = 174,
// with one pixel free above and below (24 - 2 = 22). RightOutside: the button starts at 200 - 24 -
// 3 = 173, and the extra margin of 28 ends the edit's contents one pixel before it. LeftOutside
// mirrors this: the button covers x 2 to 25, and the margin is 27.
TEST(LineEditButton, ButtonPlacementMarginsAndStyleSheetPerPosition) {
    const std::vector<PlacementCase> cases = {
        {LineEditButton::None, QMargins(), " QLineEdit { }", QRect()},
        {LineEditButton::RightOutside, QMargins(0, 0, 28, 0), " QLineEdit { }",
         QRect(173, 0, 24, 24)},
        {LineEditButton::RightInside, QMargins(), " QLineEdit { padding: 2px 24px 2px 2px; }",
         QRect(174, 1, 24, 22)},
        {LineEditButton::LeftOutside, QMargins(27, 0, 0, 0), " QLineEdit { }", QRect(2, 0, 24, 24)},
        {LineEditButton::LeftInside, QMargins(), " QLineEdit { padding: 2px 2px 2px 24px; }",
         QRect(1, 1, 24, 22)},
    };
    fwtest::RunIsolated([&] {
        // The application object has to exist before the first widget, so this call precedes
        // SizedEdit here and the widget construction in the other tests.
        fwtest::App();
        SizedEdit sized;
        LineEditButton& edit = sized.edit;
        EXPECT_EQ(edit.buttonPosition(), LineEditButton::RightInside);
        EXPECT_TRUE(edit.isButtonVisible());
        EXPECT_TRUE(edit.isButtonAutoRaise());
        EXPECT_EQ(edit.roundedCornerRadius(), 0);
        EXPECT_EQ(edit.button()->cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(edit.button()->popupMode(), QToolButton::MenuButtonPopup);
        // All cases run on the same edit, so each one also checks that the margins and padding of
        // the position before it are replaced and not added up. RightInside, for instance, must
        // drop the 28 that RightOutside put on the right.
        for (const PlacementCase& c : cases) {
            SCOPED_TRACE(c.position);
            edit.setButtonPosition(c.position);
            // Reading through the meta-object checks the declared Qt property as well as the C++
            // setter.
            EXPECT_EQ(edit.property("buttonPosition").toInt(), int(c.position));
            EXPECT_EQ(edit.contentsMargins(), sized.margins + c.extra);
            EXPECT_EQ(edit.styleSheet().toStdString(), c.sheet);
            // The edit is not shown yet, so isVisible() would be false in every case. isHidden()
            // tells whether the button itself was hidden.
            if (c.geometry.isNull()) {
                EXPECT_TRUE(edit.button()->isHidden());
            } else {
                EXPECT_FALSE(edit.button()->isHidden());
                EXPECT_EQ(edit.button()->geometry(), c.geometry);
            }
        }
        // A resize places the button again (a shown widget gets its resize events at once).
        edit.setButtonPosition(LineEditButton::RightInside);
        edit.show();
        edit.resize(300, 24);
        // The right edge is followed: 300 - 24 - 2 = 274, while size and top stay as they were at
        // width 200.
        EXPECT_EQ(edit.button()->geometry(), QRect(274, 1, 24, 22));
    });
}

// A top-level widget that was neither resized nor shown reports Qt's default size of 640 x 480. A
// button as high as that would be useless, so the size hint has to stand in for the height.
TEST(LineEditButton, BeforeAnExplicitResizeTheButtonTakesTheHintedHeight) {
    fwtest::RunIsolated([] {
        fwtest::App();
        LineEditButton edit(QStringLiteral("Berlin"));
        EXPECT_EQ(edit.text(), "Berlin");
        // At 80 pixels the icon asks for more room than one line of text is high, so the height
        // and not the icon decides the side of the square.
        edit.button()->setIconSize(QSize(80, 80));
        edit.setButtonPosition(LineEditButton::LeftOutside);
        // Asked at run time because the hinted height depends on the font and the style.
        const int hinted = edit.sizeHint().height();
        EXPECT_EQ(edit.button()->geometry().size(), QSize(hinted, hinted));
    });
}

// Two separate conditions decide whether the button shows: the wanted visibility and a position
// other than None. Both must hold, and changing one leaves the other as it was.
TEST(LineEditButton, PositionNoneKeepsTheButtonHiddenWhateverItsVisibility) {
    fwtest::RunIsolated([] {
        fwtest::App();
        SizedEdit sized;
        LineEditButton& edit = sized.edit;
        // The edit is shown first, since isVisible() on a child is false as long as its parent is
        // not visible.
        edit.show();
        EXPECT_TRUE(edit.button()->isVisible());
        edit.setButtonPosition(LineEditButton::None);
        EXPECT_FALSE(edit.button()->isVisible());
        edit.setButtonVisible(true);
        EXPECT_FALSE(edit.button()->isVisible());
        // The getter answers with the wanted visibility and not with what is on screen, so it is
        // true here although the button is hidden.
        EXPECT_TRUE(edit.isButtonVisible());

        edit.setButtonPosition(LineEditButton::RightInside);
        EXPECT_TRUE(edit.button()->isVisible());
        edit.setButtonVisible(false);
        EXPECT_FALSE(edit.button()->isVisible());
        // Placing it again does not bring it back.
        edit.setButtonPosition(LineEditButton::LeftInside);
        edit.resize(220, 24);
        EXPECT_FALSE(edit.button()->isVisible());
        edit.setButtonVisible(true);
        EXPECT_TRUE(edit.button()->isVisible());
    });
}

// The button is 24 wide without actions and 32 with at least one. Its right edge stays put: 166 +
// 32 and 174 + 24 both end at 198, and the padding in the style sheet grows and shrinks with the
// width.
TEST(LineEditButton, ActionsGoToTheButtonAndWidenItForTheArrow) {
    fwtest::RunIsolated([] {
        fwtest::App();
        SizedEdit sized;
        LineEditButton& edit = sized.edit;
        QAction first(QStringLiteral("WGS 84"));
        QAction second(QStringLiteral("UTM 32N"));

        edit.addAction(&first);
        EXPECT_EQ(edit.button()->actions(), QList<QAction*>{&first});
        EXPECT_EQ(edit.button()->geometry(), QRect(166, 1, 32, 22));
        EXPECT_EQ(edit.styleSheet().toStdString(), " QLineEdit { padding: 2px 32px 2px 2px; }");
        // A menu-button popup holding actions draws its drop-down arrow beside the icon.
        EXPECT_EQ(edit.button()->popupMode(), QToolButton::MenuButtonPopup);

        // Inserted before the first action, so the new one leads the list; the order given by the
        // caller is the order in the button.
        edit.insertAction(&first, &second);
        EXPECT_EQ(edit.button()->actions(), (QList<QAction*>{&second, &first}));

        edit.removeAction(&second);
        // One action is left and still needs the arrow. Only removing the last one brings back the
        // width of 24.
        EXPECT_EQ(edit.button()->geometry().width(), 32);
        edit.removeAction(&first);
        EXPECT_TRUE(edit.button()->actions().isEmpty());
        EXPECT_EQ(edit.button()->geometry(), QRect(174, 1, 24, 22));
        EXPECT_EQ(edit.styleSheet().toStdString(), " QLineEdit { padding: 2px 24px 2px 2px; }");
    });
}

TEST(LineEditButton, CornerRadiusAddsTheBorderRule) {
    fwtest::RunIsolated([] {
        fwtest::App();
        SizedEdit sized;
        LineEditButton& edit = sized.edit;
        edit.setRoundedCornerRadius(4);
        EXPECT_EQ(edit.roundedCornerRadius(), 4);
        EXPECT_EQ(edit.styleSheet().toStdString(),
                  " QLineEdit { padding: 2px 24px 2px 2px; border: 1px solid gray; "
                  "border-radius: 4px; }");
        // A negative radius is ignored: the earlier 4 stays, both in the getter and in the
        // property.
        edit.setRoundedCornerRadius(-3);
        EXPECT_EQ(edit.roundedCornerRadius(), 4);
        EXPECT_EQ(edit.property("roundedCornerRadius").toInt(), 4);
        // Zero is a valid radius and takes the whole border rule out again, leaving the padding
        // alone. Going through the property shows that the style sheet is rebuilt on that path
        // too.
        edit.setProperty("roundedCornerRadius", 0);
        EXPECT_EQ(edit.styleSheet().toStdString(), " QLineEdit { padding: 2px 24px 2px 2px; }");
    });
}

TEST(LineEditButton, ClicksMenuIconAndAutoRaiseReachTheButton) {
    fwtest::RunIsolated([] {
        fwtest::App();
        SizedEdit sized;
        LineEditButton& edit = sized.edit;
        edit.show();
        // The spy listens to the edit while the click goes to the button, so a count of 1 shows
        // that the click is passed on exactly once.
        QSignalSpy clicked(&edit, &LineEditButton::buttonClicked);
        QTest::mouseClick(edit.button(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        EXPECT_EQ(clicked.count(), 1);

        QPixmap red(8, 8);
        red.fill(Qt::red);
        const QIcon icon(red);
        edit.setButtonIcon(icon);
        // QIcon has no equality operator. Copies of an icon share its cache key, so equal keys
        // mean the same icon came back.
        EXPECT_EQ(edit.buttonIcon().cacheKey(), icon.cacheKey());
        EXPECT_EQ(edit.property("buttonIcon").value<QIcon>().cacheKey(), icon.cacheKey());
        edit.setButtonAutoRaise(false);
        EXPECT_FALSE(edit.isButtonAutoRaise());
        EXPECT_FALSE(edit.button()->autoRaise());

        // The menu lives on the stack and setting it on a QToolButton transfers no ownership.
        // Declared after the edit, it is destroyed before it.
        QMenu menu;
        edit.setMenu(&menu);
        EXPECT_EQ(edit.menu(), &menu);
        EXPECT_EQ(edit.button()->menu(), &menu);
    });
}

// ---- the length-unit box ----

fwtest::TestApp& Loaded() {
    // Brings the application to the state with its settings read; the identity is written before
    // LoadSettings() runs.
    fwtest::TestApp& app = fwtest::App();
    fwtest::Env().writeIdentity(fwtest::kIdentity);
    // An EXPECT and not an ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(app.LoadSettings());
    return app;
}

TEST(LengthUnitComboBox, TenTranslatedUnitsPresetToTheApplicationsUnit) {
    fwtest::RunIsolated([] {
        fwtest::TestApp& app = Loaded();
        // QTranslator does not copy data loaded from memory. The string is therefore declared
        // before the translator and outlives it.
        const std::string catalogue =
            fwtest::MakeCatalogue("orv::UnitConverter", {{"Feet", u"Fu\u00df"}});
        QTranslator translator;
        ASSERT_TRUE(translator.load(reinterpret_cast<const uchar*>(catalogue.data()),
                                    int(catalogue.size())));
        // Both the translator and the application's unit are set before the box is built, because
        // the box takes its item texts and its preset at construction.
        QCoreApplication::installTranslator(&translator);
        app.SetLengthUnit(orv::Feet);

        orv::LengthUnitComboBox box;
        // Only Feet has an entry in the catalogue; the other nine names fall back to their source
        // text.
        const std::vector<QString> names = {"Millimeters", "Centimeters",   "Meters", "Kilometers",
                                            "Inches",      "Fu\u00df",      "Yards",  "Miles",
                                            "Points",      "US survey feet"};
        // A wrong count ends the lambda here, before the loop asks for rows that do not exist.
        ASSERT_EQ(box.count(), 10);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(box.itemText(i), names[std::size_t(i)]);
            // Each row carries its unit as a number equal to the row index, which is why Feet is
            // found at row 5 below.
            EXPECT_EQ(box.itemData(i, Qt::UserRole).toInt(), i);
        }
        EXPECT_EQ(box.currentIndex(), 5);
        EXPECT_EQ(box.currentLengthUnit(), orv::Feet);

        // Later changes of the application's unit are not followed.
        app.SetLengthUnit(orv::Miles);
        EXPECT_EQ(box.currentLengthUnit(), orv::Feet);
        QCoreApplication::removeTranslator(&translator);
    });
}

TEST(LengthUnitComboBox, SelectsOnlyUnitsItHasAndAnswers12WithoutACurrentItem) {
    fwtest::RunIsolated([] {
        Loaded();
        orv::LengthUnitComboBox box;
        EXPECT_EQ(box.currentLengthUnit(), orv::Meters); // nothing stored
        box.setCurrentLengthUnit(orv::Yards);
        EXPECT_EQ(box.currentIndex(), 6);
        EXPECT_EQ(box.currentLengthUnit(), orv::Yards);
        // These values belong to the same enum but have no row in the box, so asking for them must
        // leave the selection on Yards.
        for (orv::Unit other : {orv::KilometersPerHour, orv::MilesPerHour, orv::Undefined}) {
            box.setCurrentLengthUnit(other);
            EXPECT_EQ(box.currentLengthUnit(), orv::Yards);
        }
        box.setCurrentIndex(-1);
        // An invalid item data would convert to 0, the value of the Millimeters row. The answer 12
        // keeps an empty selection apart from a real unit.
        EXPECT_EQ(int(box.currentLengthUnit()), 12);
    });
}

// A box built before the settings are read (a panel made early) shows the unit of an empty
// store instead of reading a store that does not exist yet.
TEST(LengthUnitComboBox, BuiltBeforeTheSettingsAreLoadedShowsMeters) {
    // Only App() is called here and not Loaded(), so LoadSettings() has not run when the box is
    // constructed.
    fwtest::RunIsolated([] {
        fwtest::App();
        orv::LengthUnitComboBox box;
        EXPECT_EQ(box.currentLengthUnit(), orv::Meters);
    });
}

// ---- the property completer ----

std::vector<std::string> Rows(const QAbstractItemModel& model, const QModelIndex& parent) {
    // Collects the texts of the direct children of the given index in model order; an invalid
    // parent gives the top level, which holds the classes.
    std::vector<std::string> rows;
    for (int row = 0; row < model.rowCount(parent); ++row)
        rows.push_back(model.index(row, 0, parent).data().toString().toStdString());
    return rows;
}

using Strings = std::vector<std::string>;

// The names come in unsorted and cover the special forms. Road occurs twice but becomes one class
// with two properties, Name has no dot and becomes a class without children, and "Area." becomes a
// class with one empty property.
TEST(FdoPropCompleter, ClassesWithTheirPropertiesSorted) {
    fwtest::RunIsolated([] {
        fwtest::App();
        orv::FdoPropCompleter completer(
            {"Road.Width", "Name", "Road.Name", "Building.Height", "Area.", "Tree.Crown.Radius"});
        EXPECT_EQ(completer.completionMode(), QCompleter::PopupCompletion);
        EXPECT_EQ(completer.caseSensitivity(), Qt::CaseInsensitive);
        const QAbstractItemModel& model = *completer.model();
        EXPECT_EQ(Rows(model, QModelIndex()),
                  (Strings{"Area", "Building", "Name", "Road", "Tree"}));
        EXPECT_EQ(Rows(model, model.index(3, 0)), (Strings{"Name", "Width"}));
        EXPECT_EQ(Rows(model, model.index(0, 0)), (Strings{""}));
        EXPECT_EQ(Rows(model, model.index(2, 0)), Strings{});
        // Only one property level is completed.
        EXPECT_EQ(Rows(model, model.index(4, 0)), (Strings{"Crown"}));

        // The way back from an index joins class and property with a dot: row 1 below row 3 is
        // Width below Road.
        EXPECT_EQ(completer.pathFromIndex(model.index(1, 0, model.index(3, 0))), "Road.Width");
        EXPECT_EQ(completer.pathFromIndex(model.index(2, 0)), "Name");
        // Empty parts are kept. QCompleter takes the last part as the prefix on its level, so the
        // empty one after a trailing dot is what lets all properties of a class be offered.
        EXPECT_EQ(completer.splitPath("Road..Width."), (QStringList{"Road", "", "Width", ""}));
    });
}

TEST(FdoPropCompleter, TypingClassDotPrefixOffersThatClassesProperties) {
    fwtest::RunIsolated([] {
        fwtest::App();
        QLineEdit edit;
        orv::FdoPropCompleter completer({"Road.Name", "Road.Width", "Name"});
        edit.setCompleter(&completer);
        edit.show();
        // Typed in lower case on purpose: "road" selects the class and "w" narrows its two
        // properties to Width, both regardless of case.
        QTest::keyClicks(&edit, "road.w");
        EXPECT_EQ(completer.completionPrefix(), "road.w");
        ASSERT_EQ(completer.completionCount(), 1);
        EXPECT_EQ(completer.currentCompletion(), "Road.Width");
        EXPECT_TRUE(completer.popup()->isVisible());
        // The popup's model lists the property alone, while currentCompletion() above gives the
        // full path that goes into the edit.
        EXPECT_EQ(completer.completionModel()->index(0, 0).data().toString(), "Width");

        edit.clear();
        // Without a dot only the class level is searched. The class Name matches, the property
        // Name of Road does not, hence a count of 1.
        QTest::keyClicks(&edit, "n");
        ASSERT_EQ(completer.completionCount(), 1);
        EXPECT_EQ(completer.currentCompletion(), "Name");
        completer.popup()->hide();
    });
}

TEST(FdoPropCompleter, SetNamesReplacesTheModel) {
    fwtest::RunIsolated([] {
        fwtest::App();
        orv::FdoPropCompleter completer;
        completer.setNames({"Road.Name"});
        // A QPointer turns null when its object is deleted, so it shows whether the replaced model
        // is really gone.
        QPointer<QAbstractItemModel> first = completer.model();
        completer.setNames({"Water.Depth", "Water.Area"});
        EXPECT_TRUE(first.isNull());
        const QAbstractItemModel& model = *completer.model();
        // QCompleter deletes a replaced model only if the completer is its parent. This ownership
        // is what keeps repeated calls of setNames() from piling up models.
        EXPECT_EQ(model.parent(), &completer);
        EXPECT_EQ(Rows(model, QModelIndex()), Strings{"Water"});
        EXPECT_EQ(Rows(model, model.index(0, 0)), (Strings{"Area", "Depth"}));
    });
}

// ---- the drop-down tool button ----

QIcon Swatch(Qt::GlobalColor colour) {
    // Each call builds a new pixmap and icon with a cache key of its own, so the tests can tell by
    // the key whose icon the button shows.
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// A QToolButton normally takes over the text of its default action along with the icon. Here the
// icon and the click follow the action, but the caption given at construction must survive every
// change.
TEST(DropDownToolButton, KeepsItsCaptionWhileIconAndClickFollowTheChosenAction) {
    fwtest::RunIsolated([] {
        fwtest::App();
        orv::DropDownToolButton button(QStringLiteral("Select"));
        EXPECT_EQ(button.text(), "Select");
        EXPECT_TRUE(button.autoRaise());
        EXPECT_EQ(button.popupMode(), QToolButton::MenuButtonPopup);
        EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_EQ(button.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        EXPECT_EQ(button.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        EXPECT_EQ(button.minimumWidth(), 50);
        EXPECT_TRUE(button.styleSheet().contains("QMenu::item::checked"));
        EXPECT_EQ(button.defaultAction(), nullptr);

        QAction rectangle(Swatch(Qt::red), QStringLiteral("Rectangle"));
        QAction polygon(Swatch(Qt::blue), QStringLiteral("Polygon"));
        button.addAction(&rectangle);
        button.addAction(&polygon);
        // The first action added becomes the default, and adding a second one does not displace
        // it.
        EXPECT_EQ(button.defaultAction(), &rectangle);
        EXPECT_EQ(button.text(), "Select");
        EXPECT_EQ(button.icon().cacheKey(), rectangle.icon().cacheKey());

        // Chosen from the menu (the menu triggers the action).
        polygon.trigger();
        EXPECT_EQ(button.defaultAction(), &polygon);
        EXPECT_EQ(button.text(), "Select");
        EXPECT_EQ(button.icon().cacheKey(), polygon.icon().cacheKey());

        // A click on the button's face runs the chosen action.
        button.resize(80, 60);
        button.show();
        // The spies are created after the trigger above, so that run is not counted and both start
        // at zero.
        QSignalSpy polygonRuns(&polygon, &QAction::triggered);
        QSignalSpy rectangleRuns(&rectangle, &QAction::triggered);
        // The point near the top left corner lies on the button's face, away from the arrow part
        // on the right that would open the menu.
        QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        EXPECT_EQ(polygonRuns.count(), 1);
        EXPECT_EQ(rectangleRuns.count(), 0);

        // The base would show a changed action's text.
        polygon.setText(QStringLiteral("Polygon lasso"));
        EXPECT_EQ(button.text(), "Select");
    });
}

// ---- the drop-down hint delegate ----

struct Painted {
    QImage image;
    // The alpha byte is masked off, so pixels can be compared with plain six-digit colours.
    QRgb at(int x, int y) const { return image.pixel(x, y) & 0xFFFFFF; }
    // QRect's right() and bottom() are inclusive: QRect(8, 2, 98, 14) covers x 8 to 105 and y 2 to
    // 15.
    bool any(const QRect& area, const std::function<bool(QRgb)>& test) const {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (test(at(x, y)))
                    return true;
        return false;
    }
};

// Glyph edges are blended with the background, so the text is looked for by threshold and not by
// an exact colour. Red half blended with white is about (255, 128, 128) and does not count, so
// some pixel must be mostly text colour.
bool Reddish(QRgb c) {
    return qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100;
}
bool Greenish(QRgb c) {
    return qGreen(c) > 150 && qRed(c) < 100 && qBlue(c) < 100;
}

// A row of 120 x 20 at the origin on white, painted with window text red, highlight blue and
// highlighted text green.
Painted Paint(const QModelIndex& index, QStyle::State state) {
    orv::DropDownHintDelegate delegate;
    QStyleOptionViewItem option;
    // The row starts at the origin, so positions in the row and pixels in the image are the same.
    option.rect = QRect(0, 0, 120, 20);
    option.state = QStyle::State_Enabled | state;
    QPalette palette;
    // Set without a colour group, each colour holds for all groups, so it makes no difference
    // whether the row counts as active or inactive.
    palette.setColor(QPalette::WindowText, Qt::red);
    palette.setColor(QPalette::Text, Qt::red);
    palette.setColor(QPalette::Highlight, Qt::blue);
    palette.setColor(QPalette::HighlightedText, Qt::green);
    option.palette = palette;
    Painted painted{QImage(120, 20, QImage::Format_RGB32)};
    // A new QImage has undefined contents; the white ground is what the tests take as "nothing
    // drawn here".
    painted.image.fill(Qt::white);
    QPainter painter(&painted.image);
    delegate.paint(&painter, option, index);
    painter.end();
    return painted;
}

constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kRed = 0xFF0000;
constexpr QRgb kBlue = 0x0000FF;
constexpr QRgb kBlack = 0x000000;

TEST(DropDownHintDelegate, ChildRowsShowTheTextClippedBeforeTheArrow) {
    fwtest::RunIsolated([] {
        fwtest::App();
        QStandardItemModel model;
        auto* road = new QStandardItem(QStringLiteral("Road"));
        // Forty wide letters are far longer than the row, so text drawn without clipping would
        // show up to the right of x 105.
        road->appendRow(new QStandardItem(QString(40, QLatin1Char('W'))));
        model.appendRow(road);
        // The delegate is given an index with a valid parent here; the top-level test below uses
        // one without.
        const QModelIndex child = model.index(0, 0, model.index(0, 0));

        const Painted plain = Paint(child, QStyle::State_None);
        // The arrow: translated to (109, 8), the triangle (0,0) (7,0) (4,4).
        EXPECT_EQ(plain.at(112, 9), kRed);
        EXPECT_EQ(plain.at(111, 8), kRed);
        // The tip (4, 4) lands on (113, 12), so a pixel in row 13 is already below the arrow.
        EXPECT_EQ(plain.at(112, 13), kWhite);
        // No highlight; the text in the window-text colour up to x 105 and not beyond.
        EXPECT_EQ(plain.at(3, 3), kWhite);
        EXPECT_TRUE(plain.any(QRect(8, 2, 98, 14), Reddish));
        // The gap of three pixels, x 106 to 108, between the clipped text and the arrow at 109
        // stays empty.
        EXPECT_FALSE(plain.any(QRect(106, 0, 3, 20), [](QRgb c) { return c != kWhite; }));
        // The text is indented: nothing is drawn in the first eight columns, x 0 to 7.
        EXPECT_FALSE(plain.any(QRect(0, 0, 8, 20), [](QRgb c) { return c != kWhite; }));

        const Painted hovered = Paint(child, QStyle::State_MouseOver);
        EXPECT_EQ(hovered.at(3, 3), kBlue);
        EXPECT_EQ(hovered.at(1, 2), kBlue);
        EXPECT_EQ(hovered.at(118, 17), kBlue);
        // The highlight keeps clear of the row's edges. Column 0 and the rows 1 and 18 stay white,
        // while (1, 2) and (118, 17) are filled.
        EXPECT_EQ(hovered.at(0, 5), kWhite);
        EXPECT_EQ(hovered.at(5, 1), kWhite);
        EXPECT_EQ(hovered.at(5, 18), kWhite);
        EXPECT_TRUE(hovered.any(QRect(8, 2, 98, 14), Greenish));
        EXPECT_FALSE(hovered.any(QRect(8, 2, 98, 14), Reddish));
        // The arrow keeps the window-text colour although the text beside it changes to the
        // highlighted one.
        EXPECT_EQ(hovered.at(112, 9), kRed);

        // Focus: filled and outlined with a dotted line along the inner rectangle.
        const Painted focused = Paint(child, QStyle::State_HasFocus);
        EXPECT_EQ(focused.at(3, 8), kBlue);
        // Black and blue must both occur along y 2: a solid outline would leave no blue there, and
        // a missing one no black.
        EXPECT_TRUE(focused.any(QRect(1, 2, 100, 1), [](QRgb c) { return c == kBlack; }));
        EXPECT_TRUE(focused.any(QRect(1, 2, 100, 1), [](QRgb c) { return c == kBlue; }));
        EXPECT_TRUE(focused.any(QRect(8, 2, 98, 14), Greenish));
    });
}

TEST(DropDownHintDelegate, TopLevelRowsAreDrawnWithoutTheArrow) {
    fwtest::RunIsolated([] {
        fwtest::App();
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("Road")));
        // The mouse-over state is chosen because it fills (3, 3) with blue in a child row, so the
        // missing blue shows that a top-level row takes another path.
        const Painted top = Paint(model.index(0, 0), QStyle::State_MouseOver);
        // "Road" is too short to reach x 112, so red there could only come from the arrow. The
        // exact colour is left open and only the arrow's is ruled out.
        EXPECT_NE(top.at(112, 9), kRed);
        EXPECT_NE(top.at(3, 3), kBlue);
    });
}

} // namespace entry_widgets_test
