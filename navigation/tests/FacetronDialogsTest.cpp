// The orientation cube's pop-up menu and properties dialog through the scripted prompt, with a
// real application offscreen: entries picked by text, controls read and set directly.

#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "NavSupport.h"
#include "WidgetSupport.h"
#include "svnavui/Core/dialogs/FacetronPropertiesDialog.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/view/ViewManager.h"
#include "svnavui/FacetronContextMenu.h"
#include "svtest/ScriptedPrompt.h"

namespace facetron_dialogs_test {

using namespace Orbitra;

// The whole text has to match, including the dots of an entry such as "Properties...". A miss is
// recorded as a failure and gives null.
QAction* Find(QMenu* menu, const std::string& text) {
    for (QAction* a : menu->actions())
        if (a->text().toStdString() == text)
            return a;
    ADD_FAILURE() << "no entry " << text;
    return nullptr;
}

// Joins a view manager, a cube and recording camera operations, so that a dialog or menu works on
// real parameters that the test can set and read. The order of the members matters: the
// application must exist before the parent widget is built, and the manager, declared last, is
// destroyed before the cube and the operations it points to.
class FacetronDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        manager.SetCameraOperations(&ops);
        manager.SetFacetron(&cube);
    }
    void TearDown() override { manager.SetFacetron(nullptr); }
    FacetronParameters& P() { return cube.Parameters(); }
    // Opens the dialog, lets look at and change it, then presses OK or Cancel.
    void Run(std::function<void(FacetronPropertiesDialog*)> fill, bool ok) {
        // A fresh dialog for each run loads the parameters as they are now, so two runs in a row
        // also show what the first one stored. The dialog is never executed; clicking its button
        // directly is enough to store or discard.
        FacetronPropertiesDialog dialog(&manager, nullptr);
        fill(&dialog);
        dialog.buttonBox()->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    }

    // A member's constructor runs before those of the members declared after it, which is how the
    // application gets in ahead of the widget.
    struct AppFirst {
        AppFirst() { navtest::App(); }
    } app;
    navtest::RecordingOperations ops;
    Facetron cube;
    QWidget parent;
    svtest::ScopedPrompt prompt;
    ViewManager manager;
};

TEST_F(FacetronDialogs, OutOfRangeLocationAndSizeLoadAsTheFirstEntry) {
    P().screenLocation = 7;
    P().size = 9;
    Run(
        [](FacetronPropertiesDialog* d) {
            EXPECT_EQ(d->positionBox()->currentText().toStdString(), "Top left");
            EXPECT_EQ(d->sizeBox()->currentText().toStdString(), "Automatic");
        },
        true);
    // OK stores what the boxes show and not the bad numbers that were loaded: the first position
    // entry stands for location 2, the first size entry for 0.
    EXPECT_EQ(P().screenLocation, 2);
    EXPECT_EQ(P().size, 0);
    EXPECT_TRUE(P().preserveSceneUp);
}

TEST_F(FacetronDialogs, LocationsMapBothWays) {
    // Index 0..3: top left, top right, bottom left, bottom right.
    const int locations[4] = {2, 0, 3, 1};
    for (int i = 0; i < 4; ++i) {
        // Position entries and stored locations are numbered differently: location 3 shows as
        // index 2, for example. Pressing OK without a change must give the same location back, so
        // loading and saving have to use matching tables.
        P().screenLocation = locations[i];
        Run([i](FacetronPropertiesDialog* d) { EXPECT_EQ(d->positionBox()->currentIndex(), i); },
            true);
        EXPECT_EQ(P().screenLocation, locations[i]);
    }
}

TEST_F(FacetronDialogs, MinimumOpacityLoadsToTheQuarterAbove) {
    struct Case {
        float stored;
        const char* shown;
        float written;
    };
    for (const Case& c : {Case{0.3f, "50%", 0.5f}, Case{0.2f, "25%", 0.25f}, Case{0.0f, "0%", 0.0f},
                          Case{1.0f, "100%", 1.0f}}) {
        // The list only has steps of a quarter, so 0.3, between 0.25 and 0.5, shows as 50%. OK
        // then stores the 0.5 even though nobody touched the box, while exact steps such as 0 and
        // 1 stay as they are.
        P().minOpacity = c.stored;
        Run(
            [&c](FacetronPropertiesDialog* d) {
                EXPECT_EQ(d->opacityBox()->currentText().toStdString(), c.shown) << c.stored;
            },
            true);
        EXPECT_FLOAT_EQ(P().minOpacity, c.written) << c.stored;
    }
}

TEST_F(FacetronDialogs, AnyTransitionShowsCheckedAndSavesAsHalfASecond) {
    // The check box can only tell on from off, so the 0.25 s is lost on saving: the first run
    // stores 0.5 and the second, unticked, stores 0.
    P().transitionDuration = 0.25f;
    Run([](FacetronPropertiesDialog* d) { EXPECT_TRUE(d->transitionBox()->isChecked()); }, true);
    EXPECT_FLOAT_EQ(P().transitionDuration, 0.5f);
    Run([](FacetronPropertiesDialog* d) { d->transitionBox()->setChecked(false); }, true);
    EXPECT_FLOAT_EQ(P().transitionDuration, 0.0f);
}

TEST_F(FacetronDialogs, CancelWritesNothingAndRestoreShowsTheDefaults) {
    // These values differ from the defaults, so the test can tell a control that was reset from
    // one that wasn't, and would also notice if Cancel stored the reset controls.
    P().visible = false;
    P().dragSnap = true;
    P().compassAngle = 12.5f;
    Run(
        [](FacetronPropertiesDialog* d) {
            d->buttonBox()->button(QDialogButtonBox::RestoreDefaults)->click();
            EXPECT_TRUE(d->visibleBox()->isChecked());
            EXPECT_EQ(d->positionBox()->currentText().toStdString(), "Top right");
            EXPECT_EQ(d->sizeBox()->currentText().toStdString(), "Automatic");
            EXPECT_EQ(d->opacityBox()->currentText().toStdString(), "50%");
            EXPECT_FALSE(d->snapBox()->isChecked());
            EXPECT_FALSE(d->fitBox()->isChecked());
            EXPECT_TRUE(d->transitionBox()->isChecked());
            EXPECT_TRUE(d->compassGroup()->isChecked());
            EXPECT_DOUBLE_EQ(d->angleBox()->value(), 0.0);
        },
        false);
    EXPECT_FALSE(P().visible);
    EXPECT_TRUE(P().dragSnap);
    EXPECT_FLOAT_EQ(P().compassAngle, 12.5f);
}

TEST_F(FacetronDialogs, TheMenuOffersHomeAndPropertiesAndOpensOnceAtATime) {
    FacetronContextMenu menu(&manager);
    // Starts as true so that the false checked at the end proves the inner call was really made
    // and refused.
    bool nested = true;
    prompt->answerDialog(0, [&](void* widget, const std::string& className) {
        EXPECT_EQ(className, "Orbitra::FacetronContextMenu");
        // A void pointer carries no type information, so it's first turned back into a widget;
        // only then can qobject_cast check for a menu.
        auto* qmenu = qobject_cast<QMenu*>(static_cast<QWidget*>(widget));
        ASSERT_NE(qmenu, nullptr);
        std::vector<std::string> texts;
        for (QAction* a : qmenu->actions())
            texts.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        EXPECT_EQ(texts, (std::vector<std::string>{"Home", "Set Current View as Home", "-",
                                                   "Properties..."}));
        nested = menu.exec(&parent, 4); // a second menu while this one is open
        // The camera is set just before the entry is triggered, so the home view can only have
        // come from the camera current at that moment.
        ops.appCamera = navtest::MakeCamera(Vector3(1, 2, 3), Vector3(), Vector3(0, 0, 1));
        Find(qmenu, "Set Current View as Home")->trigger();
    });
    EXPECT_TRUE(menu.exec(&parent, 4));
    EXPECT_FALSE(nested);
    EXPECT_TRUE(ops.GetApplicationParameters().homeCamera.eye == Vector3(1, 2, 3));
    EXPECT_FALSE(menu.exec(&parent, 3)); // not the cube's menu
    EXPECT_FALSE(menu.exec(nullptr, 4));
    // The scripted answer has been used up, and the refused calls didn't need one of their own.
    EXPECT_EQ(prompt->pending(), 0u);
}

// Two answers are queued because one call to the menu leads to two prompts: the menu itself, then
// the dialog opened by its entry. Both are over when exec returns, so the stored size can be read
// straight away.
TEST_F(FacetronDialogs, PropertiesFromTheMenuRunThroughThePrompt) {
    FacetronContextMenu menu(&manager);
    prompt->answerDialog(0, [](void* widget, const std::string&) {
        Find(qobject_cast<QMenu*>(static_cast<QWidget*>(widget)), "Properties...")->trigger();
    });
    prompt->answerDialog(1, [](void* widget, const std::string& className) {
        EXPECT_EQ(className, "Orbitra::FacetronPropertiesDialog");
        auto* d = qobject_cast<FacetronPropertiesDialog*>(static_cast<QWidget*>(widget));
        ASSERT_NE(d, nullptr);
        d->sizeBox()->setCurrentIndex(4);
        d->buttonBox()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(menu.exec(&parent, 4));
    EXPECT_EQ(P().size, 4);
}

} // namespace facetron_dialogs_test
