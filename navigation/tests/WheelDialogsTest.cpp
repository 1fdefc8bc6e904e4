// The wheel's pop-up menu and properties dialog, run through the scripted prompt with a real
// application offscreen: entries are picked by their text and the dialog is filled through its
// controls.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include <gtest/gtest.h>

#include "NavSupport.h"
#include "WheelSupport.h"
#include "WidgetSupport.h"
#include "svnavui/Core/dialogs/GyrodialContextMenu.h"
#include "svnavui/Core/dialogs/GyrodialPropertiesDialog.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/view/ViewManager.h"
#include "svnavui/Core/wheel/Gyrodial.h"
#include "svtest/ScriptedPrompt.h"

namespace wheel_dialogs_test {

using namespace Orbitra;

// A menu entry's state copied into plain values. Entries fills it by position, so the order of the
// members matters.
struct Entry {
    std::string text;
    bool enabled, checkable, checked;
};

// Separators are skipped, so an index into the result counts real entries only and does not match
// an index into menu->actions().
std::vector<Entry> Entries(QMenu* menu) {
    std::vector<Entry> out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            out.push_back(
                {a->text().toStdString(), a->isEnabled(), a->isCheckable(), a->isChecked()});
    return out;
}

// Returns the first action with exactly this text. A missing text is recorded as a test failure,
// so use Has to check that an entry is absent.
QAction* Find(QMenu* menu, const std::string& text) {
    for (QAction* a : menu->actions())
        if (a->text().toStdString() == text)
            return a;
    ADD_FAILURE() << "no entry " << text;
    return nullptr;
}

bool Has(const std::vector<Entry>& entries, const std::string& text) {
    for (const Entry& e : entries)
        if (e.text == text)
            return true;
    return false;
}

// Wires a real wheel and view manager to recording operations and a painted renderer. Tests open
// the menu or the dialog through OpenMenu and RunProperties, then read the wheel's parameters or
// the recorded operations.
class WheelDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        navtest::App();
        renderer.PaintWheelMaps();
        ops.appCamera = navtest::MakeCamera(Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3(0, 1, 0));
        // Both cameras start equal, so no camera movement is under way when a test begins.
        ops.GetCurrentCamera() = ops.appCamera;
        // The manager gets its operations, renderer and wheel before Initialize, and its size
        // after it.
        manager.SetCameraOperations(&ops);
        manager.SetRenderer(&renderer);
        manager.SetGyrodial(&wheel);
        ASSERT_TRUE(manager.Initialize());
        manager.Resize(1000, 800);
    }
    // Runs before the fixture's members are destroyed, so everything the manager was given still
    // exists during Shutdown.
    void TearDown() override { manager.Shutdown(); }

    // Opens the menu of wheel id with the wheel index shown and hands the menu to look.
    void OpenMenu(int index, int id, std::function<void(QMenu*)> look) {
        wheel.ShowWheel(index);
        // The answer is queued first because exec blocks until the menu closes; look runs inside
        // that call, while the menu is open.
        prompt->answerDialog(0, [look](void* widget, const std::string& className) {
            EXPECT_EQ(className, "Orbitra::GyrodialContextMenu");
            look(qobject_cast<QMenu*>(static_cast<QWidget*>(widget)));
        });
        GyrodialContextMenu menu(&manager);
        EXPECT_TRUE(menu.exec(&parent, id));
        // Nothing pending means the queued answer was used, so the checks inside look really ran.
        EXPECT_EQ(prompt->pending(), 0u);
    }
    // Runs the properties dialog through the menu; fill sets its controls, then OK, Cancel or
    // nothing is pressed.
    void RunProperties(std::function<void(GyrodialPropertiesDialog*)> fill, bool ok) {
        // Two answers are queued in the order the windows appear: the first picks Properties... in
        // the menu, the second handles the dialog which that entry opens.
        prompt->answerDialog(0, [](void* widget, const std::string&) {
            Find(qobject_cast<QMenu*>(static_cast<QWidget*>(widget)), "Properties...")->trigger();
        });
        // The results match the button pressed below: 1 is QDialog::Accepted and 0 is
        // QDialog::Rejected.
        prompt->answerDialog(ok ? 1 : 0, [fill, ok](void* widget, const std::string& className) {
            EXPECT_EQ(className, "Orbitra::GyrodialPropertiesDialog");
            auto* dialog = qobject_cast<GyrodialPropertiesDialog*>(static_cast<QWidget*>(widget));
            // A failed assertion leaves only this lambda, so fill never gets a null dialog.
            ASSERT_NE(dialog, nullptr);
            fill(dialog);
            QDialogButtonBox* buttons = dialog->buttonBox();
            buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        GyrodialContextMenu menu(&manager);
        EXPECT_TRUE(menu.exec(&parent, 2));
        EXPECT_EQ(prompt->pending(), 0u);
    }

    // The application object before any widget member.
    struct AppFirst {
        // Members are constructed in declaration order, and a QWidget needs the application object
        // to exist. The call in SetUp would come too late for parent, so app must stay the first
        // member.
        AppFirst() { navtest::App(); }
    } app;
    navtest::ManualTime time;
    navtest::RecordingOperations ops;
    navtest::MapRenderer renderer;
    Gyrodial wheel;
    QWidget parent;
    svtest::ScopedPrompt prompt;
    // Declared last and so destroyed first, before the operations, renderer and wheel it was
    // given.
    ViewManager manager;
};

TEST_F(WheelDialogs, TheMenuOffersWhatTheWheelAllows) {
    // The full wheel: every entry, the check on the wheel shown, Go Home disabled without a cube.
    OpenMenu(2, 2, [](QMenu* menu) {
        const std::vector<Entry> e = Entries(menu);
        const std::vector<std::string> texts = {"Full Navigation Wheel",
                                                "Mini View Object Wheel",
                                                "Mini Tour Building Wheel",
                                                "Mini Full Navigation Wheel",
                                                "View Object Wheel",
                                                "Tour Building Wheel",
                                                "Go Home",
                                                "Fit to Window",
                                                "Restore Original Center",
                                                "Level Camera",
                                                "Increase Walk Speed",
                                                "Decrease Walk Speed",
                                                "Properties...",
                                                "Close Wheel"};
        // Fatal on a mismatch, because the loop and the checks after it index by position.
        ASSERT_EQ(e.size(), texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(e[i].text, texts[i]);
        EXPECT_TRUE(e[0].checked);
        // Entries 0 to 5 are the wheel choices, and only the one for the wheel shown may be
        // checked.
        for (size_t i = 1; i < 6; ++i)
            EXPECT_FALSE(e[i].checked) << e[i].text;
        EXPECT_FALSE(e[6].enabled); // Go Home
    });
    // The 2D wheel: no wheel choices.
    OpenMenu(3, 3, [](QMenu* menu) {
        const std::vector<Entry> e = Entries(menu);
        EXPECT_FALSE(Has(e, "Full Navigation Wheel"));
        EXPECT_FALSE(Has(e, "Tour Building Wheel"));
        EXPECT_TRUE(Has(e, "Level Camera"));
    });
    // The basic wheels: no level or walk-speed entries; the check on the wheel shown.
    for (int id : {0, 1}) {
        OpenMenu(id, id, [id](QMenu* menu) {
            const std::vector<Entry> e = Entries(menu);
            EXPECT_FALSE(Has(e, "Level Camera"));
            EXPECT_FALSE(Has(e, "Increase Walk Speed"));
            EXPECT_FALSE(Has(e, "Decrease Walk Speed"));
            // The same position as in the full wheel's list: six wheel choices at 0 to 5, Go Home
            // at 6, Fit to Window at 7.
            EXPECT_EQ(e[8].text, "Restore Original Center"); // right after Fit to Window
            EXPECT_TRUE(
                Find(menu, id == 0 ? "View Object Wheel" : "Tour Building Wheel")->isChecked());
        });
    }
}

TEST_F(WheelDialogs, GoHomeIsEnabledWithACube) {
    Facetron cube;
    manager.SetFacetron(&cube);
    OpenMenu(2, 2, [](QMenu* menu) { EXPECT_TRUE(Find(menu, "Go Home")->isEnabled()); });
    // The cube is local to this test and TearDown runs after it is gone, so it is detached from
    // the manager here.
    manager.SetFacetron(nullptr);
}

TEST_F(WheelDialogs, PickingAnEntryRunsIt) {
    OpenMenu(2, 2, [](QMenu* menu) { Find(menu, "Mini Tour Building Wheel")->trigger(); });
    // The menu's order is not the wheel index: this entry is third in the list, yet it shows wheel
    // 5.
    EXPECT_EQ(wheel.CurrentWheelIndex(), 5);
    OpenMenu(5, 2, [](QMenu* menu) { Find(menu, "Close Wheel")->trigger(); });
    EXPECT_EQ(wheel.CurrentWheelIndex(), Gyrodial::kClosed);
    OpenMenu(2, 2, [](QMenu* menu) { Find(menu, "Level Camera")->trigger(); });
    // The count covers the whole test, so it also shows that switching and closing the wheel
    // started no transition.
    EXPECT_EQ(ops.transitions.size(), 1u);
}

TEST_F(WheelDialogs, WithoutAParentOrWheelTheMenuDoesNotOpen) {
    GyrodialContextMenu menu(&manager);
    EXPECT_FALSE(menu.exec(nullptr, 2));
    GyrodialContextMenu orphan(nullptr);
    EXPECT_FALSE(orphan.exec(&parent, 2));
    // Both calls must give up before anything reaches the prompt; a menu that opened would have
    // left a request here.
    EXPECT_TRUE(prompt->requests().empty());
}

TEST_F(WheelDialogs, SliderConversionsRoundBothWays) {
    struct Case {
        int size, position;
    };
    // Positions are 100 times the base-2 logarithm of the size, rounded: 64 is 2^6 and gives 600,
    // while log2(90) is about 6.492 and gives 649.
    for (const Case& c : {Case{64, 600}, Case{128, 700}, Case{256, 800}, Case{90, 649}})
        EXPECT_EQ(GyrodialPropertiesDialog::SizeToPosition(c.size), c.position) << c.size;
    // 2^6.49 = 89.88: rounded, not truncated to 89.
    EXPECT_EQ(GyrodialPropertiesDialog::PositionToSize(649), 90);
    struct Opacity {
        double factor;
        int position;
        // The factor expected from converting the position back. It differs from factor only for
        // 0.3, which lies below the slider's lower end of 0.5.
        double back;
    };
    // The scale has two slopes that meet at 100: from 0.5 to 1 a position is (factor - 0.5) * 200,
    // so 0.75 gives 50, and from 1 up it is factor * 100.
    for (const Opacity& o :
         {Opacity{0.3, 0, 0.5}, Opacity{0.5, 0, 0.5}, Opacity{0.75, 50, 0.75},
          Opacity{1.0, 100, 1.0}, Opacity{2.0, 200, 2.0}, Opacity{3.0, 300, 3.0}}) {
        EXPECT_EQ(GyrodialPropertiesDialog::OpacityToPosition(o.factor), o.position) << o.factor;
        EXPECT_DOUBLE_EQ(GyrodialPropertiesDialog::PositionToOpacity(o.position), o.back);
    }
}

TEST_F(WheelDialogs, OpeningAndAcceptingKeepsEverySize) {
    // Some sizes do not survive the conversion to a position and back: 200 gives 764, and 2^7.64
    // is about 199.47, which rounds to 199. Accepting without touching the slider must therefore
    // keep the stored size and not the converted one.
    for (int size : {64, 65, 90, 100, 128, 145, 200, 255, 256}) {
        wheel.Parameters().largeWheelSize = size;
        wheel.Parameters().miniWheelSize = size;
        RunProperties([](GyrodialPropertiesDialog*) {}, true);
        EXPECT_EQ(wheel.Parameters().largeWheelSize, size);
        EXPECT_EQ(wheel.Parameters().miniWheelSize, size);
    }
}

TEST_F(WheelDialogs, AcceptingAppliesAtOnceAndTheWalkSpeedIsTheBaseTimesTheFactor) {
    // A factor other than 1 is applied first, so that a dialog multiplying the current walk speed
    // would end at 6 times the base instead of 3.
    wheel.Parameters().speedFactor = 2.0;
    wheel.ApplyParameters();
    RunProperties(
        [](GyrodialPropertiesDialog* d) {
            d->largeSizeSlider()->setValue(800);
            d->largeOpacitySlider()->setValue(200);
            // The speed slider counts tenths, so 30 stands for a factor of 3.
            d->speedSlider()->setValue(30);
            EXPECT_EQ(d->speedLabel()->text().toStdString(), "3");
        },
        true);
    EXPECT_EQ(wheel.Parameters().largeWheelSize, 256);
    EXPECT_DOUBLE_EQ(wheel.Parameters().largeWheelOpacityFactor, 2.0);
    EXPECT_DOUBLE_EQ(wheel.Parameters().speedFactor, 3.0);
    const double once = ops.GetApplicationParameters().GetWalkSpeed();
    EXPECT_DOUBLE_EQ(once, wheel.WalkSpeedBase() * 3.0);
    // Accepting again without a change must not apply the factor a second time.
    RunProperties([](GyrodialPropertiesDialog*) {}, true);
    EXPECT_DOUBLE_EQ(ops.GetApplicationParameters().GetWalkSpeed(), once);
}

TEST_F(WheelDialogs, CancelAndRestoreThenCancelChangeNothing) {
    wheel.Parameters().largeWheelSize = 90;
    wheel.Parameters().miniWheelOpacityFactor = 2.0;
    RunProperties([](GyrodialPropertiesDialog* d) { d->largeSizeSlider()->setValue(800); }, false);
    EXPECT_EQ(wheel.Parameters().largeWheelSize, 90);
    RunProperties(
        [](GyrodialPropertiesDialog* d) {
            d->buttonBox()->button(QDialogButtonBox::RestoreDefaults)->click();
            // The defaults as slider positions: 700 is a size of 128 and 100 is an opacity factor
            // of 1.
            EXPECT_EQ(d->largeSizeSlider()->value(), 700);
            EXPECT_EQ(d->miniOpacitySlider()->value(), 100);
        },
        false);
    // Restoring defaults moves the controls, but after Cancel the wheel still has the values from
    // before the dialog.
    EXPECT_EQ(wheel.Parameters().largeWheelSize, 90);
    EXPECT_DOUBLE_EQ(wheel.Parameters().miniWheelOpacityFactor, 2.0);
}

TEST_F(WheelDialogs, OutOfRangeOpacityAndSpeedComeBackClamped) {
    // Both values lie outside their sliders, so the controls open at their ends: 0.3 at position 0
    // and 12.0 at position 100.
    wheel.Parameters().largeWheelOpacityFactor = 0.3;
    wheel.Parameters().speedFactor = 12.0;
    RunProperties(
        [](GyrodialPropertiesDialog* d) {
            EXPECT_EQ(d->largeOpacitySlider()->value(), 0);
            EXPECT_EQ(d->speedSlider()->value(), 100);
        },
        true);
    // Unlike a size within range, these change on OK even though no control was moved: they come
    // back as the slider ends, 0.5 and 10.
    EXPECT_DOUBLE_EQ(wheel.Parameters().largeWheelOpacityFactor, 0.5);
    EXPECT_DOUBLE_EQ(wheel.Parameters().speedFactor, 10.0);
}

TEST_F(WheelDialogs, TheWelcomeBoxOnlyWithoutANavigationBar) {
    // Built directly and never executed, so no prompt answer is needed. SetUp gives the manager no
    // navigation bar, which is the case where the box exists.
    GyrodialPropertiesDialog dialog(&manager, nullptr);
    EXPECT_NE(dialog.welcomeBox(), nullptr);
}

} // namespace wheel_dialogs_test
